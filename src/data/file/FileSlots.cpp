/*
 * Keeps two fixed tables of open files, one binary and one text, and hands out slot numbers that
 * later calls turn back into slots. Binary slots in mode 0 and numbered text slots read through a
 * LoadSave stream, while writing goes through a CHostFile on a save-area path. Text slot 0 is set
 * apart for the single file, which uses a CHostFile for reading too. Callers open first, fetch the
 * slot with File_BinarySlot, File_TextReading or File_TextWriting, and pass it to the read and
 * write functions, which lean on that check.
 */
#include "data/file/FileSlots.h"

#include "base/Console.h"
#include "data/file/FilePaths.h"
#include "data/file/GameFiles.h"
#include "data/file/LoadSave.h"
#include "runtime/RuntimeError.h"

#include <climits>
#include <cstdio>

namespace
{
BinaryFileSlot BinaryFileTable[FILE_SLOT_COUNT];
TextFileSlot TextFileTable[FILE_SLOT_COUNT];

TextFileSlot& SingleSlot()
{
    return TextFileTable[0];
}

// The first closed text slot from 1, or -1 after reporting that the table is full.
int FreeTextSlot()
{
    // Slot 0 belongs to the single file, so the search starts at 1 and 0 is not handed out.
    for (int i = 1; i < FILE_SLOT_COUNT; i++)
        if (TextFileTable[i].state == TEXT_CLOSED) return i;
    ReportRuntimeError("Cannot open another file (maximum exceeded).");
    return -1;
}

// Gives null for a number outside 1 to FILE_SLOT_COUNT - 1 and for a slot in another state, so a
// slot open for writing cannot be fetched for reading.
TextFileSlot* TextSlot(int s, int state)
{
    if (s < 1 || s >= FILE_SLOT_COUNT || TextFileTable[s].state != state) return nullptr;
    return &TextFileTable[s];
}

// Opens a text slot for writing at path; "w" replaces the file, "a" appends.
int OpenTextForWriting(TextFileSlot& s, const std::string& path, const char* how)
{
    if (path.empty()) return -1;
    CreateDirectoriesForFile(path.c_str());
    s.file = std::make_unique<CHostFile>();
    if (!s.file->Open(path, how, true))
    {
        s.file.reset();
        return -1;
    }
    // The state changes only after the open worked, so a failed open leaves the slot free for the
    // next FreeTextSlot.
    s.path = path;
    s.state = TEXT_WRITING;
    return 0;
}

// The free text slot a write or append of name goes to (emptied) and the name's save-area
// path; -1 when the name is null, no slot is free or the name resolves to nothing.
int TextSlotForWriting(const char* name, std::string* path)
{
    if (!name) return -1;
    // Finding a slot does not reserve it. It stays TEXT_CLOSED until OpenTextForWriting succeeds,
    // so the failing returns below lose no slot.
    int slot = FreeTextSlot();
    if (slot < 0) return -1;
    File_CloseTextSlot(TextFileTable[slot]);
    *path = LoadSave_SavePath(name);
    return path->empty() ? -1 : slot;
}

bool WriteText(TextFileSlot& s, const char* text, bool flush)
{
    bool ok = s.file->WriteText(text);
    // Flush stands on the left of && so that it runs even after a failed write; the result is true
    // only if both worked.
    if (flush) ok = s.file->Flush() && ok;
    return ok;
}

void OpenSingleForWriting(const char* name, const char* how)
{
    File_CloseTextSlot(SingleSlot());
    if (name) OpenTextForWriting(SingleSlot(), LoadSave_SavePath(name), how);
}
} // namespace

void File_CloseBinarySlot(BinaryFileSlot& slot)
{
    // The stream is a plain pointer that needs an explicit LoadSave_fclose, while the file is
    // owned by the slot and freed by reset. Closing a slot that is already closed does no harm,
    // and the open functions use this to wipe a slot before filling it.
    if (slot.stream) LoadSave_fclose(slot.stream);
    slot.stream = nullptr;
    slot.file.reset();
    slot.path.clear();
    slot.savePath.clear();
    slot.open = false;
    slot.mode = 0;
}

void File_CloseTextSlot(TextFileSlot& slot)
{
    if (slot.reader) LoadSave_fclose(slot.reader);
    slot.reader = nullptr;
    slot.file.reset();
    slot.path.clear();
    slot.state = TEXT_CLOSED;
}

void File_ResetTables()
{
    for (BinaryFileSlot& s : BinaryFileTable)
        File_CloseBinarySlot(s);
    for (TextFileSlot& s : TextFileTable)
        File_CloseTextSlot(s);
}

// Closes the binary slots and leaves the text slots, the single file among them, as they are.
// File_ResetTables closes both tables.
void File_CloseAll()
{
    for (BinaryFileSlot& s : BinaryFileTable)
        File_CloseBinarySlot(s);
}

// --- Binary slots --------------------------------------------------------------------------

int File_BinOpen(const char* name, int mode)
{
    // The value -1 means nothing found yet, and the loop stops at the first free slot. The slot is
    // marked open at the very end, so each failing return leaves it free.
    int slot = -1;
    for (int i = 1; i < FILE_SLOT_COUNT && slot < 0; i++)
        if (!BinaryFileTable[i].open) slot = i;
    if (slot < 0)
    {
        ReportRuntimeError("Cannot open another file (maximum exceeded).");
        return -1;
    }
    BinaryFileSlot& s = BinaryFileTable[slot];
    File_CloseBinarySlot(s);
    if (!name)
    {
        DebugConsole->Output("Error opening binary file %s\n", "");
        return -1;
    }
    std::string save;
    std::string path = GameFiles_FindExisting(name, &save);
    if (path.empty()) path = save;
    if (mode != 0 && mode != 1) mode = 2; // every other mode opens for reading and writing
    bool ok = false;
    if (mode != 0)
    {
        // Mode 1 empties the file anyway; mode 2 goes on from a copy of the game's file.
        path = mode == 2 && !GameFiles_CopyBundleFileToSave(name, save) ? std::string() : save;
    }
    if (!path.empty())
    {
        if (mode == 0)
        {
            s.stream = LoadSave_fopen(path.c_str(), "rb");
            ok = s.stream != nullptr;
        }
        else
        {
            CreateDirectoriesForFile(path.c_str());
            s.file = std::make_unique<CHostFile>();
            // "r+" keeps the content but needs an existing file, while "w+" creates or empties
            // one. Mode 2 on a new name therefore creates the file, and a later mode 2 open keeps
            // what was written.
            const char* how = mode == 1 ? "w" : (HostFile_IsRegular(path) ? "r+" : "w+");
            ok = s.file->Open(path, how, false);
            if (!ok) s.file.reset();
        }
    }
    if (!ok)
    {
        DebugConsole->Output("Error opening binary file %s\n", name);
        return -1;
    }
    s.open = true;
    s.mode = mode;
    s.path = path;
    s.savePath = save;
    return slot;
}

BinaryFileSlot* File_BinarySlot(int slot)
{
    if (slot < 1 || slot >= FILE_SLOT_COUNT || !BinaryFileTable[slot].open) return nullptr;
    return &BinaryFileTable[slot];
}

// Starts the slot again with an empty file and puts it in mode 1 whatever mode it had, so
// File_BinReadByte returns -1 from then on. If the open fails, the slot stays taken but holds no
// file, and its position and size read as 0.
void File_BinRewrite(BinaryFileSlot& s)
{
    if (s.stream)
    {
        LoadSave_fclose(s.stream);
        s.stream = nullptr;
    }
    // A slot that was reading a game's file starts the emptied file in the save area, like
    // every other binary slot that writes.
    s.path = s.savePath;
    s.file = std::make_unique<CHostFile>();
    CreateDirectoriesForFile(s.path.c_str());
    if (!s.file->Open(s.path, "w+", false)) s.file.reset();
    s.mode = 1;
}

int64_t File_BinPosition(BinaryFileSlot& s)
{
    return s.stream ? LoadSave_ftell(s.stream) : (s.file ? s.file->Tell() : 0);
}

int64_t File_BinSize(BinaryFileSlot& s)
{
    return s.stream ? LoadSave_fsize(s.stream) : (s.file ? s.file->Size() : 0);
}

void File_BinSeek(BinaryFileSlot& s, int64_t position)
{
    // Clamps before narrowing to int, so that a large position cannot wrap: -5 becomes 0 and
    // 3000000000 becomes 2147483647.
    int p = position <= 0 ? 0 : (position > INT_MAX ? INT_MAX : (int)position);
    if (s.stream)
        LoadSave_fseek(s.stream, p, 0);
    else if (s.file)
        s.file->Seek(p);
}

int File_BinReadByte(BinaryFileSlot& s)
{
    // Mode 0 reads from the stream and mode 2 from the file. A mode 1 slot matches neither test
    // and yields -1.
    if (s.mode == 0 && s.stream && !LoadSave_feof(s.stream)) return LoadSave_fgetc(s.stream);
    if (s.mode == 2 && s.file) return s.file->ReadByte();
    return -1;
}

int File_BinWriteByte(BinaryFileSlot& s, uint8_t byte)
{
    if (s.mode == 0 || !s.file) return 0;
    return s.file->Write(&byte, 1) ? 0 : -1;
}

// --- Text slots ----------------------------------------------------------------------------

int File_TextOpenFromString(const char* text)
{
    int slot = FreeTextSlot();
    if (slot < 0) return -1;
    TextFileSlot& s = TextFileTable[slot];
    File_CloseTextSlot(s);
    s.reader = LoadSave_fopenFromText(text);
    s.path = "FileFromString";
    s.state = TEXT_READING;
    return slot;
}

int File_TextOpenRead(const char* name)
{
    // The file is looked up before a slot is sought, so a missing file is reported even when the
    // table is full.
    std::string path = name ? GameFiles_FindExisting(name) : std::string();
    if (path.empty())
    {
        if (name) DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return -1;
    }
    int slot = FreeTextSlot();
    if (slot < 0) return -1;
    TextFileSlot& s = TextFileTable[slot];
    File_CloseTextSlot(s);
    s.reader = LoadSave_fopen(path.c_str(), "rt");
    if (!s.reader)
    {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return -1;
    }
    s.path = path;
    s.state = TEXT_READING;
    return slot;
}

int File_TextOpenWrite(const char* name)
{
    std::string path;
    int slot = TextSlotForWriting(name, &path);
    if (slot < 0) return -1;
    DebugConsole->Output("Output file is %s\n", path.c_str());
    return OpenTextForWriting(TextFileTable[slot], path, "w") == 0 ? slot : -1;
}

int File_TextOpenAppend(const char* name)
{
    std::string path;
    int slot = TextSlotForWriting(name, &path);
    if (slot < 0) return -1;
    // Appending has to go on from the game's own content, so the copy comes before the open and a
    // failed copy ends the call.
    if (!GameFiles_CopyBundleFileToSave(name, path)) return -1;
    return OpenTextForWriting(TextFileTable[slot], path, "a") == 0 ? slot : -1;
}

bool File_TextClose(int slot)
{
    if (slot < 1 || slot >= FILE_SLOT_COUNT) return false;
    File_CloseTextSlot(TextFileTable[slot]);
    return true;
}

TextFileSlot* File_TextReading(int slot)
{
    TextFileSlot* s = TextSlot(slot, TEXT_READING);
    return s && s->reader ? s : nullptr;
}

TextFileSlot* File_TextWriting(int slot)
{
    TextFileSlot* s = TextSlot(slot, TEXT_WRITING);
    return s && s->file ? s : nullptr;
}

std::string File_TextReadString(TextFileSlot& s)
{
    std::string text;
    // The line end is tested before each read and stays unread, so a second call at the same place
    // returns "".
    while (!LoadSave_feoln(s.reader))
        text += (char)LoadSave_fgetc(s.reader);
    return text;
}

double File_TextReadReal(TextFileSlot& s)
{
    // Starts at 0 so that the result is defined even if the read stores nothing.
    double d = 0;
    LoadSave_ReadReal(s.reader, &d);
    return d;
}

std::string File_TextReadLine(TextFileSlot& s)
{
    std::string text;
    // The newline is part of the returned text. A last line without one ends at the end of the
    // file, and a call made there returns "".
    while (!LoadSave_feof(s.reader))
    {
        char c = (char)LoadSave_fgetc(s.reader);
        text += c;
        if (c == '\n') break;
    }
    return text;
}

bool File_TextEof(TextFileSlot& s)
{
    return LoadSave_feof(s.reader);
}

bool File_TextEoln(TextFileSlot& s)
{
    return LoadSave_feoln(s.reader);
}

bool File_TextWriteString(TextFileSlot& s, const char* text)
{
    return WriteText(s, text, true);
}

bool File_TextWriteReal(TextFileSlot& s, double value)
{
    char text[64];
    // The trailing space keeps numbers written in a row apart: 0.5 and then 2 give "0.5 2 ".
    snprintf(text, sizeof text, "%g ", value);
    return WriteText(s, text, true);
}

bool File_TextWriteLine(TextFileSlot& s)
{
    return WriteText(s, "\n", false);
}

// --- The single file (text slot 0) ---------------------------------------------------------

void File_SingleOpenRead(const char* name)
{
    // The previous file is closed first, so a null name or a file that is not found leaves slot 0
    // closed.
    File_CloseTextSlot(SingleSlot());
    if (!name) return;
    std::string path = GameFiles_FindExisting(name);
    if (path.empty()) return;
    SingleSlot().file = std::make_unique<CHostFile>();
    if (!SingleSlot().file->Open(path, "r", true))
    {
        SingleSlot().file.reset();
        return;
    }
    SingleSlot().path = path;
    SingleSlot().state = TEXT_READING;
}

void File_SingleOpenWrite(const char* name)
{
    OpenSingleForWriting(name, "w+");
}

void File_SingleOpenAppend(const char* name)
{
    OpenSingleForWriting(name, "a+");
}

void File_SingleClose()
{
    File_CloseTextSlot(SingleSlot());
}

// The single-file functions below use the file without a null test, so this or File_SingleWriting
// has to be true before they are called.
bool File_SingleReading()
{
    return SingleSlot().state == TEXT_READING && SingleSlot().file;
}

bool File_SingleWriting()
{
    return SingleSlot().state == TEXT_WRITING && SingleSlot().file;
}

bool File_SingleEof()
{
    return SingleSlot().file->AtEnd();
}

std::string File_SingleReadLine(bool keepNewline)
{
    CHostFile* f = SingleSlot().file.get();
    std::string text;
    // The length is tested before the read, so a line over 1023 characters loses nothing: the next
    // call goes on with its 1024th character.
    for (int c; text.size() < 1023 && (c = f->ReadByte()) >= 0;)
    {
        // Without keepNewline the ending character is consumed but not returned, so "ab\n" gives
        // "ab" and the next call starts after the '\n'.
        if (!keepNewline && (c == '\r' || c == '\n')) break;
        text += (char)c;
        if (c == '\n') break;
    }
    return text;
}

bool File_SingleReadReal(double* value)
{
    // fscanf counts the values it stored. Text that is no number gives 0 and the end of the file
    // gives EOF, so both return false and leave value untouched.
    return fscanf(SingleSlot().file->Handle(), "%lf", value) == 1;
}

bool File_SingleWriteString(const char* text)
{
    return SingleSlot().file->WriteText(text);
}

bool File_SingleWriteReal(double value)
{
    char text[64];
    // Pads on the left to ten characters: 3.14159 becomes four spaces and "3.1416".
    snprintf(text, sizeof text, "%10.4f", value);
    return SingleSlot().file->WriteText(text);
}

bool File_SingleWriteLine()
{
    return SingleSlot().file->WriteText("\n");
}
