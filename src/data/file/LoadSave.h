// The save area and the resolution of every file name a game or the runner hands to a file
// operation, plus whole-file helpers on top of it.
//
// A name resolves either into the save area (the per-game writable folder; everything that
// writes, and reads that look there) or into the program folder (the folder of the game-data
// file; reads of files that came with the game). Names are compared with the known folders by
// whole path components, and anything outside them is refused (empty result) unless the
// player picked it in a file dialog or it lies below a "temprloc" folder.
//
// Every file name a game passes is resolved by `LoadSave_SavePath` (writes, and reads that look
// in the save area) or `LoadSave_BundlePath` (files that came with the game) in
// `src/data/file/LoadSave.cpp`. '\' reads as '/'; the name is made absolute and "."/".." are
// folded textually; it is then compared with the save folder (first, so a name already in it
// stays), the current folder and the working folder by whole path components. Anything else is
// refused (empty result) unless a file dialog or a "temprloc" folder (which must lie inside the
// save area or the per-run temporary folder) allows it. Start-up sets the folders with
// `LoadSave_SetSaveDirectory`/`SetProgramDirectory`/`SetWorkingDirectory`.
//
// The save area is `$XDG_DATA_HOME` (local) or `$XDG_CONFIG_HOME` (roaming), falling back to
// `~/.local/share` and `~/.config`, followed by one sanitised component of the game's name.
//
// Whole-file writes (`LoadSave_WriteSaveFile`, `_WriteFile`, INI write-back, `buffer_save`,
// stream close) go to a fresh file beside the target that is renamed over it only when every
// byte was written and closed without error. The text and binary slots of the file built-ins
// that replace a file write the same way: the new file takes the old one's place when the slot
// is closed; appending and read-write slots write in place. Text slots write LF as CR LF.
#pragma once

#include <cstdint>
#include <string>

// --- Folders --------------------------------------------------------------------------------
// Set by start-up once the game-data file is located (before any game code runs).

// The save folder ("" or null: not known, every save resolution is refused).
void LoadSave_SetSaveDirectory(const char* dir);
// The folder of the game-data file.
void LoadSave_SetProgramDirectory(const char* dir);
// The value of working_directory; null or "" leaves it unset.
void LoadSave_SetWorkingDirectory(const char* dir);

// The folders as set, each ending in '/' ("" when not set).
std::string LoadSave_SaveDirectory();
std::string LoadSave_ProgramDirectory();
std::string LoadSave_WorkingDirectory();

// --- Allow-lists ------------------------------------------------------------------------------

// A name the player picked in an open dialog may be read from where it is.
void LoadSave_AllowRead(const char* path);
// A name the player picked in a save dialog may be written where it is.
void LoadSave_AllowWrite(const char* path);
// Every name below folder may be written. Only folders inside the save area or the per-run
// temporary folder are taken; answers whether it was.
bool LoadSave_AllowWriteBelow(const char* folder);
// Empties both lists (for tests and a game restart).
void LoadSave_ClearAllowLists();

// --- Resolvers ---------------------------------------------------------------------------------
// Write a zero-terminated result into out (capacity bytes). An empty result means refused;
// so does a result that does not fit. Answer whether the result is not empty.

bool LoadSave_GetSavePath(char* out, int capacity, const char* name);
bool LoadSave_GetBundlePath(char* out, int capacity, const char* name);

// The same as texts ("" when refused).
std::string LoadSave_SavePath(const char* name);
std::string LoadSave_BundlePath(const char* name);

// --- Whole files -----------------------------------------------------------------------------

// A new zeroed block (MEM_ALLOC, freed with MEM_FREE) holding the whole file followed by a
// zero byte, so an empty file gives a 1-byte block and size 0; null when it does not open or
// cannot be read whole. size may be null.
uint8_t* LoadSave_ReadFile(const char* path, int* size);
uint8_t* LoadSave_ReadSaveFile(const char* name, int* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, int* size);

// Resolves into the save area, creates the missing folders and replaces the file with the
// bytes. True only when every byte was written and the new file is in place.
bool LoadSave_WriteSaveFile(const char* name, const void* data, int size);

bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// The path a game's file name reads from: the save area first, then the program folder;
// false when neither holds the file.
bool LoadSave_ReadPath(const char* name, std::string* out);
int64_t LoadSave_SaveFileSize(const char* name);   // -1 when it does not open
int64_t LoadSave_BundleFileSize(const char* name); // -1 when it does not open

// Writes a final path (no resolution) whole; false with the system's error text on the error
// stream when it cannot.
bool _WriteFile(const char* path, const void* data, int size);

// Start-up hook of the game-data loader; nothing to do.
void LoadSave_Init();
