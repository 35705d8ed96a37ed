// Joints between the bodies of two instances, named by a run-wide id (from 1, never reused).
// An entry goes with its library joint: deleted by script, with a body it joins, or with its
// world.
//
// Decisions: the library asserts on bad joint values, so the creators and setters are given
// only checked values (the built-ins refuse non-finite numbers, lower limits above upper ones,
// negative forces and torques, a body joined to itself). The rope joint is a distance joint
// with minimum length 0, maximum the rope's length and no stiffness. Frequencies and damping
// ratios become the library's stiffness and damping from the bodies' masses when set.
#pragma once

#include <box2d/box2d.h>

class PhysicsWorld;

struct PhysicsJoint
{
    PhysicsWorld* world;
    b2Joint* joint;
    int id;
    bool rope = false;
    float frequency = 0;    // distance, wheel and weld joints
    float dampingRatio = 0; // likewise
};

PhysicsJoint* PhysicsJoint_Create(PhysicsWorld* world, const b2JointDef& def);
PhysicsJoint* PhysicsJoint_Find(int id);
PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Removes the entry of a joint the library is destroying (nothing when it has none).
void PhysicsJoint_Forget(const b2Joint* joint);
// Removes the entry and destroys the joint; false when the id names no joint.
bool PhysicsJoint_Delete(int id);
void PhysicsJoint_DeleteAll();
