// Plays a package built by the package writer inside the test process: the
// chunks go to the world's readers, the resources are prepared, the game
// starts and steps until it ends (or a step limit), and what the game printed
// on the output console comes back as lines.
#pragma once

#include "support/PackageWriter.h"

#include <string>
#include <vector>

struct GameRunResult
{
    bool prepared = false;
    int steps = 0;
    std::vector<std::string> lines;
};

GameRunResult Game_Play(const CPackageWriter& package, int maxSteps = 100);

// Plays the package on the runner binary, headless; lines holds everything it
// printed.
struct RunnerRunResult
{
    int exitCode = -1;
    std::vector<std::string> lines;
};
RunnerRunResult Game_PlayOnRunner(const CPackageWriter& package);

// True when every line of wanted appears in lines, in that order (other lines
// may come between).
bool Game_LinesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);

// A source-text event, moment or creation code.
PackageEvent Game_Event(int type, int subtype, const std::string& source);
PackageCodeSlot Game_Code(const std::string& source);
// An instance of an object placed in a room, and a room holding such instances (its
// caption is its name).
PackageInstance Game_Instance(int object, int id, int x = 0, int y = 0);
PackageRoom Game_Room(const std::string& name, std::vector<PackageInstance> instances,
                      bool persistent = false);
