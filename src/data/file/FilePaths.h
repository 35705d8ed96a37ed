// Folder and path helpers and the per-run temporary folder.
//
// Folder trees are deleted with openat/unlinkat and O_NOFOLLOW: a link inside is removed itself,
// a link is never a folder to delete, and `directory_destroy` refuses the save area itself and
// any path that passes through a link. The per-run temporary folder comes from mkdtemp (mode
// 0700) below `$TMPDIR` or /tmp.
#pragma once

#include <string>

// Makes the per-run temporary folder (a fresh folder of mode 0700 below $TMPDIR or /tmp).
void FileM_StartUp();
void FileM_InitTempFolder();
// Deletes the per-run folder with everything in it.
void FileM_ShutDown();

// The per-run folder (no trailing '/'), "" before it was made or when making it failed.
std::string FileM_GetTempDirectory();
std::string FileM_GetCurrentDirectory();

bool FileM_FileExists(const char* path);      // exists, neither folder nor device
bool FileM_DirectoryExists(const char* path); // exists and is a folder

// Name texts: the separator is the last '\', or the last '/' when there is no '\'.
std::string FileM_GetDirectory(const char* path);        // before it; "" without one
std::string FileM_GetName(const char* path);             // after it; the whole text without one
std::string FileM_GetDrive(const char* path);            // "X:" for a name that starts so, else ""
std::string FileM_GetExtension(const char* path);        // from the last '.' of the name part, or ""
std::string FileM_GetDirectoryTrimmed(const char* path); // FileM_GetDirectory less a trailing separator
// The text before the last '.' of the whole name (or all of it) joined to the extension, which
// gets a '.' of its own only when the name had none; "" when either is null.
std::string FileM_ChangeExtension(const char* name, const char* extension);

// Creates the folder and every missing parent; true when it exists afterwards. False for an
// empty path or a relative one without separators (callers pass full paths).
bool FileM_CreateDirectory(const char* path);
// Deletes the folder and its contents without following links; true when it is gone.
bool FileM_DeleteTree(const char* path);
// Creates the folders of a file path (everything before its last separator).
bool CreateDirectoriesForFile(const char* path);
