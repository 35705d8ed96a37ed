// The slot tables of the file built-ins: binary files and text files addressed by small
// numbers (1 to 31; text slot 0 belongs to the older single-file functions).
//
// Binary slots that write never write into the program folder: mode 1 starts empty in the save
// area, mode 2 starts from a copy of the game's file made there, and file_bin_rewrite of a slot
// that was reading a game's file starts the emptied file in the save area. Whole files are read
// with an optional size limit (`HostFile_ReadAll`), checked before anything is read.
#pragma once

#include "data/file/FileStream.h"
#include "host/HostFiles.h"

#include <memory>
#include <string>

constexpr int FILE_SLOT_COUNT = 32;

struct BinaryFileSlot
{
    bool open = false;
    std::string path;
    std::string savePath;            // where a rewrite puts the file: always the save area
    int mode = 0;                    // 0 read, 1 write, 2 read-write
    LoadSaveFile* stream = nullptr;  // mode 0
    std::unique_ptr<CHostFile> file; // modes 1 and 2
};

enum TextSlotState
{
    TEXT_CLOSED = 0,
    TEXT_READING = 1,
    TEXT_WRITING = 2,
};

struct TextFileSlot
{
    int state = TEXT_CLOSED;
    std::string path;
    LoadSaveFile* reader = nullptr;  // slots 1..31 while reading
    std::unique_ptr<CHostFile> file; // writing, and slot 0 while reading
};

extern BinaryFileSlot BinaryFileTable[FILE_SLOT_COUNT];
extern TextFileSlot TextFileTable[FILE_SLOT_COUNT];

// Clears both tables (called when the module registers).
void File_ResetTables();
// At shutdown: closes every open binary file and frees the paths.
void File_CloseAll();
// Registers the file, INI, registry and program built-ins (the file module).
void InitFileFunctions();
// Closes and frees whatever a slot holds.
void File_CloseBinarySlot(BinaryFileSlot& slot);
void File_CloseTextSlot(TextFileSlot& slot);
