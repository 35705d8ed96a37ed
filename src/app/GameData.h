// The loader's walk over the package image: walked twice (header pass at start-up,
// full load inside PrepareGame).
//
// The file is outside input. RunnerLoadGame checks the container and the chunk
// list once; every reader then checks its own counts, offsets and lengths against
// the image through CImageView and reports damage with GameData_ReportDamage.
//
// `RunnerLoadGame` derives working_directory from the game path before it reads the file; the
// end of each pass clears it, so a relaunched game gets its own folder.
//
// `RunnerLoadGame` checks the container before any walk: the size word must match the file and
// every chunk must fit; then each reader checks its counts, offsets and lengths with
// `CImageView` (`src/data/package/ImageView.h`) and reports damage with `GameData_ReportDamage`,
// which fails the walk. An offset of 0 is "none": an empty slot of an offset list (room list
// entries, object events, texture and string entries), a moment without actions, a record
// without a name; any other offset must name bytes of the file. A CODE entry offset of 0 is
// still damage, as code units would read the file's start as byte code. Fix-up chains (VARI,
// FUNC) must stay inside the CODE chunk and hold no more occurrences than it has room for; their
// tables must be whole 12-byte entries.
//
// A header newer than version 14 is read with the version-14 layout. Below version 8 the room
// order starts at +36, so its first index stands where the project name would be: the project
// name is read only when that order is empty.
#pragma once

#include "data/package/GameImage.h"

#include <cstdint>
#include <string>
#include <vector>

// Resolves a name of a VARI or FUNC entry to its id, or a negative value.
using NameResolver = int (*)(const char* name);
extern NameResolver GameData_ResolveVariable;
extern NameResolver GameData_ResolveFunction;

// The image for walks: takes ownership of a block from MEM_ALLOC. Checks the
// container and builds GameChunks; false (with the reason in error) when the
// container size or a chunk does not fit the file.
bool GameData_SetImage(uint8_t* image, uint32_t size, std::string& error);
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

void GameData_Free();
// The header values back to the state before any GEN8 was read.
void GameData_ResetHeader();
