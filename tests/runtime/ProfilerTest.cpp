// The call-tree profiler driven by scripted pushes and pops on a clock the test sets: the
// tree, its counts and times, the debugger block's layout, the sample stream and the text
// report.
#include "runtime/Profiler.h"

#include "host/ProcessSettings.h"
#include "runtime/BuiltinFunction.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
uint64_t Time = 0;
uint64_t Advance = 0; // added after every read, to make Push cost something

uint64_t TestClock()
{
    const uint64_t t = Time;
    Time += Advance;
    return t;
}

// Reads the block word by word.
struct Reader
{
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    uint32_t U32()
    {
        EXPECT_LE(at + 4, bytes.size());
        if (at + 4 > bytes.size()) return 0xDEADBEEF;
        uint32_t v = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
        at += 4;
        return v;
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    float F32()
    {
        uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    bool AtEnd() const { return at == bytes.size(); }
};

struct NodeRow
{
    uint32_t key, calls, total;
    int32_t firstChild, nextSibling;
};

class Profiler : public testing::Test
{
  protected:
    void SetUp() override
    {
        Time = 1000;
        Advance = 0;
        CProfiler::SetClock(TestClock);
    }
    void TearDown() override
    {
        CProfiler::Shutdown();
        CProfiler::SetClock(nullptr);
        EXPECT_FALSE(g_ProfilerActive);
    }
    static void At(uint64_t t) { Time = t; }
    static std::vector<uint8_t> Block()
    {
        std::vector<uint8_t> out;
        CProfiler::WriteDebuggerBlock(out);
        return out;
    }
    // One frame at 1000 .. 1100 with a step 1000 .. 1060: a code unit (5) that calls built-in
    // 42 twice, then built-in 42 straight from the step.
    static void ScriptedFrame(uint64_t base)
    {
        At(base);
        CProfiler::FrameBegin();
        ASSERT_TRUE(g_ProfilerActive);
        CProfiler::StepBegin();
        At(base + 10);
        CProfiler::Push(ProfileKind_Code, 5);
        At(base + 20);
        CProfiler::Push(ProfileKind_Builtin, 42);
        At(base + 25);
        CProfiler::Pop();
        At(base + 30);
        CProfiler::Push(ProfileKind_Builtin, 42);
        At(base + 33);
        CProfiler::Pop();
        At(base + 40);
        CProfiler::Pop();
        CProfiler::Push(ProfileKind_Builtin, 42);
        At(base + 50);
        CProfiler::Pop();
        At(base + 60);
        CProfiler::StepEnd();
        At(base + 100);
        CProfiler::FrameEnd();
        EXPECT_FALSE(g_ProfilerActive);
    }
    static std::vector<std::string> Lines(const std::string& path)
    {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// Root; the step (600021) with the unit (100005) whose child is built-in 42, and built-in
// 42 again as the unit's sibling.
const NodeRow ScriptedTree[] = {
    {0, 0, 0, 1, -1}, {600021, 1, 60, 2, -1}, {100005, 1, 30, 3, 4}, {42, 2, 8, -1, -1}, {42, 1, 10, -1, -1},
};

TEST_F(Profiler, DebuggerBlockCarriesTheTreeAndOneSampleRecordPerFrame)
{
    CProfiler::Init(nullptr, 0);
    // Sampling waits for the debugger's request.
    CProfiler::FrameBegin();
    EXPECT_FALSE(g_ProfilerActive);
    CProfiler::FrameEnd();
    EXPECT_EQ(Block(), std::vector<uint8_t>(4, 0));

    CProfiler::SetDebuggerEnabled(true);
    ScriptedFrame(1000);
    At(1200);
    CProfiler::FrameBegin();
    At(1250);
    CProfiler::FrameEnd();

    const std::vector<uint8_t> block = Block();
    Reader r{block};
    EXPECT_EQ(r.S32(), 2);
    EXPECT_FLOAT_EQ(r.F32(), 0.15f); // busy: 100 + 50 microseconds
    EXPECT_FLOAT_EQ(r.F32(), 0.06f); // step
    EXPECT_FLOAT_EQ(r.F32(), 0.2f);  // wall time between the two frame starts
    ASSERT_EQ(r.S32(), 5);
    for (const NodeRow& n : ScriptedTree)
    {
        SCOPED_TRACE(n.key);
        EXPECT_EQ(r.U32(), n.key);
        EXPECT_EQ(r.U32(), n.calls);
        EXPECT_EQ(r.U32(), n.total);
        EXPECT_EQ(r.S32(), n.firstChild);
        EXPECT_EQ(r.S32(), n.nextSibling);
    }
    EXPECT_EQ(r.U32(), 1u); // samples follow
    // First frame: busy, last step, node count, then key, frame time and links per node.
    const uint32_t links[] = {0xFFFF0001u, 0xFFFF0002u, 4u << 16 | 3u, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(r.U32(), 100u);
    EXPECT_EQ(r.U32(), 60u);
    EXPECT_EQ(r.U32(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(r.U32(), ScriptedTree[i].key);
        EXPECT_EQ(r.U32(), ScriptedTree[i].total) << i;
        EXPECT_EQ(r.U32(), links[i]) << i;
    }
    // Second frame: nothing ran, so every frame time is 0 again; the step time is the last one.
    EXPECT_EQ(r.U32(), 50u);
    EXPECT_EQ(r.U32(), 60u);
    EXPECT_EQ(r.U32(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(r.U32(), ScriptedTree[i].key);
        EXPECT_EQ(r.U32(), 0u) << i;
        EXPECT_EQ(r.U32(), links[i]) << i;
    }
    EXPECT_TRUE(r.AtEnd());

    // The reply consumed everything: the next one starts from an empty tree.
    At(2000);
    CProfiler::FrameBegin();
    At(2040);
    CProfiler::FrameEnd();
    const std::vector<uint8_t> next = Block();
    Reader n{next};
    EXPECT_EQ(n.S32(), 1);
    EXPECT_FLOAT_EQ(n.F32(), 0.04f);
    EXPECT_FLOAT_EQ(n.F32(), 0.0f);
    EXPECT_FLOAT_EQ(n.F32(), 0.0f);
    EXPECT_EQ(n.S32(), 1); // the root alone: no node rows
    EXPECT_EQ(n.U32(), 1u);
    EXPECT_EQ(n.U32(), 40u);
    EXPECT_EQ(n.U32(), 0u);
    EXPECT_EQ(n.U32(), 1u);
    EXPECT_TRUE(n.AtEnd());
}

TEST_F(Profiler, RequestDuringAFrameOrAfterStopGetsTheSingleZero)
{
    CProfiler::Init(nullptr, 0);
    CProfiler::SetDebuggerEnabled(true);
    CProfiler::FrameBegin();
    CProfiler::Push(ProfileKind_Engine, PROFILE_HandleStep);
    EXPECT_EQ(Block(), std::vector<uint8_t>(4, 0));
    // Suspending or switching off stops collection at once.
    CProfiler::SetSuspended(true);
    EXPECT_FALSE(g_ProfilerActive);
    CProfiler::FrameEnd();
    CProfiler::FrameBegin();
    EXPECT_FALSE(g_ProfilerActive);
    CProfiler::SetSuspended(false);
    CProfiler::FrameBegin();
    EXPECT_TRUE(g_ProfilerActive);
    CProfiler::SetDebuggerEnabled(false);
    EXPECT_FALSE(g_ProfilerActive);
}

TEST_F(Profiler, PushCostIsTakenOutOfSectionAndFrameTimes)
{
    CProfiler::Init(nullptr, 0);
    CProfiler::SetDebuggerEnabled(true);
    CProfiler::FrameBegin(); // 1000
    Advance = 1;             // every clock read inside Push costs one microsecond
    CProfiler::Push(ProfileKind_Engine, PROFILE_DrawRoom);
    CProfiler::Push(ProfileKind_Builtin, 3);
    Advance = 0;
    At(1100);
    CProfiler::Pop();
    CProfiler::Pop();
    CProfiler::FrameEnd();
    const std::vector<uint8_t> block = Block();
    Reader r{block};
    EXPECT_EQ(r.S32(), 1);
    // Two pushes, one microsecond each: 100 of wall time, 98 of frame.
    EXPECT_FLOAT_EQ(r.F32(), 0.098f);
    r.F32();
    r.F32();
    ASSERT_EQ(r.S32(), 3);
    r.at += 5 * 4; // the root
    EXPECT_EQ(r.U32(), 600012u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 98u); // opened at 1001 less 1 of overhead, closed at 1100 less 2
    r.at += 2 * 4;
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 97u); // opened at 1003 less 2
}

TEST_F(Profiler, UnbalancedPopsAndPushesOutsideAFrameDoNoHarm)
{
    CProfiler::Pop(); // before Init
    CProfiler::Push(ProfileKind_Builtin, 1);
    CProfiler::Init(nullptr, 0);
    CProfiler::SetDebuggerEnabled(true);
    CProfiler::Pop();
    CProfiler::FrameBegin();
    CProfiler::Pop();
    CProfiler::Push(ProfileKind_Builtin, 1); // left open: dropped at the next frame begin
    CProfiler::FrameEnd();
    CProfiler::FrameBegin();
    CProfiler::Push(ProfileKind_Builtin, 2);
    CProfiler::Pop();
    CProfiler::FrameEnd();
    const std::vector<uint8_t> block = Block();
    Reader r{block};
    EXPECT_EQ(r.S32(), 2);
    r.at += 3 * 4;
    ASSERT_EQ(r.S32(), 3);
    r.at += 5 * 4;
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u); // never closed
    r.at += 3 * 4;
    EXPECT_EQ(r.U32(), 2u); // a child of the root, not of the open section
    EXPECT_EQ(r.U32(), 1u);
}

TEST_F(Profiler, TreeGrowsPastItsFirstCapacity)
{
    CProfiler::Init(nullptr, 0);
    CProfiler::SetDebuggerEnabled(true);
    CProfiler::FrameBegin();
    // A chain 300 deep and 300 siblings: the node table and the stack both grow.
    for (uint32_t i = 0; i < 300; ++i)
        CProfiler::Push(ProfileKind_Code, i);
    for (int i = 0; i < 300; ++i)
        CProfiler::Pop();
    for (uint32_t i = 0; i < 300; ++i)
    {
        CProfiler::Push(ProfileKind_Builtin, i);
        CProfiler::Pop();
    }
    CProfiler::FrameEnd();
    const std::vector<uint8_t> block = Block();
    Reader r{block};
    r.at += 4 * 4;
    EXPECT_EQ(r.S32(), 601);
    // Node 300 is the chain's end; node 301 the first built-in, the chain head's sibling.
    r.at = 5 * 4 + 1 * 20;
    EXPECT_EQ(r.U32(), 100000u);
    r.at += 2 * 4;
    EXPECT_EQ(r.S32(), 2);
    EXPECT_EQ(r.S32(), 301);
}

class ProfilerDump : public Profiler
{
  protected:
    ScratchFolder folder;
    std::string path = folder.Path() + "/prof.txt";
    BuiltinFunctionTable saved{};
    std::string savedGame;
    void SetUp() override
    {
        Profiler::SetUp();
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        savedGame = GameFilePath;
        GameFilePath = "/games/demo/data.win";
    }
    void TearDown() override
    {
        Profiler::TearDown();
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
        GameFilePath = savedGame;
    }
};

void Nothing(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

TEST_F(ProfilerDump, ReportMergesEqualKeysAndSortsByTime)
{
    for (int i = 0; i < 43; ++i)
        BuiltinFunction_Register(i == 42 ? "string_length" : "other", Nothing, 1);
    CProfiler::Init(path.c_str(), 0);
    ScriptedFrame(1000);
    ScriptedFrame(2000);
    CProfiler::Dump();
    const std::vector<std::string> lines = Lines(path);
    // Two frames of 100 microseconds with 60 of step. The built-in's two nodes are one line
    // (3 calls and 18 microseconds a frame); the code unit has no name without code.
    const std::vector<std::string> expected = {
        "/games/demo/data.win (Win32)",
        "",
        "Frame Count:                   2",
        "Frame total ms:                0",
        "Average frame time(ms):        0.10",
        "Average step time(ms):         0.06",
        "",
        "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME",
        "[DoAStep]                                          0.060        0.060        1.000",
        "<?>                                                0.030        0.030        1.000",
        "string_length                                      0.018        0.006        3.000",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ProfilerDump, DumpsEveryIntervalAndKeepsTheWholeRun)
{
    CProfiler::Init(path.c_str(), 5);
    EXPECT_TRUE(g_ProfilerActive == false);
    At(1000);
    CProfiler::FrameBegin();
    EXPECT_TRUE(g_ProfilerActive); // a dump file collects from the start
    CProfiler::FrameEnd();
    At(5001000); // exactly 5 seconds later: not yet
    CProfiler::FrameBegin();
    CProfiler::FrameEnd();
    EXPECT_TRUE(Lines(path).empty());
    At(5001001);
    CProfiler::FrameBegin();
    CProfiler::FrameEnd();
    ASSERT_GE(Lines(path).size(), 3u);
    EXPECT_EQ(Lines(path)[2], "Frame Count:                   3");
    At(6000000);
    CProfiler::FrameBegin();
    CProfiler::FrameEnd();
    CProfiler::DumpAtExit();
    EXPECT_EQ(Lines(path)[2], "Frame Count:                   4");
}

TEST_F(ProfilerDump, NoIntervalDumpsOnlyAtExitAndAnUnwritableFileIsSurvived)
{
    CProfiler::Init(path.c_str(), 0);
    for (uint64_t t : {1000u, 9000000u, 20000000u})
    {
        At(t);
        CProfiler::FrameBegin();
        CProfiler::FrameEnd();
    }
    EXPECT_TRUE(Lines(path).empty());
    CProfiler::DumpAtExit();
    EXPECT_EQ(Lines(path).size(), 8u);

    const std::string missing = folder.Path() + "/no/such/folder/prof.txt";
    CProfiler::Init(missing.c_str(), 1);
    for (uint64_t t : {1000u, 3000000u, 6000000u})
    {
        At(t);
        CProfiler::FrameBegin();
        CProfiler::FrameEnd();
    }
    CProfiler::DumpAtExit();
    EXPECT_TRUE(Lines(missing).empty());
}

TEST_F(ProfilerDump, SectionNamesAndUnknownIds)
{
    CProfiler::Init(path.c_str(), 0);
    CProfiler::FrameBegin();
    for (uint32_t id : {uint32_t(PROFILE_End_Frame), 27u})
    {
        CProfiler::Push(ProfileKind_Engine, id);
        At(Time + (id == 27 ? 1 : 2));
        CProfiler::Pop();
    }
    CProfiler::Push(ProfileKind_Builtin, 7); // no such built-in
    CProfiler::Pop();
    CProfiler::FrameEnd();
    CProfiler::Dump();
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[8].substr(0, 11), "[End_Frame]");
    EXPECT_EQ(lines[9].substr(0, 4), "<?> ");
    EXPECT_EQ(lines[10].substr(0, 4), "<?> ");
    EXPECT_STREQ(Profiler_SectionName(PROFILE_RoomSpeedSync), "RoomSpeedSync");
    EXPECT_EQ(Profiler_SectionName(PROFILE_SECTION_COUNT), nullptr);
}
} // namespace
