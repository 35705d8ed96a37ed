#include "physics/PhysicsJoint.h"

#include "physics/PhysicsWorld.h"

#include <map>
#include <memory>

namespace
{
std::map<int, std::unique_ptr<PhysicsJoint>>& Table()
{
    static auto* table = new std::map<int, std::unique_ptr<PhysicsJoint>>();
    return *table;
}
int NextId = 1;
} // namespace

PhysicsJoint* PhysicsJoint_Create(PhysicsWorld* world, const b2JointDef& def)
{
    auto entry = std::make_unique<PhysicsJoint>();
    entry->world = world;
    entry->joint = world->world.CreateJoint(&def);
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

PhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint)
{
    for (auto& [id, entry] : Table())
        if (entry->joint == joint) return entry.get();
    return nullptr;
}

void PhysicsJoint_Forget(const b2Joint* joint)
{
    for (auto it = Table().begin(); it != Table().end(); ++it)
        if (it->second->joint == joint)
        {
            Table().erase(it);
            return;
        }
}

bool PhysicsJoint_Delete(int id)
{
    auto it = Table().find(id);
    if (it == Table().end()) return false;
    std::unique_ptr<PhysicsJoint> entry = std::move(it->second);
    Table().erase(it);
    entry->world->world.DestroyJoint(entry->joint);
    return true;
}

void PhysicsJoint_DeleteAll()
{
    Table().clear();
}
