#include "app/RunGlobals.h"

#include "app/CommandLine.h"
#include "app/GameData.h"
#include "app/ProcessEntry.h"
#include "render/DrawState.h"
#include "world/WorkingDirectory.h"

// The globals are defined by the world (world/WorldRunState.cpp); a game start puts
// them back to the values they start the process with.

void RunGlobals_Init()
{
    GameRunning = false;
    DebuggerPaused = false;
    NewRoomCode = ROOM_CODE_NONE;
    Score = 0;
    Lives = -1;
    Health = 100.0;
    ShowScore = true;
    ShowLives = false;
    ShowHealth = false;
    CaptionScore.clear();
    CaptionLives.clear();
    CaptionHealth = "Health: ";
    ShowScoreAssigned = false;
    CursorSprite = -1;
    TransitionKind = 0;
    StepCounter = 0;
    DrawEnabled = true;
    GameId = 0;
}

void RunGlobals_Free()
{
    CaptionScore.clear();
    CaptionLives.clear();
    CaptionHealth.clear();
    GameFilePath.clear();
    GameFilePathSet = false;
    // The next game derives its own working directory from its own path.
    WorkingDirectory.clear();
    WorkingDirectorySet = false;
    ProgramDirectoryCache.clear();
    ProgramDirectoryCached = false;
    GameId = 0;
    for (uint32_t& w : HeaderWords)
        w = 0;
}
