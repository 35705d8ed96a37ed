// Built-ins of the file module: binary and text files by slot, the older single-file
// functions, file-system operations and name helpers, INI files, the in-memory registry and
// starting programs.
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/Registry.h"
#include "data/file/FilePaths.h"
#include "data/file/FileSlots.h"
#include "data/file/FileStream.h"
#include "data/file/Ini.h"
#include "data/file/LoadSave.h"
#include "host/HostFiles.h"
#include "host/HostProcess.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>
#include <iterator>

// --- Results -------------------------------------------------------------------------------

static void SetReal(VMValue* result, double d)
{
    VMValue_SetReal(result, d);
}

static void SetText(VMValue* result, const char* text)
{
    VMValue_SetString(result, text ? text : "");
}

// Save area when the file is there, else the program folder when it is there, else "".
// savePath (may be null) receives the save-area resolution, so callers need not resolve again.
static std::string FindExisting(const char* name, std::string* savePath = nullptr)
{
    std::string save = LoadSave_SavePath(name);
    if (savePath) *savePath = save;
    if (HostFile_IsRegular(save)) return save;
    std::string bundle = LoadSave_BundlePath(name);
    if (HostFile_IsRegular(bundle)) return bundle;
    return std::string();
}

// A file that came with the game is never written where it lies: before a slot writes to the
// save-area path save, a file only the program folder has is copied there, so writing goes on
// in the copy and the original stays. False when the copy could not be made.
static bool CopyBundleFileToSave(const char* name, const std::string& save)
{
    if (save.empty()) return false;
    if (HostFile_IsRegular(save)) return true;
    std::string bundle = LoadSave_BundlePath(name);
    std::vector<uint8_t> bytes;
    if (!HostFile_IsRegular(bundle) || !HostFile_ReadAll(bundle, bytes)) return true; // nothing to carry over
    CreateDirectoriesForFile(save.c_str());
    return HostFile_WriteAtomic(save, bytes.data(), bytes.size());
}

// --- Binary files --------------------------------------------------------------------------

static BinaryFileSlot* OpenBinarySlot(int s)
{
    if (s < 1 || s >= FILE_SLOT_COUNT || !BinaryFileTable[s].open) return nullptr;
    return &BinaryFileTable[s];
}

// The open binary slot of argument 0, or null after reporting that it is not open.
static BinaryFileSlot* OpenedBinarySlot(VMValue* args)
{
    BinaryFileSlot* s = OpenBinarySlot(Arg_ReadRoundInt32(args, 0));
    if (!s) ReportRuntimeError("File is not opened.");
    return s;
}

static void F_FileBinOpen(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, -1);
    const char* name = Arg_ReadText(args, 0);
    int slot = -1;
    for (int i = 1; i < FILE_SLOT_COUNT && slot < 0; i++)
        if (!BinaryFileTable[i].open) slot = i;
    if (slot < 0)
    {
        ReportRuntimeError("Cannot open another file (maximum exceeded).");
        return;
    }
    BinaryFileSlot& s = BinaryFileTable[slot];
    File_CloseBinarySlot(s);
    if (!name)
    {
        DebugConsole->Output("Error opening binary file %s\n", "");
        return;
    }
    std::string save;
    std::string path = FindExisting(name, &save);
    if (path.empty()) path = save;
    int mode = Arg_ReadRoundInt32(args, 1);
    if (mode != 0 && mode != 1) mode = 2; // every other mode opens for reading and writing
    bool ok = false;
    if (mode != 0)
    {
        // Mode 1 empties the file anyway; mode 2 goes on from a copy of the game's file.
        path = mode == 2 && !CopyBundleFileToSave(name, save) ? std::string() : save;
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
            const char* how = mode == 1 ? "w" : (HostFile_IsRegular(path) ? "r+" : "w+");
            ok = s.file->Open(path, how, false);
            if (!ok) s.file.reset();
        }
    }
    if (!ok)
    {
        DebugConsole->Output("Error opening binary file %s\n", name);
        return;
    }
    s.open = true;
    s.mode = mode;
    s.path = path;
    s.savePath = save;
    SetReal(result, slot);
}

static void F_FileBinRewrite(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    BinaryFileSlot* s = OpenBinarySlot(Arg_ReadRoundInt32(args, 0));
    if (!s)
    {
        ReportRuntimeError("Trying to rewrite unopened file.");
        return;
    }
    if (s->stream)
    {
        LoadSave_fclose(s->stream);
        s->stream = nullptr;
    }
    // A slot that was reading a game's file starts the emptied file in the save area, like
    // every other binary slot that writes.
    s->path = s->savePath;
    s->file = std::make_unique<CHostFile>();
    CreateDirectoriesForFile(s->path.c_str());
    if (!s->file->Open(s->path, "w+", false)) s->file.reset();
    s->mode = 1;
}

static void F_FileBinClose(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    BinaryFileSlot* s = OpenBinarySlot(Arg_ReadRoundInt32(args, 0));
    if (!s)
    {
        ReportRuntimeError("Trying to close unopened file.");
        return;
    }
    File_CloseBinarySlot(*s);
}

static void F_FileBinPosition(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    BinaryFileSlot* s = OpenedBinarySlot(args);
    if (!s) return;
    SetReal(result, s->stream ? LoadSave_ftell(s->stream) : (s->file ? (double)s->file->Tell() : 0));
}

static void F_FileBinSize(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    BinaryFileSlot* s = OpenedBinarySlot(args);
    if (!s) return;
    SetReal(result, s->stream ? LoadSave_fsize(s->stream) : (s->file ? (double)s->file->Size() : 0));
}

static void F_FileBinSeek(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    BinaryFileSlot* s = OpenedBinarySlot(args);
    if (!s) return;
    const int64_t pos = Arg_ReadRoundInt64(args, 1); // NaN seeks to the start
    int p = pos <= 0 ? 0 : (pos > INT_MAX ? INT_MAX : (int)pos);
    if (s->stream)
        LoadSave_fseek(s->stream, p, 0);
    else if (s->file)
        s->file->Seek(p);
}

static void F_FileBinReadByte(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    BinaryFileSlot* s = OpenedBinarySlot(args);
    if (!s) return;
    int c = -1;
    if (s->mode == 0 && s->stream && !LoadSave_feof(s->stream))
        c = LoadSave_fgetc(s->stream);
    else if (s->mode == 2 && s->file)
        c = s->file->ReadByte();
    if (c < 0)
    {
        ReportRuntimeError("Error reading byte.");
        return;
    }
    SetReal(result, c);
}

static void F_FileBinWriteByte(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    BinaryFileSlot* s = OpenedBinarySlot(args);
    if (!s) return;
    if (s->mode == 0 || !s->file) return;
    uint8_t b = (uint8_t)Real_ToInt64(std::nearbyint(Arg_ReadReal(args, 1)));
    if (!s->file->Write(&b, 1)) SetReal(result, -1);
}

// --- Text files ----------------------------------------------------------------------------

static int FreeTextSlot()
{
    for (int i = 1; i < FILE_SLOT_COUNT; i++)
        if (TextFileTable[i].state == TEXT_CLOSED) return i;
    ReportRuntimeError("Cannot open another file (maximum exceeded).");
    return -1;
}

static TextFileSlot* TextSlot(int s, int state)
{
    if (s < 1 || s >= FILE_SLOT_COUNT || TextFileTable[s].state != state) return nullptr;
    return &TextFileTable[s];
}

static void F_FileTextOpenFromString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, -1);
    const char* text = Arg_ReadText(args, 0);
    if (!text)
    {
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    int slot = FreeTextSlot();
    if (slot < 0) return;
    TextFileSlot& s = TextFileTable[slot];
    File_CloseTextSlot(s);
    s.reader = LoadSave_fopenFromText(text);
    s.path = "FileFromString";
    s.state = TEXT_READING;
    SetReal(result, slot);
}

static void F_FileTextOpenRead(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, -1);
    const char* name = Arg_ReadText(args, 0);
    if (!name)
    {
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    std::string path = FindExisting(name);
    if (path.empty())
    {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    int slot = FreeTextSlot();
    if (slot < 0) return;
    TextFileSlot& s = TextFileTable[slot];
    File_CloseTextSlot(s);
    s.reader = LoadSave_fopen(path.c_str(), "rt");
    if (!s.reader)
    {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    s.path = path;
    s.state = TEXT_READING;
    SetReal(result, slot);
}

// Opens a text slot for writing at path; "w" replaces the file, "a" appends.
static int OpenTextForWriting(TextFileSlot& s, const std::string& path, const char* how)
{
    if (path.empty()) return -1;
    CreateDirectoriesForFile(path.c_str());
    s.file = std::make_unique<CHostFile>();
    if (!s.file->Open(path, how, true))
    {
        s.file.reset();
        return -1;
    }
    s.path = path;
    s.state = TEXT_WRITING;
    return 0;
}

// The free text slot a write or append of the name argument goes to (emptied) and the
// name's save-area path; -1 when the name is not a text, no slot is free or the name
// resolves to nothing.
static int TextSlotForWriting(VMValue* args, std::string* path)
{
    const char* name = Arg_ReadText(args, 0);
    if (!name) return -1;
    int slot = FreeTextSlot();
    if (slot < 0) return -1;
    File_CloseTextSlot(TextFileTable[slot]);
    *path = LoadSave_SavePath(name);
    return path->empty() ? -1 : slot;
}

static void F_FileTextOpenWrite(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, -1);
    std::string path;
    int slot = TextSlotForWriting(args, &path);
    if (slot < 0) return;
    DebugConsole->Output("Output file is %s\n", path.c_str());
    if (OpenTextForWriting(TextFileTable[slot], path, "w") == 0) SetReal(result, slot);
}

static void F_FileTextOpenAppend(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, -1);
    std::string path;
    int slot = TextSlotForWriting(args, &path);
    if (slot < 0) return;
    if (!CopyBundleFileToSave(Arg_ReadText(args, 0), path)) return;
    if (OpenTextForWriting(TextFileTable[slot], path, "a") == 0) SetReal(result, slot);
}

static void F_FileTextClose(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    int s = Arg_ReadRoundInt32(args, 0);
    if (s < 1 || s >= FILE_SLOT_COUNT)
    {
        ReportRuntimeError("Trying to close unexisting text file.");
        return;
    }
    File_CloseTextSlot(TextFileTable[s]);
}

static TextFileSlot* Reading(VMValue* args)
{
    TextFileSlot* s = TextSlot(Arg_ReadRoundInt32(args, 0), TEXT_READING);
    if (!s || !s->reader)
    {
        ReportRuntimeError("File is not opened for reading.");
        return nullptr;
    }
    return s;
}

static TextFileSlot* Writing(VMValue* args)
{
    TextFileSlot* s = TextSlot(Arg_ReadRoundInt32(args, 0), TEXT_WRITING);
    if (!s || !s->file)
    {
        ReportRuntimeError("File not opened for writing.");
        return nullptr;
    }
    return s;
}

static void F_FileTextReadString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, "");
    TextFileSlot* s = Reading(args);
    if (!s) return;
    std::string text;
    while (!LoadSave_feoln(s->reader))
        text += (char)LoadSave_fgetc(s->reader);
    VMValue_Free(result);
    SetText(result, text.c_str());
}

static void F_FileTextReadReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextFileSlot* s = Reading(args);
    if (!s) return;
    double d = 0;
    LoadSave_ReadReal(s->reader, &d);
    SetReal(result, d);
}

static void F_FileTextReadln(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, "");
    TextFileSlot* s = Reading(args);
    if (!s) return;
    std::string text;
    while (!LoadSave_feof(s->reader))
    {
        char c = (char)LoadSave_fgetc(s->reader);
        text += c;
        if (c == '\n') break;
    }
    VMValue_Free(result);
    SetText(result, text.c_str());
}

static void F_FileTextEof(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextFileSlot* s = Reading(args);
    if (s) SetReal(result, LoadSave_feof(s->reader) ? 1 : 0);
}

static void F_FileTextEoln(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextFileSlot* s = Reading(args);
    if (s) SetReal(result, LoadSave_feoln(s->reader) ? 1 : 0);
}

// Failed or short writes answer -1.
static void WriteText(VMValue* result, TextFileSlot* s, const char* text, bool flush)
{
    bool ok = s->file->WriteText(text);
    if (flush) ok = s->file->Flush() && ok;
    if (!ok) SetReal(result, -1);
}

static void F_FileTextWriteString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextFileSlot* s = Writing(args);
    const char* text = Arg_ReadText(args, 1);
    if (s && text) WriteText(result, s, text, true);
}

static void F_FileTextWriteReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextFileSlot* s = Writing(args);
    if (!s) return;
    char text[64];
    snprintf(text, sizeof text, "%g ", Arg_ReadReal(args, 1));
    WriteText(result, s, text, true);
}

static void F_FileTextWriteln(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextFileSlot* s = Writing(args);
    if (s) WriteText(result, s, "\n", false);
}

// --- The older single-file functions (text slot 0) -----------------------------------------

static TextFileSlot& Slot0()
{
    return TextFileTable[0];
}

static void F_FileOpenRead(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    File_CloseTextSlot(Slot0());
    const char* name = Arg_ReadText(args, 0);
    if (!name) return;
    std::string path = FindExisting(name);
    if (path.empty()) return;
    Slot0().file = std::make_unique<CHostFile>();
    if (!Slot0().file->Open(path, "r", true))
    {
        Slot0().file.reset();
        return;
    }
    Slot0().path = path;
    Slot0().state = TEXT_READING;
}

static void OpenSlot0ForWriting(VMValue* args, const char* how)
{
    File_CloseTextSlot(Slot0());
    const char* name = Arg_ReadText(args, 0);
    if (name) OpenTextForWriting(Slot0(), LoadSave_SavePath(name), how);
}

static void F_FileOpenWrite(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    OpenSlot0ForWriting(args, "w+");
}

static void F_FileOpenAppend(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    OpenSlot0ForWriting(args, "a+");
}

static void F_FileClose(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    File_CloseTextSlot(Slot0());
}

static CHostFile* Slot0Reading(const char* message)
{
    if (Slot0().state != TEXT_READING || !Slot0().file)
    {
        ReportRuntimeError("%s", message);
        return nullptr;
    }
    return Slot0().file.get();
}

static CHostFile* Slot0Writing()
{
    if (Slot0().state != TEXT_WRITING || !Slot0().file)
    {
        ReportRuntimeError("File not opened for writing.");
        return nullptr;
    }
    return Slot0().file.get();
}

static void F_FileEof(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    if (CHostFile* f = Slot0Reading("File is not opened for reading.")) SetReal(result, f->AtEnd() ? 1 : 0);
}

// The next line of the old single file, at most 1023 bytes, into result (which holds "");
// with keepNewline the line keeps its '\n', else it also ends at '\r' and loses it.
static void SetSlot0Line(VMValue* result, CHostFile* f, bool keepNewline)
{
    std::string text;
    for (int c; text.size() < 1023 && (c = f->ReadByte()) >= 0;)
    {
        if (!keepNewline && (c == '\r' || c == '\n')) break;
        text += (char)c;
        if (c == '\n') break;
    }
    VMValue_Free(result);
    SetText(result, text.c_str());
}

static void F_FileReadString(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetText(result, "");
    CHostFile* f = Slot0Reading("File not opened for reading.");
    if (!f) return;
    SetSlot0Line(result, f, false);
}

static void F_FileReadReal(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    CHostFile* f = Slot0Reading("File not opened for reading.");
    double d = 0;
    if (f && fscanf(f->Handle(), "%lf", &d) == 1) SetReal(result, d);
}

static void F_FileReadln(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetText(result, "");
    CHostFile* f = Slot0Reading("File not opened for reading.");
    if (!f) return;
    SetSlot0Line(result, f, true);
}

static void F_FileWriteString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    CHostFile* f = Slot0Writing();
    const char* text = Arg_ReadText(args, 0);
    if (f && text && !f->WriteText(text)) SetReal(result, -1);
}

static void F_FileWriteReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    CHostFile* f = Slot0Writing();
    if (!f) return;
    char text[64];
    snprintf(text, sizeof text, "%10.4f", Arg_ReadReal(args, 0));
    if (!f->WriteText(text)) SetReal(result, -1);
}

static void F_FileWriteln(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    CHostFile* f = Slot0Writing();
    if (f && !f->WriteText("\n")) SetReal(result, -1);
}

// --- File system -----------------------------------------------------------------------------

static void F_FileExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    SetReal(result, name && (LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name)) ? 1 : 0);
}

static void F_FileDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    std::string path = name ? LoadSave_SavePath(name) : std::string();
    SetReal(result, HostFile_IsRegular(path) && HostFile_Delete(path) ? 1 : 0);
}

static void F_FileRename(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* from = Arg_ReadText(args, 0);
    const char* to = Arg_ReadText(args, 1);
    SetReal(result, 0);
    if (!from || !to) return;
    std::string a = LoadSave_SavePath(from), b = LoadSave_SavePath(to);
    if (!HostFile_IsRegular(a) || b.empty()) return;
    CreateDirectoriesForFile(b.c_str());
    SetReal(result, HostFile_Rename(a, b) ? 1 : 0);
}

static void F_FileCopy(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, -1);
    const char* from = Arg_ReadText(args, 0);
    const char* to = Arg_ReadText(args, 1);
    if (!from || !to) return;
    std::string src = FindExisting(from);
    std::vector<uint8_t> bytes;
    if (src.empty() || !HostFile_ReadAll(src, bytes))
    {
        DebugConsole->Output("Unable to open source file %s\n", from);
        return;
    }
    std::string dst = LoadSave_SavePath(to);
    if (!dst.empty()) CreateDirectoriesForFile(dst.c_str());
    if (dst.empty() || !HostFile_WriteAtomic(dst, bytes.data(), bytes.size()))
    {
        DebugConsole->Output("Unable to open destination file %s\n", to);
        return;
    }
    SetReal(result, 0);
}

static void F_DirectoryExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    bool found = name && (HostFile_IsDirectory(LoadSave_SavePath(name)) ||
                          HostFile_IsDirectory(LoadSave_BundlePath(name)));
    SetReal(result, found ? 1 : 0);
}

static void F_DirectoryCreate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    std::string path = name ? LoadSave_SavePath(name) : std::string();
    SetReal(result, !path.empty() && HostFile_CreateDirectories(path) ? 1 : 0);
}

// A folder strictly inside the save area, reached without passing through a link.
static bool DestroyableFolder(const std::string& path)
{
    std::string save = LoadSave_SaveDirectory();
    if (save.empty() || path.empty() || !HostPath_IsWithin(path, save)) return false;
    std::string rest = HostPath_RestAfter(path, save);
    if (rest.empty()) return false; // the save area itself
    std::string at = save;
    size_t start = 0;
    while (start < rest.size())
    {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        at = HostPath_Join(at, rest.substr(start, end - start));
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        start = end + 1;
    }
    return true;
}

static void F_DirectoryDestroy(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    std::string path = name ? LoadSave_SavePath(name) : std::string();
    SetReal(result, DestroyableFolder(path) && HostFile_DeleteTree(path) ? 1 : 0);
}

struct FileFindState
{
    std::vector<std::string> names;
    size_t next = 0;
    bool active = false;
};
static FileFindState s_find;

static bool MatchAttributes(int wanted, int attributes)
{
    if (attributes & HOST_ATTR_DIRECTORY) return (wanted & HOST_ATTR_DIRECTORY) != 0;
    return (wanted & ~HOST_ATTR_DIRECTORY) == 0 || (wanted & attributes & 0x37) != 0;
}

static void FindIn(const std::string& maskPath, int wanted)
{
    if (maskPath.empty()) return;
    HostFile_Find(HostPath_Parent(maskPath), HostPath_Name(maskPath),
                  [&](const std::string& n, int attributes)
                  {
                      if (MatchAttributes(wanted, attributes) &&
                          std::find(s_find.names.begin(), s_find.names.end(), n) == s_find.names.end())
                          s_find.names.push_back(n);
                  });
}

static void F_FileFindFirst(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    s_find = FileFindState();
    const char* mask = Arg_ReadText(args, 0);
    int wanted = Real_ToInt32(Arg_ReadReal(args, 1));
    if (mask)
    {
        FindIn(LoadSave_SavePath(mask), wanted);
        FindIn(LoadSave_BundlePath(mask), wanted);
    }
    if (s_find.names.empty())
    {
        SetText(result, "");
        return;
    }
    s_find.active = true;
    s_find.next = 1;
    SetText(result, s_find.names[0].c_str());
}

static void F_FileFindNext(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    if (!s_find.active || s_find.next >= s_find.names.size())
    {
        SetText(result, "");
        return;
    }
    SetText(result, s_find.names[s_find.next++].c_str());
}

static void F_FileFindClose(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    if (s_find.active) s_find = FileFindState();
}

static void F_FileAttributes(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    std::string path = name ? FindExisting(name) : std::string();
    if (path.empty() && name)
    {
        std::string save = LoadSave_SavePath(name), bundle = LoadSave_BundlePath(name);
        path = HostFile_IsDirectory(save) ? save : (HostFile_IsDirectory(bundle) ? bundle : std::string());
    }
    SetReal(result, path.empty() ? 0 : (HostFile_Attributes(path) & 0x37));
}

// --- Names --------------------------------------------------------------------------------------

static void F_FilenameName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, FileM_GetName(Arg_ReadText(args, 0)).c_str());
}

static void F_FilenamePath(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, FileM_GetDirectory(Arg_ReadText(args, 0)).c_str());
}

static void F_FilenameDir(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    std::string dir = FileM_GetDirectory(Arg_ReadText(args, 0));
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    SetText(result, dir.c_str());
}

static void F_FilenameDrive(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, FileM_GetDrive(Arg_ReadText(args, 0)).c_str());
}

static void F_FilenameExt(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, FileM_GetExtension(Arg_ReadText(args, 0)).c_str());
}

static void F_FilenameChangeExt(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    const char* ext = Arg_ReadText(args, 1);
    if (!name || !ext)
    {
        SetText(result, "");
        return;
    }
    const char* dot = strrchr(name, '.');
    std::string out = dot ? std::string(name, (size_t)(dot - name)) + ext : std::string(name) + "." + ext;
    SetText(result, out.c_str());
}

// --- INI -----------------------------------------------------------------------------------------

static CIniFile* s_ini = nullptr;

// Writes the current INI when it changed and has a name, and frees it; answers its text.
static std::string CloseIni()
{
    if (!s_ini) return std::string();
    std::string text = s_ini->Serialize();
    delete s_ini;
    s_ini = nullptr;
    return text;
}

// The open INI, or null after reporting message.
static CIniFile* OpenIni(const char* message)
{
    if (!s_ini) ReportRuntimeError("%s", message);
    return s_ini;
}

static void F_IniOpenFromString(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CloseIni();
    s_ini = new CIniFile();
    s_ini->OpenFromString(Arg_ReadText(args, 0));
}

static void F_IniOpen(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* name = argc == 1 ? Arg_ReadText(args, 0) : nullptr;
    if (!name)
    {
        FatalError("invalid parameter");
        return;
    }
    CloseIni();
    s_ini = new CIniFile(name, false);
}

static void F_IniClose(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetText(result, CloseIni().c_str());
}

static void F_IniReadString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const VMValue& def = args[2];
    const char* section = Arg_ReadText(args, 0);
    const char* key = Arg_ReadText(args, 1);
    if (!section || !key || !(VMValue_IsString(&def) || VMValue_IsNumber(&def)))
    {
        ReportRuntimeError("ini_read_string wrong type of arguments");
        return;
    }
    char number[32];
    const char* fallback = Arg_ReadText(args, 2);
    if (!fallback)
    {
        snprintf(number, sizeof number, "%d", Real_ToInt32(Arg_ReadReal(args, 2)));
        fallback = number;
    }
    if (!OpenIni("Trying to read from undefined INI file"))
    {
        SetText(result, fallback);
        return;
    }
    SetText(result, s_ini->ReadString(section, key, fallback));
}

static void F_IniReadReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const VMValue& def = args[2];
    const char* section = Arg_ReadText(args, 0);
    const char* key = Arg_ReadText(args, 1);
    if (!section || !key || !VMValue_IsNumber(&def))
    {
        ReportRuntimeError("ini_read_real wrong type of arguments");
        return;
    }
    if (!OpenIni("Trying to read from undefined INI file"))
    {
        SetReal(result, Arg_ReadReal(args, 2));
        return;
    }
    const IniKey* k = s_ini->FindKey(section, key);
    SetReal(result, k ? atof(k->value.c_str()) : Arg_ReadReal(args, 2));
}

static void F_IniWriteString(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* section = Arg_ReadText(args, 0);
    const char* key = Arg_ReadText(args, 1);
    const char* value = Arg_ReadText(args, 2);
    if (!section || !key || !value)
    {
        ReportRuntimeError("Wrong argument types for ini_write_string");
        return;
    }
    if (!OpenIni("Trying to read from undefined INI file")) return;
    s_ini->WriteString(section, key, value);
}

static void F_IniWriteReal(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* section = Arg_ReadText(args, 0);
    const char* key = Arg_ReadText(args, 1);
    if (!section || !key || !VMValue_IsNumber(&args[2]))
    {
        ReportRuntimeError("Wrong argument types for ini_write_real");
        return;
    }
    if (!OpenIni("Trying to read from undefined INI file")) return;
    char text[512];
    snprintf(text, sizeof text, "%f", Arg_ReadReal(args, 2));
    s_ini->WriteString(section, key, text);
}

static void F_IniKeyExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (!OpenIni("Trying to read from undefined INI file")) return;
    SetReal(result, s_ini->FindKey(Arg_ReadText(args, 0), Arg_ReadText(args, 1)) ? 1 : 0);
}

static void F_IniSectionExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (!OpenIni("Trying to read from undefined INI file")) return;
    SetReal(result, s_ini->SectionExists(Arg_ReadText(args, 0)) ? 1 : 0);
}

static void F_IniKeyDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (!OpenIni("Trying to change undefined INI file")) return;
    s_ini->DeleteKey(Arg_ReadText(args, 0), Arg_ReadText(args, 1));
}

static void F_IniSectionDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (!OpenIni("Trying to change undefined INI file")) return;
    s_ini->DeleteSection(Arg_ReadText(args, 0));
}

// --- Registry ------------------------------------------------------------------------------------

static void F_RegistryWriteString(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    const char* value = Arg_ReadText(args, 1);
    if (name && value) Registry_Store().Write(name, value);
}

static void F_RegistryWriteReal(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    if (!name || !VMValue_IsNumber(&args[1])) return;
    char text[512];
    snprintf(text, sizeof text, "%f", Arg_ReadReal(args, 1));
    Registry_Store().Write(name, text);
}

static void F_RegistryReadString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, Registry_Store().Read(Arg_ReadText(args, 0)));
}

static void F_RegistryReadReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* value = Registry_Store().Read(Arg_ReadText(args, 0));
    SetReal(result, value ? atof(value) : 0);
}

static void F_RegistryExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, Registry_Store().Exists(Arg_ReadText(args, 0)) ? 1 : 0);
}

static void F_RegistryNothing(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

static void F_RegistryReadStringExt(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetText(result, "");
}

// --- Programs --------------------------------------------------------------------------------------

static void F_ExecuteProgram(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* program = Arg_ReadText(args, 0);
    const char* arguments = Arg_ReadText(args, 1);
    bool wait = Arg_ReadReal(args, 2) >= 0.5;
    std::string cwd = FileM_GetCurrentDirectory();
    bool ok = program && ExecuteProgram(program, arguments, cwd.c_str(), wait);
    if (!ok) DebugConsole->Output("Cannot execute %s\n", program ? program : "");
    SetReal(result, ok ? 0 : -1);
}

static void F_ExecuteShell(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* file = Arg_ReadText(args, 0);
    const char* parameters = Arg_ReadText(args, 1);
    std::string cwd = FileM_GetCurrentDirectory();
    bool ok = file && ExecuteShell(file, parameters, cwd.c_str());
    if (!ok) DebugConsole->Output("Cannot execute %s\n", file ? file : "");
    SetReal(result, ok ? 0 : -1);
}

namespace
{
const BuiltinRow FileRows[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},

    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},

    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenWrite, 1},
    {"file_open_append", F_FileOpenAppend, 1},
    {"file_close", F_FileClose, 0},
    {"file_eof", F_FileEof, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_readln", F_FileReadln, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteln, 0},

    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},

    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},

    {"registry_write_string", F_RegistryWriteString, 2},
    {"registry_write_real", F_RegistryWriteReal, 2},
    {"registry_read_string", F_RegistryReadString, 1},
    {"registry_read_real", F_RegistryReadReal, 1},
    {"registry_exists", F_RegistryExists, 1},
    {"registry_write_string_ext", F_RegistryNothing, 3},
    {"registry_write_real_ext", F_RegistryNothing, 3},
    {"registry_read_string_ext", F_RegistryReadStringExt, 2},
    {"registry_read_real_ext", F_RegistryNothing, 2},
    {"registry_exists_ext", F_RegistryNothing, 2},
    {"registry_set_root", F_RegistryNothing, 1},

    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
};
static_assert(std::size(FileRows) == 73);
} // namespace

void InitFileFunctions()
{
    File_ResetTables();
    BuiltinFunction_RegisterRows(FileRows);
}
