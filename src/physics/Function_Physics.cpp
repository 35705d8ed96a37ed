// The physics built-ins: the world, fixture definitions and binding, bodies, joints and the
// debug drawing, all acting on the current room's world.
//
// Decisions: the physics library aborts the process on values it cannot take, so every number
// a script passes is checked first: positions, sizes, forces and settings must be finite and
// at most 1e15 in size (densities, frictions, dampings, joint forces and torques also 0 or
// more; joint limits in order; a joint between two different bodies); a refused call reports
// which built-in refused and changes nothing.
#include "physics/PhysicsDebugDraw.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsHooks.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "runtime/RuntimeHost.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace
{
const char* const NoRoomText = "No room is available to create a physics world for";
const char* const NoWorldText = "The current room does not have a physics world representation";
const char* const NoFixtureText = "The physics fixture does not exist";
const char* const NoBodyText = "The instance does not have an associated physics representation";
const char* const NoBindWorldText = "Cannot bind a fixture if no physics world exists for the current room";

// The world, or null after the room and world messages.
PhysicsWorld* WorldOrReport()
{
    if (!Physics_Hooks().hasRoom())
    {
        ReportRuntimeError("%s", NoRoomText);
        return nullptr;
    }
    PhysicsWorld* w = Physics_CurrentWorld();
    if (!w) ReportRuntimeError("%s", NoWorldText);
    return w;
}

PhysicsWorld* WorldOnlyOrReport()
{
    PhysicsWorld* w = Physics_CurrentWorld();
    if (!w) ReportRuntimeError("%s", NoWorldText);
    return w;
}

PhysicsFixture* FixtureOrReport(const VMValue* args, int i)
{
    PhysicsFixture* f = PhysicsFixture_Find(Arg_ReadRoundInt32(args, i));
    if (!f) ReportRuntimeError("%s", NoFixtureText);
    return f;
}

PhysicsObject* BodyOrReport(CInstance* self)
{
    PhysicsObject* b = Physics_InstanceBody(self);
    if (!b) ReportRuntimeError("%s", NoBodyText);
    return b;
}

// True when arguments from..argc-1 are finite numbers of a size the library can integrate;
// else the report. (A velocity that overflows turns the library's positions into NaN, which
// its assertions end the process on.)
bool Finite(const char* name, int argc, const VMValue* args, int from = 0)
{
    for (int i = from; i < argc; ++i)
        if (!(std::fabs(Arg_ReadReal(args, i)) <= PhysicsValueLimit))
        {
            ReportRuntimeError("%s: argument %d must be a finite number of at most 1e15 in size", name,
                               i + 1);
            return false;
        }
    return true;
}

bool NotNegative(const char* name, const char* what, double v)
{
    if (v >= 0) return true;
    ReportRuntimeError("%s: the %s must be 0 or more", name, what);
    return false;
}

float Scaled(const VMValue* args, int i, float scale)
{
    return static_cast<float>(Arg_ReadFloat(args, i) * scale);
}

// The instances a target names, for binding, removal and overlap: -1 self, -3 every live
// instance of the room, 100000 and above an instance id (null in the list when there is
// none), anything else an object's live instances. False when the id names no instance.
bool ResolveTargets(CInstance* self, int target, std::vector<CInstance*>* out)
{
    CRuntimeHost* host = RuntimeHost();
    auto collect = [](CInstance* inst, void* context)
    {
        CRuntimeHost* h = RuntimeHost();
        if (!h->InstanceMarked(inst) && !h->InstanceDeactivated(inst))
            static_cast<std::vector<CInstance*>*>(context)->push_back(inst);
        return true;
    };
    if (target == -1)
    {
        if (self) out->push_back(self);
    }
    else if (target == -3)
        host->VisitRoomInstances(collect, out);
    else if (target >= 100000)
    {
        CInstance* inst = host->FindInstance(target);
        if (!inst) return false;
        out->push_back(inst);
    }
    else
        host->VisitObjectInstances(target, collect, out);
    return true;
}

void F_PhysicsWorldCreate(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    const PhysicsHooks& hooks = Physics_Hooks();
    if (!hooks.hasRoom())
    {
        ReportRuntimeError("%s", NoRoomText);
        return;
    }
    const float scale = Arg_ReadFloat(args, 0);
    if (!Finite("physics_world_create", argc, args) || !(scale > 0))
    {
        if (std::isfinite(scale)) ReportRuntimeError("physics_world_create: the scale must be above 0");
        return;
    }
    if (PhysicsWorld* w = hooks.roomWorld())
    {
        w->scale = scale;
        w->updateSpeed = hooks.roomSpeed();
        return;
    }
    hooks.setRoomWorld(new PhysicsWorld(scale, hooks.roomSpeed()));
}

void F_PhysicsWorldGravity(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsWorld* w = WorldOrReport();
    if (!w || !Finite("physics_world_gravity", argc, args)) return;
    w->SetGravity(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1));
}

void F_PhysicsWorldUpdateSpeed(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsWorld* w = WorldOrReport()) w->updateSpeed = Arg_ReadRoundInt32(args, 0);
}

void F_PhysicsWorldUpdateIterations(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsWorld* w = WorldOrReport()) w->iterations = Arg_ReadRoundInt32(args, 0);
}

void F_PhysicsWorldDrawDebug(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsWorld* w = WorldOnlyOrReport()) w->DrawDebug(Arg_ReadInt32(args, 0));
}

void F_PhysicsPauseEnable(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    PhysicsWorld* w = Physics_CurrentWorld();
    if (!w)
    {
        ReportRuntimeError("physics_pause_enable() %s", NoWorldText);
        return;
    }
    w->paused = Arg_ReadReal(args, 0) > 0.5;
}

void F_PhysicsFixtureCreate(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, PhysicsFixture_Create()->id);
}

void F_PhysicsFixtureSetKinematic(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0)) f->kinematic = true;
}

void F_PhysicsFixtureSetAwake(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0)) f->awake = Arg_ReadReal(args, 1) > 0.5;
}

enum FixtureValue
{
    VALUE_DENSITY,
    VALUE_RESTITUTION,
    VALUE_FRICTION,
    VALUE_LINEAR_DAMPING,
    VALUE_ANGULAR_DAMPING
};

template <FixtureValue Which>
void F_PhysicsFixtureSetValue(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    static const char* const names[] = {"physics_fixture_set_density", "physics_fixture_set_restitution",
                                        "physics_fixture_set_friction", "physics_fixture_set_linear_damping",
                                        "physics_fixture_set_angular_damping"};
    static const char* const what[] = {"density", "restitution", "friction", "damping", "damping"};
    PhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f || !Finite(names[Which], argc, args, 1)) return;
    const float v = Arg_ReadFloat(args, 1);
    if (Which != VALUE_RESTITUTION && !NotNegative(names[Which], what[Which], v)) return;
    switch (Which)
    {
    case VALUE_DENSITY:
        f->density = v;
        break;
    case VALUE_RESTITUTION:
        f->restitution = v;
        break;
    case VALUE_FRICTION:
        f->friction = v;
        break;
    case VALUE_LINEAR_DAMPING:
        f->linearDamping = v;
        break;
    case VALUE_ANGULAR_DAMPING:
        f->angularDamping = v;
        break;
    }
}

void F_PhysicsFixtureSetCollisionGroup(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0))
        f->group = static_cast<int16_t>(static_cast<uint16_t>(Arg_ReadRoundInt32(args, 1) & 0xFFFF));
}

void F_PhysicsFixtureSetSensor(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0)) f->sensor = Arg_ReadReal(args, 1) > 0.5;
}

void F_PhysicsFixtureSetCircleShape(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return;
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w || !Finite("physics_fixture_set_circle_shape", argc, args, 1)) return;
    const float r = Scaled(args, 1, w->scale);
    if (!NotNegative("physics_fixture_set_circle_shape", "radius", r)) return;
    f->SetCircleShape(r);
}

void F_PhysicsFixtureSetBoxShape(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return;
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w || !Finite("physics_fixture_set_box_shape", argc, args, 1)) return;
    f->SetBoxShape(Scaled(args, 1, w->scale), Scaled(args, 2, w->scale));
}

void F_PhysicsFixtureSetEdgeShape(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return;
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w || !Finite("physics_fixture_set_edge_shape", argc, args, 1)) return;
    f->SetEdgeShape(Scaled(args, 1, w->scale), Scaled(args, 2, w->scale), Scaled(args, 3, w->scale),
                    Scaled(args, 4, w->scale));
}

void F_PhysicsFixtureSetPolygonShape(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0)) f->SetPolygonShape();
}

void F_PhysicsFixtureSetChainShape(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0)) f->SetChainShape(Arg_ReadReal(args, 1) > 0.5);
}

void F_PhysicsFixtureAddPoint(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return;
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w || !Finite("physics_fixture_add_point", argc, args, 1)) return;
    if (!f->AddPoint(Scaled(args, 1, w->scale), Scaled(args, 2, w->scale)))
        ReportRuntimeError(
            "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void Bind(VMValue* result, CInstance* self, VMValue* args, float offsetX, float offsetY)
{
    VMValue_SetReal(result, -1);
    PhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return;
    PhysicsWorld* w = Physics_CurrentWorld();
    if (!w)
    {
        ReportRuntimeError("%s", NoBindWorldText);
        return;
    }
    std::vector<CInstance*> targets;
    if (!ResolveTargets(self, Arg_ReadRoundInt32(args, 1), &targets))
    {
        ReportRuntimeError("  is not valid.");
        return;
    }
    int index = -1;
    for (CInstance* inst : targets)
        index = w->BindFixture(*f, inst, offsetX, offsetY);
    VMValue_SetReal(result, index);
}

void F_PhysicsFixtureBind(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    Bind(result, self, args, 0, 0);
}

void F_PhysicsFixtureBindExt(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    if (!Finite("physics_fixture_bind_ext", argc, args, 2))
    {
        VMValue_SetReal(result, -1);
        return;
    }
    Bind(result, self, args, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3));
}

void F_PhysicsFixtureDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    PhysicsFixture_Delete(Arg_ReadRoundInt32(args, 0));
}

enum ApplyKind
{
    APPLY_FORCE,
    APPLY_IMPULSE,
    APPLY_LOCAL_FORCE,
    APPLY_LOCAL_IMPULSE
};

template <ApplyKind Kind> void F_PhysicsApply(VMValue*, CInstance* self, CInstance*, int argc, VMValue* args)
{
    static const char* const names[] = {"physics_apply_force", "physics_apply_impulse",
                                        "physics_apply_local_force", "physics_apply_local_impulse"};
    PhysicsObject* b = BodyOrReport(self);
    if (!b) return;
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w || !Finite(names[Kind], argc, args)) return;
    const float px = Scaled(args, 0, w->scale), py = Scaled(args, 1, w->scale);
    const float vx = Arg_ReadFloat(args, 2), vy = Arg_ReadFloat(args, 3);
    switch (Kind)
    {
    case APPLY_FORCE:
        b->ApplyForce(px, py, vx, vy);
        break;
    case APPLY_IMPULSE:
        b->ApplyImpulse(px, py, vx, vy);
        break;
    case APPLY_LOCAL_FORCE:
        b->ApplyLocalForce(px, py, vx, vy);
        break;
    case APPLY_LOCAL_IMPULSE:
        b->ApplyLocalImpulse(px, py, vx, vy);
        break;
    }
}

void F_PhysicsApplyAngularImpulse(VMValue*, CInstance* self, CInstance*, int argc, VMValue* args)
{
    PhysicsObject* b = BodyOrReport(self);
    if (!b || !WorldOnlyOrReport() || !Finite("physics_apply_angular_impulse", argc, args)) return;
    b->ApplyAngularImpulse(Arg_ReadFloat(args, 0));
}

void F_PhysicsApplyTorque(VMValue*, CInstance* self, CInstance*, int argc, VMValue* args)
{
    PhysicsObject* b = BodyOrReport(self);
    if (!b || !Finite("physics_apply_torque", argc, args)) return;
    b->ApplyTorque(Arg_ReadFloat(args, 0));
}

void F_PhysicsMassProperties(VMValue*, CInstance* self, CInstance*, int argc, VMValue* args)
{
    PhysicsObject* b = BodyOrReport(self);
    if (!b) return;
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w || !Finite("physics_mass_properties", argc, args)) return;
    if (!b->SetMassProperties(Arg_ReadFloat(args, 0), Scaled(args, 1, w->scale), Scaled(args, 2, w->scale),
                              Arg_ReadFloat(args, 3)))
        ReportRuntimeError(
            "physics_mass_properties: the inertia must be above the mass times the squared distance "
            "of the centre of mass");
}

void F_PhysicsDrawDebug(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w) return;
    if (PhysicsObject* b = Physics_InstanceBody(self))
        PhysicsDebug_DrawObject(*b, static_cast<float>(1.0 / w->scale));
}

void F_PhysicsTestOverlap(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, 0);
    if (!BodyOrReport(self)) return;
    int target = Arg_ReadRoundInt32(args, 3);
    CRuntimeHost* host = RuntimeHost();
    if (target == -1) target = host->InstanceId(self);
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w || !Finite("physics_test_overlap", argc, args)) return;
    const float x = Scaled(args, 0, w->scale), y = Scaled(args, 1, w->scale);
    const float a = static_cast<float>(Arg_ReadFloat(args, 2) * PhysicsPi / 180.0);
    std::vector<CInstance*> targets;
    if (target >= 100000)
    {
        CInstance* inst = host->FindInstance(target);
        if (!inst)
        {
            ReportRuntimeError("physics_test_overlap:   is not valid.");
            return;
        }
        targets.push_back(inst);
    }
    else
        ResolveTargets(self, target, &targets);
    for (CInstance* inst : targets)
        if (w->TestOverlap(self, inst, x, y, a))
        {
            VMValue_SetReal(result, 1);
            return;
        }
}

void F_PhysicsRemoveFixture(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!Physics_CurrentWorld())
    {
        ReportRuntimeError("%s", NoBindWorldText);
        return;
    }
    std::vector<CInstance*> targets;
    if (!ResolveTargets(self, Arg_ReadRoundInt32(args, 0), &targets))
    {
        ReportRuntimeError("  is not valid.");
        return;
    }
    const int index = Arg_ReadRoundInt32(args, 1);
    for (CInstance* inst : targets)
        if (PhysicsObject* b = Physics_InstanceBody(inst))
            VMValue_SetReal(result, b->RemoveFixture(index) ? 1 : 0);
}

enum MaterialValue
{
    MATERIAL_FRICTION,
    MATERIAL_DENSITY,
    MATERIAL_RESTITUTION
};

template <MaterialValue Which>
void F_PhysicsGetMaterial(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, -1);
    PhysicsObject* b = BodyOrReport(self);
    if (!b) return;
    const int index = Arg_ReadRoundInt32(args, 0);
    const float v = Which == MATERIAL_FRICTION  ? b->GetFriction(index)
                    : Which == MATERIAL_DENSITY ? b->GetDensity(index)
                                                : b->GetRestitution(index);
    VMValue_SetReal(result, Real_RoundInt32(v));
}

template <MaterialValue Which>
void F_PhysicsSetMaterial(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    static const char* const names[] = {"physics_set_friction", "physics_set_density",
                                        "physics_set_restitution"};
    VMValue_SetReal(result, 0);
    PhysicsObject* b = BodyOrReport(self);
    if (!b || !Finite(names[Which], argc, args)) return;
    const int index = Arg_ReadRoundInt32(args, 0);
    const float v = Arg_ReadFloat(args, 1);
    if (Which == MATERIAL_FRICTION && NotNegative(names[Which], "friction", v)) b->SetFriction(index, v);
    if (Which == MATERIAL_DENSITY && NotNegative(names[Which], "density", v)) b->SetDensity(index, v);
    if (Which == MATERIAL_RESTITUTION) b->SetRestitution(index, v);
}

// The instance of a joint creator's argument: -1 self, -2 other, an instance id, or the
// first instance of an object (marked ones included); null after the report.
CInstance* JointInstance(CInstance* self, CInstance* other, const VMValue* args, int i)
{
    const int value = Arg_ReadRoundInt32(args, i);
    CInstance* found = nullptr;
    if (value == -1)
        found = self;
    else if (value == -2)
        found = other;
    else if (value >= 100000)
        found = RuntimeHost()->FindInstance(value);
    else
        RuntimeHost()->VisitObjectInstances(
            value,
            [](CInstance* inst, void* context)
            {
                *static_cast<CInstance**>(context) = inst;
                return false;
            },
            &found);
    if (!found) ReportRuntimeError("Unable to find instance: %d", value);
    return found;
}

// The two bodies of a creator in the current world, after the creator's checks; false with
// its report. The arguments from `from` on must be finite numbers.
bool JointBodies(const char* name, const char* prefix, CInstance* self, CInstance* other, int argc,
                 const VMValue* args, PhysicsWorld** world, PhysicsJointSettings* s, int from = 2)
{
    CInstance* a = JointInstance(self, other, args, 0);
    if (!a) return false;
    CInstance* b = JointInstance(self, other, args, 1);
    if (!b) return false;
    PhysicsWorld* w = Physics_CurrentWorld();
    PhysicsObject* ba = Physics_InstanceBody(a);
    PhysicsObject* bb = Physics_InstanceBody(b);
    // A body left in another room's world counts as none.
    if (!ba || !bb || ba->world != w || bb->world != w)
    {
        if (w)
            ReportRuntimeError("%s: An instance does not have an associated physics representation", prefix);
        else
            ReportRuntimeError("%s", NoWorldText);
        return false;
    }
    if (!Finite(name, argc, args, from)) return false;
    if (ba->body == bb->body)
    {
        ReportRuntimeError("%s: a joint needs the bodies of two different instances", name);
        return false;
    }
    *world = w;
    s->bodyA = ba->body;
    s->bodyB = bb->body;
    return true;
}

bool JointFlag(const VMValue* args, int i)
{
    return Arg_ReadRoundInt32(args, i) > 0.5;
}

b2Vec2 ScaledPoint(const VMValue* args, int i, float scale)
{
    return b2Vec2(Scaled(args, i, scale), Scaled(args, i + 1, scale));
}

float Radians(const VMValue* args, int i)
{
    return static_cast<float>(Arg_ReadFloat(args, i) * PhysicsPi / 180.0);
}

void MakeJoint(VMValue* result, PhysicsWorld* w, const PhysicsJointSettings& s)
{
    PhysicsJoint* j = PhysicsJoint_Make(w, s);
    VMValue_SetReal(result, j ? j->id : -1);
}

bool Ordered(const char* name, float lower, float upper)
{
    if (lower <= upper) return true;
    ReportRuntimeError("%s: the lower limit must not be above the upper limit", name);
    return false;
}

bool NonZeroAxis(const char* name, const b2Vec2& axis)
{
    if (axis.LengthSquared() > b2_epsilon * b2_epsilon) return true;
    ReportRuntimeError("%s: the axis must not be zero", name);
    return false;
}

void F_PhysicsJointDistanceCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    const char* name = "physics_joint_distance_create";
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    PhysicsJointSettings s;
    if (!JointBodies(name, name, self, other, argc, args, &w, &s)) return;
    s.kind = JOINT_DISTANCE;
    s.anchorA = ScaledPoint(args, 2, w->scale);
    s.anchorB = ScaledPoint(args, 4, w->scale);
    s.collide = JointFlag(args, 6);
    MakeJoint(result, w, s);
}

void F_PhysicsJointRopeCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    const char* name = "physics_joint_rope_create";
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    PhysicsJointSettings s;
    if (!JointBodies(name, "physics_rope_distance_create", self, other, argc, args, &w, &s)) return;
    s.kind = JOINT_ROPE;
    s.anchorA = ScaledPoint(args, 2, w->scale);
    s.anchorB = ScaledPoint(args, 4, w->scale);
    s.maxLength = Scaled(args, 6, w->scale);
    s.collide = JointFlag(args, 7);
    if (!NotNegative(name, "length", s.maxLength)) return;
    MakeJoint(result, w, s);
}

void F_PhysicsJointRevoluteCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    const char* name = "physics_joint_revolute_create";
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    PhysicsJointSettings s;
    if (!JointBodies(name, name, self, other, argc, args, &w, &s)) return;
    s.kind = JOINT_REVOLUTE;
    s.anchorA = ScaledPoint(args, 2, w->scale);
    s.lower = Radians(args, 4);
    s.upper = Radians(args, 5);
    s.limit = JointFlag(args, 6);
    s.maxMotor = Arg_ReadFloat(args, 7);
    s.motorSpeed = Arg_ReadFloat(args, 8);
    s.motor = JointFlag(args, 9);
    s.collide = JointFlag(args, 10);
    if (!Ordered(name, s.lower, s.upper) || !NotNegative(name, "motor torque", s.maxMotor)) return;
    MakeJoint(result, w, s);
}

void F_PhysicsJointPrismaticCreate(VMValue* result, CInstance* self, CInstance* other, int argc,
                                   VMValue* args)
{
    const char* name = "physics_joint_prismatic_create";
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    PhysicsJointSettings s;
    if (!JointBodies(name, name, self, other, argc, args, &w, &s)) return;
    s.kind = JOINT_PRISMATIC;
    s.anchorA = ScaledPoint(args, 2, w->scale);
    s.axis.Set(Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5));
    s.lower = Scaled(args, 6, w->scale);
    s.upper = Scaled(args, 7, w->scale);
    s.limit = JointFlag(args, 8);
    s.maxMotor = Arg_ReadFloat(args, 9);
    s.motorSpeed = Arg_ReadFloat(args, 10);
    s.motor = JointFlag(args, 11);
    s.collide = JointFlag(args, 12);
    if (!NonZeroAxis(name, s.axis) || !Ordered(name, s.lower, s.upper) ||
        !NotNegative(name, "motor force", s.maxMotor))
        return;
    MakeJoint(result, w, s);
}

void F_PhysicsJointPulleyCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    const char* name = "physics_joint_pulley_create";
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    PhysicsJointSettings s;
    if (!JointBodies(name, name, self, other, argc, args, &w, &s)) return;
    s.kind = JOINT_PULLEY;
    s.groundA = ScaledPoint(args, 2, w->scale);
    s.groundB = ScaledPoint(args, 4, w->scale);
    s.anchorA.Set(Arg_ReadFloat(args, 6), Arg_ReadFloat(args, 7));
    s.anchorB.Set(Arg_ReadFloat(args, 8), Arg_ReadFloat(args, 9));
    s.ratio = Arg_ReadFloat(args, 10);
    s.collide = JointFlag(args, 11);
    if (!(s.ratio > b2_epsilon))
    {
        ReportRuntimeError("%s: the ratio must be above 0", name);
        return;
    }
    MakeJoint(result, w, s);
}

void F_PhysicsJointWheelCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    const char* name = "physics_joint_wheel_create";
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    PhysicsJointSettings s;
    if (!JointBodies(name, name, self, other, argc, args, &w, &s)) return;
    s.kind = JOINT_WHEEL;
    s.anchorA = ScaledPoint(args, 2, w->scale);
    s.axis.Set(Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5));
    s.motor = JointFlag(args, 6);
    s.maxMotor = Arg_ReadFloat(args, 7);
    s.motorSpeed = Arg_ReadFloat(args, 8);
    s.frequency = Arg_ReadFloat(args, 9);
    s.dampingRatio = Arg_ReadFloat(args, 10);
    s.collide = JointFlag(args, 11);
    if (!NonZeroAxis(name, s.axis) || !NotNegative(name, "motor torque", s.maxMotor) ||
        !NotNegative(name, "frequency", s.frequency) || !NotNegative(name, "damping ratio", s.dampingRatio))
        return;
    MakeJoint(result, w, s);
}

void F_PhysicsJointGearCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    const char* name = "physics_joint_gear_create";
    VMValue_SetReal(result, -1);
    CInstance* a = JointInstance(self, other, args, 0);
    if (!a) return;
    CInstance* b = JointInstance(self, other, args, 1);
    if (!b) return;
    PhysicsWorld* w = Physics_CurrentWorld();
    PhysicsObject* ba = Physics_InstanceBody(a);
    PhysicsObject* bb = Physics_InstanceBody(b);
    if (!ba || !bb || ba->world != w || bb->world != w)
    {
        if (w)
            ReportRuntimeError("%s: An instance does not have an associated physics representation", name);
        else
            ReportRuntimeError("%s", NoWorldText);
        return;
    }
    PhysicsJoint* j1 = PhysicsJoint_Find(Arg_ReadRoundInt32(args, 2));
    PhysicsJoint* j2 = PhysicsJoint_Find(Arg_ReadRoundInt32(args, 3));
    if (!j1 || !j2)
    {
        ReportRuntimeError("A joint does not exist");
        return;
    }
    if (!Finite(name, argc, args, 4)) return;
    if (ba->body == bb->body || j1->world != w || j2->world != w)
    {
        ReportRuntimeError("%s: a gear needs two different bodies and two joints of this world", name);
        return;
    }
    PhysicsJointSettings s;
    s.kind = JOINT_GEAR;
    s.bodyA = ba->body;
    s.bodyB = bb->body;
    s.joint1 = j1->joint;
    s.joint2 = j2->joint;
    s.ratio = Arg_ReadFloat(args, 4);
    MakeJoint(result, w, s);
}

void F_PhysicsJointWeldCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    const char* name = "physics_joint_weld_create";
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    PhysicsJointSettings s;
    if (!JointBodies(name, name, self, other, argc, args, &w, &s)) return;
    s.kind = JOINT_WELD;
    s.anchorA = ScaledPoint(args, 2, w->scale);
    s.referenceAngle = -Radians(args, 4);
    s.frequency = Arg_ReadFloat(args, 5);
    s.dampingRatio = Arg_ReadFloat(args, 6);
    s.collide = JointFlag(args, 7);
    if (!NotNegative(name, "frequency", s.frequency) || !NotNegative(name, "damping ratio", s.dampingRatio))
        return;
    MakeJoint(result, w, s);
}

void F_PhysicsJointFrictionCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    const char* name = "physics_joint_friction_create";
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    PhysicsJointSettings s;
    if (!JointBodies(name, name, self, other, argc, args, &w, &s)) return;
    s.kind = JOINT_FRICTION;
    s.anchorA = ScaledPoint(args, 2, w->scale);
    s.maxForce = Arg_ReadFloat(args, 4);
    s.maxTorque = Arg_ReadFloat(args, 5);
    s.collide = JointFlag(args, 6);
    if (!NotNegative(name, "force", s.maxForce) || !NotNegative(name, "torque", s.maxTorque)) return;
    MakeJoint(result, w, s);
}

PhysicsJoint* JointOrReport(const VMValue* args, int i)
{
    PhysicsJoint* j = PhysicsJoint_Find(Arg_ReadRoundInt32(args, i));
    if (!j) ReportRuntimeError("A joint does not exist");
    return j;
}

void F_PhysicsJointEnableMotor(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsJoint* j = JointOrReport(args, 0)) PhysicsJoint_EnableMotor(*j, JointFlag(args, 1));
}

void F_PhysicsJointGetValue(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    PhysicsJoint* j = JointOrReport(args, 0);
    if (!j) return;
    PhysicsWorld* w = Physics_CurrentWorld();
    const int speed = w ? w->updateSpeed : j->world->updateSpeed;
    VMValue_SetReal(result, PhysicsJoint_GetValue(*j, Arg_ReadRoundInt32(args, 1), speed));
}

void F_PhysicsJointSetValue(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsJoint* j = JointOrReport(args, 0);
    if (!j || !Finite("physics_joint_set_value", argc, args, 2)) return;
    if (!PhysicsJoint_SetValue(*j, Arg_ReadRoundInt32(args, 1), Arg_ReadFloat(args, 2)))
        ReportRuntimeError("physics_joint_set_value: the value is out of range for this joint");
}

void F_PhysicsJointDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (!WorldOnlyOrReport()) return;
    PhysicsJoint_Delete(Arg_ReadRoundInt32(args, 0));
}

const BuiltinRow PhysicsRows[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2},
    {"physics_fixture_set_density", F_PhysicsFixtureSetValue<VALUE_DENSITY>, 2},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetValue<VALUE_RESTITUTION>, 2},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetValue<VALUE_FRICTION>, 2},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetValue<VALUE_LINEAR_DAMPING>, 2},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetValue<VALUE_ANGULAR_DAMPING>, 2},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1},
    {"physics_apply_force", F_PhysicsApply<APPLY_FORCE>, 4},
    {"physics_apply_impulse", F_PhysicsApply<APPLY_IMPULSE>, 4},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1},
    {"physics_apply_local_force", F_PhysicsApply<APPLY_LOCAL_FORCE>, 4},
    {"physics_apply_local_impulse", F_PhysicsApply<APPLY_LOCAL_IMPULSE>, 4},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1},
    {"physics_mass_properties", F_PhysicsMassProperties, 4},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2},
    {"physics_get_friction", F_PhysicsGetMaterial<MATERIAL_FRICTION>, 1},
    {"physics_get_density", F_PhysicsGetMaterial<MATERIAL_DENSITY>, 1},
    {"physics_get_restitution", F_PhysicsGetMaterial<MATERIAL_RESTITUTION>, 1},
    {"physics_set_friction", F_PhysicsSetMaterial<MATERIAL_FRICTION>, 2},
    {"physics_set_density", F_PhysicsSetMaterial<MATERIAL_DENSITY>, 2},
    {"physics_set_restitution", F_PhysicsSetMaterial<MATERIAL_RESTITUTION>, 2},
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3},
    {"physics_joint_delete", F_PhysicsJointDelete, 1},
};
static_assert(std::size(PhysicsRows) == 54);
} // namespace

void InitPhysicsFunctions()
{
    BuiltinFunction_RegisterRows(PhysicsRows);
}
