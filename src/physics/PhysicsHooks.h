// What the physics world asks of the game world: the current room and its world, the
// instances' bodies and poses, the objects' parents and collision pairs, the collision
// events and the path stage. The world installs its hooks at start-up; until then the
// defaults below answer "no room", so a physics built-in reports and does nothing.
// Instance ids, object indexes, names and instance walks come from the runtime host.
#pragma once

#include <cstdint>

class CInstance;
class PhysicsWorld;
class PhysicsObject;

struct PhysicsHooks
{
    bool (*hasRoom)();
    PhysicsWorld* (*roomWorld)();              // the current room's world, or null
    void (*setRoomWorld)(PhysicsWorld* world); // gives a new world to the current room
    int (*roomSpeed)();
    PhysicsObject* (*instanceBody)(CInstance* instance);
    void (*setInstanceBody)(CInstance* instance, PhysicsObject* body);
    void (*instancePose)(CInstance* instance, float* x, float* y, float* imageAngle);
    // Writes x, y and image_angle back and marks the bounding box dirty.
    void (*setInstancePose)(CInstance* instance, float x, float y, float imageAngle);
    int (*objectParent)(int objectIndex); // -1 when none or no such object
    int (*collisionPairCount)();
    void (*collisionPair)(int index, int* objectA, int* objectB);
    // The collision event of self with other (event number other's object index).
    void (*performCollision)(CInstance* self, CInstance* other);
    // False when that event of an instance of objectIndex with one of otherObjectIndex would
    // do nothing (none, or code that compiled to nothing); such a run can be left out.
    bool (*collisionEventRuns)(int objectIndex, int otherObjectIndex);
    // The path stage of a physics step: instances on paths advance, non-dynamic bodies follow.
    void (*stepPaths)(PhysicsWorld* world);
    // Moves on whenever any object's events, parents or the collision pairs change, so answers
    // drawn from them can be kept until it does.
    uint64_t (*eventsVersion)();
};

const PhysicsHooks& Physics_Hooks();
// Null restores the defaults.
void Physics_SetHooks(const PhysicsHooks* hooks);

// The current room's world, or null.
inline PhysicsWorld* Physics_CurrentWorld()
{
    return Physics_Hooks().roomWorld();
}
// The instance's body when it has one that still lives in a world, else null.
PhysicsObject* Physics_InstanceBody(CInstance* instance);
