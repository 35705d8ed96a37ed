// The working-directory text scripts read: the game file's folder, set once per pass of the
// process loop (the end of a pass clears it for the next game).
#pragma once

#include <string>

extern std::string WorkingDirectory;
extern bool WorkingDirectorySet;

// Sets the text from the game file's path (up to and with its last separator) unless a pass
// has set it already, and logs it; "" for a path without a folder.
void WorkingDirectory_Init(const char* gameFilePath);
