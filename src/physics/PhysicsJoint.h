// Joints between the bodies of two instances, named by a run-wide id (from 1, never reused).
// An entry goes with its library joint: deleted by script, with a body it joins, or with its
// world. The library joint's user data is its entry.
//
// A gear reads the bodies of the two joints it couples at every step, and the library destroys
// neither it with them nor it with their first bodies (which the gear is not attached to): a
// gear goes first whenever one of its joints goes, so it never reads a freed joint or body.
//
// Decisions: the library asserts on bad joint values, so the creators and setters are given
// only checked values (the built-ins refuse non-finite numbers, lower limits above upper ones,
// negative forces and torques, a body joined to itself). The rope joint is a distance joint
// with minimum length 0, maximum the rope's length and no stiffness. Frequencies and damping
// ratios become the library's stiffness and damping from the bodies' masses when set.
#pragma once

#include <box2d/box2d.h>

#include <vector>

class PhysicsWorld;

// The kinds scripts make; a rope is a distance joint of the library.
enum PhysicsJointKind
{
    JOINT_DISTANCE,
    JOINT_ROPE,
    JOINT_REVOLUTE,
    JOINT_PRISMATIC,
    JOINT_PULLEY,
    JOINT_WHEEL,
    JOINT_WELD,
    JOINT_FRICTION,
    JOINT_GEAR
};

struct PhysicsJoint
{
    PhysicsWorld* world;
    b2Joint* joint;
    int id;
    PhysicsJointKind kind = JOINT_DISTANCE;
    float frequency = 0;    // distance, wheel and weld joints
    float dampingRatio = 0; // likewise
    // A gear's two coupled joints; the gears coupling this joint.
    PhysicsJoint* coupled[2] = {nullptr, nullptr};
    std::vector<PhysicsJoint*> gears;
};

// Everything a creator may take, in metres and radians, already checked by the caller.
struct PhysicsJointSettings
{
    PhysicsJointKind kind = JOINT_DISTANCE;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    bool collide = false;
    b2Vec2 anchorA{0, 0}, anchorB{0, 0}; // world anchors; the pulley's local anchors
    b2Vec2 groundA{0, 0}, groundB{0, 0};
    b2Vec2 axis{1, 0};
    float lower = 0, upper = 0;
    bool limit = false;
    bool motor = false;
    float maxMotor = 0; // torque or force
    float motorSpeed = 0;
    float frequency = 0, dampingRatio = 0;
    float ratio = 1;
    float referenceAngle = 0;
    float maxForce = 0, maxTorque = 0;
    float maxLength = 0;
    b2Joint* joint1 = nullptr;
    b2Joint* joint2 = nullptr;
};

// True when the library can gear these two joints: both revolute or prismatic, and the second
// bodies of the two (which the gear turns) dynamic and apart; the library asserts on the first
// and its destruction of a body goes wrong on the second.
bool PhysicsJoint_CanGear(b2Joint* joint1, b2Joint* joint2);
// The new joint's entry, or null when the settings do not make one (a gear over joints that
// cannot be geared).
PhysicsJoint* PhysicsJoint_Make(PhysicsWorld* world, const PhysicsJointSettings& settings);
// Selector values (see the constants phy_joint_*); selectors that do not apply read 0.
float PhysicsJoint_GetValue(const PhysicsJoint& joint, int selector, int currentUpdateSpeed);
// False when the value is out of the range the library takes (nothing is changed).
bool PhysicsJoint_SetValue(PhysicsJoint& joint, int selector, float value);
void PhysicsJoint_EnableMotor(PhysicsJoint& joint, bool on);
// Stiffness and damping of the body's soft joints follow its mass.
void PhysicsJoint_BodyMassChanged(b2Body* body);
PhysicsJoint* PhysicsJoint_Create(PhysicsWorld* world, const b2JointDef& def);
PhysicsJoint* PhysicsJoint_Find(int id);
PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Removes the entry of a joint the library is destroying (nothing when it has none).
void PhysicsJoint_Forget(const b2Joint* joint);
// Removes the entry and destroys the joint, after the gears coupling it; false when the id
// names no joint.
bool PhysicsJoint_Delete(int id);
// Deletes every joint of the body (and the gears coupling them) before the body goes.
void PhysicsJoint_DeleteBodyJoints(b2Body* body);
