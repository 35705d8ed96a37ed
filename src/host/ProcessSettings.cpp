/*
 * Defines the process-wide settings with the values they hold before any argument has been read;
 * there is no logic here.
 */
#include "host/ProcessSettings.h"

std::vector<std::string> CommandLineArgs;
std::vector<std::string> ParameterList;

// The flag is kept apart from the text, so an empty path that was given differs from none at all.
bool GameFilePathSet = false;
std::string GameFilePath;
bool ExitGamePathSet = false;
std::string ExitGamePath;
bool LaunchedGamePathSet = false;
std::string LaunchedGamePath;
bool PlayerLaunchArgsSet = false;
std::string PlayerLaunchArgs;
bool RelaunchPending = true;
bool FirstLaunch = true;
bool LaunchedWithExit = false;

bool OldDebugMode = false;
bool ExtensionCallsDisabled = false;
// Starts true, unlike the other switch flags in this group.
bool AudioEnabled = true;
bool ForceWindowed = false;
bool SteamSwitch = false;
bool SoftwareVertexProcessing = false;
bool ManualClearWorkaround = false;
bool NetworkDebug = false;
bool VanillaGraphics = false;
bool InputRecordOn = false;
bool InputPlaybackOn = false;
std::string InputRecordFile;
std::string DirectorySwitch;
std::string OutputLogFile;
std::string DebugOutputLogFile;
std::string ProfileDumpFile;
int ProfileDumpInterval = 0;
int DebugOverlayFlags = 0;
