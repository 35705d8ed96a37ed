// Sprite drawing: frame choice, culling by the bounding radius against the view being
// drawn, and the hand-over to the textured-quad drawers.
#include "assets/Sprite.h"
#include "assets/SpriteDraw.h"

#include "base/Console.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/TextureDraw.h"
#include "runtime/Profiler.h"

#include <cmath>

namespace
{
// Reads both flags afresh at each call, so a draw sees the projection in force at that moment. The
// values fill SpriteDrawContext by position, so their order must match its fields.
SpriteDrawContext RenderContext()
{
    return {GR_3D_Mode, GameOrthoProjection};
}

// Tests the square of half-size r around (x, y) against the view. The comparisons are strict, so a
// sprite that just touches an edge is still drawn: with v.left 0 and r 10, x = -10 stays and x =
// -11 is dropped. r must not be negative, or the square would shrink; callers pass scaled radii
// through fabs.
bool Culled(double x, double y, float r)
{
    const ViewBounds& v = VisibleArea;
    return x + r < v.left || x - r > v.right || y + r < v.top || y - r > v.bottom;
}

// Only prints; the caller carries on without the sprite. The name may be null, which %s must not
// be given.
void Failed(const CSprite& s)
{
    DebugConsole->Output("Error attempting to draw sprite %s\n", s.name != nullptr ? s.name : "");
}

// Works in double with the single-precision value of pi, then narrows, so 180 degrees gives
// exactly the float pi.
float Radians(float degrees)
{
    return static_cast<float>(double(degrees) * 3.1415927410125732 / 180.0);
}

// Shared by Draw and DrawStretched. False means the frame has no entry or the drawer refused it,
// and the caller then reports it through Failed. The angle is in radians here.
bool DrawOwnExt(const CSprite& s, int frame, float xo, float yo, float x, float y, float xs, float ys,
                float rad, uint32_t colour, float alpha)
{
    TexturePageEntry e;
    if (!s.FrameEntry(frame, &e)) return false;
    // Package frames are drawn through their entry on a texture page. A run-time frame has a
    // texture to itself, so only the texture id of its entry is used.
    if (s.HoldsPackageEntries())
        return GR_Texture_Draw_Page_Ext(&e, xo, yo, x, y, xs, ys, rad, colour, alpha);
    return GR_Texture_Draw_Ext(e.texture, xo, yo, x, y, xs, ys, rad, colour, alpha);
}
} // namespace

// Called through on each culled draw, so it must never be null; a replacement has to be a complete
// function, not an empty slot.
SpriteDrawContext (*SpriteDraw_Context)() = RenderContext;

// Skeleton sprites leave before the frame count is looked at and get the frame number unwrapped.
// The other kinds need frameCount above 0 before WrapFrame, and a kind that is neither bitmap nor
// vector draws nothing.
void CSprite::Draw(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) const
{
    if (kind == SPRITE_SKELETON) return DrawSkeletonSprite(frame, x, y, xscale, yscale, angle, colour, alpha);
    if (frameCount <= 0 || (kind != SPRITE_BITMAP && kind != SPRITE_VECTOR)) return;
    const int f = WrapFrame(frame);
    const SpriteDrawContext ctx = SpriteDraw_Context();
    ProfileScope scope(PROFILE_SpriteDraw);
    if (!ctx.mode3D && !ctx.gameOrthoProjection)
    {
        // The larger of the two scaled radii serves both axes, so the test holds at any rotation.
        // fabs is needed because a negative scale mirrors the sprite: radius 10 with scales -3 and
        // 2 gives 30.
        const float r = std::max(std::fabs(static_cast<float>(boundingRadius * xscale)),
                                 std::fabs(static_cast<float>(boundingRadius * yscale)));
        if (Culled(x, y, r)) return;
    }
    // DrawVector takes the angle in degrees as it came, while the quad drawers below get radians.
    if (kind == SPRITE_VECTOR)
        return DrawVector(f, static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y, xscale, yscale,
                          angle, colour, alpha);
    if (!DrawOwnExt(*this, f, static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y, xscale, yscale,
                    Radians(angle), colour, alpha))
        Failed(*this);
}

// Draws at scale 1, angle 0 and full alpha, so the plain radius is enough for culling and no
// trigonometry is needed.
void CSprite::DrawSimple(int frame, float x, float y) const
{
    if (kind == SPRITE_SKELETON) return DrawSkeletonSprite(frame, x, y, 1, 1, 0, 0xFFFFFFFFu, 1);
    if (frameCount <= 0 || (kind != SPRITE_BITMAP && kind != SPRITE_VECTOR)) return;
    const int f = WrapFrame(frame);
    const SpriteDrawContext ctx = SpriteDraw_Context();
    // The view bounds say nothing about what a 3-D projection, the game's own projection or
    // a surface shows: no culling there.
    if (!ctx.mode3D && !ctx.gameOrthoProjection && Graphics::RenderTargetDepth() == 0 &&
        Culled(x, y, static_cast<float>(boundingRadius)))
        return;
    ProfileScope scope(PROFILE_SpriteDrawSimple);
    if (kind == SPRITE_VECTOR)
        return DrawVector(f, static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y, 1, 1, 0,
                          0xFFFFFFFFu, 1);
    TexturePageEntry e;
    bool ok = FrameEntry(f, &e);
    // These drawers take no origin, so it is subtracted here: x = 100 with an xOrigin of 16 puts
    // the left edge at 84. The Ext drawers get the origin separately because they scale and rotate
    // about it.
    if (ok)
        ok = HoldsPackageEntries() ? GR_Texture_Draw_Page(&e, x - xOrigin, y - yOrigin)
                                   : GR_Texture_Draw(e.texture, x - xOrigin, y - yOrigin);
    if (!ok) Failed(*this);
}

// Bitmap sprites only, and without culling. The sprite's origin plays no part: x and y are passed
// on as they are.
void CSprite::DrawPart(int frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) const
{
    if (frameCount <= 0 || kind != SPRITE_BITMAP) return;
    TexturePageEntry e;
    bool ok = FrameEntry(WrapFrame(frame), &e);
    if (ok)
        ok = HoldsPackageEntries()
                 ? GR_Texture_Draw_Page_Part(&e, left, top, w, h, x, y, xscale, yscale, colour, alpha)
                 : GR_Texture_Draw_Part(e.texture, left, top, w, h, x, y, xscale, yscale, colour, alpha);
    if (!ok) Failed(*this);
}

void CSprite::DrawGeneral(int frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) const
{
    if (frameCount <= 0 || kind != SPRITE_BITMAP) return;
    const SpriteDrawContext ctx = SpriteDraw_Context();
    // VisibleArea describes neither a surface nor the game's own projection, so in both cases the
    // draw goes ahead untested.
    if (!ctx.gameOrthoProjection && Graphics::RenderTargetDepth() == 0)
    {
        const ViewBounds& v = VisibleArea;
        // Each axis is widened by its own scale, unlike in Draw: radius 10 with scales 3 and 1
        // gives 30 across and 10 down.
        const float rx = std::fabs(static_cast<float>(boundingRadius * xscale));
        const float ry = std::fabs(static_cast<float>(boundingRadius * yscale));
        if (double(x) + rx < v.left || double(x) - rx > v.right || double(y) + ry < v.top ||
            double(y) - ry > v.bottom)
            return;
    }
    TexturePageEntry e;
    bool ok = FrameEntry(WrapFrame(frame), &e);
    const float rad = Radians(angle);
    if (ok)
        ok = HoldsPackageEntries() ? GR_Texture_Draw_Page_General(&e, left, top, w, h, x, y, xscale, yscale,
                                                                  rad, c1, c2, c3, c4, alpha)
                                   : GR_Texture_Draw_General(e.texture, left, top, w, h, x, y, xscale, yscale,
                                                             rad, c1, c2, c3, c4, alpha);
    if (!ok) Failed(*this);
}

void CSprite::DrawStretched(int frame, float x, float y, float w, float h, uint32_t colour, float alpha) const
{
    if (frameCount <= 0 || (kind != SPRITE_BITMAP && kind != SPRITE_VECTOR)) return;
    // A target size of zero or less draws nothing, so stretching cannot mirror. The checks on
    // width and height keep the divisions below from dividing by zero.
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    // The target size becomes a scale: a 32 pixel wide sprite stretched to 48 gets 1.5. The origin
    // is passed as 0, 0, so x and y name the top-left corner.
    const float xs = w / static_cast<float>(width), ys = h / static_cast<float>(height);
    if (kind == SPRITE_VECTOR) return DrawVector(WrapFrame(frame), 0, 0, x, y, xs, ys, 0, colour, alpha);
    if (!DrawOwnExt(*this, WrapFrame(frame), 0, 0, x, y, xs, ys, 0, colour, alpha)) Failed(*this);
}

void CSprite::DrawTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float regionLeft, float regionTop, float regionWidth, float regionHeight,
                        uint32_t colour, float alpha) const
{
    // The vector tiler has no htiled and vtiled parameters, so these flags only affect bitmap
    // sprites.
    if (frameCount > 0 && kind == SPRITE_VECTOR)
        return DrawVectorTiled(WrapFrame(frame), x, y, xscale, yscale, regionLeft, regionTop, regionWidth,
                               regionHeight, colour, alpha);
    if (frameCount <= 0 || kind != SPRITE_BITMAP) return;
    TexturePageEntry e;
    bool ok = FrameEntry(WrapFrame(frame), &e);
    const float xo = static_cast<float>(xOrigin), yo = static_cast<float>(yOrigin);
    if (ok)
        ok = HoldsPackageEntries()
                 ? GR_Texture_Draw_Page_Tiled(&e, xo, yo, x, y, xscale, yscale, htiled, vtiled, regionLeft,
                                              regionTop, regionWidth, regionHeight, colour, alpha)
                 : GR_Texture_Draw_Tiled(e.texture, xo, yo, x, y, xscale, yscale, htiled, vtiled, regionLeft,
                                         regionTop, regionWidth, regionHeight, colour, alpha);
    if (!ok) Failed(*this);
}

void CSprite::DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, uint32_t colour, float alpha) const
{
    if (frameCount <= 0 || kind != SPRITE_BITMAP) return;
    TexturePageEntry e;
    // This drawer takes the entry itself, so package and run-time frames share one path.
    // FrameEntry must come first, since e is only filled when it succeeds.
    if (!FrameEntry(WrapFrame(frame), &e) ||
        !GR_Texture_Draw_Pos(&e, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha))
        Failed(*this);
}
