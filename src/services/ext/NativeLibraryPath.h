// Where a native library that a game names is looked for.
//
// A game names its libraries as it would on Windows ("name.dll", maybe with '\'). A name is
// tried as given and, when it ends in ".dll" (any letter case), with ".so" in its place; each
// form first in the game's program folder (the name resolved as the file layer resolves the
// files that came with the game), then beside the runner's executable, then, for a bare name
// without a folder, through the system's own library search.
//
// Code is never loaded from a folder the game can write: a candidate (or the file it links
// to) inside the save area or the per-run temporary folder is refused, and the save area is
// never searched, although the Windows runner looked there first. A name with a folder that
// lies in neither the program folder nor beside the executable is tried only when absolute,
// never relative to the current folder.
#pragma once

#include <string>
#include <vector>

// The longest library path that is tried.
constexpr size_t NATIVE_LIBRARY_MAX_PATH = 1023;

// The paths to try, in order; empty when nothing may be tried. Paths that name files are
// absolute; a bare name left to the system's search stands as given.
std::vector<std::string> NativeLibrary_Candidates(const char* name);
