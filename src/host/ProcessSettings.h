// The process's arguments and the switches they set. The command-line parser of
// start-up writes them; every layer may read them (main thread only).
#pragma once

#include <string>
#include <vector>

// The arguments parsed by each pass of the process loop, the program path first.
// Written at entry (CommandLine_SetArgs) and by Runner_Relaunch.
extern std::vector<std::string> CommandLineArgs;
// Every token of the last parse, in order, the program path included
// (parameter_count / parameter_string).
extern std::vector<std::string> ParameterList;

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
