// The sprite's side of skeleton sprites: the package record, ".json" files, freeing and drawing.
//
// Package record, extended form of kind 2, from +72: skeleton text length, atlas text length,
// PNG length, atlas page width, atlas page height (32-bit each), then from +92 the scrambled
// skeleton text, the scrambled atlas text and the PNG, back to back.
#include "assets/Sprite.h"
#include "assets/skeleton/SkeletonSprite.h"

#include "base/Console.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
constexpr uint32_t SKELETON_RECORD_DATA = 92;
constexpr int SKELETON_FRAME_COUNT = 2147483647;
} // namespace

void CSprite::FreeSkeleton()
{
    delete skeleton;
    skeleton = nullptr;
}

bool CSprite::LoadSkeletonRecord(const CImageView& img, uint32_t at)
{
    uint32_t jsonLength = 0, atlasLength = 0, pngLength = 0;
    int32_t pageWidth = 0, pageHeight = 0;
    if (!img.U32(at + 72, jsonLength) || !img.U32(at + 76, atlasLength) || !img.U32(at + 80, pngLength) ||
        !img.I32(at + 84, pageWidth) || !img.I32(at + 88, pageHeight))
        return false;
    const uint64_t total = uint64_t(jsonLength) + atlasLength + pngLength;
    if (!img.Has(uint64_t(at) + SKELETON_RECORD_DATA, total)) return false;
    kind = SPRITE_SKELETON;
    frameCount = SKELETON_FRAME_COUNT;
    ComputeBoundingRadius();
    // The texts are unscrambled in a copy, so that the loaded image reads the same however
    // often its sprites are read (a restarted game reads them again).
    const uint8_t* from = img.base + at + SKELETON_RECORD_DATA;
    std::vector<uint8_t> bytes(from, from + total);
    auto* s = new CSkeletonSprite();
    std::string reason;
    if (!s->LoadFromData(bytes.data(), jsonLength, atlasLength, pngLength, pageWidth, pageHeight, &reason))
    {
        // The sprite stays a skeleton sprite that draws nothing; the game goes on.
        uint32_t nameAt = 0;
        const char* recordName = img.U32(at, nameAt) ? img.Text(nameAt) : nullptr;
        DebugConsole->Output("Skeleton sprite %s is damaged: %s\n", recordName != nullptr ? recordName : "",
                             reason.c_str());
        delete s;
        return true;
    }
    skeleton = s;
    return true;
}

bool CSprite::LoadSkeletonFile(const char* path)
{
    const size_t n = path != nullptr ? std::strlen(path) : 0;
    if (n <= 4 || strcasecmp(path + n - 5, ".json") != 0) return false;
    auto* s = new CSkeletonSprite();
    if (!s->LoadFromFile(path) || !s->IsValid())
    {
        delete s;
        return false;
    }
    const int keepIndex = index;
    const char* keepName = name;
    Clear();
    index = keepIndex;
    name = keepName;
    kind = SPRITE_SKELETON;
    frameCount = SKELETON_FRAME_COUNT;
    skeleton = s;
    return true;
}

void CSprite::TakeSkeleton(CSprite& loaded)
{
    if (loaded.kind != SPRITE_SKELETON) return;
    FreeSkeleton();
    skeleton = loaded.skeleton;
    loaded.skeleton = nullptr;
    kind = SPRITE_SKELETON;
    frameCount = loaded.frameCount;
}

void CSprite::DrawSkeletonSprite(int frame, float x, float y, float xscale, float yscale, float angle,
                                 uint32_t colour, float alpha) const
{
    if (skeleton != nullptr) skeleton->Draw(frame, x, y, xscale, yscale, angle, colour, alpha);
}
