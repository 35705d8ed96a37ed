#include "world/WorldRunState.h"

// The values a game starts with; app/RunGlobals.cpp puts them back at every start of a
// game, so the two lists must agree.
bool GameRunning = false;
bool DebuggerPaused = false;
int NewRoomCode = ROOM_CODE_NONE;
int Score = 0;
int Lives = -1;
double Health = 100.0;
bool ShowScore = true, ShowLives = false, ShowHealth = false;
std::string CaptionScore, CaptionLives, CaptionHealth = "Health: ";
bool ShowScoreAssigned = false;
int CursorSprite = -1;
int TransitionKind = 0;
int StepCounter = 0;
// DrawEnabled is defined with the drawing state (render/DrawState.cpp), which declares it too.

int64_t NextFrameTime = 0;
int64_t FpsSecondStart = 0;
int FrameCount = 0;
int Fps = 0;
bool FramePacing = true;
int64_t LastStepTime = 0;
int64_t DeltaTime = 0;
int64_t FrameCalendarTime = 0;
float FpsReal = 0;
