/*
 * Turns text and rectangles into textured quads of six vertices, written straight into the
 * graphics batch. The printf variants format into a stack buffer and pass through DebugText_Draw
 * to Walk, which advances glyph by glyph and either emits quads or just measures; rectangles skip
 * the walk and stretch one opaque texel. The current texture is shared state that Quad reads at
 * the moment of drawing, so it has to be set beforehand.
 */
#include "input/debugger/DebugText.h"

#include "assets/FontDebug.h"
#include "render/Graphics.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{
constexpr int KIND_TRIANGLE_LIST = 4;
constexpr float TEXT_DEPTH = 0.7f;
constexpr int TAB_STEP = 64;
constexpr int TEXT_MAX = 1024; // one formatted overlay text

// The vertex layout handed to the batch as a stride; the assertion below keeps it at 24 bytes
// without padding.
struct OverlayVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(OverlayVertex) == 24);

TextureRecord* Texture = nullptr;
bool SolidFound = false;
float SolidU = 0, SolidV = 0;

// Vertex colours are 0xAARRGGBB: red and blue swap places.
uint32_t VertexColour(uint32_t colour)
{
    // Opaque red, 0xFF0000FF as a script colour, becomes 0xFFFF0000; alpha and green stay in
    // place.
    return (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
}

void Quad(float left, float top, float right, float bottom, uint32_t colour, float u0, float v0, float u1,
          float v1)
{
    auto* v = static_cast<OverlayVertex*>(
        Graphics::AllocVerts(KIND_TRIANGLE_LIST, Texture, static_cast<int>(sizeof(OverlayVertex)), 6));
    const uint32_t c = VertexColour(colour);
    // Two triangles sharing the diagonal from top left to bottom right.
    v[0] = {left, top, TEXT_DEPTH, c, u0, v0};
    v[1] = {right, top, TEXT_DEPTH, c, u1, v0};
    v[2] = {right, bottom, TEXT_DEPTH, c, u1, v1};
    v[3] = {right, bottom, TEXT_DEPTH, c, u1, v1};
    v[4] = {left, bottom, TEXT_DEPTH, c, u0, v1};
    v[5] = {left, top, TEXT_DEPTH, c, u0, v0};
}

// The centre of a fully covered texel: every corner samples it, so a rectangle comes out in
// exactly its colour whatever the filtering.
void FindSolidTexel()
{
    // Set before the scan, so the search runs once even if no texel is fully opaque; the
    // coordinates then stay at 0, 0.
    SolidFound = true;
    for (int i = 0; i < DEBUG_FONT_WIDTH * DEBUG_FONT_HEIGHT; ++i)
        if (DebugFontAlpha[i] == 255)
        {
            SolidU = (static_cast<float>(i % DEBUG_FONT_WIDTH) + 0.5f) / DEBUG_FONT_WIDTH;
            SolidV = (static_cast<float>(i / DEBUG_FONT_WIDTH) + 0.5f) / DEBUG_FONT_HEIGHT;
            return;
        }
}

// An entry holds left, top, width and height in texels. Null for characters outside the table.
const uint8_t* Glyph(unsigned char c)
{
    if (c < DEBUG_FONT_FIRST || c > DEBUG_FONT_LAST) return nullptr;
    return DebugFontGlyphs[c - DEBUG_FONT_FIRST];
}

// The walk shared by drawing and measuring.
float Walk(float x, float y, float xScale, float yScale, uint32_t colour, const char* text, int maxCharacters,
           bool draw)
{
    // The result is a distance from here, but tab stops count from x = 0, so a text with tabs can
    // differ in width with its starting point.
    const float startX = x;
    const float spaceWidth = static_cast<float>(DebugFontGlyphs[0][2]) * xScale;
    for (int i = 0; text[i] != '\0' && i < maxCharacters; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t')
        {
            // From x = 70 this gives 128; from exactly 64 it also gives 128, so a tab always
            // advances.
            x = (std::floor(x / TAB_STEP) + 1) * TAB_STEP;
            continue;
        }
        // Characters past the table leave a gap as wide as a space, while those before it, such as
        // a newline, take no width at all. Both still count towards maxCharacters.
        if (c > DEBUG_FONT_LAST)
        {
            x += spaceWidth;
            continue;
        }
        const uint8_t* g = Glyph(c);
        if (g == nullptr) continue;
        const float w = static_cast<float>(g[2]) * xScale, h = static_cast<float>(g[3]) * yScale;
        if (draw && c != ' ')
            Quad(x, y, x + w, y + h, colour, static_cast<float>(g[0]) / DEBUG_FONT_WIDTH,
                 static_cast<float>(g[1]) / DEBUG_FONT_HEIGHT,
                 static_cast<float>(g[0] + g[2]) / DEBUG_FONT_WIDTH,
                 static_cast<float>(g[1] + g[3]) / DEBUG_FONT_HEIGHT);
        x += w;
    }
    return x - startX;
}
} // namespace

void DebugText_SetTexture(TextureRecord* texture)
{
    Texture = texture;
}

int DebugText_LineHeight()
{
    return DebugFontGlyphs[0][3] + 2;
}

float DebugText_Draw(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                     int maxCharacters)
{
    if (text == nullptr) return 0;
    return Walk(x, y, xScale, yScale, colour, text, maxCharacters, true);
}

float DebugText_Width(const char* text)
{
    // Measured from x = 0, with the colour unused because nothing is drawn.
    return text != nullptr ? Walk(0, 0, 1, 1, 0, text, TEXT_MAX, false) : 0;
}

float DebugText_Printf(float x, float y, uint32_t colour, const char* format, ...)
{
    char text[TEXT_MAX];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 1023 characters and stays terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return DebugText_Draw(x, y, 1, 1, colour, text, TEXT_MAX);
}

float DebugText_PrintfOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    char text[TEXT_MAX];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The outline copies go first so that the text covers them. The lower copy sits two pixels
    // down, the others one pixel away.
    DebugText_Draw(x - 1, y, 1, 1, outline, text, TEXT_MAX);
    DebugText_Draw(x + 1, y, 1, 1, outline, text, TEXT_MAX);
    DebugText_Draw(x, y - 1, 1, 1, outline, text, TEXT_MAX);
    DebugText_Draw(x, y + 2, 1, 1, outline, text, TEXT_MAX);
    return DebugText_Draw(x, y, 1, 1, colour, text, TEXT_MAX) + 2;
}

float DebugText_PrintfCentred(float y, float width, uint32_t colour, const char* format, ...)
{
    char text[TEXT_MAX];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Rounded down to a whole pixel to keep glyph texels on the pixel grid: a text 100 wide in 640
    // gives 270.5, so it starts at 270.
    const float x = std::floor((width + 1 - DebugText_Width(text)) / 2);
    return DebugText_Draw(x, y, 1, 1, colour, text, TEXT_MAX);
}

void DebugText_Rectangle(float left, float top, float right, float bottom, uint32_t colour)
{
    if (!SolidFound) FindSolidTexel();
    Quad(left, top, right, bottom, colour, SolidU, SolidV, SolidU, SolidV);
}
