#include "assets/ImageGrab.h"

#include "base/MemoryManager.h"
#include "render/Graphics.h"

SurfaceReadRoutine SpriteGrab_SurfaceReader = nullptr;

namespace
{
bool Take(uint32_t* block, int w, int h, SpriteGrabPixels* out)
{
    if (block == nullptr) return false;
    out->width = w;
    out->height = h;
    out->pixels.assign(block, block + static_cast<size_t>(w) * static_cast<size_t>(h));
    MemoryManager::Free(block);
    return w > 0 && h > 0;
}
} // namespace

bool SpriteGrab_Screen(int x, int y, int w, int h, SpriteGrabPixels* out)
{
    if (w <= 0 || h <= 0) return false;
    int width = w, height = h;
    uint32_t* block = Graphics::ReadScreenPixels(x + w, y + h, x, y, &width, &height);
    return Take(block, width, height, out);
}

bool SpriteGrab_Surface(int surface, int x, int y, int w, int h, SpriteGrabPixels* out)
{
    if (SpriteGrab_SurfaceReader == nullptr || w <= 0 || h <= 0) return false;
    int width = w, height = h;
    uint32_t* block = SpriteGrab_SurfaceReader(surface, x, y, &width, &height);
    return Take(block, width, height, out);
}
