/*
 * Finds a game file, checks its container and turns its chunks into the state the runner plays
 * from. RunnerLoadGame reads the file and GameData_SetImage lists the chunks; GetHeaderInformation
 * then takes the header, strings, code and variable fix-ups from that list, and LoadGameChunks
 * walks it again for the remaining subsystems. Both walks share the global image and work on it in
 * place: fix-ups and texture ids overwrite words of the file, so neither walk can be repeated on
 * the same image. A failure is reported where it is found and comes back as false.
 */
#include "app/GameData.h"

#include "app/CommandLine.h"
#include "app/Options.h"
#include "app/Runner.h"
#include "app/WorldAudio.h"
#include "assets/Background.h"
#include "assets/FontTable.h"
#include "assets/Sprite.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/package/OffsetList.h"
#include "data/file/FilePaths.h"
#include "data/file/Ini.h"
#include "data/file/LoadSave.h"
#include "input/VirtualKey.h"
#include "render/ShaderTable.h"
#include "render/Surface.h"
#include "render/TextureTable.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Code.h"
#include "runtime/CodeStrings.h"
#include "runtime/CodeVariable.h"
#include "services/ext/Extension.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "world/TimeLine.h"
#include "world/WorkingDirectory.h"
#include "world/motion/Path.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

// Gives Code_FindFunction the shape of a NameResolver: an unknown name becomes -1, which
// PatchChains takes as a failed lookup.
int FindFunction(const char* name)
{
    int index = -1;
    return Code_FindFunction(name, &index) ? index : -1;
}

// The lowest byte is the first letter: 0x384E4547 gives "GEN8". Bytes outside printable ASCII
// become '?', so a damaged tag can still go to the console.
std::string TagText(uint32_t tag)
{
    char s[5];
    for (int i = 0; i < 4; ++i)
    {
        char c = static_cast<char>((tag >> (8 * i)) & 0xff);
        s[i] = (c >= 32 && c < 127) ? c : '?';
    }
    s[4] = '\0';
    return s;
}

// The array reference admits only arrays of five characters, so a tag literal of the wrong length
// does not compile.
bool IsTag(uint32_t tag, const char (&s)[5])
{
    return tag == ChunkTag(s);
}
bool IsHeaderTag(uint32_t tag)
{
    return IsTag(tag, "GEN8") || IsTag(tag, "GEN7") || IsTag(tag, "GENL");
}

// The position of the room order's count in a GEN8 of version v. A version newer
// than 14 is read with the newest layout known, the room order after the
// debugger port.
uint32_t RoomOrderPosition(int v)
{
    // From version 10 on, the count follows directly after the last fixed field ReadHeader takes:
    // version 13 ends with the word at +120, so its count is at 124.
    if (v < 8) return 36;
    switch (v)
    {
    case 10:
        return 104;
    case 11:
        return 112;
    case 12:
        return 120;
    case 13:
        return 124;
    case 8:
    case 9:
        return 100;
    default:
        return 128;
    }
}

// Copies a name reference of the header; a reference outside the image is damage.
bool HeaderText(const CImageView& img, uint32_t refAt, std::string& out, bool keepWhenZero)
{
    uint32_t ref = img.U32At(refAt);
    if (ref == 0)
    {
        // The display name is read with keepWhenZero, so a file without one keeps the default
        // title from GameData_ResetHeader.
        if (!keepWhenZero) out.clear();
        return true;
    }
    const char* text = img.Text(ref);
    if (text == nullptr)
    {
        GameData_ReportDamage("The header of the game file names a text outside the file.\n");
        return false;
    }
    // A copy, so the name does not depend on the image staying loaded.
    out = text;
    return true;
}

bool ReadHeader(uint32_t offset, uint32_t size)
{
    CImageView img = GameData_View();
    DebugConsole->Output("Get Header Information\n");
    // 44 bytes reach through the project name reference at +40, the last field read for every
    // version. The unchecked At reads below rely on this test and the next.
    if (size < 44)
    {
        GameData_ReportDamage("The header chunk of the game file is too short (%u bytes).\n", size);
        return false;
    }
    const uint8_t* h = GameImage + offset;
    int v = h[1];
    // The steps add up, each covering the fields its version brought: version 12 ends at 120,
    // enough for the two words at +112 and +116. The room order is not counted here; Header_Load
    // checks it.
    uint32_t need = 44;
    if (v >= 8) need = 72;
    if (v >= 10) need = 104;
    if (v >= 11) need = 112;
    if (v >= 12) need = 120;
    if (v >= 13) need = 124;
    if (v >= 14) need = 128;
    if (size < need)
    {
        GameData_ReportDamage("The header chunk of the game file is too short for version %d (%u bytes).\n",
                              v, size);
        return false;
    }
    GameHeaderOffset = offset;
    GameHeaderSize = size;
    DebugGameFlag = h[0];
    FormatVersion = v;
    if (!HeaderText(img, offset + 8, ConfigName, false)) return false;
    // Below version 8 the room order starts at +36, so a non-empty order puts its
    // first room index where the project name stands: the name is not there then.
    if (v >= 8 || img.U32At(offset + 36) == 0)
    {
        if (!HeaderText(img, offset + 40, ProjectName, false)) return false;
    }
    else
        ProjectName.clear();
    GameId = img.I32At(offset + 20);
    if (v >= 10 && !HeaderText(img, offset + 100, DisplayName, true)) return false;
    // Two 32-bit words, the low one first. The high word is widened before the shift, which would
    // otherwise push it out of 32 bits.
    if (v >= 11)
        HeaderWord104 = img.U32At(offset + 104) | static_cast<uint64_t>(img.U32At(offset + 108)) << 32;
    // A header older than version 12 has no such words and counts as having every bit set.
    FeatureBits =
        v >= 12 ? (img.U32At(offset + 112) | static_cast<uint64_t>(img.U32At(offset + 116)) << 32) : ~0ull;
    // Fields an older version lacks are left alone, so SteamAppId, DebuggerPort and the window
    // size keep what GameData_ResetHeader put there.
    if (v >= 13) SteamAppId = img.I32At(offset + 120);
    if (v >= 14) DebuggerPort = img.I32At(offset + 124);
    if (v >= 8)
    {
        WindowWidth = img.I32At(offset + 60);
        WindowHeight = img.I32At(offset + 64);
        InfoFlags = img.U32At(offset + 68);
        // The application surface is first made at the window's size, not a fixed one.
        AppSurface.width = WindowWidth;
        AppSurface.height = WindowHeight;
    }
    // Only ever turns the flag on: a value that came from the -steam switch survives a header
    // without this bit.
    if (InfoFlags & 0x1000) SteamEnabled = true;
    HeaderRead = true;
    return true;
}

bool ReadStrings(uint32_t offset, uint32_t size)
{
    DebugConsole->Output("ID_STRG\n");
    CImageView img = GameData_View();
    uint32_t count = 0;
    if (!OffsetList_Walk(
            img, offset, size, {.listDamage = "The string list of the game file is damaged.\n"},
            [&](uint32_t n) { count = n; },
            [&](uint32_t, uint32_t at) -> const char*
            {
                int32_t len;
                // An entry is a length, its bytes and a closing zero. Length 5 at offset 1000
                // needs bytes 1004 to 1009, with 1009 being zero. The sign test comes before the
                // cast, since a negative length would turn into a huge one.
                if (!img.I32(at, len) || len < 0 || !img.Has(at + 4, static_cast<uint32_t>(len) + 1) ||
                    GameImage[at + 4 + static_cast<uint32_t>(len)] != 0)
                    return "String %u of the game file is damaged.\n";
                return nullptr;
            }))
        return false;
    // Skips the count word, so the table starts at the first entry offset.
    StringTableOffset = offset + 4;
    StringCount = count;
    // push.s of the byte code reads the same table.
    CodeStrings_SetGameTable(GameImage, GameImageSize, GameImage + StringTableOffset,
                             static_cast<int>(count));
    return true;
}

bool ReadCodeTable(uint32_t offset, uint32_t size)
{
    DebugConsole->Output("Code_Load()\n");
    CImageView img = GameData_View();
    uint32_t count = 0;
    // An entry offset of 0 is an empty slot (a unit without byte code); a name
    // offset of 0 is an entry without a name.
    if (!OffsetList_Walk(
            img, offset, size, {.listDamage = "The code list of the game file is damaged.\n"},
            [&](uint32_t n) { count = n; },
            [&](uint32_t, uint32_t at) -> const char*
            {
                int32_t len;
                // The eight bytes of name reference and length must be inside the image before
                // either is read. The code follows them: length 12 at offset 2000 takes bytes 2008
                // to 2019. A length that is no multiple of 4 cannot be whole instruction words.
                if (!img.Has(at, 8) || (len = img.I32At(at + 4)) < 0 || (len & 3) != 0 ||
                    !img.Has(at + 8, static_cast<uint32_t>(len)) ||
                    (img.U32At(at) != 0 && img.Text(img.U32At(at)) == nullptr))
                    return "Code entry %u of the game file is damaged.\n";
                return nullptr;
            }))
        return false;
    CodePresent = true;
    CodeCount = count;
    CodeTableOffset = offset + 4;
    // Code units read their byte code in place; the debug side file adds the source
    // texts and line tables of the entries it knows.
    Code_SetChunk(GameImage, GameImageSize, GameImage + CodeTableOffset, static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* words = nullptr;
        uint32_t lines = 0;
        bool hasLines = DebugInfo_LineTable(i, words, lines);
        const char* source = DebugInfo_SourceText(i);
        // The line block handed over starts one word before the line words, and its size counts
        // that word: 10 lines make 44 bytes. An entry with only a source text passes a null block
        // of size 0.
        if (hasLines || source != nullptr)
            Code_SetDebugInfo(static_cast<int>(i), source, hasLines ? words - 4 : nullptr,
                              hasLines ? 4 + 4 * static_cast<size_t>(lines) : 0);
    }
    return true;
}

// One fix-up chunk: 12-byte entries {name; count; first occurrence}, each chain
// threaded through operand words inside the CODE chunk.
bool PatchChains(uint32_t offset, uint32_t size, bool variables)
{
    CImageView img = GameData_View();
    const char* kind = variables ? "variable" : "function";
    // A whole number of entries lets the loop below read all 12 bytes of each one without a
    // further check.
    if (size % 12 != 0)
    {
        GameData_ReportDamage("The %s fix-up table of the game file is damaged (%u bytes).\n", kind, size);
        return false;
    }
    // Occurrences must be instruction words followed by their operand, inside the
    // code; a chain cannot hold more occurrences than the code has instructions.
    uint32_t codeStart = CodeChunkOffset, codeEnd = CodeChunkOffset + CodeChunkSize;
    // An occurrence takes 8 bytes, so 4000 bytes of code allow at most 500. The limit also bounds
    // the loop over a chain that runs in a circle.
    uint32_t maxOccurrences = CodeChunkSize / 8;
    for (uint32_t e = offset; e < offset + size; e += 12)
    {
        const char* name = img.Text(img.U32At(e));
        int32_t count = img.I32At(e + 4);
        uint32_t at = img.U32At(e + 8);
        if (name == nullptr || count < 0 || static_cast<uint32_t>(count) > maxOccurrences)
        {
            GameData_ReportDamage("A %s fix-up entry of the game file is damaged.\n", kind);
            return false;
        }
        // Every entry is resolved, also one without occurrences: user variables get
        // their ids in the order of the table, and a name nothing knows ends the start.
        int id = variables ? GameData_ResolveVariable(name) : GameData_ResolveFunction(name);
        // A missing name ends the start with its own message instead of a damage report, since the
        // file itself may be intact.
        if (id < 0)
        {
            char text[1024];
            std::snprintf(text, sizeof text, "Error on load\nUnable to find %s %s\n", kind, name);
            Runner_FatalStartError(text);
            return false;
        }
        // Each operand word holds the distance to the next occurrence until the id replaces it.
        // Patching therefore uses up the chain: a second run over the same image would follow ids
        // as distances.
        for (int32_t n = 0; n < count; ++n)
        {
            // The distance to the end is taken by subtraction, because at + 8 could wrap; testing
            // at > codeEnd first keeps the subtraction from wrapping too. With code from 1000 to
            // 1064, 1056 is the last position accepted.
            if (CodeChunkSize == 0 || at < codeStart || at > codeEnd || codeEnd - at < 8)
            {
                GameData_ReportDamage("The %s fix-up chain of %s leaves the code of the game file.\n", kind,
                                      name);
                return false;
            }
            // The old operand must be read before the write below, as it holds the way to the next
            // occurrence.
            uint32_t w = img.U32At(at + 4);
            int32_t step;
            uint32_t patched;
            if (variables)
            {
                // The top three bits of a variable operand stay and the id fills the rest:
                // 0xA0000010 with id 7 becomes 0xA0000007, and the step is 16. Low bits of
                // 0x1FFFFFF8 give a step of -8.
                patched = (w & 0xE0000000u) | (static_cast<uint32_t>(id) & 0x1FFFFFFFu);
                // The distance is the low 29 bits read as a signed number.
                step = static_cast<int32_t>((w & 0x1FFFFFFFu) << 3) >> 3;
            }
            else
            {
                patched = static_cast<uint32_t>(id);
                // A function operand has no bits to keep: the whole word is the distance, and the
                // whole word becomes the id.
                step = static_cast<int32_t>(w);
            }
            std::memcpy(GameImage + at + 4, &patched, 4);
            // A step out of the code is caught by the range test of the next turn. The distance in
            // the last occurrence is never followed, because the count ends the loop.
            at = static_cast<uint32_t>(static_cast<int64_t>(at) + step);
        }
    }
    return true;
}

// Readers of the chunks of the other subsystems. A null reader is a subsystem
// that is not built yet: its chunk is walked past. SOND and AUDO go to the new
// or the legacy audio reader by the OPTN option NewAudio, AGRP only to the new.
using ChunkReadFn = bool (*)(uint32_t offset, uint32_t size);
struct ChunkReader
{
    uint32_t tag;
    ChunkReadFn read;
};

bool ReadOptionsChunk(uint32_t offset, uint32_t size)
{
    // A rejected form leaves the defaults; it is no damage of the file.
    Options_LoadChunk(offset, size);
    return !GameData_IsDamaged();
}

// Only checks the list and remembers where it is. Textures_LoadChunk fills in the entries later,
// so TPAG has to come before TXTR in the file for the pages to get their textures.
bool ReadTexturePages(uint32_t offset, uint32_t size)
{
    uint32_t count;
    if (!OffsetList_Check(GameData_View(), offset, size,
                          {.listDamage = "The texture page list of the game file is damaged.\n"}, count))
        return false;
    TexturePageTableOffset = offset;
    TexturePageTableSize = size;
    return true;
}

// Marks a tag as known without reading it. CODE, VARI and STRG use it because GetHeaderInformation
// has its own readers for them, and a tag absent from the table would make LoadGameChunks return
// false.
bool Ignore(uint32_t, uint32_t)
{
    return true;
}

const ChunkReader ChunkReaders[] = {
    {ChunkTag("OPTN"), ReadOptionsChunk},
    {ChunkTag("EXTN"), Extension_LoadChunk},
    {ChunkTag("SOND"), WorldAudio_ReadSOND},
    {ChunkTag("AGRP"), WorldAudio_ReadAGRP},
    {ChunkTag("SPRT"), Sprite_LoadChunk},
    {ChunkTag("BGND"), Background_LoadChunk},
    {ChunkTag("PATH"), Path_LoadChunk},
    {ChunkTag("SCPT"), Script_LoadChunk},
    {ChunkTag("SHDR"), Shader_Load},
    {ChunkTag("FONT"), Font_LoadChunk},
    {ChunkTag("TMLN"), TimeLine_LoadChunk},
    {ChunkTag("OBJT"), Object_LoadChunk},
    {ChunkTag("ROOM"), Room_LoadChunk},
    {ChunkTag("TPAG"), ReadTexturePages},
    {ChunkTag("TXTR"), Textures_LoadChunk},
    {ChunkTag("CODE"), Ignore},
    {ChunkTag("VARI"), Ignore},
    {ChunkTag("FUNC"), FUNC_Load},
    {ChunkTag("STRG"), Ignore},
    {ChunkTag("AUDO"), WorldAudio_ReadAUDO},
    {ChunkTag("DAFL"), Ignore},
    {ChunkTag("HELP"), Ignore},
    {ChunkTag("STAT"), Ignore},
};

const ChunkReader* FindReader(uint32_t tag)
{
    for (const ChunkReader& r : ChunkReaders)
        if (r.tag == tag) return &r;
    return nullptr;
}
} // namespace

// PatchChains looks names up through these two pointers. A resolver returns the id to write into
// the code, or a negative number for an unknown name.
NameResolver GameData_ResolveVariable = Code_Variable_Resolve;
NameResolver GameData_ResolveFunction = FindFunction;

// Takes over the buffer even when it fails: GameImage already points at it by then, and
// RunnerLoadGame does not free it afterwards. The chunk list is built here once, in file order,
// and both later walks depend on its ranges having been checked.
bool GameData_SetImage(uint8_t* image, uint32_t size, std::string& error)
{
    GameData_Free();
    GameImage = image;
    GameImageSize = size;
    CImageView img = GameData_View();
    char text[256];
    uint32_t body;
    // Reading the word at 4 needs 8 bytes, so past this point size - 8 cannot wrap.
    if (!img.U32(4, body))
    {
        std::snprintf(text, sizeof text, "The game file is too short (%u bytes) to hold a game.", size);
        error = text;
        return false;
    }
    // The container size leaves out its own 8-byte head: a file of 1000 bytes must say 992.
    if (body != size - 8)
    {
        std::snprintf(text, sizeof text,
                      "The game file is damaged: its container size is %u bytes, but the file holds %u.",
                      body, size - 8);
        error = text;
        return false;
    }
    // A chunk at 8 holding 100 bytes has its data from 16 to 115, and the next one starts at 116.
    // Each turn moves on by at least 8 bytes, so empty chunks cannot stall the walk.
    for (uint32_t at = 8; at < size;)
    {
        uint32_t tag, csize;
        if (!img.U32(at, tag) || !img.U32(at + 4, csize) || !img.Has(at + 8, csize))
        {
            std::snprintf(text, sizeof text,
                          "The game file is damaged: the chunk at offset %u runs past its end.", at);
            error = text;
            GameChunks.clear();
            return false;
        }
        GameChunks.push_back({tag, at + 8, csize});
        // The fix-up chains are checked against the code wherever CODE stands.
        if (tag == ChunkTag("CODE") && CodeChunkSize == 0)
        {
            // The size test in the condition makes the first CODE chunk that is not empty the one
            // that counts.
            CodeChunkOffset = at + 8;
            CodeChunkSize = csize;
        }
        at += 8 + csize;
    }
    return true;
}

// Goes through the chunks in file order and stops at the first that fails. Empty chunks are passed
// over, so an empty header chunk counts as none.
bool GetHeaderInformation()
{
    bool registered = false;
    for (const GameChunk& c : GameChunks)
    {
        if (c.size == 0) continue;
        bool ok = true;
        if (IsHeaderTag(c.tag))
        {
            ok = ReadHeader(c.offset, c.size);
            // The functions are set up once, after the first header that reads well, even if the
            // file holds several. The same flag later tells whether there was a header at all.
            if (ok && !registered)
            {
                DebugConsole->Output("InitKWLFunctions\n");
                InitKWLFunctions();
                registered = true;
            }
        }
        else if (IsTag(c.tag, "CODE"))
            ok = ReadCodeTable(c.offset, c.size);
        else if (IsTag(c.tag, "STRG"))
            ok = ReadStrings(c.offset, c.size);
        else if (IsTag(c.tag, "VARI"))
        {
            DebugConsole->Output("VARI_Load()\n");
            ok = VARI_Load(c.offset, c.size);
            VariTableOffset = c.offset;
            // Counted in words, three to an entry: a chunk of 36 bytes holds 3 entries and gives
            // 9.
            VariWordCount = c.size / 4;
        }
        if (!ok) return false;
    }
    if (!registered)
    {
        GameData_ReportDamage("The game file has no header chunk.\n");
        return false;
    }
    return true;
}

bool VARI_Load(uint32_t offset, uint32_t size)
{
    return PatchChains(offset, size, true);
}
// Runs in the second walk, through ChunkReaders, while VARI_Load is called by
// GetHeaderInformation.
bool FUNC_Load(uint32_t offset, uint32_t size)
{
    return PatchChains(offset, size, false);
}

// Reads the header a second time, for what ReadHeader leaves out: the four words at +24, the last
// instance and tile ids and the room order. The id, window size and flags are set again to the
// same values.
bool Header_Load(uint32_t offset, uint32_t size)
{
    CImageView img = GameData_View();
    if (size < 44) return false;
    const uint8_t* h = GameImage + offset;
    int v = h[1];
    GameHeaderOffset = offset;
    GameHeaderSize = size;
    GameId = img.I32At(offset + 20);
    for (int i = 0; i < 4; ++i)
        HeaderWords[i] = img.U32At(offset + 24 + 4 * i);
    LastInstanceId = img.I32At(offset + 12);
    LastTileId = img.I32At(offset + 16);
    if (v >= 8 && size >= 72)
    {
        WindowWidth = img.I32At(offset + 60);
        WindowHeight = img.I32At(offset + 64);
        InfoFlags = img.U32At(offset + 68);
        // The application surface is first made at the window's size, not a fixed one.
        AppSurface.width = WindowWidth;
        AppSurface.height = WindowHeight;
    }
    uint32_t pos = RoomOrderPosition(v);
    int32_t count;
    // The count's own four bytes are checked before it is read. Dividing the space left avoids a
    // product that could wrap: version 14 with a chunk of 148 bytes has its count at 128 and room
    // for (148 - 132) / 4 = 4 rooms.
    if (pos + 4 > size || (count = img.I32At(offset + pos)) < 0 ||
        static_cast<uint32_t>(count) > (size - pos - 4) / 4)
    {
        GameData_ReportDamage("The room order of the game file is damaged.\n");
        return false;
    }
    RoomOrder.assign(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i)
        RoomOrder[i] = img.I32At(offset + pos + 4 + 4 * static_cast<uint32_t>(i));
    return true;
}

namespace
{
// The bytes of one encoded page: up to the next page's data that starts after it, the
// end of the TXTR chunk when it lies inside it, else the end of the file.
uint32_t TexturePageLength(const CImageView& img, uint32_t offset, uint32_t size, uint32_t data)
{
    // With data at 5000 and 9000 and a chunk ending at 12000, the first page gets 4000 bytes and
    // the second 3000.
    uint32_t end = data >= offset && data < offset + size ? offset + size : img.size;
    uint32_t count = img.U32At(offset);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t at = img.U32At(offset + 4 + 4 * i), other;
        // The full list is searched because entries need not be in the order of their data.
        // Entries later in the list are not yet checked, hence the checked read. Data shared by
        // two textures is no boundary, as it would give a length of 0.
        if (at != 0 && img.U32(at + 4, other) && other > data && other < end) end = other;
    }
    return end - data;
}

// The page entries, as patched, become the table that script texture handles index.
void PublishTexturePages(const CImageView& img, uint32_t pages)
{
    std::vector<TexturePageEntry> entries(pages);
    // Empty slots are kept with texture -1, so an entry's index here is its index in the file.
    for (uint32_t i = 0; i < pages; ++i)
    {
        uint32_t at = img.U32At(TexturePageTableOffset + 4 + 4 * i);
        if (at != 0)
            std::memcpy(&entries[i], img.base + at, sizeof(TexturePageEntry));
        else
            entries[i].texture = -1;
    }
    TextureHandle_SetPages(entries.data(), static_cast<int>(pages));
}
} // namespace

bool Textures_LoadChunk(uint32_t offset, uint32_t size)
{
    // Two walks: the first makes the textures and notes their ids, the second replaces the page
    // number in each page entry with the matching id. It must run once per image, since a second
    // run would take ids for page numbers.
    CImageView img = GameData_View();
    uint32_t count = 0;
    // An empty slot makes no texture; pages that name it get no texture either.
    if (!OffsetList_Walk(
            img, offset, size,
            {.listDamage = "The texture list of the game file is damaged.\n", .visitEmpty = true},
            [&](uint32_t n)
            {
                count = n;
                TextureIds.clear();
            },
            [&](uint32_t, uint32_t at) -> const char*
            {
                if (at == 0)
                {
                    // Holds the place, so that position n in TextureIds remains texture n of the
                    // file.
                    TextureIds.push_back(-1);
                    return nullptr;
                }
                uint32_t flags, data;
                if (!img.U32(at, flags) || !img.U32(at + 4, data) || data == 0 || !img.Has(data, 1))
                    return "Texture %u of the game file is damaged.\n";
                TextureIds.push_back(GR_Texture_Create_From_Page(
                    GameImage + data, TexturePageLength(img, offset, size, data), 0, flags & 1));
                return nullptr;
            }))
        return false;
    if (TexturePageTableSize == 0) return true;
    uint32_t pages = 0;
    if (!OffsetList_Walk(
            img, TexturePageTableOffset, TexturePageTableSize,
            {.listDamage = "The texture page list of the game file is damaged.\n"},
            [&](uint32_t n) { pages = n; },
            [&](uint32_t, uint32_t at) -> const char*
            {
                int16_t page;
                // The page number is the last two bytes of the 22 that are checked, at +20.
                if (!img.Has(at, 22) || !img.I16(at + 20, page))
                    return "Texture page entry %u of the game file is damaged.\n";
                if (page >= 0 && static_cast<uint32_t>(page) < count)
                {
                    // With ids {5, -1}, page 0 becomes 5 and page 1 becomes 0xFFFF, which reads
                    // back as -1 in the signed 16-bit field.
                    uint16_t id = static_cast<uint16_t>(TextureIds[static_cast<size_t>(page)] & 0xffff);
                    std::memcpy(GameImage + at + 20, &id, 2);
                }
                else
                {
                    // A page the file does not have means no texture, not a texture id.
                    DebugConsole->Output("what!!!!\n");
                    int16_t none = -1;
                    std::memcpy(GameImage + at + 20, &none, 2);
                }
                return nullptr;
            }))
        return false;
    PublishTexturePages(img, pages);
    return true;
}

bool LoadGameChunks()
{
    DebugConsole->Output("initialise everything!\n");
    // Legacy sounds and fonts join this list as they are built.
    Sprite_Clear();
    Background_Clear();
    Path_ClearAll();
    Shader_FreeAll();
    Script_Clear();
    TimeLine_Clear();
    Object_FreeEventLists();
    Object_FreeAll();
    Room_ClearTemplates();
    // Set before the walk, so a game without an OPTN chunk runs on the defaults.
    Options_SetDefaults();
    WorldAudio_ClearAll();
    Font_Clear();
    // An unknown chunk turns this false without ending the walk, so the chunks after it are still
    // read and logged.
    bool result = true;
    for (const GameChunk& c : GameChunks)
    {
        std::string tag = TagText(c.tag);
        DebugConsole->Output("Process Chunk: %s   %d\n", tag.c_str(), static_cast<int>(c.size));
        if (c.size == 0) continue;
        bool ok = true;
        if (IsHeaderTag(c.tag))
            ok = Header_Load(c.offset, c.size);
        else if (const ChunkReader* r = FindReader(c.tag))
        {
            if (r->read != nullptr) ok = r->read(c.offset, c.size);
        }
        else
        {
            DebugConsole->Output("unknown Chunk %s:%d\n", tag.c_str(), static_cast<int32_t>(c.tag));
            result = false;
        }
        // Also asks for reported damage, which catches a reader that returned true after reporting
        // some.
        if (!ok || GameData_IsDamaged()) return false;
    }
    // The order is played room by room: every entry must name a room of the file.
    for (int room : RoomOrder)
        if (!Room_Exists(room))
        {
            // Tested after the walk because the rooms may stand behind the header that lists them.
            GameData_ReportDamage("The room order of the game file names room %d, which it does not hold.\n",
                                  room);
            return false;
        }
    return result;
}

bool LoadGameData()
{
    DebugConsole->Output("LoadGameData()\n");
    return LoadGameChunks();
}

// Settles the paths, reads the settings beside the game and loads the file into memory. It ends
// with the chunk list built; the contents are left to GetHeaderInformation and LoadGameChunks.
bool RunnerLoadGame()
{
    DebugConsole->Output("RunnerLoadGame: %s\n", GameFilePathSet ? GameFilePath.c_str() : "(null)");
    if (!GameFilePathSet || GameFilePath.empty())
    {
        // There is no open-file dialog on this platform: the runner says what it
        // needs and ends as a cancelled dialog would.
        OutputConsole->Output(
            "No game file: give one with -game <file> or put data.win beside the runner.\n");
        OutputConsole->Output("usage: runner [-game <file>] [switches]\n");
        Runner_SetExitCode(1);
        return false;
    }
    std::string path = GameFilePath;
    size_t slash = path.find_last_of('/');
    // The closing slash stays: "games/a/data.win" gives "games/a/", and a bare file name gives
    // ".".
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    LoadSave_SetProgramDirectory(folder.c_str());
    LoadSave_SetWorkingDirectory(folder.c_str());
    // A file in the bundle wins over one of the same name in the save area. If the result is
    // empty, the path stays as given for the messages, but nothing is read.
    std::string resolved = LoadSave_BundleFileExists(path.c_str()) ? LoadSave_BundlePath(path.c_str())
                                                                   : LoadSave_SavePath(path.c_str());
    if (!resolved.empty()) path = resolved;
    // Needs the path as it was given, so it runs before the resolved one replaces GameFilePath.
    WorkingDirectory_Init(GameFilePath.c_str());
    GameFilePath = path;
    DebugConsole->Output("RunnerLoadGame() - %s\n", path.c_str());

    slash = path.find_last_of('/');
    if (slash != std::string::npos)
    {
        std::string ini = path.substr(0, slash) + "/options.ini";
        DebugConsole->Output("Checking if INIFile %s Exists\n", ini.c_str());
        if (FileM_FileExists(ini.c_str()))
        {
            Options_KeepIni(new CIniFile(ini.c_str(), false));
            VirtualKey_LoadIni(*Options_Ini());
            LoadSave_Init();
            Options_ReadIni(*Options_Ini());
        }
        else
            DebugConsole->Output("!!!!No INI File %s\n", ini.c_str());
    }
    size_t dot = path.find_last_of('.');
    // The dot must come after the last slash: in "my.games/data" it belongs to the folder and the
    // file has no extension to replace.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    {
        std::string side = path.substr(0, dot) + ".qbdebug";
        int sideSize = 0;
        uint8_t* sideData = LoadSave_BundleFileExists(side.c_str())
                                ? LoadSave_ReadBundleFile(side.c_str(), &sideSize)
                                : nullptr;
        if (sideData != nullptr) DebugInfo_Load(sideData, static_cast<uint32_t>(sideSize));
    }

    DebugConsole->Output("Reading File %s\n", path.c_str());
    int size = 0;
    uint8_t* data = resolved.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), &size);
    if (data == nullptr || size <= 0)
    {
        // A buffer of size 0 is still freed here, as it never reaches GameData_SetImage.
        if (data != nullptr) MEM_FREE(data);
        DebugConsole->Output("FAILED to load File %s\n", path.c_str());
        char text[1024];
        std::snprintf(text, sizeof text, "Unable to find game!!: %s", path.c_str());
        Runner_FatalStartError(text);
        return false;
    }
    DebugConsole->Output("Loaded File %s(%d)\n", path.c_str(), size);
    // Either byte order of the tag is only noted in the log. It decides nothing about loading.
    if (size >= 4 && (std::memcmp(data, "FORM", 4) == 0 || std::memcmp(data, "MROF", 4) == 0))
        DebugConsole->Output("IFF wad found\n");
    std::string error;
    if (!GameData_SetImage(data, static_cast<uint32_t>(size), error))
    {
        Runner_FatalStartError((error + "\n" + path).c_str());
        return false;
    }
    // The first game that loads sets this path; while the flag stays set, later loads leave it
    // alone.
    if (!LaunchedGamePathSet)
    {
        LaunchedGamePath = path;
        LaunchedGamePathSet = true;
    }
    return true;
}

// Has to run before ReadHeader, which writes only the fields its version has: a version 9 file
// keeps port 6502, and a version 7 file also keeps the 800 by 480 window.
void GameData_ResetHeader()
{
    GameHeaderOffset = GameHeaderSize = 0;
    DebugGameFlag = 0;
    FormatVersion = 0;
    ConfigName.clear();
    ProjectName.clear();
    DisplayName = "Made with Kilnworks: Vantro";
    GameId = 0;
    for (uint32_t& w : HeaderWords)
        w = 0;
    WindowWidth = 800;
    WindowHeight = 480;
    InfoFlags = 2;
    HeaderWord104 = 0;
    FeatureBits = ~0ull;
    SteamAppId = 0;
    DebuggerPort = 6502;
    LastInstanceId = LastTileId = 0;
    RoomOrder.clear();
    // Starts from the command line switch, so the arguments must be parsed before this call.
    SteamEnabled = SteamSwitch;
    HeaderRead = false;
}

void GameData_Free()
{
    // Goes first because code units read their byte code directly from the image that the next
    // call drops.
    Code_ClearChunk();
    GameData_ClearImage();
    DebugInfo_Free();
}
