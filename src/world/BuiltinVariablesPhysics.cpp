// The phy_ rows of the instance run of the built-in variable table: the body of the instance
// and the contact being dispatched. A getter or setter fails (the VM reports the access) when
// the instance has no body, and the ones that need the scale or the room speed also when the
// current room has no physics world; the contact rows need only the world.
//
// Decisions: a setter given a value that is not a finite number of at most 1e15 in size (or a
// negative damping) reports it and changes nothing, since the physics library aborts on such
// values.
#include "physics/PhysicsHooks.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/RuntimeError.h"
#include "world/BuiltinVariables.h"

#include <cmath>

namespace
{
// Writes the number and returns true, so a getter can end in "b && Real(...)": with no body the
// short circuit skips the write, leaves out untouched and fails the access.
bool Real(VMValue* out, double v)
{
    VMValue_SetReal(out, v);
    return true;
}

float Degrees(float radians)
{
    // The product is taken in double and narrowed once at the end; 1.5708 radians gives about 90.
    return static_cast<float>(radians * 180.0 / PhysicsPi);
}

// The body, or null; with world set, also the current room's world (null fails the access).
PhysicsObject* Body(CInstance* self)
{
    // A null instance ends up as a null body, so callers test one pointer for both cases.
    return self ? Physics_InstanceBody(self) : nullptr;
}

// The value of a setter as a finite number; false when it is not a number (the access fails).
// A number that is not finite is reported and *ok is false.
bool SetterValue(const char* name, VMValue* v, float* out, bool* ok)
{
    double d;
    if (!Value_GetNumber(v, &d)) return false;
    // The narrowed value is stored even when the range test fails, so callers must look at ok
    // before using it.
    const float f = static_cast<float>(d);
    *ok = std::fabs(d) <= PhysicsValueLimit;
    // A NaN lands here too, because its comparison with the limit is false. The result is still
    // true: the access counts as handled, and only the change is dropped.
    if (!*ok) ReportRuntimeError("%s: the value must be a finite number of at most 1e15 in size", name);
    *out = f;
    return true;
}

// Axis is 0 for x and 1 for y and indexes the vector directly. The unnamed int is the array index,
// which these scalar rows ignore.
template <int Axis> bool GV_Position(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    PhysicsWorld* w = Physics_CurrentWorld();
    if (!b || !w) return false;
    // Dividing by the scale turns metres into room units: at scale 0.1 a body at 3.2 metres reads
    // as 32.
    return Real(out, b->body->GetPosition()(Axis) / w->scale);
}

template <int Axis> bool SV_Position(CInstance* self, int, VMValue* v)
{
    PhysicsObject* b = Body(self);
    PhysicsWorld* w = Physics_CurrentWorld();
    float f;
    bool ok;
    // The body and world are tested before the value, so an instance without a body fails the
    // access without a range report.
    if (!b || !w || !SetterValue(Axis ? "phy_position_y" : "phy_position_x", v, &f, &ok)) return false;
    if (!ok) return true;
    // Starts from the full current position, so that writing one axis keeps the other.
    b2Vec2 p = b->body->GetPosition();
    p(Axis) = static_cast<float>(w->scale * f);
    // The limit was tested before scaling, so the vector is tested again afterwards; an invalid
    // one leaves the body where it is, without a report.
    if (!p.IsValid()) return true;
    b->SetPosition(p.x, p.y);
    return true;
}

bool GV_Rotation(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    return b && Real(out, Degrees(b->body->GetAngle()));
}

bool SV_Rotation(CInstance* self, int, VMValue* v)
{
    PhysicsObject* b = Body(self);
    float f;
    bool ok;
    if (!b || !SetterValue("phy_rotation", v, &f, &ok)) return false;
    // The number is passed on unconverted, and no world is needed because an angle has no length
    // to scale.
    if (ok) b->SetRotation(f);
    return true;
}

bool GV_AngularVelocity(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    return b && Real(out, Degrees(b->body->GetAngularVelocity()));
}

bool SV_AngularVelocity(CInstance* self, int, VMValue* v)
{
    PhysicsObject* b = Body(self);
    float f;
    bool ok;
    if (!b || !SetterValue("phy_angular_velocity", v, &f, &ok)) return false;
    if (ok) b->SetAngularVelocity(f);
    return true;
}

// Per second (PerStep false) or per step of the room.
template <int Axis, bool PerStep> bool GV_Velocity(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    PhysicsWorld* w = Physics_CurrentWorld();
    if (!b || !w) return false;
    double v = b->body->GetLinearVelocity()(Axis) / w->scale;
    // At scale 0.1 and room speed 30, a body moving at 6 metres per second reads as 60 per second,
    // or 2 per step.
    if (PerStep) v /= Physics_Hooks().roomSpeed();
    return Real(out, v);
}

template <int Axis, bool PerStep> bool SV_Velocity(CInstance* self, int, VMValue* v)
{
    PhysicsObject* b = Body(self);
    PhysicsWorld* w = Physics_CurrentWorld();
    // The row is chosen by PerStep and the column by Axis, so a report names the variable the
    // script really wrote.
    const char* names[2][2] = {{"phy_linear_velocity_x", "phy_linear_velocity_y"},
                               {"phy_speed_x", "phy_speed_y"}};
    float f;
    bool ok;
    if (!b || !w || !SetterValue(names[PerStep][Axis], v, &f, &ok)) return false;
    if (!ok) return true;
    b2Vec2 vel = b->body->GetLinearVelocity();
    float metres = static_cast<float>(w->scale * f);
    // Reverses the getter: 2 per step at scale 0.1 and room speed 30 becomes 2 * 0.1 * 30 = 6
    // metres per second.
    if (PerStep) metres = static_cast<float>(w->scale * f * Physics_Hooks().roomSpeed());
    vel(Axis) = metres;
    // Multiplying by the scale and room speed can leave the float range, so a vector that is no
    // longer finite is dropped and the old velocity stays.
    if (vel.IsValid()) b->SetLinearVelocity(vel.x, vel.y);
    return true;
}

bool GV_Speed(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    PhysicsWorld* w = Physics_CurrentWorld();
    if (!b || !w) return false;
    const double speed = Physics_Hooks().roomSpeed();
    // Each component is brought to room units per step and narrowed to float before squaring. At
    // scale 0.1 and room speed 30, a velocity of (9, 12) gives 3 and 4, so the result is 5.
    const float sx = static_cast<float>(b->body->GetLinearVelocity().x / w->scale / speed);
    const float sy = static_cast<float>(b->body->GetLinearVelocity().y / w->scale / speed);
    return Real(out, std::sqrt(static_cast<double>(sx) * sx + static_cast<double>(sy) * sy));
}

template <bool Angular> bool GV_Damping(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    return b && Real(out, Angular ? b->body->GetAngularDamping() : b->body->GetLinearDamping());
}

template <bool Angular> bool SV_Damping(CInstance* self, int, VMValue* v)
{
    PhysicsObject* b = Body(self);
    const char* name = Angular ? "phy_angular_damping" : "phy_linear_damping";
    float f;
    bool ok;
    if (!b || !SetterValue(name, v, &f, &ok)) return false;
    if (!ok) return true;
    // NaN was already turned away by SetterValue, so this comparison has only real numbers to
    // judge; zero is accepted.
    if (f < 0)
    {
        ReportRuntimeError("%s: the damping must be 0 or more", name);
        return true;
    }
    if (Angular)
        b->body->SetAngularDamping(f);
    else
        b->body->SetLinearDamping(f);
    return true;
}

// Selects the body property at compile time for GV_Flag and SV_Flag. Both treat whatever is not
// one of the first two as the enabled state, so a new flag needs its own branch in each.
enum BodyFlag
{
    FLAG_BULLET,
    FLAG_FIXED_ROTATION,
    FLAG_ACTIVE
};

template <BodyFlag Flag> bool GV_Flag(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    if (!b) return false;
    const bool on = Flag == FLAG_BULLET           ? b->body->IsBullet()
                    : Flag == FLAG_FIXED_ROTATION ? b->body->IsFixedRotation()
                                                  : b->body->IsEnabled();
    return Real(out, on ? 1 : 0);
}

template <BodyFlag Flag> bool SV_Flag(CInstance* self, int, VMValue* v)
{
    PhysicsObject* b = Body(self);
    double d;
    if (!b || !Value_GetNumber(v, &d)) return false;
    // The value is only compared, never handed to the library, so it skips SetterValue and its
    // range report. Exactly 0.5 is off, 0.6 is on, and NaN is off.
    const bool on = d > 0.5;
    if (Flag == FLAG_BULLET)
        b->body->SetBullet(on);
    else if (Flag == FLAG_FIXED_ROTATION)
        b->body->SetFixedRotation(on);
    else
        b->body->SetEnabled(on);
    return true;
}

bool GV_Mass(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    return b && Real(out, b->body->GetMass());
}

// The library's inertia already holds the mass times the squared distance of the centre.
bool GV_Inertia(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    return b && Real(out, b->body->GetInertia());
}

template <int Axis> bool GV_CentreOfMass(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    PhysicsWorld* w = Physics_CurrentWorld();
    // This is the centre of mass in world space, which can differ from the body origin that
    // phy_position_x and phy_position_y read.
    return b && w && Real(out, b->body->GetWorldCenter()(Axis) / w->scale);
}

template <b2BodyType Type> bool GV_Type(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    // Serves both type rows; a static body matches neither and reads 0 in each.
    return b && Real(out, b->body->GetType() == Type ? 1 : 0);
}

bool GV_Sleeping(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    return b && Real(out, b->body->IsAwake() ? 0 : 1);
}

template <int Axis> bool GV_Previous(CInstance* self, int, VMValue* out)
{
    PhysicsObject* b = Body(self);
    PhysicsWorld* w = Physics_CurrentWorld();
    // The previous position is kept in the body's units, so it takes the same division as the
    // current one.
    return b && w && Real(out, (Axis ? b->previousY : b->previousX) / w->scale);
}

bool GV_CollisionPoints(CInstance* self, int, VMValue* out)
{
    PhysicsWorld* w = Physics_CurrentWorld();
    // The instance is only a key for the world's lookup, so no body is asked for here.
    return self && w && Real(out, w->GetContactPointCount(self));
}

template <int Axis, bool Normal> bool GV_Contact(CInstance* self, int index, VMValue* out)
{
    PhysicsWorld* w = Physics_CurrentWorld();
    // An access without an array index is refused; any other index goes to the world, whose result
    // decides whether that contact exists.
    if (!self || !w || index == ARRAY_INDEX_NONE) return false;
    float x, y;
    const bool got =
        Normal ? w->GetContactNormal(self, index, &x, &y) : w->GetContactPoint(self, index, &x, &y);
    // x and y have no value until the lookup succeeds, so got must be tested before either is
    // read.
    return got && Real(out, Axis ? y : x);
}
} // namespace

// Template arguments of a getter and its setter must agree in each row: a mismatched pair still
// compiles but would read one axis or unit and write another.
void InitPhysicsVariables()
{
    BuiltinVariable_Register("phy_rotation", GV_Rotation, SV_Rotation);
    BuiltinVariable_Register("phy_position_x", GV_Position<0>, SV_Position<0>);
    BuiltinVariable_Register("phy_position_y", GV_Position<1>, SV_Position<1>);
    BuiltinVariable_Register("phy_angular_velocity", GV_AngularVelocity, SV_AngularVelocity);
    BuiltinVariable_Register("phy_linear_velocity_x", GV_Velocity<0, false>, SV_Velocity<0, false>);
    BuiltinVariable_Register("phy_linear_velocity_y", GV_Velocity<1, false>, SV_Velocity<1, false>);
    BuiltinVariable_Register("phy_speed_x", GV_Velocity<0, true>, SV_Velocity<0, true>);
    BuiltinVariable_Register("phy_speed_y", GV_Velocity<1, true>, SV_Velocity<1, true>);
    BuiltinVariable_Register("phy_angular_damping", GV_Damping<true>, SV_Damping<true>);
    BuiltinVariable_Register("phy_linear_damping", GV_Damping<false>, SV_Damping<false>);
    BuiltinVariable_Register("phy_bullet", GV_Flag<FLAG_BULLET>, SV_Flag<FLAG_BULLET>);
    BuiltinVariable_Register("phy_fixed_rotation", GV_Flag<FLAG_FIXED_ROTATION>,
                             SV_Flag<FLAG_FIXED_ROTATION>);
    BuiltinVariable_Register("phy_active", GV_Flag<FLAG_ACTIVE>, SV_Flag<FLAG_ACTIVE>);
    // From here on the rows pass null as the setter, since these values are derived from the body
    // or the contact.
    BuiltinVariable_Register("phy_mass", GV_Mass, nullptr);
    BuiltinVariable_Register("phy_inertia", GV_Inertia, nullptr);
    BuiltinVariable_Register("phy_com_x", GV_CentreOfMass<0>, nullptr);
    BuiltinVariable_Register("phy_com_y", GV_CentreOfMass<1>, nullptr);
    BuiltinVariable_Register("phy_speed", GV_Speed, nullptr);
    BuiltinVariable_Register("phy_dynamic", GV_Type<b2_dynamicBody>, nullptr);
    BuiltinVariable_Register("phy_kinematic", GV_Type<b2_kinematicBody>, nullptr);
    BuiltinVariable_Register("phy_sleeping", GV_Sleeping, nullptr);
    BuiltinVariable_Register("phy_position_xprevious", GV_Previous<0>, nullptr);
    BuiltinVariable_Register("phy_position_yprevious", GV_Previous<1>, nullptr);
    BuiltinVariable_Register("phy_collision_points", GV_CollisionPoints, nullptr);
    // The first argument picks the axis and the second picks the normal instead of the point.
    BuiltinVariable_Register("phy_collision_x", GV_Contact<0, false>, nullptr);
    BuiltinVariable_Register("phy_collision_y", GV_Contact<1, false>, nullptr);
    BuiltinVariable_Register("phy_col_normal_x", GV_Contact<0, true>, nullptr);
    BuiltinVariable_Register("phy_col_normal_y", GV_Contact<1, true>, nullptr);
}
