/*
 * Copies a rectangle of the screen or of a surface into a SpriteGrabPixels: each grab gets a block
 * from a reader that may change the size it was asked for, and Take copies the block and frees it.
 */
#include "assets/ImageGrab.h"

#include "base/MemoryManager.h"
#include "render/Graphics.h"
#include "render/Surface.h"
#include "render/TextureTable.h"

namespace
{
// The surface's texture read back; the rectangle is clipped to the surface so the image
// holds only pixels the surface has.
uint32_t* ReadSurface(int surface, int x, int y, int* width, int* height)
{
    CSurface* s = GR_Surface_Get(surface);
    if (s == nullptr || x < 0 || y < 0 || x >= s->width || y >= s->height) return nullptr;
    // On a surface 100 wide, x = 90 with width 20 is cut to 10.
    if (*width > s->width - x) *width = s->width - x;
    if (*height > s->height - y) *height = s->height - y;
    if (*width <= 0 || *height <= 0) return nullptr;
    return Graphics::ReadTexturePixels(GR_Texture_Get(s->texture), x, y, *width, *height);
}
} // namespace

SurfaceReadRoutine SpriteGrab_SurfaceReader = ReadSurface;

namespace
{
bool Take(uint32_t* block, int w, int h, SpriteGrabPixels* out)
{
    // Without a block, out is left as it was.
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
    // The far corner is passed first, then the near one; width and height may come back changed,
    // so Take uses them and not w and h.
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
