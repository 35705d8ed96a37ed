// The loader's walk over the package image: walked twice (header pass at start-up,
// full load inside PrepareGame).
//
// The file is outside input. RunnerLoadGame checks the container and the chunk
// list once; every reader then checks its own counts, offsets and lengths against
// the image through CImageView and reports damage with GameData_ReportDamage.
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
