/*
 * Gives the physics layer its view of the game through one constant table of functions, and
 * manages the physics world that a room owns. WorldPhysics_Install hands the table over; from then
 * on the physics code reaches the current room, instance fields, collision pairs and events
 * through it. The room hooks look at CurrentRoom on each call, so they follow a room change and
 * answer null or 0 while there is no room. Creating or copying a world first deletes the one the
 * room already has.
 */
#include "world/WorldPhysics.h"

#include "base/Console.h"
#include "physics/PhysicsHooks.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "runtime/Code.h"
#include "runtime/CodeExecute.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/motion/InstanceMotion.h"

#include <cmath>

namespace
{
bool HasRoom()
{
    return CurrentRoom != nullptr;
}

PhysicsWorld* RoomWorld()
{
    return CurrentRoom ? CurrentRoom->physicsWorld : nullptr;
}

void SetRoomWorld(PhysicsWorld* world)
{
    if (CurrentRoom) CurrentRoom->physicsWorld = world;
}

int RoomSpeed()
{
    return CurrentRoom ? CurrentRoom->speed : 0;
}

PhysicsObject* InstanceBody(CInstance* inst)
{
    return inst->i_physicsobject;
}

void SetInstanceBody(CInstance* inst, PhysicsObject* body)
{
    inst->i_physicsobject = body;
}

void InstancePose(CInstance* inst, float* x, float* y, float* angle)
{
    *x = inst->i_x;
    *y = inst->i_y;
    *angle = inst->i_imageangle;
}

void SetInstancePose(CInstance* inst, float x, float y, float angle)
{
    inst->i_x = x;
    inst->i_y = y;
    inst->SetImageAngle(angle);
    // The coordinates are written straight to the fields, so the bounding box is marked stale
    // here; otherwise collision tests could use the old place.
    inst->i_bboxdirty = true;
}

int ObjectParent(int index)
{
    const CObject* o = Object_Lookup(index);
    // A parent index without an existing object counts as no parent, so a result other than -1 can
    // be looked up.
    if (!o || o->parent < 0 || !Object_Lookup(o->parent)) return -1;
    return o->parent;
}

int CollisionPairCount()
{
    return static_cast<int>(CollisionPairs.size());
}

void CollisionPair(int i, int* a, int* b)
{
    *a = CollisionPairs[static_cast<size_t>(i)].a;
    *b = CollisionPairs[static_cast<size_t>(i)].b;
}

void PerformCollision(CInstance* self, CInstance* other)
{
    PerformEventInstance(self, other, EVENT_COLLISION, other->i_objindex);
}

bool CollisionEventRuns(int objectIndex, int otherObjectIndex)
{
    int found;
    const CEvent* e = FindEvent(objectIndex, EVENT_COLLISION, otherObjectIndex, &found);
    const CCode* c = e ? e->code : nullptr;
    // Byte code of a text that holds no statement (a comment only) is no code at all.
    return c && (!Code_ByteCodeMode || c->m_native || c->m_byteCode || c->m_kind == CODE_CONSTANT);
}

uint64_t EventsVersion()
{
    return ObjectEventsVersion;
}

void StepPaths(PhysicsWorld* world)
{
    if (!CurrentRoom) return;
    for (CInstance* inst = CurrentRoom->active.first; inst;)
    {
        // Read before the event runs, because its code may take this instance out of the list.
        CInstance* next = inst->i_next;
        if (inst->i_pathindex >= 0)
        {
            if (Instance_StepPath(inst)) PerformEventInstance(inst, inst, EVENT_OTHER, EV_END_OF_PATH);
            // A dynamic body follows only forces; its path yields the End of Path event alone.
            PhysicsObject* body = Physics_InstanceBody(inst);
            // Pixels become world units through the scale: x = 320 at 0.1 puts the body at 32.
            if (body && body->world == world && body->body->GetType() != b2_dynamicBody)
                body->SetPosition(inst->i_x * world->scale, inst->i_y * world->scale);
        }
        inst = next;
    }
}

// The entries are matched by position, so they must follow the order in which PhysicsHooks
// declares its members.
const PhysicsHooks Hooks = {
    HasRoom,         RoomWorld,        SetRoomWorld,       RoomSpeed,    InstanceBody,
    SetInstanceBody, InstancePose,     SetInstancePose,    ObjectParent, CollisionPairCount,
    CollisionPair,   PerformCollision, CollisionEventRuns, StepPaths,    EventsVersion};
} // namespace

void WorldPhysics_Install()
{
    Physics_SetHooks(&Hooks);
}

void WorldPhysics_CreateRoomWorld(CRoom* room)
{
    WorldPhysics_DestroyRoomWorld(room);
    float scale = room->pixelsToMetres;
    // Written as !(scale > 0) so that NaN, which fails the comparison, is caught as well; isfinite
    // adds infinity.
    if (!(scale > 0) || !std::isfinite(scale))
    {
        // A damaged room must not hand the library positions that are not numbers.
        DebugConsole->Output("WARNING: room %s has no usable pixel-to-metre scale; 0.1 is used\n",
                             room->name ? room->name : "<undefined>");
        scale = 0.1f;
    }
    room->physicsWorld = new PhysicsWorld(scale, room->speed);
    room->physicsWorld->SetGravity(static_cast<float>(room->gravityX), static_cast<float>(room->gravityY));
}

void WorldPhysics_CopyRoomWorld(CRoom* room, const CRoom* templateRoom)
{
    WorldPhysics_DestroyRoomWorld(room);
    if (templateRoom->physicsWorld) room->physicsWorld = new PhysicsWorld(*templateRoom->physicsWorld);
}

void WorldPhysics_DestroyRoomWorld(CRoom* room)
{
    // Deleting null does nothing, so a room without a world may be passed; clearing the pointer
    // prevents a second delete.
    delete room->physicsWorld;
    room->physicsWorld = nullptr;
}
