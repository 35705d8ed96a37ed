// The physics built-ins: the world, fixture definitions and binding, bodies, joints, particles
// and the debug drawing, all acting on the current room's world.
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
#include "data/buffer/BufferBlock.h"
#include "data/buffer/BufferTable.h"
#include "data/ds/DsList.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "runtime/RuntimeHost.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
// The report texts are passed as "%s" arguments, not as the format itself, so a percent sign in
// one of them would print as it stands.
const char* const NoRoomText = "No room is available to create a physics world for";
const char* const NoWorldText = "The current room does not have a physics world representation";
const char* const NoFixtureText = "The physics fixture does not exist";
const char* const NoBodyText = "The instance does not have an associated physics representation";
const char* const NoBindWorldText = "Cannot bind a fixture if no physics world exists for the current room";

// The world, or null after the room and world messages.
PhysicsWorld* WorldOrReport()
{
    // The room is tested before the world is asked for, so a call without a room gets the room
    // message and not the less exact world message.
    if (!Physics_Hooks().hasRoom())
    {
        ReportRuntimeError("%s", NoRoomText);
        return nullptr;
    }
    PhysicsWorld* w = Physics_CurrentWorld();
    if (!w) ReportRuntimeError("%s", NoWorldText);
    return w;
}

// Like WorldOrReport but without the separate room test: the one message it can give is the
// missing world. A null result has already been reported, so callers just return.
PhysicsWorld* WorldOnlyOrReport()
{
    PhysicsWorld* w = Physics_CurrentWorld();
    if (!w) ReportRuntimeError("%s", NoWorldText);
    return w;
}

// Reads the script's fixture id, rounded to an integer, and looks it up. Null means the report has
// been made, so a caller that adds its own message would report twice.
PhysicsFixture* FixtureOrReport(const VMValue* args, int i)
{
    PhysicsFixture* f = PhysicsFixture_Find(Arg_ReadRoundInt32(args, i));
    if (!f) ReportRuntimeError("%s", NoFixtureText);
    return f;
}

// For built-ins that act on the calling instance: self must already have a body, which it gets by
// having a fixture bound to it.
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
    // The test is written as "not at most the limit" so that NaN, which fails every comparison, is
    // refused along with the infinities. The first bad argument ends the loop, so there is one
    // report per call, and it counts from 1: index 2 is reported as argument 3. When from is argc
    // or more there is nothing to check and the answer is true.
    for (int i = from; i < argc; ++i)
        if (!(std::fabs(Arg_ReadReal(args, i)) <= PhysicsValueLimit))
        {
            ReportRuntimeError("%s: argument %d must be a finite number of at most 1e15 in size", name,
                               i + 1);
            return false;
        }
    return true;
}

// NaN fails the comparison and is refused too. The word in what goes straight into the message, so
// it should name the quantity as a script writer knows it.
bool NotNegative(const char* name, const char* what, double v)
{
    if (v >= 0) return true;
    ReportRuntimeError("%s: the %s must be 0 or more", name, what);
    return false;
}

// Turns a length in room units into the world's units. With a scale of 0.1, an argument of 32
// becomes 3.2. The argument itself must have passed Finite before this is used.
float Scaled(const VMValue* args, int i, float scale)
{
    return static_cast<float>(Arg_ReadFloat(args, i) * scale);
}

// The way back from world units to room units: a scale of 0.1 gives 10. The division relies on
// physics_world_create refusing a scale of 0 or below.
float InvScale(const PhysicsWorld* w)
{
    return static_cast<float>(1.0 / w->scale);
}

// The fixture of argument 0 when a world exists (shapes are scaled by it) and the arguments
// after the fixture are numbers the library takes; else null after the first report.
PhysicsFixture* FixtureShapeOrReport(const char* name, int argc, const VMValue* args, PhysicsWorld** world)
{
    // The fixture is looked up before the world, and that order decides which message a script
    // sees when both are missing. The caller's world pointer is written only on success, so it
    // must not be read until the returned fixture has been tested.
    PhysicsFixture* f = FixtureOrReport(args, 0);
    if (!f) return nullptr;
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w || !Finite(name, argc, args, 1)) return nullptr;
    *world = w;
    return f;
}

// The instance's body when a world exists and every argument is a number the library takes;
// else null after the first report.
PhysicsObject* BodyInWorldOrReport(const char* name, CInstance* self, int argc, const VMValue* args,
                                   PhysicsWorld** world)
{
    // Here all arguments are numbers, so Finite starts at 0, unlike the fixture form, which skips
    // the id. As there, the world pointer is set only when a body is returned.
    PhysicsObject* b = BodyOrReport(self);
    if (!b) return nullptr;
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w || !Finite(name, argc, args)) return nullptr;
    *world = w;
    return b;
}

// The instances a target names, for binding, removal and overlap: -1 self, -3 every live
// instance of the room, 100000 and above an instance id (null in the list when there is
// none), anything else an object's live instances. False when the id names no instance.
bool ResolveTargets(CInstance* self, int target, std::vector<CInstance*>* out)
{
    CRuntimeHost* host = RuntimeHost();
    // The lambda captures nothing and gets the output vector through the context pointer. Marked
    // and deactivated instances are left out of both the room and the object visits that use it.
    auto collect = [](CInstance* inst, void* context)
    {
        CRuntimeHost* h = RuntimeHost();
        if (!h->InstanceMarked(inst) && !h->InstanceDeactivated(inst))
            static_cast<std::vector<CInstance*>*>(context)->push_back(inst);
        // True carries on to the next instance; the visitor in JointInstance returns false to stop
        // at the first.
        return true;
    };
    if (target == -1)
    {
        // With no calling instance the list stays empty and the answer is still true, so the
        // caller's loop simply has nothing to do.
        if (self) out->push_back(self);
    }
    else if (target == -3)
        host->VisitRoomInstances(collect, out);
    else if (target >= 100000)
    {
        // An instance named by its id is taken as found: the marked and deactivated test of
        // collect is not applied to it here.
        CInstance* inst = host->FindInstance(target);
        if (!inst) return false;
        out->push_back(inst);
    }
    else
        host->VisitObjectInstances(target, collect, out);
    return true;
}

// Makes the room's physics world, or changes the one it already has. A second call in the same
// room keeps the world object, with the bodies and joints in it, and just replaces the scale and
// update speed; lengths converted earlier are not converted again here.
void F_PhysicsWorldCreate(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    const PhysicsHooks& hooks = Physics_Hooks();
    if (!hooks.hasRoom())
    {
        ReportRuntimeError("%s", NoRoomText);
        return;
    }
    const float scale = Arg_ReadFloat(args, 0);
    // Writing !(scale > 0) refuses NaN as well as 0 and negative scales. Other code here divides
    // by the scale, so 0 must not get through.
    if (!Finite("physics_world_create", argc, args) || !(scale > 0))
    {
        // A NaN or infinite scale has already been reported by Finite; this guard avoids a second
        // message for it.
        if (std::isfinite(scale)) ReportRuntimeError("physics_world_create: the scale must be above 0");
        return;
    }
    if (PhysicsWorld* w = hooks.roomWorld())
    {
        w->scale = scale;
        // Sets the speed back to the room's, undoing an earlier physics_world_update_speed; the
        // iteration count is left alone.
        w->updateSpeed = hooks.roomSpeed();
        return;
    }
    // The new world is handed to the room through the hook, and no pointer to it is kept here.
    hooks.setRoomWorld(new PhysicsWorld(scale, hooks.roomSpeed()));
}

// Gravity is passed on as given, without the length scale, so a script states it directly in the
// world's units.
void F_PhysicsWorldGravity(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsWorld* w = WorldOrReport();
    if (!w || !Finite("physics_world_gravity", argc, args)) return;
    w->SetGravity(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1));
}

// Replaces the room speed the world was created with. The same field is read by
// F_PhysicsJointGetValue, so changing it also changes the speed passed along with joint readings.
void F_PhysicsWorldUpdateSpeed(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsWorld* w = WorldOrReport()) w->updateSpeed = Arg_ReadRoundInt32(args, 0);
}

// Takes effect on the current world alone; a world created later starts with its own iteration
// count.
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

// Needs neither a room nor a world: a definition stands apart from both until it is bound. The
// returned id is what the other fixture built-ins look up through FixtureOrReport.
void F_PhysicsFixtureCreate(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, PhysicsFixture_Create()->id);
}

// This is a one-way switch: it takes no on/off argument, and no other built-in in this table turns
// the flag off again.
void F_PhysicsFixtureSetKinematic(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0)) f->kinematic = true;
}

// Sets the flag on the definition, not on a body, so it is read when the definition is put to use.
// Above 0.5 is true.
void F_PhysicsFixtureSetAwake(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0)) f->awake = Arg_ReadReal(args, 1) > 0.5;
}

// The values index the names and what tables in F_PhysicsFixtureSetValue, so the order here and
// there must stay the same; a new entry needs a text in both.
enum FixtureValue
{
    VALUE_DENSITY,
    VALUE_RESTITUTION,
    VALUE_FRICTION,
    VALUE_LINEAR_DAMPING,
    VALUE_ANGULAR_DAMPING
};

// One body serves the five numeric fixture settings. Which is fixed at compile time by the row in
// PhysicsRows, so each script name gets its own instance of the function with its own message
// texts.
template <FixtureValue Which>
void F_PhysicsFixtureSetValue(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    static const char* const names[] = {"physics_fixture_set_density", "physics_fixture_set_restitution",
                                        "physics_fixture_set_friction", "physics_fixture_set_linear_damping",
                                        "physics_fixture_set_angular_damping"};
    static const char* const what[] = {"density", "restitution", "friction", "damping", "damping"};
    PhysicsFixture* f = FixtureOrReport(args, 0);
    // The check starts at argument 1 because argument 0 is the fixture id, already read and looked
    // up.
    if (!f || !Finite(names[Which], argc, args, 1)) return;
    const float v = Arg_ReadFloat(args, 1);
    // Restitution is the one setting allowed below 0. For the others a negative value is reported
    // and the definition keeps its old value.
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

// Keeps the low 16 bits and reads them as a signed number, so negative groups survive: -1 becomes
// 65535 and then -1 again. Values beyond the range wrap, for example 40000 becomes -25536.
void F_PhysicsFixtureSetCollisionGroup(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0))
        f->group = static_cast<int16_t>(static_cast<uint16_t>(Arg_ReadRoundInt32(args, 1) & 0xFFFF));
}

// Marks the definition as a sensor for values above 0.5, and clears the mark otherwise.
void F_PhysicsFixtureSetSensor(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0)) f->sensor = Arg_ReadReal(args, 1) > 0.5;
}

void F_PhysicsFixtureSetCircleShape(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsWorld* w;
    PhysicsFixture* f = FixtureShapeOrReport("physics_fixture_set_circle_shape", argc, args, &w);
    if (!f) return;
    const float r = Scaled(args, 1, w->scale);
    // The sign can be tested after scaling because the scale is above 0 and cannot change it. A
    // radius of 0 passes.
    if (!NotNegative("physics_fixture_set_circle_shape", "radius", r)) return;
    f->SetCircleShape(r);
}

// Width and height, arguments 1 and 2, are both scaled lengths. Both pass through the shared
// finite check, and SetBoxShape receives them with the sign the script gave.
void F_PhysicsFixtureSetBoxShape(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsWorld* w;
    PhysicsFixture* f = FixtureShapeOrReport("physics_fixture_set_box_shape", argc, args, &w);
    if (!f) return;
    f->SetBoxShape(Scaled(args, 1, w->scale), Scaled(args, 2, w->scale));
}

// Arguments 1 and 2 are the first end of the edge, 3 and 4 the second, all scaled like other
// lengths.
void F_PhysicsFixtureSetEdgeShape(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsWorld* w;
    PhysicsFixture* f = FixtureShapeOrReport("physics_fixture_set_edge_shape", argc, args, &w);
    if (!f) return;
    f->SetEdgeShape(Scaled(args, 1, w->scale), Scaled(args, 2, w->scale), Scaled(args, 3, w->scale),
                    Scaled(args, 4, w->scale));
}

// Takes no points; they follow one by one through physics_fixture_add_point. Nothing is scaled at
// this stage, so unlike the circle, box and edge it works without a world.
void F_PhysicsFixtureSetPolygonShape(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0)) f->SetPolygonShape();
}

// No coordinates are read here, so no world is needed. The second argument is a flag that counts
// as true above 0.5.
void F_PhysicsFixtureSetChainShape(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (PhysicsFixture* f = FixtureOrReport(args, 0)) f->SetChainShape(Arg_ReadReal(args, 1) > 0.5);
}

void F_PhysicsFixtureAddPoint(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsWorld* w;
    PhysicsFixture* f = FixtureShapeOrReport("physics_fixture_add_point", argc, args, &w);
    if (!f) return;
    // AddPoint answers just yes or no, so the one message lists all the conditions a point can
    // fail. The world must exist by now, since its scale is applied to the point as it is added.
    if (!f->AddPoint(Scaled(args, 1, w->scale), Scaled(args, 2, w->scale)))
        ReportRuntimeError(
            "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// The common part of both bind built-ins. The same definition is handed to BindFixture for each
// target in turn, so one fixture can be put on all instances of an object with a single call.
void Bind(VMValue* result, CInstance* self, VMValue* args, float offsetX, float offsetY)
{
    // The result is set first so that the early returns below all leave the script with -1.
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
    // With several targets the script receives the index from the last one bound. When the target
    // names no live instance, as for an object with none, the loop does not run and -1 remains,
    // without a report.
    int index = -1;
    for (CInstance* inst : targets)
        index = w->BindFixture(*f, inst, offsetX, offsetY);
    VMValue_SetReal(result, index);
}

// A plain bind is the extended one with no offset.
void F_PhysicsFixtureBind(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    Bind(result, self, args, 0, 0);
}

void F_PhysicsFixtureBindExt(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    if (!Finite("physics_fixture_bind_ext", argc, args, 2))
    {
        // Bind is not reached on this path, so its default result of -1 has to be set here.
        VMValue_SetReal(result, -1);
        return;
    }
    // The offsets are handed to BindFixture in room units, not scaled here, unlike the lengths of
    // the shape built-ins.
    Bind(result, self, args, Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3));
}

// The id goes straight to the delete routine without FixtureOrReport, so this function itself
// makes no missing-fixture report.
void F_PhysicsFixtureDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    PhysicsFixture_Delete(Arg_ReadRoundInt32(args, 0));
}

// Indexes the names table in F_PhysicsApply; keep both in the same order.
enum ApplyKind
{
    APPLY_FORCE,
    APPLY_IMPULSE,
    APPLY_LOCAL_FORCE,
    APPLY_LOCAL_IMPULSE
};

// One body for the four built-ins that push at a point. The arguments are the same for all: the
// point, then the force or impulse; Kind just picks the method and the name used in reports.
template <ApplyKind Kind> void F_PhysicsApply(VMValue*, CInstance* self, CInstance*, int argc, VMValue* args)
{
    static const char* const names[] = {"physics_apply_force", "physics_apply_impulse",
                                        "physics_apply_local_force", "physics_apply_local_impulse"};
    PhysicsWorld* w;
    PhysicsObject* b = BodyInWorldOrReport(names[Kind], self, argc, args, &w);
    if (!b) return;
    // Only the point is a length and gets scaled. With a scale of 0.1, a force (0, 200) at (100,
    // 50) is applied at (10, 5) and stays (0, 200).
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

// The helper insists on a current world although nothing is scaled here, so without one the call
// is reported and has no effect.
void F_PhysicsApplyAngularImpulse(VMValue*, CInstance* self, CInstance*, int argc, VMValue* args)
{
    PhysicsWorld* w;
    PhysicsObject* b = BodyInWorldOrReport("physics_apply_angular_impulse", self, argc, args, &w);
    if (!b) return;
    b->ApplyAngularImpulse(Arg_ReadFloat(args, 0));
}

// Needs just a body, not a current world, which is why it does not go through BodyInWorldOrReport
// as the angular impulse does.
void F_PhysicsApplyTorque(VMValue*, CInstance* self, CInstance*, int argc, VMValue* args)
{
    PhysicsObject* b = BodyOrReport(self);
    if (!b || !Finite("physics_apply_torque", argc, args)) return;
    b->ApplyTorque(Arg_ReadFloat(args, 0));
}

void F_PhysicsMassProperties(VMValue*, CInstance* self, CInstance*, int argc, VMValue* args)
{
    PhysicsWorld* w;
    PhysicsObject* b = BodyInWorldOrReport("physics_mass_properties", self, argc, args, &w);
    if (!b) return;
    // Mass and inertia are passed as given and the centre is scaled. The rule in the message is
    // applied after scaling: a mass of 2 with its centre 3 world units away calls for an inertia
    // above 2 * 9 = 18.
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
    // An instance without a body is passed over without a report, unlike in the built-ins that
    // change a body. The inverse scale lets the drawing go back to room units.
    if (PhysicsObject* b = Physics_InstanceBody(self)) PhysicsDebug_DrawObject(*b, InvScale(w));
}

void F_PhysicsTestOverlap(VMValue* result, CInstance* self, CInstance*, int argc, VMValue* args)
{
    // Set before the checks, so every refused call reads as "no overlap" to the script.
    VMValue_SetReal(result, 0);
    if (!BodyOrReport(self)) return;
    int target = Arg_ReadRoundInt32(args, 3);
    CRuntimeHost* host = RuntimeHost();
    // Self is turned into its own instance id so that it takes the path by id below.
    if (target == -1) target = host->InstanceId(self);
    PhysicsWorld* w = WorldOnlyOrReport();
    if (!w || !Finite("physics_test_overlap", argc, args)) return;
    const float x = Scaled(args, 0, w->scale), y = Scaled(args, 1, w->scale);
    // Degrees to radians: 90 becomes about 1.5708.
    const float a = static_cast<float>(Arg_ReadFloat(args, 2) * PhysicsPi / 180.0);
    std::vector<CInstance*> targets;
    if (target >= 100000)
    {
        // Looked up here and not in ResolveTargets so that the report can carry the built-in's
        // name.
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
    // The first overlap settles the answer, so the remaining targets are not tested.
    for (CInstance* inst : targets)
        if (w->TestOverlap(self, inst, x, y, a))
        {
            VMValue_SetReal(result, 1);
            return;
        }
}

// Takes one fixture, by index, off every target. Instances without a body are skipped, and each
// target that has one overwrites the result, so the script sees 1 or 0 for the last such target
// and -1 when there was none.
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

// Indexes the names table of F_PhysicsSetMaterial, so the order matters. Note that it differs from
// the order of FixtureValue, and the two enums must not be mixed.
enum MaterialValue
{
    MATERIAL_FRICTION,
    MATERIAL_DENSITY,
    MATERIAL_RESTITUTION
};

// Reads a setting from a fixture already on the instance's body, chosen by its index there, not by
// a fixture definition's id. Without a body the result stays -1.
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

// Changes a fixture already on the body, leaving the definition it came from alone. The result is
// 0 whether the value was taken or refused, so a refusal shows only through the report.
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
    // Which is a compile-time constant, so one of these three lines can act in each instance of
    // the template. As with the definitions, restitution may be negative while friction and
    // density may not.
    if (Which == MATERIAL_FRICTION && NotNegative(names[Which], "friction", v)) b->SetFriction(index, v);
    if (Which == MATERIAL_DENSITY && NotNegative(names[Which], "density", v)) b->SetDensity(index, v);
    if (Which == MATERIAL_RESTITUTION) b->SetRestitution(index, v);
}

// The instance of a joint creator's argument: -1 self, -2 other, an instance id, or the
// first instance of an object (marked ones included); null after the report.
CInstance* JointInstance(CInstance* self, CInstance* other, const VMValue* args, int i)
{
    // The numbers are told apart in this order: the two special negatives, then instance ids from
    // 100000 up, then object numbers. The meaning of -2 exists for joints alone; ResolveTargets
    // would take it as an object number.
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
                // Stops the visit after one instance has been stored, so an object number means
                // its first instance. Unlike collect in ResolveTargets, nothing is filtered out.
                return false;
            },
            &found);
    // Catches a missing self or other as well as an unknown id or an object without instances; the
    // number shown is the one the script passed.
    if (!found) ReportRuntimeError("Unable to find instance: %d", value);
    return found;
}

// The records of a creator's two instances (arguments 0 and 1), both with a body in the
// current world; false after the report (the missing-body message begins with prefix).
bool JointObjects(const char* prefix, CInstance* self, CInstance* other, const VMValue* args,
                  PhysicsObject** objectA, PhysicsObject** objectB)
{
    // Each instance is resolved and tested before the next, so when both are missing there is one
    // report, for the first.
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
        // When there is no world at all, the report says that and does not blame the bodies.
        if (w)
            ReportRuntimeError("%s: An instance does not have an associated physics representation", prefix);
        else
            ReportRuntimeError("%s", NoWorldText);
        return false;
    }
    *objectA = ba;
    *objectB = bb;
    return true;
}

// The two bodies of a creator in the current world, after the creator's checks; false with
// its report. The arguments from `from` on must be finite numbers.
bool JointBodies(const char* name, const char* prefix, CInstance* self, CInstance* other, int argc,
                 const VMValue* args, PhysicsWorld** world, PhysicsJointSettings* s, int from = 2)
{
    // The shared first step of the joint creators other than the gear. It fills in nothing but the
    // two bodies; the creator sets the kind, anchors and limits afterwards. Both outputs are
    // written only on success.
    PhysicsObject *ba, *bb;
    if (!JointObjects(prefix, self, other, args, &ba, &bb)) return false;
    // Equal to the current world, since JointObjects refuses bodies that belong to another one.
    PhysicsWorld* w = ba->world;
    if (!Finite(name, argc, args, from)) return false;
    // Two different arguments can name one instance, such as -1 and the caller's own id, so the
    // bodies are compared and not the numbers. Box2D asserts that a joint's two bodies differ.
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

// The argument is rounded to an integer before the comparison, so 1 and above is true while 0 and
// negative numbers are false: 0.8 rounds to 1 and is true, 0.4 rounds to 0 and is false.
bool JointFlag(const VMValue* args, int i)
{
    return Arg_ReadRoundInt32(args, i) > 0.5;
}

// Takes two neighbouring arguments, i and i + 1, as x and y; creators therefore step by 2 from one
// point to the next.
b2Vec2 ScaledPoint(const VMValue* args, int i, float scale)
{
    return b2Vec2(Scaled(args, i, scale), Scaled(args, i + 1, scale));
}

// Converts one argument from degrees, keeping its sign: 180 becomes about 3.1416.
float Radians(const VMValue* args, int i)
{
    return static_cast<float>(Arg_ReadFloat(args, i) * PhysicsPi / 180.0);
}

// The last step of every joint creator, reached after all checks. The script gets the joint's id,
// or -1 when PhysicsJoint_Make returns null.
void MakeJoint(VMValue* result, PhysicsWorld* w, const PhysicsJointSettings& s)
{
    PhysicsJoint* j = PhysicsJoint_Make(w, s);
    VMValue_SetReal(result, j ? j->id : -1);
}

// Equal limits are allowed. The creators call it on converted values, which is sound because a
// positive scale and the step from degrees to radians both keep the order.
bool Ordered(const char* name, float lower, float upper)
{
    if (lower <= upper) return true;
    ReportRuntimeError("%s: the lower limit must not be above the upper limit", name);
    return false;
}

bool NonZeroAxis(const char* name, const b2Vec2& axis)
{
    // Compares squares to avoid a root: the axis must be longer than b2_epsilon. An axis this
    // short has no usable direction once it is normalised.
    if (axis.LengthSquared() > b2_epsilon * b2_epsilon) return true;
    ReportRuntimeError("%s: the axis must not be zero", name);
    return false;
}

void F_PhysicsJointDistanceCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    const char* name = "physics_joint_distance_create";
    // Each creator sets -1 first, so a return after any failed check needs no result of its own.
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    PhysicsJointSettings s;
    if (!JointBodies(name, name, self, other, argc, args, &w, &s)) return;
    s.kind = JOINT_DISTANCE;
    // The two anchors are arguments 2 to 5, one for each body, and the collision flag follows as
    // argument 6.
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
    // The missing-body message of this creator begins with its own text, which is why the helper
    // takes name and prefix separately. The other reports use name.
    if (!JointBodies(name, "physics_rope_distance_create", self, other, argc, args, &w, &s)) return;
    s.kind = JOINT_ROPE;
    s.anchorA = ScaledPoint(args, 2, w->scale);
    s.anchorB = ScaledPoint(args, 4, w->scale);
    s.maxLength = Scaled(args, 6, w->scale);
    s.collide = JointFlag(args, 7);
    // Tested after the settings are filled in but before anything is made, so a refusal leaves the
    // world as it was.
    if (!NotNegative(name, "length", s.maxLength)) return;
    MakeJoint(result, w, s);
}

// Has one anchor for both bodies. The angle limits are converted from degrees, while the motor
// torque and speed are passed on as given.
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
    // The limits must be in order even when the limit flag is off, and the torque is tested even
    // when the motor is off, because the values are stored either way and the motor can be
    // switched on later.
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
    // The axis is a direction, so it is not scaled, whereas the limits below are distances along
    // it and are.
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
    // The bound is b2_epsilon, not plain 0, to match what Box2D's own pulley definition asserts.
    // Written this way round, the test would refuse NaN as well.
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
    // The motor flag comes before the torque and speed here; in the revolute and prismatic
    // creators it comes after them. Copying argument numbers between these functions would mix
    // them up.
    s.motor = JointFlag(args, 6);
    s.maxMotor = Arg_ReadFloat(args, 7);
    s.motorSpeed = Arg_ReadFloat(args, 8);
    s.frequency = Arg_ReadFloat(args, 9);
    s.dampingRatio = Arg_ReadFloat(args, 10);
    s.collide = JointFlag(args, 11);
    // The frequency and damping ratio describe the joint's spring; both may be 0. There are no
    // limits to put in order for a wheel.
    if (!NonZeroAxis(name, s.axis) || !NotNegative(name, "motor torque", s.maxMotor) ||
        !NotNegative(name, "frequency", s.frequency) || !NotNegative(name, "damping ratio", s.dampingRatio))
        return;
    MakeJoint(result, w, s);
}

void F_PhysicsJointGearCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args)
{
    const char* name = "physics_joint_gear_create";
    VMValue_SetReal(result, -1);
    PhysicsObject *ba, *bb;
    // The gear calls JointObjects directly and not JointBodies, because arguments 2 and 3 are
    // joint ids that are looked up before the one remaining number is checked.
    if (!JointObjects(name, self, other, args, &ba, &bb)) return;
    PhysicsWorld* w = ba->world;
    PhysicsJoint* j1 = PhysicsJoint_Find(Arg_ReadRoundInt32(args, 2));
    PhysicsJoint* j2 = PhysicsJoint_Find(Arg_ReadRoundInt32(args, 3));
    if (!j1 || !j2)
    {
        ReportRuntimeError("A joint does not exist");
        return;
    }
    if (!Finite(name, argc, args, 4)) return;
    // Joints are found by id whatever world they belong to, so their worlds have to be compared
    // with that of the bodies. Otherwise a gear could tie together joints of two rooms.
    if (ba->body == bb->body || j1->world != w || j2->world != w)
    {
        ReportRuntimeError("%s: a gear needs two different bodies and two joints of this world", name);
        return;
    }
    // Other kinds of joint are refused quietly, with -1.
    auto turns = [](const PhysicsJoint* j)
    { return j->kind == JOINT_REVOLUTE || j->kind == JOINT_PRISMATIC; };
    // PhysicsJoint_CanGear is asked only when both joints are revolute or prismatic; other kinds
    // go on to MakeJoint.
    if (turns(j1) && turns(j2) && !PhysicsJoint_CanGear(j1->joint, j2->joint))
    {
        ReportRuntimeError("%s: the second body of each joint must be dynamic, and not the same for both",
                           name);
        return;
    }
    PhysicsJointSettings s;
    s.kind = JOINT_GEAR;
    s.bodyA = ba->body;
    s.bodyB = bb->body;
    // The gear refers to the two underlying library joints, so they must exist before it does. In
    // Box2D a gear joint must also be destroyed before the joints it connects.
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
    // The angle changes sign here, unlike the revolute limits: 90 degrees becomes about -1.5708.
    s.referenceAngle = -Radians(args, 4);
    s.frequency = Arg_ReadFloat(args, 5);
    s.dampingRatio = Arg_ReadFloat(args, 6);
    s.collide = JointFlag(args, 7);
    // Both may be 0, and a negative value is refused before the joint is made.
    if (!NotNegative(name, "frequency", s.frequency) || !NotNegative(name, "damping ratio", s.dampingRatio))
        return;
    MakeJoint(result, w, s);
}

// The two numbers are upper bounds on the force and torque the joint may use to resist sliding and
// turning, so 0 is allowed and negative values are not.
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

// Finds a joint by its script id; as with the fixture form, null means the report has been made.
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
    // The update speed comes from the current world. When the current room has none, the joint's
    // own world supplies it, so a joint that still exists can be read from such a room.
    const int speed = w ? w->updateSpeed : j->world->updateSpeed;
    VMValue_SetReal(result, PhysicsJoint_GetValue(*j, Arg_ReadRoundInt32(args, 1), speed));
}

void F_PhysicsJointSetValue(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    PhysicsJoint* j = JointOrReport(args, 0);
    // Argument 1 selects which value to set and is read as an integer, so the number check starts
    // at argument 2.
    if (!j || !Finite("physics_joint_set_value", argc, args, 2)) return;
    // The limits depend on the kind of joint and the value chosen, so PhysicsJoint_SetValue judges
    // them and false becomes the report.
    if (!PhysicsJoint_SetValue(*j, Arg_ReadRoundInt32(args, 1), Arg_ReadFloat(args, 2)))
        ReportRuntimeError("physics_joint_set_value: the value is out of range for this joint");
}

void F_PhysicsJointDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // A current world is required even though the joint is found by id. No missing-joint message
    // is made in this function.
    if (!WorldOnlyOrReport()) return;
    PhysicsJoint_Delete(Arg_ReadRoundInt32(args, 0));
}

// ---- particles ----

const char* const DataStructureText = "Data structure with index does not exist.";
const char* const IllegalBufferText = "Illegal Buffer Index";

// The current world's particles, or null after the particle form of the world message.
CPhysicsParticles* ParticlesOrReport(const char* name, PhysicsWorld** world = nullptr)
{
    // The particles are a member of the world, so the returned pointer is valid just as long as
    // the world is. The world itself is handed out too when the caller needs its scale.
    PhysicsWorld* w = Physics_CurrentWorld();
    if (!w)
    {
        ReportRuntimeError("%s() %s", name, NoWorldText);
        return nullptr;
    }
    if (world) *world = w;
    return &w->particles;
}

// The current world when it exists and arguments from..count-1 are numbers the library takes;
// else null after the first report.
PhysicsWorld* ParticleWorldOrReport(const char* name, int count, const VMValue* args, int from = 0)
{
    // count is the number of arguments to check, not always argc: the group shape built-ins pass a
    // literal 1 or 2, the number of arguments they read.
    PhysicsWorld* w;
    if (!ParticlesOrReport(name, &w) || !Finite(name, count, args, from)) return nullptr;
    return w;
}

// The same for a built-in whose result is a number: -1 without a world.
CPhysicsParticles* ParticlesOrMinusOne(VMValue* result, const char* name, PhysicsWorld** world = nullptr)
{
    // Checks the world but not the arguments, so a caller that reads real numbers has to call
    // Finite itself.
    CPhysicsParticles* p = ParticlesOrReport(name, world);
    if (!p) VMValue_SetReal(result, -1);
    return p;
}

// The cast keeps the bit pattern, so -1 from a script means all 32 flags.
uint32_t ParticleMask(const VMValue* args, int i)
{
    return static_cast<uint32_t>(Arg_ReadInt32(args, i));
}

// Script colour 0xBBGGRR and a real alpha as the four colour bytes.
ParticleColour ParticleColourOf(const VMValue* args, int colour, int alpha)
{
    // Red is in the lowest byte: 0xFF8040 gives r = 0x40, g = 0x80 and b = 0xFF.
    const uint32_t c = Arg_ReadColour(args, colour);
    ParticleColour out;
    out.r = static_cast<uint8_t>(c & 0xFF);
    out.g = static_cast<uint8_t>(c >> 8 & 0xFF);
    out.b = static_cast<uint8_t>(c >> 16 & 0xFF);
    // The fraction is cut off, so an alpha of 0.5 gives 127.5 and then 127, and 1 gives 255. The
    // mask wraps larger values instead of clamping them. Callers have run Finite over the
    // arguments, and 1e15 times 255 still fits in int64_t, so the conversion is defined.
    out.a = static_cast<uint8_t>(static_cast<int64_t>(Arg_ReadReal(args, alpha) * 255) & 0xFF);
    return out;
}

void F_PhysicsParticleCreate(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* name = "physics_particle_create";
    PhysicsWorld* w;
    if (!ParticlesOrMinusOne(result, name, &w)) return;
    // ParticlesOrMinusOne sets -1 only for a missing world, so the refusal of a bad number has to
    // set it here.
    if (!Finite(name, argc, args))
    {
        VMValue_SetReal(result, -1);
        return;
    }
    ParticleDef def;
    def.flags = ParticleMask(args, 0);
    def.position.Set(Scaled(args, 1, w->scale), Scaled(args, 2, w->scale));
    // Velocities are lengths per time and are scaled just like the position.
    def.velocity.Set(Scaled(args, 3, w->scale), Scaled(args, 4, w->scale));
    def.colour = ParticleColourOf(args, 5, 6);
    // The script's category number, which physics_particle_set_category_flags later compares
    // against.
    def.userData = Arg_ReadRoundInt32(args, 7);
    VMValue_SetReal(result, w->particles.system.CreateParticle(def));
}

void F_PhysicsParticleDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CPhysicsParticles* p = ParticlesOrReport("physics_particle_delete");
    if (!p) return;
    const int index = Arg_ReadRoundInt32(args, 0);
    // An index outside the system is ignored without a report, so a script may pass one that is
    // already gone. The test has to come first, as the index is handed straight to the system.
    if (index >= 0 && index < p->system.Count()) p->system.DestroyParticle(index);
}

void F_PhysicsParticleDeleteRegionCircle(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* name = "physics_particle_delete_region_circle";
    PhysicsWorld* w = ParticleWorldOrReport(name, argc, args);
    if (!w) return;
    ParticleShape shape;
    // A negative radius works like a positive one. The circle is given just its size, and the
    // transform below moves it to the place in arguments 0 and 1.
    shape.SetCircle(std::fabs(Scaled(args, 2, w->scale)));
    const b2Transform xf(b2Vec2(Scaled(args, 0, w->scale), Scaled(args, 1, w->scale)), b2Rot(0));
    w->particles.system.DestroyParticlesInShape(shape, xf);
}

void F_PhysicsParticleDeleteRegionBox(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* name = "physics_particle_delete_region_box";
    PhysicsWorld* w = ParticleWorldOrReport(name, argc, args);
    if (!w) return;
    ParticleShape shape;
    // Both sizes lose their sign, as for the circle, and the box is placed by the transform
    // without being turned.
    shape.SetBox(std::fabs(Scaled(args, 2, w->scale)), std::fabs(Scaled(args, 3, w->scale)));
    const b2Transform xf(b2Vec2(Scaled(args, 0, w->scale), Scaled(args, 1, w->scale)), b2Rot(0));
    w->particles.system.DestroyParticlesInShape(shape, xf);
}

void F_PhysicsParticleDeleteRegionPoly(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = "physics_particle_delete_region_poly";
    PhysicsWorld* w;
    if (!ParticlesOrReport(name, &w)) return;
    CDS_List* list = DsList_Get(Arg_ReadRoundInt32(args, 0));
    if (!list)
    {
        ReportRuntimeError("%s", DataStructureText);
        return;
    }
    // The list is flat, x then y for each point. Halving its size drops an odd last entry, so 7
    // entries give 3 points, and points beyond ParticlePolygonMaxPoints are not read.
    const int n = std::min(list->Size() / 2, ParticlePolygonMaxPoints);
    // An empty list, or one with a single entry, deletes nothing and is not reported.
    if (n == 0) return;
    ParticleShape shape;
    shape.SetPolygon();
    for (int i = 0; i < n; ++i)
    {
        double x, y;
        Value_GetNumber(list->GetItem(2 * i), &x);
        Value_GetNumber(list->GetItem(2 * i + 1), &y);
        // Finite works on the arguments of the call, so values out of a list need the same test
        // here. NaN fails both comparisons and is refused.
        if (!(std::fabs(x) <= PhysicsValueLimit && std::fabs(y) <= PhysicsValueLimit))
        {
            ReportRuntimeError("%s: the points must be finite numbers of at most 1e15 in size", name);
            return;
        }
        shape.AddPoint(static_cast<float>(x * w->scale), static_cast<float>(y * w->scale));
    }
    // The hull is built after the last point has been added. One or two points get as far as this
    // and are refused here.
    if (!shape.BuildHull())
    {
        ReportRuntimeError("%s: the polygon needs 3 points or more that are apart and not in one line", name);
        return;
    }
    // The points are already places in the world, so the transform neither moves nor turns the
    // shape. Particles are destroyed only now, after every check has passed.
    w->particles.system.DestroyParticlesInShape(shape, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

void F_PhysicsParticleSetFlags(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CPhysicsParticles* p = ParticlesOrReport("physics_particle_set_flags");
    if (!p) return;
    const int index = Arg_ReadRoundInt32(args, 0);
    // The mask replaces the particle's flags as a whole. An index out of range is ignored without
    // a report.
    if (index >= 0 && index < p->system.Count()) p->system.SetFlags(index, ParticleMask(args, 1));
}

void F_PhysicsParticleSetCategoryFlags(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CPhysicsParticles* p = ParticlesOrReport("physics_particle_set_category_flags");
    if (!p) return;
    const int category = Arg_ReadRoundInt32(args, 0);
    const uint32_t flags = ParticleMask(args, 1);
    // Category 0 stands for every particle, whatever its own category. Another number picks the
    // particles created with that value, so those of category 0 cannot be picked out alone.
    for (int i = 0; i < p->system.Count(); ++i)
        if (category == 0 || p->system.UserData(i) == category) p->system.SetFlags(i, flags);
}

void F_PhysicsParticleDraw(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    PhysicsWorld* w;
    if (!ParticlesOrReport("physics_particles_draw", &w)) return;
    // The inverse scale lets the particles, kept in world units, be drawn in room units.
    w->particles.Draw(ParticleMask(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2),
                      Arg_ReadRoundInt32(args, 3), InvScale(w));
}

void F_PhysicsParticleDrawExt(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* name = "physics_particles_draw";
    PhysicsWorld* w;
    // Arguments 0 to 3 are read as integers, so the number check covers 4 onwards, the values the
    // extended form adds.
    if (!ParticlesOrReport(name, &w) || !Finite("physics_particle_draw_ext", argc, args, 4)) return;
    w->particles.DrawExt(ParticleMask(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2),
                         Arg_ReadRoundInt32(args, 3), Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5),
                         Arg_ReadFloat(args, 6), Arg_ReadColour(args, 7), Arg_ReadReal(args, 8), InvScale(w));
}

// A world without particles gives 0, which a script can tell from -1, the answer when there is no
// world.
void F_PhysicsParticleCount(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    if (CPhysicsParticles* p = ParticlesOrMinusOne(result, "physics_particle_count"))
        VMValue_SetReal(result, p->system.Count());
}

// The buffer of an argument, or null after its message.
IBuffer* ParticleBufferOrReport(const VMValue* args, int i)
{
    IBuffer* b = Buffer_Get(Arg_ReadRoundInt32(args, i));
    if (!b) ReportRuntimeError("%s", IllegalBufferText);
    return b;
}

void F_PhysicsParticleGetData(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    if (!ParticlesOrReport("physics_particle_data", &w)) return;
    // The range runs from the first index up to but not including the last, so 0 and Count() cover
    // all particles. The data goes into the buffer; the script's result stays -1 after a write
    // too.
    if (IBuffer* b = ParticleBufferOrReport(args, 0))
        w->particles.WriteData(b, 0, w->particles.system.Count(), Arg_ReadInt32(args, 1), InvScale(w));
}

void F_PhysicsParticleGetDataParticle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    if (!ParticlesOrReport("physics_particle_get_data_particle", &w)) return;
    const int index = Arg_ReadRoundInt32(args, 0);
    const int flags = Arg_ReadInt32(args, 2);
    // One past the index must be a number too: INT_MAX is outside every system anyway.
    if (index == INT32_MAX) return;
    // The range from index to index + 1 selects one particle: 5 asks for 5 alone.
    if (IBuffer* b = ParticleBufferOrReport(args, 1))
        w->particles.WriteData(b, index, index + 1, flags, InvScale(w));
}

// Opens the definition of a particle group. Begin, a shape call, the points of a polygon and end
// all work on the one pending definition kept in the world, so the calls have to come in that
// order and two groups cannot be described at the same time.
void F_PhysicsParticleGroupBegin(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    const char* name = "physics_particle_group_begin";
    PhysicsWorld* w = ParticleWorldOrReport(name, argc, args);
    if (!w) return;
    // A reference, so the lines below change the world's own pending definition. The shape is not
    // touched here; the shape built-ins set it.
    ParticleGroupDef& d = w->particles.pending;
    d.flags = ParticleMask(args, 0);
    d.groupFlags = ParticleMask(args, 1);
    d.position.Set(Scaled(args, 2, w->scale), Scaled(args, 3, w->scale));
    // The angle is turned to radians with its sign reversed, 90 becoming about -1.5708, while the
    // angular velocity below keeps its sign.
    d.angle = static_cast<float>(-Arg_ReadReal(args, 4) * PhysicsPi / 180.0);
    d.linearVelocity.Set(Scaled(args, 5, w->scale), Scaled(args, 6, w->scale));
    d.angularVelocity = static_cast<float>(Arg_ReadReal(args, 7) * PhysicsPi / 180.0);
    d.colour = ParticleColourOf(args, 8, 9);
    d.strength = Arg_ReadFloat(args, 10);
    d.userData = Arg_ReadRoundInt32(args, 11);
}

// Gives the pending group a circle as its shape. Nothing is created yet, and a negative radius
// counts as positive.
void F_PhysicsParticleGroupCircle(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = "physics_particle_group_circle";
    PhysicsWorld* w = ParticleWorldOrReport(name, 1, args);
    if (!w) return;
    w->particles.pending.shape.SetCircle(std::fabs(Scaled(args, 0, w->scale)));
}

void F_PhysicsParticleGroupBox(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = "physics_particle_group_box";
    PhysicsWorld* w = ParticleWorldOrReport(name, 2, args);
    if (!w) return;
    auto half = [&](int i)
    {
        const float v = Arg_ReadFloat(args, i);
        // A size of 0 is taken as 1 before scaling so that the box has some extent. With a scale
        // of 0.1, 0 gives 0.1 and -20 gives 2.
        return static_cast<float>(std::fabs((v == 0 ? 1 : v) * w->scale));
    };
    w->particles.pending.shape.SetBox(half(0), half(1));
}

// Makes the pending shape a polygon, whose points then come from physics_particle_group_add_point.
// No number is read, so a world is all it needs.
void F_PhysicsParticleGroupPolygon(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    if (CPhysicsParticles* p = ParticlesOrReport("physics_particle_group_polygon"))
        p->pending.shape.SetPolygon();
}

// The points are not judged as they are added; a polygon that cannot be used is reported by
// physics_particle_group_end.
void F_PhysicsParticleGroupAddPoint(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const char* name = "physics_particle_group_add_point";
    PhysicsWorld* w = ParticleWorldOrReport(name, 2, args);
    if (!w) return;
    w->particles.pending.shape.AddPoint(Scaled(args, 0, w->scale), Scaled(args, 1, w->scale));
}

void F_PhysicsParticleGroupEnd(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    const char* name = "physics_particle_group_end";
    CPhysicsParticles* p = ParticlesOrMinusOne(result, name);
    if (!p) return;
    // Starts at -1 so that a group that is not made leaves the script with an id that stands for
    // none.
    int id = -1;
    // EndGroup does the work and tells by its result why a group was not made; this function turns
    // the reason into words. Each refusal still falls through to the line that sets the result.
    switch (p->EndGroup(&id))
    {
    case PARTICLE_GROUP_MADE:
        break;
    case PARTICLE_GROUP_NO_SHAPE:
        ReportRuntimeError("%s: the group has no shape", name);
        break;
    case PARTICLE_GROUP_FLAT_POLYGON:
        ReportRuntimeError("%s: the group polygon needs 3 points or more that are apart and not in one line",
                           name);
        break;
    case PARTICLE_GROUP_TOO_LARGE:
        ReportRuntimeError("%s: the group shape is too large for the particle radius", name);
        break;
    }
    VMValue_SetReal(result, id);
}

void F_PhysicsParticleGroupJoin(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPhysicsParticles* p = ParticlesOrReport("physics_particle_group_join"))
        p->JoinGroups(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

void F_PhysicsParticleGroupDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CPhysicsParticles* p = ParticlesOrReport("physics_particle_group_delete"))
        p->DeleteGroup(Arg_ReadRoundInt32(args, 0));
}

void F_PhysicsParticleGroupCount(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    CPhysicsParticles* p = ParticlesOrMinusOne(result, "physics_particle_group_count");
    if (!p) return;
    const CParticleGroup* g = p->Group(Arg_ReadRoundInt32(args, 0));
    // An unknown group counts as having 0 particles; -1 is kept for a missing world.
    VMValue_SetReal(result, g ? g->Count() : 0);
}

void F_PhysicsParticleGroupGetData(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, -1);
    PhysicsWorld* w;
    if (!ParticlesOrReport("physics_particle_group_get_data", &w)) return;
    // The group is looked up without a report while a missing buffer is reported. Both are fetched
    // before the test, so the buffer message appears even when the group is unknown too.
    const CParticleGroup* g = w->particles.Group(Arg_ReadRoundInt32(args, 0));
    IBuffer* b = ParticleBufferOrReport(args, 1);
    // A group's particles lie next to each other in the system, so its first and last indices
    // serve directly as the range to write.
    if (g && b) w->particles.WriteData(b, g->first, g->last, Arg_ReadInt32(args, 2), InvScale(w));
}

// Indexes the names table in F_PhysicsParticleGroupGet, so a new value must be added at the same
// place in both.
enum GroupValue
{
    GROUP_MASS,
    GROUP_INERTIA,
    GROUP_CENTRE_X,
    GROUP_CENTRE_Y,
    GROUP_VEL_X,
    GROUP_VEL_Y,
    GROUP_ANG_VEL,
    GROUP_X,
    GROUP_Y,
    GROUP_ANGLE
};

// One body for the ten group readings, with Which chosen by the row in the table. Lengths and
// speeds go back to room units and angles to degrees; mass and inertia are returned in the world's
// own units.
template <GroupValue Which>
void F_PhysicsParticleGroupGet(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    static const char* const names[] = {
        "physics_particle_group_get_mass",     "physics_particle_group_get_inertia",
        "physics_particle_group_get_centre_x", "physics_particle_group_get_centre_y",
        "physics_particle_group_get_vel_x",    "physics_particle_group_get_vel_y",
        "physics_particle_group_get_ang_vel",  "physics_particle_group_get_x",
        "physics_particle_group_get_y",        "physics_particle_group_get_angle"};
    PhysicsWorld* w;
    if (!ParticlesOrMinusOne(result, names[Which], &w)) return;
    const CParticleGroup* g = w->particles.Group(Arg_ReadRoundInt32(args, 0));
    // An unknown group leaves the result as it was on entry, because ParticlesOrMinusOne writes -1
    // only for a missing world.
    if (!g) return;
    const CParticleSystem& s = w->particles.system;
    const double invScale = 1.0 / w->scale;
    double v = 0;
    switch (Which)
    {
    case GROUP_MASS:
        v = s.GroupMass(*g);
        break;
    case GROUP_INERTIA:
        v = s.GroupInertia(*g);
        break;
    case GROUP_CENTRE_X:
        v = s.GroupCentre(*g).x * invScale;
        break;
    case GROUP_CENTRE_Y:
        v = s.GroupCentre(*g).y * invScale;
        break;
    case GROUP_VEL_X:
        v = s.GroupLinearVelocity(*g).x * invScale;
        break;
    case GROUP_VEL_Y:
        v = s.GroupLinearVelocity(*g).y * invScale;
        break;
    case GROUP_ANG_VEL:
        // Radians back to degrees: about 1.5708 becomes 90.
        v = s.GroupAngularVelocity(*g) * 180.0 / PhysicsPi;
        break;
    case GROUP_X:
        // The origin of the group's transform, which need not be the same point as the centre read
        // by GROUP_CENTRE_X.
        v = g->transform.p.x * invScale;
        break;
    case GROUP_Y:
        v = g->transform.p.y * invScale;
        break;
    case GROUP_ANGLE:
        v = g->transform.q.GetAngle() * 180.0 / PhysicsPi;
        break;
    }
    VMValue_SetReal(result, v);
}

void F_PhysicsParticleSetGroupFlags(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CPhysicsParticles* p = ParticlesOrReport("physics_particle_set_group_flags");
    if (!p) return;
    // Replaces the flags of the group itself, not those of its particles. An unknown group is
    // ignored.
    if (CParticleGroup* g = p->Group(Arg_ReadRoundInt32(args, 0))) g->groupFlags = ParticleMask(args, 1);
}

void F_PhysicsParticleGetGroupFlags(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    CPhysicsParticles* p = ParticlesOrMinusOne(result, "physics_particle_get_group_flags");
    if (!p) return;
    const CParticleGroup* g = p->Group(Arg_ReadRoundInt32(args, 0));
    // Because an unknown group gives 0, a script cannot tell it from a group that has no flags
    // set.
    VMValue_SetReal(result, g ? g->groupFlags : 0);
}

// Three tables depend on this order: the names and values of the getter and the names of the
// setter.
enum SystemValue
{
    SYSTEM_MAX_COUNT,
    SYSTEM_RADIUS,
    SYSTEM_DENSITY,
    SYSTEM_DAMPING,
    SYSTEM_GRAVITY_SCALE
};

template <SystemValue Which>
void F_PhysicsParticleGetSetting(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    static const char* const names[] = {"physics_particle_max_count", "physics_particle_radius",
                                        "physics_particle_density", "physics_particle_damping",
                                        "physics_particle_gravity_scale"};
    PhysicsWorld* w;
    if (!ParticlesOrMinusOne(result, names[Which], &w)) return;
    const ParticleSettings& s = w->particles.system.settings;
    // All five values are put in a table and Which picks one. The radius is stored in world units,
    // so it is divided by the scale: 0.5 at a scale of 0.1 reads as 5. The count needs its cast
    // because braces do not allow an integer variable to become a double.
    const double values[] = {static_cast<double>(s.maxCount), s.radius / w->scale, s.density, s.damping,
                             s.gravityScale};
    VMValue_SetReal(result, values[Which]);
}

// Each setting has its own rule for what it accepts. A refused value is reported and the old
// setting stays in force.
template <SystemValue Which>
void F_PhysicsParticleSetSetting(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    static const char* const names[] = {"physics_particle_set_max_count", "physics_particle_set_radius",
                                        "physics_particle_set_density", "physics_particle_set_damping",
                                        "physics_particle_set_gravity_scale"};
    const char* name = names[Which];
    PhysicsWorld* w = ParticleWorldOrReport(name, 1, args);
    if (!w) return;
    CParticleSystem& system = w->particles.system;
    ParticleSettings& s = system.settings;
    switch (Which)
    {
    case SYSTEM_MAX_COUNT:
    {
        const int count = Arg_ReadRoundInt32(args, 0);
        // A limit below the number of particles already there is refused, not met by deleting
        // some: with 500 particles, 499 is refused and 500 is taken. 0 is let through first, as it
        // means no limit.
        if (count < 0 || (count > 0 && count < system.Count()))
            ReportRuntimeError("%s: the count must be 0 (no limit) or at least the particle count", name);
        else
            s.maxCount = count;
        break;
    }
    case SYSTEM_RADIUS:
    {
        // Scaled before the test, so the smallest radius is a size in the world, not in the room.
        // At a scale of 0.1, the least a script can pass is about 0.00001.
        const float r = Scaled(args, 0, w->scale);
        // Far below the library's slop a particle has no size the solver can work with.
        if (!(r >= ParticleMinRadius))
            ReportRuntimeError("%s: the radius must be above 0 (at least 0.000001 metres)", name);
        else
            s.radius = r;
        break;
    }
    case SYSTEM_DENSITY:
    {
        const float d = Arg_ReadFloat(args, 0);
        // Unlike the density of a fixture, which may be 0, this one must be above 0.
        if (!(d > 0))
            ReportRuntimeError("%s: the density must be above 0", name);
        else
            s.density = d;
        break;
    }
    case SYSTEM_DAMPING:
        if (NotNegative(name, "damping", Arg_ReadFloat(args, 0))) s.damping = Arg_ReadFloat(args, 0);
        break;
    case SYSTEM_GRAVITY_SCALE:
        // Any finite value is taken; 0 or a negative scale is not refused.
        s.gravityScale = Arg_ReadFloat(args, 0);
        break;
    }
}

// Ties each script name to its function and the number of arguments it takes. The functions read
// args by fixed index, so a count must cover the highest one used: the revolute creator reads up
// to index 10 and is listed with 11. Template rows must name the enum value that matches the
// script name, as the compiler cannot notice a mix-up.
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
    // Each particle row counts the arguments its routine reads (the group shape rows, group end
    // and the one-particle data reader included), so calls with those arguments are taken.
    {"physics_particle_create", F_PhysicsParticleCreate, 8},
    {"physics_particle_delete", F_PhysicsParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_PhysicsParticleDeleteRegionCircle, 3},
    {"physics_particle_delete_region_box", F_PhysicsParticleDeleteRegionBox, 4},
    {"physics_particle_delete_region_poly", F_PhysicsParticleDeleteRegionPoly, 1},
    {"physics_particle_set_flags", F_PhysicsParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_PhysicsParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_PhysicsParticleDraw, 4},
    {"physics_particle_draw_ext", F_PhysicsParticleDrawExt, 9},
    {"physics_particle_count", F_PhysicsParticleCount, 0},
    {"physics_particle_get_data", F_PhysicsParticleGetData, 2},
    {"physics_particle_get_data_particle", F_PhysicsParticleGetDataParticle, 3},
    {"physics_particle_group_begin", F_PhysicsParticleGroupBegin, 12},
    {"physics_particle_group_circle", F_PhysicsParticleGroupCircle, 1},
    {"physics_particle_group_box", F_PhysicsParticleGroupBox, 2},
    {"physics_particle_group_polygon", F_PhysicsParticleGroupPolygon, 0},
    {"physics_particle_group_add_point", F_PhysicsParticleGroupAddPoint, 2},
    {"physics_particle_group_end", F_PhysicsParticleGroupEnd, 0},
    {"physics_particle_group_join", F_PhysicsParticleGroupJoin, 2},
    {"physics_particle_group_delete", F_PhysicsParticleGroupDelete, 1},
    {"physics_particle_group_count", F_PhysicsParticleGroupCount, 1},
    {"physics_particle_group_get_data", F_PhysicsParticleGroupGetData, 3},
    {"physics_particle_group_get_mass", F_PhysicsParticleGroupGet<GROUP_MASS>, 1},
    {"physics_particle_group_get_inertia", F_PhysicsParticleGroupGet<GROUP_INERTIA>, 1},
    {"physics_particle_group_get_centre_x", F_PhysicsParticleGroupGet<GROUP_CENTRE_X>, 1},
    {"physics_particle_group_get_centre_y", F_PhysicsParticleGroupGet<GROUP_CENTRE_Y>, 1},
    {"physics_particle_group_get_vel_x", F_PhysicsParticleGroupGet<GROUP_VEL_X>, 1},
    {"physics_particle_group_get_vel_y", F_PhysicsParticleGroupGet<GROUP_VEL_Y>, 1},
    {"physics_particle_group_get_ang_vel", F_PhysicsParticleGroupGet<GROUP_ANG_VEL>, 1},
    {"physics_particle_group_get_x", F_PhysicsParticleGroupGet<GROUP_X>, 1},
    {"physics_particle_group_get_y", F_PhysicsParticleGroupGet<GROUP_Y>, 1},
    {"physics_particle_group_get_angle", F_PhysicsParticleGroupGet<GROUP_ANGLE>, 1},
    {"physics_particle_set_group_flags", F_PhysicsParticleSetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_PhysicsParticleGetGroupFlags, 1},
    {"physics_particle_get_max_count", F_PhysicsParticleGetSetting<SYSTEM_MAX_COUNT>, 0},
    {"physics_particle_get_radius", F_PhysicsParticleGetSetting<SYSTEM_RADIUS>, 0},
    {"physics_particle_get_density", F_PhysicsParticleGetSetting<SYSTEM_DENSITY>, 0},
    {"physics_particle_get_damping", F_PhysicsParticleGetSetting<SYSTEM_DAMPING>, 0},
    {"physics_particle_get_gravity_scale", F_PhysicsParticleGetSetting<SYSTEM_GRAVITY_SCALE>, 0},
    {"physics_particle_set_max_count", F_PhysicsParticleSetSetting<SYSTEM_MAX_COUNT>, 1},
    {"physics_particle_set_radius", F_PhysicsParticleSetSetting<SYSTEM_RADIUS>, 1},
    {"physics_particle_set_density", F_PhysicsParticleSetSetting<SYSTEM_DENSITY>, 1},
    {"physics_particle_set_damping", F_PhysicsParticleSetSetting<SYSTEM_DAMPING>, 1},
    {"physics_particle_set_gravity_scale", F_PhysicsParticleSetSetting<SYSTEM_GRAVITY_SCALE>, 1},
};
// Stops the build when a row is added or lost without this number being changed as well.
static_assert(std::size(PhysicsRows) == 98);
} // namespace

// The one function here that other files can call; the rest sit in the unnamed namespace and are
// reached through the registered rows.
void InitPhysicsFunctions()
{
    BuiltinFunction_RegisterRows(PhysicsRows);
}
