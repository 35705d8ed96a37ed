// The particle layer without drawing: slots and their reuse, particle values from a fixed
// seed against the formulas, ageing and spawning counts, each kind of sub-record acting on a
// particle, emitters, the effects and the built-ins' table.
#include "assets/particles/Effect.h"
#include "assets/particles/Particle.h"
#include "base/Console.h"
#include "base/Random.h"
#include "render/Colour.h"
#include "runtime/BuiltinFunction.h"
#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>

// Declared by hand for the two table tests at the end, which call it to fill an empty builtin
// table.
void InitParticleFunctions();

namespace
{
// Particle types, systems and the random sequence are global, so each test starts from empty slots
// and one seed. That is why the tests can expect the first id to be 0, and why the bounds on
// random counts give the same outcome on each run. The room query is put back afterwards because
// the effect test replaces it.
class Particles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Particle_Reset();
        Random_Seed(1234);
    }
    void TearDown() override
    {
        Particle_Reset();
        Effect_RoomQuery = [] { return EffectRoom{}; };
    }
    // One system holding one particle of a new type set up by the caller.
    static const Particle& Only(int system)
    {
        // The reference points into the system's own array. The tests call this again after an
        // update instead of holding a reference across one.
        const ParticleSystem* s = ParticleSystem_Get(system);
        EXPECT_EQ(s->count, 1);
        return s->particles[0];
    }
};

constexpr float PI = 3.1415927f;
} // namespace

TEST_F(Particles, SlotsAreTakenLowestFirstAndClearedForReuse)
{
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Create(), 2);
    ParticleType_Blend(1, true);
    ParticleType_Colour3(1, 1, 2, 3);
    // The six values fill parameters 0 to 5 and so overwrite the three that Colour3 had set: index
    // 3 holds 4 and index 5 holds 6 when the type is destroyed.
    ParticleType_ColourRGB(1, 1, 2, 3, 4, 5, 6);
    ParticleType_Life(1, 5, 5);
    ParticleType_Destroy(1);
    EXPECT_FALSE(ParticleType_Exists(1));
    EXPECT_EQ(ParticleType_Create(), 1);
    const ParticleType* t = ParticleType_Get(1);
    // The additive flag and the last three colour parameters survive a clear.
    EXPECT_TRUE(t->additive);
    EXPECT_EQ(t->colourParameters[0], 0xFFFFFF);
    EXPECT_EQ(t->colourParameters[3], 4);
    EXPECT_EQ(t->colourParameters[5], 6);
    // The life of 5 is gone and the defaults are back: 100 steps, no sprite, and gravity pointing
    // down.
    EXPECT_EQ(t->lifeMin, 100);
    EXPECT_EQ(t->sprite, -1);
    EXPECT_FLOAT_EQ(t->gravityDirection, 270);

    EXPECT_EQ(ParticleSystem_Create(), 0);
    const ParticleSystem* s = ParticleSystem_Get(0);
    EXPECT_TRUE(s->oldToNew && s->automaticUpdate && s->automaticDraw);
    EXPECT_EQ(s->depth, 0);

    // Sub-records: indices per system from 0, a destroyed one's index comes back cleared.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ParticleAttractor_Create(0), i);
        EXPECT_EQ(ParticleDeflector_Create(0), i);
        EXPECT_EQ(ParticleChanger_Create(0), i);
        EXPECT_TRUE(ParticleAttractor_Exists(0, i) && ParticleDeflector_Exists(0, i) &&
                    ParticleChanger_Exists(0, i));
    }
    ParticleChanger_Destroy(0, 1);
    EXPECT_FALSE(ParticleChanger_Exists(0, 1));
    EXPECT_EQ(ParticleEmitter_Create(0), 0);
    ParticleEmitter_Stream(0, 0, 0, 5);
    ParticleEmitter_Destroy(0, 0);
    EXPECT_EQ(ParticleEmitter_Create(0), 0);
    // The 5 set before the destroy is gone, so the record was cleared by the time its slot was
    // taken again. Without that a new emitter would start out streaming.
    EXPECT_EQ(s->emitters.items[0]->number, 0);
    EXPECT_EQ(s->changers.items[1]->typeFrom, -1); // a destroy only frees the slot
    ParticleChanger_DestroyAll(0);
    // With the whole list destroyed, the numbering starts at 0 again.
    EXPECT_EQ(ParticleChanger_Create(0), 0);

    // Ids that name nothing are ignored everywhere.
    EXPECT_EQ(ParticleAttractor_Create(7), -1);
    EXPECT_FALSE(ParticleEmitter_Exists(0, 9));
    EXPECT_FALSE(ParticleEmitter_Exists(0, -1));
    ParticleEmitter_Stream(0, 5, 0, 3); // never created: nothing
    ParticleType_Life(-1, 1, 1);
    ParticleType_Life(99, 1, 1);
    ParticleSystem_Depth(99, 3);
    EXPECT_EQ(ParticleSystem_ParticleCount(99), 0);
    ParticleSystem_Destroy(0);
    EXPECT_FALSE(ParticleSystem_Exists(0));
    // The new system takes the slot of the old one but none of its sub-records: three attractors
    // were made above, and the count is 0.
    EXPECT_EQ(ParticleSystem_Create(), 0);
    EXPECT_EQ(ParticleSystem_Get(0)->attractors.count, 0);
}

// The draws of a new particle, in their order: speed, direction, angle, life, colour, size,
// start frame, seed; a range of no width draws nothing.
TEST_F(Particles, InitDrawsInItsOrderFromTheSeed)
{
    const int t = ParticleType_Create(), s = ParticleSystem_Create();
    ParticleType_Speed(t, 1, 3, 0, 0);
    ParticleType_Direction(t, 0, 360, 0, 0);
    ParticleType_Life(t, 10, 15);
    ParticleType_ColourRGB(t, 0, 255, 10, 20, 100, 200);
    ParticleType_Size(t, 0.5f, 0.5f, 0, 0);
    // Seeded right before the creation, so that both runs start at the same point of the sequence
    // whatever the calls above may have drawn.
    Random_Seed(77);
    ParticleSystem_CreateParticles(s, 10, 20, t, 1);
    const Particle& p = Only(s);

    Random_Seed(77);
    // One call stands for one draw. The declarators below are evaluated from left to right, so
    // their order is the order of the draws: speed, direction, life, red, green, blue. Moving one
    // of them changes which number each value gets.
    auto next = [] { return static_cast<float>(Random_Real(1)); };
    const float speed = 1 + next() * 2, direction = 0 + next() * 360;
    // The cast cuts off the fraction, so a draw of 0.5 gives 12.5 and a life of 12.
    const int life = static_cast<int>(10 + next() * 5);
    const uint32_t r = static_cast<uint32_t>(0 + next() * 255), g = static_cast<uint32_t>(10 + next() * 10),
                   b = static_cast<uint32_t>(100 + next() * 100);
    // Angle and size have equal ends here and the start frame is not random, so the seed is the
    // draw right after blue. If one of those three drew a number, this comparison would fail.
    const int seed = Random_Int(100000);
    EXPECT_EQ(p.speed, speed);
    EXPECT_EQ(p.direction, direction);
    EXPECT_EQ(p.angle, 0);
    EXPECT_EQ(p.lifetime, life);
    // Red is in the low byte and blue in the third, so pure red is 0x0000FF.
    EXPECT_EQ(p.colour, r + g * 256 + b * 65536);
    EXPECT_EQ(p.size, 0.5f);
    EXPECT_EQ(p.seed, seed);
    EXPECT_EQ(p.x, 10);
    // The previous position starts at the place of creation.
    EXPECT_EQ(p.yPrevious, 20);
}

TEST_F(Particles, RangesOfLifeSpeedAndColour)
{
    const int s = ParticleSystem_Create();
    const int a = ParticleType_Create(), b = ParticleType_Create(), c = ParticleType_Create();
    // Three kinds of range: a has its ends in order, b has them reversed, and c has a fixed life
    // and a colour mixed from two.
    ParticleType_Life(a, 10, 15);
    ParticleType_ColourRGB(a, 0, 255, 0, 0, 0, 0);
    ParticleType_Life(b, 15, 10);
    ParticleType_Speed(b, 4, 2, 0, 0);
    ParticleType_Life(c, 20, 20);
    ParticleType_ColourMix(c, 0x0000FF, 0xFF0000);
    // The three calls append in order, so a has the indices 0 to 399, b 400 to 409 and c 410 to
    // 459; the loops below rely on it. With 400 draws over five possible lives, both ends turn up.
    ParticleSystem_CreateParticles(s, 0, 0, a, 400);
    ParticleSystem_CreateParticles(s, 0, 0, b, 10);
    ParticleSystem_CreateParticles(s, 0, 0, c, 50);
    const ParticleSystem* sys = ParticleSystem_Get(s);
    int lowest = 99, highest = 0;
    uint32_t reddest = 0;
    for (int i = 0; i < 400; ++i)
    {
        lowest = std::min(lowest, sys->particles[i].lifetime);
        highest = std::max(highest, sys->particles[i].lifetime);
        reddest = std::max(reddest, sys->particles[i].colour);
    }
    EXPECT_EQ(lowest, 10);
    // The upper end is not reached: the draw stays below 1, so the largest value is just under 15
    // and is cut to 14. Red stops at 254 for the same reason, and with green and blue at 0 the
    // whole colour is its red value.
    EXPECT_EQ(highest, 14);
    EXPECT_LE(reddest, 254u);
    // A range whose second end lies below the first gives the first end: a life of 15 and a speed
    // of 4, with no spread.
    for (int i = 400; i < 410; ++i)
    {
        EXPECT_EQ(sys->particles[i].lifetime, 15);
        EXPECT_EQ(sys->particles[i].speed, 4);
    }
    // A mix lies between the two colours on the line from red to blue.
    for (int i = 410; i < 460; ++i)
    {
        const uint32_t k = sys->particles[i].colour;
        EXPECT_EQ((k >> 8) & 0xFF, 0u);
        // What red loses blue gains. A quarter of the way along, red is 191.25 and blue 63.75;
        // bringing each to a whole number moves the sum from 255 by no more than 1.
        EXPECT_NEAR(double((k & 0xFF) + (k >> 16)), 255, 1) << std::hex << k;
    }
    // The capacity grows by 100 beyond the count.
    EXPECT_EQ(sys->capacity, 500);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 460);
}

TEST_F(Particles, CreationNeedsASystemAndATypeAndACount)
{
    const int s = ParticleSystem_Create(), t = ParticleType_Create();
    CConsoleCapture debug(DebugConsole);
    // A count of zero or less makes nothing and also prints nothing: the captured text below holds
    // just the two messages of the calls after this loop, in their order.
    for (int n : {0, -3})
        ParticleSystem_CreateParticles(s, 0, 0, t, n);
    ParticleSystem_CreateParticles(s, 0, 0, 5, 3);
    ParticleSystem_CreateParticles(4, 0, 0, t, 3);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
    EXPECT_EQ(debug.Text(), "part_particles_create :: particle type does not exist!\n"
                            "part_particles_create :: particle system does not exist!\n");
    // A coloured creation keeps its colour in mode 0, and mode 2 takes over at the next step.
    ParticleSystem_CreateParticlesColour(s, 0, 0, t, 0x123456, 1);
    ParticleType_Life(t, 100, 100);
    EXPECT_EQ(ParticleSystem_Get(s)->particles[0].colour, 0x123456u);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_Get(s)->particles[0].colour, 0x123456u);
    // The colour mode belongs to the type and is looked up at each step, so changing the type
    // recolours particles that are already alive.
    ParticleType_Colour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleSystem_Update(s);
    EXPECT_NE(ParticleSystem_Get(s)->particles[0].colour, 0x123456u);
}

// A particle rising at 2 under a gravity of 0.5 downwards: the velocity gains 0.5 a step, so it
// rises 1.5, 1, 0.5 and 0, then falls.
TEST_F(Particles, GravityBendsTheMotion)
{
    const int s = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Speed(t, 2, 2, 0, 0);
    ParticleType_Direction(t, 90, 90, 0, 0);
    ParticleType_Gravity(t, 0.5f, 270);
    ParticleSystem_CreateParticles(s, 100, 100, t, 1);
    // Heights on the screen grow downwards, so a rise makes y smaller. The velocity changes before
    // the move: the first step goes 2 - 0.5 = 1.5, from 100 to 98.5.
    const float rises[] = {98.5f, 97.5f, 97, 97, 97.5f};
    for (float y : rises)
    {
        ParticleSystem_Update(s);
        EXPECT_NEAR(Only(s).y, y, 1e-4);
        EXPECT_NEAR(Only(s).x, 100, 1e-4);
    }
    // Five steps take 5 * 0.5 = 2.5 from an upward velocity of 2 and leave 0.5 downwards. The
    // speed is stored without a sign, so the turn shows in the direction, now 270.
    EXPECT_NEAR(Only(s).speed, 0.5f, 1e-5);
    EXPECT_NEAR(Only(s).direction, 270, 1e-3);
    EXPECT_EQ(Only(s).age, 5);
}

// Size, colour and alpha over a life of 100, and speed that cannot go below 0.
TEST_F(Particles, AppearanceFollowsTheAge)
{
    const int s = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Life(t, 100, 100);
    // Three values split the life in two halves: the first fades into the second up to age 50, the
    // second into the third after it.
    ParticleType_Colour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_Alpha3(t, 1, 0.5f, 0);
    ParticleType_Size(t, 1, 1, -0.004f, 0);
    ParticleType_Speed(t, 1, 1, -0.3f, 0);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    for (int i = 0; i < 25; ++i)
        ParticleSystem_Update(s);
    // Age 25 is halfway through the first half, hence the 0.5. Alpha is halfway from 1 to 0.5, and
    // the size is 1 - 25 * 0.004 = 0.9.
    EXPECT_EQ(Only(s).colour, Colour_Merge(0x0000FF, 0x00FF00, 0.5f));
    EXPECT_EQ(Only(s).colour, 0x008080u); // 127.5 rounds to even
    EXPECT_FLOAT_EQ(Only(s).alpha, 0.75f);
    EXPECT_NEAR(Only(s).size, 0.9f, 1e-5);
    EXPECT_EQ(Only(s).speed, 0);
    EXPECT_NEAR(Only(s).x, 0.7f + 0.4f + 0.1f, 1e-5); // 0.7, then 0.4, then 0.1, then stopped
    for (int i = 0; i < 50; ++i)
        ParticleSystem_Update(s);
    // Age 75 is halfway through the second half: between green and blue, and between alpha 0.5 and
    // 0.
    EXPECT_EQ(Only(s).colour, Colour_Merge(0x00FF00, 0xFF0000, 0.5f));
    EXPECT_FLOAT_EQ(Only(s).alpha, 0.25f);
}

TEST_F(Particles, DeathAndStepParticlesAreCountedByTheirLives)
{
    const int s = ParticleSystem_Create();
    const int a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_Life(a, 5, 5);
    ParticleType_Death(a, 2, b);
    ParticleType_Life(b, 3, 3);
    ParticleSystem_CreateParticles(s, 0, 0, a, 10);
    // In the fifth step the ten particles die and leave two each, so 20. These are aged in that
    // same step, reach age 2 in the sixth and their life of 3 in the seventh, which leaves none.
    const int counts[] = {10, 10, 10, 10, 20, 20, 0};
    for (int n : counts)
    {
        ParticleSystem_Update(s);
        EXPECT_EQ(ParticleSystem_ParticleCount(s), n);
    }
    // A step particle is aged in the pass that made it: a life of 2 gives two of them at a time.
    ParticleType_Death(a, 0, 0);
    ParticleType_Step(a, 1, b);
    ParticleType_Life(b, 2, 2);
    ParticleSystem_CreateParticles(s, 0, 0, a, 1);
    // Each 2 is the parent and its newest child; the child of the step before has just died. In
    // the fifth step the parent reaches its life of 5 and makes no further child, and the last
    // child dies with it.
    const int steps[] = {2, 2, 2, 2, 0};
    for (int n : steps)
    {
        ParticleSystem_Update(s);
        EXPECT_EQ(ParticleSystem_ParticleCount(s), n);
    }
    // A type stepping itself stops growing within one pass.
    ParticleType_Step(b, 1, b);
    ParticleType_Life(b, 1000000, 1000000);
    ParticleSystem_ClearParticles(s);
    ParticleSystem_CreateParticles(s, 0, 0, b, 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 1 + PARTICLE_PASS_SPAWN_LIMIT);
}

TEST_F(Particles, LifeOfZeroAndEmptyRegionsDivideByNothing)
{
    const int s = ParticleSystem_Create(), t = ParticleType_Create();
    // The place in a two-colour fade depends on the age as a share of the life, so a life of 0
    // must not reach that division. The 0 is kept as it is, and the particle dies in its first
    // step.
    ParticleType_Life(t, 0, 0);
    ParticleType_Colour2(t, 0xFF, 0xFF00);
    ParticleSystem_CreateParticles(s, 0, 0, t, 5);
    EXPECT_EQ(ParticleSystem_Get(s)->particles[0].lifetime, 0);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
    // Regions of no area: the emitter puts every particle on its one point, the destroyer,
    // deflector and changer do nothing.
    ParticleType_Life(t, 10, 10);
    const int e = ParticleEmitter_Create(s);
    // Both ends are equal in x and in y, so the ellipse shrinks to the point (5, 7).
    ParticleEmitter_Region(s, e, 5, 5, 7, 7, 1, 1);
    ParticleEmitter_Burst(s, e, t, 20);
    const int d = ParticleDestroyer_Create(s), f = ParticleDeflector_Create(s), c = ParticleChanger_Create(s);
    // This region and the two below are lines that run through (5, 7). If no width still counted
    // as a hit, the particles would be destroyed, deflected or given type -1; the count, positions
    // and types at the end show that none of it happened.
    ParticleDestroyer_Region(s, d, 5, 5, 0, 10, 0);
    ParticleDeflector_Region(s, f, 5, 5, 0, 10);
    ParticleChanger_Region(s, c, 0, 10, 7, 7, 0);
    ParticleChanger_Types(s, c, t, -1);
    ParticleSystem_Update(s);
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 20);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(ParticleSystem_Get(s)->particles[i].x, 5);
        EXPECT_EQ(ParticleSystem_Get(s)->particles[i].y, 7);
        EXPECT_EQ(ParticleSystem_Get(s)->particles[i].type, t);
    }
}

TEST_F(Particles, AttractorsPullByTheirKind)
{
    struct Case
    {
        const char* name;
        int kind;
        bool additive;
        float distance;
        float x1, x2; // after one and two steps
        float speed;  // after two steps
    };
    // The attractor is 10 away and has a force of 1. The linear kind pulls with (20 - 10) / 20 =
    // 0.5 at first, then from 9.5 away with 10.5 / 20 = 0.525, so the speed is 1.025. The
    // quadratic kind squares that share: 0.25, then 0.5125 squared, 0.26265625. An additive pull
    // collects in the speed, while a displacing one moves the particle and leaves its speed at 0.
    const Case cases[] = {
        {"constant additive", 0, true, 100, 1, 3, 2},
        {"constant displacing", 0, false, 100, 1, 2, 0},
        {"linear", 1, true, 20, 0.5f, 0.5f + 0.5f + 0.525f, 1.025f},
        {"quadratic", 2, true, 20, 0.25f, 0.25f + 0.51265625f, 0.51265625f},
        {"out of reach", 0, true, 5, 0, 0, 0},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Without this the attractors and types of the case before would still be there, and the
        // ids would not start again at 0.
        Particle_Reset();
        const int s = ParticleSystem_Create(), t = ParticleType_Create();
        // An odd direction at speed 0: it does not move the particle, but it shows whether an
        // attractor has rewritten the direction.
        ParticleType_Direction(t, 33, 33, 0, 0);
        const int a = ParticleAttractor_Create(s);
        ParticleAttractor_Position(s, a, 10, 0);
        ParticleAttractor_Force(s, a, 1, k.distance, k.kind, k.additive);
        ParticleSystem_CreateParticles(s, 0, 0, t, 1);
        ParticleSystem_Update(s);
        EXPECT_NEAR(Only(s).x, k.x1, 1e-5);
        ParticleSystem_Update(s);
        EXPECT_NEAR(Only(s).x, k.x2, 1e-4);
        EXPECT_NEAR(Only(s).speed, k.speed, 1e-4);
        EXPECT_NEAR(Only(s).y, 0, 1e-5);
        // A still particle that no attractor moves keeps its direction.
        if (k.speed == 0)
        {
            // This covers the displacing case too: the particle has moved towards the attractor,
            // but the pull went into its position alone, so direction and speed are as created.
            EXPECT_EQ(Only(s).direction, 33);
        }
    }
}

TEST_F(Particles, DeflectorsReflectAndSlow)
{
    const int s = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Speed(t, 2, 2, 0, 0);
    ParticleType_Direction(t, 270, 270, 0, 0); // downwards
    const int d = ParticleDeflector_Create(s);
    // The particle starts at 48, just above the region. Its step of 2 would take it to 50, inside,
    // and that sets off the bounce.
    ParticleDeflector_Region(s, d, 0, 100, 49, 60);
    ParticleDeflector_Friction(s, d, 0.5f);
    ParticleSystem_CreateParticles(s, 50, 48, t, 1);
    ParticleSystem_Update(s);
    // The bounce goes the full 2 back from the starting place, 48 - 2 = 46. Friction comes off the
    // speed afterwards, 2 - 0.5 = 1.5; taken off first, it would have left the particle at 46.5.
    EXPECT_NEAR(Only(s).y, 46, 1e-4);
    EXPECT_NEAR(Only(s).direction, 90, 1e-4);
    EXPECT_NEAR(Only(s).speed, 1.5f, 1e-6);
    // Horizontal: the particle bounces off a wall on its right.
    ParticleSystem_ClearParticles(s);
    // The default kind above mirrored up and down, 270 to 90. Kind 1 mirrors left and right, which
    // turns a direction of 10 into 180 - 10 = 170.
    ParticleDeflector_Kind(s, d, 1);
    ParticleDeflector_Friction(s, d, 0);
    ParticleDeflector_Region(s, d, 51, 60, 0, 100);
    ParticleType_Direction(t, 10, 10, 0, 0);
    ParticleSystem_CreateParticles(s, 50, 50, t, 1);
    ParticleSystem_Update(s);
    EXPECT_NEAR(Only(s).direction, 170, 1e-4);
    // The step would have ended near 51.97, inside the wall. The particle goes the same distance
    // left of its start instead, to about 48.03.
    EXPECT_NEAR(Only(s).x, 50 - 2 * std::cos(10 * PI / 180), 1e-4);
}

TEST_F(Particles, DestroyersKeepTheCornersOfAnEllipse)
{
    const int s = ParticleSystem_Create(), t = ParticleType_Create();
    const int d = ParticleDestroyer_Create(s);
    ParticleDestroyer_Region(s, d, 0, 100, 0, 100, 1);
    ParticleSystem_CreateParticles(s, 50, 50, t, 1);
    // In the bounding rectangle but not in the ellipse: the distance on each axis is 45 / 50 =
    // 0.9, and 0.81 + 0.81 = 1.62 is more than 1.
    ParticleSystem_CreateParticles(s, 5, 5, t, 1);
    ParticleSystem_CreateParticles(s, 100, 50, t, 1); // on the edge: inside
    ParticleSystem_CreateParticles(s, 150, 50, t, 1);
    ParticleSystem_Update(s);
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 2);
    // The survivors keep the order in which they were made, with the gaps closed.
    EXPECT_EQ(ParticleSystem_Get(s)->particles[0].x, 5);
    EXPECT_EQ(ParticleSystem_Get(s)->particles[1].x, 150);
    // A diamond takes (80, 50) and leaves (80, 80); a shape it does not know takes nothing.
    ParticleSystem_ClearParticles(s);
    // A diamond adds the shares of the two axes: (80, 50) gives 0.6 + 0 and is inside, (80, 80)
    // gives 0.6 + 0.6 = 1.2 and is not.
    ParticleDestroyer_Region(s, d, 0, 100, 0, 100, 2);
    ParticleSystem_CreateParticles(s, 80, 50, t, 1);
    ParticleSystem_CreateParticles(s, 80, 80, t, 1);
    ParticleSystem_Update(s);
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 1);
    EXPECT_EQ(ParticleSystem_Get(s)->particles[0].y, 80);
    // The particle left at (80, 80) is well within these bounds, so its survival comes from the
    // unknown shape and not from its place.
    ParticleDestroyer_Region(s, d, 0, 100, 0, 100, 7);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 1);
}

TEST_F(Particles, ChangersSwapTypeAndWhatTheirKindSays)
{
    const int s = ParticleSystem_Create(), from = ParticleType_Create(), to = ParticleType_Create();
    ParticleType_Life(to, 7, 7);
    ParticleType_Speed(to, 3, 3, 0, 0);
    ParticleType_Size(to, 2, 2, 0, 0);
    ParticleType_Colour1(to, 0x00FF00);
    const int c = ParticleChanger_Create(s);
    // The square covers the place where each case makes its particle, so the change happens in the
    // first step.
    ParticleChanger_Region(s, c, 0, 100, 0, 100, 0);
    ParticleChanger_Types(s, c, from, to);
    struct Case
    {
        int kind;
        int age, lifetime;
        float speed, size;
        uint32_t colour;
    };
    // Motion takes over the speed and leaves size and colour; look does the opposite. Both keep
    // the age of 1 and the old life. Kind 0 starts the particle anew with the life of its new
    // type, and since its age is 0 after a full step, the change comes after the ageing.
    const Case cases[] = {
        {2, 1, 100, 3, 1, 0xFFFFFF}, // motion
        {1, 1, 100, 0, 2, 0x00FF00}, // look
        {0, 0, 7, 3, 2, 0x00FF00},   // all: a fresh particle
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.kind);
        ParticleSystem_ClearParticles(s);
        ParticleChanger_Kind(s, c, k.kind);
        ParticleSystem_CreateParticles(s, 50, 50, from, 1);
        ParticleSystem_Update(s);
        const Particle& p = Only(s);
        EXPECT_EQ(p.type, to);
        EXPECT_EQ(p.age, k.age);
        EXPECT_EQ(p.lifetime, k.lifetime);
        EXPECT_EQ(p.speed, k.speed);
        EXPECT_EQ(p.size, k.size);
        EXPECT_EQ(p.colour, k.colour);
    }
}

TEST_F(Particles, EmittersBurstAndStreamOverTheirRegion)
{
    const int s = ParticleSystem_Create(), t = ParticleType_Create();
    const int e = ParticleEmitter_Create(s);
    ParticleEmitter_Region(s, e, 0, 100, 0, 50, 3, 0); // a line
    ParticleEmitter_Burst(s, e, t, 50);
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 50);
    for (int i = 0; i < 50; ++i)
    {
        const Particle& p = ParticleSystem_Get(s)->particles[i];
        // The line runs from (0, 0) to (100, 50), so y is half of x wherever the draw falls. A
        // burst makes its particles at once, without an update.
        EXPECT_NEAR(p.y, p.x / 2, 1e-4);
    }
    // An ellipse keeps inside itself; an inverse gaussian rectangle crowds the edges.
    ParticleSystem_ClearParticles(s);
    ParticleEmitter_Region(s, e, 0, 100, 0, 100, 1, 1);
    ParticleEmitter_Burst(s, e, t, 300);
    for (int i = 0; i < 300; ++i)
    {
        const Particle& p = ParticleSystem_Get(s)->particles[i];
        // The radius is 50 and its square 2500; the extra 0.01 allows for float rounding.
        EXPECT_LE((p.x - 50) * (p.x - 50) + (p.y - 50) * (p.y - 50), 2500.01f);
    }
    ParticleSystem_ClearParticles(s);
    ParticleEmitter_Region(s, e, 0, 100, 0, 100, 0, 2);
    ParticleEmitter_Burst(s, e, t, 1000);
    int nearEdge = 0, inMiddle = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const Particle& p = ParticleSystem_Get(s)->particles[i];
        // The distance to the nearest of the four sides, from 0 to 50. (95, 50) gives 5 and counts
        // as near the edge, (50, 50) gives 50 and counts as the middle; from 10 to 40 a particle
        // counts as neither.
        const float m = std::min(std::min(p.x, 100 - p.x), std::min(p.y, 100 - p.y));
        nearEdge += m < 10;
        inMiddle += m > 40;
    }
    EXPECT_GT(nearEdge, 4 * inMiddle);
    // A stream makes its number each step, after the particles moved: a life of 1 lives one
    // step.
    ParticleSystem_ClearParticles(s);
    ParticleType_Life(t, 1, 1);
    ParticleEmitter_Stream(s, e, t, 4);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 4);
    // The new particles are not aged in the step that streams them. In the second step these four
    // reach age 1 and die, and four new ones take their place, so the count stays at 4.
    EXPECT_EQ(ParticleSystem_Get(s)->particles[0].age, 0);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 4);
    EXPECT_EQ(ParticleSystem_Get(s)->particles[0].age, 0);
    // A chance of one in five: about 200 in 1000 steps.
    ParticleEmitter_Stream(s, e, t, -5);
    int made = 0;
    for (int i = 0; i < 1000; ++i)
    {
        ParticleSystem_Update(s);
        // With a life of 1 a particle is gone by the next step, so the count after each step is
        // what that step made, and the sum does not count a particle twice.
        made += ParticleSystem_ParticleCount(s);
    }
    // About 200 are expected with a standard deviation near 12.6, so the limits lie more than four
    // deviations out on either side.
    EXPECT_GT(made, 140);
    EXPECT_LT(made, 260);
    // Updates all: only the systems with automatic update on.
    ParticleSystem_AutomaticUpdate(s, false);
    ParticleEmitter_Stream(s, e, t, 3);
    ParticleSystem_UpdateAll();
    // What the last step of the loop left is at most one particle. Had the system been updated,
    // the stream would have brought it to three.
    EXPECT_LE(ParticleSystem_ParticleCount(s), 1);
}

TEST_F(Particles, DepthQueriesSeeOnlyAutomaticSystems)
{
    // -1e9 is the answer when there is no system to draw, so it also marks the end of a walk
    // through the depths.
    EXPECT_EQ(ParticleSystem_TopDepth(), -1e9);
    const int a = ParticleSystem_Create(), b = ParticleSystem_Create(), c = ParticleSystem_Create();
    ParticleSystem_Depth(a, 10);
    ParticleSystem_Depth(b, -5);
    ParticleSystem_Depth(c, 50);
    ParticleSystem_AutomaticDraw(c, false);
    // System c lies at 50 but is not drawn automatically, so the walk starts at 10. Each depth is
    // then passed to the next call, which gives the nearest one below it: -5, and then the end
    // mark.
    EXPECT_EQ(ParticleSystem_TopDepth(), 10);
    EXPECT_EQ(ParticleSystem_NextDepth(10), -5);
    EXPECT_EQ(ParticleSystem_NextDepth(-5), -1e9);
}

TEST_F(Particles, EffectSpeedFactorAndTheSmallExplosion)
{
    struct Rate
    {
        int speed, fps;
        float factor;
    };
    // The factors fit 30 over the frame rate, held at 1 or below: 60 gives 0.5 and 40 gives 0.75,
    // while 25 gives 1 and not 1.2.
    for (const Rate& r : {Rate{30, 30, 1}, Rate{60, 25, 1}, Rate{60, 60, 0.5f}, Rate{60, 40, 0.75f}})
    {
        // A lambda without captures cannot use the loop variable, so the rate reaches it through a
        // static.
        static Rate Now;
        Now = r;
        Effect_RoomQuery = []
        {
            EffectRoom room;
            room.speed = Now.speed;
            room.fps = Now.fps;
            return room;
        };
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), r.factor) << r.speed << " " << r.fps;
    }
    // Back to the default room, so that the last rate tried does not affect the effects made
    // below.
    Effect_RoomQuery = [] { return EffectRoom{}; };
    // An unknown kind makes nothing, not even the two systems: the id is still -1.
    Effect_Create(false, 12, 0, 0, 0, 0xFF);
    EXPECT_EQ(Effect_SystemAbove(), -1);
    Effect_Create(false, 0, 40, 50, 0, 0xFF);
    const ParticleSystem* s = ParticleSystem_Get(Effect_SystemAbove());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->depth, -100000);
    // One effect above made both systems, the one below included.
    EXPECT_EQ(ParticleSystem_Get(Effect_SystemBelow())->depth, 100000);
    // Twenty particles in the given colour come first, followed by a single black one at index 20
    // with a life of 15.
    ASSERT_EQ(s->count, 21);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_GE(s->particles[i].lifetime, 10);
        EXPECT_LE(s->particles[i].lifetime, 14);
        EXPECT_EQ(s->particles[i].colour, 0xFFu);
    }
    EXPECT_EQ(s->particles[20].lifetime, 15);
    EXPECT_EQ(s->particles[20].colour, 0u);
    // The 35 types were made once, on the lowest slots.
    EXPECT_EQ(ParticleType_Count(), 35);
    // Another kind, this time below: it reuses the types that exist, so the type count does not
    // move.
    Effect_Create(true, 5, 40, 50, 2, 0xFF);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_SystemBelow()), 16);
    EXPECT_EQ(ParticleType_Count(), 35);
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_SystemAbove()), 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_SystemBelow()), 0);
    // A destroyed effect system is made again; its types are not.
    ParticleSystem_Destroy(Effect_SystemAbove());
    // The size of 7 still gives one particle, in a system made anew for the freed slot.
    Effect_Create(false, 1, 0, 0, 7, 0xFF);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_SystemAbove()), 1);
    EXPECT_EQ(ParticleType_Count(), 35);
}

TEST_F(Particles, FireworksShareOneTypeAcrossSizes)
{
    Effect_Create(false, 3, 0, 0, 2, 0xFF);
    const ParticleSystem* s = ParticleSystem_Get(Effect_SystemAbove());
    ASSERT_EQ(s->count, 250);
    const int type = s->particles[0].type;
    Effect_Create(false, 3, 0, 0, 0, 0xFF);
    // The large firework made 250 and the small one adds 75.
    EXPECT_EQ(s->count, 325);
    // Index 300 lies past the first 250, so it belongs to the small firework, yet it has the type
    // of the large one. Whatever is set in that type therefore applies to both.
    EXPECT_EQ(s->particles[300].type, type);
    EXPECT_FLOAT_EQ(ParticleType_Get(type)->gravityAmount, 0.1f);
}

TEST(ParticleFunctions, RegisterInOrderWithTheirCounts)
{
    // The table is global. It is set aside and replaced by an empty one, so that the particle
    // functions start at index 0 and nothing else is counted.
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    InitParticleFunctions();
    // The order matters, since the entries are compared by position. The color and colour
    // spellings are entries of their own, each with its own place.
    static const std::pair<const char*, int> expected[] = {
        {"part_type_create", 0},
        {"part_type_destroy", 1},
        {"part_type_exists", 1},
        {"part_type_clear", 1},
        {"part_type_shape", 2},
        {"part_type_sprite", 5},
        {"part_type_size", 5},
        {"part_type_scale", 3},
        {"part_type_life", 3},
        {"part_type_step", 3},
        {"part_type_death", 3},
        {"part_type_speed", 5},
        {"part_type_direction", 5},
        {"part_type_orientation", 6},
        {"part_type_gravity", 3},
        {"part_type_color_mix", 3},
        {"part_type_color_rgb", 7},
        {"part_type_color_hsv", 7},
        {"part_type_color1", 2},
        {"part_type_color2", 3},
        {"part_type_color3", 4},
        {"part_type_color", 4},
        {"part_type_colour_mix", 3},
        {"part_type_colour_rgb", 7},
        {"part_type_colour_hsv", 7},
        {"part_type_colour1", 2},
        {"part_type_colour2", 3},
        {"part_type_colour3", 4},
        {"part_type_colour", 4},
        {"part_type_alpha1", 2},
        {"part_type_alpha2", 3},
        {"part_type_alpha3", 4},
        {"part_type_alpha", 4},
        {"part_type_blend", 2},
        {"part_system_create", 0},
        {"part_system_destroy", 1},
        {"part_system_exists", 1},
        {"part_system_clear", 1},
        {"part_system_draw_order", 2},
        {"part_system_depth", 2},
        {"part_system_position", 3},
        {"part_system_automatic_update", 2},
        {"part_system_automatic_draw", 2},
        {"part_system_update", 1},
        {"part_system_drawit", 1},
        {"part_particles_create", 5},
        {"part_particles_create_color", 6},
        {"part_particles_create_colour", 6},
        {"part_particles_clear", 1},
        {"part_particles_count", 1},
        {"part_emitter_create", 1},
        {"part_emitter_destroy", 2},
        {"part_emitter_destroy_all", 1},
        {"part_emitter_exists", 2},
        {"part_emitter_clear", 2},
        {"part_emitter_region", 8},
        {"part_emitter_burst", 4},
        {"part_emitter_stream", 4},
        {"part_attractor_create", 1},
        {"part_attractor_destroy", 2},
        {"part_attractor_destroy_all", 1},
        {"part_attractor_exists", 2},
        {"part_attractor_clear", 2},
        {"part_attractor_position", 4},
        {"part_attractor_force", 6},
        {"part_destroyer_create", 1},
        {"part_destroyer_destroy", 2},
        {"part_destroyer_destroy_all", 1},
        {"part_destroyer_exists", 2},
        {"part_destroyer_clear", 2},
        {"part_destroyer_region", 7},
        {"part_deflector_create", 1},
        {"part_deflector_destroy", 2},
        {"part_deflector_destroy_all", 1},
        {"part_deflector_exists", 2},
        {"part_deflector_clear", 2},
        {"part_deflector_region", 6},
        {"part_deflector_kind", 3},
        {"part_deflector_friction", 3},
        {"part_changer_create", 1},
        {"part_changer_destroy", 2},
        {"part_changer_destroy_all", 1},
        {"part_changer_exists", 2},
        {"part_changer_clear", 2},
        {"part_changer_region", 7},
        {"part_changer_kind", 3},
        {"part_changer_types", 4},
        {"effect_create_below", 5},
        {"effect_create_above", 5},
        {"effect_clear", 0},
    };
    // A different count ends the test here, before the loop could run past the end of the expected
    // list.
    ASSERT_EQ(BuiltinTable.count, int(std::size(expected)));
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i].first) << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, expected[i].second) << expected[i].first;
    }
    // Frees the table filled here before the saved one is put back; the other way round, the saved
    // entries would be freed.
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}

TEST(ParticleFunctions, ArgumentsAreRoundedAndFlagsSetFromAHalf)
{
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    InitParticleFunctions();
    // This test does not use the fixture, so it empties the slots itself; the ids of 0 expected
    // below depend on it.
    Particle_Reset();
    EXPECT_EQ(CallBuiltin("part_type_create", {}).Real(), 0);
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Rounding halves up would
    // give 3 for the first.
    CallBuiltin("part_type_shape", {0, 2.5});
    EXPECT_EQ(ParticleType_Get(0)->shape, 2);
    CallBuiltin("part_type_shape", {0, 3.5});
    EXPECT_EQ(ParticleType_Get(0)->shape, 4);
    // The flags are not rounded that way: 0.4 is off, but 0.5 is already on, although as a number
    // it would round to 0.
    CallBuiltin("part_type_sprite", {0, 3, 0.4, 0.5, 1});
    const ParticleType* t = ParticleType_Get(0);
    EXPECT_EQ(t->sprite, 3);
    EXPECT_FALSE(t->animate);
    EXPECT_TRUE(t->stretch && t->randomFrame);
    CallBuiltin("part_type_colour", {0, 1, 2, 3});
    EXPECT_EQ(t->colourMode, 2);
    EXPECT_EQ(t->colourParameters[2], 3);
    CallBuiltin("part_type_alpha2", {0, 1, 0});
    // Two alphas are stored as three, with the middle one halfway between them: (1 + 0) / 2 = 0.5.
    EXPECT_FLOAT_EQ(t->alpha2, 0.5f);
    EXPECT_EQ(CallBuiltin("part_system_create", {}).Real(), 0);
    // There is no system 4, and the script gets the same -1 as a direct call.
    EXPECT_EQ(CallBuiltin("part_attractor_create", {4}).Real(), -1);
    EXPECT_EQ(CallBuiltin("part_system_exists", {0}).Real(), 1);
    CallBuiltin("part_particles_create_colour", {0, 1.5, 2.25, 0, 0xFF, 3});
    EXPECT_EQ(CallBuiltin("part_particles_count", {0}).Real(), 3);
    // Positions keep their fraction, unlike the ids and the shape.
    EXPECT_EQ(ParticleSystem_Get(0)->particles[2].y, 2.25f);
    Particle_Reset();
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}
