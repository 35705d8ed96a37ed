#pragma once
// The call-tree profiler: one run-wide singleton that measures where a frame's time goes,
// as a tree of sections (engine stages, code units, built-in calls). It either collects
// from the start and dumps a text report to a file, or collects on the debugger's request
// and hands the tree to it inside each status reply.
//
// Every call site tests `g_ProfilerActive` before calling in, so a run without profiling
// pays one load and branch per section.
//
// Decisions:
// - Time spent inside `Push` is counted as overhead and taken out of section, step and
//   frame times. The main loop's pacing is left alone: taking the overhead out of the
//   elapsed time there would lengthen every frame by it.
// - `StepBegin` and `StepEnd` do nothing while inactive, so no step section is opened
//   outside a collected frame.
// - A section still open when a frame ends (a run cut short) is dropped with the stack at
//   the next frame begin; a pop without a matching push does nothing.
// - A section's time cannot go below 0 when the clock steps back.
// - The code-name table holds copies of the names, so a dump at exit never reads a freed
//   code unit.
// - With a dump file the profiler collects from the start whatever the debugger asks:
//   `SetDebuggerEnabled` only switches the sampling profiler.

#include <cstddef>
#include <cstdint>
#include <vector>

enum ProfileKind : uint32_t
{
    ProfileKind_Builtin = 0, // id = the built-in's index
    ProfileKind_Code = 1,    // id = the code index
    ProfileKind_Engine = 6,  // id = one of ProfileSection
};

// The engine sections (kind 6); the report prints their names in brackets.
enum ProfileSection : uint32_t
{
    PROFILE_HandleCollision = 0,
    PROFILE_Collision_Instance = 1,
    PROFILE_Compute_BoundingBox = 2,
    PROFILE_PreciseCollision = 3,
    PROFILE_HandleStep = 4,
    PROFILE_HandleInstanceMovement = 5,
    PROFILE_PhysicsWorldUpdate = 6,
    PROFILE_UpdateActiveLists = 7,
    PROFILE_HandleAlarm = 8,
    PROFILE_HandleMouse = 9,
    PROFILE_HandleOther = 10,
    PROFILE_ParticleSystem_UpdateAll = 11,
    PROFILE_DrawRoom = 12,
    PROFILE_DrawTheRoom = 13,
    PROFILE_GraphicsFlush = 14,
    PROFILE_SpriteDraw = 15,
    PROFILE_SpriteDrawSimple = 16,
    PROFILE_SoundTick = 17,
    PROFILE_ProcessMessages = 18,
    PROFILE_Mainloop_Process = 19,
    PROFILE_RoomSpeedSync = 20,
    PROFILE_DoAStep = 21,
    PROFILE_RoundTrip = 22,
    PROFILE_ProfileCode = 23,
    PROFILE_TickDebugger = 24,
    PROFILE_Start_Frame = 25,
    PROFILE_End_Frame = 26,
    PROFILE_SECTION_COUNT = 27
};

// A key towards the debugger is kind * PROFILE_KEY_KIND_STEP + id.
constexpr uint32_t PROFILE_KEY_KIND_STEP = 100000;
constexpr int PROFILE_FIRST_NODES = 128;           // node table's first capacity
constexpr int PROFILE_STACK_STEP = 10;             // open-section stack's first size and growth
constexpr uint32_t PROFILE_FIRST_SAMPLES = 0x8000; // sample buffer's first capacity in words
// Most words the sample buffer holds between two status requests (a quarter of the largest
// debugger reply); frames past it keep no record.
constexpr size_t PROFILE_MAX_SAMPLES = 4u << 20;
constexpr int PROFILE_DUMP_LINE_MAX = 1022; // characters of one report line

// True only between a frame begin that found collecting on and not suspended, and the end
// of that frame.
extern bool g_ProfilerActive;

// The name printed for an engine section; null beyond the table.
const char* Profiler_SectionName(uint32_t id);

class CProfiler
{
  public:
    // Resets everything and adds the root node. `dumpFile` null: sampling for the debugger;
    // else a path the caller has already resolved, dumped every `intervalSeconds`.
    static void Init(const char* dumpFile, int intervalSeconds);
    static void Push(uint32_t kind, uint32_t id);
    static void Pop();
    static void FrameBegin();
    static void FrameEnd();
    static void StepBegin();
    static void StepEnd();
    static void SetSuspended(bool suspended);
    static void SetDebuggerEnabled(bool enabled);
    // Appends the profiler block of the debugger's status reply (little-endian words).
    static void WriteDebuggerBlock(std::vector<uint8_t>& out);
    static void Dump();
    static void DumpAtExit();
    static void Shutdown();

    // The overhead the frame before the current one spent inside `Push`, in microseconds.
    static uint64_t PreviousFrameOverhead();
    // The clock (microseconds); null puts back the process clock. For tests.
    using Clock = uint64_t (*)();
    static void SetClock(Clock clock);
};

// Opens engine section `id` for the scope, while the profiler is active.
class ProfileScope
{
  public:
    explicit ProfileScope(uint32_t id)
    {
        if (g_ProfilerActive) CProfiler::Push(ProfileKind_Engine, id);
    }
    ~ProfileScope()
    {
        if (g_ProfilerActive) CProfiler::Pop();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
};
