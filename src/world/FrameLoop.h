// The frame: pacing to the room speed, frames per second, one game step between
// the frame's begin and end, and the pending room change.
#pragma once

#include <cstdint>

// Frame clock, microseconds of the runner's clock.
extern int64_t NextFrameTime;
extern int64_t FpsSecondStart;
extern int FrameCount;
extern int Fps;
extern bool FramePacing;
extern int64_t LastStepTime;
extern int64_t DeltaTime;
extern int64_t FrameCalendarTime;
// The frame rate the frame's own work allows (fps_real): 1000000 over the time from
// the frame's start to its end, the pacing sleep left out and the previous present
// put in; set at the end of every frame that runs a step.
extern float FpsReal;

// The pacing wait of a frame: what is left of the period of speed frames per
// second after elapsed microseconds, 0 when none is left, at most one second.
int64_t Run_FrameWait(int64_t elapsed, int speed);

// One frame; the room speed after it (60 without a room or once the game stopped).
int Run_Frame();
void Run_Step();
void Run_ApplyPending();
// The frame clock starts now.
void Run_ResetFrameClock();

// The remote debugger's commands.
void Run_DebugStep();
void Run_DebugStepIfPaused();
void Run_DebugStop();
