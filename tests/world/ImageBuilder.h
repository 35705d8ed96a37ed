// Builds small game-data images by hand for the chunk reader tests: words are
// appended little-endian and offsets are absolute from the start of the image.
#pragma once

#include "data/package/GameImage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ImageBuilder
{
  public:
    ImageBuilder() { bytes.resize(8, 0); } // offset 0 stays "none"

    uint32_t Here() const { return static_cast<uint32_t>(bytes.size()); }

    uint32_t U32(uint32_t v)
    {
        uint32_t at = Here();
        bytes.resize(at + 4);
        std::memcpy(&bytes[at], &v, 4);
        return at;
    }
    uint32_t I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    uint32_t F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    void Patch(uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    uint32_t Text(const std::string& s)
    {
        uint32_t at = Here();
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        while (bytes.size() % 4)
            bytes.push_back(0);
        return at;
    }
    // A list {count; offsets} of the given offsets.
    uint32_t List(const std::vector<uint32_t>& offsets)
    {
        uint32_t at = U32(static_cast<uint32_t>(offsets.size()));
        for (uint32_t o : offsets)
            U32(o);
        return at;
    }
    CImageView Image(bool codePresent, int version) const
    {
        CImageView img;
        img.base = bytes.data();
        img.size = bytes.size();
        img.codePresent = codePresent;
        img.version = version;
        return img;
    }
    const uint8_t* At(uint32_t offset) const { return bytes.data() + offset; }

    std::vector<uint8_t> bytes;
};
