// File-system operations on the names a game gives: they read from the save area first, then
// from the program folder, and change only the save area. A null name is refused (false, -1
// or 0 as each says). Main thread only: the file search keeps its list between calls.
#pragma once

#include <string>

// The save-area path of name when the file is there, else its program-folder path when it is
// there, else "". savePath (may be null) receives the save-area resolution, so callers need not
// resolve again.
std::string GameFiles_FindExisting(const char* name, std::string* savePath = nullptr);
// A file that came with the game is never written where it lies: before a slot writes to the
// save-area path save, a file only the program folder has is copied there, so writing goes on
// in the copy and the original stays. False when the copy could not be made.
bool GameFiles_CopyBundleFileToSave(const char* name, const std::string& save);

// In the save area or the program folder.
bool GameFiles_Exists(const char* name);
// The save area's file only.
bool GameFiles_Delete(const char* name);
// Within the save area; the target's missing folders are made.
bool GameFiles_Rename(const char* from, const char* to);
// Copies a file found like GameFiles_FindExisting into the save area: 0, or -1 with the
// failing side logged on the debug console.
int GameFiles_Copy(const char* from, const char* to);

bool GameFiles_DirectoryExists(const char* name);
bool GameFiles_DirectoryCreate(const char* name);
// Only a folder strictly inside the save area, reached without passing through a link.
bool GameFiles_DirectoryDestroy(const char* name);
// The attribute bits (HOST_ATTR_*, within 0x37) of a file or folder found like
// GameFiles_FindExisting; 0 when there is none.
int GameFiles_Attributes(const char* name);

// The names matching mask (wildcards in its last part) in the save area, then the program
// folder, each once; a folder matches only when attributes asks for folders, a file when
// attributes asks for none of the other bits or for one it has. FindFirst starts a new search
// and answers its first name, FindNext the next; "" when there are no more.
std::string GameFiles_FindFirst(const char* mask, int attributes);
std::string GameFiles_FindNext();
void GameFiles_FindClose();
