// The process command line: its tokenizer and the parse that sets the switches
// (host/ProcessSettings.h holds what they set, for every layer to read).
//
// On this platform the command line arrives already split into arguments, so the
// arguments are kept as a vector (CommandLineArgs) and parsed as given; the text
// form with its quoting rules (NextCommandToken) is kept for command lines that
// come as one text. A relaunch writes a new argument vector, never a text that is
// parsed again, so no path can smuggle switches into the next pass.
//
// The command line is kept as an argument vector (`CommandLineArgs`) and parsed as given;
// `NextCommandToken` keeps the quoting rules for command lines that come as one text. A relaunch
// (player_run, "-exit") writes a new vector, so a path never turns into switches.
#pragma once

#include "host/ProcessSettings.h"

#include <string>
#include <vector>

// Longest command line kept, in bytes (arguments plus one separator between each).
constexpr int COMMAND_LINE_MAX = 8191;
// Tokens kept in ParameterList; further tokens are still parsed but not listed.
constexpr int PARAMETER_LIST_MAX = 100;
// Size of CommandToken; a longer token is cut to COMMAND_TOKEN_SIZE - 1 bytes.
constexpr int COMMAND_TOKEN_SIZE = 4096;

// The token last read by NextCommandToken.
extern char CommandToken[COMMAND_TOKEN_SIZE];

// Keeps the process arguments for the passes of the process loop, at most
// COMMAND_LINE_MAX bytes of them (an argument crossing the limit is cut).
void CommandLine_SetArgs(int argc, const char* const* argv);

// Reads one token of text from position into CommandToken and appends a copy to
// ParameterList; returns the position of the byte that stopped the token.
// Separators are bytes that read as signed 8-bit values of 32 or less; a double
// quote switches quoting and is not copied.
int NextCommandToken(int position, const char* text);

// Parses a command line given as one text (null: only the reset).
void ParseCommandLine(const char* text);
// Parses an argument vector (the program path first) the same way.
void ParseCommandArgs(const std::vector<std::string>& args);
