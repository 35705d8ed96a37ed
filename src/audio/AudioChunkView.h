// Bounded reads from a package or audio-group image: every offset in the sound chunks comes
// from outside, so each read is checked against the image first.
#pragma once

#include <cstdint>
#include <cstring>

struct AudioChunkView
{
    const uint8_t* base = nullptr;
    uint32_t size = 0;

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
    // The NUL-terminated text at offset; null for 0, outside, or running off the end.
    const char* Text(uint32_t offset) const
    {
        if (offset == 0 || !Contains(offset, 1)) return nullptr;
        return std::memchr(base + offset, 0, size - offset) ? reinterpret_cast<const char*>(base + offset) : nullptr;
    }
    // An offset list {u32 count; count x u32} at [offset, offset + chunkSize): false when the
    // list does not fit in the chunk.
    bool OffsetList(uint32_t offset, uint32_t chunkSize, uint32_t* count) const
    {
        if (!Contains(offset, chunkSize) || chunkSize < 4 || !U32(offset, count)) return false;
        return *count <= (chunkSize - 4) / 4;
    }
};
