// Pixel read-back from the screen, targets and textures, and copies between them.
#include "base/MemoryManager.h"
#include "render/Device.h"
#include "render/Graphics.h"
#include "render/ImageCodec.h"
#include "render/Texture.h"

namespace
{
// The product is taken in size_t, so a large picture does not overflow int. The caller owns the
// block and gives it back with MemoryManager::Free.
uint32_t* NewBlock(int w, int h)
{
    return static_cast<uint32_t*>(
        MemoryManager::Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, __FILE__, __LINE__, true));
}
} // namespace

// Reads the current render target, or the back buffer when none is set. *width and *height go in
// as the wanted size and come out as the size read, which is also the row length of the block. The
// caller frees the block; null means no device, an empty area or a failed read.
uint32_t* Graphics::ReadScreenPixels(int clipWidth, int clipHeight, int x, int y, int* width, int* height)
{
    CDevice* d = Graphics_Device();
    // Shapes still waiting in the batch must be drawn first, or the pixels read would lack them.
    FlushBatch();
    if (d == nullptr) return nullptr;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    int w = *width, h = *height;
    if (x + w > clipWidth) w = clipWidth - x;
    if (y + h > clipHeight) h = clipHeight - y;
    if (w <= 0 || h <= 0) return nullptr;
    // The caller's clip size may exceed the surface being read, so the area is cut again: x = 700
    // and w = 200 on a target 800 wide leave w = 100.
    TextureRecord* target = CurrentRenderTarget(0);
    int sw = target != nullptr ? target->Width() : d->BackBufferWidth();
    int sh = target != nullptr ? target->Height() : d->BackBufferHeight();
    if (x + w > sw) w = sw - x;
    if (y + h > sh) h = sh - y;
    if (w <= 0 || h <= 0) return nullptr;
    *width = w;
    *height = h;
    uint32_t* block = NewBlock(w, h);
    if (!d->ReadPixels(target != nullptr ? target->texture : 0, x, y, w, h, block))
    {
        MemoryManager::Free(block);
        return nullptr;
    }
    return block;
}

// The block is w x h even where the texture covers less: the clipped part, cw x ch, sits at its
// top left with rows w apart, and the rest stays as NewBlock delivered it. The caller frees it.
uint32_t* Graphics::ReadTexturePixels(TextureRecord* r, int x, int y, int w, int h)
{
    CDevice* d = Graphics_Device();
    FlushBatch();
    if (d == nullptr || r == nullptr || r->texture == 0) return nullptr;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (w <= 0 || h <= 0) return nullptr;
    int cw = w < r->Width() - x ? w : r->Width() - x;
    int ch = h < r->Height() - y ? h : r->Height() - y;
    if (cw <= 0 || ch <= 0) return nullptr;
    uint32_t* block = NewBlock(w, h);
    if (r->cpuCopy != nullptr && (r->flags & TEXFLAG_TARGET) == 0 && r->kind == TEXKIND_A8R8G8B8)
    {
        // The CPU copy holds what was uploaded.
        const uint32_t* src = reinterpret_cast<const uint32_t*>(r->cpuCopy);
        for (int row = 0; row < ch; ++row)
            for (int col = 0; col < cw; ++col)
                block[static_cast<size_t>(row) * w + col] =
                    src[static_cast<size_t>(y + row) * r->Width() + x + col];
        return block;
    }
    // The device fills rows of cw pixels. If the width was clipped, they go to a block of their
    // own and are then spread to rows of w; a clipped height alone needs no second block.
    uint32_t* part = cw == w ? block : NewBlock(cw, ch);
    bool ok = d->ReadPixels(r->texture, x, y, cw, ch, part);
    if (ok && part != block)
        for (int row = 0; row < ch; ++row)
            for (int col = 0; col < cw; ++col)
                block[static_cast<size_t>(row) * w + col] = part[static_cast<size_t>(row) * cw + col];
    if (part != block) MemoryManager::Free(part);
    if (!ok)
    {
        MemoryManager::Free(block);
        return nullptr;
    }
    return block;
}

// Cuts the rectangle to both textures, moving source and destination together so that pixels keep
// their places. With sx = -3, dx = 5 and w = 10 the copy becomes sx = 0, dx = 8, w = 7.
void Graphics::CopyTextureRect(TextureRecord* dst, int dx, int dy, TextureRecord* src, int sx, int sy, int w,
                               int h)
{
    CDevice* d = Graphics_Device();
    FlushBatch();
    if (d == nullptr || dst == nullptr || src == nullptr) return;
    if (sx < 0)
    {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0)
    {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (dx < 0)
    {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0)
    {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    // The far edges are cut last because these tests need the final origins and the already
    // reduced size.
    if (dx + w > dst->Width()) w = dst->Width() - dx;
    if (dy + h > dst->Height()) h = dst->Height() - dy;
    if (sx + w > src->Width()) w = src->Width() - sx;
    if (sy + h > src->Height()) h = src->Height() - sy;
    if (w <= 0 || h <= 0) return;
    d->CopyRect(dst->texture, dx, dy, src->texture, sx, sy, w, h);
    dst->flags |= TEXFLAG_RESOLVE;
}

// Returns the pixel with red and blue exchanged and the other two bytes kept: 0xFF112233 becomes
// 0xFF332211. A point that cannot be read gives 0.
uint32_t GR_D3D_Get_Pixel(int x, int y)
{
    int w = 1, h = 1;
    uint32_t* p = Graphics::ReadScreenPixels(Display.screenWidth, Display.screenHeight, x, y, &w, &h);
    if (p == nullptr) return 0;
    uint32_t c = p[0];
    MemoryManager::Free(p);
    return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}

namespace
{
// Parts left of or above the screen shrink the picture: x = -10 with w = 100 saves 90 columns from
// x = 0. ReadScreenPixels may reduce w and h further, and the steps after it use those reduced
// values.
bool SaveScreenPart(const char* name, int x, int y, int w, int h, bool opaque)
{
    int bw = Display.backBufferWidth, bh = Display.backBufferHeight;
    if (x < 0)
    {
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        y = 0;
    }
    if (x + w > bw) w = bw - x;
    if (y + h > bh) h = bh - y;
    if (w < 1 || h < 1) return false;
    uint32_t* pixels = Graphics::ReadScreenPixels(bw, bh, x, y, &w, &h);
    if (pixels == nullptr) return false;
    Bitmap_SwapRedBlue(pixels, w, h);
    if (opaque) Bitmap_SetOpaque(pixels, w, h);
    bool ok = write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), w, h);
    MemoryManager::Free(pixels);
    return ok;
}
} // namespace

bool GR_Screen_Save_Part(const char* name, int x, int y, int w, int h)
{
    return SaveScreenPart(name, x, y, w, h, true);
}

bool GR_Screen_Save_Keep_Alpha(const char* name)
{
    return SaveScreenPart(name, 0, 0, Display.backBufferWidth, Display.backBufferHeight, false);
}

bool GR_Screen_Save(const char* name)
{
    return GR_Screen_Save_Part(name, 0, 0, Display.backBufferWidth, Display.backBufferHeight);
}
