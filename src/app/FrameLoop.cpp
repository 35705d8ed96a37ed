#include "app/FrameLoop.h"

#include "app/CommandLine.h"
#include "app/Options.h"
#include "app/ProcessEntry.h"
#include "app/RunGlobals.h"
#include "app/Runner.h"
#include "app/WorldAudio.h"
#include "host/Clock.h"
#include "host/Window.h"
#include "input/InputState.h"
#include "input/VirtualKey.h"
#include "render/FrameProfiler.h"
#include "render/Graphics.h"
#include "runtime/Profiler.h"
#include "services/Services.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/SavedGame.h"
#include "world/StepStages.h"
#include "world/debugger/DebugLink.h"

#include <ctime>

namespace
{
// The current room's speed (60 without a room); a speed of 0 or less is set to 1
// in the room itself.
int CurrentRoomSpeed()
{
    if (CurrentRoom == nullptr) return 60;
    if (CurrentRoom->speed <= 0) CurrentRoom->speed = 1;
    return CurrentRoom->speed;
}

// The call-tree profiler's frame, ended on every way out of the frame.
struct ProfiledFrame
{
    ProfiledFrame() { CProfiler::FrameBegin(); }
    ~ProfiledFrame() { CProfiler::FrameEnd(); }
};

int64_t FrameStartTime = 0;
int64_t LastPresentTime = 0; // how long the last present took

// The frame on the renderer: a pending display reset first, then the frame begins; the
// room drawing clears what it draws.
void StartFrame()
{
    FrameStartTime = GetTimeMicros();
    if (Display.resetRequested)
    {
        GR_D3D_Reset();
        Display.resetRequested = false;
    }
    GR_D3D_Start_Frame();
}
void FinishFrame(bool present)
{
    int64_t busy = GetTimeMicros() - FrameStartTime + LastPresentTime;
    FpsReal = 1000000.0f / static_cast<float>(busy < 1 ? 1 : busy);
    GR_D3D_Finish_Frame(present);
    if (present) LastPresentTime = PresentTime;
}

void ActOnRoomCode()
{
    switch (NewRoomCode)
    {
    case ROOM_CODE_NONE:
        break;
    case ROOM_CODE_RESTART:
        EndGame();
        StartGame();
        break;
    default:
        if (NewRoomCode >= 0) Run_GotoRoom(NewRoomCode);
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
    FpsReal = 0;
    LastPresentTime = 0;
}

int Run_Frame()
{
    ProfiledFrame profiled;
    int64_t now = GetTimeMicros();
    if (now < NextFrameTime) NextFrameTime = now;
    int speed = CurrentRoomSpeed();
    FrameCalendarTime = static_cast<int64_t>(std::time(nullptr));
    int64_t wait = Run_FrameWait(now - NextFrameTime, speed);
    if (FramePacing)
    {
        ProfileScope scope(PROFILE_RoomSpeedSync);
        SleepMicros(wait);
    }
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

    WorldAudio_Tick();
    if (!DebuggerPaused)
    {
        IO_CopyPointerSlots();
        StartFrame();
        CProfiler::StepBegin();
        Run_Step();
        CProfiler::StepEnd();
        VirtualKey_Draw();
        FinishFrame(NewRoomCode < 0 && DrawEnabled);
        if (PlayerRunRequest.pending) NewRoomCode = ROOM_CODE_STOP;
        if (NewRoomCode == ROOM_CODE_STOP || NewRoomCode == ROOM_CODE_END)
        {
            GameRunning = false;
            return 60;
        }
        ActOnRoomCode();
    }
    Debug_Tick();
    return CurrentRoomSpeed();
}

void Run_Step()
{
    int64_t now = GetTimeMicros();
    DeltaTime = now - LastStepTime;
    LastStepTime = now;
    // A queued load replaces the state before anything of this step reads it.
    SavedGame_ApplyPending();
    ProfileBegin(PROFILE_COLOUR_IO, "IO&Quib");
    IO_Update();
    Services_Step();
    ProfileEnd();
    if (FreezeWhenInactive && !MainWindow_IsActive()) return;
    // The world's stages, each followed by the pending changes; false when a room
    // change stopped the step.
    if (Run_WorldStep()) ++StepCounter;
}

void Run_ApplyPending()
{
    World_ApplyPending();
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
    if (OldDebugMode) return;
    EndGame();
    HostWindow_PostQuit();
}
