/*
 * Turns requests to draw a texture, or an image on a texture page, into textured quads in the
 * vertex batch of Graphics. A drawer looks up its texture entry, returning false if there is none,
 * then works out four corners in view units and the matching texture coordinates, and writes four
 * vertices per quad into memory from AllocVerts. Page drawers also allow for trimmed margins and
 * for images stored at another scale than they are drawn. DrawDepth, DrawColour, CornerIdSwitch
 * and VisibleArea are read at the time of the call, so they must be set before it.
 */
#include "render/TextureDraw.h"

#include "render/Colour.h"
#include "render/Device.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/TextureTable.h"

#include <cmath>

namespace
{
constexpr int KIND_FAN = 6;

struct QuadVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The AllocVerts calls pass the stride as a plain 24 and the code then steps by QuadVertex, so the
// two must agree.
static_assert(sizeof(QuadVertex) == 24);

struct Point
{
    float x, y;
};

// Corner numbers of the standard order: top-left, top-right, bottom-right, bottom-left.
constexpr uint32_t CornerBits[4] = {0x00000u, 0x00001u, 0x10000u, 0x10001u};

// Hides the corner number in bits 0 and 16, the lowest bits of two colour bytes, so those bytes
// change by at most one step. White 0xFFFFFFFF at corner 2 becomes 0xFFFFFFFE.
inline uint32_t WithCorner(uint32_t colour, int corner)
{
    return (colour & ~0x10001u) | CornerBits[corner];
}

// Takes just the alpha byte from DrawColour: 0x80123456 gives 0x80FFFFFF, so the texture keeps its
// own colours.
inline uint32_t WhiteWithDrawAlpha()
{
    return (DrawColour & 0xFF000000u) | 0xFFFFFFu;
}

inline uint32_t RoundedARGB(uint32_t colour, float alpha)
{
    return GR_Device_Colour(colour, Colour_AlphaByteRounded(alpha));
}

inline void Put(QuadVertex* v, Point p, uint32_t colour, float u, float tv)
{
    v->x = p.x;
    v->y = p.y;
    v->z = DrawDepth;
    v->colour = colour;
    v->u = u;
    v->v = tv;
}

// Texture coordinates of the corners: (u0, v0) top-left to (u1, v1) bottom-right.
struct UV
{
    float u0, v0, u1, v1;
};

// Four vertices top-left, top-right, bottom-right, bottom-left, drawn as the triangles
// (top-left, top-right, bottom-right) and (bottom-right, bottom-left, top-left).
void EmitList(TextureRecord* texture, const Point c[4], const UV& t, const uint32_t colours[4], bool ids)
{
    QuadVertex* v = static_cast<QuadVertex*>(Graphics::AllocVerts(DPRIM_QUADLIST, texture, 24, 4));
    uint32_t k[4];
    // The corner number follows the vertex position in the quad, so callers must pass corners in
    // the standard order even when they are turned or mirrored.
    for (int i = 0; i < 4; ++i)
        k[i] = ids ? WithCorner(colours[i], i) : colours[i];
    Put(v + 0, c[0], k[0], t.u0, t.v0);
    Put(v + 1, c[1], k[1], t.u1, t.v0);
    Put(v + 2, c[2], k[2], t.u1, t.v1);
    Put(v + 3, c[3], k[3], t.u0, t.v1);
}

void EmitList(TextureRecord* texture, const Point c[4], const UV& t, uint32_t colour, bool ids)
{
    const uint32_t colours[4] = {colour, colour, colour, colour};
    EmitList(texture, c, t, colours, ids);
}

// Four vertices top-left, top-right, bottom-right, bottom-left; a fan is never joined.
void EmitFan(TextureRecord* texture, const Point c[4], const UV& t, const uint32_t colours[4])
{
    QuadVertex* v = static_cast<QuadVertex*>(Graphics::AllocVerts(KIND_FAN, texture, 24, 4));
    Put(v + 0, c[0], colours[0], t.u0, t.v0);
    Put(v + 1, c[1], colours[1], t.u1, t.v0);
    Put(v + 2, c[2], colours[2], t.u1, t.v1);
    Put(v + 3, c[3], colours[3], t.u0, t.v1);
}

void EmitFan(TextureRecord* texture, const Point c[4], const UV& t, uint32_t colour)
{
    const uint32_t colours[4] = {colour, colour, colour, colour};
    EmitFan(texture, c, t, colours);
}

// Fills the corners in the order the emitters expect. A negative scale makes right smaller than
// left, which mirrors the image because the texture coordinates stay with their corners.
void Box(Point c[4], float left, float top, float right, float bottom)
{
    c[0] = {left, top};
    c[1] = {right, top};
    c[2] = {right, bottom};
    c[3] = {left, bottom};
}

// Local corners placed about (x, y), turned by the angle unless it is below the threshold.
void Place(Point c[4], float x, float y, float angle, float threshold)
{
    // A threshold of 0 can't be met, so such callers get the full rotation whatever the angle.
    if (std::fabs(angle) < threshold)
    {
        for (int i = 0; i < 4; ++i)
            c[i] = {x + c[i].x, y + c[i].y};
        return;
    }
    // The angle is in radians and y grows downward, so positive angles turn anticlockwise on
    // screen. A corner at (10, 0) turned a quarter goes to (x, y - 10).
    float ca = std::cos(angle), sa = std::sin(angle);
    for (int i = 0; i < 4; ++i)
    {
        float px = c[i].x, py = c[i].y;
        c[i] = {x + px * ca + py * sa, y - px * sa + py * ca};
    }
}

// The page of an entry, or null when the entry or its texture id is not valid.
TextureEntry* PageOf(const TexturePageEntry* entry)
{
    return entry != nullptr ? GR_Texture_Entry(entry->texture) : nullptr;
}

// Multiplying by the stored inverse turns page pixels into 0..1 coordinates. With an inverse of
// 1/256, a source at 64 that is 32 wide runs from 0.25 to 0.375.
UV SourceUV(const TexturePageEntry* e, const TextureEntry* page)
{
    return {e->sourceX * page->inverseWidth, e->sourceY * page->inverseHeight,
            (e->sourceX + e->sourceWidth) * page->inverseWidth,
            (e->sourceY + e->sourceHeight) * page->inverseHeight};
}

UV WholeUV(const TextureEntry* t)
{
    return {0.0f, 0.0f, t->width * t->inverseWidth, t->height * t->inverseHeight};
}

// Writes into the page entry itself, so a zero size stays 1 for later draws too. PartUV has its
// own guard because the part drawers don't call this.
void MendTargetSize(TexturePageEntry* e)
{
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
}

// Source pixels of a part of the trimmed image, through the page's stored scale.
UV PartUV(const TexturePageEntry* e, const TextureEntry* page, float offsetX, float offsetY, float width,
          float height)
{
    // Source pixels per drawn pixel. An image stored 64 wide for a target width of 128 gives 0.5,
    // so a part at offset 20 and 40 wide reads from sourceX + 10 to sourceX + 30.
    float rx =
        static_cast<float>(e->sourceWidth) / static_cast<float>(e->targetWidth != 0 ? e->targetWidth : 1);
    float ry =
        static_cast<float>(e->sourceHeight) / static_cast<float>(e->targetHeight != 0 ? e->targetHeight : 1);
    float u0 = e->sourceX + rx * offsetX, v0 = e->sourceY + ry * offsetY;
    return {u0 * page->inverseWidth, v0 * page->inverseHeight, (u0 + rx * width) * page->inverseWidth,
            (v0 + ry * height) * page->inverseHeight};
}
} // namespace

bool GR_Texture_Draw(int id, float x, float y)
{
    TextureEntry* t = GR_Texture_Entry(id);
    if (t == nullptr) return false;
    Point c[4];
    Box(c, x, y, x + t->width, y + t->height);
    EmitList(t->texture, c, WholeUV(t), WhiteWithDrawAlpha(), CornerIdSwitch);
    return true;
}

bool GR_Texture_Draw_Page(TexturePageEntry* e, float x, float y)
{
    TextureEntry* page = PageOf(e);
    if (page == nullptr) return false;
    MendTargetSize(e);
    Point c[4];
    // The target offset is the margin trimmed from the image: x 100 with targetX 4 starts the quad
    // at 104. The quad has the target size, not the source size, so an image stored smaller still
    // comes out at full size.
    float left = x + e->targetX, top = y + e->targetY;
    Box(c, left, top, left + e->targetWidth, top + e->targetHeight);
    EmitList(page->texture, c, SourceUV(e, page), WhiteWithDrawAlpha(), CornerIdSwitch);
    return true;
}

bool GR_Texture_Draw_Pos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3,
                         float x4, float y4, uint32_t colour, float alpha)
{
    TextureEntry* page = PageOf(e);
    if (page == nullptr) return false;
    // The caller's four points are used as they come and must run top-left, top-right,
    // bottom-right, bottom-left. The target offset and size play no part here.
    const Point c[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    EmitList(page->texture, c, SourceUV(e, page), Colour_ToARGB(colour, alpha), CornerIdSwitch);
    return true;
}

bool GR_Texture_Draw_Ext(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                         float angle, uint32_t colour, float alpha)
{
    TextureEntry* t = GR_Texture_Entry(id);
    if (t == nullptr) return false;
    // A texture without a size is given 8 by 8 with the matching inverse 0.125, and the entry
    // keeps these values after the call.
    if (t->width == 0 || t->height == 0)
    {
        t->width = t->height = 8;
        t->inverseWidth = t->inverseHeight = 0.125f;
    }
    // Corners are first laid out about the origin, so that Place turns the quad around that point
    // and puts it at (x, y). Origin 16, scale 2 and width 32 give -32 to 32.
    float left = -xScale * xOrigin, top = -yScale * yOrigin;
    Point c[4];
    Box(c, left, top, left + xScale * t->width, top + yScale * t->height);
    Place(c, x, y, angle, 0.001f);
    EmitList(t->texture, c, WholeUV(t), Colour_ToARGB(colour, alpha), false);
    return true;
}

bool GR_Texture_Draw_Page_Ext(TexturePageEntry* e, float xOrigin, float yOrigin, float x, float y,
                              float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    TextureEntry* page = PageOf(e);
    if (page == nullptr) return false;
    MendTargetSize(e);
    // Same layout as for a whole texture, with the trimmed margin added before scaling: targetX 4,
    // origin 16 and scale 2 put the left edge at -24.
    float left = (e->targetX - xOrigin) * xScale, top = (e->targetY - yOrigin) * yScale;
    Point c[4];
    Box(c, left, top, left + e->targetWidth * xScale, top + e->targetHeight * yScale);
    Place(c, x, y, angle, 0.001f);
    EmitList(page->texture, c, SourceUV(e, page), Colour_ToARGB(colour, alpha), CornerIdSwitch);
    return true;
}

bool GR_Texture_Draw_Part(int id, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, uint32_t colour, float alpha)
{
    TextureEntry* t = GR_Texture_Entry(id);
    if (t == nullptr) return false;
    Point c[4];
    Box(c, x, y, x + width * xScale, y + height * yScale);
    // The part is given in texture pixels and is not clamped, so a part that reaches past the
    // texture gets coordinates past its edge.
    const UV uv = {left * t->inverseWidth, top * t->inverseHeight, (left + width) * t->inverseWidth,
                   (top + height) * t->inverseHeight};
    EmitFan(t->texture, c, uv, Colour_ToARGB(colour, alpha));
    return true;
}

bool GR_Texture_Draw_Page_Part(TexturePageEntry* e, float left, float top, float width, float height, float x,
                               float y, float xScale, float yScale, uint32_t colour, float alpha)
{
    TextureEntry* page = PageOf(e);
    if (page == nullptr) return false;
    // left and top count from the untrimmed image, while PartUV wants offsets into the trimmed
    // one.
    float offsetX = left - e->targetX, offsetY = top - e->targetY;
    // The part begins in the trimmed margin, which has no pixels, so it is narrowed and moved
    // right by the same amount. With targetX 10, left 4, width 20 and scale 2, d is 6, the width
    // becomes 14 and x moves by 12. The move is cut to whole units.
    if (e->targetX > left)
    {
        float d = e->targetX - left;
        width -= d;
        x += std::trunc(d * xScale);
        offsetX = 0;
    }
    if (e->targetY > top)
    {
        float d = e->targetY - top;
        height -= d;
        y += std::trunc(d * yScale);
        offsetY = 0;
    }
    width = std::fmin(width, static_cast<float>(e->targetWidth));
    height = std::fmin(height, static_cast<float>(e->targetHeight));
    Point c[4];
    Box(c, x, y, x + width * xScale, y + height * yScale);
    EmitList(page->texture, c, PartUV(e, page, offsetX, offsetY, width, height), Colour_ToARGB(colour, alpha),
             CornerIdSwitch);
    return true;
}

bool GR_Texture_Draw_General(int id, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, float alpha)
{
    TextureEntry* t = GR_Texture_Entry(id);
    if (t == nullptr) return false;
    float w = width * xScale, h = height * yScale;
    Point c[4];
    // Tiny angles take the plain box, which avoids cos and sin and keeps the edges exactly where
    // the caller put them.
    if (std::fabs(angle) < 0.01f)
        Box(c, x, y, x + w, y + h);
    else
    {
        Box(c, -0.5f, -0.5f, w, h);
        Place(c, x, y, angle, 0.0f);
    }
    const UV uv = {left * t->inverseWidth, top * t->inverseHeight, (left + width) * t->inverseWidth,
                   (top + height) * t->inverseHeight};
    // Colours 1 to 4 belong to top-left, top-right, bottom-right and bottom-left, and share one
    // alpha.
    const uint32_t colours[4] = {Colour_ToARGB(colour1, alpha), Colour_ToARGB(colour2, alpha),
                                 Colour_ToARGB(colour3, alpha), Colour_ToARGB(colour4, alpha)};
    EmitFan(t->texture, c, uv, colours);
    return true;
}

bool GR_Texture_Draw_Page_General(TexturePageEntry* e, float left, float top, float width, float height,
                                  float x, float y, float xScale, float yScale, float angle, uint32_t colour1,
                                  uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha)
{
    TextureEntry* page = PageOf(e);
    if (page == nullptr) return false;
    float ca = std::cos(angle), sa = std::sin(angle);
    float offsetX = left - e->targetX, offsetY = top - e->targetY;
    // As in the unrotated part drawer, the margin is skipped, but the move has to follow the
    // turned axes that Place uses: along the image's width is (ca, -sa) and down its height is
    // (sa, ca). At a quarter turn with d 6 and scale 2, x stays and y drops by 12.
    if (e->targetX > left)
    {
        float d = e->targetX - left;
        width -= d;
        x += std::trunc(d * xScale * ca);
        y -= std::trunc(d * xScale * sa);
        offsetX = 0;
    }
    if (e->targetY > top)
    {
        float d = e->targetY - top;
        height -= d;
        x += std::trunc(d * yScale * sa);
        y += std::trunc(d * yScale * ca);
        offsetY = 0;
    }
    width = std::fmin(width, static_cast<float>(e->targetWidth));
    height = std::fmin(height, static_cast<float>(e->targetHeight));
    float w = width * xScale, h = height * yScale;
    Point c[4];
    if (std::fabs(angle) < 0.01f)
        Box(c, x, y, x + w, y + h);
    else
    {
        Box(c, 0.0f, 0.0f, w, h);
        Place(c, x, y, angle, 0.0f);
    }
    const uint32_t colours[4] = {RoundedARGB(colour1, alpha), RoundedARGB(colour2, alpha),
                                 RoundedARGB(colour3, alpha), RoundedARGB(colour4, alpha)};
    EmitList(page->texture, c, PartUV(e, page, offsetX, offsetY, width, height), colours, CornerIdSwitch);
    return true;
}

bool GR_Texture_Draw_Tiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                           bool tileAcross, bool tileDown, float regionLeft, float regionTop,
                           float regionWidth, float regionHeight, uint32_t colour, float alpha)
{
    TextureEntry* t = GR_Texture_Entry(id);
    if (t == nullptr) return false;
    // Tiles are spaced by whole units while the quads keep their fractional size: width 10 at
    // scale 1.25 steps by 12 and draws 12.5.
    float fx = std::trunc(t->width * xScale), fy = std::trunc(t->height * yScale);
    // A step of 0 would divide by zero in start and keep the loops from ending. The negated tests
    // catch NaN as well, and the upper limit holds the steps to a sensible range.
    if (!(fx > 0.0f) || !(fy > 0.0f) || fx > 2.0e9f || fy > 2.0e9f) return false;
    long long stepX = static_cast<long long>(fx), stepY = static_cast<long long>(fy);
    auto start = [](float at, long long step, bool tiled, float regionStart)
    {
        // The position is clamped before rounding because 4.0e18 still fits in a long long, while
        // a larger float might not.
        long long c = std::llrint(std::fmax(std::fmin(at, 4.0e18f), -4.0e18f));
        if (tiled)
        {
            // Brings the start into the range above -step up to 0, keeping its phase: with step
            // 10, both 25 and -25 become -5.
            c %= step;
            if (c > 0) c -= step;
            // Whole steps up to the region, not one step per loop when the region is far away.
            if (c + step < regionStart) c += (static_cast<long long>(regionStart) - c - step) / step * step;
            // Finishes what the jump left over. With start -5, step 10 and a region at 1000, the
            // jump gives 985 and this loop moves on to 995, the tile that covers the region's left
            // or top edge.
            while (c + step < regionStart)
                c += step;
        }
        return c;
    };
    long long column = start(x, stepX, tileAcross, regionLeft);
    long long firstRow = start(y, stepY, tileDown, regionTop);
    const uint32_t argb = RoundedARGB(colour, alpha);
    const UV uv = WholeUV(t);
    const float dx = xScale * xOrigin, dy = yScale * yOrigin, w = t->width * xScale, h = t->height * yScale;
    // Without tiling across, the break at the end leaves one column, and it is drawn just when it
    // starts before the region's right edge. Rows work the same way.
    for (; column < regionLeft + regionWidth; column += stepX)
    {
        for (long long row = firstRow; row < regionTop + regionHeight; row += stepY)
        {
            Point c[4];
            float cx = static_cast<float>(column), cy = static_cast<float>(row);
            // The origin is taken off here and not in the start position, so it shifts the quads
            // without changing which tiles are chosen.
            Box(c, cx - dx, cy - dy, cx + w - dx, cy + h - dy);
            EmitFan(t->texture, c, uv, argb);
            if (!tileDown) break;
        }
        if (!tileAcross) break;
    }
    return true;
}

// The region arguments are unnamed and ignored; the tiles cover VisibleArea instead.
bool GR_Texture_Draw_Page_Tiled(TexturePageEntry* e, float xOrigin, float yOrigin, float x, float y,
                                float xScale, float yScale, bool tileAcross, bool tileDown, float, float,
                                float, float, uint32_t colour, float alpha)
{
    TextureEntry* page = PageOf(e);
    if (page == nullptr || xScale < 0.0001f || yScale < 0.0001f) return false;
    if (!tileAcross && !tileDown)
        return GR_Texture_Draw_Page_Ext(e, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
    const ViewBounds area = VisibleArea;
    // The spacing uses the bounding size, so the trimmed margins stay as gaps between tiles.
    const float v = e->boundingWidth * xScale, h = e->boundingHeight * yScale;
    if (!(v > 0.0f) || !(h > 0.0f)) return false;
    float coveredX = v, coveredY = h;
    if (tileAcross)
    {
        // Starts one or more steps' worth of phase left of the view: x 70, left 0 and v 32 give 6
        // - 32 = -26. fmod keeps the sign of its first argument, so the start can lie almost two
        // tiles outside, and the 2 extra tiles below make up for that. A view 320 wide gets 12
        // tiles, ending at 358.
        x = area.left + std::fmod(x - area.left, v) - v;
        coveredX = ((area.right - area.left + v - 1) / v + 2) * v;
    }
    if (tileDown)
    {
        y = area.top + std::fmod(y - area.top, h) - h;
        coveredY = ((area.bottom - area.top + h - 1) / h + 2) * h;
    }
    // A direction that isn't tiled still has its covered size equal to one tile, which gives a
    // count of 1.
    const int across = static_cast<int>(coveredX / v), down = static_cast<int>(coveredY / h);
    if (across <= 0 || down <= 0) return true;
    const uint32_t argb = Colour_ToARGB(colour, alpha);
    // Corner ids of a tile: bottom-left 0, top-left 1, top-right 2, bottom-right 3.
    const uint32_t bl = CornerIdSwitch ? WithCorner(argb, 0) : argb,
                   tl = CornerIdSwitch ? WithCorner(argb, 1) : argb,
                   tr = CornerIdSwitch ? WithCorner(argb, 2) : argb,
                   br = CornerIdSwitch ? WithCorner(argb, 3) : argb;
    const UV uv = SourceUV(e, page);
    const float tileW = e->targetWidth * xScale, tileH = e->targetHeight * yScale;
    const float offX = x + e->targetX * xScale, offY = y + e->targetY * yScale;
    const int perAllocation = Graphics::GetMaxBatchVertices() / 4;
    // Whole rows go into one allocation when they fit; a row wider than one allocation is
    // split.
    const int rowsPerGroup = across <= perAllocation ? perAllocation / across : 1;
    // If an allocation holds 100 quads, 30 tiles across go in groups of 3 whole rows, while 250
    // across go one row at a time in pieces of 100, 100 and 50.
    const int piece = across <= perAllocation ? across : perAllocation;
    for (int row = 0; row < down; row += rowsPerGroup)
    {
        // The last group takes the rows that remain, so the allocation matches exactly the number
        // of vertices the loops below write.
        int rows = down - row < rowsPerGroup ? down - row : rowsPerGroup;
        for (int col0 = 0; col0 < across; col0 += piece)
        {
            int cols = across - col0 < piece ? across - col0 : piece;
            QuadVertex* q = static_cast<QuadVertex*>(
                Graphics::AllocVerts(DPRIM_QUADLIST, page->texture, 24, rows * cols * 4));
            for (int j = row; j < row + rows; ++j)
            {
                // Positions come from the tile index and not from a running sum, so rounding
                // errors don't build up and tiles in separate allocations still line up.
                float top = offY + j * h, bottom = top + tileH;
                // The triangles (bottom-left, top-left, top-right) and (top-right,
                // bottom-right, bottom-left).
                for (int i = col0; i < col0 + cols; ++i, q += 4)
                {
                    float left = offX + i * v, right = left + tileW;
                    // These vertices start at bottom-left, unlike those of EmitList, so the
                    // colours and texture coordinates are paired by hand and must be changed
                    // together.
                    Put(q + 0, {left, bottom}, bl, uv.u0, uv.v1);
                    Put(q + 1, {left, top}, tl, uv.u0, uv.v0);
                    Put(q + 2, {right, top}, tr, uv.u1, uv.v0);
                    Put(q + 3, {right, bottom}, br, uv.u1, uv.v1);
                }
            }
        }
    }
    return true;
}
