// The one bounded view of a loaded package image (the game file or a side file).
//
// The image is outside input: every offset in it comes from the file, so every read
// checks offset and length against the image first and says whether the bytes were
// there. Offsets are 64-bit so that offset + length never wraps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct CImageView
{
    const uint8_t* base = nullptr;
    uint64_t size = 0;
    bool codePresent = false; // the package carries byte code (a CODE chunk)
    int version = 0;          // byte-code version from the header

    CImageView() = default;
    CImageView(const uint8_t* b, uint64_t s) : base(b), size(s) {}
    CImageView(const uint8_t* b, uint64_t s, bool code, int v)
        : base(b), size(s), codePresent(code), version(v)
    {
    }

    // The length bytes at offset lie inside the image.
    bool Has(uint64_t offset, uint64_t length) const
    {
        return base != nullptr && offset <= size && length <= size - offset;
    }
    bool U32(uint64_t offset, uint32_t& out) const { return Read(offset, &out, 4); }
    bool I32(uint64_t offset, int32_t& out) const { return Read(offset, &out, 4); }
    bool F32(uint64_t offset, float& out) const { return Read(offset, &out, 4); }
    bool I16(uint64_t offset, int16_t& out) const { return Read(offset, &out, 2); }
    // Unchecked forms for offsets already checked with Has.
    uint32_t U32At(uint64_t offset) const
    {
        uint32_t v;
        std::memcpy(&v, base + offset, 4);
        return v;
    }
    int32_t I32At(uint64_t offset) const { return static_cast<int32_t>(U32At(offset)); }
    // The zero-terminated text at offset, or null when the offset is 0, lies outside
    // the image or the text has no terminator inside it.
    const char* Text(uint64_t offset) const
    {
        if (offset == 0 || !Has(offset, 1)) return nullptr;
        const void* end = std::memchr(base + offset, 0, size - offset);
        return end != nullptr ? reinterpret_cast<const char*>(base + offset) : nullptr;
    }
    // An offset list {u32 count; count x u32} at [offset, offset + chunkSize): false when the
    // list does not fit in the chunk.
    bool OffsetList(uint64_t offset, uint32_t chunkSize, uint32_t& count) const
    {
        if (!Has(offset, chunkSize) || chunkSize < 4 || !U32(offset, count)) return false;
        return count <= (chunkSize - 4) / 4;
    }
    // Absolute offset of data inside the image, for chunk bodies handed over by pointer.
    uint64_t OffsetOf(const uint8_t* p) const { return static_cast<uint64_t>(p - base); }

  private:
    bool Read(uint64_t offset, void* out, uint64_t length) const
    {
        if (!Has(offset, length)) return false;
        std::memcpy(out, base + offset, length);
        return true;
    }
};
