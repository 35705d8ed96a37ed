// The line drawers of a font: one line of 16-bit text, glyph by glyph, into the vertex
// batch (plain and transformed) or through the four-colour texture drawers (gradients).
#include "assets/Font.h"
#include "assets/TextLayout.h"
#include "render/Colour.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/TextureDraw.h"
#include "render/TextureTable.h"

#include <cmath>

namespace
{
// The layout of one vertex as the batch takes it: AllocQuads passes sizeof(TextVertex) as the
// stride, so a field added or moved here changes what is read for every vertex.
struct TextVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TextVertex) == 24);

constexpr int KIND_TRIANGLE_LIST = 4;
// Pi / 180 at float precision. The drawers multiply in double and narrow the product to float
// afterwards.
constexpr double DEGREES_TO_RADIANS = 0.01745329238474369;

struct Corner
{
    float x, y;
};

// The colours of the four corners: the same colour, or with the corner ids in the lowest
// bits of red and blue.
struct CornerColours
{
    // Indexed like the corners in PutQuad: top-left, top-right, bottom-right, bottom-left.
    uint32_t c[4];
    explicit CornerColours(uint32_t colour)
    {
        if (!CornerIdSwitch)
        {
            c[0] = c[1] = c[2] = c[3] = colour;
            return;
        }
        // Both id bits are cleared first, so the colour's own low bits cannot be taken for an id.
        // 0xFF818283 gives the base 0xFF808282; corner 0 keeps that and corner 3 becomes
        // 0xFF818283.
        const uint32_t base = colour & ~0x00010001u;
        c[0] = base;
        c[1] = base | 0x00000001u;
        c[2] = base | 0x00010000u;
        c[3] = base | 0x00010001u;
    }
};

// Turns a script colour and an alpha into the colour stored in the vertices. The alpha byte is
// ORed with the colour's top byte, so alpha 0.5 gives 0x7F for 0x0000FF, but has no effect on a
// colour whose top byte is already 0xFF.
uint32_t DeviceColour(uint32_t colour, float alpha)
{
    double a = static_cast<double>(alpha) * 255.0;
    // The range is settled before the cast, because converting a negative, too large or NaN value
    // to an unsigned integer is undefined. NaN fails both comparisons and needs its own test.
    uint32_t alphaByte = a > 255.0 ? 255u : a < 0.0 || std::isnan(a) ? 0u : static_cast<uint32_t>(a);
    return GR_Device_Colour(colour, ((colour >> 24) | alphaByte) & 0xFFu);
}

// The texture a line is drawn from, and the texture coordinates of each glyph.
struct LineTexture
{
    // Set when the font's glyphs lie inside a texture page entry. It selects the arithmetic in UV
    // and, in the gradient drawers, which texture drawer is called.
    bool hasEntry = false;
    TexturePageEntry entry{};
    int id = -1;
    TextureRecord* record = nullptr;
    float inverseWidth = 0, inverseHeight = 0;

    // Has to succeed before UV or AllocQuads is used. A page entry takes precedence over the
    // font's own texture; with a negative id or no table entry it gives false, and the callers
    // then draw nothing.
    bool Resolve(const CFontKW& font)
    {
        hasEntry = font.GetEntry(&entry);
        id = hasEntry ? entry.texture : font.GetTextureId();
        const TextureEntry* t = id >= 0 ? GR_Texture_Entry(id) : nullptr;
        if (t == nullptr) return false;
        record = t->texture;
        inverseWidth = t->inverseWidth;
        inverseHeight = t->inverseHeight;
        return true;
    }
    // Writes left, top, right, bottom in 0..1 texture space. With an entry, the glyph's place is
    // relative to the entry and grows by b texels on each side, as the quad grows by b: sourceX
    // 100, g.x 10, width 8 and b 0.5 span texels 109.5 to 118.5. Without an entry, b is not used.
    void UV(const FontGlyph& g, float b, float uv[4]) const
    {
        if (hasEntry)
        {
            uv[0] = (static_cast<float>(entry.sourceX + g.x) - b) * inverseWidth;
            uv[1] = (static_cast<float>(entry.sourceY + g.y) - b) * inverseHeight;
            uv[2] = (static_cast<float>(entry.sourceX + g.x + g.width) + b) * inverseWidth;
            uv[3] = (static_cast<float>(entry.sourceY + g.y + g.height) + b) * inverseHeight;
            return;
        }
        uv[0] = static_cast<float>(g.x) * inverseWidth;
        uv[1] = static_cast<float>(g.y) * inverseHeight;
        uv[2] = static_cast<float>(g.x + g.width) * inverseWidth;
        uv[3] = static_cast<float>(g.y + g.height) * inverseHeight;
    }
};

// Two triangles: top-left, top-right, bottom-right, then bottom-right, bottom-left, top-left.
void PutQuad(TextVertex* v, const Corner c[4], const float uv[4], const CornerColours& colours)
{
    const float z = DrawDepth;
    // Spreads the two u and two v values over the four corners, in the same clockwise order as c,
    // so that one index k picks position, colour and texture coordinates together.
    const float us[4] = {uv[0], uv[2], uv[2], uv[0]}, vs[4] = {uv[1], uv[1], uv[3], uv[3]};
    static constexpr int ORDER[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i)
    {
        const int k = ORDER[i];
        v[i] = TextVertex{c[k].x, c[k].y, z, colours.c[k], us[k], vs[k]};
    }
}

// Reserves six vertices a quad in the batch, so 5 glyphs take 30 vertices or 720 bytes. The result
// can be null, which callers test before writing; otherwise all of the reserved vertices must be
// filled or handed back.
TextVertex* AllocQuads(TextureRecord* record, int quads)
{
    return static_cast<TextVertex*>(
        Graphics::AllocVerts(KIND_TRIANGLE_LIST, record, static_cast<int>(sizeof(TextVertex)), 6 * quads));
}

// Fills a reserved quad with six vertices at one point. It covers no area, so nothing shows, yet
// the batch holds no unwritten vertices.
void PutEmpty(TextVertex* v, uint32_t colour)
{
    for (int i = 0; i < 6; ++i)
        v[i] = TextVertex{0, 0, DrawDepth, colour, 0, 0};
}

// The gradient colours of a glyph whose pen lies u into a line W wide.
struct GradientColours
{
    uint32_t tl, tr, br, bl;
    GradientColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float u, float shift, float width)
    {
        // A line whose glyphs do not advance has no extent to spread the gradient over.
        const float from = width != 0 ? u / width : 0, to = width != 0 ? (u + shift) / width : 0;
        // c1 to c4 run clockwise from the line's top-left, so the top edge goes from c1 to c2 and
        // the bottom edge from c4 to c3. Swapping c3 and c4 would mirror the bottom edge.
        tl = Colour_Merge(c1, c2, from);
        tr = Colour_Merge(c1, c2, to);
        br = Colour_Merge(c4, c3, to);
        bl = Colour_Merge(c4, c3, from);
    }
};
} // namespace

// Walks a pen along the line from x, moving it by each glyph's shift times the font's scale.
// Sprite fonts go through the draw hook, and other fonts write one quad a glyph into the batch.
void CFontKW::Draw(float x, float y, const uint16_t* text, uint32_t colour, float alpha)
{
    const float fx = m_XScale, fy = m_YScale;
    if (m_Sprite >= 0)
    {
        const FontSpriteHooks& hooks = Font_SpriteHooks();
        if (!Font_SpriteExists(m_Sprite)) return;
        float px = x;
        for (; *text != 0; ++text)
        {
            const FontGlyph* g = FindGlyph(*text);
            // A character without a glyph is skipped and does not move the pen, so the text closes
            // up over it.
            if (g == nullptr) continue;
            // A space is not drawn but still moves the pen, as does every glyph when no draw hook
            // is set.
            if (g->code != 32 && hooks.draw != nullptr)
                hooks.draw(m_Sprite, g->width, px + static_cast<float>(g->offset) * fx, y, fx, fy, 0, colour,
                           alpha);
            px += static_cast<float>(g->shift) * fx;
        }
        return;
    }
    LineTexture texture;
    if (!texture.Resolve(*this)) return;
    const int length = WideString_Length(text);
    // Leaves before the batch is asked for zero quads.
    if (length == 0) return;
    // A cached glyph may be rendered while the line is drawn, and that can flush the batch:
    // then each quad is taken from the batch only once its glyph is ready.
    const bool perGlyph = m_Cache != nullptr;
    TextVertex* v = nullptr;
    // The usual case reserves the whole line in one go, one quad for each character, including
    // those that turn out to have no glyph.
    if (!perGlyph && (v = AllocQuads(texture.record, length)) == nullptr) return;
    const uint32_t device = DeviceColour(colour, alpha);
    const CornerColours colours(device);
    const float b = m_TexelBias;
    float px = x;
    for (int i = 0; i < length; ++i)
    {
        const FontGlyph* g = FindGlyph(text[i]);
        if (g == nullptr)
        {
            if (!perGlyph)
            {
                // The quad of this character is already reserved, so it is filled with an empty
                // one and v moves on to the next slot.
                PutEmpty(v, device);
                v += 6;
            }
            continue;
        }
        // Comes after FindGlyph because that call may flush the batch. When no room is left, the
        // rest of the line is dropped and the glyphs already written stay in the batch.
        if (perGlyph && (v = AllocQuads(texture.record, 1)) == nullptr) return;
        const float left = px + static_cast<float>(g->offset) * fx;
        // Top-left, top-right, bottom-right, bottom-left, each pushed outwards by b. With px 100,
        // offset 2, width 8, scale 2 and b 0, the quad runs from x 104 to 120.
        const Corner c[4] = {
            {left - b, y - b},
            {left + static_cast<float>(g->width) * fx + b, y - b},
            {left + static_cast<float>(g->width) * fx + b, y + static_cast<float>(g->height) * fy + b},
            {left - b, y + static_cast<float>(g->height) * fy + b}};
        float uv[4];
        texture.UV(*g, b, uv);
        PutQuad(v, c, uv, colours);
        if (!perGlyph) v += 6;
        px += static_cast<float>(g->shift) * fx;
    }
}

// Like Draw, but with the caller's scales in place of the font's own and with the pen moving along
// a line turned by angle degrees. Positive angles turn anticlockwise on a screen whose y grows
// downwards: at 90 the pen moves up.
void CFontKW::DrawTransformed(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                              uint32_t colour, float alpha)
{
    // Angles within 0.001 degrees of 0 take the plain path with exact edges. The negated
    // comparison sends NaN down the rotated path.
    const bool rotated = !(std::fabs(angle) < 0.001f);
    const float r = static_cast<float>(static_cast<double>(angle) * DEGREES_TO_RADIANS);
    // With s 0 and k 1, the pen steps of the sprite branch also serve unrotated text and leave py
    // at y.
    const float s = rotated ? std::sin(r) : 0.0f, k = rotated ? std::cos(r) : 1.0f;
    if (m_Sprite >= 0)
    {
        const FontSpriteHooks& hooks = Font_SpriteHooks();
        if (!Font_SpriteExists(m_Sprite)) return;
        float px = x, py = y;
        for (; *text != 0; ++text)
        {
            const FontGlyph* g = FindGlyph(*text);
            if (g == nullptr) continue;
            const float offset = static_cast<float>(g->offset), shift = static_cast<float>(g->shift);
            if (g->code != 32 && hooks.draw != nullptr)
            {
                if (rotated)
                    hooks.draw(m_Sprite, g->width, px + k * sx * offset, py - s * sx * offset, sx, sy, angle,
                               colour, alpha);
                else
                    hooks.draw(m_Sprite, g->width, px + offset * sx, y, sx, sy, angle, colour, alpha);
            }
            px += k * sx * shift;
            py -= s * sx * shift;
        }
        return;
    }
    LineTexture texture;
    if (!texture.Resolve(*this)) return;
    const int length = WideString_Length(text);
    if (length == 0) return;
    const bool perGlyph = m_Cache != nullptr;
    TextVertex* v = nullptr;
    if (!perGlyph && (v = AllocQuads(texture.record, length)) == nullptr) return;
    const CornerColours colours(DeviceColour(colour, alpha));
    const float b = m_TexelBias;
    float px = x, py = y;
    // Characters without a glyph do not advance v here, so the quads written stay packed at the
    // front of the reserved run and the spare ones gather at its end.
    int missing = 0;
    for (int i = 0; i < length; ++i)
    {
        const FontGlyph* g = FindGlyph(text[i]);
        if (g == nullptr)
        {
            ++missing;
            continue;
        }
        if (perGlyph && (v = AllocQuads(texture.record, 1)) == nullptr) return;
        const float w = static_cast<float>(g->width) * sx, h = static_cast<float>(g->height) * sy;
        const float offset = static_cast<float>(g->offset), shift = static_cast<float>(g->shift);
        Corner c[4];
        if (!rotated)
        {
            const float left = px + offset * sx;
            c[0] = {left - b, y - b};
            c[1] = {left + w + b, y - b};
            c[2] = {left + w + b, y + h + b};
            c[3] = {left - b, y + h + b};
            px += shift * sx;
        }
        else
        {
            // The glyph's top-left corner, with the offset measured along the turned baseline.
            // From it, the width runs along (k, -s) and the height along (s, k): at 90 degrees the
            // width goes up the screen and the height goes right.
            const float X = px + k * sx * offset, Y = py - s * sx * offset;
            c[0] = {X - b, Y - b};
            c[1] = {X + w * k + b, Y - w * s - b};
            c[2] = {X + w * k + h * s + b, Y - w * s + h * k + b};
            c[3] = {X + h * s - b, Y + h * k + b};
            px += k * sx * shift;
            py -= s * sx * shift;
        }
        float uv[4];
        texture.UV(*g, b, uv);
        PutQuad(v, c, uv, colours);
        if (!perGlyph) v += 6;
    }
    // Gives back the unused tail: a line of 5 characters with 2 missing keeps 18 vertices and
    // returns 12. With a glyph cache there is nothing to return, since quads are taken only for
    // glyphs that were found.
    if (missing > 0 && !perGlyph) Graphics::ReturnVerts(6 * missing);
}

// Blends four colours over the whole line and draws each glyph by a call of its own instead of
// through AllocQuads. The line is measured before the loop because each glyph's colours depend on
// its share of the full width.
void CFontKW::DrawColour(float x, float y, const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                         uint32_t c4, float alpha)
{
    const float fx = m_XScale, fy = m_YScale;
    const float width = static_cast<float>(TextWidth(text));
    LineTexture texture;
    const bool sprite = m_Sprite >= 0;
    // Resolve runs for texture fonts only; a sprite font leaves the texture at its defaults and
    // needs just its sprite to exist.
    if (sprite ? !Font_SpriteExists(m_Sprite) : !texture.Resolve(*this)) return;
    const FontSpriteHooks& hooks = Font_SpriteHooks();
    float px = x, u = 0;
    for (; *text != 0; ++text)
    {
        const FontGlyph* g = FindGlyph(*text);
        if (g == nullptr) continue;
        const float shift = static_cast<float>(g->shift);
        const GradientColours k(c1, c2, c3, c4, u, shift, width);
        const float gx = px + static_cast<float>(g->offset) * fx;
        if (sprite)
        {
            if (g->code != 32 && hooks.drawGeneral != nullptr && hooks.width != nullptr &&
                hooks.height != nullptr)
                hooks.drawGeneral(m_Sprite, g->width, 0, 0, static_cast<float>(hooks.width(m_Sprite)),
                                  static_cast<float>(hooks.height(m_Sprite)), gx, y, fx, fy, 0, k.tl, k.tr,
                                  k.br, k.bl, alpha);
        }
        else if (texture.hasEntry)
        {
            // The drawer gets a copy for each glyph, so nothing it does to the entry can reach the
            // next glyph.
            TexturePageEntry entry = texture.entry;
            GR_Texture_Draw_Page_General(&entry, g->x, g->y, g->width, g->height, gx, y, fx, fy, 0, k.tl,
                                         k.tr, k.br, k.bl, alpha);
        }
        else
            GR_Texture_Draw_General(texture.id, g->x, g->y, g->width, g->height, gx, y, 1, 1, 0, k.tl, k.tr,
                                    k.br, k.bl, alpha);
        px += shift * fx;
        // u sums the unscaled shifts for the gradient, while px follows the scaled position on
        // screen.
        u += shift;
    }
}

// DrawColour along a turned line, with the caller's scales. It has no special path for small
// angles: sine and cosine are used for every angle.
void CFontKW::DrawColourTransformed(float x, float y, const uint16_t* text, float sx, float sy, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    const float r = static_cast<float>(static_cast<double>(angle) * DEGREES_TO_RADIANS);
    const float s = std::sin(r), k = std::cos(r);
    const float width = static_cast<float>(TextWidth(text));
    LineTexture texture;
    const bool sprite = m_Sprite >= 0;
    if (sprite ? !Font_SpriteExists(m_Sprite) : !texture.Resolve(*this)) return;
    const FontSpriteHooks& hooks = Font_SpriteHooks();
    float px = x, py = y, u = 0;
    for (; *text != 0; ++text)
    {
        const FontGlyph* g = FindGlyph(*text);
        if (g == nullptr) continue;
        const float shift = static_cast<float>(g->shift), offset = static_cast<float>(g->offset);
        const GradientColours colours(c1, c2, c3, c4, u, shift, width);
        const float X = px + k * sx * offset, Y = py - s * sx * offset;
        if (sprite)
        {
            if (g->code != 32 && hooks.drawGeneral != nullptr && hooks.width != nullptr &&
                hooks.height != nullptr)
                hooks.drawGeneral(m_Sprite, g->width, 0, 0, static_cast<float>(hooks.width(m_Sprite)),
                                  static_cast<float>(hooks.height(m_Sprite)), X, Y, sx, sy, angle, colours.tl,
                                  colours.tr, colours.br, colours.bl, alpha);
        }
        else if (texture.hasEntry)
        {
            TexturePageEntry entry = texture.entry;
            GR_Texture_Draw_Page_General(&entry, g->x, g->y, g->width, g->height, X, Y, sx, sy, r, colours.tl,
                                         colours.tr, colours.br, colours.bl, alpha);
        }
        else
            GR_Texture_Draw_General(texture.id, g->x, g->y, g->width, g->height, X, Y, sx, sy, r, colours.tl,
                                    colours.tr, colours.br, colours.bl, alpha);
        px += k * sx * shift;
        py -= s * sx * shift;
        u += shift;
    }
}
