/*
 * Builds the vertices of the basic shapes, from points and lines to ellipses, health bars and
 * user-defined primitives, in memory obtained from Graphics::AllocVerts. Colour arguments of the
 * shape calls are converted by GR_Device_Colour, while DrawColour goes into vertices as it stands;
 * depth comes from DrawDepth. Circles, ellipses and rounded rectangles share one table of sines
 * and cosines, built on first use. A user primitive collects its vertices in one static buffer:
 * GR_Draw_Primitive_Begin, then the vertex calls, then GR_Draw_Primitive_End, which submits them.
 */
#include "render/Primitives.h"

#include "render/Colour.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/Texture.h"
#include "render/TextureTable.h"
#include "runtime/RuntimeError.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int POINTS = 1, LINES = 2, LINE_STRIP = 3, TRIANGLES = 4, FAN = 6;
constexpr float OX = 1.0f, OY = 1.0f; // the pixel offset of the Part's shapes

// 16 bytes, the stride that Alloc16 passes on; the two must change together.
struct V16
{
    float x, y, z;
    uint32_t c;
};
// 24 bytes, the stride used by Alloc24 and GR_Draw_Primitive_End. P24 leaves u and v at 0.
struct V24
{
    float x, y, z;
    uint32_t c;
    float u, v;
};

struct CircleTable
{
    int n = 24;
    // Entries 0 to n are filled, so 65 places fit the largest n of 64. cosines[0] is 1 once
    // filled; the shape functions take 0 to mean that the table is not built yet.
    float cosines[65] = {}, sines[65] = {};
};
CircleTable Circle;

struct UserPrimitive
{
    int kind = 0;
    int64_t texture = -1;
    const TexturePageEntry* page = nullptr;
    float pageWidth = 1, pageHeight = 1;
    int count = 0;
    // AddVertex accepts a vertex while count is at most 1000, which fills all 1001 places.
    V24 vertices[1001];
};
UserPrimitive User;

inline V16* Alloc16(int kind, int count)
{
    return static_cast<V16*>(Graphics::AllocVerts(kind, nullptr, 16, count));
}
inline V24* Alloc24(int kind, int count)
{
    return static_cast<V24*>(Graphics::AllocVerts(kind, nullptr, 24, count));
}
inline void P16(V16* v, float x, float y, uint32_t c)
{
    *v = {x, y, DrawDepth, c};
}
inline void P24(V24* v, float x, float y, uint32_t c)
{
    *v = {x, y, DrawDepth, c, 0.0f, 0.0f};
}

inline bool Whole(float x)
{
    return std::floor(x) == x;
}

// Draws a quad around the line. (px, py) is its direction scaled to half the width, and (-py, px)
// is that turned by a right angle. From (0, 0) to (10, 0) at width 4, px is 2 and py 0, so with
// the offset the corners are (1, 3), (11, 3), (11, -1) and (1, -1).
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2)
{
    float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Zero length would divide by zero below; the negated test stops NaN too.
    if (!(len > 0.0f)) return;
    float X1 = x1 + OX, Y1 = y1 + OY, X2 = x2 + OX, Y2 = y2 + OY;
    float px = (X2 - X1) * width * 0.5f / len, py = (Y2 - Y1) * width * 0.5f / len;
    V16* v = Alloc16(FAN, 4);
    P16(v + 0, X1 - py, Y1 + px, c1);
    P16(v + 1, X2 - py, Y2 + px, c2);
    P16(v + 2, X2 + py, Y2 - px, c2);
    P16(v + 3, X1 + py, Y1 - px, c1);
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
              uint32_t c3, bool outline)
{
    V24* v = Alloc24(outline ? LINE_STRIP : TRIANGLES, outline ? 4 : 3);
    P24(v + 0, x1, y1, c1);
    P24(v + 1, x2, y2, c2);
    P24(v + 2, x3, y3, c3);
    if (outline) P24(v + 3, x1, y1, c1);
}

// The far edges move out by the offset, so both end coordinates are covered: x from 2 to 5 gives a
// quad from 2 to 6. Corners may come in either order.
void FilledRectangle(float x1, float y1, float x2, float y2, uint32_t c)
{
    float l = std::fmin(x1, x2), r = std::fmax(x1, x2), t = std::fmin(y1, y2), b = std::fmax(y1, y2);
    V24* v = Alloc24(TRIANGLES, 6);
    P24(v + 0, l, t, c);
    P24(v + 1, r + OX, t, c);
    P24(v + 2, r + OX, b + OY, c);
    P24(v + 3, r + OX, b + OY, c);
    P24(v + 4, l, b + OY, c);
    P24(v + 5, l, t, c);
}
} // namespace

void GR_Draw_Clear_Alpha(uint32_t colour, double alpha)
{
    Graphics::Clear((colour & 0xFFFFFFu) | (Colour_AlphaByte(alpha) << 24), 1.0f, 0, 7);
}

// Red sits in the lowest byte: 255, 128, 0 gives 0x0080FF. Values are masked, not clamped, so 256
// becomes 0.
uint32_t GR_Make_Colour(int red, int green, int blue)
{
    return static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8 |
           static_cast<uint32_t>(blue & 0xFF) << 16;
}

float GR_Floor(float x)
{
    return std::floor(x);
}

// Mixes the three low bytes separately; t of 0 gives a, 1 gives b. Halfway from 0 to 255 is 127.5,
// which rounds to 128. The top byte of the result is 0.
uint32_t GR_Blend_Colour(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        double mix =
            static_cast<double>((b >> shift) & 0xFF) * t + static_cast<double>((a >> shift) & 0xFF) * (1 - t);
        out |= (static_cast<uint32_t>(std::lround(mix)) & 0xFF) << shift;
    }
    return out;
}

void GR_Draw_Point(float x, float y)
{
    P16(Alloc16(POINTS, 1), x + OX, y + OY, DrawColour);
}

void GR_Draw_Point_Colour(float x, float y, uint32_t c1)
{
    P16(Alloc16(POINTS, 1), x + OX, y + OY, GR_Device_Colour(c1));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2)
{
    // Passes the getter's colour rather than DrawColour because the callee converts it with
    // GR_Device_Colour.
    GR_Draw_Line_Colour(x1, y1, x2, y2, GR_Draw_Get_Colour(), GR_Draw_Get_Colour());
}

void GR_Draw_Line_Colour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2)
{
    V16* v = Alloc16(LINES, 2);
    P16(v + 0, x1 + OX, y1 + OY, GR_Device_Colour(c1));
    P16(v + 1, x2 + OX, y2 + OY, GR_Device_Colour(c2));
}

void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float width)
{
    WideLine(x1, y1, x2, y2, width, DrawColour, DrawColour);
}

void GR_Draw_Line_Width_Colour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2)
{
    WideLine(x1, y1, x2, y2, width, GR_Device_Colour(c1), GR_Device_Colour(c2));
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    Triangle(x1, y1, x2, y2, x3, y3, DrawColour, DrawColour, DrawColour, outline);
}

void GR_Draw_Triangle_Colour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1,
                             uint32_t c2, uint32_t c3, bool outline)
{
    Triangle(x1, y1, x2, y2, x3, y3, GR_Device_Colour(c1), GR_Device_Colour(c2), GR_Device_Colour(c3),
             outline);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    const uint32_t c = DrawColour;
    if (!outline)
    {
        FilledRectangle(x1, y1, x2, y2, c);
        return;
    }
    float l = std::fmin(x1, x2) + OX, r = std::fmax(x1, x2) + OX, t = std::fmin(y1, y2) + OY,
          b = std::fmax(y1, y2) + OY;
    V24* v = Alloc24(LINE_STRIP, 5);
    P24(v + 0, l, t, c);
    P24(v + 1, r, t, c);
    P24(v + 2, r, b, c);
    P24(v + 3, l, b, c);
    P24(v + 4, l, t, c);
    // A strip leaves out its last pixel: the corners are set as points.
    v = Alloc24(POINTS, 4);
    P24(v + 0, l, t, c);
    P24(v + 1, r, t, c);
    P24(v + 2, r, b, c);
    P24(v + 3, l, b, c);
}

void GR_Draw_Rectangle_Colour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                              uint32_t c4, bool outline)
{
    float X2 = x2 + OX, Y2 = y2 + OY;
    float l = std::fmin(x1, X2), r = std::fmax(x1, X2), t = std::fmin(y1, Y2), b = std::fmax(y1, Y2);
    // A far edge on a whole number moves on slightly: x2 of 10 gives 11, then 11.01, while 10.5
    // gives 11.5 and stays.
    if (Whole(r)) r += 0.01f;
    if (Whole(b)) b += 0.01f;
    const uint32_t k1 = GR_Device_Colour(c1);
    // Five vertices serve both forms: the strip ends where it began, and the fan gets a last
    // triangle without area.
    V24* v = Alloc24(outline ? LINE_STRIP : FAN, 5);
    P24(v + 0, l, t, k1);
    P24(v + 1, r, t, GR_Device_Colour(c2));
    P24(v + 2, r, b, GR_Device_Colour(c3));
    P24(v + 3, l, b, GR_Device_Colour(c4));
    P24(v + 4, l, t, k1);
}

void GR_Draw_Set_Circle_Precision(int n)
{
    // Clamped to 4 to 64 and rounded down to a multiple of 4, so 30 gives 28.
    // GR_Draw_Roundrect_Shape needs that to split the circle into four equal arcs.
    n = n < 4 ? 4 : n > 64 ? 64 : n;
    n &= ~3;
    Circle.n = n;
    const float pi = 3.1415927f;
    // Runs to n inclusive: the last entry is the full turn, so i + 1 is valid for the last segment
    // and outlines close.
    for (int i = 0; i <= n; ++i)
    {
        float a = static_cast<float>(i) * 2.0f * pi / static_cast<float>(n);
        Circle.cosines[i] = std::cos(a);
        Circle.sines[i] = std::sin(a);
    }
}

void GR_Draw_Reset_Circle_Precision()
{
    GR_Draw_Set_Circle_Precision(24);
}

int GR_Draw_Get_Circle_Precision()
{
    return Circle.n;
}

void GR_Draw_Circle(float x, float y, float r, bool outline)
{
    GR_Draw_Ellipse_Shape(x - r, y - r, x + r, y + r, DrawColour, DrawColour, outline);
}

void GR_Draw_Circle_Colour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline)
{
    GR_Draw_Ellipse_Shape(x - r, y - r, x + r, y + r, GR_Device_Colour(c1), GR_Device_Colour(c2), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline)
{
    GR_Draw_Ellipse_Shape(x1, y1, x2, y2, DrawColour, DrawColour, outline);
}

void GR_Draw_Ellipse_Colour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline)
{
    GR_Draw_Ellipse_Shape(x1, y1, x2, y2, GR_Device_Colour(c1), GR_Device_Colour(c2), outline);
}

// Takes colours already converted for the device. Only the filled form uses centre, at the inner
// vertex of its n triangles.
void GR_Draw_Ellipse_Shape(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                           bool outline)
{
    if (Circle.cosines[0] == 0.0f) GR_Draw_Reset_Circle_Precision();
    const int n = Circle.n;
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    if (outline)
    {
        V24* v = Alloc24(LINE_STRIP, n + 1);
        for (int i = 0; i <= n; ++i)
            P24(v + i, cx + Circle.cosines[i] * rx, cy + Circle.sines[i] * ry, edge);
        return;
    }
    V24* v = Alloc24(TRIANGLES, 3 * n);
    for (int i = 0; i < n; ++i, v += 3)
    {
        P24(v + 0, cx, cy, centre);
        P24(v + 1, cx + Circle.cosines[i] * rx, cy + Circle.sines[i] * ry, edge);
        P24(v + 2, cx + Circle.cosines[i + 1] * rx, cy + Circle.sines[i + 1] * ry, edge);
    }
}

void GR_Draw_Roundrect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                       bool outline)
{
    GR_Draw_Roundrect_Shape(x1, y1, x2, y2, cornerWidth, cornerHeight, DrawColour, DrawColour, outline);
}

void GR_Draw_Roundrect_Colour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                              uint32_t c1, uint32_t c2, bool outline)
{
    GR_Draw_Roundrect_Shape(x1, y1, x2, y2, cornerWidth, cornerHeight, GR_Device_Colour(c1),
                            GR_Device_Colour(c2), outline);
}

// Traces a quarter ellipse at each corner, and the strip or fan joins them with straight sides.
// cornerWidth and cornerHeight are full diameters, cut down to the box if larger.
void GR_Draw_Roundrect_Shape(float left, float top, float right, float bottom, float cornerWidth,
                             float cornerHeight, uint32_t centre, uint32_t edge, bool outline)
{
    if (Circle.cosines[0] == 0.0f) GR_Draw_Reset_Circle_Precision();
    const int n = Circle.n;
    float l = std::fmin(left, right), r = std::fmax(left, right), t = std::fmin(top, bottom),
          b = std::fmax(top, bottom);
    if (Whole(r)) r += 0.01f;
    if (Whole(b)) b += 0.01f;
    float w = std::fabs(r - l), h = std::fabs(b - t);
    cornerWidth = std::fmin(cornerWidth, w);
    cornerHeight = std::fmin(cornerHeight, h);
    float cx = (l + r) / 2, cy = (t + b) / 2, hx = w / 2 - cornerWidth / 2, hy = h / 2 - cornerHeight / 2;
    // One vertex for slot 0, n + 4 for the arcs, which include both their end points, and one to
    // close: 30 when n is 24.
    V24* v = Alloc24(outline ? LINE_STRIP : FAN, n + 6);
    int k = 1;
    // Centres follow the angles of the table: larger x and y first, then smaller x, then both
    // smaller, then larger x with smaller y.
    const float kx[4] = {cx + hx, cx - hx, cx - hx, cx + hx}, ky[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
    for (int arc = 0; arc < 4; ++arc)
        for (int i = arc * n / 4; i <= (arc + 1) * n / 4; ++i, ++k)
            P24(v + k, kx[arc] + Circle.cosines[i] * cornerWidth / 2,
                ky[arc] + Circle.sines[i] * cornerHeight / 2, edge);
    v[k] = v[1];
    // Slot 0 is the hub of the fan when filled. A strip has no hub, so the slot repeats the first
    // arc point.
    if (outline)
        v[0] = v[1];
    else
        P24(v, cx, cy, centre);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    float dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0f)) return;
    // The head is never longer than the line. (a, b) leads from its base to its tip, and a third
    // of that, turned sideways, is half the base: from (0, 0) to (10, 0) at size 6 the head is (4,
    // 2), (10, 0), (4, -2).
    float s = std::fmin(size, len), a = s * dx / len, b = s * dy / len;
    const uint32_t c = DrawColour;
    V16* shaft = Alloc16(LINES, 2);
    P16(shaft + 0, x1 + OX, y1 + OY, c);
    P16(shaft + 1, x2 + OX, y2 + OY, c);
    V24* head = Alloc24(TRIANGLES, 3);
    P24(head + 0, x2 - a - b / 3, y2 - b + a / 3, c);
    P24(head + 1, x2, y2, c);
    P24(head + 2, x2 - a + b / 3, y2 - b - a / 3, c);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    const uint32_t light = GR_Device_Colour(0xFFFFFF), dark = GR_Device_Colour(0x808080);
    // Two triangles split the face along a diagonal, one light and one dark, swapped by up. The
    // last rectangle covers the middle, so these colours show only at the rim.
    V24* v = Alloc24(TRIANGLES, 3);
    P24(v + 0, x1, y1, up ? light : dark);
    P24(v + 1, x2, y1, up ? light : dark);
    P24(v + 2, x1, y2, up ? light : dark);
    v = Alloc24(TRIANGLES, 3);
    P24(v + 0, x1, y2, up ? dark : light);
    P24(v + 1, x2, y1, up ? dark : light);
    P24(v + 2, x2, y2, up ? dark : light);
    FilledRectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, DrawColour);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back,
                       uint32_t minColour, uint32_t midColour, uint32_t maxColour, int direction,
                       bool showBack, bool showBorder)
{
    if (showBack)
    {
        GR_Draw_Rectangle_Colour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) GR_Draw_Rectangle_Colour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    amount = amount < 0 ? 0 : amount > 100 ? 100 : amount;
    // Zero and NaN stop here, after the background has been drawn.
    if (!(amount > 0)) return;
    float f = amount / 100;
    float l = x1, t = y1, r = x2, b = y2;
    // Each case moves one edge and keeps the opposite one fixed. With x from 0 to 200 and an
    // amount of 75, the default ends at 150 and case 1 starts at 50.
    switch (direction)
    {
    case 1:
        l = x2 - (x2 - x1) * f;
        break;
    case 2:
        b = y1 + (y2 - y1) * f;
        break;
    case 3:
        t = y2 - (y2 - y1) * f;
        break;
    default:
        r = x1 + (x2 - x1) * f;
        break;
    }
    // The colour runs through two blends that meet at midColour: 25 is halfway from minColour to
    // midColour, 75 halfway from midColour to maxColour.
    uint32_t c = amount > 50 ? GR_Blend_Colour(midColour, maxColour, (amount - 50) / 50.0)
                             : GR_Blend_Colour(minColour, midColour, amount / 50.0);
    GR_Draw_Rectangle_Colour(l, t, r, b, c, c, c, c, false);
    if (showBorder) GR_Draw_Rectangle_Colour(l, t, r, b, 0, 0, 0, 0, true);
}

// Has to come before the vertex calls, because it empties the buffer. For a page handle it also
// keeps the page and its texture's size, which AddVertex needs.
void GR_Draw_Primitive_Begin(int kind, int64_t handle)
{
    User.count = 0;
    User.kind = kind;
    User.page = nullptr;
    User.texture = handle;
    ResolvedTextureHandle r = TextureHandle_Resolve(handle);
    if (r.kind == TextureHandleKind::Page)
    {
        User.page = r.page;
        User.texture = r.id;
        TextureRecord* record = GR_Texture_Get(r.id);
        User.pageWidth = record != nullptr ? static_cast<float>(record->Width()) : 1.0f;
        User.pageHeight = record != nullptr ? static_cast<float>(record->Height()) : 1.0f;
    }
    else if (r.kind == TextureHandleKind::Invalid)
        // Any other number is refused, whatever its size: no script value becomes an address.
        ReportRuntimeErrorAbort("Illegal texture supplied.");
}

namespace
{
// Once the buffer is full, further vertices are dropped without an error.
void AddVertex(float x, float y, float u, float v, uint32_t colour)
{
    if (User.count > 1000) return;
    if (User.page != nullptr)
    {
        // Turns coordinates within the image into coordinates on the whole page. A targetWidth of
        // 64 at sourceX 128 on a page 256 wide maps u of 0.5 to (32 + 128) / 256 = 0.625.
        u = (User.page->targetWidth * u + User.page->sourceX) / User.pageWidth;
        v = (User.page->targetHeight * v + User.page->sourceY) / User.pageHeight;
    }
    User.vertices[User.count++] = {x, y, DrawDepth, colour, u, v};
}
} // namespace

void GR_Draw_Vertex(float x, float y)
{
    AddVertex(x, y, 0, 0, DrawColour);
}

void GR_Draw_Vertex_Colour(float x, float y, uint32_t colour, double alpha)
{
    AddVertex(x, y, 0, 0, GR_Device_Colour(colour, Colour_AlphaByte(alpha)));
}

void GR_Draw_Vertex_Texture(float x, float y, float u, float v)
{
    AddVertex(x, y, u, v, DrawColour);
}

void GR_Draw_Vertex_Texture_Colour(float x, float y, float u, float v, uint32_t colour, double alpha)
{
    AddVertex(x, y, u, v, GR_Device_Colour(colour, Colour_AlphaByte(alpha)));
}

void GR_Draw_Primitive_End()
{
    if (User.kind < 1 || User.kind > 6 || User.count == 0) return;
    TextureRecord* texture = nullptr;
    // The range test comes before the casts to int, which could cut a 64-bit handle down to some
    // other id. A handle that fails it draws with a null texture.
    if (User.texture >= 0 && User.texture <= 0x7FFFFFFF && GR_Texture_Exists(static_cast<int>(User.texture)))
        texture = GR_Texture_Get(static_cast<int>(User.texture));
    // A run of its own: an incomplete last primitive never joins its neighbours.
    Graphics::FlushBatch();
    void* v = Graphics::AllocVerts(User.kind, texture, 24, User.count);
    std::memcpy(v, User.vertices, sizeof(V24) * static_cast<size_t>(User.count));
    // Flushed again so that whatever is drawn next starts a batch of its own.
    Graphics::FlushBatch();
}
