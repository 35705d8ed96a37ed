// Particles into geometry: a sprite frame through the sprite drawer, or a 64 x 64 quad of one
// of the fourteen shape textures, as quads that run together in one batch while the
// texture and the blend mode stay.
#include "assets/particles/Particle.h"

#include "assets/Sprite.h"
#include "render/Colour.h"
#include "render/Device.h"
#include "render/DrawState.h"
#include "render/EmbeddedImage.h"
#include "render/Graphics.h"
#include "render/RenderState.h"

#include <cmath>

namespace
{
// Both depth scans start here and return it when no system qualifies; because they compare with a
// strict greater-than, a system at or below this depth is never reported.
constexpr double NO_DEPTH = -1e9;

// Slot i holds embedded image i + 1. A null slot makes particles of that shape be skipped.
TextureRecord* ShapeTextures[PARTICLE_SHAPE_COUNT] = {};

// The field order is the vertex layout handed to AllocVerts with a stride of 24: 12 bytes of
// position, 4 of colour, 8 of texture coordinates.
struct QuadVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 24);

// Turns a rising ramp of 0..4 into a triangle of 0..2 and back: 1.5 stays 1.5, 3 becomes 1.
// Callers subtract 1 to swing between -1 and 1.
inline float Fold(float w)
{
    return w > 2 ? 4 - w : w;
}

inline void Put(QuadVertex* v, float x, float y, float z, uint32_t colour, float u, float tv)
{
    v->x = x;
    v->y = y;
    v->z = z;
    v->colour = colour;
    v->u = u;
    v->v = tv;
}

void DrawShape(TextureRecord* texture, const Particle& p, const ParticleType& t, float ox, float oy,
               float ang, float sz)
{
    // Only the centre is cut to a whole number, towards zero (10.7 gives 10); the corner offsets
    // keep their fractions.
    const float X = std::trunc(p.x + ox), Y = std::trunc(p.y + oy);
    // 32 is half the texture's side, so scale 1 and size 1 give a quad 64 units wide.
    const float hx = 32 * t.xScale * sz, hy = 32 * t.yScale * sz;
    const float dx[4] = {-hx, hx, hx, -hx}, dy[4] = {-hy, -hy, hy, hy};
    float cx[4], cy[4];
    // Angles are in degrees; one this close to zero skips the trigonometry. With y pointing down,
    // a positive angle turns the quad counter-clockwise.
    if (std::fabs(ang) >= 0.01f)
    {
        const float r = ang * 0.017453292f;
        const float c = std::cos(r), s = std::sin(r);
        for (int i = 0; i < 4; ++i)
        {
            cx[i] = X + c * dx[i] + s * dy[i];
            cy[i] = Y - s * dx[i] + c * dy[i];
        }
    }
    else
        for (int i = 0; i < 4; ++i)
        {
            cx[i] = X + dx[i];
            cy[i] = Y + dy[i];
        }
    const uint32_t colour = GR_Device_Colour(p.colour, Colour_AlphaByte(p.alpha));
    const float z = DrawDepth;
    QuadVertex* v = static_cast<QuadVertex*>(Graphics::AllocVerts(DPRIM_QUADLIST, texture, 24, 4));
    // The corners go round the perimeter from the top left, matching the order of dx and dy, so
    // each keeps its own texture corner.
    Put(v + 0, cx[0], cy[0], z, colour, 0, 0);
    Put(v + 1, cx[1], cy[1], z, colour, 1, 0);
    Put(v + 2, cx[2], cy[2], z, colour, 1, 1);
    Put(v + 3, cx[3], cy[3], z, colour, 0, 1);
}
} // namespace

void Particle_CreateShapeTextures()
{
    // Filled slots are left alone, so a repeated call doesn't leak textures.
    for (int i = 0; i < PARTICLE_SHAPE_COUNT; ++i)
        if (ShapeTextures[i] == nullptr) ShapeTextures[i] = EmbeddedImage_CreateTexture(i + 1);
}

void Particle_FreeShapeTextures()
{
    // Iterating by reference lets the null reach the table itself, so a later create call fills
    // the slot again.
    for (TextureRecord*& t : ShapeTextures)
    {
        if (t != nullptr) Graphics::FreeTexture(t);
        t = nullptr;
    }
}

// The end index is exclusive and step may be negative. Blending must be normal on entry, because
// the local flag starts from that assumption.
void ParticleSystem_DrawParticles(int system, int first, int end, int step)
{
    const ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    bool additive = false;
    for (int i = first; i != end && i >= 0 && i < s->count; i += step)
    {
        const Particle& p = s->particles[i];
        const ParticleType& t = ParticleType_Settings(p.type);
        // This also protects the division by lifetime in the stretched animation below.
        if (p.lifetime < 1) continue;
        // An existing sprite takes precedence over the shape; the shape is used only when the
        // sprite id is not valid.
        const CSprite* sprite = Sprite_Exists(t.sprite) ? Sprite_Get(t.sprite) : nullptr;
        TextureRecord* texture = nullptr;
        if (sprite != nullptr)
        {
            if (sprite->frameCount <= 0) continue;
        }
        else
        {
            if (t.shape < 0 || t.shape >= PARTICLE_SHAPE_COUNT) continue;
            texture = ShapeTextures[t.shape];
            if (texture == nullptr) continue;
        }
        const int a = p.age, seed = p.seed;
        float ang = p.angle;
        if (t.orientationRelative) ang += p.direction;
        // The wiggle repeats every 16 steps of age, and the seed shifts its phase. Doubling the
        // seed here separates it from the size wiggle: at age 0 with seed 3, the angle factor is
        // 0.5 and the size factor -0.25.
        if (t.orientationWiggle != 0)
            ang += (Fold(static_cast<float>((a + 2 * seed) % 16) * 0.25f) - 1) * t.orientationWiggle;
        float sz = p.size;
        if (t.sizeWiggle != 0) sz += (Fold(static_cast<float>((seed + a) % 16) * 0.25f) - 1) * t.sizeWiggle;
        // Tested after the skips and only on a difference, so undrawn particles don't switch the
        // mode and break a batch.
        if (t.additive != additive)
        {
            additive = t.additive;
            GR_Draw_Set_Blend_Mode(additive ? 1 : 0);
        }
        if (sprite != nullptr)
        {
            int frame = p.startFrame;
            if (t.animate)
                frame = t.stretch
                            ? static_cast<int>(static_cast<int64_t>(a) * sprite->frameCount / p.lifetime) +
                                  p.startFrame
                            : p.startFrame + a;
            sprite->Draw(frame, p.x + s->x, p.y + s->y, t.xScale * sz, t.yScale * sz, ang, p.colour, p.alpha);
        }
        else
            DrawShape(texture, p, t, s->x, s->y, ang, sz);
    }
    GR_Draw_Set_Blend_Mode(0);
}

void ParticleSystem_Draw(int system)
{
    const ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    const bool interpolation = GR_Texture_Get_Interpolation();
    // Later particles cover earlier ones, so this order puts the newest on top. In the reverse
    // order an empty system starts at -1, which equals the end, and draws nothing.
    if (s->oldToNew)
        ParticleSystem_DrawParticles(system, 0, s->count, 1);
    else
        ParticleSystem_DrawParticles(system, s->count - 1, -1, -1);
    GR_Texture_Set_Interpolation(interpolation);
}

double ParticleSystem_TopDepth()
{
    double top = NO_DEPTH;
    for (int i = 0; i < ParticleSystem_Count(); ++i)
    {
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticDraw && s->depth > top) top = s->depth;
    }
    return top;
}

// The strict comparison with depth yields a shared depth once: with systems at 10, 10 and 5,
// passing 10 returns 5, and passing 5 returns NO_DEPTH.
double ParticleSystem_NextDepth(double depth)
{
    double next = NO_DEPTH;
    for (int i = 0; i < ParticleSystem_Count(); ++i)
    {
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticDraw && s->depth < depth && s->depth > next) next = s->depth;
    }
    return next;
}

// Systems that share a depth are drawn in slot order, so the higher slot ends up on top.
void ParticleSystem_DrawAtDepth(double depth)
{
    for (int i = 0; i < ParticleSystem_Count(); ++i)
    {
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticDraw && std::fabs(s->depth - depth) < 0.01) ParticleSystem_Draw(i);
    }
}
