// Starting other programs on the Linux layer: always posix_spawn with an argument vector,
// never through a shell, so no text a game passes is read as a command.
#pragma once

#include <string>
#include <vector>

// Splits an argument text the way a command line is read: blanks separate arguments,
// double quotes group (and are removed), a backslash before a double quote keeps it.
std::vector<std::string> HostProcess_SplitArguments(const char* text);

// Starts program (looked up on PATH when it holds no '/') with the arguments, in workdir
// when not empty. With wait, polls every 50 ms, calling pump (may be null) in between,
// until the program has ended. True when it started.
bool HostProcess_Start(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workdir, bool wait, void (*pump)());
