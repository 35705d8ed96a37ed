#include "app/FrameLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(FrameWait, WhatIsLeftOfThePeriodAtMostOneSecond)
{
    struct Case
    {
        int speed;
        int64_t elapsed;
        int64_t wait;
    } cases[] = {
        {30, 0, 33333}, {60, 0, 16666},    {0, 0, 1000000}, {-5, 0, 1000000},
        {50, 25000, 0}, {50, 5000, 15000}, {50, 20000, 0},  {1, -5000000, 1000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run_FrameWait(c.elapsed, c.speed), c.wait) << c.speed << " " << c.elapsed;
}

#include "app/ProcessEntry.h"
#include "app/RunGlobals.h"
#include "app/WorldHost.h"
#include "host/Window.h"
#include "runtime/RuntimeHost.h"

namespace
{
struct Frames : ::testing::Test
{
    void SetUp() override
    {
        RunGlobals_Init();
        GameRunning = true;
        FramePacing = false;
        Run_ResetFrameClock();
    }
    void TearDown() override
    {
        RunGlobals_Init();
        FramePacing = true;
        PlayerRunRequest = PlayerRunRequestRecord();
    }
};
} // namespace

TEST_F(Frames, StepsCountAndFpsStaysZeroInTheFirstSecond)
{
    int64_t before = NextFrameTime;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Run_Frame(), 60);
    EXPECT_EQ(StepCounter, 5);
    EXPECT_EQ(FrameCount, 5);
    EXPECT_EQ(Fps, 0);
    // Without pacing the frame time still moves on by the computed wait.
    EXPECT_GE(NextFrameTime, before + 16666);
    EXPECT_TRUE(GameRunning);
}

TEST_F(Frames, RealFrameRateLeavesThePacingSleepOut)
{
    EXPECT_EQ(FpsReal, 0.0f) << "none before the first frame";
    // Sixty frames a second without a room: a rate above 60 shows the sleep is not
    // counted (one frame of five is enough, so a busy machine cannot fail it).
    FramePacing = true;
    float best = 0;
    for (int i = 0; i < 5 && best <= 60; ++i)
    {
        Run_Frame();
        best = std::max(best, FpsReal);
    }
    EXPECT_GT(best, 60.0f);
    EXPECT_TRUE(std::isfinite(best));
}

TEST_F(Frames, EndAndStopRequestsLeaveAfterTheFrame)
{
    for (int code : {ROOM_CODE_END, ROOM_CODE_STOP})
    {
        GameRunning = true;
        NewRoomCode = code;
        EXPECT_EQ(Run_Frame(), 60);
        EXPECT_FALSE(GameRunning) << code;
    }
}

TEST_F(Frames, PlayerRunBecomesAStop)
{
    PlayerRunRequest.pending = true;
    Run_Frame();
    EXPECT_EQ(NewRoomCode, ROOM_CODE_STOP);
    EXPECT_FALSE(GameRunning);
}

TEST_F(Frames, PausedByTheDebuggerFramesCountButRunNoStep)
{
    DebuggerPaused = true;
    Run_Frame();
    Run_Frame();
    EXPECT_EQ(FrameCount, 2);
    EXPECT_EQ(StepCounter, 0);
    Run_DebugStepIfPaused();
    EXPECT_EQ(StepCounter, 1);
}

TEST_F(Frames, NoFrameRunsOnceTheGameStopped)
{
    GameRunning = false;
    EXPECT_EQ(Run_Frame(), 60);
    EXPECT_EQ(FrameCount, 0);
}

TEST_F(Frames, TheWorldsStopAlsoQuitsTheWindow)
{
    // The stop an aborting error asks of the world.
    CRuntimeHost* before = RuntimeHost_Install(nullptr);
    World_Install();
    // The window may not open without a display, but its event queue does.
    MainWindow_Create(64, 64, "", 0);
    RuntimeHost()->StopGame();
    EXPECT_EQ(NewRoomCode, ROOM_CODE_STOP);
    EXPECT_FALSE(HostWindow_PumpEvents());
    EXPECT_TRUE(HostWindow_PumpEvents()) << "one request, taken once";
    // The remote debugger's stop ends the game and quits the same way.
    GameRunning = true;
    Run_DebugStop();
    EXPECT_FALSE(GameRunning);
    EXPECT_FALSE(HostWindow_PumpEvents());
    MainWindow_Destroy();
    RuntimeHost_Install(before);
}

#include "services/Services.h"
#include "support/BuiltinCall.h"

// The frame's step ticks the service module: a pause event shows in os_is_paused for the
// one step after it.
TEST_F(Frames, TheStepTicksTheServicesPauseEvent)
{
    const BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    InitQuibFunctions();
    Run_Frame();
    RegisterPauseEvent();
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).Real(), 0);
    Run_Frame();
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).Real(), 1);
    Run_Frame();
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).Real(), 0);
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}
