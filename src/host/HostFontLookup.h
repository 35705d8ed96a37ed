// Font files named by family: the file of an installed face, found through fontconfig.
//
// Only the system's font folders (those fontconfig is configured with) are searched, and a
// match counts only when the face's family is the one asked for (compared without regard to
// case): fontconfig's nearest substitute is not taken, so a family that is not installed
// reads as missing.
#pragma once

#include <string>

// The path of the regular face of family; "" when none is installed.
std::string HostFont_FindFamily(const char* family);
