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

// A source-text event, moment or creation code.
PackageEvent Game_Event(int type, int subtype, const std::string& source);
PackageCodeSlot Game_Code(const std::string& source);
