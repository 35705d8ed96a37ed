// The game-data file: the FORM container of tagged chunks, read whole into memory
// and walked twice (header pass at start-up, full load inside PrepareGame).
//
// The file is outside input. RunnerLoadGame checks the container and the chunk
// list once; every reader then checks its own counts, offsets and lengths against
// the image through CImageView and reports damage with GameData_ReportDamage.
#pragma once

#include "world/ImageView.h"

#include <cstdint>
#include <string>
#include <vector>

// A chunk tag as the 32-bit value of its four characters read little-endian.
constexpr uint32_t ChunkTag(const char (&s)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

struct GameChunk
{
    uint32_t tag;
    uint32_t offset; // of the chunk's data, absolute in the image
    uint32_t size;
};

// Loader state. The image stays in memory for the whole run; offsets into it are
// absolute from its first byte.
extern uint8_t* GameImage;
extern uint32_t GameImageSize;
extern std::vector<GameChunk> GameChunks; // the chunk list in file order
extern uint32_t GameHeaderOffset, GameHeaderSize;
extern uint32_t StringTableOffset; // the offsets after the STRG count
extern uint32_t StringCount;
extern uint32_t CodeTableOffset; // the offsets after the CODE count
extern uint32_t CodeCount;
extern bool CodePresent; // byte code in the file; else scripts are source text
extern uint32_t CodeChunkOffset, CodeChunkSize;
extern uint32_t VariTableOffset, VariWordCount;
extern uint32_t TexturePageTableOffset, TexturePageTableSize;
extern std::vector<int> TextureIds;
extern int DebugGameFlag;
extern int FormatVersion;
extern std::string ConfigName, ProjectName, DisplayName;
extern int GameId;
extern uint32_t HeaderWords[4]; // GEN8 +24..+36, stored only
extern int WindowWidth, WindowHeight;
extern uint32_t InfoFlags;
extern uint64_t HeaderWord104; // stored only
extern uint64_t FeatureBits;
extern int SteamAppId;
extern int DebuggerPort;
extern int LastInstanceId, LastTileId;
extern std::vector<int> RoomOrder;
extern bool SteamEnabled; // GEN8 info flag 0x1000 or "-steam"
extern bool HeaderRead;   // a GEN8 has been read this pass

// Resolves a name of a VARI or FUNC entry to its id, or a negative value.
using NameResolver = int (*)(const char* name);
extern NameResolver GameData_ResolveVariable;
extern NameResolver GameData_ResolveFunction;

// Damage of the file found by a reader: logs the text and fails the walk.
void GameData_ReportDamage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool GameData_IsDamaged();
// The first damage reported since the image was set ("" when none).
const char* GameData_DamageText();

// The image for walks: takes ownership of a block from MEM_ALLOC. Checks the
// container and builds GameChunks; false (with the reason in error) when the
// container size or a chunk does not fit the file.
bool GameData_SetImage(uint8_t* image, uint32_t size, std::string& error);
CImageView GameData_View();

// First start-up step: finds and reads the game file and its side files. False
// after its message when start-up must stop (the exit code is then 1).
bool RunnerLoadGame();
// The header walk: header values, strings, code table, variable fix-ups and the
// built-in registration. False when the file is damaged.
bool GetHeaderInformation();
// The load walk: every chunk to its reader. False for an unknown tag or damage.
bool LoadGameData();
bool LoadGameChunks();

bool Header_Load(uint32_t offset, uint32_t size);
bool VARI_Load(uint32_t offset, uint32_t size);
bool FUNC_Load(uint32_t offset, uint32_t size);
bool Textures_LoadChunk(uint32_t offset, uint32_t size);

// A STRG entry's text, or null for an index or entry that is not there.
const char* GameData_String(uint32_t index);
// A CODE entry: its name and its byte code. False for a missing or damaged entry.
bool GameData_CodeEntry(uint32_t index, const char*& name, uint32_t& codeOffset, uint32_t& codeLength);

void GameData_Free();
// The header values back to the state before any GEN8 was read.
void GameData_ResetHeader();
