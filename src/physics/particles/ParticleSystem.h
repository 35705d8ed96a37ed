// The particle system of a physics world: particles of liquid and soft matter, each a point of
// one radius with flags, position and velocity in metres, a colour and a 32-bit category, and
// groups of particles that keep together. Stepped with the world, once per sub-step: particles
// fall under the world's gravity, push apart where they crowd (pressure), lose approaching speed
// at contacts (damping), behave by their flags, and stop against the world's fixtures, pushing
// dynamic bodies they strike.
//
// Decisions:
// - Particles live in parallel arrays indexed 0 .. count - 1; a group's particles are one run
//   first .. last - 1. Removing particles keeps the order of the rest, so indexes move down.
// - A destroyed particle is only flagged (zombie) and leaves at the start of the next step.
// - Every array keeps its capacity: once the counts have been reached, a step allocates nothing.
// - The solver follows the usual position-based liquid scheme: contacts between particles closer
//   than one diameter weigh 1 - distance / diameter; pressure grows with the summed weight past 1;
//   damping takes off approaching normal speed; speeds are capped at one diameter per sub-step;
//   fixtures are met by casting each particle's move against them. Spring particles of a group keep
//   the distances of the neighbours they were made with; elastic ones keep the shapes of the
//   triangles of neighbours (at most 1.5 grid spacings apart) they were made with. Solid groups are
//   not pushed out of each other beyond what pressure does.
#pragma once

#include "physics/particles/ParticleShape.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

enum ParticleFlag : uint32_t
{
    PARTICLE_WATER = 0,
    PARTICLE_ZOMBIE = 1u << 1,
    PARTICLE_WALL = 1u << 2,
    PARTICLE_SPRING = 1u << 3,
    PARTICLE_ELASTIC = 1u << 4,
    PARTICLE_VISCOUS = 1u << 5,
    PARTICLE_POWDER = 1u << 6,
    PARTICLE_TENSILE = 1u << 7,
    PARTICLE_COLOUR_MIXING = 1u << 8,
    PARTICLE_DESTRUCTION_LISTENER = 1u << 9,
};

enum ParticleGroupFlag : uint32_t
{
    PARTICLE_GROUP_SOLID = 1u << 0,
    PARTICLE_GROUP_RIGID = 1u << 1,
};

struct ParticleColour
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct ParticleDef
{
    uint32_t flags = 0;
    b2Vec2 position{0, 0};
    b2Vec2 velocity{0, 0};
    ParticleColour colour;
    int32_t userData = 0;
};

struct ParticleGroupDef
{
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 linearVelocity{0, 0};
    float angularVelocity = 0;
    ParticleColour colour;
    float strength = 1;
    ParticleShape shape;
    // Kept with the definition; a group that has an id stays until the script deletes it.
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

class CParticleGroup
{
  public:
    int first = 0, last = 0; // particles first .. last - 1
    uint32_t groupFlags = 0;
    float strength = 1;
    int32_t userData = 0;
    b2Transform transform; // moves only for rigid groups
    // Set when the group's id was given up (deleted or joined): it goes once it is empty.
    bool released = false;

    int Count() const { return last - first; }
};

// What the system was given: the tunable settings, each with its unit.
struct ParticleSettings
{
    float radius = 1;          // metres
    float density = 1;         // kilograms per square metre
    float gravityScale = 1;    // times the world's gravity
    float damping = 1;         // share of approaching speed taken off at a contact
    int maxCount = 0;          // 0: no limit
    float pressure = 0.05f;    // pressure per unit of crowding
    float viscous = 0.25f;     // share of relative speed shared between viscous particles
    float spring = 0.25f;      // spring pull per sub-step
    float elastic = 0.25f;     // elastic pull per sub-step
    float powder = 0.5f;       // powder repulsion
    float tensileA = 0.1f;     // surface tension, pressure part
    float tensileB = 0.2f;     // surface tension, normal part
    float colourMixing = 0.5f; // share of colour difference mixed per sub-step
};

class CParticleSystem
{
  public:
    explicit CParticleSystem(b2World* world) : m_world(world) {}
    ~CParticleSystem();
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    ParticleSettings settings;

    // The new particle's index, or -1 when the maximum count is reached.
    int CreateParticle(const ParticleDef& def);
    // A group filled from the definition's shape on a grid of 0.75 diameters (the shape's hull
    // must be built); null when the shape holds more than maxGridPoints grid points.
    CParticleGroup* CreateGroup(const ParticleGroupDef& def, int maxGridPoints);
    // Grid points the shape would be tested at.
    double GridPointCount(const ParticleShape& shape) const;
    // b's particles join a (made one run after a's), b is destroyed.
    void JoinGroups(CParticleGroup* a, CParticleGroup* b);
    // Flags the group's particles for destruction and gives the group up.
    void ReleaseGroup(CParticleGroup* group);
    void DestroyParticle(int index);
    // Flags the particles inside the shape placed by xf for destruction.
    void DestroyParticlesInShape(const ParticleShape& shape, const b2Transform& xf);
    void SetFlags(int index, uint32_t flags);

    int Count() const { return static_cast<int>(m_flags.size()); }
    uint32_t Flags(int i) const { return m_flags[i]; }
    const b2Vec2& Position(int i) const { return m_position[i]; }
    const b2Vec2& Velocity(int i) const { return m_velocity[i]; }
    const ParticleColour& Colour(int i) const { return m_colour[i]; }
    int32_t UserData(int i) const { return m_userData[i]; }

    float Diameter() const { return 2 * settings.radius; }
    float ParticleMass() const;
    // 0 for a mass too small to invert.
    float InverseParticleMass() const;
    // Group properties worked out from its particles now.
    float GroupMass(const CParticleGroup& g) const;
    float GroupInertia(const CParticleGroup& g) const;
    b2Vec2 GroupCentre(const CParticleGroup& g) const;
    b2Vec2 GroupLinearVelocity(const CParticleGroup& g) const;
    float GroupAngularVelocity(const CParticleGroup& g) const;

    // One sub-step of dt seconds under gravity; nothing without particles.
    void Step(float dt, const b2Vec2& gravity);

  private:
    struct Contact
    {
        int a, b;
        float weight;
        b2Vec2 normal; // from a to b
        uint32_t flags;
    };
    struct BodyContact
    {
        int index;
        b2Body* body;
        float weight;
        b2Vec2 normal; // from the particle to the body
        float mass;
    };
    struct Pair
    {
        int a, b;
        uint32_t flags;
        float strength;
        float distance;
    };
    struct Triad
    {
        int a, b, c;
        float strength;
        b2Vec2 pa, pb, pc; // rest places about the triangle's centre
    };
    struct Proxy
    {
        uint64_t key;
        int index;
        bool operator<(const Proxy& o) const { return key < o.key; }
    };
    struct Statistics
    {
        float mass = 0, inertia = 0, angularVelocity = 0;
        b2Vec2 centre{0, 0}, linearVelocity{0, 0};
    };
    class CFixtureQuery;
    class CCollisionQuery;

    Statistics GroupStatistics(const CParticleGroup& g) const;
    void RemoveZombies();
    void RefreshGroupRanges();
    void MakePairs(int first, int last, int otherFirst, int otherLast);
    // Triangles of elastic neighbours among first .. last - 1; with split above first, only
    // those with corners on both sides of it.
    void MakeTriads(int first, int last, int split);
    void Permute(const std::vector<int>& order);
    uint64_t CellKey(float x, float y) const;
    void SortProxies();
    void FindContacts();
    void FindBodyContacts();
    void AddBodyContacts(b2Fixture* fixture);
    void ComputeWeights();
    void SolveViscous();
    void SolvePowder(float dt);
    void SolveTensile(float dt);
    void SolveColourMixing();
    void SolvePressure(float dt);
    void SolveDamping(float dt);
    void SolvePairs(float dt);
    void SolveTriads(float dt);
    void LimitVelocity(float dt);
    void SolveCollision(float dt);
    void CollideWith(b2Fixture* fixture, float dt);
    void SolveRigid(float dt);

    b2World* m_world;
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_position;
    std::vector<b2Vec2> m_velocity;
    std::vector<ParticleColour> m_colour;
    std::vector<int32_t> m_userData;
    std::vector<CParticleGroup*> m_group; // per particle, null for none
    std::vector<CParticleGroup*> m_groups;
    std::vector<Pair> m_pairs;
    std::vector<Triad> m_triads;

    // Step scratch, kept between steps.
    std::vector<float> m_weight;
    std::vector<float> m_accumulation;
    std::vector<b2Vec2> m_accumulation2;
    std::vector<Proxy> m_proxies;
    std::vector<Contact> m_contacts;
    std::vector<BodyContact> m_bodyContacts;
    std::vector<int> m_newIndex;
    uint32_t m_allFlags = 0;
};
