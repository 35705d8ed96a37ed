/*
 * Answers the runtime's host calls from plain containers: m_instances owns the fakes, while m_room
 * holds the order in which they are found and visited. A CInstance pointer here is really a
 * FakeInstance pointer under another type, so only handles made by Add may be passed in. Objects
 * exist through their names, parents or instances, and the public lists and event fields are set
 * directly by a test.
 */
#include "support/FakeWorld.h"

#include <algorithm>
#include <cstdio>

// m_previous is declared last, so the other members are already built when the host becomes
// reachable. Worlds that nest must end in reverse order, since each puts back the host it found.
CFakeWorld::CFakeWorld() : m_previous(RuntimeHost_Install(this)) {}

CFakeWorld::~CFakeWorld()
{
    RuntimeHost_Install(m_previous);
}

CInstance* CFakeWorld::Add(int id, int objectIndex)
{
    // Each fake has its own allocation, so handles stay valid when the vector grows.
    m_instances.push_back(std::make_unique<FakeInstance>());
    FakeInstance* fake = m_instances.back().get();
    fake->id = id;
    fake->objectIndex = objectIndex;
    m_room.push_back(AsInstance(fake));
    return AsInstance(fake);
}

void CFakeWorld::Remove(CInstance* instance)
{
    m_room.erase(std::remove(m_room.begin(), m_room.end(), instance), m_room.end());
    // The handle can still be read after removal and then reports id -1.
    Fake(instance)->id = -1;
}

CInstance* CFakeWorld::FindInstance(int id)
{
    for (CInstance* instance : m_room)
        if (Fake(instance)->id == id) return instance;
    return nullptr;
}

int CFakeWorld::InstanceId(const CInstance* instance)
{
    return reinterpret_cast<const FakeInstance*>(instance)->id;
}

int CFakeWorld::InstanceObjectIndex(const CInstance* instance)
{
    return reinterpret_cast<const FakeInstance*>(instance)->objectIndex;
}

bool CFakeWorld::InstanceMarked(const CInstance* instance)
{
    return reinterpret_cast<const FakeInstance*>(instance)->marked;
}

bool CFakeWorld::InstanceDeactivated(const CInstance* instance)
{
    return reinterpret_cast<const FakeInstance*>(instance)->deactivated;
}

CVariableList* CFakeWorld::InstanceVariables(CInstance* instance)
{
    return &Fake(instance)->variables;
}

void CFakeWorld::VisitRoomInstances(InstanceVisitor visit, void* context)
{
    // The walk uses a copy, so a visitor may add or remove instances. One removed meanwhile is
    // still visited, and one added is not.
    std::vector<CInstance*> room = m_room;
    for (CInstance* instance : room)
        if (!visit(instance, context)) return;
}

bool CFakeWorld::IsA(int objectIndex, int ancestor) const
{
    // The guard ends the climb if the parents form a loop. With parents 2 -> 1 and 1 -> 0, IsA(2,
    // 0) compares 2, 1, then 0 and succeeds on the third pass.
    for (int guard = 0; guard < 64 && objectIndex >= 0; ++guard)
    {
        if (objectIndex == ancestor) return true;
        auto parent = m_parents.find(objectIndex);
        objectIndex = parent == m_parents.end() ? -1 : parent->second;
    }
    return false;
}

bool CFakeWorld::VisitObjectInstances(int objectIndex, InstanceVisitor visit, void* context)
{
    bool known = objectNames.count(objectIndex) > 0 || m_parents.count(objectIndex) > 0;
    std::vector<CInstance*> room = m_room;
    for (CInstance* instance : room)
    {
        // An instance whose object changed is left to VisitObjectChanged, so a caller using both
        // does not meet it twice.
        if (std::find(objectChanged.begin(), objectChanged.end(), instance) != objectChanged.end()) continue;
        if (IsA(Fake(instance)->objectIndex, objectIndex))
        {
            known = true;
            // The result tells whether the object exists, not whether the walk was completed, so
            // an early stop still gives true.
            if (!visit(instance, context)) return true;
        }
    }
    return known;
}

void CFakeWorld::VisitObjectChanged(InstanceVisitor visit, void* context)
{
    for (CInstance* instance : objectChanged)
        if (!visit(instance, context)) return;
}

void CFakeWorld::VisitActivationChanged(InstanceVisitor visit, void* context)
{
    for (CInstance* instance : activationChanged)
        if (!visit(instance, context)) return;
}

CCode* CFakeWorld::ScriptCode(int scriptIndex, const char** name)
{
    auto found = m_scripts.find(scriptIndex);
    if (found == m_scripts.end())
    {
        if (name) *name = nullptr;
        return nullptr;
    }
    // The name points into m_scripts and lasts until that script is added again or the world goes.
    if (name) *name = found->second.first.c_str();
    return found->second.second;
}

void CFakeWorld::EventContext(int* type, int* number, int* objectIndex, int* action)
{
    *type = eventType;
    *number = eventNumber;
    *objectIndex = eventObject;
    *action = eventAction;
}

void CFakeWorld::EventName(int type, int number, char* buffer, size_t size)
{
    if (type == 0)
        std::snprintf(buffer, size, "Create Event");
    else if (type == 3)
        std::snprintf(buffer, size, " Step Event%d", number);
    else
        std::snprintf(buffer, size, "<Unknown Event>");
}

const char* CFakeWorld::ObjectName(int objectIndex)
{
    auto found = objectNames.find(objectIndex);
    return found == objectNames.end() ? "<undefined>" : found->second.c_str();
}

const char* CFakeWorld::TimelineName(int)
{
    return "timeline0";
}
