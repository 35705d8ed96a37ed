// The well-known folders of the Linux layer: the per-user base of save areas (XDG), the base
// of temporary folders, and the one path component a game's name becomes.
#pragma once

#include <string>

// $XDG_CONFIG_HOME (roaming) or $XDG_DATA_HOME (local), falling back to ~/.config and
// ~/.local/share; relative values are ignored, as the XDG rules ask. "" without a home.
std::string HostFolders_UserDataBase(bool roaming);

// The game's name as one safe path component: letters, digits, blank, '-', '_' and '.'
// kept, every other byte '_', no leading dots, at most 100 bytes; "game" when nothing is left.
std::string HostFolders_SanitiseComponent(const char* name);

// The save folder of a game, ending in '/': the user data base followed by the sanitised
// name. "" when there is no base.
std::string HostFolders_SaveDirectory(const char* gameName, bool roaming);

// $TMPDIR when it names an absolute path, else "/tmp".
std::string HostFolders_TempBase();
