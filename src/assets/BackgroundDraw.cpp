// Background drawing: the background's entry (package) or own texture handed to the
// textured-quad drawers.
#include "assets/Background.h"

#include "render/DrawState.h"
#include "render/TextureDraw.h"

namespace
{
// The constant is pi rounded to a float, but the sum is done in double and rounded once at the
// end. 180 degrees gives that float pi again, and 90 gives about 1.5708.
float Radians(float degrees)
{
    return static_cast<float>(double(degrees) * 3.1415927410125732 / 180.0);
}
} // namespace

// The pattern of all the drawers here: Entry decides whether there is anything to draw, and then
// packageEntry picks the route. A package background passes the entry it has just read; an own one
// passes its texture handle, and the entry served only as the check.
bool CBackground::Draw(float x, float y) const
{
    TexturePageEntry e;
    if (!Entry(&e)) return false;
    return packageEntry != 0 ? GR_Texture_Draw_Page(&e, x, y) : GR_Texture_Draw(texture, x, y);
}

bool CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                          float alpha) const
{
    TexturePageEntry e;
    if (!Entry(&e)) return false;
    // Callers give degrees, while the quad drawers below are handed radians.
    const float rad = Radians(angle);
    return packageEntry != 0 ? GR_Texture_Draw_Page_Ext(&e, 0, 0, x, y, xscale, yscale, rad, colour, alpha)
                             : GR_Texture_Draw_Ext(texture, 0, 0, x, y, xscale, yscale, rad, colour, alpha);
}

bool CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) const
{
    // Sizes of zero or less draw nothing. The background's own size is tested too, because it is
    // the divisor below.
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return false;
    TexturePageEntry e;
    if (!Entry(&e)) return false;
    // Turns the wanted size into scales: a 100 x 50 background drawn at 200 x 25 gets 2 and 0.5.
    const float xs = w / static_cast<float>(width), ys = h / static_cast<float>(height);
    return packageEntry != 0 ? GR_Texture_Draw_Page_Ext(&e, 0, 0, x, y, xs, ys, 0, colour, alpha)
                             : GR_Texture_Draw_Ext(texture, 0, 0, x, y, xs, ys, 0, colour, alpha);
}

// The part's left, top, w and h are passed on without clipping here; x and y say where it is
// drawn.
bool CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) const
{
    TexturePageEntry e;
    if (!Entry(&e)) return false;
    return packageEntry != 0
               ? GR_Texture_Draw_Page_Part(&e, left, top, w, h, x, y, xscale, yscale, colour, alpha)
               : GR_Texture_Draw_Part(texture, left, top, w, h, x, y, xscale, yscale, colour, alpha);
}

// The four colours are handed on in the order given, so the corner each belongs to is settled by
// the quad drawer.
bool CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) const
{
    TexturePageEntry e;
    if (!Entry(&e)) return false;
    const float rad = Radians(angle);
    return packageEntry != 0 ? GR_Texture_Draw_Page_General(&e, left, top, w, h, x, y, xscale, yscale, rad,
                                                            c1, c2, c3, c4, alpha)
                             : GR_Texture_Draw_General(texture, left, top, w, h, x, y, xscale, yscale, rad,
                                                       c1, c2, c3, c4, alpha);
}

// Tiling is left to the quad drawer, which gets the region and a separate switch for each
// direction.
bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                            float regionLeft, float regionTop, float regionWidth, float regionHeight,
                            uint32_t colour, float alpha) const
{
    TexturePageEntry e;
    if (!Entry(&e)) return false;
    return packageEntry != 0
               ? GR_Texture_Draw_Page_Tiled(&e, 0, 0, x, y, xscale, yscale, htiled, vtiled, regionLeft,
                                            regionTop, regionWidth, regionHeight, colour, alpha)
               : GR_Texture_Draw_Tiled(texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, regionLeft,
                                       regionTop, regionWidth, regionHeight, colour, alpha);
}
