// The process command line: its tokenizer, the switches and the state they set.
//
// On this platform the command line arrives already split into arguments, so the
// arguments are kept as a vector (CommandLineArgs) and parsed as given; the text
// form with its quoting rules (NextCommandToken) is kept for command lines that
// come as one text. A relaunch writes a new argument vector, never a text that is
// parsed again, so no path can smuggle switches into the next pass.
#pragma once

#include <string>
#include <vector>

// Longest command line kept, in bytes (arguments plus one separator between each).
constexpr int COMMAND_LINE_MAX = 8191;
// Tokens kept in ParameterList; further tokens are still parsed but not listed.
constexpr int PARAMETER_LIST_MAX = 100;
// Size of CommandToken; a longer token is cut to COMMAND_TOKEN_SIZE - 1 bytes.
constexpr int COMMAND_TOKEN_SIZE = 4096;

// The arguments parsed by each pass of the process loop, the program path first.
// Written at entry (CommandLine_SetArgs) and by Runner_Relaunch.
extern std::vector<std::string> CommandLineArgs;
// Every token of the last parse, in order, the program path included
// (parameter_count / parameter_string).
extern std::vector<std::string> ParameterList;
// The token last read by NextCommandToken.
extern char CommandToken[COMMAND_TOKEN_SIZE];

// Process-loop state (main thread only).
extern bool GameFilePathSet;     // GameFilePath holds a path (it may be the empty text)
extern std::string GameFilePath; // the game data file
extern bool ExitGamePathSet;     // "-exit" was given
extern std::string ExitGamePath; // the game to return to
extern bool LaunchedGamePathSet;
extern std::string LaunchedGamePath; // first resolved game path of the process
extern bool PlayerLaunchArgsSet;
extern std::string PlayerLaunchArgs; // text of a "kwplayer:" argument
extern bool RelaunchPending;
extern bool FirstLaunch;
extern bool LaunchedWithExit;

// Switch state set by ParseCommandLine; each is acted on by the subsystem that owns it.
// "-trace" sets VM_CallTrace, "-oldexec" clears Code_ByteCodeMode, "-noerrors" clears
// ErrorDialogsEnabled, "-output" and "-debugoutput" name the consoles' log files.
extern bool OldDebugMode;              // "-debug" (or options.ini Debug)
extern bool ExtensionCallsDisabled;    // "-ext"
extern bool AudioEnabled;              // off with "-noaudio"
extern bool ForceWindowed;             // "-inawindow"
extern bool SteamSwitch;               // "-steam"
extern bool SoftwareVertexProcessing;  // "-software"
extern bool ManualClearWorkaround;     // "-intel"
extern bool NetworkDebug;              // "-networkdebug"
extern bool VanillaGraphics;           // "-vanillaGFX"
extern bool InputRecordOn;             // "-record"
extern bool InputPlaybackOn;           // "-playback"
extern std::string InputRecordFile;    // shared by "-record" and "-playback"
extern std::string DirectorySwitch;    // "-dir", stored only
extern std::string OutputLogFile;      // "-output"
extern std::string DebugOutputLogFile; // "-debugoutput"
extern std::string ProfileDumpFile;    // "-profiledump" file
extern int ProfileDumpInterval;        // "-profiledump" seconds
extern int DebugOverlayFlags;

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
