/*
 * Collects the vertices of one primitive at a time in a fixed buffer, then copies them into the
 * render batch or hands them to a recording sink. GR_3D_Primitive_Begin sets the kind, texture and
 * capacity, the vertex functions all append through Add, and GR_3D_Primitive_End sends the result.
 * When the buffer fills, Continue sends that piece and carries over the vertices the next one
 * needs. The shape functions use the same calls and the same single buffer, so primitives can't be
 * nested, and a shape drawn between a begin and its end discards what was collected.
 */
#include "render/3d/Draw3D.h"

#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/Texture.h"
#include "render/TextureTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Being even, this keeps line pairs whole, and a triangle strip cut here resumes at vertex 998, an
// even place, so its alternating winding carries on unchanged.
constexpr int ROOM = 1000;

// texture is -1 for none. page is set only when the handle named a page entry, and pageWidth and
// pageHeight are then the divisors for mapping coordinates. Capacity starts at 0, so vertices
// added before the first begin are dropped.
struct Primitive3D
{
    Vertex3D vertices[ROOM];
    int count = 0;
    int kind = 0;
    int texture = -1;
    const TexturePageEntry* page = nullptr;
    float pageWidth = 1, pageHeight = 1;
    int capacity = 0;
};
Primitive3D P;
CPrimitiveSink* Sink = nullptr;

int CapacityFor(int kind)
{
    if (kind == 4) return 999; // a whole number of triangles
    return kind >= 1 && kind <= 6 ? ROOM : 0;
}

uint32_t ShapeColour()
{
    return DrawColour & ~1u;
}

// Sends the collected vertices and starts the next piece where the shape left off.
void Continue()
{
    // The end call leaves count and vertices as they were, which is why the cases below can still
    // read the last ones.
    GR_3D_Primitive_End();
    switch (P.kind)
    {
    case 3:
        P.vertices[0] = P.vertices[P.count - 1];
        P.count = 1;
        break;
    // A strip's next triangle needs the last two vertices: after 1000, numbers 998 and 999 become
    // 0 and 1, and the incoming vertex closes the triangle.
    case 5:
        P.vertices[0] = P.vertices[P.count - 2];
        P.vertices[1] = P.vertices[P.count - 1];
        P.count = 2;
        break;
    // The fan's centre is still at 0, so just the last rim vertex moves, to 1.
    case 6:
        P.vertices[1] = P.vertices[P.count - 1];
        P.count = 2;
        break;
    default:
        P.count = 0;
        break;
    }
}

void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v,
         bool mapped)
{
    if (P.capacity == 0) return; // a kind that draws nothing keeps nothing
    // Tested when a further vertex arrives, not when the buffer fills, so a primitive of exactly
    // the capacity goes out in one piece.
    if (P.count >= P.capacity) Continue();
    // Maps 0 to 1 across the image onto its place in the page: targetWidth 32, sourceX 64 and
    // pageWidth 256 take u = 0.5 to 0.3125. A u of 2 gives 0.5, beyond the image, so page entries
    // don't tile.
    if (mapped && P.page != nullptr)
    {
        u = (P.page->targetWidth * u + P.page->sourceX) / P.pageWidth;
        v = (P.page->targetHeight * v + P.page->sourceY) / P.pageHeight;
    }
    P.vertices[P.count++] = {x, y, z, nx, ny, nz, colour, u, v};
}

// Every shape draws with texture repeat on and hands back the repeat of stage 0 to all stages.
class CShapeScope
{
  public:
    CShapeScope() : m_Repeat(GR_Texture_Get_Repeat())
    {
        // Vertices already batched must be drawn under the old repeat setting before it changes;
        // the destructor flushes for the same reason before restoring it.
        Graphics::FlushBatch();
        GR_Texture_Set_Repeat(true);
    }
    ~CShapeScope()
    {
        Graphics::FlushBatch();
        GR_Texture_Set_Repeat(m_Repeat);
    }
    CShapeScope(const CShapeScope&) = delete;
    CShapeScope& operator=(const CShapeScope&) = delete;

  private:
    bool m_Repeat;
};

void ShapeVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Add(x, y, z, nx, ny, nz, ShapeColour(), u, v, true);
}

// Rim points shared by the round shapes. The arrays hold 129 entries because the largest step
// count, 128, needs one more to close the circle.
struct Round
{
    int steps;
    float cosines[129], sines[129];
    float cx, cy, rx, ry;
    float RimX(int i) const { return cx + cosines[i] * rx; }
    float RimY(int i) const { return cy + sines[i] * ry; }
    float U(int i, float h) const { return static_cast<float>(i) * h / static_cast<float>(steps); }
};

void Prepare(Round& r, float x1, float y1, float x2, float y2, int steps)
{
    r.steps = std::clamp(steps, 3, 128);
    // Runs to steps inclusive: the last entry repeats the first point, but U there gives h instead
    // of 0, so the texture doesn't run backwards across the seam.
    for (int i = 0; i <= r.steps; ++i)
    {
        const double a = 2.0 * i * M_PI / r.steps;
        r.cosines[i] = static_cast<float>(std::cos(a));
        r.sines[i] = static_cast<float>(std::sin(a));
    }
    r.cx = (x1 + x2) / 2;
    r.rx = (x2 - x1) / 2;
    r.cy = (y1 + y2) / 2;
    r.ry = (y2 - y1) / 2;
}

void BottomCap(const Round& r, float z1, int64_t texture)
{
    GR_3D_Primitive_Begin(6, texture);
    ShapeVertex(r.cx, r.cy, z1, 0, 0, -1, 0, 0);
    // Walks the rim in the opposite direction to the cylinder's top cap, so that the winding faces
    // the other way, matching the normal of -1.
    for (int i = r.steps; i >= 0; --i)
        ShapeVertex(r.RimX(i), r.RimY(i), z1, 0, 0, -1, 0, 0);
    GR_3D_Primitive_End();
}
} // namespace

// The sink is consulted when a piece is sent, not at begin, and is not owned here: it must stay
// alive until another sink or null replaces it.
void GR_3D_Set_Recording_Target(CPrimitiveSink* sink)
{
    Sink = sink;
}

void GR_3D_Primitive_Begin(int kind, int64_t texture)
{
    P.count = 0;
    P.kind = kind;
    P.texture = -1;
    P.page = nullptr;
    const ResolvedTextureHandle r = TextureHandle_Resolve(texture);
    if (r.kind == TextureHandleKind::Id)
        P.texture = r.id;
    else if (r.kind == TextureHandleKind::Page)
    {
        P.page = r.page;
        P.texture = r.id;
        const TextureRecord* record = GR_Texture_Get(r.id);
        // A size of 1 stands in when there is no record, which avoids dividing by zero in Add.
        P.pageWidth = record != nullptr ? static_cast<float>(record->Width()) : 1.0f;
        P.pageHeight = record != nullptr ? static_cast<float>(record->Height()) : 1.0f;
    }
    P.capacity = CapacityFor(kind);
}

void GR_3D_Primitive_End()
{
    if (P.kind < 1 || P.kind > 6 || P.count == 0) return;
    if (Sink != nullptr)
    {
        // A primitive longer than the buffer reaches the sink as several records, one per piece.
        Sink->Record(P.kind, P.count, P.vertices);
        return;
    }
    TextureRecord* texture =
        P.texture >= 0 && GR_Texture_Exists(P.texture) ? GR_Texture_Get(P.texture) : nullptr;
    // Strips and fans never join a neighbour in the batch, so their pieces stay apart.
    void* v = Graphics::AllocVerts(P.kind, texture, 36, P.count);
    // The 36 passed above must equal sizeof(Vertex3D): eight floats and a 32-bit colour.
    std::memcpy(v, P.vertices, sizeof(Vertex3D) * static_cast<size_t>(P.count));
}

uint32_t GR_3D_Vertex_Device_Colour(uint32_t colour, float alpha)
{
    const float a = std::clamp(alpha, 0.0f, 1.0f); // NaN falls to 0 below
    const uint32_t byte = a >= 0.0f ? static_cast<uint32_t>(a * 255.0f) : 0u;
    return GR_Device_Colour(colour | 1u, byte);
}

// Forms without texture coordinates pass mapped as false, so u and v stay 0 even when a page entry
// is in use. Forms without a normal store a zero one.
void GR_3D_Vertex(float x, float y, float z)
{
    Add(x, y, z, 0, 0, 0, ShapeColour(), 0, 0, false);
}
void GR_3D_Vertex_Colour(float x, float y, float z, uint32_t colour, float alpha)
{
    Add(x, y, z, 0, 0, 0, GR_3D_Vertex_Device_Colour(colour, alpha), 0, 0, false);
}
void GR_3D_Vertex_Texture(float x, float y, float z, float u, float v)
{
    Add(x, y, z, 0, 0, 0, ShapeColour(), u, v, true);
}
void GR_3D_Vertex_Texture_Colour(float x, float y, float z, float u, float v, uint32_t colour, float alpha)
{
    Add(x, y, z, 0, 0, 0, GR_3D_Vertex_Device_Colour(colour, alpha), u, v, true);
}
void GR_3D_Vertex_Normal(float x, float y, float z, float nx, float ny, float nz)
{
    Add(x, y, z, nx, ny, nz, ShapeColour(), 0, 0, false);
}
void GR_3D_Vertex_Normal_Colour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour,
                                float alpha)
{
    Add(x, y, z, nx, ny, nz, GR_3D_Vertex_Device_Colour(colour, alpha), 0, 0, false);
}
void GR_3D_Vertex_Normal_Texture(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    Add(x, y, z, nx, ny, nz, ShapeColour(), u, v, true);
}
void GR_3D_Vertex_Normal_Texture_Colour(float x, float y, float z, float nx, float ny, float nz, float u,
                                        float v, uint32_t colour, float alpha)
{
    Add(x, y, z, nx, ny, nz, GR_3D_Vertex_Device_Colour(colour, alpha), u, v, true);
}

// Sends 12 separate triangles, 36 vertices, because each corner needs a different normal on each
// of its three faces. Normals are fixed per face and point outward when the first corner has the
// smaller coordinates.
void GR_3D_Draw_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h,
                      float v)
{
    CShapeScope scope;
    GR_3D_Primitive_Begin(4, texture);
    // z = z1
    ShapeVertex(x1, y1, z1, 0, 0, -1, 0, 0);
    ShapeVertex(x1, y2, z1, 0, 0, -1, 0, v);
    ShapeVertex(x2, y2, z1, 0, 0, -1, h, v);
    ShapeVertex(x2, y2, z1, 0, 0, -1, h, v);
    ShapeVertex(x2, y1, z1, 0, 0, -1, h, 0);
    ShapeVertex(x1, y1, z1, 0, 0, -1, 0, 0);
    // z = z2
    ShapeVertex(x1, y1, z2, 0, 0, 1, 0, 0);
    ShapeVertex(x2, y1, z2, 0, 0, 1, h, 0);
    ShapeVertex(x2, y2, z2, 0, 0, 1, h, v);
    ShapeVertex(x2, y2, z2, 0, 0, 1, h, v);
    ShapeVertex(x1, y2, z2, 0, 0, 1, 0, v);
    ShapeVertex(x1, y1, z2, 0, 0, 1, 0, 0);
    // y = y2
    ShapeVertex(x1, y2, z1, 0, 1, 0, 0, 0);
    // On the four side faces v runs from z1 to z2 and h along the horizontal edge.
    ShapeVertex(x1, y2, z2, 0, 1, 0, 0, v);
    ShapeVertex(x2, y2, z2, 0, 1, 0, h, v);
    ShapeVertex(x2, y2, z2, 0, 1, 0, h, v);
    ShapeVertex(x2, y2, z1, 0, 1, 0, h, 0);
    ShapeVertex(x1, y2, z1, 0, 1, 0, 0, 0);
    // x = x2
    ShapeVertex(x2, y2, z1, 1, 0, 0, 0, 0);
    ShapeVertex(x2, y2, z2, 1, 0, 0, 0, v);
    ShapeVertex(x2, y1, z2, 1, 0, 0, h, v);
    ShapeVertex(x2, y1, z2, 1, 0, 0, h, v);
    ShapeVertex(x2, y1, z1, 1, 0, 0, h, 0);
    ShapeVertex(x2, y2, z1, 1, 0, 0, 0, 0);
    // y = y1
    ShapeVertex(x2, y1, z1, 0, -1, 0, 0, 0);
    ShapeVertex(x2, y1, z2, 0, -1, 0, 0, v);
    ShapeVertex(x1, y1, z2, 0, -1, 0, h, v);
    ShapeVertex(x1, y1, z2, 0, -1, 0, h, v);
    ShapeVertex(x1, y1, z1, 0, -1, 0, h, 0);
    ShapeVertex(x2, y1, z1, 0, -1, 0, 0, 0);
    // x = x1
    ShapeVertex(x1, y1, z1, -1, 0, 0, 0, 0);
    ShapeVertex(x1, y1, z2, -1, 0, 0, 0, v);
    ShapeVertex(x1, y2, z2, -1, 0, 0, h, v);
    ShapeVertex(x1, y2, z2, -1, 0, 0, h, v);
    ShapeVertex(x1, y2, z1, -1, 0, 0, h, 0);
    ShapeVertex(x1, y1, z1, -1, 0, 0, 0, 0);
    GR_3D_Primitive_End();
}

void GR_3D_Draw_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h,
                         float v, bool closed, int steps)
{
    CShapeScope scope;
    Round r;
    Prepare(r, x1, y1, x2, y2, steps);
    if (closed)
    {
        // All cap vertices share one texture coordinate, so the cap takes a single colour from the
        // texture.
        GR_3D_Primitive_Begin(6, texture);
        ShapeVertex(r.cx, r.cy, z2, 0, 0, 1, 0, v);
        for (int i = 0; i <= r.steps; ++i)
            ShapeVertex(r.RimX(i), r.RimY(i), z2, 0, 0, 1, 0, v);
        GR_3D_Primitive_End();
    }
    GR_3D_Primitive_Begin(5, texture);
    for (int i = 0; i <= r.steps; ++i)
    {
        // Both ends of a step share the same u, which keeps the texture upright. Cosine and sine
        // already form a unit normal.
        ShapeVertex(r.RimX(i), r.RimY(i), z2, r.cosines[i], r.sines[i], 0, r.U(i, h), v);
        ShapeVertex(r.RimX(i), r.RimY(i), z1, r.cosines[i], r.sines[i], 0, r.U(i, h), 0);
    }
    GR_3D_Primitive_End();
    if (closed) BottomCap(r, z1, texture);
}

void GR_3D_Draw_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h,
                     float v, bool closed, int steps)
{
    CShapeScope scope;
    Round r;
    Prepare(r, x1, y1, x2, y2, steps);
    GR_3D_Primitive_Begin(5, texture);
    for (int i = 0; i <= r.steps; ++i)
    {
        // The tip is repeated at every step so that it can carry that step's u; the extra
        // triangles this makes have no area.
        ShapeVertex(r.cx, r.cy, z2, 0, 0, 1, r.U(i, h), v);
        ShapeVertex(r.RimX(i), r.RimY(i), z1, r.cosines[i], r.sines[i], 0, r.U(i, h), 0);
    }
    GR_3D_Primitive_End();
    if (closed) BottomCap(r, z1, texture);
}

void GR_3D_Draw_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture,
                          float h, float v, int steps)
{
    CShapeScope scope;
    Round r;
    Prepare(r, x1, y1, x2, y2, steps);
    const float cz = (z1 + z2) / 2, rz = (z2 - z1) / 2;
    // Half as many bands as steps, rounded up: 24 steps give 12 bands and 3 give 2.
    const int m = (r.steps + 1) / 2;
    for (int j = 0; j < m; ++j)
    {
        // Angles run from 0 at z2 to pi at z1. A band's t2 comes from the same expression as the
        // next band's t1, so neighbouring rings meet without gaps.
        const float t1 = static_cast<float>(j * M_PI / m), t2 = static_cast<float>((j + 1) * M_PI / m);
        const float s1 = std::sin(t1), c1 = std::cos(t1), s2 = std::sin(t2), c2 = std::cos(t2);
        const float v1 = static_cast<float>(j) * v / static_cast<float>(m);
        const float v2 = static_cast<float>(j + 1) * v / static_cast<float>(m);
        GR_3D_Primitive_Begin(5, texture);
        for (int i = 0; i <= r.steps; ++i)
        {
            const float ci = r.cosines[i], si = r.sines[i];
            ShapeVertex(r.cx + ci * s1 * r.rx, r.cy + si * s1 * r.ry, cz + c1 * rz, ci * s1, si * s1, c1,
                        r.U(i, h), v1);
            ShapeVertex(r.cx + ci * s2 * r.rx, r.cy + si * s2 * r.ry, cz + c2 * rz, ci * s2, si * s2, c2,
                        r.U(i, h), v2);
        }
        GR_3D_Primitive_End();
    }
}

void GR_3D_Draw_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h,
                     float v)
{
    CShapeScope scope;
    const float d = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Avoids dividing by zero when both ends coincide in x and y. The scope is already open, so
    // its destructor still restores the repeat setting.
    if (d == 0) return;
    // The normal is the wall's direction turned a quarter: from (0, 0) to (10, 0) it is (0, -1).
    const float nx = (y2 - y1) / d, ny = -(x2 - x1) / d;
    GR_3D_Primitive_Begin(6, texture);
    ShapeVertex(x1, y1, z1, nx, ny, 0, 0, 0);
    ShapeVertex(x2, y2, z1, nx, ny, 0, h, 0);
    ShapeVertex(x2, y2, z2, nx, ny, 0, h, v);
    ShapeVertex(x1, y1, z2, nx, ny, 0, 0, v);
    GR_3D_Primitive_End();
}

void GR_3D_Draw_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h,
                      float v)
{
    CShapeScope scope;
    // The surface slopes along x and stays level along y, so only x and z matter: a run of 3 and a
    // rise of 4 give d = 5 and the normal (-0.8, 0, 0.6).
    const float d = std::sqrt((x2 - x1) * (x2 - x1) + (z2 - z1) * (z2 - z1));
    if (d == 0) return;
    const float nx = -(z2 - z1) / d, nz = (x2 - x1) / d;
    GR_3D_Primitive_Begin(6, texture);
    ShapeVertex(x1, y1, z1, nx, 0, nz, 0, 0);
    ShapeVertex(x1, y2, z1, nx, 0, nz, 0, v);
    ShapeVertex(x2, y2, z2, nx, 0, nz, h, v);
    ShapeVertex(x2, y1, z2, nx, 0, nz, h, 0);
    GR_3D_Primitive_End();
}
