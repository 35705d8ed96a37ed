/*
 * Measures where frame time goes by building a call tree from nested Push and Pop calls, then
 * reports it as a text dump or as a binary block for the debugger. FrameBegin and FrameEnd bracket
 * a frame, and StepBegin and StepEnd bracket the step inside it. All of them share one state
 * object, whose tree gathers totals over many frames. Time spent in Push is summed as overhead and
 * subtracted from the readings. Init has to come first, since recording and reporting do nothing
 * until it has run.
 */
#include "runtime/Profiler.h"

#include "base/Console.h"
#include "host/Clock.h"
#include "host/ProcessSettings.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Code.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

// Raised by FrameBegin and lowered by FrameEnd, suspension or disabling. The step methods test it;
// Push and Pop do not test it themselves.
bool g_ProfilerActive = false;

namespace
{
// One call path in the tree. Links are indices into the node vector, so they survive its
// reallocation, and -1 ends a chain.
struct ProfileNode
{
    // The kind sits in the top four bits and the id in the lower 28.
    uint32_t key = 0;
    uint64_t calls = 0;
    uint64_t total = 0; // microseconds, overhead excluded
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    uint32_t frameTime = 0; // microseconds in the current frame, cleared by each sample
};

// An open call. Its start is a clock reading with the overhead so far already taken off, so it can
// only be compared with readings adjusted the same way.
struct ProfileStackEntry
{
    uint32_t kind, id;
    int32_t node;
    uint64_t start;
};

// Indexed directly by section id, so the order here must follow the ids.
constexpr const char* SectionNames[PROFILE_SECTION_COUNT] = {
    "HandleCollision",
    "Collision_Instance",
    "Compute_BoundingBox",
    "PreciseCollision",
    "HandleStep",
    "HandleInstanceMovement",
    "PhysicsWorldUpdate",
    "UpdateActiveLists",
    "HandleAlarm",
    "HandleMouse",
    "HandleOther",
    "ParticleSystem_UpdateAll",
    "DrawRoom",
    "DrawTheRoom",
    "GraphicsFlush",
    "SpriteDraw",
    "SpriteDrawSimple",
    "SoundTick",
    "ProcessMessages",
    "Mainloop_Process",
    "RoomSpeedSync",
    "DoAStep",
    "RoundTrip",
    "ProfileCode",
    "TickDebugger",
    "Start_Frame",
    "End_Frame",
};

constexpr const char* PlatformNames[] = {
    "Win32", "MacOSX",         "PSP",  "iOS", "Android", "Symbian", "Linux", "WindowsPhone",
    "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",  "BB10",    "PS4",   "XboxOne"};
constexpr int THIS_PLATFORM = 0;

uint64_t ProcessClock()
{
    return static_cast<uint64_t>(GetTimeMicros());
}

struct ProfilerState
{
    CProfiler::Clock clock = ProcessClock;
    // Microseconds spent inside Push since the frame began; FrameBegin moves it to
    // previousOverhead and starts again from 0.
    uint64_t overhead = 0;
    uint64_t previousOverhead = 0;
    std::vector<ProfileStackEntry> stack;
    std::vector<ProfileNode> nodes;
    // The growth rule's own capacity figure, used instead of asking the vector, which may reserve
    // more than requested.
    size_t nodeCapacity = 0;
    // The node whose children the next Push searches; 0 is the root.
    int32_t current = 0;
    bool initialised = false, collecting = false, suspended = false, inFrame = false, sampling = false,
         dumpToFile = false;
    std::string dumpPath;
    int32_t dumpInterval = 0;
    uint64_t lastDump = 0;
    bool namesBuilt = false;
    std::vector<std::string> codeNames;
    int32_t frames = 0;
    // Sums in microseconds since Init or the last debugger block, except frameStart and stepStart,
    // which are clock readings, and lastStep, which covers one step.
    uint64_t busySum = 0, wallSum = 0, frameStart = 0, stepStart = 0, stepSum = 0, lastStep = 0;
    // A flat run of words, one record per sampled frame, waiting for the next debugger block.
    std::vector<uint32_t> samples;
    int builtinCount = 0, codeCount = 0;
};

ProfilerState& P()
{
    static ProfilerState state;
    return state;
}

uint64_t Now()
{
    return P().clock();
}

// a - b, never below 0 (a clock that steps back).
uint64_t Minus(uint64_t a, uint64_t b)
{
    return a > b ? a - b : 0;
}

uint32_t DebuggerKey(uint32_t key)
{
    // Repacks the key with a decimal-style multiplier in place of the bit shift: kind 2 with id 5
    // becomes 2 * PROFILE_KEY_KIND_STEP + 5.
    return (key >> 28) * PROFILE_KEY_KIND_STEP + (key & 0x0FFFFFFFu);
}

void ResetTree()
{
    ProfilerState& p = P();
    p.nodes.clear();
    if (p.nodeCapacity < PROFILE_FIRST_NODES)
    {
        p.nodeCapacity = PROFILE_FIRST_NODES;
        p.nodes.reserve(p.nodeCapacity);
    }
    // The root must always exist, because current is 0 whenever no call is open and Push indexes
    // it unchecked.
    p.nodes.emplace_back(); // the root, key 0
    p.stack.clear();
    p.current = 0;
}

int32_t AddNode(uint32_t key)
{
    ProfilerState& p = P();
    // The table doubles while one free slot is still left.
    if (p.nodes.size() + 1 >= p.nodeCapacity)
    {
        p.nodeCapacity *= 2;
        p.nodes.reserve(p.nodeCapacity);
    }
    ProfileNode node;
    node.key = key;
    p.nodes.push_back(node);
    return static_cast<int32_t>(p.nodes.size() - 1);
}

void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    // Least significant byte first on every host: 0x01020304 is stored as 04 03 02 01.
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutWord(out, v);
}

void WriteDumpLine(std::FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void WriteDumpLine(std::FILE* f, const char* fmt, ...)
{
    char line[PROFILE_DUMP_LINE_MAX + 1];
    va_list args;
    va_start(args, fmt);
    // Longer text is cut at PROFILE_DUMP_LINE_MAX bytes; the newline is written separately, so a
    // cut line still ends properly.
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    std::fputs(line, f);
    std::fputc('\n', f);
}

void BuildCodeNames()
{
    ProfilerState& p = P();
    // Slots for unnamed units stay empty, which EntryName shows as unknown. A negative count gives
    // an empty table.
    p.codeNames.assign(static_cast<size_t>(std::max(p.codeCount, 0)), std::string());
    for (CCode* c = Code_ChunkUnits(); c != nullptr; c = c->m_next)
        if (c->m_index >= 0 && c->m_index < p.codeCount && c->m_name != nullptr)
            p.codeNames[static_cast<size_t>(c->m_index)] = c->m_name;
    p.namesBuilt = true;
}

std::string EntryName(uint32_t key)
{
    const ProfilerState& p = P();
    const uint32_t kind = key >> 28, id = key & 0x0FFFFFFFu;
    if (kind == ProfileKind_Engine)
    {
        const char* name = Profiler_SectionName(id);
        return name != nullptr ? std::string("[") + name + "]" : std::string("<?>");
    }
    // The id is checked against the table before indexing; whatever cannot be resolved falls
    // through to the placeholder name.
    if (kind == ProfileKind_Builtin && id < static_cast<uint32_t>(BuiltinTable.count) &&
        BuiltinTable.items != nullptr)
        return BuiltinTable.items[id].name;
    if (kind == ProfileKind_Code && id < p.codeNames.size() && !p.codeNames[id].empty())
        return p.codeNames[id];
    return "<?>";
}
} // namespace

const char* Profiler_SectionName(uint32_t id)
{
    return id < PROFILE_SECTION_COUNT ? SectionNames[id] : nullptr;
}

void CProfiler::SetClock(Clock clock)
{
    // Null restores the process clock.
    P().clock = clock != nullptr ? clock : ProcessClock;
}

uint64_t CProfiler::PreviousFrameOverhead()
{
    return P().previousOverhead;
}

void CProfiler::Init(const char* dumpFile, int intervalSeconds)
{
    ProfilerState& p = P();
    // The chosen clock is carried across the reset, so SetClock may be called before Init.
    Clock clock = p.clock;
    p = ProfilerState();
    p.clock = clock;
    g_ProfilerActive = false;
    p.stack.reserve(PROFILE_STACK_STEP);
    ResetTree();
    p.builtinCount = BuiltinTable.count;
    p.codeCount = Code_ChunkCount();
    // Without a file the profiler samples for the debugger and collects nothing until
    // SetDebuggerEnabled turns it on. With a file it collects from the next FrameBegin.
    if (dumpFile == nullptr)
    {
        p.sampling = true;
        p.samples.reserve(PROFILE_FIRST_SAMPLES);
    }
    else
    {
        p.collecting = true;
        p.dumpToFile = true;
        p.dumpPath = dumpFile;
        p.dumpInterval = intervalSeconds;
    }
    p.initialised = true;
}

void CProfiler::Push(uint32_t kind, uint32_t id)
{
    ProfilerState& p = P();
    if (!p.initialised) return;
    const uint64_t t0 = Now();
    const uint32_t key = kind << 28 | (id & 0x0FFFFFFFu);
    int32_t last = -1, found = -1;
    // Looks for this key among the children of the current node only, so the same function reached
    // from two callers gets two nodes. The last sibling is remembered so that a new node goes to
    // the end of the chain.
    for (int32_t i = p.nodes[size_t(p.current)].firstChild; i >= 0; i = p.nodes[size_t(i)].nextSibling)
    {
        if (p.nodes[size_t(i)].key == key)
        {
            found = i;
            break;
        }
        last = i;
    }
    if (found < 0)
    {
        // AddNode may move the node storage, so the links below are written through fresh indexing
        // rather than a reference taken earlier.
        found = AddNode(key);
        if (last < 0)
            p.nodes[size_t(p.current)].firstChild = found;
        else
            p.nodes[size_t(last)].nextSibling = found;
    }
    p.current = found;
    if (p.stack.size() == p.stack.capacity()) p.stack.reserve(p.stack.capacity() + PROFILE_STACK_STEP);
    // The start is filled in last, once the cost of this call is known.
    p.stack.push_back({kind, id, found, 0});
    const uint64_t t1 = Now();
    // With t0 at 100, t1 at 103 and no earlier overhead, the overhead becomes 3 and the start 100.
    // If a nested Push then costs 2, a Pop at 150 computes 150 - 5 - 100 = 45.
    p.overhead += Minus(t1, t0);
    p.stack.back().start = Minus(t1, p.overhead);
}

void CProfiler::Pop()
{
    ProfilerState& p = P();
    // A Pop whose entry is gone, for instance because FrameBegin cleared the stack, is ignored.
    if (p.stack.empty()) return;
    // Read before the bookkeeping, so that work is not charged to the entry being closed.
    const uint64_t t = Now();
    const ProfileStackEntry entry = p.stack.back();
    p.stack.pop_back();
    const uint64_t elapsed = Minus(Minus(t, p.overhead), entry.start);
    ProfileNode& node = p.nodes[size_t(entry.node)];
    node.calls += 1;
    // The elapsed time includes nested calls; nothing is subtracted for children.
    node.total += elapsed;
    node.frameTime += static_cast<uint32_t>(elapsed);
    // Returns to the caller's node, or to the root once the outermost call has closed.
    p.current = p.stack.empty() ? 0 : p.stack.back().node;
}

void CProfiler::FrameBegin()
{
    ProfilerState& p = P();
    if (!p.initialised || !p.collecting || p.suspended)
    {
        g_ProfilerActive = false;
        // Clearing the start keeps a pause out of the wall time: the first frame after it adds
        // nothing to wallSum.
        p.frameStart = 0;
        return;
    }
    g_ProfilerActive = true;
    p.inFrame = true;
    p.previousOverhead = p.overhead;
    p.overhead = 0;
    // Entries left open by the previous frame are dropped, while the tree and its totals stay.
    p.stack.clear();
    p.current = 0;
    const uint64_t t = Now();
    // Wall time runs from one frame start to the next, so it includes waiting between frames; busy
    // time does not.
    if (p.frameStart != 0) p.wallSum += Minus(t, p.frameStart);
    p.frameStart = t;
}

void CProfiler::FrameEnd()
{
    ProfilerState& p = P();
    // Cleared before the early return, so a frame suspended midway still lets WriteDebuggerBlock
    // report.
    p.inFrame = false;
    if (!g_ProfilerActive) return;
    g_ProfilerActive = false;
    p.frames += 1;
    const uint64_t busy = Minus(Minus(Now(), p.frameStart), p.overhead);
    p.busySum += busy;
    // A frame is sampled whole or not at all. Room is needed for three header words and three per
    // node, so 4 nodes need 15 words.
    if (p.sampling && p.samples.size() + 3 * p.nodes.size() + 3 <= PROFILE_MAX_SAMPLES)
    {
        const size_t n = p.nodes.size();
        const size_t need = 3 * n + 3;
        if (p.samples.capacity() - p.samples.size() < need)
        {
            size_t capacity = std::max<size_t>(p.samples.capacity(), PROFILE_FIRST_SAMPLES);
            // Doubles from the present capacity, so appending over many frames rarely reallocates.
            while (capacity - p.samples.size() < need)
                capacity *= 2;
            p.samples.reserve(capacity);
        }
        p.samples.push_back(static_cast<uint32_t>(busy));
        p.samples.push_back(static_cast<uint32_t>(p.lastStep));
        p.samples.push_back(static_cast<uint32_t>(n));
        // A tree holding only the root writes just the header, whose node count of 1 tells the
        // reader that no records follow.
        if (n > 1)
            for (ProfileNode& node : p.nodes)
            {
                p.samples.push_back(DebuggerKey(node.key));
                p.samples.push_back(node.frameTime);
                node.frameTime = 0;
                // The sibling goes in the high half and the first child in the low half, 16 bits
                // each. Sibling 5 with no child gives 0x0005FFFF.
                p.samples.push_back(static_cast<uint32_t>(node.nextSibling) << 16 |
                                    (static_cast<uint32_t>(node.firstChild) & 0xFFFFu));
            }
    }
    if (p.dumpToFile && p.dumpInterval > 0)
    {
        const uint64_t now = Now();
        // The first frame only starts the interval, so the first dump comes after a full one has
        // passed.
        if (p.lastDump == 0) p.lastDump = now;
        if (Minus(now, p.lastDump) > static_cast<uint64_t>(p.dumpInterval) * 1000000u)
        {
            Dump();
            p.lastDump = now;
        }
    }
}

void CProfiler::StepBegin()
{
    if (!g_ProfilerActive) return;
    ProfilerState& p = P();
    // Taken before Push, but the cost of Push joins the overhead that StepEnd subtracts, so it
    // drops out of the step time.
    p.stepStart = Minus(Now(), p.overhead);
    // A step that never reaches StepEnd is then sampled as 0 rather than with the previous step's
    // time.
    p.lastStep = 0;
    Push(ProfileKind_Engine, PROFILE_DoAStep);
}

void CProfiler::StepEnd()
{
    if (!g_ProfilerActive) return;
    ProfilerState& p = P();
    // Closes the entry opened by StepBegin, so calls made inside the step must already be
    // balanced.
    Pop();
    const uint64_t step = Minus(Minus(Now(), p.overhead), p.stepStart);
    p.stepSum += step;
    p.lastStep = step;
}

void CProfiler::SetSuspended(bool suspended)
{
    P().suspended = suspended;
    // Suspending takes effect at once; resuming waits for the next FrameBegin.
    if (suspended) g_ProfilerActive = false;
}

void CProfiler::SetDebuggerEnabled(bool enabled)
{
    ProfilerState& p = P();
    if (!p.initialised) return;
    // A profiler that dumps to a file collects from the start, whatever the debugger asks.
    if (p.dumpToFile) return;
    p.collecting = enabled;
    if (!enabled) g_ProfilerActive = false;
}

void CProfiler::WriteDebuggerBlock(std::vector<uint8_t>& out)
{
    ProfilerState& p = P();
    // A lone zero word means nothing to report. Nothing is cleared in that case, so the data waits
    // for a later call.
    if (!p.initialised || p.inFrame || p.frames == 0)
    {
        PutWord(out, 0);
        return;
    }
    PutWord(out, static_cast<uint32_t>(p.frames));
    // The sums are microseconds and the block carries milliseconds.
    PutFloat(out, static_cast<float>(p.busySum) / 1000.0f);
    PutFloat(out, static_cast<float>(p.stepSum) / 1000.0f);
    PutFloat(out, static_cast<float>(p.wallSum) / 1000.0f);
    const size_t n = p.nodes.size();
    PutWord(out, static_cast<uint32_t>(n));
    // Records go out in index order, so the child and sibling links name positions within this
    // block; -1 is sent as 0xFFFFFFFF.
    if (n > 1)
        for (const ProfileNode& node : p.nodes)
        {
            PutWord(out, DebuggerKey(node.key));
            PutWord(out, static_cast<uint32_t>(node.calls));
            PutWord(out, static_cast<uint32_t>(node.total));
            PutWord(out, static_cast<uint32_t>(node.firstChild));
            PutWord(out, static_cast<uint32_t>(node.nextSibling));
        }
    if (p.sampling)
    {
        // The marker 1 is followed by the sample words with no length of their own.
        PutWord(out, 1);
        for (uint32_t w : p.samples)
            PutWord(out, w);
        p.samples.clear();
    }
    else
        PutWord(out, 0);
    // Each block covers only the time since the previous one, so totals, samples and tree all
    // start afresh.
    p.frames = 0;
    p.busySum = p.wallSum = p.stepSum = p.lastStep = p.stepStart = 0;
    p.overhead = p.previousOverhead = 0;
    p.frameStart = 0;
    ResetTree();
}

void CProfiler::Dump()
{
    ProfilerState& p = P();
    if (!p.initialised || !p.dumpToFile) return;
    DebugConsole->Output("Dumping profile data to %s\n", p.dumpPath.c_str());
    // Opening for writing replaces the earlier dump, while the totals are left alone, so each dump
    // covers everything gathered so far.
    std::FILE* f = std::fopen(p.dumpPath.c_str(), "w");
    if (f == nullptr)
    {
        DebugConsole->Output("...FAILED to open file\n");
        return;
    }
    // Built at the first dump and reused until Init or Shutdown resets the state.
    if (!p.namesBuilt) BuildCodeNames();

    struct Merged
    {
        uint32_t key;
        uint64_t calls, total;
    };
    // One entry per key, in the order keys first appear, so equal totals keep that order.
    std::vector<Merged> merged;
    std::unordered_map<uint32_t, size_t> slotOfKey;
    slotOfKey.reserve(p.nodes.size());
    // Index 0 is skipped because the root is never timed.
    for (size_t i = 1; i < p.nodes.size(); ++i)
    {
        const ProfileNode& node = p.nodes[i];
        // Nodes for the same key under different callers are added together: 3 calls in one place
        // and 2 in another print as one row with 5.
        const auto [at, added] = slotOfKey.try_emplace(node.key, merged.size());
        if (added)
            merged.push_back({node.key, node.calls, node.total});
        else
        {
            merged[at->second].calls += node.calls;
            merged[at->second].total += node.total;
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Merged& a, const Merged& b) { return a.total > b.total; });

    // With no frame counted yet, 1 avoids a division by zero; the same guard protects the per-call
    // figure below.
    const double frames = p.frames > 0 ? static_cast<double>(p.frames) : 1.0;
    const double busyMs = static_cast<double>(p.busySum) / 1000.0;
    const double stepMs = static_cast<double>(p.stepSum) / 1000.0;
    // The newline in the format adds to the one WriteDumpLine writes, leaving a blank line under
    // the title.
    WriteDumpLine(f, "%s (%s)\n", GameFilePath.c_str(), PlatformNames[THIS_PLATFORM]);
    WriteDumpLine(f, "%-30s %d", "Frame Count:", p.frames);
    WriteDumpLine(f, "%-30s %d", "Frame total ms:", static_cast<int>(p.busySum / 1000));
    WriteDumpLine(f, "%-30s %.2f", "Average frame time(ms):", busyMs / frames);
    WriteDumpLine(f, "%-30s %.2f", "Average step time(ms):", stepMs / frames);
    WriteDumpLine(f, "%s", "");
    WriteDumpLine(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Merged& m : merged)
    {
        const double ms = static_cast<double>(m.total) / 1000.0;
        const double calls = m.calls > 0 ? static_cast<double>(m.calls) : 1.0;
        WriteDumpLine(f, "%-50s %-12.3f %-12.3f %.3f", EntryName(m.key).c_str(), ms / frames, ms / calls,
                      static_cast<double>(m.calls) / frames);
    }
    std::fclose(f);
}

void CProfiler::DumpAtExit()
{
    // Has to run before Shutdown, which discards the path and the totals.
    if (P().initialised && P().dumpToFile) Dump();
}

void CProfiler::Shutdown()
{
    ProfilerState& p = P();
    Clock clock = p.clock;
    // Releases the tree, samples and names by replacing the whole state; later calls then find it
    // uninitialised until Init runs again.
    p = ProfilerState();
    p.clock = clock;
    g_ProfilerActive = false;
}
