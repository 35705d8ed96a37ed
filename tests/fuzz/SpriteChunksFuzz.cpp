// The sprite and background chunk readers on arbitrary bytes: records, frame lists and
// packed masks must be refused when they do not fit, and every sprite read must answer
// its collision tests and frame lookups without reading outside the image.
#include "app/GameData.h"
#include "assets/Background.h"
#include "assets/Sprite.h"
#include "base/MemoryManager.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1u << 20) return 0;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    // The first byte picks the chunk: SPRT or BGND.
    const bool sprites = (data[0] & 1) == 0;
    ++data;
    --size;
    const uint32_t total = static_cast<uint32_t>(16 + size);
    uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(total));
    const uint32_t body = total - 8, chunkSize = static_cast<uint32_t>(size);
    std::memcpy(image, "FORM", 4);
    std::memcpy(image + 4, &body, 4);
    std::memcpy(image + 8, sprites ? "SPRT" : "BGND", 4);
    std::memcpy(image + 12, &chunkSize, 4);
    if (size > 0) std::memcpy(image + 16, data, size);
    std::string error;
    if (GameData_SetImage(image, total, error))
    {
        if (sprites && Sprite_LoadChunk(16, chunkSize))
            for (int i = 0; i < Sprite_Count(); ++i)
                if (const CSprite* s = Sprite_Get(i))
                {
                    TexturePageEntry e;
                    volatile bool sink = s->FrameEntry(-1, &e);
                    const SpriteRect box = {-4, -4, 40, 40};
                    sink = s->CollisionPoint(3, 0, 0, 1, 1, 0, 2, 2);
                    sink = s->CollisionRectangle(1, box, 0, 0, 2, 0.5f, 30, box);
                    sink = s->CollisionEllipse(0, box, 0, 0, 1, 1, 0, {0, 0, 1, 9});
                    sink = s->CollisionLine(0, box, 0, 0, -1, 1, 45, 0, 0, 30, 7);
                    sink = s->PreciseCollision(0, box, 0, 0, 1, 1, 0, s, 1, box, 3, 3, 1, 1, 90);
                    (void)sink;
                }
        if (!sprites && Background_LoadChunk(16, chunkSize))
            for (int i = 0; i < Background_Count(); ++i)
                if (const CBackground* b = Background_Get(i))
                {
                    TexturePageEntry e;
                    volatile bool sink = b->Entry(&e);
                    (void)sink;
                }
    }
    Sprite_Clear();
    Background_Clear();
    GameData_Free();
    return 0;
}
