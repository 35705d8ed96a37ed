/*
 * Turns an effect request into particles: Effect_Create checks the kind, makes sure the systems
 * and types exist, picks a system and a size index, and hands over to a helper. The helpers set up
 * their particle types again on every call before creating particles. Per-step rates are
 * multiplied by the factor from Effect_SpeedFactor and lifetimes divided by it, to offset a faster
 * room. System ids, type ids and the made flag are shared static state, which Effect_Reset
 * forgets.
 */
#include "assets/particles/Effect.h"

#include "assets/particles/Particle.h"
#include "base/Random.h"

#include <cmath>
#include <initializer_list>

namespace
{
EffectRoom NoRoom()
{
    return EffectRoom{};
}

enum EffectShape
{
    SHAPE_LINE = 3,
    SHAPE_STAR = 4,
    SHAPE_RING = 6,
    SHAPE_FLARE = 8,
    SHAPE_SPARK = 9,
    SHAPE_EXPLOSION = 10,
    SHAPE_CLOUD = 11,
    SHAPE_SNOW = 13,
};

int SystemBelow = -1, SystemAbove = -1;
bool TypesMade = false;

// The type ids, in creation order.
struct EffectTypes
{
    int explosion[3], explosionSmoke[3];
    int ring[3], ellipse[3], firework[3], smoke[3], smokeUp[3], star[3], spark[3], flare[3], cloud[3];
    int rain, snow;
};
// The ids are zero until Effect_CreateTypes runs, and zero is no marker for that; TypesMade alone
// tells whether they can be used.
EffectTypes Types;

// k / s rounded to the nearest step.
int Life(float k, float s)
{
    // The factor is at most 1, so lifetimes only grow: 15 steps at factor 0.5 become 30.
    return static_cast<int>(std::lround(k / s));
}

void Orientation360(int type)
{
    ParticleType_Orientation(type, 0, 360, 0, 0, false);
}

// Throws 20 coloured particles in all directions, slowing as they fly, then adds one black smoke
// particle at the same point. The smoke grows twice as fast as the burst and gets the burst's
// longest lifetime, so the two end together.
void Explosion(int system, int i, float x, float y, int colour, float s)
{
    static const float Size[3] = {0.1f, 0.3f, 0.4f}, Grow[3] = {0.05f, 0.1f, 0.2f},
                       SmokeGrow[3] = {0.1f, 0.2f, 0.4f}, Speed[3] = {2, 4, 7},
                       Slow[3] = {-0.1f, -0.18f, -0.2f};
    static const float LifeMin[3] = {10, 12, 15}, LifeMax[3] = {15, 17, 20}, SmokeLife[3] = {15, 17, 20};
    const int burst = Types.explosion[i];
    ParticleType_Shape(burst, SHAPE_EXPLOSION);
    ParticleType_Size(burst, Size[i], Size[i], Grow[i] * s, 0);
    Orientation360(burst);
    ParticleType_Direction(burst, 0, 360, 0, 0);
    ParticleType_Speed(burst, Speed[i] * s, Speed[i] * s, Slow[i] * s, 0);
    ParticleType_Alpha2(burst, 0.6f, 0);
    ParticleType_Life(burst, Life(LifeMin[i], s), Life(LifeMax[i], s));
    ParticleSystem_CreateParticlesColour(system, x, y, burst, colour, 20);

    const int smoke = Types.explosionSmoke[i];
    ParticleType_Shape(smoke, SHAPE_EXPLOSION);
    ParticleType_Size(smoke, Size[i], Size[i], SmokeGrow[i] * s, 0);
    Orientation360(smoke);
    ParticleType_Alpha2(smoke, 0.8f, 0);
    ParticleType_Life(smoke, Life(SmokeLife[i], s), Life(SmokeLife[i], s));
    ParticleSystem_CreateParticlesColour(system, x, y, smoke, 0, 1);
}

// Makes one particle that starts at size 0 and grows while it fades out. Its final size does not
// depend on s: medium growth 0.25 over 13 steps gives 3.25 at factor 1, and 0.125 over 26 steps
// gives 3.25 at factor 0.5.
void Ring(int system, int type, const float grow[3], int i, float x, float y, int colour, float s)
{
    static const float LifeMin[3] = {10, 13, 18}, LifeMax[3] = {12, 15, 20};
    ParticleType_Shape(type, SHAPE_RING);
    ParticleType_Alpha2(type, 1, 0);
    ParticleType_Size(type, 0, 0, grow[i] * s, 0);
    ParticleType_Life(type, Life(LifeMin[i], s), Life(LifeMax[i], s));
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

void Firework(int system, int i, float x, float y, int colour, float s)
{
    static const float SpeedMax[3] = {3, 6, 8}, LifeMin[3] = {15, 20, 30}, LifeMax[3] = {25, 30, 40},
                       Gravity[3] = {0.1f, 0.15f, 0.17f};
    static const int Count[3] = {75, 150, 250};
    // One type serves every size.
    const int type = Types.firework[1];
    ParticleType_Shape(type, SHAPE_FLARE);
    ParticleType_Size(type, 0.1f, 0.2f, 0, 0);
    ParticleType_Speed(type, 0.5f * s, SpeedMax[i] * s, 0, 0);
    ParticleType_Direction(type, 0, 360, 0, 0);
    ParticleType_Alpha2(type, 1, 0.4f);
    ParticleType_Life(type, Life(LifeMin[i], s), Life(LifeMax[i], s));
    ParticleType_Gravity(type, Gravity[i] * s, 270);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, Count[i]);
}

void Smoke(int system, bool up, int i, float x, float y, int colour, float s)
{
    static const float SizeMin[3] = {0.2f, 0.4f, 0.4f}, SizeMax[3] = {0.4f, 0.7f, 1.0f},
                       LifeOf[3] = {25, 30, 50};
    static const float SpeedMin[3] = {3, 5, 6}, SpeedMax[3] = {4, 6, 7};
    static const int Count[3] = {6, 11, 16}, Spread[3] = {5, 15, 30};
    // Rising and still smoke need separate types because speed and direction are set only in the
    // rising case and would otherwise stay on a type used by both.
    const int type = up ? Types.smokeUp[i] : Types.smoke[i];
    ParticleType_Shape(type, SHAPE_EXPLOSION);
    ParticleType_Size(type, SizeMin[i], SizeMax[i], -0.01f * s, 0);
    ParticleType_Alpha2(type, 0.4f, 0);
    ParticleType_Life(type, Life(LifeOf[i], s), Life(LifeOf[i], s));
    if (up)
    {
        ParticleType_Speed(type, SpeedMin[i] * s, SpeedMax[i] * s, 0, 0);
        ParticleType_Direction(type, 90, 90, 0, 0);
    }
    const int h = Spread[i];
    for (int k = 0; k < Count[i]; ++k)
    {
        // Each particle gets its own point in a square around x, y. For a small effect h is 5, so
        // a draw of 0 gives y - 5 and a draw of 5 gives y.
        const float py = y - static_cast<float>(h) + static_cast<float>(Random_Int(2 * h));
        const float px = x - static_cast<float>(h) + static_cast<float>(Random_Int(2 * h));
        ParticleSystem_CreateParticlesColour(system, px, py, type, colour, 1);
    }
}

// Shared by star, spark and flare, which differ in type and shape. The shrink brings the size to 0
// just as the lifetime ends: for medium, 0.75 - 0.03 * 25 = 0.
void Star(int system, int type, int shape, int i, float x, float y, int colour, float s)
{
    static const float Size[3] = {0.4f, 0.75f, 1.2f}, Shrink[3] = {-0.02f, -0.03f, -0.04f},
                       LifeOf[3] = {20, 25, 30};
    ParticleType_Shape(type, shape);
    ParticleType_Size(type, Size[i], Size[i], Shrink[i] * s, 0);
    Orientation360(type);
    ParticleType_Life(type, Life(LifeOf[i], s), Life(LifeOf[i], s));
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

void Cloud(int system, int i, float x, float y, int colour, float s)
{
    static const float Size[3] = {2, 4, 8};
    const int type = Types.cloud[i];
    ParticleType_Shape(type, SHAPE_CLOUD);
    ParticleType_Size(type, Size[i], Size[i], 0, 0);
    ParticleType_Scale(type, 1, 0.5f);
    ParticleType_Alpha3(type, 0, 0.3f, 0);
    ParticleType_Life(type, Life(100, s), Life(100, s));
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

// Rain and snow start above the room's top edge, over its width and a fifth beyond.
void Rain(int system, int i, int colour, float s, const EffectRoom& room)
{
    static const int Count[3] = {2, 5, 9};
    const int type = Types.rain;
    ParticleType_Shape(type, SHAPE_LINE);
    ParticleType_Size(type, 0.2f, 0.3f, 0, 0);
    ParticleType_Orientation(type, 0, 0, 0, 0, true);
    ParticleType_Speed(type, 7 * s, 7 * s, 0, 0);
    ParticleType_Direction(type, 260, 260, 0, 0);
    ParticleType_Alpha1(type, 0.4f);
    // Speed times lifetime is about 1.4 room heights whatever the factor: at height 480 and factor
    // 1, 96 steps of 7 make 672 pixels, enough to pass the bottom edge.
    const int life = Life(static_cast<float>(room.height) * 0.2f, s);
    ParticleType_Life(type, life, life);
    for (int k = 0; k < Count[i]; ++k)
    {
        const float py = static_cast<float>(Random_Real(20)) - 30;
        const float px = static_cast<float>(Random_Real(1)) * 1.2f * static_cast<float>(room.width);
        ParticleSystem_CreateParticlesColour(system, px, py, type, colour, 1);
    }
}

void Snow(int system, int i, int colour, float s, const EffectRoom& room)
{
    static const int Count[3] = {1, 3, 7};
    const int type = Types.snow;
    ParticleType_Shape(type, SHAPE_SNOW);
    ParticleType_Size(type, 0.1f, 0.25f, 0, 0);
    ParticleType_Alpha1(type, 0.6f);
    Orientation360(type);
    ParticleType_Speed(type, 2.5f * s, 3 * s, 0, 0);
    ParticleType_Direction(type, 240, 300, 0, 20);
    // Flakes are slower than rain and may slant 30 degrees off the vertical, so they live longer:
    // at height 480 and factor 1, 240 steps at 2.5 to 3 cover 600 to 720 pixels.
    const int life = Life(static_cast<float>(room.height) * 0.5f, s);
    ParticleType_Life(type, life, life);
    for (int k = 0; k < Count[i]; ++k)
    {
        const float py = static_cast<float>(Random_Real(20)) - 30;
        const float px = static_cast<float>(Random_Real(1)) * 1.2f * static_cast<float>(room.width) - 60;
        ParticleSystem_CreateParticlesColour(system, px, py, type, colour, 1);
    }
}
} // namespace

EffectRoom (*Effect_RoomQuery)() = NoRoom;

float Effect_SpeedFactor()
{
    const EffectRoom room = Effect_RoomQuery();
    const float R = static_cast<float>(room.speed), F = static_cast<float>(room.fps);
    // Room speed counts while the game nearly keeps up with it, measured frames once it falls
    // behind: speed 60 at 60 frames gives 30 / 60 = 0.5, while speed 60 at 40 frames has ratio 1.5
    // and gives 30 / 40 = 0.75. If either is 30 or less the factor stays 1.
    if (R > 30 && F > 30) return R / F < 1.2f ? 30 / R : 30 / F;
    return 1;
}

void Effect_CreateTypes()
{
    TypesMade = true;
    auto make = [](int* ids, int n)
    {
        for (int k = 0; k < n; ++k)
            ids[k] = ParticleType_Create();
    };
    make(Types.explosion, 3);
    make(Types.explosionSmoke, 3);
    for (int* group : {Types.ring, Types.ellipse, Types.firework, Types.smoke, Types.smokeUp, Types.star,
                       Types.spark, Types.flare, Types.cloud})
        make(group, 3);
    Types.rain = ParticleType_Create();
    Types.snow = ParticleType_Create();
}

void Effect_EnsureSystems()
{
    // Asking the engine, not a flag, means a system that has been destroyed is made again at the
    // next effect.
    if (!ParticleSystem_Exists(SystemBelow))
    {
        SystemBelow = ParticleSystem_Create();
        ParticleSystem_Depth(SystemBelow, 100000);
    }
    if (!ParticleSystem_Exists(SystemAbove))
    {
        SystemAbove = ParticleSystem_Create();
        ParticleSystem_Depth(SystemAbove, -100000);
    }
    if (!TypesMade) Effect_CreateTypes();
}

void Effect_Create(bool below, int kind, float x, float y, int size, int colour)
{
    // An unknown kind returns before anything is made, and the default case below can then only be
    // kind 11.
    if (kind < 0 || kind > 11) return;
    Effect_EnsureSystems();
    const int system = below ? SystemBelow : SystemAbove;
    const int i = size == 0 ? 0 : size == 2 ? 2 : 1;
    const float s = Effect_SpeedFactor();
    static const float RingGrow[3] = {0.15f, 0.25f, 0.4f}, EllipseGrow[3] = {0.2f, 0.35f, 0.6f};
    switch (kind)
    {
    case 0:
        Explosion(system, i, x, y, colour, s);
        break;
    case 1:
        Ring(system, Types.ring[i], RingGrow, i, x, y, colour, s);
        break;
    case 2:
        // Ring sets no scale, so the ellipse type is flattened to half height before the call.
        ParticleType_Scale(Types.ellipse[i], 1, 0.5f);
        Ring(system, Types.ellipse[i], EllipseGrow, i, x, y, colour, s);
        break;
    case 3:
        Firework(system, i, x, y, colour, s);
        break;
    case 4:
    case 5:
        Smoke(system, kind == 5, i, x, y, colour, s);
        break;
    case 6:
        Star(system, Types.star[i], SHAPE_STAR, i, x, y, colour, s);
        break;
    case 7:
        Star(system, Types.spark[i], SHAPE_SPARK, i, x, y, colour, s);
        break;
    case 8:
        Star(system, Types.flare[i], SHAPE_FLARE, i, x, y, colour, s);
        break;
    case 9:
        Cloud(system, i, x, y, colour, s);
        break;
    case 10:
        Rain(system, i, colour, s, Effect_RoomQuery());
        break;
    default:
        Snow(system, i, colour, s, Effect_RoomQuery());
        break;
    }
}

void Effect_Clear()
{
    ParticleSystem_ClearParticles(SystemBelow);
    ParticleSystem_ClearParticles(SystemAbove);
}

int Effect_SystemBelow()
{
    return SystemBelow;
}

int Effect_SystemAbove()
{
    return SystemAbove;
}

// Only drops the ids and destroys nothing, so it belongs together with a reset of the engine's own
// systems and types.
void Effect_Reset()
{
    SystemBelow = SystemAbove = -1;
    TypesMade = false;
}
