// The frame: pacing to the room speed, frames per second, one game step between
// the frame's begin and end, and the pending room change.
#pragma once

#include "world/WorldRunState.h"

#include <cstdint>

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
