// The physics world of a room: the library world with the scale between room pixels and
// metres, the sub-steps per second, the contacts recorded during a step (raised as collision
// events after it), the 32 collision categories and the contact filter that applies them.
//
// Decisions: collision categories and masks are 32 bits, beyond the library's 16-bit filter;
// every fixture carries its category and mask in its user data, and the world's own contact
// filter applies the group rule (a shared non-zero group decides alone: positive collides,
// negative never) and otherwise the two category/mask tests. A body destroyed by the library
// (with its world or its body) clears its fixtures from the recorded contacts and its joints
// from the joint table, so no record outlives what it names.
#pragma once

#include "physics/PhysicsDebugDraw.h"
#include "physics/PhysicsObject.h"
#include "physics/particles/PhysicsParticles.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

class CInstance;
class PhysicsFixture;

struct PhysicsCollisionCategory
{
    int owner = -1;
    uint32_t bits = 0;
    uint32_t mask = 0;
};

struct PhysicsWorldManifold
{
    b2Vec2 normal;
    b2Vec2 points[2];
};

// What the world-space form of a manifold is made from, as it was at the recording: turned
// into the normal and points only when a script reads them, which few contacts ever are.
struct PhysicsManifoldSource
{
    b2Transform transformA, transformB;
    float radiusA, radiusB;
};

// One recording of a pair: the library's manifold as it was, and what its world form is made from.
struct PhysicsRecordedManifold
{
    b2Manifold manifold;
    PhysicsManifoldSource source;
};

// A pair's record is small and its recordings sit in the world's manifold store, so a step's
// thousand records are written and raised in a few contiguous blocks.
struct PhysicsContact
{
    int count;
    int32_t slot; // in the world's contact index, -1 when it holds none
    b2Fixture* fixtureA;
    b2Fixture* fixtureB;
    // The records of the two bodies, read while the library has the bodies at hand; they hold
    // as long as the fixtures do (a fixture that goes is cleared from its record).
    PhysicsObject* objectA;
    PhysicsObject* objectB;
    // Positions of the recordings in the world's manifold store, in recording order; only the
    // first count are meaningful.
    int32_t manifolds[8];
};

class PhysicsWorld;

class CRunnerContactListener : public b2ContactListener
{
  public:
    explicit CRunnerContactListener(PhysicsWorld* world) : m_world(world) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

  private:
    PhysicsWorld* m_world;
};

class CRunnerContactFilter : public b2ContactFilter
{
  public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class CRunnerDestructionListener : public b2DestructionListener
{
  public:
    explicit CRunnerDestructionListener(PhysicsWorld* world) : m_world(world) {}
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;

  private:
    PhysicsWorld* m_world;
};

// The 32-bit filter a fixture carries in its user data.
inline uintptr_t PhysicsFilter_Pack(uint32_t category, uint32_t mask)
{
    return static_cast<uintptr_t>(mask) << 32 | category;
}

class PhysicsWorld
{
  public:
    PhysicsWorld(float scale, int updateSpeed);
    // A runtime room's world made from its template's: gravity, scale, update speed and
    // iterations; nothing else.
    explicit PhysicsWorld(const PhysicsWorld& templateWorld);
    ~PhysicsWorld();
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    b2World world;
    // Stepped with the world; destroyed before it.
    CPhysicsParticles particles{&world};
    float scale;
    int updateSpeed;
    int iterations = 10;
    bool paused = false;
    PhysicsCollisionCategory categories[32];

    void Step(int roomSpeed, bool anyPath);
    void SetGravity(float gx, float gy);
    void UpdateInstances();
    void DispatchCollisions();
    void DestroyBody(PhysicsObject* object);
    // The fixture index of the new fixture, or -1.
    int BindFixture(const PhysicsFixture& fixture, CInstance* instance, float offsetX, float offsetY);

    int GetObjectCategory(int objectIndex);
    int FindCategoryOwner(int objectIndex, int partnerCount);
    int AssignCollisionCategory(int owner);
    void RefilterAll();

    void RecordContact(b2Contact* contact);
    void ForgetFixture(const b2Fixture* fixture);
    int GetContactPointCount(CInstance* instance) const;
    bool GetContactPoint(CInstance* instance, int index, float* x, float* y) const;
    bool GetContactNormal(CInstance* instance, int index, float* x, float* y) const;
    const PhysicsContact* CurrentContact() const { return m_current; }

    bool TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) const;
    // One pass of the library's debug drawing with the script's flags.
    void DrawDebug(int scriptFlags);

  private:
    void Init();
    // The manifold holding point index of the current contact for instance, or -1.
    int ContactManifold(CInstance* instance, int index, int* point) const;

    // Appends one recording to a record, or drops it with the warning when it holds 8.
    void AddManifold(PhysicsContact& contact, const b2Manifold& manifold,
                     const PhysicsManifoldSource& source);
    // The unit normal from A to B and the points in metres of the record's manifold k.
    PhysicsWorldManifold WorldManifold(const PhysicsContact& contact, int k) const;
    const b2Manifold& RecordedManifold(const PhysicsContact& contact, int k) const
    {
        return m_manifolds[static_cast<size_t>(contact.manifolds[k])].manifold;
    }
    // The index slot of the record of fixtures a and b (or the empty slot where it goes).
    size_t ContactSlot(const b2Fixture* a, const b2Fixture* b) const;
    void GrowContactIndex();
    // Whether the collision event of objectIndex with otherObjectIndex does anything, from a
    // small cache of the answers. Scripts can change events and parents, so the answers hold
    // only while no script runs: from the start of a step until an event with code runs.
    bool EventRuns(int objectIndex, int otherObjectIndex);
    bool EventRuns(const PhysicsObject* self, const PhysicsObject* other);
    void ForgetEventAnswers() { ++m_eventGeneration; }
    // Whether any collision event of the game does anything: every event is one of the
    // objects' collision pairs, so without one no contact of the step needs recording. Kept
    // until the hooks' events version moves.
    bool AnyEventRuns();

    // The slots as the last RefilterAll wrote them into the fixtures.
    PhysicsCollisionCategory m_filteredCategories[32];
    std::vector<PhysicsContact> m_contacts;
    std::vector<PhysicsRecordedManifold> m_manifolds;
    // The recorded pairs by fixtures (open addressing over m_contacts positions, -1 empty), so a
    // pair met again in a later sub-step finds its record at once among a thousand others.
    std::vector<int32_t> m_contactIndex;
    const PhysicsContact* m_current = nullptr;
    struct EventAnswer
    {
        uint32_t generation = 0;
        int objectIndex, otherObjectIndex;
        bool runs;
    };
    EventAnswer m_eventAnswers[64];
    uint32_t m_eventGeneration = 1;
    uint64_t m_anyEventRunsVersion = 0;
    bool m_anyEventRunsKnown = false, m_anyEventRuns = false;
    CRunnerContactListener m_listener{this};
    CRunnerContactFilter m_filter;
    CRunnerDestructionListener m_destruction{this};
    CPhysicsDebugRender m_debug{this};
};

// The instance a body belongs to, or null.
inline CInstance* PhysicsBody_Instance(b2Body* body)
{
    auto* object = reinterpret_cast<PhysicsObject*>(body->GetUserData().pointer);
    return object ? object->instance : nullptr;
}
inline PhysicsObject* PhysicsBody_Object(b2Body* body)
{
    return reinterpret_cast<PhysicsObject*>(body->GetUserData().pointer);
}
