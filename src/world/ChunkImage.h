// A bounded view of the loaded game-data image for the resource chunk readers.
//
// Every offset in a resource chunk is absolute from the start of the file and
// comes from outside, so readers go through these helpers: each one checks the
// offset and length against the image before it reads, and reports failure
// instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct ChunkImage
{
    const uint8_t* base = nullptr; // start of the loaded file
    size_t size = 0;               // bytes in the loaded file
    bool codePresent = false;      // the file carries byte code (a CODE chunk)
    int version = 0;               // byte-code version from the header

    // True when [offset, offset + length) lies inside the image.
    bool Contains(uint64_t offset, uint64_t length) const
    {
        return base != nullptr && offset <= size && length <= size - offset;
    }

    bool U32(uint64_t offset, uint32_t* out) const
    {
        if (!Contains(offset, 4)) return false;
        std::memcpy(out, base + offset, 4);
        return true;
    }

    bool I32(uint64_t offset, int32_t* out) const
    {
        if (!Contains(offset, 4)) return false;
        std::memcpy(out, base + offset, 4);
        return true;
    }

    bool F32(uint64_t offset, float* out) const
    {
        if (!Contains(offset, 4)) return false;
        std::memcpy(out, base + offset, 4);
        return true;
    }

    // The NUL-terminated text at offset, or null when the offset is 0, outside
    // the image, or the text runs off its end.
    const char* Text(uint64_t offset) const
    {
        if (offset == 0 || !Contains(offset, 1)) return nullptr;
        const void* end = std::memchr(base + offset, 0, size - offset);
        return end ? reinterpret_cast<const char*>(base + offset) : nullptr;
    }

    // Absolute offset of data inside the image, for chunk bodies handed over by
    // pointer.
    uint64_t OffsetOf(const uint8_t* p) const { return static_cast<uint64_t>(p - base); }
};

// The loaded game file as a chunk image.
ChunkImage ChunkImage_Game();

// Runs a reader of the (data, size, image) form on the chunk at offset of the
// loaded game file; false when the chunk does not lie inside the file.
bool ChunkImage_ReadGameChunk(uint32_t offset, uint32_t size,
                              bool (*reader)(const uint8_t* data, uint32_t size, const ChunkImage& image));
