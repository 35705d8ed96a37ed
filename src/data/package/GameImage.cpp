/*
 * Holds the loaded image and the values read from it as globals, and gives readers access to them.
 * Lookups build a fresh CImageView from the current globals and turn a table index into an
 * absolute offset in the image. Readers report malformed data into one shared damage state, which
 * GameData_ClearImage resets together with the image and its tables.
 */
#include "data/package/GameImage.h"

#include "base/Console.h"
#include "base/MemoryManager.h"

#include <cstdarg>
#include <cstdio>

uint8_t* GameImage = nullptr;
uint32_t GameImageSize = 0;
std::vector<GameChunk> GameChunks;
uint32_t GameHeaderOffset = 0, GameHeaderSize = 0;
uint32_t StringTableOffset = 0;
uint32_t StringCount = 0;
uint32_t CodeTableOffset = 0;
uint32_t CodeCount = 0;
bool CodePresent = false;
uint32_t CodeChunkOffset = 0, CodeChunkSize = 0;
uint32_t VariTableOffset = 0, VariWordCount = 0;
uint32_t TexturePageTableOffset = 0, TexturePageTableSize = 0;
std::vector<int> TextureIds;
int DebugGameFlag = 0;
int FormatVersion = 0;
std::string ConfigName, ProjectName, DisplayName = "Made with Kilnworks: Vantro";
int GameId = 0;
uint32_t HeaderWords[4] = {0, 0, 0, 0};
int WindowWidth = 800, WindowHeight = 480;
uint32_t InfoFlags = 2;
uint64_t HeaderWord104 = 0;
uint64_t FeatureBits = ~0ull;
int SteamAppId = 0;
int DebuggerPort = 6502;
int LastInstanceId = 0, LastTileId = 0;
std::vector<int> RoomOrder;
bool SteamEnabled = false;
bool HeaderRead = false;

namespace
{
bool Damaged = false;
std::string DamageText;
} // namespace

void GameData_ReportDamage(const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    DebugConsole->Output("%s", text);
    // Only the first report is kept, since later ones are often its consequences; every report
    // still reaches the console.
    if (!Damaged) DamageText = text;
    Damaged = true;
}

const char* GameData_DamageText()
{
    return DamageText.c_str();
}

bool GameData_IsDamaged()
{
    return Damaged;
}

CImageView GameData_View()
{
    // The view borrows GameImage, so it must not be used after GameData_ClearImage.
    return CImageView(GameImage, GameImageSize, CodePresent, FormatVersion);
}

const char* GameData_String(uint32_t index)
{
    if (index >= StringCount) return nullptr;
    CImageView img = GameData_View();
    uint32_t at = img.U32At(StringTableOffset + 4 * index);
    // The text starts 4 bytes past the entry's offset. Zero is tested before adding, because Text
    // would accept offset 4 as a real one.
    return at != 0 ? img.Text(at + 4) : nullptr;
}

bool GameData_CodeEntry(uint32_t index, const char*& name, uint32_t& codeOffset, uint32_t& codeLength)
{
    if (!CodePresent || index >= CodeCount) return false;
    CImageView img = GameData_View();
    // With an entry at 1000, the name's offset is read at 1000, the code length at 1004, and the
    // code starts at 1008.
    uint32_t at = img.U32At(CodeTableOffset + 4 * index);
    name = img.Text(img.U32At(at));
    codeLength = img.U32At(at + 4);
    codeOffset = at + 8;
    return true;
}

bool GameData_ReadChunk(uint32_t offset, uint32_t size,
                        bool (*reader)(const uint8_t* data, uint32_t size, const CImageView& image))
{
    CImageView img = GameData_View();
    if (!img.Has(offset, size)) return false;
    // The reader gets the whole image beside its chunk, so absolute offsets stored in the chunk
    // can be followed.
    return reader(img.base + offset, size, img);
}

void GameData_ClearImage()
{
    if (GameImage != nullptr) MEM_FREE(GameImage);
    GameImage = nullptr;
    GameImageSize = 0;
    GameChunks.clear();
    StringTableOffset = StringCount = 0;
    CodeTableOffset = CodeCount = 0;
    CodePresent = false;
    CodeChunkOffset = CodeChunkSize = 0;
    VariTableOffset = VariWordCount = 0;
    TexturePageTableOffset = TexturePageTableSize = 0;
    TextureIds.clear();
    Damaged = false;
    DamageText.clear();
}
