#pragma once

// The chunk walk the in-process game harnesses share: the header and the world's resource
// chunks of the loaded image, each to its reader (the loader's own walk also starts
// subsystems the harnesses leave out).

#include <string>
#include <vector>

class CPackageWriter;

bool TestGame_LoadChunks();

// Builds the package, makes it the game image and loads its SPRT chunk into the sprite table
// (nothing else), for tests of sprite kinds that need no world.
bool TestGame_LoadSprites(const CPackageWriter& w);

// What the runner sets up before it loads a game: the world host, the compiler, the
// built-in constants and variables, the run-state globals and fresh global variables.
void TestGame_InitRuntime();

// Frees everything a harness play loaded, in the runner's order, down to the image.
void TestGame_Free();

// A program's output as lines, without their line ends.
std::vector<std::string> TestGame_Lines(const std::string& text);
