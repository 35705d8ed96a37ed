// Bounds-checked reads from a loaded data image (the game file or a side file).
// The image is outside input: every read says whether the bytes were there.
#pragma once

#include <cstdint>
#include <cstring>

struct CImageView
{
    const uint8_t* base = nullptr;
    uint32_t size = 0;

    CImageView() = default;
    CImageView(const uint8_t* b, uint32_t s) : base(b), size(s) {}

    // The length bytes at offset lie inside the image.
    bool Has(uint32_t offset, uint32_t length) const { return offset <= size && length <= size - offset; }
    bool U32(uint32_t offset, uint32_t& out) const
    {
        if (!Has(offset, 4)) return false;
        std::memcpy(&out, base + offset, 4);
        return true;
    }
    bool I32(uint32_t offset, int32_t& out) const
    {
        if (!Has(offset, 4)) return false;
        std::memcpy(&out, base + offset, 4);
        return true;
    }
    bool I16(uint32_t offset, int16_t& out) const
    {
        if (!Has(offset, 2)) return false;
        std::memcpy(&out, base + offset, 2);
        return true;
    }
    // Unchecked forms for offsets already checked with Has.
    uint32_t U32At(uint32_t offset) const
    {
        uint32_t v;
        std::memcpy(&v, base + offset, 4);
        return v;
    }
    int32_t I32At(uint32_t offset) const { return static_cast<int32_t>(U32At(offset)); }
    // The zero-terminated text at offset, or null when the offset is 0, lies outside
    // the image or the text has no terminator inside it.
    const char* Text(uint32_t offset) const
    {
        if (offset == 0 || offset >= size) return nullptr;
        const void* end = std::memchr(base + offset, 0, size - offset);
        return end != nullptr ? reinterpret_cast<const char*>(base + offset) : nullptr;
    }
};
