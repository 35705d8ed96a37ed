// Drawing vector sprites: a frame's display list walked with its clipping masks in the stencil
// buffer, each shape's meshes transformed into fixed point tables and appended to the vertex
// batch as triangle lists, with anti-aliasing fringes when the vector switch is on.
#include "assets/Sprite.h"
#include "assets/VectorSprite.h"

#include "render/Colour.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/TextureTable.h"

#include <cmath>
#include <cstring>

namespace
{
// Turns a frame's display list into batch vertices through two file-wide point tables. DrawVector
// builds the sprite's placement and walks the commands, VectorSprite_Render picks colours and
// textures for each mesh, Transform fills the tables and Emit copies triangles out of them. The
// tables hold one vertex list at a time, so a mesh's fill must be emitted before its lines are
// transformed, and two draws must not run at once. Clipping counts the open masks in the stencil,
// which therefore has to hold 0 under the sprite when a draw begins. DrawVectorTiled repeats the
// whole draw for each tile of a region.
constexpr int TRIANGLE_LIST = 4;
// Vertex lists hold at most this many points. The tables are twice as long because a fringed list
// of n vertices also needs entries n to 2n - 1.
constexpr uint32_t TABLE_POINTS = 65536;
// Triangles a batch request holds at most: within the batch's standard buffer size.
constexpr size_t CHUNK_TRIANGLES = 5460;
// Engine values of the stencil and sampler states.
constexpr uint32_t CMP_EQUAL = 3, CMP_ALWAYS = 8;
constexpr uint32_t OP_KEEP = 1, OP_INCREMENT = 7, OP_DECREMENT = 8;
constexpr uint32_t ADDRESS_WRAP = 0, ADDRESS_CLAMP = 1;

// Textured layout: 12 bytes of position, 4 of colour and 8 of texture coordinates make the stride
// of 24 that Emit passes to AllocVerts. A changed field needs that number changed too.
struct V24
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Layout for plain colours when there is no white texture: 12 bytes of position and 4 of colour,
// matching the stride of 16 in Emit.
struct V16
{
    float x, y, z;
    uint32_t colour;
};

// Inner points at 0..n - 1, their outer points at n..2n - 1.
VectorPoint Points[2 * TABLE_POINTS];
// Parallel to Points, index for index. Transform writes it only when given a texture matrix, so
// otherwise it still holds an earlier mesh's values and Emit must be called without texture
// coordinates.
VectorPoint TexCoords[2 * TABLE_POINTS];

// Treats the point as a row vector with z 0 and w 1: the translation sits in elements 12 and 13.
// In a product the left matrix therefore acts first, which fixes the order of the multiplications
// below.
inline VectorPoint Apply(const Matrix& m, float x, float y)
{
    return {x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13]};
}

// Takes 64 bits so that an oversized sum is clamped before it is narrowed: 300 gives 255 and -5
// gives 0.
inline int Clamp255(int64_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
}

// Channels in the order blue, green, red, alpha.
inline uint32_t Pack(const int c[4])
{
    // The shifts do not mask, so a channel outside 0..255 would spill into its neighbours; both
    // callers clamp first.
    return (uint32_t(c[3]) << 24) | (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[0]);
}

// Scales each channel by the draw's part, then by the command's multiplier, where 256 leaves a
// value as it is, then adds the offset. The first division truncates: channel 255 with part 255
// gives 65025 / 256 = 254, so a full channel comes out one step lower.
uint32_t SolidColour(uint32_t colour, const int parts[4], const int multiply[4], const int add[4])
{
    int c[4];
    for (int k = 0; k < 4; ++k)
    {
        // Channel 0 is the low byte, blue, which matches the order of parts, multiply and add.
        // Being 64 bits wide, it also keeps the product with any int multiplier from overflowing.
        const int64_t channel = (colour >> (8 * k)) & 0xFF;
        c[k] = Clamp255(add[k] + ((((channel * parts[k]) / 256) * multiply[k]) >> 8));
    }
    return Pack(c);
}

// The tint for a textured fill: as SolidColour but with no colour of its own, since the texture
// supplies it. With one division fewer, part 255 and multiplier 256 stay at 255.
uint32_t TextureColour(const int parts[4], const int multiply[4], const int add[4])
{
    int c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = Clamp255(add[k] + (int64_t(parts[k]) * multiply[k]) / 256);
    return Pack(c);
}

// Appends the triangles of an index list over the point tables: an index below n takes the
// inner colour, the rest the outer one.
size_t Emit(const std::vector<uint32_t>& indices, uint32_t n, uint32_t inner, uint32_t outer,
            TextureRecord* texture, bool textured, bool withTexCoords)
{
    const size_t triangles = indices.size() / 3;
    const float z = DrawDepth;
    // Splits long lists into several requests: 6000 triangles become one of 5460 and one of 540.
    // An empty list makes no request and returns 0.
    for (size_t first = 0; first < triangles; first += CHUNK_TRIANGLES)
    {
        const size_t count = std::min(CHUNK_TRIANGLES, triangles - first);
        const uint32_t* idx = indices.data() + first * 3;
        const int vertices = static_cast<int>(count * 3);
        if (textured)
        {
            auto* v = static_cast<V24*>(Graphics::AllocVerts(TRIANGLE_LIST, texture, 24, vertices));
            for (int i = 0; i < vertices; ++i)
            {
                const uint32_t k = idx[i];
                // Without a texture matrix each vertex samples the texture at (0, 0), which is
                // enough for the white texture behind plain colours.
                const VectorPoint uv = withTexCoords ? TexCoords[k] : VectorPoint{0, 0};
                v[i] = {Points[k].x, Points[k].y, z, k < n ? inner : outer, uv.x, uv.y};
            }
        }
        else
        {
            auto* v = static_cast<V16*>(Graphics::AllocVerts(TRIANGLE_LIST, nullptr, 16, vertices));
            for (int i = 0; i < vertices; ++i)
            {
                const uint32_t k = idx[i];
                v[i] = {Points[k].x, Points[k].y, z, k < n ? inner : outer};
            }
        }
    }
    return triangles;
}

// Fills the point tables for n vertices (and their outer points when fringed); texture
// coordinates through uvMatrix when given.
void Transform(const std::vector<VectorPoint>& vertices, const std::vector<VectorPoint>& normals,
               bool fringed, float factor, const Matrix& m, const Matrix* uvMatrix)
{
    const uint32_t n = static_cast<uint32_t>(vertices.size());
    for (uint32_t i = 0; i < n; ++i)
    {
        const VectorPoint p = vertices[i];
        Points[i] = Apply(m, p.x, p.y);
        if (uvMatrix != nullptr) TexCoords[i] = Apply(*uvMatrix, p.x, p.y);
    }
    if (!fringed) return;
    // The shorter of the two lists bounds the loop, so normals are not read past their end and
    // outer points stay within n to 2n - 1.
    const uint32_t withNormals = std::min<uint32_t>(n, static_cast<uint32_t>(normals.size()));
    for (uint32_t i = 0; i < withNormals; ++i)
    {
        const float nx = normals[i].x * factor, ny = normals[i].y * factor;
        // The normal is a direction, so it goes through the matrix without the translation, which
        // Points[i] already contains. The result equals transforming the vertex moved by normal
        // times factor in shape space.
        Points[n + i] = {Points[i].x + nx * m.m[0] + ny * m.m[4], Points[i].y + nx * m.m[1] + ny * m.m[5]};
        if (uvMatrix != nullptr) TexCoords[n + i] = Apply(*uvMatrix, vertices[i].x + nx, vertices[i].y + ny);
    }
}

// The fringe factor: twice the shape-space length of one screen pixel, by the level.
float FringeFactor(const Matrix& combined)
{
    Matrix world, view, projection, m;
    Graphics::GetMatrix(MATRIX_WORLD, world.m);
    Graphics::GetMatrix(MATRIX_VIEW, view.m);
    Graphics::GetMatrix(MATRIX_PROJECTION, projection.m);
    Matrix_Multiply(&m, &combined, &world);
    // The output is also the left operand here and in the next call, so this relies on
    // Matrix_Multiply accepting that.
    Matrix_Multiply(&m, &m, &view);
    Matrix_Multiply(&m, &m, &projection);
    int viewport[4];
    GR_D3D_Get_Viewport(viewport);
    double px[3], py[3];
    const float in[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i)
    {
        const double x = in[i][0], y = in[i][1];
        const double cx = x * m.m[0] + y * m.m[4] + m.m[12];
        const double cy = x * m.m[1] + y * m.m[5] + m.m[13];
        double w = x * m.m[3] + y * m.m[7] + m.m[15];
        // Avoids dividing by zero for a point whose w vanishes.
        if (w == 0) w = 1;
        px[i] = (cx / w + 1) * 0.5 * viewport[2];
        py[i] = (1 - cy / w) * 0.5 * viewport[3];
    }
    const double a = std::hypot(px[1] - px[0], py[1] - py[0]);
    const double b = std::hypot(px[2] - px[0], py[2] - py[0]);
    const double scale = std::max(a, b);
    // A shape squashed to nothing, or a projection that gives infinity or NaN, falls back to 1 so
    // that no such value reaches the vertices.
    const double factor = scale > 0 && std::isfinite(scale) ? 1.0 / (scale * 0.5) : 1.0;
    return static_cast<float>(factor * VectorSpriteAALevel);
}

// Changes stage 0 for the draws that follow as well; the caller's modes come back only with
// SavedStates::Restore at the end of the walk.
void SetAddress(uint32_t mode)
{
    RenderStateCache::SetSamplerState(0, SAMPLER_ADDRESSU, mode);
    RenderStateCache::SetSamplerState(0, SAMPLER_ADDRESSV, mode);
}

// The nine states a vector draw may change. Save has to run before any of them is touched, because
// Restore and TestOpenMasks both write back what it read.
struct SavedStates
{
    uint32_t addressU, addressV, reference, enable, function, pass, colourWrite, depthWrite, shading;

    void Save()
    {
        addressU = RenderStateCache::GetSamplerState(0, SAMPLER_ADDRESSU);
        addressV = RenderStateCache::GetSamplerState(0, SAMPLER_ADDRESSV);
        reference = RenderStateCache::GetRenderState(ERS_STENCILREF);
        enable = RenderStateCache::GetRenderState(ERS_STENCIL);
        function = RenderStateCache::GetRenderState(ERS_STENCILFUNC);
        pass = RenderStateCache::GetRenderState(ERS_STENCILPASS);
        colourWrite = RenderStateCache::GetRenderState(ERS_COLOURWRITE);
        depthWrite = RenderStateCache::GetRenderState(ERS_ZWRITE);
        shading = RenderStateCache::GetRenderState(ERS_SHADEMODE);
    }
    void Restore() const
    {
        RenderStateCache::SetSamplerState(0, SAMPLER_ADDRESSU, addressU);
        RenderStateCache::SetSamplerState(0, SAMPLER_ADDRESSV, addressV);
        RenderStateCache::SetRenderState(ERS_STENCILREF, reference);
        RenderStateCache::SetRenderState(ERS_STENCIL, enable);
        RenderStateCache::SetRenderState(ERS_STENCILFUNC, function);
        RenderStateCache::SetRenderState(ERS_STENCILPASS, pass);
        RenderStateCache::SetRenderState(ERS_COLOURWRITE, colourWrite);
        RenderStateCache::SetRenderState(ERS_ZWRITE, depthWrite);
        RenderStateCache::SetRenderState(ERS_SHADEMODE, shading);
    }
    // A mask draws into the stencil only.
    void MaskWrites(uint32_t op) const
    {
        RenderStateCache::SetRenderState(ERS_STENCILFUNC, CMP_ALWAYS);
        RenderStateCache::SetRenderState(ERS_STENCILPASS, op);
        RenderStateCache::SetRenderState(ERS_COLOURWRITE, 0);
        RenderStateCache::SetRenderState(ERS_ZWRITE, 0);
    }
    // Later drawing passes where every open mask covers the pixel.
    void TestOpenMasks(size_t open) const
    {
        RenderStateCache::SetRenderState(ERS_STENCILREF, static_cast<uint32_t>(open));
        RenderStateCache::SetRenderState(ERS_STENCILFUNC, CMP_EQUAL);
        RenderStateCache::SetRenderState(ERS_STENCILPASS, OP_KEEP);
        RenderStateCache::SetRenderState(ERS_COLOURWRITE, colourWrite);
        RenderStateCache::SetRenderState(ERS_ZWRITE, depthWrite);
    }
};
} // namespace

int VectorSprite_Render(const VectorSprite& sprite, const VectorCommand& command, const Matrix& world,
                        const Matrix& texCoord, uint32_t, const int blendParts[4], const int scriptParts[4],
                        bool antiAlias)
{
    // A command that is absent or names no item of the sprite draws nothing and counts 0
    // triangles, as does an item that is not a shape.
    if (!command.present || command.item < 0 || static_cast<size_t>(command.item) >= sprite.items.size())
        return 0;
    const VectorItem& item = sprite.items[static_cast<size_t>(command.item)];
    if (item.kind != VECTOR_ITEM_SHAPE) return 0;
    Matrix combined;
    // The command's own matrix acts first, in shape units, and the sprite's placement after it.
    Matrix_Multiply(&combined, &command.matrix, &world);
    const float factor = antiAlias ? FringeFactor(combined) : 0.0f;
    const int whiteId = GR_White_Texture();
    TextureRecord* white = whiteId >= 0 ? GR_Texture_Get(whiteId) : nullptr;
    const bool plainTextured = white != nullptr;
    size_t triangles = 0;
    for (const VectorSubShape& shape : item.subShapes)
        for (const VectorMesh& mesh : shape.meshes)
        {
            if (mesh.fillStyle >= 0 && static_cast<size_t>(mesh.fillStyle) < shape.fills.size())
            {
                const VectorFill& fill = shape.fills[static_cast<size_t>(mesh.fillStyle)];
                const bool fringed = antiAlias && !mesh.fillFringe.empty();
                const uint32_t n = static_cast<uint32_t>(mesh.fillVertices.size());
                uint32_t inner = 0, outer = 0;
                TextureRecord* texture = white;
                bool textured = plainTextured, ok = true;
                Matrix uv;
                const Matrix* uvMatrix = nullptr;
                if (fill.type == VECTOR_FILL_SOLID)
                {
                    inner = SolidColour(fill.colour, blendParts, command.multiply, command.add);
                    // The outer colour uses the script colour's parts, whose alpha is 0, so its
                    // alpha is the additive part alone: clear when that is 0.
                    outer = SolidColour(fill.colour, scriptParts, command.multiply, command.addOuter);
                }
                else if (fill.type == VECTOR_FILL_GRADIENT || fill.type == VECTOR_FILL_BITMAP)
                {
                    textured = true;
                    const VectorFillDetail* detail = shape.Detail(fill);
                    // The mapping matrix stays unset on this path; the null texture makes ok false
                    // below, which keeps it from being read.
                    if (detail == nullptr)
                        texture = nullptr;
                    else if (fill.type == VECTOR_FILL_GRADIENT)
                    {
                        texture = detail->textureId >= 0 ? GR_Texture_Get(detail->textureId) : nullptr;
                        Matrix_Multiply(&uv, &detail->mapping, &texCoord);
                        // Coordinates beyond the gradient's ends repeat the edge texel, so the end
                        // colours continue outward.
                        SetAddress(ADDRESS_CLAMP);
                    }
                    else
                    {
                        const int at = detail->bitmapItem;
                        const VectorItem* bitmap = at >= 0 && static_cast<size_t>(at) < sprite.items.size()
                                                       ? &sprite.items[static_cast<size_t>(at)]
                                                       : nullptr;
                        texture = bitmap != nullptr && bitmap->textureId >= 0
                                      ? GR_Texture_Get(bitmap->textureId)
                                      : nullptr;
                        const TextureEntry* e = bitmap != nullptr && bitmap->textureId >= 0
                                                    ? GR_Texture_Entry(bitmap->textureId)
                                                    : nullptr;
                        if (e != nullptr)
                        {
                            // Brings the mapped point into texture range by the entry's inverse
                            // size: with an inverse width of 1/256, a mapped x of 128 becomes u
                            // 0.5.
                            const Matrix scale =
                                VectorSprite_Affine(e->inverseWidth, 0, 0, e->inverseHeight, 0, 0);
                            Matrix_Multiply(&uv, &detail->mapping, &scale);
                        }
                        else
                            texture = nullptr;
                        // Bitmap kinds 0 and 2 repeat the image across the shape; the others
                        // stretch its edge texels.
                        SetAddress(detail->bitmapKind == 0 || detail->bitmapKind == 2 ? ADDRESS_WRAP
                                                                                      : ADDRESS_CLAMP);
                    }
                    ok = texture != nullptr;
                    uvMatrix = &uv;
                    inner = TextureColour(blendParts, command.multiply, command.add);
                    outer = TextureColour(scriptParts, command.multiply, command.addOuter);
                }
                else
                    ok = false;
                if (ok && n > 0)
                {
                    Transform(mesh.fillVertices, mesh.fillNormals, fringed, factor, combined, uvMatrix);
                    const bool withUV = uvMatrix != nullptr;
                    // The fringe goes into the batch ahead of the body, so the body comes later in
                    // drawing order where they meet. Both read the same tables, so one Transform
                    // serves them.
                    if (fringed)
                        triangles += Emit(mesh.fillFringe, n, inner, outer, texture, textured, withUV);
                    triangles += Emit(mesh.fillTriangles, n, inner, outer, texture, textured, withUV);
                }
            }
            // Lines follow the fill of the same mesh and reuse the point tables, whose fill data
            // Emit has already copied out. A mesh with no line triangles skips its line fringe
            // too.
            if (mesh.lineStyle >= 0 && static_cast<size_t>(mesh.lineStyle) < shape.lineColours.size() &&
                !mesh.lineTriangles.empty())
            {
                const uint32_t colour = shape.lineColours[static_cast<size_t>(mesh.lineStyle)];
                const uint32_t inner = SolidColour(colour, blendParts, command.multiply, command.add);
                const uint32_t outer = SolidColour(colour, scriptParts, command.multiply, command.addOuter);
                const bool fringed = antiAlias && !mesh.lineFringe.empty();
                const uint32_t n = static_cast<uint32_t>(mesh.lineVertices.size());
                Transform(mesh.lineVertices, mesh.lineNormals, fringed, factor, combined, nullptr);
                if (fringed) triangles += Emit(mesh.lineFringe, n, inner, outer, white, plainTextured, false);
                triangles += Emit(mesh.lineTriangles, n, inner, outer, white, plainTextured, false);
            }
        }
    return static_cast<int>(triangles);
}

void CSprite::DrawVector(int frame, float xorigin, float yorigin, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha) const
{
    // An empty frame list must stop here, since the frame number is taken modulo the count below.
    if (vector == nullptr || vector->frames.empty()) return;
    SavedStates saved;
    saved.Save();
    // A fringe fades from the shape's colour to clear across its triangles: flat shading would
    // give each fringe triangle one colour of its corners.
    if (VectorSpriteAA) RenderStateCache::SetRenderState(ERS_SHADEMODE, 2);
    const int count = static_cast<int>(vector->frames.size());
    // The remainder keeps the sign of frame, so a negative one is lifted by count: -1 of 10 frames
    // gives -1, then 9.
    int f = frame % count;
    if (f < 0) f += count;
    const uint32_t blend = Colour_ToARGB(colour, alpha);
    const int blendParts[4] = {int(blend & 0xFF), int((blend >> 8) & 0xFF), int((blend >> 16) & 0xFF),
                               int(blend >> 24)};
    // The script colour has red in its low byte and blue in the third, the reverse of blend, so
    // the bytes are taken in opposite order to reach blue, green, red. 0x0000FF gives {0, 0, 255,
    // 0}, pure red.
    const int scriptParts[4] = {int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF), 0};

    Matrix world, step;
    // Shape units are a twentieth of a pixel, so the origin is converted before it is subtracted:
    // 10 pixels become 200 units, which the next step scales back to 10. The order is origin,
    // scale, rotation, position; rotating before the origin is removed would turn the sprite about
    // the wrong point.
    world = VectorSprite_Affine(1, 0, 0, 1, -xorigin / 0.05f, -yorigin / 0.05f);
    step = VectorSprite_Affine(0.05f * xscale, 0, 0, 0.05f * yscale, 0, 0);
    Matrix_Multiply(&world, &world, &step);
    Matrix_RotationZ(&step, angle);
    Matrix_Multiply(&world, &world, &step);
    step = VectorSprite_Affine(1, 0, 0, 1, x, y);
    Matrix_Multiply(&world, &world, &step);
    const float unit = 1.0f / 32768.0f;
    // Gradient space runs from -16384 to 16384: -16384 / 32768 + 0.5 = 0, the centre 0 gives 0.5,
    // and 16384 gives 1.
    const Matrix texCoord = VectorSprite_Affine(unit, 0, 0, unit, 0.5f, 0.5f);

    // The open masks; kept between draws so a frame's walk allocates nothing once grown.
    static std::vector<const VectorCommand*> open;
    // Holds pointers into the frame's commands, so it is emptied before and after the walk and
    // none outlives the data it points to.
    open.clear();
    for (const VectorCommand& c : vector->frames[static_cast<size_t>(f)].commands)
    {
        for (size_t i = 0; i < open.size();)
        {
            // A mask covers commands up to and including its clipDepth: with clipDepth 5 it still
            // clips depth 5 and is closed by depth 6. A closed mask is not opened again later in
            // the frame.
            if (open[i]->clipDepth >= c.depth)
            {
                ++i;
                continue;
            }
            // Draws the mask's shape again to take back the 1 it added. Both passes ignore the
            // stencil value and run without fringes, so they touch the same pixels and the counts
            // return to what they were.
            saved.MaskWrites(OP_DECREMENT);
            VectorSprite_Render(*vector, *open[i], world, texCoord, blend, blendParts, scriptParts, false);
            // The next mask moves into slot i, so i is not advanced. The reference value must then
            // drop to the new number of open masks, or later shapes would fail the test
            // everywhere.
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            saved.TestOpenMasks(open.size());
        }
        // A command with a clip depth is a mask: it adds 1 to the stencil where it covers and does
        // not appear itself. With two masks open, only pixels holding 2 lie inside both.
        if (c.clipDepth > 0)
        {
            open.push_back(&c);
            RenderStateCache::SetRenderState(ERS_STENCIL, 1);
            saved.MaskWrites(OP_INCREMENT);
            VectorSprite_Render(*vector, c, world, texCoord, blend, blendParts, scriptParts, false);
            saved.TestOpenMasks(open.size());
            continue;
        }
        // With no mask open there is nothing to test, so the stencil is switched off until another
        // mask turns it on.
        if (open.empty()) RenderStateCache::SetRenderState(ERS_STENCIL, 0);
        VectorSprite_Render(*vector, c, world, texCoord, blend, blendParts, scriptParts, VectorSpriteAA);
    }
    // The stencil is left as the walk found it.
    if (!open.empty()) saved.MaskWrites(OP_DECREMENT);
    for (const VectorCommand* m : open)
        VectorSprite_Render(*vector, *m, world, texCoord, blend, blendParts, scriptParts, false);
    open.clear();
    saved.Restore();
}

void CSprite::DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, float regionLeft,
                              float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                              float alpha) const
{
    if (xscale == 0 || yscale == 0) return;
    // The absolute scale keeps the tile size positive for mirrored sprites.
    const float tw = std::fabs(xscale) * static_cast<float>(width);
    const float th = std::fabs(yscale) * static_cast<float>(height);
    // Written as a negated comparison so that NaN is refused along with zero.
    if (!(tw > 0) || !(th > 0)) return;
    float ox = static_cast<float>(xOrigin) * xscale, oy = static_cast<float>(yOrigin) * yscale;
    // A mirrored sprite has its origin measured from the other edge: width 100, scale -1 and
    // origin 20 give -20, then 80, the distance from the tile's left edge to its origin.
    if (ox < 0) ox += tw;
    if (oy < 0) oy += th;
    // A remainder that is not negative for a positive b: -30 over 100 gives -30 + 100 = 70, where
    // fmod would give -30.
    auto positive = [](float a, float b) { return b > 0 ? a - std::floor(a / b) * b : a; };
    float dx = positive(x - regionLeft - ox, tw), dy = positive(y - regionTop - oy, th);
    // Moves the first tile back so that it starts at or before the region's edge. With tiles 100
    // wide and a left edge at 30, the first one starts at -70.
    if (dx > 0) dx -= tw;
    if (dy > 0) dy -= th;
    // The extra tile makes up for that step back: a region 250 wide needs 3 + 1 = 4 tiles,
    // starting at -70, 30, 130 and 230. The counts are doubles so that the limit below is checked
    // before they are cast to int.
    const double columns = std::ceil(double(regionWidth) / tw) + 1,
                 rows = std::ceil(double(regionHeight) / th) + 1;
    // A region that needs more tiles than a screen has pixels is not drawn tile by tile.
    if (!(columns >= 0 && rows >= 0 && columns * rows <= 4.0 * 1024 * 1024)) return;
    // Each tile is a complete draw that saves and restores the states itself. The positions add ox
    // back because DrawVector places the sprite's origin, while dx and dy locate the tile's
    // corner.
    for (int i = 0; i < static_cast<int>(rows); ++i)
        for (int j = 0; j < static_cast<int>(columns); ++j)
            DrawVector(frame, static_cast<float>(xOrigin), static_cast<float>(yOrigin),
                       ox + regionLeft + dx + static_cast<float>(j) * tw,
                       oy + regionTop + dy + static_cast<float>(i) * th, xscale, yscale, 0, colour, alpha);
}
