/*
 * Gathers the loaded game file's globals into one bounded view, and starts a chunk reader only
 * after the chunk's whole range is found to lie inside it.
 */
#include "world/ChunkImage.h"

#include "world/GameData.h"

ChunkImage ChunkImage_Game()
{
    ChunkImage img;
    img.base = GameImage;
    img.size = GameImageSize;
    img.codePresent = CodePresent;
    img.version = FormatVersion;
    return img;
}

bool ChunkImage_ReadGameChunk(uint32_t offset, uint32_t size,
                              bool (*reader)(const uint8_t* data, uint32_t size, const ChunkImage& image))
{
    ChunkImage img = ChunkImage_Game();
    if (!img.Contains(offset, size)) return false;
    return reader(img.base + offset, size, img);
}
