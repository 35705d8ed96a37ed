// Starting other programs on the Linux layer: always posix_spawn with an argument vector,
// never through a shell, so no text a game passes is read as a command. `execute_shell` runs
// an executable file directly and hands anything else to xdg-open as one argument.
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

// Starts a game's program with an argument text (split into an argument vector, no shell).
bool ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait);
// Opens a file the way the desktop does: an executable is run with the parameters, anything
// else is handed to xdg-open as one argument.
bool ExecuteShell(const char* file, const char* parameters, const char* folder);
