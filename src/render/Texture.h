// Device textures: the record behind every texture id, surface and texture page.
#pragma once

#include "render/Device.h"

#include <cstdint>

// Engine format kinds.
enum TextureKind : int
{
    TEXKIND_DEFAULT = 0,
    TEXKIND_DXT1 = 1, // .. 5 DXT5
    TEXKIND_A8R8G8B8 = 6,
    TEXKIND_D32 = 7,
    TEXKIND_D24S8 = 8,
    TEXKIND_R16F = 9,
    TEXKIND_R32F = 10,
    TEXKIND_A4R4G4B4 = 11,
};

constexpr uint32_t TEXFLAG_RESOLVE = 1;  // the target holds newer pixels than the texture
constexpr uint32_t TEXFLAG_DEFAULT = 8;  // device-held
constexpr uint32_t TEXFLAG_MANAGED = 16; // lockable through its CPU copy
constexpr uint32_t TEXFLAG_TARGET = 32;  // a render target
constexpr int TEXTURE_MAX_SIDE = 4096;

struct TextureRecord
{
    int kind = TEXKIND_A8R8G8B8;
    uint32_t sizeWord = 0; // bits 0-12 width - 1, 13-25 height - 1, 26-31 levels - 1
    uint32_t flags = 0;
    DeviceTextureHandle texture = 0;
    uint8_t* cpuBlock = nullptr; // the block as allocated
    uint8_t* cpuCopy = nullptr;  // its start rounded up to 16 bytes
    TextureRecord* next = nullptr;

    int Width() const { return static_cast<int>(sizeWord & 0x1FFF) + 1; }
    int Height() const { return static_cast<int>((sizeWord >> 13) & 0x1FFF) + 1; }
};

// The newest record first.
TextureRecord* Texture_FirstRecord();
// The smallest power of two not below n, at most 4096 (1 for n of 1 or less).
int Texture_PowerOfTwo(int n);
// The device format of an engine kind.
DeviceFormat Texture_DeviceFormat(int kind);
