// The vector sprite reader on arbitrary bytes: counts, lengths and indices that do not fit
// must refuse the data, and data that is read must draw every frame (with and without the
// anti-aliasing fringes), answer its collision tests and give its bounds without reading or
// writing outside its arrays. No device is made: drawing writes into the batch's scratch.
#include "assets/Sprite.h"
#include "assets/VectorSprite.h"
#include "render/DrawState.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1u << 20) return 0;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    // The first byte: bit 0 read as from the game data, bit 1 precise, bit 2 anti-aliased.
    const uint8_t flags = data[0];
    CSprite sprite;
    sprite.vectorFromGameData = (flags & 1) != 0;
    sprite.precise = (flags & 2) != 0;
    std::string why;
    if (sprite.LoadVector(data + 1, size - 1, 3, -2, &why))
    {
        sprite.kind = SPRITE_VECTOR;
        VectorSpriteAA = (flags & 4) != 0;
        VectorSpriteAALevel = 0.75f;
        for (int frame : {-1, 0, 1})
            sprite.DrawVector(frame, 3, -2, 10, 20, 1.5f, -0.5f, 30, 0xFFFFFF, 0.5f);
        sprite.DrawVectorTiled(0, 0, 0, 2, 2, 0, 0, 40, 40, 0x00FF00, 1);
        const SpriteRect box = {-4, -4, 40, 40};
        volatile bool sink = sprite.CollisionPoint(3, 0, 0, 1, 1, 0, 2, 2);
        sink = sprite.CollisionRectangle(1, box, 0, 0, 2, 0.5f, 30, box);
        sink = sprite.PreciseCollision(0, box, 0, 0, 1, 1, 0, &sprite, 1, box, 3, 3, 1, 1, 90);
        SpriteRect bounds;
        sink = sprite.VectorFrameBounds(0, &bounds);
        (void)sink;
        VectorSpriteAA = false;
    }
    else if (why.empty())
        __builtin_trap(); // a refusal always says why
    return 0;
}
