/*
 * Holds the one active table of callbacks through which physics code reaches the game world.
 * Physics_SetHooks copies a whole table into it, so the caller's own need not stay alive, and
 * Physics_InstanceBody calls through it.
 */
#include "physics/PhysicsHooks.h"

#include "physics/PhysicsObject.h"

namespace
{
bool NoRoom()
{
    return false;
}
PhysicsWorld* NoWorld()
{
    return nullptr;
}
void SetNoWorld(PhysicsWorld*) {}
int NoSpeed()
{
    return 0;
}
PhysicsObject* NoBody(CInstance*)
{
    return nullptr;
}
void SetNoBody(CInstance*, PhysicsObject*) {}
void NoPose(CInstance*, float* x, float* y, float* angle)
{
    *x = *y = *angle = 0;
}
void SetNoPose(CInstance*, float, float, float) {}
int NoParent(int)
{
    return -1;
}
int NoPairs()
{
    return 0;
}
void NoPair(int, int* a, int* b)
{
    *a = *b = -1;
}
void NoCollision(CInstance*, CInstance*) {}
bool CollisionMayRun(int, int)
{
    return true;
}
void NoPaths(PhysicsWorld*) {}
uint64_t NoEventsVersion()
{
    return 0;
}

// Filled by position, so the order must follow the fields of PhysicsHooks.
const PhysicsHooks Defaults = {NoRoom,    NoWorld,     SetNoWorld,      NoSpeed,  NoBody,
                               SetNoBody, NoPose,      SetNoPose,       NoParent, NoPairs,
                               NoPair,    NoCollision, CollisionMayRun, NoPaths,  NoEventsVersion};
PhysicsHooks Installed = Defaults;
} // namespace

const PhysicsHooks& Physics_Hooks()
{
    return Installed;
}

void Physics_SetHooks(const PhysicsHooks* hooks)
{
    Installed = hooks ? *hooks : Defaults;
}

PhysicsObject* Physics_InstanceBody(CInstance* instance)
{
    if (!instance) return nullptr;
    PhysicsObject* body = Installed.instanceBody(instance);
    // An object whose library body is null counts as having none, which spares callers that second
    // test.
    return body && body->body ? body : nullptr;
}
