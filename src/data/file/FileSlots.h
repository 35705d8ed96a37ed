// The slot tables of the file built-ins: binary files and text files addressed by small
// numbers (1 to 31; text slot 0 belongs to the older single-file functions), and what each
// slot does with its file.
//
// Binary slots that write never write into the program folder: mode 1 starts empty in the save
// area, mode 2 starts from a copy of the game's file made there, and a rewrite of a slot that
// was reading a game's file starts the emptied file in the save area. Whole files are read
// with an optional size limit (`HostFile_ReadAll`), checked before anything is read.
//
// Failures to open are logged on the debug console; a full table is a run-time error reported
// here. Errors about a slot a script names (not open, open the other way) are the caller's to
// report, since their texts differ from one built-in to the next. Main thread only.
#pragma once

#include "data/file/FileStream.h"
#include "host/HostFiles.h"

#include <cstdint>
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

// Clears both tables (called when the module registers).
void File_ResetTables();
// At shutdown: closes every open binary file and frees the paths.
void File_CloseAll();
// Registers the file, INI, registry and program built-ins (the file module).
void InitFileFunctions();
// Closes and frees whatever a slot holds.
void File_CloseBinarySlot(BinaryFileSlot& slot);
void File_CloseTextSlot(TextFileSlot& slot);

// ---- binary slots ----

// Opens the game's file name in the first free slot and answers the slot, or -1. Mode 0
// reads, 1 writes an emptied file, anything else reads and writes. A null name takes a slot
// and fails like a file that does not open.
int File_BinOpen(const char* name, int mode);
// The open binary slot numbered slot, or null.
BinaryFileSlot* File_BinarySlot(int slot);
// Empties the slot's file (in the save area) and makes the slot write from its start.
void File_BinRewrite(BinaryFileSlot& slot);
int64_t File_BinPosition(BinaryFileSlot& slot);
int64_t File_BinSize(BinaryFileSlot& slot);
// Moves to position, held to 0 .. INT_MAX.
void File_BinSeek(BinaryFileSlot& slot, int64_t position);
// The next byte, or -1 at the end or for a slot that only writes.
int File_BinReadByte(BinaryFileSlot& slot);
// -1 when the write failed; 0 otherwise, also for a reading slot (nothing is written).
int File_BinWriteByte(BinaryFileSlot& slot, uint8_t byte);

// ---- text slots ----

// Each answers the slot opened, or -1. Reads come from the save area, else the program
// folder; writes go to the save area ("Write" replaces the file, "Append" goes on from a
// copy of the game's file). A null name fails without a message.
int File_TextOpenFromString(const char* text);
int File_TextOpenRead(const char* name);
int File_TextOpenWrite(const char* name);
int File_TextOpenAppend(const char* name);
// False for a slot number outside the table; any slot inside it is closed.
bool File_TextClose(int slot);
// The slot numbered slot while it reads (or writes), or null.
TextFileSlot* File_TextReading(int slot);
TextFileSlot* File_TextWriting(int slot);
// The rest of the line, its end left unread.
std::string File_TextReadString(TextFileSlot& slot);
// The next number after white space; 0 when none.
double File_TextReadReal(TextFileSlot& slot);
// The rest of the line with its '\n'.
std::string File_TextReadLine(TextFileSlot& slot);
bool File_TextEof(TextFileSlot& slot);
bool File_TextEoln(TextFileSlot& slot);
// False for a failed or short write. Texts are flushed, line ends are not.
bool File_TextWriteString(TextFileSlot& slot, const char* text);
bool File_TextWriteReal(TextFileSlot& slot, double value);
bool File_TextWriteLine(TextFileSlot& slot);

// ---- the single file (text slot 0) ----

// Each closes the single file first; a name that does not open leaves it closed.
void File_SingleOpenRead(const char* name);
void File_SingleOpenWrite(const char* name);
void File_SingleOpenAppend(const char* name);
void File_SingleClose();
// Whether the single file is open for reading / writing.
bool File_SingleReading();
bool File_SingleWriting();
// These need the single file open the right way.
bool File_SingleEof();
// The next line, at most 1023 bytes: with keepNewline it keeps its '\n', else it also ends
// at '\r' and loses it.
std::string File_SingleReadLine(bool keepNewline);
// False when no number could be read (*value left alone).
bool File_SingleReadReal(double* value);
// False for a failed write.
bool File_SingleWriteString(const char* text);
bool File_SingleWriteReal(double value);
bool File_SingleWriteLine();
