// Built-ins of the file module: binary and text files by slot, the older single-file
// functions, file-system operations and name helpers, INI files, the in-memory registry and
// starting programs.
#include "base/Console.h"
#include "data/Registry.h"
#include "data/file/FilePaths.h"
#include "data/file/FileSlots.h"
#include "data/file/GameFiles.h"
#include "data/file/Ini.h"
#include "host/HostProcess.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

// --- Results -------------------------------------------------------------------------------

static void SetReal(VMValue* result, double d)
{
    VMValue_SetReal(result, d);
}

// Turns a null into "", so a lookup that found nothing still gives the script a string. Many
// callers pass the `c_str()` of a temporary, which is valid only until this call's statement ends.
static void SetText(VMValue* result, const char* text)
{
    VMValue_SetString(result, text ? text : "");
}

// Replaces the "" a reading built-in put first.
static void ReplaceText(VMValue* result, const std::string& text)
{
    // The result already holds a string here, so it is released before being overwritten. The new
    // text passes as a plain C string and therefore ends at its first zero byte.
    VMValue_Free(result);
    SetText(result, text.c_str());
}

// --- Binary files --------------------------------------------------------------------------

// The open binary slot of argument 0, or null after reporting that it is not open.
static BinaryFileSlot* OpenedBinarySlot(VMValue* args)
{
    // A number that names no open slot gives null here. Callers must test the answer, because they
    // carry on after the report. Rewrite and close look the slot up themselves, since their error
    // texts differ.
    BinaryFileSlot* s = File_BinarySlot(Arg_ReadRoundInt32(args, 0));
    if (!s) ReportRuntimeError("File is not opened.");
    return s;
}

// Answers the slot number, or -1 when the file could not be opened. A null name is passed on and
// handled by `File_BinOpen`.
static void F_FileBinOpen(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, File_BinOpen(Arg_ReadText(args, 0), Arg_ReadRoundInt32(args, 1)));
}

// The slot stays open under the same number; only its file is emptied and its way of access
// changes to writing.
static void F_FileBinRewrite(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    BinaryFileSlot* s = File_BinarySlot(Arg_ReadRoundInt32(args, 0));
    if (!s)
    {
        ReportRuntimeError("Trying to rewrite unopened file.");
        return;
    }
    File_BinRewrite(*s);
}

// Closing the same slot twice is an error the second time, because the lookup finds only open
// slots. Text slots are more lenient, see `F_FileTextClose`.
static void F_FileBinClose(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    BinaryFileSlot* s = File_BinarySlot(Arg_ReadRoundInt32(args, 0));
    if (!s)
    {
        ReportRuntimeError("Trying to close unopened file.");
        return;
    }
    File_CloseBinarySlot(*s);
}

// On an unopened slot the result is left as it came in. The cast to double is exact up to 2^53.
static void F_FileBinPosition(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (BinaryFileSlot* s = OpenedBinarySlot(args)) SetReal(result, (double)File_BinPosition(*s));
}

static void F_FileBinSize(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (BinaryFileSlot* s = OpenedBinarySlot(args)) SetReal(result, (double)File_BinSize(*s));
}

// Positions outside the allowed range are clamped by `File_BinSeek` rather than reported: -5 goes
// to 0.
static void F_FileBinSeek(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // NaN seeks to the start.
    if (BinaryFileSlot* s = OpenedBinarySlot(args)) File_BinSeek(*s, Arg_ReadRoundInt64(args, 1));
}

static void F_FileBinReadByte(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    BinaryFileSlot* s = OpenedBinarySlot(args);
    if (!s) return;
    int c = File_BinReadByte(*s);
    // The end of the file and a slot that only writes both arrive as -1 and give the same error. A
    // script that wants to avoid it compares the position with the size before reading.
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
    // Rounds first, with halves going to the even number by default, then keeps the low 8 bits:
    // 2.5 writes 2, 300 writes 44 and -1 writes 255. The step through a 64-bit integer matters,
    // because converting an out-of-range double straight to uint8_t is undefined.
    uint8_t b = (uint8_t)Real_ToInt64(std::nearbyint(Arg_ReadReal(args, 1)));
    // The result is set only on failure. A slot opened for reading also counts as success here,
    // although nothing is written.
    if (File_BinWriteByte(*s, b) < 0) SetReal(result, -1);
}

// --- Text files ----------------------------------------------------------------------------

static void F_FileTextOpenFromString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* text = Arg_ReadText(args, 0);
    // An argument that is no text is logged and answered with -1, so the script goes on; it is not
    // a run-time error.
    if (!text)
    {
        SetReal(result, -1);
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    SetReal(result, File_TextOpenFromString(text));
}

// Checks the name itself because `File_TextOpenRead` would fail on null without a message.
static void F_FileTextOpenRead(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    if (!name)
    {
        SetReal(result, -1);
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    SetReal(result, File_TextOpenRead(name));
}

// Unlike the reading variant, a null name goes straight through, so the script sees just -1 and
// nothing is logged for it.
static void F_FileTextOpenWrite(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, File_TextOpenWrite(Arg_ReadText(args, 0)));
}

static void F_FileTextOpenAppend(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, File_TextOpenAppend(Arg_ReadText(args, 0)));
}

static void F_FileTextClose(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Only a number outside the table is an error. Closing a slot inside it that holds no file
    // passes silently, so a script may close twice.
    if (!File_TextClose(Arg_ReadRoundInt32(args, 0)))
        ReportRuntimeError("Trying to close unexisting text file.");
}

// Finds the text slot of argument 0 if it is open for reading. A slot open for writing is refused
// with the same message as a closed one. Callers must test for null.
static TextFileSlot* Reading(VMValue* args)
{
    TextFileSlot* s = File_TextReading(Arg_ReadRoundInt32(args, 0));
    if (!s) ReportRuntimeError("File is not opened for reading.");
    return s;
}

// The counterpart of `Reading`: a slot that is open for reading counts as not opened here.
static TextFileSlot* Writing(VMValue* args)
{
    TextFileSlot* s = File_TextWriting(Arg_ReadRoundInt32(args, 0));
    if (!s) ReportRuntimeError("File not opened for writing.");
    return s;
}

static void F_FileTextReadString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Set before the slot is checked, so the result is a string even when the check reports an
    // error.
    SetText(result, "");
    if (TextFileSlot* s = Reading(args)) ReplaceText(result, File_TextReadString(*s));
}

// No number at the position gives 0, the same as a real 0 in the file. Only a slot that is not
// reading leaves the result unset.
static void F_FileTextReadReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (TextFileSlot* s = Reading(args)) SetReal(result, File_TextReadReal(*s));
}

// Takes the line end too, where `F_FileTextReadString` leaves it. With "ab\ncd" in the file,
// reading a string gives "ab", this then gives "\n", and the next string is "cd". Without this
// call a script would stay at the end of the first line.
static void F_FileTextReadln(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, "");
    if (TextFileSlot* s = Reading(args)) ReplaceText(result, File_TextReadLine(*s));
}

static void F_FileTextEof(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (TextFileSlot* s = Reading(args)) SetReal(result, File_TextEof(*s) ? 1 : 0);
}

// Tests the position without moving it, so it can be asked before each read to stop at the line
// end.
static void F_FileTextEoln(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (TextFileSlot* s = Reading(args)) SetReal(result, File_TextEoln(*s) ? 1 : 0);
}

// Failed or short writes answer -1.
static void F_FileTextWriteString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The slot is looked up before the text is read, so an unopened slot is reported even when the
    // text argument is unusable.
    TextFileSlot* s = Writing(args);
    const char* text = Arg_ReadText(args, 1);
    // An argument that is no text writes nothing and leaves the result alone, just as success
    // does.
    if (s && text && !File_TextWriteString(*s, text)) SetReal(result, -1);
}

static void F_FileTextWriteReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextFileSlot* s = Writing(args);
    // The number is read only after the slot proved to be writing.
    if (s && !File_TextWriteReal(*s, Arg_ReadReal(args, 1))) SetReal(result, -1);
}

// Ends the line as a separate step; `F_FileTextWriteString` adds no line end of its own.
static void F_FileTextWriteln(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    TextFileSlot* s = Writing(args);
    if (s && !File_TextWriteLine(*s)) SetReal(result, -1);
}

// --- The older single-file functions (text slot 0) -----------------------------------------

static void F_FileOpenRead(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Gives the script no result: a failed open shows only when a later read reports that the file
    // is not open. Whatever the single file held before is closed in either case.
    File_SingleOpenRead(Arg_ReadText(args, 0));
}

static void F_FileOpenWrite(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    File_SingleOpenWrite(Arg_ReadText(args, 0));
}

static void F_FileOpenAppend(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    File_SingleOpenAppend(Arg_ReadText(args, 0));
}

// Has no error case, unlike the slot-based closing functions.
static void F_FileClose(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    File_SingleClose();
}

// Takes the message as a parameter because the end-of-file test words it differently from the
// reading functions. The state is asked again after the report, so the answer is false if the
// report returns and nothing was opened meanwhile.
static bool SingleReading(const char* message)
{
    if (!File_SingleReading()) ReportRuntimeError("%s", message);
    return File_SingleReading();
}

static bool SingleWriting()
{
    if (!File_SingleWriting()) ReportRuntimeError("File not opened for writing.");
    return File_SingleWriting();
}

static void F_FileEof(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    if (SingleReading("File is not opened for reading.")) SetReal(result, File_SingleEof() ? 1 : 0);
}

// Passes false, so the line comes without its '\n'. That end is consumed, which differs from
// `F_FileTextReadString`, where a second call would stay on the same line.
static void F_FileReadString(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetText(result, "");
    if (SingleReading("File not opened for reading.")) ReplaceText(result, File_SingleReadLine(false));
}

static void F_FileReadReal(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    double d = 0;
    // When no number can be read the result stays unset, whereas `F_FileTextReadReal` answers 0.
    // The && also keeps the read from happening on a file that is not open.
    if (SingleReading("File not opened for reading.") && File_SingleReadReal(&d)) SetReal(result, d);
}

// Like `F_FileReadString`, but the '\n' stays in the text, so a script can tell an empty line from
// nothing left to read.
static void F_FileReadln(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetText(result, "");
    if (SingleReading("File not opened for reading.")) ReplaceText(result, File_SingleReadLine(true));
}

static void F_FileWriteString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Tested before the argument is read, so a closed file is reported whatever the argument is.
    bool writing = SingleWriting();
    const char* text = Arg_ReadText(args, 0);
    if (writing && text && !File_SingleWriteString(text)) SetReal(result, -1);
}

static void F_FileWriteReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // A file that is not open has been reported already, so -1 is left for a write that failed.
    if (SingleWriting() && !File_SingleWriteReal(Arg_ReadReal(args, 0))) SetReal(result, -1);
}

static void F_FileWriteln(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    if (SingleWriting() && !File_SingleWriteLine()) SetReal(result, -1);
}

// --- File system -----------------------------------------------------------------------------

static void F_FileExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, GameFiles_Exists(Arg_ReadText(args, 0)) ? 1 : 0);
}

// Reports failure through the result: 1 for done, 0 otherwise, with no run-time error raised here.
// Rename and the directory functions below do the same.
static void F_FileDelete(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, GameFiles_Delete(Arg_ReadText(args, 0)) ? 1 : 0);
}

static void F_FileRename(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, GameFiles_Rename(Arg_ReadText(args, 0), Arg_ReadText(args, 1)) ? 1 : 0);
}

static void F_FileCopy(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The number from `GameFiles_Copy` goes out as it is, not reduced to 1 or 0 as with the
    // neighbours.
    SetReal(result, GameFiles_Copy(Arg_ReadText(args, 0), Arg_ReadText(args, 1)));
}

static void F_DirectoryExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, GameFiles_DirectoryExists(Arg_ReadText(args, 0)) ? 1 : 0);
}

static void F_DirectoryCreate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, GameFiles_DirectoryCreate(Arg_ReadText(args, 0)) ? 1 : 0);
}

static void F_DirectoryDestroy(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, GameFiles_DirectoryDestroy(Arg_ReadText(args, 0)) ? 1 : 0);
}

// Begins a search whose state is kept behind the `GameFiles_` functions, not in the script.
// `F_FileFindNext` therefore takes no arguments and goes on from here, and `F_FileFindClose` ends
// it.
static void F_FileFindFirst(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, GameFiles_FindFirst(Arg_ReadText(args, 0), Arg_ReadInt32(args, 1)).c_str());
}

static void F_FileFindNext(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetText(result, GameFiles_FindNext().c_str());
}

static void F_FileFindClose(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    GameFiles_FindClose();
}

static void F_FileAttributes(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, GameFiles_Attributes(Arg_ReadText(args, 0)));
}

// --- Names --------------------------------------------------------------------------------------

static void F_FilenameName(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The temporary string lives until the end of the statement, long enough for `SetText`. The
    // other name functions rely on this too.
    SetText(result, FileM_GetName(Arg_ReadText(args, 0)).c_str());
}

static void F_FilenamePath(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, FileM_GetDirectory(Arg_ReadText(args, 0)).c_str());
}

static void F_FilenameDir(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetText(result, FileM_GetDirectoryTrimmed(Arg_ReadText(args, 0)).c_str());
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
    SetText(result, FileM_ChangeExtension(Arg_ReadText(args, 0), Arg_ReadText(args, 1)).c_str());
}

// --- INI -----------------------------------------------------------------------------------------

// The open INI, or null after reporting message.
static CIniFile* OpenIni(const char* message)
{
    // There is one current INI for the whole module, so scripts pass no handle. Callers must test
    // for null, and each gives its own message.
    CIniFile* ini = Ini_Current();
    if (!ini) ReportRuntimeError("%s", message);
    return ini;
}

static void F_IniOpenFromString(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Ini_OpenFromString(Arg_ReadText(args, 0));
}

static void F_IniOpen(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Checks the argument count itself, and a wrong count or a name that is no text ends in
    // `FatalError`, not in the run-time error that the other INI functions use.
    const char* name = argc == 1 ? Arg_ReadText(args, 0) : nullptr;
    if (!name)
    {
        FatalError("invalid parameter");
        return;
    }
    Ini_Open(name);
}

static void F_IniClose(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    // The result is the text that `Ini_Close` hands back, so closing is also how a script gets at
    // it.
    SetText(result, Ini_Close().c_str());
}

static void F_IniReadString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const VMValue& def = args[2];
    const char* section = Arg_ReadText(args, 0);
    const char* key = Arg_ReadText(args, 1);
    // The default may be a string or a number; anything else is refused before the INI is looked
    // at, and the result stays unset.
    if (!section || !key || !(VMValue_IsString(&def) || VMValue_IsNumber(&def)))
    {
        ReportRuntimeError("ini_read_string wrong type of arguments");
        return;
    }
    // Declared outside the block below because `fallback` may point into it until the result is
    // set.
    char number[32];
    const char* fallback = Arg_ReadText(args, 2);
    if (!fallback)
    {
        // A numeric default is turned into an integer text, so 3 gives "3" and a fraction is lost.
        snprintf(number, sizeof number, "%d", Arg_ReadInt32(args, 2));
        fallback = number;
    }
    CIniFile* ini = OpenIni("Trying to read from undefined INI file");
    // With no INI open the error has been reported, and the script still gets its default.
    SetText(result, ini ? ini->ReadString(section, key, fallback) : fallback);
}

static void F_IniReadReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const VMValue& def = args[2];
    const char* section = Arg_ReadText(args, 0);
    const char* key = Arg_ReadText(args, 1);
    // Stricter than the string variant: here the default must be a number.
    if (!section || !key || !VMValue_IsNumber(&def))
    {
        ReportRuntimeError("ini_read_real wrong type of arguments");
        return;
    }
    CIniFile* ini = OpenIni("Trying to read from undefined INI file");
    // The default serves both as the fallback for the lookup and as the answer when no INI is
    // open.
    SetReal(result, ini ? ini->ReadReal(section, key, Arg_ReadReal(args, 2)) : Arg_ReadReal(args, 2));
}

static void F_IniWriteString(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* section = Arg_ReadText(args, 0);
    const char* key = Arg_ReadText(args, 1);
    const char* value = Arg_ReadText(args, 2);
    // A number is not converted here; real values go through `F_IniWriteReal`.
    if (!section || !key || !value)
    {
        ReportRuntimeError("Wrong argument types for ini_write_string");
        return;
    }
    if (CIniFile* ini = OpenIni("Trying to read from undefined INI file"))
        ini->WriteString(section, key, value);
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
    CIniFile* ini = OpenIni("Trying to read from undefined INI file");
    if (!ini) return;
    // Ample for "%f": the largest double takes 309 digits, and sign, point, six decimals and the
    // ending zero bring that to 318 bytes.
    char text[512];
    // Keeps six decimals: 0.1234567 is stored as "0.123457", and 0.0000001 becomes "0.000000".
    // Reading the value back gives the rounded number.
    snprintf(text, sizeof text, "%f", Arg_ReadReal(args, 2));
    ini->WriteString(section, key, text);
}

// `FindKey` answers something that converts to a truth value, and only whether it found the key
// reaches the script. With no INI open the result is left unset after the error.
static void F_IniKeyExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CIniFile* ini = OpenIni("Trying to read from undefined INI file"))
        SetReal(result, ini->FindKey(Arg_ReadText(args, 0), Arg_ReadText(args, 1)) ? 1 : 0);
}

static void F_IniSectionExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CIniFile* ini = OpenIni("Trying to read from undefined INI file"))
        SetReal(result, ini->SectionExists(Arg_ReadText(args, 0)) ? 1 : 0);
}

// Gives no result, so a script that needs to know whether the key was there must ask
// `F_IniKeyExists` first.
static void F_IniKeyDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CIniFile* ini = OpenIni("Trying to change undefined INI file"))
        ini->DeleteKey(Arg_ReadText(args, 0), Arg_ReadText(args, 1));
}

static void F_IniSectionDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CIniFile* ini = OpenIni("Trying to change undefined INI file"))
        ini->DeleteSection(Arg_ReadText(args, 0));
}

// --- Registry ------------------------------------------------------------------------------------

static void F_RegistryWriteString(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    const char* value = Arg_ReadText(args, 1);
    // A name or value that is no text is skipped without a message; the script cannot see that
    // nothing was stored.
    if (name && value) Registry_Store().Write(name, value);
}

static void F_RegistryWriteReal(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = Arg_ReadText(args, 0);
    if (!name || !VMValue_IsNumber(&args[1])) return;
    char text[512];
    // Numbers are kept as text with six decimals, so both kinds of value share one store and a
    // number can also be read back as a string.
    snprintf(text, sizeof text, "%f", Arg_ReadReal(args, 1));
    Registry_Store().Write(name, text);
}

static void F_RegistryReadString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // A null from the store becomes "" in `SetText`, so a missing name and an empty value look
    // alike. `F_RegistryExists` tells them apart.
    SetText(result, Registry_Store().Read(Arg_ReadText(args, 0)));
}

static void F_RegistryReadReal(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* value = Registry_Store().Read(Arg_ReadText(args, 0));
    // The null check is needed because atof must not be given null. Text that does not start with
    // a number gives 0, and "12abc" gives 12.
    SetReal(result, value ? atof(value) : 0);
}

static void F_RegistryExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    SetReal(result, Registry_Store().Exists(Arg_ReadText(args, 0)) ? 1 : 0);
}

// Shared by several registry rows that scripts may still call: it ignores its arguments and leaves
// the result as it came in.
static void F_RegistryNothing(VMValue*, CInstance*, CInstance*, int, VMValue*) {}

// Stands apart from `F_RegistryNothing` because a script that reads a string needs one back, even
// if it is empty.
static void F_RegistryReadStringExt(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetText(result, "");
}

// --- Programs --------------------------------------------------------------------------------------

static void F_ExecuteProgram(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* program = Arg_ReadText(args, 0);
    const char* arguments = Arg_ReadText(args, 1);
    // The usual threshold for a script's truth value: 1 waits, 0.4 does not, and NaN does not
    // either, as its comparison is false.
    bool wait = Arg_ReadReal(args, 2) >= 0.5;
    // Held in a local so that the pointer passed below stays valid during the call.
    std::string cwd = FileM_GetCurrentDirectory();
    // A null program name is caught here and counts as a failure; null arguments are handed on.
    bool ok = program && ExecuteProgram(program, arguments, cwd.c_str(), wait);
    if (!ok) DebugConsole->Output("Cannot execute %s\n", program ? program : "");
    // 0 means the call succeeded, not the exit code of the program, even when the script asked to
    // wait.
    SetReal(result, ok ? 0 : -1);
}

// Works like `F_ExecuteProgram` but has no option to wait for the end.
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
// Each row pairs the name with its function and the number of arguments. The functions read `args`
// by fixed index, mostly without looking at the count, so a row's number must cover the highest
// index its function uses: `F_IniReadString` reads args[2] and therefore needs 3.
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
// Adding or removing a row stops the build until this number is changed too, which catches a row
// lost by accident.
static_assert(std::size(FileRows) == 73);
} // namespace

void InitFileFunctions()
{
    // The tables are cleared before the rows are registered, so no built-in registered here can
    // meet slots left in an old state.
    File_ResetTables();
    BuiltinFunction_RegisterRows(FileRows);
}
