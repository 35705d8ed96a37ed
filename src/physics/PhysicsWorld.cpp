#include "physics/PhysicsWorld.h"

#include "base/Console.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsHooks.h"
#include "physics/PhysicsJoint.h"
#include "runtime/RuntimeError.h"
#include "runtime/RuntimeHost.h"
#include "runtime/Limits.h"
#include "runtime/Profiler.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr int ContactStackStart = 10;

uint32_t FilterCategory(b2Fixture* f)
{
    return static_cast<uint32_t>(f->GetUserData().pointer & 0xFFFFFFFFu);
}
uint32_t FilterMask(b2Fixture* f)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(f->GetUserData().pointer) >> 32);
}

// Partners of an object in the collision pairs: the other side of every pair naming it.
template <typename Visit> void ForEachPartner(int objectIndex, Visit visit)
{
    const PhysicsHooks& hooks = Physics_Hooks();
    const int n = hooks.collisionPairCount();
    for (int i = 0; i < n; ++i)
    {
        int a, b;
        hooks.collisionPair(i, &a, &b);
        if (a == objectIndex && b != -1) visit(b);
        if (b == objectIndex && a != -1) visit(a);
    }
}

int PartnerCount(int objectIndex)
{
    int n = 0;
    ForEachPartner(objectIndex, [&](int) { ++n; });
    return n;
}
} // namespace

void PhysicsWorld::AddManifold(PhysicsContact& contact, const b2Manifold& manifold,
                               const PhysicsManifoldSource& source)
{
    if (contact.count >= 8)
    {
        DebugConsole->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    contact.manifolds[contact.count++] = static_cast<int32_t>(m_manifolds.size());
    m_manifolds.push_back({manifold, source});
}

PhysicsWorldManifold PhysicsWorld::WorldManifold(const PhysicsContact& contact, int k) const
{
    b2WorldManifold wm;
    wm.normal.SetZero();
    for (b2Vec2& p : wm.points)
        p.SetZero();
    const PhysicsRecordedManifold& r = m_manifolds[static_cast<size_t>(contact.manifolds[k])];
    wm.Initialize(&r.manifold, r.source.transformA, r.source.radiusA, r.source.transformB, r.source.radiusB);
    return {wm.normal, {wm.points[0], wm.points[1]}};
}

void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        m_world->RecordContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*)
{
    m_world->RecordContact(contact);
}

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b)
{
    const int16 groupA = a->GetFilterData().groupIndex;
    if (groupA == b->GetFilterData().groupIndex && groupA != 0) return groupA > 0;
    return (FilterMask(a) & FilterCategory(b)) != 0 && (FilterCategory(a) & FilterMask(b)) != 0;
}

void CRunnerDestructionListener::SayGoodbye(b2Joint* joint)
{
    PhysicsJoint_Forget(joint);
}

void CRunnerDestructionListener::SayGoodbye(b2Fixture* fixture)
{
    m_world->ForgetFixture(fixture);
}

PhysicsWorld::PhysicsWorld(float s, int speed) : world(b2Vec2(0, 10)), scale(s), updateSpeed(speed)
{
    Init();
}

PhysicsWorld::PhysicsWorld(const PhysicsWorld& t)
    : world(t.world.GetGravity()), scale(t.scale), updateSpeed(t.updateSpeed), iterations(t.iterations)
{
    Init();
}

void PhysicsWorld::Init()
{
    m_contacts.reserve(ContactStackStart);
    world.SetContactListener(&m_listener);
    world.SetContactFilter(&m_filter);
    world.SetDestructionListener(&m_destruction);
    world.SetDebugDraw(&m_debug);
}

void PhysicsWorld::DrawDebug(int scriptFlags)
{
    m_debug.SetFlags(PhysicsDebug_LibraryFlags(scriptFlags));
    world.DebugDraw();
    m_debug.SetFlags(0);
}

PhysicsWorld::~PhysicsWorld()
{
    // Instances may outlive the world (a room's world goes first): their records are detached.
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        if (PhysicsObject* object = PhysicsBody_Object(b))
        {
            object->body = nullptr;
            object->world = nullptr;
            object->fixtures.clear();
        }
    for (b2Joint* j = world.GetJointList(); j; j = j->GetNext())
        PhysicsJoint_Forget(j);
    world.SetContactListener(nullptr);
    world.SetDestructionListener(nullptr);
    world.SetDebugDraw(nullptr);
    m_contacts.clear();
    m_current = nullptr;
}

void PhysicsWorld::SetGravity(float gx, float gy)
{
    world.SetGravity(b2Vec2(gx, gy));
    if (gx == 0 && gy == 0) return;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody && !b->IsAwake()) b->SetAwake(true);
}

void PhysicsWorld::Step(int roomSpeed, bool anyPath)
{
    ProfileScope scope(PROFILE_PhysicsWorldUpdate);
    if (roomSpeed <= 0) return;
    if (anyPath) Physics_Hooks().stepPaths(this);
    if (paused) return;
    // Scripts have run since the last step's events.
    ForgetEventAnswers();
    // The listener only records contacts for their events; without it the library also skips
    // its report of every contact's impulses.
    world.SetContactListener(AnyEventRuns() ? &m_listener : nullptr);
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    {
        // The records lie apart in memory; the next one is fetched while this one is written.
        if (b2Body* next = b->GetNext()) __builtin_prefetch(PhysicsBody_Object(next));
        if (PhysicsObject* object = PhysicsBody_Object(b))
        {
            object->previousX = b->GetPosition().x;
            object->previousY = b->GetPosition().y;
        }
    }
    float e = static_cast<float>(static_cast<double>(updateSpeed) / roomSpeed);
    // The update speed is a script's number: past 2^24 sub-steps the count would never fall
    // (e - 1 == e), and long before that a frame would not end.
    if (e > PHYSICS_MAX_SUBSTEPS) e = PHYSICS_MAX_SUBSTEPS;
    const float dt = static_cast<float>(1.0 / static_cast<double>(updateSpeed));
    bool stepped = false;
    while (e > 0)
    {
        world.Step(e > 1 ? dt : e * dt, iterations, iterations);
        particles.Step(e > 1 ? dt : e * dt, world.GetGravity());
        e = static_cast<float>(e - 1.0f);
        stepped = true;
    }
    // The library clears forces at the end of each of its steps (automatic clearing is never
    // turned off), so another pass over every body is needed only when none ran.
    if (!stepped) world.ClearForces();
    UpdateInstances();
    DispatchCollisions();
}

void PhysicsWorld::UpdateInstances()
{
    const PhysicsHooks& hooks = Physics_Hooks();
    const float invScale = static_cast<float>(1.0 / scale);
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    {
        // Records and instances lie apart in memory: the record two bodies on and the instance
        // of the next are fetched while this one is written.
        if (b2Body* next = b->GetNext())
        {
            if (b2Body* after = next->GetNext()) __builtin_prefetch(PhysicsBody_Object(after));
            if (const PhysicsObject* o = PhysicsBody_Object(next)) __builtin_prefetch(o->instance);
        }
        PhysicsObject* object = PhysicsBody_Object(b);
        if (!object || !object->instance) continue;
        const float a = b->GetAngle();
        float rx = object->offsetX, ry = object->offsetY;
        if (rx != 0 || ry != 0)
        {
            const float c = std::cos(a), s = std::sin(a);
            rx = object->offsetX * c - object->offsetY * s;
            ry = object->offsetX * s + object->offsetY * c;
        }
        const b2Vec2& p = b->GetPosition();
        hooks.setInstancePose(object->instance, p.x * invScale + rx, p.y * invScale + ry,
                              static_cast<float>(-a * 180.0 / PhysicsPi));
    }
}

void PhysicsWorld::DispatchCollisions()
{
    const PhysicsHooks& hooks = Physics_Hooks();
    // The records are raised last first, in place: only the library's step records contacts,
    // so the events cannot move them, and a fixture they destroy is cleared from its record.
    while (!m_contacts.empty())
    {
        const PhysicsContact& c = m_contacts.back();
        // The next record's instances are fetched while this record's events run (its fixtures
        // still there, so are their records).
        if (m_contacts.size() > 1)
        {
            const PhysicsContact& next = m_contacts[m_contacts.size() - 2];
            if (next.fixtureA && next.fixtureB && next.objectA && next.objectB)
            {
                __builtin_prefetch(next.objectA->instance);
                __builtin_prefetch(next.objectB->instance);
            }
        }
        CInstance* a = c.fixtureA && c.objectA ? c.objectA->instance : nullptr;
        CInstance* b = c.fixtureB && c.objectB ? c.objectB->instance : nullptr;
        if (a && b)
        {
            m_current = &c;
            // An event that does nothing is not run; one that runs code may change any answer.
            if (EventRuns(c.objectA, c.objectB))
            {
                hooks.performCollision(a, b);
                ForgetEventAnswers();
            }
            // The first event may have removed a fixture of this very record.
            if (c.fixtureA && c.fixtureB && EventRuns(c.objectB, c.objectA))
            {
                hooks.performCollision(b, a);
                ForgetEventAnswers();
            }
            m_current = nullptr;
        }
        if (c.slot >= 0) m_contactIndex[static_cast<size_t>(c.slot)] = -1;
        m_contacts.pop_back();
    }
    // Each record emptied its own index slot: the index is clear for the next step without a
    // pass over all of it.
    m_manifolds.clear();
}

bool PhysicsWorld::EventRuns(int objectIndex, int otherObjectIndex)
{
    const uint32_t key =
        static_cast<uint32_t>(objectIndex) * 0x9E3779B1u ^ static_cast<uint32_t>(otherObjectIndex);
    EventAnswer& answer = m_eventAnswers[(key ^ key >> 16) & 63];
    if (answer.generation != m_eventGeneration || answer.objectIndex != objectIndex ||
        answer.otherObjectIndex != otherObjectIndex)
    {
        answer.generation = m_eventGeneration;
        answer.objectIndex = objectIndex;
        answer.otherObjectIndex = otherObjectIndex;
        answer.runs = Physics_Hooks().collisionEventRuns(objectIndex, otherObjectIndex);
    }
    return answer.runs;
}

bool PhysicsWorld::AnyEventRuns()
{
    const PhysicsHooks& hooks = Physics_Hooks();
    // Only a change of events, parents or pairs changes the answer: games with many pairs
    // would otherwise walk them all every step.
    const uint64_t version = hooks.eventsVersion();
    if (m_anyEventRunsKnown && version == m_anyEventRunsVersion) return m_anyEventRuns;
    m_anyEventRuns = false;
    const int n = hooks.collisionPairCount();
    for (int i = 0; i < n && !m_anyEventRuns; ++i)
    {
        int a, b;
        hooks.collisionPair(i, &a, &b);
        m_anyEventRuns = a >= 0 && b >= 0 && (EventRuns(a, b) || EventRuns(b, a));
    }
    m_anyEventRunsKnown = true;
    m_anyEventRunsVersion = version;
    return m_anyEventRuns;
}

bool PhysicsWorld::EventRuns(const PhysicsObject* self, const PhysicsObject* other)
{
    CRuntimeHost* host = RuntimeHost();
    return EventRuns(host->InstanceObjectIndex(self->instance), host->InstanceObjectIndex(other->instance));
}

void PhysicsWorld::DestroyBody(PhysicsObject* object)
{
    if (!object->body) return;
    for (auto& [index, parts] : object->fixtures)
        for (b2Fixture* f : parts)
            ForgetFixture(f);
    // The body's joints go first, each after the gears coupling it (the library would leave a
    // gear reading this body); its fixtures leave their table through the destruction listener.
    PhysicsJoint_DeleteBodyJoints(object->body);
    world.DestroyBody(object->body);
    object->body = nullptr;
    object->fixtures.clear();
}

int PhysicsWorld::BindFixture(const PhysicsFixture& def, CInstance* instance, float offsetX, float offsetY)
{
    const PhysicsHooks& hooks = Physics_Hooks();
    CRuntimeHost* host = RuntimeHost();
    const int objectIndex = host->InstanceObjectIndex(instance);
    const char* objectName = host->ObjectName(objectIndex);
    if (!PhysicsFixture_CheckSettings(def)) return -1;
    PhysicsShapeSet shapes;
    if (!PhysicsFixture_BuildShapes(def, objectName ? objectName : "<undefined>", &shapes)) return -1;

    const int category = GetObjectCategory(objectIndex);
    uint32_t bits = 0, mask = 0;
    if (category >= 0)
    {
        bits = categories[category].bits;
        mask = categories[category].mask;
    }
    b2FixtureDef fd;
    fd.friction = def.friction;
    fd.restitution = def.restitution;
    fd.density = def.density;
    fd.isSensor = def.sensor;
    fd.filter.groupIndex = def.group;
    fd.userData.pointer = PhysicsFilter_Pack(bits, mask);

    PhysicsObject* object = hooks.instanceBody(instance);
    const bool fresh = !object || !object->body;
    if (fresh)
    {
        // A record left over from a world that is gone is replaced.
        if (object) PhysicsObject_Destroy(object);
        float x, y, imageAngle;
        hooks.instancePose(instance, &x, &y, &imageAngle);
        const float a = static_cast<float>(-imageAngle * PhysicsPi / 180.0);
        float rx = offsetX, ry = offsetY;
        if (offsetX != 0 || offsetY != 0)
        {
            rx = offsetX * std::cos(a) - offsetY * std::sin(a);
            ry = offsetX * std::sin(a) + offsetY * std::cos(a);
        }
        b2BodyDef bd;
        bd.type = def.density > 0 ? b2_dynamicBody : def.kinematic ? b2_kinematicBody : b2_staticBody;
        bd.position.Set((x - rx) * scale, (y - ry) * scale);
        bd.angle = a;
        bd.linearDamping = def.linearDamping;
        bd.angularDamping = def.angularDamping;
        bd.allowSleep = true;
        bd.awake = def.awake;
        if (!bd.position.IsValid() || !std::isfinite(bd.angle))
        {
            ReportRuntimeError("The instance's position or angle is not a finite number");
            hooks.setInstanceBody(instance, nullptr);
            return -1;
        }
        b2Body* body = world.CreateBody(&bd);
        object = new PhysicsObject(this, body, instance, category, offsetX, offsetY);
        body->GetUserData().pointer = reinterpret_cast<uintptr_t>(object);
        hooks.setInstanceBody(instance, object);
    }
    std::vector<b2Fixture*> parts;
    if (shapes.single)
    {
        fd.shape = shapes.single;
        parts.push_back(object->body->CreateFixture(&fd));
    }
    else
        for (const b2EdgeShape& edge : shapes.edges)
        {
            fd.shape = &edge;
            parts.push_back(object->body->CreateFixture(&fd));
        }
    const int index = object->AddFixture(std::move(parts));
    object->KeepPositiveMass();
    if (fresh)
    {
        // Every fixture made since the last pass carries the slots as they are now, so while no
        // slot changed the pass would rewrite the same filters; it would also make the library
        // query every fixture's pairs again, which for a room loading a thousand bodies is a
        // million rewrites and half a million queries.
        if (!std::equal(std::begin(categories), std::end(categories), std::begin(m_filteredCategories),
                        [](const PhysicsCollisionCategory& a, const PhysicsCollisionCategory& b)
                        { return a.owner == b.owner && a.bits == b.bits && a.mask == b.mask; }))
            RefilterAll();
    }
    else
        PhysicsJoint_BodyMassChanged(object->body);
    return index;
}

int PhysicsWorld::GetObjectCategory(int objectIndex)
{
    const int partners = PartnerCount(objectIndex);
    if (partners == 0) return -1;
    const int owner = FindCategoryOwner(objectIndex, partners);
    const int slot = AssignCollisionCategory(owner);
    if (slot < 0) return -1;
    ForEachPartner(objectIndex,
                   [&](int partner)
                   {
                       for (int j = 0; j < 32; ++j)
                           if (categories[j].owner == partner)
                           {
                               categories[slot].mask |= categories[j].bits;
                               categories[j].mask |= categories[slot].bits;
                           }
                   });
    return slot;
}

int PhysicsWorld::FindCategoryOwner(int objectIndex, int partnerCount)
{
    const PhysicsHooks& hooks = Physics_Hooks();
    int current = objectIndex;
    // Parent chains are free of cycles (the loader breaks them); the bound is a guard.
    for (int guard = 0; guard < 100000; ++guard)
    {
        const int parent = hooks.objectParent(current);
        if (parent < 0) break;
        if (PartnerCount(parent) != partnerCount) break;
        current = parent;
    }
    return current;
}

int PhysicsWorld::AssignCollisionCategory(int owner)
{
    for (int i = 0; i < 32; ++i)
        if (categories[i].owner == owner) return i;
    for (int i = 0; i < 32; ++i)
        if (categories[i].owner == -1)
        {
            categories[i].owner = owner;
            categories[i].bits = 1u << i;
            categories[i].mask = 0;
            return i;
        }
    const char* name = RuntimeHost()->ObjectName(owner);
    ReportRuntimeError(
        "Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
        "collision overheads where possible.",
        name ? name : "<undefined>");
    return -1;
}

void PhysicsWorld::RefilterAll()
{
    std::copy(std::begin(categories), std::end(categories), std::begin(m_filteredCategories));
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    {
        PhysicsObject* object = PhysicsBody_Object(b);
        if (!object || object->category < 0) continue;
        const PhysicsCollisionCategory& c = categories[object->category];
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
        {
            f->GetUserData().pointer = PhysicsFilter_Pack(c.bits, c.mask);
            f->Refilter();
        }
    }
}

size_t PhysicsWorld::ContactSlot(const b2Fixture* a, const b2Fixture* b) const
{
    const uintptr_t lo = std::min(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
    const uintptr_t hi = std::max(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
    const size_t mask = m_contactIndex.size() - 1;
    size_t slot =
        static_cast<size_t>(((lo >> 4) * 0x9E3779B97F4A7C15ull) ^ ((hi >> 4) * 0xC2B2AE3D27D4EB4Full));
    slot ^= slot >> 29;
    for (slot &= mask;; slot = (slot + 1) & mask)
    {
        const int32_t at = m_contactIndex[slot];
        if (at < 0) return slot;
        const PhysicsContact& c = m_contacts[static_cast<size_t>(at)];
        if ((c.fixtureA == a && c.fixtureB == b) || (c.fixtureA == b && c.fixtureB == a)) return slot;
    }
}

void PhysicsWorld::GrowContactIndex()
{
    m_contactIndex.assign(std::max<size_t>(64, m_contactIndex.size() * 2), -1);
    // A record whose fixture has gone can no longer be met again; it keeps no slot.
    for (size_t i = 0; i < m_contacts.size(); ++i)
    {
        PhysicsContact& c = m_contacts[i];
        c.slot = -1;
        if (!c.fixtureA || !c.fixtureB) continue;
        const size_t slot = ContactSlot(c.fixtureA, c.fixtureB);
        m_contactIndex[slot] = static_cast<int32_t>(i);
        c.slot = static_cast<int32_t>(slot);
    }
}

void PhysicsWorld::RecordContact(b2Contact* contact)
{
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    PhysicsObject* objectA = PhysicsBody_Object(a->GetBody());
    PhysicsObject* objectB = PhysicsBody_Object(b->GetBody());
    // Every pair with two instances is recorded, even one whose events would do nothing now:
    // an event raised earlier in the dispatch may change an instance's object or parent, and
    // the dispatch decides then.
    if (!objectA || !objectB || !objectA->instance || !objectB->instance) return;
    // The library's world manifold of the contact is made from exactly these.
    const PhysicsManifoldSource source{a->GetBody()->GetTransform(), b->GetBody()->GetTransform(),
                                       a->GetShape()->m_radius, b->GetShape()->m_radius};
    // At most half full, so probes stay short and always end.
    while (m_contactIndex.size() < 2 * (m_contacts.size() + 1))
        GrowContactIndex();
    const size_t slot = ContactSlot(a, b);
    if (m_contactIndex[slot] >= 0)
    {
        AddManifold(m_contacts[static_cast<size_t>(m_contactIndex[slot])], *contact->GetManifold(), source);
        return;
    }
    m_contactIndex[slot] = static_cast<int32_t>(m_contacts.size());
    PhysicsContact& c = m_contacts.emplace_back();
    c.count = 0;
    c.slot = static_cast<int32_t>(slot);
    c.fixtureA = a;
    c.fixtureB = b;
    c.objectA = objectA;
    c.objectB = objectB;
    AddManifold(c, *contact->GetManifold(), source);
}

void PhysicsWorld::ForgetFixture(const b2Fixture* fixture)
{
    for (PhysicsContact& c : m_contacts)
    {
        if (c.fixtureA == fixture) c.fixtureA = nullptr;
        if (c.fixtureB == fixture) c.fixtureB = nullptr;
    }
}

int PhysicsWorld::ContactManifold(CInstance* instance, int index, int* point) const
{
    if (!m_current || index < 0) return -1;
    const PhysicsContact& c = *m_current;
    // The record's fixtures may have gone during its events; it then names no instance.
    if (!c.fixtureA || !c.fixtureB) return -1;
    if (PhysicsBody_Instance(c.fixtureA->GetBody()) != instance &&
        PhysicsBody_Instance(c.fixtureB->GetBody()) != instance)
        return -1;
    int before = 0;
    for (int k = 0; k < c.count; ++k)
    {
        const int n = RecordedManifold(c, k).pointCount;
        if (before + n > index)
        {
            *point = index - before;
            return k;
        }
        before += n;
    }
    return -1;
}

int PhysicsWorld::GetContactPointCount(CInstance* instance) const
{
    if (!m_current || !m_current->fixtureA || !m_current->fixtureB) return 0;
    const PhysicsContact& c = *m_current;
    if (PhysicsBody_Instance(c.fixtureA->GetBody()) != instance &&
        PhysicsBody_Instance(c.fixtureB->GetBody()) != instance)
        return 0;
    int total = 0;
    for (int k = 0; k < c.count; ++k)
        total += RecordedManifold(c, k).pointCount;
    return total;
}

bool PhysicsWorld::GetContactPoint(CInstance* instance, int index, float* x, float* y) const
{
    int point;
    const int k = ContactManifold(instance, index, &point);
    if (k < 0) return false;
    const float invScale = static_cast<float>(1.0 / scale);
    const PhysicsWorldManifold world = WorldManifold(*m_current, k);
    *x = world.points[point].x * invScale;
    *y = world.points[point].y * invScale;
    return true;
}

bool PhysicsWorld::GetContactNormal(CInstance* instance, int index, float* x, float* y) const
{
    int point;
    const int k = ContactManifold(instance, index, &point);
    if (k < 0) return false;
    const PhysicsWorldManifold world = WorldManifold(*m_current, k);
    *x = world.normal.x;
    *y = world.normal.y;
    return true;
}

bool PhysicsWorld::TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) const
{
    PhysicsObject* a = Physics_InstanceBody(instance);
    PhysicsObject* b = Physics_InstanceBody(other);
    if (!a || !b) return false;
    b2Transform xf(b2Vec2(x, y), b2Rot(angle));
    for (b2Fixture* fa = a->body->GetFixtureList(); fa; fa = fa->GetNext())
        for (b2Fixture* fb = b->body->GetFixtureList(); fb; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, xf, b->body->GetTransform())) return true;
    return false;
}
