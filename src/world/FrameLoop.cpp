#include "world/FrameLoop.h"

#include "data/Clock.h"
#include "host/Window.h"
#include "world/CommandLine.h"
#include "world/Options.h"
#include "world/ProcessEntry.h"
#include "world/RunGlobals.h"
#include "world/Runner.h"

#include <ctime>

int64_t NextFrameTime = 0;
int64_t FpsSecondStart = 0;
int FrameCount = 0;
int Fps = 0;
bool FramePacing = true;
int64_t LastStepTime = 0;
int64_t DeltaTime = 0;
int64_t FrameCalendarTime = 0;

namespace
{
// Rooms come with the world: until then every frame runs at the speed of a game
// without a room.
int CurrentRoomSpeed() { return 60; }

// The frame's drawing until the renderer's device layer takes over: the window
// colour clears the frame.
void StartFrame() { HostWindow_ClearFrame(WindowColour & 0xFFFFFF); }
void FinishFrame(bool present)
{
    if (present) HostWindow_Present();
}

void ActOnRoomCode()
{
    switch (NewRoomCode)
    {
    case ROOM_CODE_NONE: break;
    case ROOM_CODE_RESTART:
        Runner_EndGame();
        Runner_StartGame();
        break;
    default:
        // Room changes come with the rooms.
        if (NewRoomCode >= 0) NewRoomCode = ROOM_CODE_NONE;
        break;
    }
}
} // namespace

int64_t Run_FrameWait(int64_t elapsed, int speed)
{
    if (speed <= 0) speed = 1;
    long double wait = 1000000.0L / speed - static_cast<long double>(elapsed);
    if (wait < 0) wait = 0;
    int64_t micros = static_cast<int64_t>(wait);
    return micros > 1000000 ? 1000000 : micros;
}

void Run_ResetFrameClock()
{
    int64_t now = GetTimeMicros();
    NextFrameTime = now;
    FpsSecondStart = now;
    Fps = 0;
    FrameCount = 0;
}

int Run_Frame()
{
    int64_t now = GetTimeMicros();
    if (now < NextFrameTime) NextFrameTime = now;
    int speed = CurrentRoomSpeed();
    FrameCalendarTime = static_cast<int64_t>(std::time(nullptr));
    int64_t wait = Run_FrameWait(now - NextFrameTime, speed);
    if (FramePacing) SleepMicros(wait);
    if (!GameRunning) return 60;

    NextFrameTime = now + wait;
    if (NextFrameTime < FpsSecondStart) FpsSecondStart = NextFrameTime;
    if (NextFrameTime / 1000000 > FpsSecondStart / 1000000)
    {
        Fps = FrameCount;
        FrameCount = 0;
        FpsSecondStart = NextFrameTime;
    }
    ++FrameCount;

    if (!DebuggerPaused)
    {
        StartFrame();
        Run_Step();
        FinishFrame(NewRoomCode < 0 && DrawEnabled);
        if (PlayerRunRequest.pending) NewRoomCode = ROOM_CODE_STOP;
        if (NewRoomCode == ROOM_CODE_STOP || NewRoomCode == ROOM_CODE_END)
        {
            GameRunning = false;
            return 60;
        }
        ActOnRoomCode();
    }
    return CurrentRoomSpeed();
}

void Run_Step()
{
    int64_t now = GetTimeMicros();
    DeltaTime = now - LastStepTime;
    LastStepTime = now;
    if (FreezeWhenInactive && !MainWindow_IsActive()) return;
    // The step stages and the room's drawing run here as the world and the
    // renderer provide them; each is followed by the pending changes and a stop
    // when a room change is pending.
    Run_ApplyPending();
    if (NewRoomCode != ROOM_CODE_NONE) return;
    ++StepCounter;
}

void Run_ApplyPending()
{
    // The object, depth and activation change lists come with the instances.
}

void Run_DebugStep()
{
    ProcessMessages();
    Run_Step();
    if (NewRoomCode == ROOM_CODE_NONE && DrawEnabled)
    {
        FinishFrame(true);
        StartFrame();
    }
    if (NewRoomCode == ROOM_CODE_STOP || NewRoomCode == ROOM_CODE_END)
    {
        GameRunning = false;
        return;
    }
    ActOnRoomCode();
    ProcessMessages();
}

void Run_DebugStepIfPaused()
{
    if (GameRunning && DebuggerPaused) Run_DebugStep();
}

void Run_DebugStop()
{
    GameRunning = false;
    DebuggerPaused = false;
    if (!OldDebugMode) Runner_EndGame();
}
