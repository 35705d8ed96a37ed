// The run-state globals of one game: what the frame, the step and saved games share.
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

void RunGlobals_Init();
// End of a pass: captions, the game path, the working directory and the folder
// caches freed, the header words reset.
void RunGlobals_Free();
