// The process entry: the outer loop that runs one game after another, the window
// message pump, relaunching, and the '@' file mover.
//
// `main` calls `Runner_Main` (`src/app/ProcessEntry.cpp`): one pass of its loop per game (pre-
// initialisation, start-up, frames, end, shutdown). The exit code is 0 for a normal end and 1
// for a failed start (no game file, unreadable or damaged file, failed graphics or preparation),
// always after the message, and 1 for a game that an error ended (Abort, or the option that
// makes every error fatal). Each pass starts with the error state cleared, so a game that
// follows one an error ended still reports and acts on its own.
//
// The '@' file mover runs once per process, in the game file's folder only, opening every folder
// without following links and never replacing a file.
#pragma once

#include "data/file/GameFolders.h"

#include <string>

// What player_run leaves for the next pass.
struct PlayerRunRequestRecord
{
    bool pending = false;
    std::string game;
    bool hasExit = false;
    std::string exitGame;
    std::string saveFolder;
};
extern PlayerRunRequestRecord PlayerRunRequest;

// Runs the runner on the process arguments; the process exit code.
int Runner_Main(int argc, const char* const* argv);

// Drains the window's messages; a quit request ends the game.
void ProcessMessages();
// Decides whether the process loop runs another pass.
void Runner_Relaunch();

// Moves the files of folder whose names hold '@' into the sub-folders the '@'
// parts name. Only plain, visible, writable files; a name with an empty, "." or
// ".." part is left alone, and an existing file is never replaced.
void MoveAtNamedFiles(const std::string& folder);
// One name inside folder; true when it was moved.
bool MoveAtNamedFile(const std::string& folder, const std::string& name);
