/*
 * Fills the global option values from the game image's options chunk and from the "DEFAULT"
 * section of a parsed ini file, and answers lookups in a separate debug side file. The chunk
 * reader picks one of two layouts by the sign of the first word, and both end in the same constant
 * list reader. The ini values land in their own globals, so the chunk does not overwrite them. The
 * debug functions share one record that holds the side file's block and the table positions found
 * at load; lookups work from those positions, and freeing the block empties them all.
 */
#include "app/Options.h"

#include "app/CommandLine.h"
#include "app/GameData.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/Ini.h"
#include "data/package/ImageView.h"
#include "render/GameWindow.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VM.h"

#include <cstdlib>
#include <cstring>
#include <memory>

bool NewAudio;
// ShowCursor is defined with the game window (render/GameWindow.cpp), which window_set_cursor writes.
bool SetDisplayMode;
int DisplayDepthCode, DisplayResolutionCode, DisplayFrequencyCode;
bool AltEnterFullScreen;
bool FreezeWhenInactive;
bool AllErrorsFatal;
bool Option_VariableErrors;
bool OptionFullScreen;
uint32_t OptionFlags;
uint32_t WindowColour = 0xFFFFFFFF;
std::vector<std::string> OptionConstantNames, OptionConstantValues;

// These stay 1 unless the ini file says otherwise; Options_SetDefaults leaves them and the
// debugger settings alone.
int OrientLandscape = 1, OrientLandscapeFlipped = 1, OrientPortrait = 1, OrientPortraitFlipped = 1;
bool NewDebuggerFlag = false;
std::string DebuggerHost;
int DebuggerHostPort = 0;

namespace
{
std::unique_ptr<CIniFile> OptionsIni;

void SetWindowColour(uint32_t colour)
{
    // The stored colour gets a full alpha byte, so 0xFFFFFF becomes 0xFFFFFFFF, while the window
    // receives the value as it was read.
    WindowColour = colour | 0xFF000000u;
    GR_Window_Set_Colour(colour); // the room drawing clears with it
}

// Owns the block in data. Table positions count from the start of the side file, and zero counts
// make the lookups fail before they touch data.
struct SideFile
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t lineTable = 0, lineCount = 0;     // DBGI offsets after the count
    uint32_t sourceTable = 0, sourceCount = 0; // SCPT offsets after the count
    uint32_t instCount = 0, instData = 0;
} Side;

bool ReadConstants(const CImageView& img, uint32_t at, uint32_t end)
{
    uint32_t n;
    // Testing at + 4 against end first keeps the subtraction from wrapping. An entry takes 8
    // bytes, so a new-form chunk of exactly 64 bytes leaves 64 - 60 - 4 = 0 bytes and only a count
    // of 0 passes.
    if (!img.U32(at, n) || at + 4 > end || n > (end - at - 4) / 8)
    {
        GameData_ReportDamage("The constants of the game file's options are damaged.\n");
        return false;
    }
    OptionConstantNames.assign(n, std::string());
    OptionConstantValues.assign(n, std::string());
    for (uint32_t i = 0; i < n; ++i)
    {
        // An entry is a name offset followed by a value offset, both counted from the start of the
        // image and not of the chunk. The count check above keeps these reads inside the chunk.
        uint32_t nameRef = img.U32At(at + 4 + 8 * i), valueRef = img.U32At(at + 8 + 8 * i);
        const char* name = img.Text(nameRef);
        const char* value = img.Text(valueRef);
        // Offset 0 means none and leaves the empty string; only a non-zero offset without readable
        // text is damage. Constants before the damaged one stay filled in.
        if ((nameRef != 0 && name == nullptr) || (valueRef != 0 && value == nullptr))
        {
            GameData_ReportDamage("Constant %u of the game file's options is damaged.\n", i);
            return false;
        }
        if (name != nullptr) OptionConstantNames[i] = name;
        if (value != nullptr) OptionConstantValues[i] = value;
    }
    return true;
}
} // namespace

void Options_SetDefaults()
{
    NewAudio = false;
    ShowCursor = true;
    SetDisplayMode = false;
    DisplayDepthCode = DisplayResolutionCode = DisplayFrequencyCode = 0;
    AltEnterFullScreen = true;
    FreezeWhenInactive = false;
    AllErrorsFatal = false;
    Option_VariableErrors = false;
    ErrorDialogsEnabled = true;
    OptionFullScreen = false;
    OptionFlags = 0;
    SetWindowColour(0xFFFFFF);
    OptionConstantNames.clear();
    OptionConstantValues.clear();
}

// Damage in the constant list does not change the return value; it shows only through
// GameData_ReportDamage. The plain options are already set by then.
bool Options_LoadChunk(uint32_t offset, uint32_t size)
{
    CImageView img = GameData_View();
    CImageView chunk(GameImage + offset, size);
    int32_t first;
    if (!chunk.I32(0, first))
    {
        GameData_ReportDamage("The options chunk of the game file is damaged.\n");
        return false;
    }
    // The older layout starts with the full-screen word, so a set top bit marks the flag-word
    // layout.
    if (first < 0)
    {
        // A form of another version is not read at all, whatever its length.
        int32_t version;
        // The version is tested before the length, so another version returns false without a
        // damage report. A chunk too short to hold the version word falls through to the size
        // check.
        if (chunk.I32(4, version) && version != 2) return false;
        if (size < 64)
        {
            GameData_ReportDamage("The options chunk of the game file is too short.\n");
            return false;
        }
        uint32_t f = chunk.U32At(8);
        // A flag word of 0x211, for example, turns on full screen (0x1), the cursor (0x10) and
        // Alt+Enter (0x200), and turns the other options off.
        OptionFlags = f;
        OptionFullScreen = (f & 0x1) != 0;
        NewAudio = (f & 0x4) != 0;
        ShowCursor = (f & 0x10) != 0;
        SetDisplayMode = (f & 0x80) != 0;
        AltEnterFullScreen = (f & 0x200) != 0;
        FreezeWhenInactive = (f & 0x8000) != 0;
        AllErrorsFatal = (f & 0x200000) != 0;
        Option_VariableErrors = (f & 0x400000) != 0;
        SetWindowColour(chunk.U32At(20));
        DisplayDepthCode = chunk.I32At(24);
        DisplayResolutionCode = chunk.I32At(28);
        DisplayFrequencyCode = chunk.I32At(32);
        // Must follow the flag decoding, as it overrides what the game file asks for.
        if (ForceWindowed) OptionFullScreen = false;
        ReadConstants(img, offset + 60, offset + size);
        return true;
    }
    if (size < 144)
    {
        GameData_ReportDamage("The options chunk of the game file is too short.\n");
        return false;
    }
    // Here an option is a whole 32-bit word and any non-zero value means on. OptionFlags is not
    // written in this layout.
    OptionFullScreen = chunk.U32At(0) != 0;
    NewAudio = chunk.U32At(8) != 0;
    ShowCursor = chunk.U32At(16) != 0;
    SetWindowColour(chunk.U32At(32));
    SetDisplayMode = chunk.U32At(36) != 0;
    DisplayDepthCode = chunk.I32At(40);
    DisplayResolutionCode = chunk.I32At(44);
    DisplayFrequencyCode = chunk.I32At(48);
    AltEnterFullScreen = chunk.U32At(60) != 0;
    FreezeWhenInactive = chunk.U32At(88) != 0;
    AllErrorsFatal = chunk.U32At(128) != 0;
    Option_VariableErrors = chunk.U32At(132) != 0;
    if (ForceWindowed) OptionFullScreen = false;
    ReadConstants(img, offset + 140, offset + size);
    return true;
}

void Options_ReadIni(const CIniFile& ini)
{
    // Null means the key is absent, which differs from an empty value. The pointer refers to text
    // held by ini.
    auto get = [&](const char* key) -> const char*
    {
        const IniKey* k = ini.FindKey("DEFAULT", key);
        return k != nullptr ? k->value.c_str() : nullptr;
    };
    // An absent key counts as 1, but a value that does not start with a number gives 0.
    auto orient = [&](const char* key)
    {
        const char* v = get(key);
        return v != nullptr ? std::atoi(v) : 1;
    };
    OrientLandscape = orient("OrientLandscape");
    OrientLandscapeFlipped = orient("OrientLandscapeFlipped");
    OrientPortrait = orient("OrientPortrait");
    OrientPortraitFlipped = orient("OrientPortraitFlipped");
    if (const char* v = get("Debug"))
    {
        OldDebugMode = std::atoi(v) != 0;
        // Debug=0 clears OldDebugMode but leaves the overlay flags as they were.
        if (OldDebugMode) DebugOverlayFlags = 2;
    }
    if (const char* v = get("Trace")) VM_CallTrace = std::atoi(v) != 0;
    if (const char* v = get("NewDebugger")) NewDebuggerFlag = std::atoi(v) != 0;
    if (const char* v = get("debugIP"))
    {
        std::string text = v;
        // Splitting at the last colon gives host "a:b" and port 7 for "a:b:7". Without a colon the
        // port keeps its earlier value.
        size_t colon = text.find_last_of(':');
        if (colon != std::string::npos)
        {
            DebuggerHost = text.substr(0, colon);
            DebuggerHostPort = std::atoi(text.c_str() + colon + 1);
        }
        else
            DebuggerHost = text;
        // Comes after the NewDebugger key, so debugIP turns the debugger on even when
        // NewDebugger=0.
        NewDebuggerFlag = true;
        DebugConsole->Output("debugIP=%s Port=%d\n", DebuggerHost.c_str(), DebuggerHostPort);
    }
}

void Options_KeepIni(CIniFile* ini)
{
    // Deletes the file kept before, so pointers obtained earlier from Options_Ini become invalid.
    OptionsIni.reset(ini);
}
const CIniFile* Options_Ini()
{
    return OptionsIni.get();
}

bool DebugInfo_Load(uint8_t* data, uint32_t size)
{
    DebugInfo_Free();
    Side.data = data;
    Side.size = size;
    CImageView img(data, size);
    uint32_t body;
    // The word at 4 must equal the file size less its 8-byte header. For a file under 8 bytes the
    // read fails first, so size - 8 is not evaluated.
    if (!img.U32(4, body) || body != size - 8) return true;
    for (uint32_t at = 8; at < size;)
    {
        uint32_t tag, csize;
        if (!img.U32(at, tag) || !img.U32(at + 4, csize) || !img.Has(at + 8, csize)) break;
        char name[5] = {static_cast<char>(tag), static_cast<char>(tag >> 8), static_cast<char>(tag >> 16),
                        static_cast<char>(tag >> 24), 0};
        DebugConsole->Output("Process Chunk: %s   %d\n", name, static_cast<int>(csize));
        uint32_t data0 = at + 8;
        // Advancing before the contents are examined lets the continue below move on to the next
        // chunk.
        at += 8 + csize;
        uint32_t count;
        if (csize < 4 || !img.U32(data0, count)) continue;
        // A 12-byte chunk has room for (12 - 4) / 4 = 2 offsets, so a count of 3 leaves its table
        // unset. This check is what lets the line and source lookups read their slots directly.
        bool listFits = count <= (csize - 4) / 4;
        if (tag == ChunkTag("DBGI") && listFits)
        {
            Side.lineTable = data0 + 4;
            Side.lineCount = count;
        }
        else if (tag == ChunkTag("SCPT") && listFits)
        {
            Side.sourceTable = data0 + 4;
            Side.sourceCount = count;
        }
        else if (tag == ChunkTag("INST"))
        {
            // This count is not compared with the chunk size; DebugInfo_InstanceName checks its
            // reads one by one instead.
            Side.instCount = count;
            Side.instData = data0 + 4;
        }
    }
    return true;
}

void DebugInfo_Free()
{
    if (Side.data != nullptr) MEM_FREE(Side.data);
    // Clearing the counts along with the pointer makes later lookups find nothing and a second
    // call harmless.
    Side = SideFile();
}

bool DebugInfo_LineTable(uint32_t index, const uint8_t*& words, uint32_t& count)
{
    if (index >= Side.lineCount) return false;
    CImageView img(Side.data, Side.size);
    uint32_t at = img.U32At(Side.lineTable + 4 * index);
    uint32_t n;
    // A successful read at at proves that at + 4 lies within the file, so the subtraction cannot
    // wrap. With size 100 and at 80, at most (100 - 80 - 4) / 4 = 4 words fit.
    if (at == 0 || !img.U32(at, n) || n > (Side.size - at - 4) / 4) return false;
    // Points into the side file's block, so it is valid only until DebugInfo_Free or the next
    // DebugInfo_Load.
    words = Side.data + at + 4;
    count = n;
    return true;
}

const char* DebugInfo_SourceText(uint32_t index)
{
    if (index >= Side.sourceCount) return nullptr;
    CImageView img(Side.data, Side.size);
    // The slot leads to a record whose first word is in turn the offset of the text.
    uint32_t rec = img.U32At(Side.sourceTable + 4 * index);
    uint32_t textAt;
    if (rec == 0 || !img.U32(rec, textAt)) return nullptr;
    return img.Text(textAt);
}

uint32_t DebugInfo_InstanceCount()
{
    return Side.instCount;
}

const char* DebugInfo_InstanceName(uint32_t k)
{
    if (k >= Side.instCount || Side.data == nullptr) return nullptr;
    CImageView img(Side.data, Side.size);
    uint32_t entry, name;
    // The sum is 64-bit because the count is unchecked: in 32 bits, k = 0x40000000 would make 4 *
    // k wrap to 0 and read entry 0.
    if (!img.U32(uint64_t(Side.instData) + 4 * uint64_t(k), entry) || entry == 0 || !img.U32(entry, name) ||
        name == 0)
        return nullptr;
    return img.Text(name);
}
