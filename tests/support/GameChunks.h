#pragma once

// The chunk walk the in-process game harnesses share: the header and the world's resource
// chunks of the loaded image, each to its reader (the loader's own walk also starts
// subsystems the harnesses leave out).

#include <string>
#include <vector>

bool TestGame_LoadChunks();

// A program's output as lines, without their line ends.
std::vector<std::string> TestGame_Lines(const std::string& text);
