/*
 * Finds a picture in the table, decodes its compressed blocks and hands the pixels to the graphics
 * layer as a texture. The table must be set first; until then lookups give null and no texture is
 * made. A lookup yields bytes inside the table, the decoder checks them as a DDS file and walks
 * its blocks row by row, and an empty pixel list means failure.
 */
#include "render/EmbeddedImage.h"

#include "render/Graphics.h"
#include "render/Texture.h"

#include <cstring>

namespace
{
const uint8_t* Table = nullptr;
size_t TableSize = 0;

constexpr uint32_t DDS_MAGIC = 0x20534444u;   // "DDS "
constexpr uint32_t FOURCC_DXT5 = 0x35545844u; // "DXT5"
constexpr uint32_t PIXEL_FORMAT_FOURCC = 0x4;
constexpr size_t DDS_HEADER_SIZE = 128; // the magic and the 124-byte header
constexpr int DDS_MAX_SIDE = 4096;

// Copied with memcpy because a field may sit at an unaligned address; the bytes are taken in the
// machine's own order.
uint32_t Get32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// The top bits are repeated in the low ones so that the range ends meet 0 and 255: a five-bit 31
// becomes 255 and 16 becomes 132.
uint32_t From565(uint32_t c)
{
    const uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// Blends each channel in thirds: with wa 2, channels 255 and 0 give 170.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= ((((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * (3 - wa)) / 3) << shift;
    return out;
}

// One 16-byte block into the 4 x 4 pixels at out (row length stride), clipped to w x h.
void DecodeBlock(const uint8_t* b, uint32_t* out, int stride, int w, int h)
{
    const uint32_t a0 = b[0], a1 = b[1];
    uint32_t alpha[8] = {a0, a1};
    // The order of the two end values picks the ramp. With 255 and 0 there are six steps between
    // them, the first being 6 * 255 / 7 = 218; otherwise there are four steps plus fixed 0 and
    // 255.
    if (a0 > a1)
        for (uint32_t i = 2; i < 8; ++i)
            alpha[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
    else
    {
        for (uint32_t i = 2; i < 6; ++i)
            alpha[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    uint64_t alphaBits = 0;
    for (int i = 0; i < 6; ++i)
        alphaBits |= static_cast<uint64_t>(b[2 + i]) << (8 * i);
    const uint32_t c0 = b[8] | b[9] << 8, c1 = b[10] | b[11] << 8;
    const uint32_t e0 = From565(c0), e1 = From565(c1);
    // The colour block of this format always has the four-colour ramp.
    const uint32_t palette[4] = {e0, e1, Mix(e0, e1, 2), Mix(e0, e1, 1)};
    const uint32_t colourBits = Get32(b + 12);
    for (int i = 0; i < 16; ++i)
    {
        const int x = i % 4, y = i / 4;
        // Blocks at the right and bottom edges may reach past the image, and those pixels have no
        // place in out.
        if (x >= w || y >= h) continue;
        out[static_cast<size_t>(y) * stride + x] =
            alpha[(alphaBits >> (3 * i)) & 7] << 24 | palette[(colourBits >> (2 * i)) & 3];
    }
}
} // namespace

std::vector<uint32_t> DDS_DecodeDXT5(const uint8_t* data, size_t size, int* width, int* height)
{
    std::vector<uint32_t> pixels;
    *width = *height = 0;
    if (data == nullptr || size < DDS_HEADER_SIZE || Get32(data) != DDS_MAGIC || Get32(data + 4) != 124)
        return pixels;
    const uint32_t h = Get32(data + 12), w = Get32(data + 16);
    if ((Get32(data + 80) & PIXEL_FORMAT_FOURCC) == 0 || Get32(data + 84) != FOURCC_DXT5) return pixels;
    if (w < 1 || h < 1 || w > DDS_MAX_SIDE || h > DDS_MAX_SIDE) return pixels;
    // Partly filled blocks are stored whole, so a width of 5 needs 2 blocks. The size test below
    // uses 64 bits and runs before any block is read.
    const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    if (static_cast<uint64_t>(bw) * bh * 16 > size - DDS_HEADER_SIZE) return pixels;
    pixels.assign(static_cast<size_t>(w) * h, 0);
    const uint8_t* block = data + DDS_HEADER_SIZE;
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx, block += 16)
            DecodeBlock(block, &pixels[static_cast<size_t>(by) * 4 * w + bx * 4], static_cast<int>(w),
                        static_cast<int>(w - bx * 4), static_cast<int>(h - by * 4));
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return pixels;
}

void EmbeddedImage_SetTable(const uint8_t* table, size_t size)
{
    // Only the pointer is kept, so the table must outlive every lookup.
    Table = table;
    TableSize = table != nullptr ? size : 0;
}

const uint8_t* EmbeddedImage_GetBytes(int index, uint32_t* size)
{
    *size = 0;
    if (Table == nullptr || TableSize < 4 || index < 0) return nullptr;
    const uint32_t count = Get32(Table);
    // The sum is 64-bit so that a large index cannot wrap round and pass.
    if (static_cast<uint32_t>(index) >= count || 4 + 8 * (static_cast<uint64_t>(index) + 1) > TableSize)
        return nullptr;
    const uint32_t bytes = Get32(Table + 4 + 8 * index), offset = Get32(Table + 8 + 8 * index);
    if (static_cast<uint64_t>(offset) + bytes > TableSize) return nullptr;
    *size = bytes;
    return Table + offset;
}

TextureRecord* EmbeddedImage_CreateTexture(int index)
{
    uint32_t size = 0;
    const uint8_t* bytes = EmbeddedImage_GetBytes(index, &size);
    if (bytes == nullptr) return nullptr;
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = DDS_DecodeDXT5(bytes, size, &w, &h);
    if (pixels.empty()) return nullptr;
    return Graphics::TextureCreateFromPixels(pixels.data(), w, h);
}
