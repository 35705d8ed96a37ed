// The pictures stored inside the program: a table of a 32-bit count (17), then a {byte size,
// offset from the table's start} pair per image, then DDS files with DXT5 compression.
// Images 1 to 14 are the particle shapes (shape i - 1 uses image i), image 15 the debug
// overlay's font (256 x 128); the others are 64 x 64. The table is made at build time by
// tools/MakeEmbeddedImages.cpp. Main thread only.
//
// Decisions:
// - The device takes no compressed textures, so an image is decoded to 32-bit pixels and
//   becomes a texture of that size.
// - The table is given with its size, and every entry and DDS header is checked against the
//   bytes there: a bad entry gives no texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TextureRecord;

constexpr int EMBEDDED_IMAGE_COUNT = 17;
constexpr int EMBEDDED_IMAGE_FONT = 15;

// The program's own table (generated).
extern const uint8_t EmbeddedImageData[];
extern const uint32_t EmbeddedImageDataSize;

// Remembers the table; called once at pre-initialisation, before any texture is made.
void EmbeddedImage_SetTable(const uint8_t* table, size_t size);
// The bytes of image index (a DDS file) in the table; null when there is no such image.
const uint8_t* EmbeddedImage_GetBytes(int index, uint32_t* size);
// A new texture of image index 0 .. 16, owned by the texture list; null without a device,
// a table or a readable image.
TextureRecord* EmbeddedImage_CreateTexture(int index);

// The pixels (0xAARRGGBB, rows top first) of a DDS file with DXT5 compression; empty when
// the bytes are not one.
std::vector<uint32_t> DDS_DecodeDXT5(const uint8_t* data, size_t size, int* width, int* height);
