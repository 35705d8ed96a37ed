/*
 * Creates, finds, changes and deletes Box2D joints, each paired with an entry that scripts reach
 * by id. The library joint's user data points back to its entry, so the two can be found from
 * either side. PhysicsJoint_Make builds the joint and records its kind, which later decides the
 * casts in the get and set functions. Gears and the joints they couple also point at each other,
 * and these links must be undone before an entry is freed. Frequency and damping ratio are kept in
 * the entry, since the library stores just the stiffness and damping derived from them.
 */
#include "physics/PhysicsJoint.h"

#include "physics/PhysicsWorld.h"

#include <map>
#include <memory>

namespace
{
// Owns the entries. They live on the heap, so the address stored in a joint's user data holds
// while the map changes.
std::map<int, std::unique_ptr<PhysicsJoint>>& Table()
{
    static auto* table = new std::map<int, std::unique_ptr<PhysicsJoint>>();
    return *table;
}
int NextId = 1;
} // namespace

// Joins the library joint and its entry, but does not set the kind or softness; PhysicsJoint_Make
// does that afterwards. The definition can be a local of the caller because the library copies
// what it needs from it.
PhysicsJoint* PhysicsJoint_Create(PhysicsWorld* world, const b2JointDef& def)
{
    auto entry = std::make_unique<PhysicsJoint>();
    entry->world = world;
    entry->joint = world->world.CreateJoint(&def);
    entry->joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(entry.get());
    entry->id = NextId++;
    PhysicsJoint* raw = entry.get();
    Table()[raw->id] = std::move(entry);
    return raw;
}

PhysicsJoint* PhysicsJoint_Find(int id)
{
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : it->second.get();
}

// Gives null for a joint whose user data is 0, as after its entry was erased. The const_cast is
// there because the library's GetUserData is not a const method.
PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint)
{
    return reinterpret_cast<PhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

namespace
{
// Takes the entry out of the gear links on both sides (in any order of going).
void Unlink(PhysicsJoint* entry)
{
    // For a gear: takes it off the lists of the joints it couples.
    for (PhysicsJoint*& c : entry->coupled)
    {
        if (c) std::erase(c->gears, entry);
        c = nullptr;
    }
    // For a coupled joint: clears the pointers its gears hold to it. PhysicsJoint_Forget can be
    // called for such a joint while its gears still have entries, which would otherwise keep a
    // pointer to freed memory.
    for (PhysicsJoint* gear : entry->gears)
        for (PhysicsJoint*& c : gear->coupled)
            if (c == entry) c = nullptr;
    entry->gears.clear();
}

// Frees the entry, so the pointer passed in is dead on return; the library joint itself is not
// destroyed here.
void Erase(PhysicsJoint* entry)
{
    Unlink(entry);
    // Must come before the entry is freed, so that a later lookup from this joint gives null and
    // not a stale address.
    entry->joint->GetUserData().pointer = 0;
    Table().erase(entry->id);
}
} // namespace

// Drops the entry alone and leaves the library joint to the caller; a joint without an entry is
// ignored.
void PhysicsJoint_Forget(const b2Joint* joint)
{
    if (PhysicsJoint* entry = PhysicsJoint_FindByJoint(joint)) Erase(entry);
}

// Gears go first because a Box2D gear refers to the two joints it couples and must be destroyed
// before them. Each nested call takes its gear off this entry's list, which is what ends the loop.
bool PhysicsJoint_Delete(int id)
{
    PhysicsJoint* entry = PhysicsJoint_Find(id);
    if (!entry) return false;
    // A gear couples no gear, so its own list is empty and this goes one level deep.
    while (!entry->gears.empty())
        PhysicsJoint_Delete(entry->gears.back()->id);
    // World and joint are read out now, because Erase frees the entry that holds them. Erase in
    // turn comes before DestroyJoint, since it still writes to the joint's user data.
    b2World& world = entry->world->world;
    b2Joint* joint = entry->joint;
    Erase(entry);
    world.DestroyJoint(joint);
    return true;
}

void PhysicsJoint_DeleteBodyJoints(b2Body* body)
{
    // Deleting a joint unlinks it from the list walked, so each pass starts again at its head;
    // a joint without an entry is left to the library.
    for (b2JointEdge* edge = body->GetJointList(); edge;)
    {
        if (PhysicsJoint* entry = PhysicsJoint_FindByJoint(edge->joint))
        {
            PhysicsJoint_Delete(entry->id);
            edge = body->GetJointList();
        }
        else
            edge = edge->next;
    }
}

// A Box2D gear accepts revolute and prismatic joints and acts on the second body of each. Both of
// those must be dynamic, and they must be two different bodies. Neither argument may be null.
bool PhysicsJoint_CanGear(b2Joint* joint1, b2Joint* joint2)
{
    auto geared = [](b2Joint* j)
    {
        return (j->GetType() == e_revoluteJoint || j->GetType() == e_prismaticJoint) &&
               j->GetBodyB()->GetType() == b2_dynamicBody;
    };
    return geared(joint1) && geared(joint2) && joint1->GetBodyB() != joint2->GetBodyB();
}

namespace
{
// A sleeping body is not simulated, so a new motor setting would have no effect until something
// else woke it.
void WakeBodies(b2Joint* j)
{
    for (b2Body* b : {j->GetBodyA(), j->GetBodyB()})
        if (b->GetType() != b2_staticBody) b->SetAwake(true);
}

// Frequency and damping ratio become the library's stiffness and damping, from the masses.
void ApplySoftness(PhysicsJoint& e)
{
    b2Joint* j = e.joint;
    float stiffness = 0, damping = 0;
    switch (e.kind)
    {
    case JOINT_DISTANCE:
    {
        auto* d = static_cast<b2DistanceJoint*>(j);
        // With a spring, the length limits are opened wide so that they do not cut its travel
        // short.
        if (e.frequency > 0)
        {
            // The library uses omega = 2 * pi * frequency, stiffness = m * omega^2 and damping = 2
            // * m * ratio * omega. Two bodies of mass 2 have an effective mass m of 1, so 1 Hz
            // with ratio 0.5 gives a stiffness of about 39.5 and a damping of about 6.28.
            b2LinearStiffness(stiffness, damping, e.frequency, e.dampingRatio, j->GetBodyA(), j->GetBodyB());
            d->SetMinLength(0);
            d->SetMaxLength(b2_maxFloat);
        }
        else
        {
            // Without a frequency the joint is rigid at its length.
            d->SetMinLength(d->GetLength());
            d->SetMaxLength(d->GetLength());
        }
        d->SetStiffness(stiffness);
        d->SetDamping(damping);
        break;
    }
    case JOINT_WHEEL:
        // A frequency of 0 gives zero stiffness and damping, which means no suspension spring.
        b2LinearStiffness(stiffness, damping, e.frequency, e.dampingRatio, j->GetBodyA(), j->GetBodyB());
        static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(j)->SetDamping(damping);
        break;
    case JOINT_WELD:
        // The angular version works from rotational inertia, as a weld is soft in rotation; zero
        // stiffness leaves it rigid.
        b2AngularStiffness(stiffness, damping, e.frequency, e.dampingRatio, j->GetBodyA(), j->GetBodyB());
        static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(j)->SetDamping(damping);
        break;
    default:
        break;
    }
}

// About 57.296, so an angle of 1.5708 radians reads as 90 degrees.
constexpr float DegreesPerRadian = static_cast<float>(180.0 / 3.1415927410125732);
} // namespace

PhysicsJoint* PhysicsJoint_Make(PhysicsWorld* world, const PhysicsJointSettings& s)
{
    // Bodies are woken before the joint exists so that it acts from the next step. This happens
    // even if a gear is then refused.
    for (b2Body* b : {s.bodyA, s.bodyB})
        if (b->GetType() != b2_staticBody) b->SetAwake(true);
    PhysicsJoint* e = nullptr;
    switch (s.kind)
    {
    case JOINT_DISTANCE:
    case JOINT_ROPE:
    {
        b2DistanceJointDef d;
        d.collideConnected = s.collide;
        if (s.kind == JOINT_DISTANCE)
            d.Initialize(s.bodyA, s.bodyB, s.anchorA, s.anchorB);
        else
        {
            // The rope: slack up to its length, taut beyond.
            d.bodyA = s.bodyA;
            d.bodyB = s.bodyB;
            // Done by hand because Initialize would also set the length from the distance between
            // the anchors, while a rope takes its length from the settings.
            d.localAnchorA = s.bodyA->GetLocalPoint(s.anchorA);
            d.localAnchorB = s.bodyB->GetLocalPoint(s.anchorB);
            d.length = s.maxLength;
            d.minLength = 0;
            d.maxLength = s.maxLength;
        }
        e = PhysicsJoint_Create(world, d);
        break;
    }
    case JOINT_REVOLUTE:
    {
        b2RevoluteJointDef d;
        // Initialize fills in the bodies, local anchors and reference angle from a world point;
        // limits and motor are set separately. The limits are in radians here.
        d.Initialize(s.bodyA, s.bodyB, s.anchorA);
        d.collideConnected = s.collide;
        d.lowerAngle = s.lower;
        d.upperAngle = s.upper;
        d.enableLimit = s.limit;
        d.maxMotorTorque = s.maxMotor;
        d.motorSpeed = s.motorSpeed;
        d.enableMotor = s.motor;
        e = PhysicsJoint_Create(world, d);
        break;
    }
    case JOINT_PRISMATIC:
    {
        b2PrismaticJointDef d;
        d.Initialize(s.bodyA, s.bodyB, s.anchorA, s.axis);
        d.collideConnected = s.collide;
        d.lowerTranslation = s.lower;
        d.upperTranslation = s.upper;
        d.enableLimit = s.limit;
        d.maxMotorForce = s.maxMotor;
        d.motorSpeed = s.motorSpeed;
        d.enableMotor = s.motor;
        e = PhysicsJoint_Create(world, d);
        break;
    }
    case JOINT_PULLEY:
    {
        b2PulleyJointDef d;
        // Unlike the other kinds, a pulley's anchors arrive in each body's local coordinates, so
        // they are converted to the world points Initialize expects.
        d.Initialize(s.bodyA, s.bodyB, s.groundA, s.groundB, s.bodyA->GetWorldPoint(s.anchorA),
                     s.bodyB->GetWorldPoint(s.anchorB), s.ratio);
        d.collideConnected = s.collide;
        e = PhysicsJoint_Create(world, d);
        break;
    }
    case JOINT_WHEEL:
    {
        // The limit settings are not read for a wheel; its spring is set by ApplySoftness once the
        // joint exists.
        b2WheelJointDef d;
        d.Initialize(s.bodyA, s.bodyB, s.anchorA, s.axis);
        d.collideConnected = s.collide;
        d.enableMotor = s.motor;
        d.maxMotorTorque = s.maxMotor;
        d.motorSpeed = s.motorSpeed;
        e = PhysicsJoint_Create(world, d);
        break;
    }
    case JOINT_WELD:
    {
        b2WeldJointDef d;
        d.Initialize(s.bodyA, s.bodyB, s.anchorA);
        d.collideConnected = s.collide;
        // Has to follow Initialize, which sets the reference angle from the bodies' current angles
        // and would overwrite this value.
        d.referenceAngle = s.referenceAngle;
        e = PhysicsJoint_Create(world, d);
        break;
    }
    case JOINT_FRICTION:
    {
        b2FrictionJointDef d;
        d.Initialize(s.bodyA, s.bodyB, s.anchorA);
        d.collideConnected = s.collide;
        d.maxForce = s.maxForce;
        d.maxTorque = s.maxTorque;
        e = PhysicsJoint_Create(world, d);
        break;
    }
    case JOINT_GEAR:
    {
        // Refused before anything is created, so the caller gets null and no entry or joint is
        // left over.
        if (!PhysicsJoint_CanGear(s.joint1, s.joint2)) return nullptr;
        b2GearJointDef d;
        d.bodyA = s.bodyA;
        d.bodyB = s.bodyB;
        d.joint1 = s.joint1;
        d.joint2 = s.joint2;
        d.ratio = s.ratio;
        d.collideConnected = false;
        e = PhysicsJoint_Create(world, d);
        // Links both ways: the gear knows its two joints, and each joint lists the gear so that
        // deleting it takes the gear along. A joint without an entry leaves a null in coupled.
        for (int i = 0; i < 2; ++i)
        {
            PhysicsJoint* coupled = PhysicsJoint_FindByJoint(i == 0 ? s.joint1 : s.joint2);
            e->coupled[i] = coupled;
            if (coupled) coupled->gears.push_back(e);
        }
        break;
    }
    }
    // The kind must be stored before ApplySoftness runs, as that function switches on it. A rope
    // is also a library distance joint, but it has no spring and is left out below.
    e->kind = s.kind;
    e->frequency = s.frequency;
    e->dampingRatio = s.dampingRatio;
    if (s.kind == JOINT_DISTANCE || s.kind == JOINT_WHEEL || s.kind == JOINT_WELD) ApplySoftness(*e);
    return e;
}

// A selector that does not apply to the joint's kind gives 0. The kind tests also guard the
// static_casts, which check nothing themselves.
float PhysicsJoint_GetValue(const PhysicsJoint& e, int selector, int currentUpdateSpeed)
{
    b2Joint* j = e.joint;
    const PhysicsJointKind k = e.kind;
    const float invCurrent = static_cast<float>(1.0 / currentUpdateSpeed);
    const float invOwn = static_cast<float>(1.0 / e.world->updateSpeed);
    switch (selector)
    {
    // Anchor positions are returned in library units, not in pixels.
    case 0:
        return j->GetAnchorA().x;
    case 1:
        return j->GetAnchorA().y;
    case 2:
        return j->GetAnchorB().x;
    case 3:
        return j->GetAnchorB().y;
    case 4:
        return j->GetReactionForce(invCurrent).x;
    case 5:
        return j->GetReactionForce(invCurrent).y;
    case 6:
        return j->GetReactionTorque(invCurrent);
    case 7:
        if (k == JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(j)->GetMotorSpeed();
        if (k == JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(j)->GetMotorSpeed();
        if (k == JOINT_WHEEL) return static_cast<b2WheelJoint*>(j)->GetMotorSpeed();
        return 0;
    case 8:
        // This angle stays in radians, while the limits of selectors 19 and 20 are converted to
        // degrees. For a weld it is the fixed reference angle, not a measured one.
        if (k == JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(j)->GetJointAngle();
        if (k == JOINT_WELD) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
        return 0;
    case 9:
        if (k == JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(j)->GetMotorTorque(invOwn);
        if (k == JOINT_WHEEL) return static_cast<b2WheelJoint*>(j)->GetMotorTorque(invOwn);
        return 0;
    case 10:
        if (k == JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(j)->GetMaxMotorTorque();
        if (k == JOINT_WHEEL) return static_cast<b2WheelJoint*>(j)->GetMaxMotorTorque();
        return 0;
    case 11:
        if (k == JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(j)->GetJointTranslation();
        if (k == JOINT_WHEEL) return static_cast<b2WheelJoint*>(j)->GetJointTranslation();
        return 0;
    case 12:
        if (k == JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(j)->GetJointSpeed();
        if (k == JOINT_WHEEL) return static_cast<b2WheelJoint*>(j)->GetJointLinearSpeed();
        return 0;
    case 13:
        return k == JOINT_PRISMATIC ? static_cast<b2PrismaticJoint*>(j)->GetMotorForce(invOwn) : 0;
    case 14:
        return k == JOINT_PRISMATIC ? static_cast<b2PrismaticJoint*>(j)->GetMaxMotorForce() : 0;
    case 15:
        // This is the rest length, not the current distance between the anchors. The pulley
        // lengths are likewise those set at creation.
        if (k == JOINT_DISTANCE) return static_cast<b2DistanceJoint*>(j)->GetLength();
        if (k == JOINT_PULLEY) return static_cast<b2PulleyJoint*>(j)->GetLengthA();
        return 0;
    case 16:
        return k == JOINT_PULLEY ? static_cast<b2PulleyJoint*>(j)->GetLengthB() : 0;
    case 17:
        // Read from the entry, because the library joint holds just the derived stiffness and
        // damping.
        return k == JOINT_DISTANCE || k == JOINT_WHEEL || k == JOINT_WELD ? e.dampingRatio : 0;
    case 18:
        return k == JOINT_DISTANCE || k == JOINT_WHEEL || k == JOINT_WELD ? e.frequency : 0;
    case 19:
        return k == JOINT_REVOLUTE ? static_cast<b2RevoluteJoint*>(j)->GetLowerLimit() * DegreesPerRadian : 0;
    case 20:
        return k == JOINT_REVOLUTE ? static_cast<b2RevoluteJoint*>(j)->GetUpperLimit() * DegreesPerRadian : 0;
    case 21:
        return k == JOINT_REVOLUTE && static_cast<b2RevoluteJoint*>(j)->IsLimitEnabled() ? 1 : 0;
    case 22:
        // A rope keeps its length as the maximum length of a distance joint.
        return k == JOINT_ROPE ? static_cast<b2DistanceJoint*>(j)->GetMaxLength() : 0;
    case 23:
        return k == JOINT_FRICTION ? static_cast<b2FrictionJoint*>(j)->GetMaxTorque() : 0;
    case 24:
        return k == JOINT_FRICTION ? static_cast<b2FrictionJoint*>(j)->GetMaxForce() : 0;
    default:
        return 0;
    }
}

// False means the value was refused. A selector that cannot be set, or that does not fit the
// joint's kind, usually returns true and changes nothing.
bool PhysicsJoint_SetValue(PhysicsJoint& e, int selector, float v)
{
    b2Joint* j = e.joint;
    const PhysicsJointKind k = e.kind;
    const float radians = static_cast<float>(v / DegreesPerRadian);
    switch (selector)
    {
    case 7:
        if (k != JOINT_REVOLUTE && k != JOINT_PRISMATIC && k != JOINT_WHEEL) return true;
        WakeBodies(j);
        if (k == JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(j)->SetMotorSpeed(v);
        if (k == JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(v);
        if (k == JOINT_WHEEL) static_cast<b2WheelJoint*>(j)->SetMotorSpeed(v);
        return true;
    case 10:
        // The sign is tested before the kind, so a negative value is refused even for a joint that
        // would ignore it; the library asserts on negative motor limits.
        if (v < 0) return false;
        if (k == JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(j)->SetMaxMotorTorque(v);
        if (k == JOINT_WHEEL) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(v);
        return true;
    case 14:
        if (v < 0) return false;
        if (k == JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(v);
        return true;
    case 15:
        if (k == JOINT_DISTANCE)
        {
            if (v < 0) return false;
            static_cast<b2DistanceJoint*>(j)->SetLength(v);
            ApplySoftness(e);
        }
        return true;
    case 17:
    case 18:
        // The new setting is stored in the entry first, since ApplySoftness reads both values from
        // there. Setting a distance joint's frequency to 0 makes it rigid.
        if (k != JOINT_DISTANCE && k != JOINT_WHEEL && k != JOINT_WELD) return true;
        if (v < 0) return false;
        (selector == 17 ? e.dampingRatio : e.frequency) = v;
        ApplySoftness(e);
        return true;
    case 19:
    case 20:
    {
        if (k != JOINT_REVOLUTE) return true;
        auto* r = static_cast<b2RevoluteJoint*>(j);
        // One limit changes and the other is kept, so the order of two calls matters. Going from
        // -10..10 to 20..30 degrees, the upper limit must be set first, as a lower limit of 20
        // above the old 10 is refused.
        const float lower = selector == 19 ? radians : r->GetLowerLimit();
        const float upper = selector == 20 ? radians : r->GetUpperLimit();
        if (!(lower <= upper)) return false;
        r->SetLimits(lower, upper);
        return true;
    }
    case 21:
        // The script's number serves as a switch: 1 turns the limit on and 0 turns it off.
        if (k == JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(j)->EnableLimit(v > 0.5f);
        return true;
    case 22:
        if (k == JOINT_ROPE)
        {
            if (v < 0) return false;
            // The minimum length stays as it was, so the rope still goes slack below its new
            // length.
            static_cast<b2DistanceJoint*>(j)->SetMaxLength(v);
        }
        return true;
    case 23:
        if (v < 0) return false;
        if (k == JOINT_FRICTION) static_cast<b2FrictionJoint*>(j)->SetMaxTorque(v);
        return true;
    case 24:
        if (v < 0) return false;
        if (k == JOINT_FRICTION) static_cast<b2FrictionJoint*>(j)->SetMaxForce(v);
        return true;
    default:
        return true;
    }
}

void PhysicsJoint_EnableMotor(PhysicsJoint& e, bool on)
{
    b2Joint* j = e.joint;
    // Leaves before waking anything when the joint has no motor to switch.
    if (e.kind != JOINT_REVOLUTE && e.kind != JOINT_PRISMATIC && e.kind != JOINT_WHEEL) return;
    WakeBodies(j);
    if (e.kind == JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(j)->EnableMotor(on);
    if (e.kind == JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(j)->EnableMotor(on);
    if (e.kind == JOINT_WHEEL) static_cast<b2WheelJoint*>(j)->EnableMotor(on);
}

// Must run after a body's mass changes, because stiffness was computed from the old mass. If the
// effective mass went from 1 to 4 with the stiffness unchanged, the spring would swing at half its
// set frequency.
void PhysicsJoint_BodyMassChanged(b2Body* body)
{
    // Joints without an entry are passed over, as there is no stored frequency to work from.
    for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
        if (PhysicsJoint* e = PhysicsJoint_FindByJoint(edge->joint))
            if (e->kind == JOINT_DISTANCE || e->kind == JOINT_WHEEL || e->kind == JOINT_WELD)
                ApplySoftness(*e);
}
