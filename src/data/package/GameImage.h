// The loaded package image: the FORM container of tagged chunks read whole into
// memory, its chunk list, the values of its header, and the damage report its readers
// share. The loader's walk (app/GameData) fills it; resource readers read it.
//
// Resource chunk readers come in two forms: `X_LoadChunk(data, size, CImageView)` does the work
// against a bounded view of the image (`CImageView`, every offset checked before use), and
// `X_LoadChunk(offset, size)` is the form the loader's chunk walk calls. A malformed record
// fails the load with its damage reported (`GameData_ReportDamage`) instead of being read past
// the image.
#pragma once

#include "data/package/ImageView.h"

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

// Damage of the file found by a reader: logs the text and fails the walk.
void GameData_ReportDamage(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool GameData_IsDamaged();
// The first damage reported since the image was set ("" when none).
const char* GameData_DamageText();

// The loaded game file; codePresent and version come from its header walk.
CImageView GameData_View();

// A STRG entry's text, or null for an index or entry that is not there.
const char* GameData_String(uint32_t index);
// A CODE entry: its name and its byte code. False for a missing or damaged entry.
bool GameData_CodeEntry(uint32_t index, const char*& name, uint32_t& codeOffset, uint32_t& codeLength);

// The image for a resource chunk reader: runs reader on the chunk at offset of the
// loaded game file; false when the chunk does not lie inside the file.
bool GameData_ReadChunk(uint32_t offset, uint32_t size,
                        bool (*reader)(const uint8_t* data, uint32_t size, const CImageView& image));

// Frees the image and forgets its chunk list, table offsets and damage.
void GameData_ClearImage();
