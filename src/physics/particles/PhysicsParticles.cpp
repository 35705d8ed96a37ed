/*
 * Gives particle groups numeric ids, copies particle values into a buffer and draws particles as
 * textured quads. EndGroup turns the pending definition into a group and files its pointer in the
 * id table, whose slots JoinGroups and DeleteGroup clear again. Draw and DrawExt look up the
 * sprite frame once through Frame and work out four corner offsets; DrawQuads then places those
 * offsets at the position of every selected particle.
 */
#include "physics/particles/PhysicsParticles.h"

#include "assets/Sprite.h"
#include "data/buffer/BufferBlock.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/TextureTable.h"

#include <cmath>

namespace
{
constexpr int KIND_LIST = 4;

struct QuadVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// DrawQuads passes the literal 24 to AllocVerts but steps through the memory as QuadVertex, so the
// two sizes must stay equal.
static_assert(sizeof(QuadVertex) == 24);

void Put(QuadVertex* v, float x, float y, uint32_t colour, float u, float tv)
{
    v->x = x;
    v->y = y;
    v->z = DrawDepth;
    v->colour = colour;
    v->u = u;
    v->v = tv;
}

// A particle with flags 0 passes whatever the mask, so typeMask 0 picks just those. Category 0
// switches the category test off, so particles whose userData is 0 can't be picked out by
// category.
bool Selected(uint32_t flags, int32_t userData, uint32_t typeMask, int category)
{
    return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || userData == category);
}
} // namespace

struct CPhysicsParticles::FrameQuad
{
    TextureRecord* texture;
    float left, top, width, height; // the target rectangle less the origin
    float u0, v0, u1, v1;
};

int CPhysicsParticles::TakeGroupId(CParticleGroup* group)
{
    const int capacity = GroupCapacity();
    for (int i = 0; i < capacity; ++i)
        if (!m_groups[static_cast<size_t>(i)])
        {
            m_groups[static_cast<size_t>(i)] = group;
            return i;
        }
    // Grows 0, 1, 3, 6, 10 and so on: the added 3 makes the result exceed capacity even from 0, so
    // the slot at index capacity exists.
    m_groups.resize(static_cast<size_t>((capacity * 3 + 3) / 2), nullptr);
    m_groups[static_cast<size_t>(capacity)] = group;
    return capacity;
}

ParticleGroupEndResult CPhysicsParticles::EndGroup(int* id)
{
    if (pending.shape.kind == PARTICLE_SHAPE_NONE) return PARTICLE_GROUP_NO_SHAPE;
    // CreateGroup needs the hull built, so this comes first. On a failed return *id is left
    // unwritten and no table slot is taken.
    if (!pending.shape.BuildHull()) return PARTICLE_GROUP_FLAT_POLYGON;
    CParticleGroup* group = system.CreateGroup(pending, ParticleGroupMaxGridPoints);
    if (!group) return PARTICLE_GROUP_TOO_LARGE;
    *id = TakeGroupId(group);
    return PARTICLE_GROUP_MADE;
}

CParticleGroup* CPhysicsParticles::Group(int id) const
{
    return id >= 0 && id < GroupCapacity() ? m_groups[static_cast<size_t>(id)] : nullptr;
}

void CPhysicsParticles::JoinGroups(int a, int b)
{
    CParticleGroup* ga = Group(a);
    CParticleGroup* gb = Group(b);
    if (!ga || !gb || ga == gb) return;
    system.JoinGroups(ga, gb);
    // The join destroyed gb, so its slot must not keep the pointer; a keeps its id for the
    // combined group.
    m_groups[static_cast<size_t>(b)] = nullptr;
}

void CPhysicsParticles::DeleteGroup(int id)
{
    CParticleGroup* g = Group(id);
    if (!g) return;
    // The slot is emptied before the group is given up. Its particles are merely flagged here and
    // still count until the next step removes them.
    m_groups[static_cast<size_t>(id)] = nullptr;
    system.ReleaseGroup(g);
}

void CPhysicsParticles::WriteData(IBuffer* buffer, int first, int last, int dataFlags, float invScale) const
{
    if (first < 0 || last > system.Count() || first >= last) return;
    const int start = buffer->m_Position;
    // A double holds any 32-bit integer or float exactly, so one path serves every type.
    auto put = [buffer](int type, double value) { buffer->Write(type, &value); };
    for (int i = first; i < last; ++i)
    {
        if (dataFlags & PARTICLE_DATA_FLAGS) put(eBuffer_U32, system.Flags(i));
        if (dataFlags & PARTICLE_DATA_POSITION)
        {
            put(eBuffer_F32, system.Position(i).x * invScale);
            put(eBuffer_F32, system.Position(i).y * invScale);
        }
        if (dataFlags & PARTICLE_DATA_VELOCITY)
        {
            put(eBuffer_F32, system.Velocity(i).x * invScale);
            put(eBuffer_F32, system.Velocity(i).y * invScale);
        }
        if (dataFlags & PARTICLE_DATA_COLOUR)
        {
            const ParticleColour& c = system.Colour(i);
            // Red 255, green 128, blue 0 at alpha 255 packs to 0xFFFF8000. The casts come before
            // the shifts because alpha << 24 would overflow a signed int.
            put(eBuffer_U32, static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                                 static_cast<uint32_t>(c.g) << 8 | c.b);
        }
        if (dataFlags & PARTICLE_DATA_CATEGORY) put(eBuffer_S32, system.UserData(i));
    }
    buffer->Seek(0, start);
}

// *out is written only after all the checks have passed.
bool CPhysicsParticles::Frame(int sprite, int subimage, FrameQuad* out)
{
    const CSprite* s = Sprite_Get(sprite);
    if (!s || subimage < 0 || subimage >= s->frameCount) return false;
    TexturePageEntry e;
    if (!s->FrameEntry(subimage, &e) || !GR_Texture_Exists(e.texture)) return false;
    const TextureEntry* page = GR_Texture_Entry(e.texture);
    if (!page) return false;
    // A frame of no target size draws one pixel wide or high.
    if (e.targetWidth == 0) e.targetWidth = 1;
    if (e.targetHeight == 0) e.targetHeight = 1;
    out->texture = page->texture;
    // Offsets are relative to the sprite's origin: a targetX of 2 with xOrigin 16 gives left -14,
    // which puts the origin on the particle.
    out->left = static_cast<float>(e.targetX - s->xOrigin);
    out->top = static_cast<float>(e.targetY - s->yOrigin);
    out->width = e.targetWidth;
    out->height = e.targetHeight;
    out->u0 = e.sourceX * page->inverseWidth;
    out->v0 = e.sourceY * page->inverseHeight;
    out->u1 = (e.sourceX + e.sourceWidth) * page->inverseWidth;
    out->v1 = (e.sourceY + e.sourceHeight) * page->inverseHeight;
    return true;
}

void CPhysicsParticles::DrawQuads(uint32_t typeMask, int category, const FrameQuad& frame,
                                  const b2Vec2 corners[4], bool ownColour, uint32_t colour,
                                  float invScale) const
{
    const int n = system.Count();
    // Counting first lets each batch allocate exactly the vertices it fills. Both passes must use
    // the same test, or the loop below would run past the last particle.
    int selected = 0;
    for (int i = 0; i < n; ++i)
        selected += Selected(system.Flags(i), system.UserData(i), typeMask, category);
    if (selected == 0) return;
    // Whole quads per batch: a limit of 1536 vertices gives 256, so 600 particles go out as 256,
    // 256 and 88.
    const int perBatch = Graphics::GetMaxBatchVertices() / 6;
    int i = 0;
    while (selected > 0)
    {
        const int quads = selected < perBatch ? selected : perBatch;
        selected -= quads;
        auto* v = static_cast<QuadVertex*>(Graphics::AllocVerts(KIND_LIST, frame.texture, 24, 6 * quads));
        // q counts quads written while i walks all particles and carries over between batches, so
        // the next batch resumes after the last one drawn.
        for (int q = 0; q < quads; ++i)
        {
            if (!Selected(system.Flags(i), system.UserData(i), typeMask, category)) continue;
            uint32_t c = colour;
            if (ownColour)
            {
                const ParticleColour& pc = system.Colour(i);
                const float a = static_cast<float>(pc.a) / 255.0f * 255.0f;
                const uint32_t alphaByte = a >= 255 ? 255u : static_cast<uint32_t>(a);
                c = alphaByte << 24 | static_cast<uint32_t>(pc.r) << 16 | static_cast<uint32_t>(pc.g) << 8 |
                    pc.b;
            }
            const float px = system.Position(i).x * invScale, py = system.Position(i).y * invScale;
            float x[4], y[4];
            for (int k = 0; k < 4; ++k)
            {
                x[k] = px + corners[k].x;
                y[k] = py + corners[k].y;
            }
            Put(v + 0, x[0], y[0], c, frame.u0, frame.v0);
            Put(v + 1, x[1], y[1], c, frame.u1, frame.v0);
            Put(v + 2, x[2], y[2], c, frame.u1, frame.v1);
            Put(v + 3, x[2], y[2], c, frame.u1, frame.v1);
            Put(v + 4, x[3], y[3], c, frame.u0, frame.v1);
            Put(v + 5, x[0], y[0], c, frame.u0, frame.v0);
            v += 6;
            ++q;
        }
    }
}

void CPhysicsParticles::Draw(uint32_t typeMask, int category, int sprite, int subimage, float invScale) const
{
    FrameQuad frame;
    if (!Frame(sprite, subimage, &frame)) return;
    const float l = frame.left, t = frame.top, r = l + frame.width, b = t + frame.height;
    const b2Vec2 corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    DrawQuads(typeMask, category, frame, corners, true, 0, invScale);
}

void CPhysicsParticles::DrawExt(uint32_t typeMask, int category, int sprite, int subimage, float xScale,
                                float yScale, float angleDegrees, uint32_t colour, double alpha,
                                float invScale) const
{
    FrameQuad frame;
    if (!Frame(sprite, subimage, &frame)) return;
    // Scaling about the origin lets a negative scale mirror: left -16 and width 32 at xScale -1
    // give l = 16 and r = -16.
    const float l = frame.left * xScale, r = l + frame.width * xScale;
    const float t = frame.top * yScale, b = t + frame.height * yScale;
    b2Vec2 corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    const float a = static_cast<float>(angleDegrees * M_PI / 180.0);
    // Angles under 0.001 radians, about 0.06 degrees, draw unturned.
    if (std::fabs(a) >= 0.001f)
    {
        const float c = std::cos(a), s = std::sin(a);
        // With y pointing down this turns counter-clockwise on screen: at 90 degrees (1, 0)
        // becomes (0, -1).
        for (b2Vec2& k : corners)
            k = b2Vec2(k.x * c + k.y * s, -k.x * s + k.y * c);
    }
    // Alpha 0.5 gives 127. NaN fails both range comparisons, so the self-comparison catches it
    // before the cast, which is undefined for such values.
    const double scaled = std::trunc(alpha * 255);
    const uint32_t alphaByte = scaled >= 256                       ? 255
                               : scaled < 0 || !(scaled == scaled) ? 0
                                                                   : static_cast<uint32_t>(scaled);
    // Swaps the lowest and third bytes: 0x0000FF becomes 0xFF0000 below the alpha byte.
    const uint32_t device =
        alphaByte << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    DrawQuads(typeMask, category, frame, corners, false, device, invScale);
}
