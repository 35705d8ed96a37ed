// The run-state and frame globals the world reads and writes: what the frame, the step
// and saved games share. They are defined here (WorldRunState.cpp) with their values at
// process start; start-up and the frame loop (app/) set them.
#pragma once

#include <cstdint>
#include <string>

extern bool GameRunning;
extern bool DebuggerPaused;
// Pending room change: -1 none, n >= 0 go to room n, -100 end, -200 restart,
// -400 stop.
extern int NewRoomCode;
extern int Score;
extern int Lives;
extern double Health;
extern bool ShowScore, ShowLives, ShowHealth;
extern std::string CaptionScore, CaptionLives, CaptionHealth;
extern bool ShowScoreAssigned;
extern int CursorSprite;
extern int TransitionKind;
extern int StepCounter;
extern bool DrawEnabled;

constexpr int ROOM_CODE_NONE = -1;
constexpr int ROOM_CODE_END = -100;
constexpr int ROOM_CODE_RESTART = -200;
constexpr int ROOM_CODE_STOP = -400;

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
