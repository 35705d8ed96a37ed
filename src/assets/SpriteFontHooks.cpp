// The sprite table as a sprite font sees it: the routines behind the default font sprite hooks.
#include "assets/SpriteFontHooks.h"

#include "assets/Sprite.h"
#include "render/TextureTable.h"

namespace
{
bool Exists(int sprite)
{
    return Sprite_Exists(sprite);
}

int FrameCount(int sprite)
{
    const CSprite* s = Sprite_Get(sprite);
    return s != nullptr ? s->frameCount : 0;
}

int Width(int sprite)
{
    const CSprite* s = Sprite_Get(sprite);
    return s != nullptr ? s->width : 0;
}

int Height(int sprite)
{
    const CSprite* s = Sprite_Get(sprite);
    return s != nullptr ? s->height : 0;
}

// Package frames span their trimmed target rectangle; run-time frames span their non-clear
// pixels (right exclusive, so a glyph advances by its ink width); vector frames their stored
// bounds. A blank frame keeps the full width the caller passed in.
void FrameExtent(int sprite, int frame, int* left, int* right)
{
    const CSprite* s = Sprite_Get(sprite);
    if (s == nullptr || s->frameCount <= 0) return;
    SpriteRect bounds;
    if (s->kind == SPRITE_VECTOR)
    {
        if (!s->VectorFrameBounds(s->WrapFrame(frame), &bounds)) return;
        *left = bounds.left;
        *right = bounds.right;
        return;
    }
    TexturePageEntry e;
    if (s->HoldsPackageEntries())
    {
        if (!s->FrameEntry(frame, &e)) return;
        *left = e.targetX;
        *right = e.targetX + e.targetWidth;
        return;
    }
    SpritePixels image;
    int l = 0, t = 0, r = 0, b = 0;
    if (!s->GetFrameImage(s->WrapFrame(frame), &image) || !image.OpaqueBounds(&l, &t, &r, &b)) return;
    *left = l;
    *right = r + 1;
}

void Draw(int sprite, int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
          float alpha)
{
    if (const CSprite* s = Sprite_Get(sprite)) s->Draw(frame, x, y, xscale, yscale, angle, colour, alpha);
}

void DrawGeneral(int sprite, int frame, float left, float top, float width, float height, float x, float y,
                 float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                 float alpha)
{
    if (const CSprite* s = Sprite_Get(sprite))
        s->DrawGeneral(frame, left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}
} // namespace

FontSpriteHooks SpriteFont_TableHooks()
{
    FontSpriteHooks h;
    h.exists = Exists;
    h.frameCount = FrameCount;
    h.width = Width;
    h.height = Height;
    h.frameExtent = FrameExtent;
    h.draw = Draw;
    h.drawGeneral = DrawGeneral;
    return h;
}
