/*
 * Stores models as command lists and turns them into vertex buffers on demand. A model's Draw
 * looks for a recorder made for the same texture; if there is none, it makes one the recording
 * target, replays the commands into it and clears the target again. The recorder sorts what
 * arrives into triangle, line and point lists, and its own Draw uploads them when a buffer is
 * absent or belongs to another device. The vertices stay in memory, so buffers can be released and
 * rebuilt without another replay. A global table owns the models, and an id is an index into it.
 */
#include "render/3d/Model3D.h"

#include "host/HostFiles.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/TextureTable.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t FORMAT_3D = DFVF_XYZ | DFVF_NORMAL | DFVF_DIFFUSE | DFVF_TEX1;
// Position 12 bytes, normal 12, colour 4 and one texture coordinate pair 8 make 36. Vertices are
// copied to the buffer as raw bytes, so Vertex3D, this stride and the format flags have to change
// together.
constexpr uint32_t STRIDE_3D = 36;

// A destroyed model leaves a null slot, so the ids of the others stay valid.
std::vector<std::unique_ptr<CD3DModel>> Models;

// Casting an out-of-range float to an integer is undefined, so such values are clamped first. The
// negated comparison also catches NaN, which gives 0; -3.7 gives -3.
int32_t TruncToInt(float f)
{
    if (!(f > -2147483648.0f)) return f == f ? INT32_MIN : 0;
    if (!(f < 2147483648.0f)) return INT32_MAX;
    return static_cast<int32_t>(f);
}

// One line of the file: from at to the next LF, CR or NUL, empty lines skipped. False at
// the end of the text.
bool NextLine(const char* text, size_t size, size_t* at, std::string* line)
{
    // Skipping a whole run of terminators makes CR LF count as one line end.
    while (*at < size && (text[*at] == '\n' || text[*at] == '\r' || text[*at] == '\0'))
        ++*at;
    if (*at >= size) return false;
    const size_t start = *at;
    while (*at < size && text[*at] != '\n' && text[*at] != '\r' && text[*at] != '\0')
        ++*at;
    line->assign(text + start, *at - start);
    return true;
}

// "kind p0 .. p9": false unless all eleven numbers parse and the kind fits 32 bits.
bool ParseCommand(const std::string& line, ModelCommand* out)
{
    const char* s = line.c_str();
    char* end = nullptr;
    errno = 0;
    const long kind = std::strtol(s, &end, 10);
    // Where long is 64 bits wide, strtol accepts kinds that do not fit 32 bits without setting
    // errno, hence the separate range test.
    if (end == s || errno != 0 || kind < INT32_MIN || kind > INT32_MAX) return false;
    out->kind = static_cast<int32_t>(kind);
    for (auto& value : out->p)
    {
        s = end;
        value.f = std::strtof(s, &end);
        if (end == s) return false;
    }
    // All ten values are read as floats, then the integer fields are converted in place within the
    // union. Whole numbers up to 16777216 pass through a float exactly, which covers a 24-bit
    // colour.
    for (int n = 0; n < 10; ++n)
        if (ModelCommand_IsIntegerField(out->kind, n)) out->p[n].i = TruncToInt(out->p[n].f);
    return true;
}
} // namespace

// Parsing, saving and the replay in CD3DModel::Draw must agree on these fields. A field listed
// here but read there as a float, or the reverse, would have its bits misread, as both share one
// union.
bool ModelCommand_IsIntegerField(int kind, int n)
{
    switch (kind)
    {
    case 3:
        return n == 3;
    case 5:
        return n == 5;
    case 7:
        return n == 6;
    case 9:
        return n == 8;
    case 11:
    case 12:
        return n == 8 || n == 9;
    case 13:
        return n == 8;
    default:
        return false;
    }
}

// ---- recorder ----

CGraphicsRecorder::CGraphicsRecorder(int64_t textureKey, TextureRecord* texture, uint32_t colourStamp)
    : m_TextureKey(textureKey), m_Texture(texture), m_ColourStamp(colourStamp)
{
}

CGraphicsRecorder::~CGraphicsRecorder()
{
    ReleaseBuffers();
}

void CGraphicsRecorder::Append(int list, const Vertex3D* v, int count)
{
    std::vector<Vertex3D>& to = m_Lists[list].vertices;
    to.insert(to.end(), v, v + count);
}

// Strips and fans are unrolled into plain lists, so that everything recorded needs at most three
// draw calls. Recording has to be finished before the first Draw, because a buffer that is already
// built is not refilled when vertices are added.
void CGraphicsRecorder::Record(int kind, int n, const Vertex3D* v)
{
    if (n <= 0) return;
    switch (kind)
    {
    case 2:
        Append(1, v, n);
        break;
    case 3:
        // Each neighbouring pair becomes a line of its own: 4 points give 3 lines and 6 vertices.
        for (int i = 0; i + 1 < n; ++i)
            Append(1, v + i, 2);
        break;
    case 4:
        Append(0, v, n);
        break;
    case 5:
        for (int i = 0; i + 2 < n; ++i)
        {
            const Vertex3D t[3] = {v[i], v[i + 1], v[i + 2]};
            // Every second triangle of a strip winds the other way, so it is stored reversed to
            // keep one facing throughout: vertices 0 to 3 give (0, 1, 2) and (3, 2, 1).
            const Vertex3D r[3] = {v[i + 2], v[i + 1], v[i]};
            Append(0, i % 2 == 0 ? t : r, 3);
        }
        break;
    case 6:
        // A fan shares its first vertex: 5 vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        for (int i = 1; i + 1 < n; ++i)
        {
            const Vertex3D t[3] = {v[0], v[i], v[i + 1]};
            Append(0, t, 3);
        }
        break;
    default:
        Append(2, v, n);
        break;
    }
}

// Changes just the vertices whose colour equals the present stamp; others keep theirs. The model
// passes stamps with the lowest bit clear, so a vertex colour with that bit set does not match.
// The buffers hold the old colours and are dropped, to be refilled by the next Draw.
void CGraphicsRecorder::Recolour(uint32_t colour)
{
    colour &= ~1u;
    for (List& list : m_Lists)
        for (Vertex3D& v : list.vertices)
            if (v.colour == m_ColourStamp) v.colour = colour;
    ReleaseBuffers();
    m_ColourStamp = colour;
}

void CGraphicsRecorder::ReleaseBuffers()
{
    for (List& list : m_Lists)
    {
        // A buffer of a device that has since gone is not handed to its successor.
        if (list.buffer != 0 && list.device == Graphics_Device() && list.device != nullptr)
            list.device->FreeVertexBuffer(list.buffer);
        list.buffer = 0;
        list.device = nullptr;
    }
}

void CGraphicsRecorder::Draw(float x, float y, float z)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr) return;
    // Work already batched has to go out before the world matrix changes, or it would be drawn
    // with this model's offset.
    Graphics::FlushBatch();
    float world[16], moved[16];
    Graphics::GetMatrix(MATRIX_WORLD, world);
    // The model moves in its own coordinates before the world transform applies: T x W.
    for (int c = 0; c < 16; ++c)
        moved[c] = world[c];
    // The last row becomes (x, y, z, 1) times the world matrix. With a world that doubles x and
    // then adds 100, an x of 5 gives 5 * 2 + 100 = 110. The unmodified copy in world is put back
    // at the end.
    for (int c = 0; c < 4; ++c)
        moved[12 + c] = x * world[c] + y * world[4 + c] + z * world[8 + c] + world[12 + c];
    Graphics::SetMatrix(MATRIX_WORLD, moved);
    const bool repeat = GR_Texture_Get_Repeat();
    GR_Texture_Set_Repeat(true);
    RenderStateCache::Commit();
    Graphics::SetTexture(0, m_Texture);
    // Primitive codes for the triangle, line and point lists, in the order of m_Lists, with the
    // vertices each primitive uses.
    const int kinds[3] = {4, 2, 1};
    const int perPrimitive[3] = {3, 2, 1};
    for (int l = 0; l < 3; ++l)
    {
        List& list = m_Lists[l];
        if (list.vertices.empty()) continue;
        if (list.buffer == 0 || list.device != d)
        {
            list.vertices.shrink_to_fit();
            const uint32_t bytes = static_cast<uint32_t>(list.vertices.size()) * STRIDE_3D;
            list.buffer = d->CreateVertexBuffer(bytes, false);
            list.device = d;
            // The handle stays 0 after a failed creation, so this list is left out now and tried
            // again at the next Draw.
            if (list.buffer == 0) continue;
            void* at = d->LockVertexBuffer(list.buffer, 0, bytes, 0);
            if (at != nullptr) std::memcpy(at, list.vertices.data(), bytes);
            d->UnlockVertexBuffer(list.buffer);
        }
        // Whole division leaves out an unfinished primitive: 7 vertices in the triangle list draw
        // 2 triangles.
        const int primitives = static_cast<int>(list.vertices.size()) / perPrimitive[l];
        if (primitives > 0) d->DrawPrimitive(kinds[l], list.buffer, 0, FORMAT_3D, STRIDE_3D, primitives);
        ++Graphics::DrawCallCount;
    }
    GR_Texture_Set_Repeat(repeat);
    Graphics::SetMatrix(MATRIX_WORLD, world);
}

// ---- model ----

void CD3DModel::Clear()
{
    m_Commands.clear();
    m_Commands.shrink_to_fit();
    m_Recorders.clear();
}

// Capacity starts at 32 and doubles. Recorders that exist are left as they are, so a model should
// be complete before it is first drawn: a later command shows only with textures not yet drawn.
void CD3DModel::AddCommand(const ModelCommand& command)
{
    if (m_Commands.size() == m_Commands.capacity())
        m_Commands.reserve(m_Commands.empty() ? 32 : 2 * m_Commands.size());
    m_Commands.push_back(command);
}

bool CD3DModel::Save(const char* path) const
{
    std::string text = "100\r\n" + std::to_string(m_Commands.size()) + "\r\n";
    // The longest value, a float near 3.4e38, needs 39 digits, a point, 4 decimals, a sign and the
    // leading space, 46 characters in all.
    char number[64];
    for (const ModelCommand& c : m_Commands)
    {
        text += std::to_string(c.kind);
        for (int n = 0; n < 10; ++n)
        {
            const double v = ModelCommand_IsIntegerField(c.kind, n) ? c.p[n].i : c.p[n].f;
            std::snprintf(number, sizeof number, " %10.4f", v);
            text += number;
        }
        text += "\r\n";
    }
    return HostFile_WriteAtomic(path, text.data(), text.size());
}

bool CD3DModel::Load(const char* path)
{
    Clear();
    std::vector<uint8_t> bytes;
    if (!HostFile_ReadAll(path, bytes) || bytes.empty()) return false;
    return LoadFrom(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A missing, zero or negative count is accepted as an empty model. Commands are gathered in a
// local vector and moved in only after the last one parses, so a bad line leaves the model empty,
// not half filled. Lines beyond the count are ignored.
bool CD3DModel::LoadFrom(const char* text, size_t size)
{
    Clear();
    size_t at = 0;
    std::string line;
    if (!NextLine(text, size, &at, &line) || line != "100") return false;
    if (!NextLine(text, size, &at, &line)) return true;
    const long count = std::strtol(line.c_str(), nullptr, 10);
    if (count <= 0) return true;
    // Each command takes at least 22 bytes of text, so a count the file cannot hold is
    // refused before anything is reserved.
    if (static_cast<unsigned long>(count) > size / 22 + 1) return false;
    std::vector<ModelCommand> commands;
    commands.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i)
    {
        ModelCommand c;
        if (!NextLine(text, size, &at, &line) || !ParseCommand(line, &c)) return false;
        commands.push_back(c);
    }
    m_Commands = std::move(commands);
    return true;
}

void CD3DModel::ReleaseBuffers()
{
    for (auto& r : m_Recorders)
        r->ReleaseBuffers();
}

// Recorders are matched by the texture handle as given. When one matches, a changed draw colour
// costs a recolouring and a new upload, but no replay.
void CD3DModel::Draw(float x, float y, float z, int64_t texture)
{
    const uint32_t colour = DrawColour & ~1u;
    for (auto& r : m_Recorders)
        if (r->TextureKey() == texture)
        {
            if (r->ColourStamp() != colour) r->Recolour(colour);
            r->Draw(x, y, z);
            return;
        }
    const ResolvedTextureHandle h = TextureHandle_Resolve(texture);
    TextureRecord* record = nullptr;
    // A handle that resolves to no existing texture leaves the record null; the recorder is still
    // made and kept under that handle.
    if ((h.kind == TextureHandleKind::Id || h.kind == TextureHandleKind::Page) && GR_Texture_Exists(h.id))
        record = GR_Texture_Get(h.id);
    m_Recorders.push_back(std::make_unique<CGraphicsRecorder>(texture, record, colour));
    CGraphicsRecorder* r = m_Recorders.back().get();
    GR_3D_Set_Recording_Target(r);
    bool drawColour = false;
    for (const ModelCommand& c : m_Commands)
    {
        const auto f = [&c](int n) { return c.p[n].f; };
        const auto i = [&c](int n) { return c.p[n].i; };
        switch (c.kind)
        {
        case 0:
            // The kind was stored as a float. It is clamped to one thousand million either way so
            // that the cast is defined; NaN ends up at the upper limit, because fmin returns its
            // other argument.
            GR_3D_Primitive_Begin(static_cast<int>(std::nearbyint(std::fmax(std::fmin(f(0), 1e9f), -1e9f))),
                                  texture);
            break;
        case 1:
            GR_3D_Primitive_End();
            break;
        case 2:
            GR_3D_Vertex(f(0), f(1), f(2));
            break;
        case 3:
            GR_3D_Vertex_Colour(f(0), f(1), f(2), static_cast<uint32_t>(i(3)), f(4));
            break;
        case 4:
            GR_3D_Vertex_Texture(f(0), f(1), f(2), f(3), f(4));
            break;
        case 5:
            GR_3D_Vertex_Texture_Colour(f(0), f(1), f(2), f(3), f(4), static_cast<uint32_t>(i(5)), f(6));
            break;
        case 6:
            GR_3D_Vertex_Normal(f(0), f(1), f(2), f(3), f(4), f(5));
            break;
        case 7:
            GR_3D_Vertex_Normal_Colour(f(0), f(1), f(2), f(3), f(4), f(5), static_cast<uint32_t>(i(6)), f(7));
            break;
        case 8:
            GR_3D_Vertex_Normal_Texture(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7));
            break;
        case 9:
            GR_3D_Vertex_Normal_Texture_Colour(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7),
                                               static_cast<uint32_t>(i(8)), f(9));
            break;
        case 10:
            GR_3D_Draw_Block(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7));
            break;
        case 11:
            GR_3D_Draw_Cylinder(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), i(8) != 0, i(9));
            break;
        case 12:
            GR_3D_Draw_Cone(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), i(8) != 0, i(9));
            break;
        case 13:
            GR_3D_Draw_Ellipsoid(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), i(8));
            break;
        case 14:
            GR_3D_Draw_Wall(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7));
            break;
        case 15:
            GR_3D_Draw_Floor(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7));
            break;
        default:
            // This continues the outer loop, so an unknown kind is skipped and does not reach the
            // flag below.
            continue;
        }
        // These kinds bring no colour of their own, unlike 3, 5, 7 and 9.
        if (c.kind == 2 || c.kind == 4 || c.kind == 6 || c.kind == 8 || c.kind >= 10) drawColour = true;
    }
    // Without this, later 3-D drawing would still go into this recorder instead of to the screen.
    GR_3D_Set_Recording_Target(nullptr);
    if (!drawColour) r->SetColourStamp(0);
    r->Draw(x, y, z);
}

// ---- table ----

int GR_3D_Model_Create()
{
    // The lowest free slot is used first: after models 0, 1 and 2 are made and 1 is destroyed, the
    // next id is 1 again. An id kept past its model's destruction can therefore name a newer one.
    for (size_t i = 0; i < Models.size(); ++i)
        if (Models[i] == nullptr)
        {
            Models[i] = std::make_unique<CD3DModel>();
            return static_cast<int>(i);
        }
    if (Models.size() == Models.capacity()) Models.reserve(Models.size() + 16);
    Models.push_back(std::make_unique<CD3DModel>());
    return static_cast<int>(Models.size() - 1);
}

// Null for a free slot as well as for an id out of range, which the other table functions rely on.
// The pointer survives growth of the table, as each model is allocated separately, and ends with
// Destroy or Free_All.
CD3DModel* GR_3D_Model_Get(int id)
{
    if (id < 0 || static_cast<size_t>(id) >= Models.size()) return nullptr;
    return Models[static_cast<size_t>(id)].get();
}

void GR_3D_Model_Destroy(int id)
{
    if (GR_3D_Model_Get(id) != nullptr) Models[static_cast<size_t>(id)].reset();
}

void GR_3D_Model_Clear(int id)
{
    if (CD3DModel* m = GR_3D_Model_Get(id)) m->Clear();
}

void GR_3D_Model_Add(int id, const ModelCommand& command)
{
    if (CD3DModel* m = GR_3D_Model_Get(id)) m->AddCommand(command);
}

void GR_3D_Model_Draw(CD3DModel* model, float x, float y, float z, int64_t texture)
{
    if (model != nullptr) model->Draw(x, y, z, texture);
}

void GR_3D_Model_Release_Buffers()
{
    for (auto& m : Models)
        if (m != nullptr) m->ReleaseBuffers();
}

void GR_3D_Model_Free_All()
{
    Models.clear();
}
