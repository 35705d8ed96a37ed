// The particle system on a library world, without a game: liquid held in a container keeps its
// volume (pressure) and stays inside, particles push a dynamic body they strike, a rigid group
// turns as one, and a warm step allocates nothing.
#include "physics/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace
{
constexpr float Dt = 1.0f / 60;

b2Body* StaticBox(b2World& world, float x, float y, float hw, float hh)
{
    b2BodyDef bd;
    bd.position.Set(x, y);
    b2Body* body = world.CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    body->CreateFixture(&box, 0);
    return body;
}

// A container 4 m wide inside: floor top at y = 0, walls from x = -2 to 2 (y grows downwards).
void Container(b2World& world)
{
    StaticBox(world, 0, 0.5f, 3, 0.5f);
    StaticBox(world, -2.5f, -3, 0.5f, 3);
    StaticBox(world, 2.5f, -3, 0.5f, 3);
}

ParticleGroupDef BoxGroup(float x, float y, float hw, float hh)
{
    ParticleGroupDef def;
    def.position.Set(x, y);
    def.shape.SetBox(hw, hh);
    return def;
}

std::atomic<long>& Allocations()
{
    static std::atomic<long> count{0};
    return count;
}
std::atomic<bool>& Counting()
{
    static std::atomic<bool> on{false};
    return on;
}
} // namespace

// A block of water 2 m high dropped into the container settles on the floor: no particle leaves
// through the floor or the walls, and pressure keeps up most of the liquid's height.
TEST(ParticleSystem, LiquidInAContainerKeepsItsVolume)
{
    b2World world(b2Vec2(0, 10));
    Container(world);
    CParticleSystem system(&world);
    system.settings.radius = 0.1f;
    CParticleGroup* g = system.CreateGroup(BoxGroup(0, -2, 1.5f, 1), 100000);
    ASSERT_NE(g, nullptr);
    const int n = system.Count();
    ASSERT_GT(n, 250);
    for (int step = 0; step < 240; ++step)
        system.Step(Dt, world.GetGravity());
    ASSERT_EQ(system.Count(), n);
    float top = 0;
    for (int i = 0; i < n; ++i)
    {
        const b2Vec2& p = system.Position(i);
        ASSERT_TRUE(p.IsValid());
        EXPECT_LT(p.y, 0.01f) << i;
        EXPECT_GT(p.x, -2.01f) << i;
        EXPECT_LT(p.x, 2.01f) << i;
        top = std::min(top, p.y);
    }
    // 3 m x 2 m of liquid poured into a 4 m wide container would stand 1.5 m high; the default
    // pressure holds it near 1 m, where without pressure it sinks to a layer under 0.2 m.
    EXPECT_LT(top, -0.8f);
    EXPECT_GT(top, -2.2f);
}

// Particles thrown at a dynamic box on a world without gravity push it along.
TEST(ParticleSystem, ParticlesPushTheDynamicBodiesTheyStrike)
{
    b2World world(b2Vec2(0, 0));
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(2, 0);
    b2Body* box = world.CreateBody(&bd);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    box->CreateFixture(&shape, 1);
    CParticleSystem system(&world);
    system.settings.radius = 0.05f;
    ParticleGroupDef def = BoxGroup(0, 0, 0.4f, 0.4f);
    def.linearVelocity.Set(5, 0);
    system.CreateGroup(def, 100000);
    for (int step = 0; step < 60; ++step)
    {
        world.Step(Dt, 8, 3);
        system.Step(Dt, world.GetGravity());
    }
    EXPECT_GT(box->GetLinearVelocity().x, 0.2f);
    EXPECT_GT(box->GetPosition().x, 2.05f);
}

// A rigid group set turning at 90 degrees a second keeps its shape and turns a quarter in a
// second; its transform follows.
TEST(ParticleSystem, ARigidGroupTurnsAsOne)
{
    b2World world(b2Vec2(0, 0));
    CParticleSystem system(&world);
    system.settings.radius = 0.1f;
    ParticleGroupDef def = BoxGroup(5, 5, 1, 0.3f);
    def.groupFlags = PARTICLE_GROUP_RIGID;
    def.angularVelocity = b2_pi / 2;
    CParticleGroup* g = system.CreateGroup(def, 100000);
    ASSERT_NE(g, nullptr);
    const float d01 = b2Distance(system.Position(g->first), system.Position(g->last - 1));
    // The group spins about its definition's position, so its centre (off that point by the
    // grid's rounding) drifts at a steady speed.
    const b2Vec2 centre = system.GroupCentre(*g) + 1.0f * system.GroupLinearVelocity(*g);
    for (int step = 0; step < 60; ++step)
        system.Step(Dt, world.GetGravity());
    EXPECT_NEAR(g->transform.q.GetAngle(), b2_pi / 2, 0.02f);
    EXPECT_NEAR(system.GroupAngularVelocity(*g), b2_pi / 2, 0.02f);
    EXPECT_NEAR(b2Distance(system.Position(g->first), system.Position(g->last - 1)), d01, 0.01f);
    EXPECT_NEAR(system.GroupCentre(*g).x, centre.x, 0.001f);
    EXPECT_NEAR(system.GroupCentre(*g).y, centre.y, 0.001f);
}

// Once the counts have been reached, a step of liquid against fixtures allocates nothing.
TEST(ParticleSystem, AWarmStepAllocatesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(
                                      [](const volatile void*, size_t)
                                      {
                                          if (Counting().load(std::memory_order_relaxed)) ++Allocations();
                                      },
                                      [](const volatile void*) {}) != 0;
    ASSERT_TRUE(installed);
    b2World world(b2Vec2(0, 10));
    Container(world);
    CParticleSystem system(&world);
    system.settings.radius = 0.1f;
    ParticleGroupDef def = BoxGroup(0, -2, 1.5f, 1);
    def.flags = PARTICLE_VISCOUS | PARTICLE_TENSILE | PARTICLE_COLOUR_MIXING;
    system.CreateGroup(def, 100000);
    ParticleGroupDef springs = BoxGroup(0, -4, 0.5f, 0.3f);
    springs.flags = PARTICLE_SPRING | PARTICLE_ELASTIC;
    system.CreateGroup(springs, 100000);
    for (int step = 0; step < 240; ++step)
        system.Step(Dt, world.GetGravity());
    Allocations() = 0;
    Counting() = true;
    for (int step = 0; step < 30; ++step)
        system.Step(Dt, world.GetGravity());
    Counting() = false;
    EXPECT_EQ(Allocations().load(), 0);
#else
    GTEST_SKIP() << "allocations are watched through the address sanitizer's hook";
#endif
}

// Behaviour by flags, each in a world of its own without gravity unless it says otherwise.
TEST(ParticleSystem, FlagsChangeHowParticlesBehave)
{
    auto pair = [](CParticleSystem& system, uint32_t flags, b2Vec2 va, b2Vec2 vb, ParticleColour ca = {},
                   ParticleColour cb = {})
    {
        ParticleDef a, b;
        a.flags = b.flags = flags;
        a.position.Set(0, 0);
        b.position.Set(0.15f, 0);
        a.velocity = va;
        b.velocity = vb;
        a.colour = ca;
        b.colour = cb;
        system.CreateParticle(a);
        system.CreateParticle(b);
    };
    {
        // A wall particle holds its place under gravity and against a particle thrown at it.
        b2World world(b2Vec2(0, 10));
        CParticleSystem system(&world);
        system.settings.radius = 0.1f;
        pair(system, PARTICLE_WALL, b2Vec2(0, 0), b2Vec2(0, 0));
        system.SetFlags(1, 0);
        for (int step = 0; step < 30; ++step)
            system.Step(Dt, world.GetGravity());
        EXPECT_EQ(system.Position(0).x, 0);
        EXPECT_EQ(system.Position(0).y, 0);
        EXPECT_GT(system.Position(1).y, 0.5f);
    }
    {
        // Touching colour-mixing particles move toward each other's colour; water keeps its own.
        b2World world(b2Vec2(0, 0));
        CParticleSystem system(&world);
        system.settings.radius = 0.1f;
        pair(system, PARTICLE_COLOUR_MIXING, b2Vec2(0, 0), b2Vec2(0, 0), {200, 0, 0, 255}, {0, 0, 200, 255});
        pair(system, 0, b2Vec2(0, 0), b2Vec2(0, 0), {200, 0, 0, 255}, {0, 0, 200, 255});
        system.Step(Dt, world.GetGravity());
        EXPECT_LT(system.Colour(0).r, 200);
        EXPECT_GT(system.Colour(0).b, 0);
        EXPECT_GT(system.Colour(1).r, 0);
        EXPECT_EQ(system.Colour(2).r, 200);
        EXPECT_EQ(system.Colour(3).b, 200);
    }
    {
        // Viscous particles moving apart side by side share their speeds; water ones keep theirs.
        b2World world(b2Vec2(0, 0));
        CParticleSystem system(&world);
        system.settings.radius = 0.1f;
        pair(system, PARTICLE_VISCOUS, b2Vec2(0, 1), b2Vec2(0, -1));
        system.Step(Dt, world.GetGravity());
        EXPECT_LT(system.Velocity(0).y, 0.9f);
        CParticleSystem water(&world);
        water.settings.radius = 0.1f;
        pair(water, 0, b2Vec2(0, 1), b2Vec2(0, -1));
        water.Step(Dt, world.GetGravity());
        EXPECT_NEAR(water.Velocity(0).y, 1, 0.001f);
    }
    {
        // A spinning row of spring particles stays near its length; a row of water flies apart.
        auto spin = [](uint32_t flags)
        {
            b2World world(b2Vec2(0, 0));
            CParticleSystem system(&world);
            system.settings.radius = 0.1f;
            ParticleGroupDef def;
            def.flags = flags;
            def.shape.SetBox(0.16f, 0.01f); // three in a row, 0.15 m apart
            def.angularVelocity = 10;
            CParticleGroup* g = system.CreateGroup(def, 1000);
            EXPECT_EQ(g->Count(), 3);
            if (g->Count() != 3) return 0.0f;
            const float rest = b2Distance(system.Position(0), system.Position(2));
            for (int step = 0; step < 60; ++step)
                system.Step(Dt, world.GetGravity());
            return b2Distance(system.Position(0), system.Position(2)) / rest;
        };
        EXPECT_LT(spin(PARTICLE_SPRING), 1.3f);
        EXPECT_GT(spin(PARTICLE_WATER), 2.0f);
    }
    {
        // A spinning 3 x 3 square of elastic particles keeps its shape: its diagonals stay their
        // length; a square of water flies apart.
        auto spin = [](uint32_t flags)
        {
            b2World world(b2Vec2(0, 0));
            CParticleSystem system(&world);
            system.settings.radius = 0.1f;
            ParticleGroupDef def;
            def.flags = flags;
            def.shape.SetBox(0.16f, 0.16f);
            def.angularVelocity = 10;
            CParticleGroup* g = system.CreateGroup(def, 1000);
            EXPECT_EQ(g->Count(), 9);
            if (g->Count() != 9) return b2Vec2(0, 0);
            const float d08 = b2Distance(system.Position(0), system.Position(8));
            const float d26 = b2Distance(system.Position(2), system.Position(6));
            for (int step = 0; step < 60; ++step)
                system.Step(Dt, world.GetGravity());
            return b2Vec2(b2Distance(system.Position(0), system.Position(8)) / d08,
                          b2Distance(system.Position(2), system.Position(6)) / d26);
        };
        const b2Vec2 elastic = spin(PARTICLE_ELASTIC), water = spin(PARTICLE_WATER);
        EXPECT_NEAR(elastic.x, 1, 0.2f);
        EXPECT_NEAR(elastic.y, 1, 0.2f);
        EXPECT_GT(water.x, 2.0f);
    }
}
