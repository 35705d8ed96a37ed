/*
 * Keeps the object table: loads object records, links parents, answers which event an object runs
 * for a type and subtype, and lists instances per object. Parent links exist twice, as an index
 * that event lookups climb and as a pointer that the instance lists climb; Object_LinkParents
 * makes the pointers from the indexes after loading. An object's instancesAll also holds its
 * descendants' instances, so parent changes and deletion must move or remove them. Changes to
 * events or parents raise ObjectEventsVersion, which drops cached answers, and
 * Object_BuildEventLists fills the per-event lists and the collision pairs.
 */
#include "world/Object.h"

#include "base/Console.h"
#include "base/NeverDestroyed.h"
#include "base/ResourceTable.h"
#include "data/package/GameImage.h"
#include "data/package/OffsetList.h"
#include "world/Instance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

uint32_t ObjectSpriteMarker = 0;
// Each object's resolved cache carries the version it was filled at; raising this number outdates
// all of them without visiting any.
uint64_t ObjectEventsVersion = 1;
std::vector<CollisionPair> CollisionPairs;

namespace
{
// The table keeps a copy of each object's name for Object_Find; CObject::SetName
// renames the filed object there too.
NeverDestroyed<CResourceTable<CObject, ObjectTableOrder>> Objects;
std::vector<int> EventLists[EVENT_TYPE_COUNT][EVENT_LIST_SUBTYPES];

// Highest subtype an object event of the file may carry for a type. Collision
// subtypes are object indexes; the others are key codes, numbers below 256.
int SubtypeLimit(int type, int objectCount)
{
    // The bound is exclusive: with 40 objects, collision subtypes 0 to 39 pass.
    return type == EVENT_COLLISION ? objectCount : EVENT_LIST_SUBTYPES;
}

bool ValidParentIndex(int p)
{
    return p >= 0 && p < OBJECT_INDEX_LIMIT;
}

// True when making `parent` the parent of `index` would close a cycle.
bool ClosesCycle(int index, int parent)
{
    // Climbs from the new parent. If 2 has parent 1 and 1 has parent 0, making 2 the parent of 0
    // climbs 2, 1, 0 and meets the index.
    int p = parent;
    for (size_t steps = 0; ValidParentIndex(p) && steps <= static_cast<size_t>(Object_Count()); ++steps)
    {
        if (p == index) return true;
        CObject* o = Object_Lookup(p);
        if (!o) return false;
        p = o->parent;
    }
    // Still on a valid index after the step bound means the chain already loops without passing
    // through index; that counts as a cycle too.
    return ValidParentIndex(p);
}
} // namespace

// ---- instance lists -------------------------------------------------------

void ObjectInstanceList::Append(CInstance* instance)
{
    auto* node = new ObjectInstanceNode{nullptr, tail, instance};
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    ++count;
}

void ObjectInstanceList::Remove(CInstance* instance)
{
    for (ObjectInstanceNode* n = head; n; n = n->next)
    {
        if (n->instance != instance) continue;
        (n->prev ? n->prev->next : head) = n->next;
        (n->next ? n->next->prev : tail) = n->prev;
        delete n;
        --count;
        return;
    }
}

void ObjectInstanceList::Clear()
{
    for (ObjectInstanceNode* n = head; n;)
    {
        ObjectInstanceNode* next = n->next;
        delete n;
        n = next;
    }
    head = tail = nullptr;
    count = 0;
}

bool ObjectInstanceList::Contains(const CInstance* instance) const
{
    for (ObjectInstanceNode* n = head; n; n = n->next)
        if (n->instance == instance) return true;
    return false;
}

// ---- CObject --------------------------------------------------------------

CObject::CObject(int objectIndex) : index(objectIndex) {}

CObject::~CObject()
{
    Reset();
    ClearInstanceLists();
    std::free(name);
}

void Object_EventsChanged()
{
    ++ObjectEventsVersion;
}

// Frees the events and empties the object, but does not take its instances out of the ancestors'
// lists; Object_Delete does that before it deletes. The name goes too, in the table as well, which
// is why Object_LoadChunk sets it after Load.
void CObject::Reset()
{
    Object_EventsChanged();
    sprite = -1;
    parent = -1;
    mask = -1;
    SetName(nullptr);
    flags = OBJECT_VISIBLE;
    depth = 0;
    parentObject = nullptr;
    for (auto& row : events)
    {
        for (CEvent* e : row)
            delete e;
        row.clear();
    }
    for (auto& entry : collisionEvents)
        delete entry.second;
    collisionEvents.clear();
    instances.Clear();
    instancesAll.Clear();
}

// Reads a record whose fixed part is 32 bytes, then from version 6 a physics part up to byte 68,
// from version 9 up to 80, then 8 bytes per shape point, then the event table. The name offset at
// rec is read by the caller. On false the object is left half filled.
bool CObject::Load(const CImageView& img, uint32_t rec)
{
    Reset();
    int32_t spr, visible, solid, dep, persistent, par, msk;
    if (!img.I32(rec + 4, spr) || !img.I32(rec + 8, visible) || !img.I32(rec + 12, solid) ||
        !img.I32(rec + 16, dep) || !img.I32(rec + 20, persistent) || !img.I32(rec + 24, par) ||
        !img.I32(rec + 28, msk))
        return false;
    uint32_t uspr = static_cast<uint32_t>(spr);
    // With bits 28 to 30 clear the value is an index that may carry a mark in the top bit:
    // 0x80000005 sets the mark and gives sprite 5. A value of -1 has those bits set and stays -1.
    if ((uspr & 0x70000000u) == 0)
    {
        ObjectSpriteMarker |= uspr & 0x80000000u;
        uspr &= 0x7FFFFFFFu;
    }
    sprite = static_cast<int>(uspr);
    flags = (visible ? uint32_t{OBJECT_VISIBLE} : 0u) | (solid ? uint32_t{OBJECT_SOLID} : 0u) |
            (persistent ? uint32_t{OBJECT_PERSISTENT} : 0u);
    depth = dep;
    parent = par;
    mask = msk;
    Object_EventsChanged();

    uint64_t tableAt = static_cast<uint64_t>(rec) + 32;
    shapePoints.clear();
    physicsEnabled = false;
    if (img.version >= 6)
    {
        int32_t en, sensor, shape, group, count;
        float density, restitution, lin, ang;
        if (!img.I32(rec + 32, en) || !img.I32(rec + 36, sensor) || !img.I32(rec + 40, shape) ||
            !img.F32(rec + 44, density) || !img.F32(rec + 48, restitution) || !img.I32(rec + 52, group) ||
            !img.F32(rec + 56, lin) || !img.F32(rec + 60, ang) || !img.I32(rec + 64, count))
            return false;
        physicsEnabled = en != 0;
        physicsSensor = sensor != 0;
        physicsShape = shape;
        physicsDensity = density;
        physicsRestitution = restitution;
        physicsGroup = group;
        physicsLinearDamping = lin;
        physicsAngularDamping = ang;
        uint64_t pointsAt = static_cast<uint64_t>(rec) + 68;
        // Values for versions 6 to 8, whose records lack these three fields.
        physicsFriction = 0.2f;
        physicsAwake = true;
        physicsKinematic = false;
        if (img.version >= 9)
        {
            int32_t awake, kinematic;
            if (!img.F32(rec + 68, physicsFriction) || !img.I32(rec + 72, awake) ||
                !img.I32(rec + 76, kinematic))
                return false;
            physicsAwake = awake != 0;
            physicsKinematic = kinematic != 0;
            pointsAt = static_cast<uint64_t>(rec) + 80;
        }
        // Checked before the resize, so a damaged count cannot ask for a huge array, and the reads
        // in the loop need no test of their own.
        if (count < 0 || !img.Has(pointsAt, static_cast<uint64_t>(count) * 8)) return false;
        shapePoints.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            img.F32(pointsAt + 8ull * i, shapePoints[i].x);
            img.F32(pointsAt + 8ull * i + 4, shapePoints[i].y);
        }
        tableAt = pointsAt + 8ull * static_cast<uint64_t>(count);
    }

    uint32_t typeCount;
    if (!img.U32(tableAt, typeCount)) return false;
    if (typeCount > EVENT_TYPE_COUNT)
    {
        DebugConsole->Output("Object %d has %u event types; at most %d are allowed\n", index, typeCount,
                             EVENT_TYPE_COUNT);
        return false;
    }
    for (uint32_t t = 0; t < typeCount; ++t)
    {
        uint32_t listAt, n;
        if (!img.U32(tableAt + 4 + 4ull * t, listAt)) return false;
        if (listAt == 0) continue;
        // The whole offset array is checked against the image here, in 64 bits, so the read of
        // entryAt below goes without a test.
        if (!img.U32(listAt, n) || !img.Has(listAt + 4ull, 4ull * n)) return false;
        for (uint32_t k = 0; k < n; ++k)
        {
            uint32_t entryAt = 0;
            int32_t subtype;
            img.U32(listAt + 4ull + 4ull * k, entryAt);
            if (entryAt == 0) continue; // no entry
            if (!img.I32(entryAt, subtype)) return false;
            if (subtype < 0 || subtype >= SubtypeLimit(static_cast<int>(t), Object_Count()))
            {
                DebugConsole->Output("Object %d has an event %u with subtype %d out of range\n", index, t,
                                     subtype);
                return false;
            }
            CEvent*& slot = EventSlot(static_cast<int>(t), subtype);
            if (!slot) slot = new CEvent();
            if (!slot->Load(img, entryAt + 4)) return false;
        }
    }
    return true;
}

// Finds or makes the slot; a new one holds null. The reference points into a vector, so a later
// call that adds a slot can invalidate it. The version is raised before the caller writes, so the
// slot must be filled before anyone resolves this event again. Type and subtype are not checked.
CEvent*& CObject::EventSlot(int type, int subtype)
{
    Object_EventsChanged();
    if (type == EVENT_COLLISION)
    {
        for (auto& entry : collisionEvents)
            if (entry.first == subtype) return entry.second;
        collisionEvents.emplace_back(subtype, nullptr);
        return collisionEvents.back().second;
    }
    auto& row = events[type];
    if (static_cast<size_t>(subtype) >= row.size()) row.resize(static_cast<size_t>(subtype) + 1, nullptr);
    return row[static_cast<size_t>(subtype)];
}

// Empty text is stored as null. The old name is freed first, so text must not point into it. The
// table is told when this object is the one filed under index, not while it is unfiled or already
// released.
void CObject::SetName(const char* text)
{
    std::free(name);
    name = (text && *text) ? strdup(text) : nullptr;
    if (Object_Lookup(index) == this) Objects->Rename(index, name);
}

// Takes over a malloc'd string, which is later freed with free; an empty one is kept as it is,
// unlike in SetName.
void CObject::SetNameOwned(char* text)
{
    std::free(name);
    name = text;
    if (Object_Lookup(index) == this) Objects->Rename(index, name);
}

bool CObject::Compile()
{
    // In type order, and collisions by the other object's index, so the first
    // failure reported is the first event of the table.
    std::vector<std::pair<int, CEvent*>> collisions(collisionEvents);
    std::stable_sort(collisions.begin(), collisions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int t = 0; t < EVENT_TYPE_COUNT; ++t)
    {
        if (t == EVENT_COLLISION)
        {
            for (auto& entry : collisions)
            {
                if (!entry.second) continue;
                // Set before each compile so that the globals name the event at hand;
                // Object_Prepare has set the object.
                CurrentEventType = EVENT_COLLISION;
                CurrentEventNumber = entry.first;
                if (!entry.second->Compile()) return false;
            }
            continue;
        }
        for (size_t s = 0; s < events[t].size(); ++s)
        {
            if (!events[t][s]) continue;
            CurrentEventType = t;
            CurrentEventNumber = static_cast<int>(s);
            if (!events[t][s]->Compile()) return false;
        }
    }
    return true;
}

// Looks at this object's own events. One that exists but is not present answers null, so the chain
// walks go on to the parent's.
CEvent* CObject::GetEvent(int type, int subtype) const
{
    if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0) return nullptr;
    if (type == EVENT_COLLISION)
    {
        for (const auto& entry : collisionEvents)
            if (entry.first == subtype)
                return (entry.second && entry.second->IsPresent()) ? entry.second : nullptr;
        return nullptr;
    }
    const auto& row = events[type];
    if (static_cast<size_t>(subtype) >= row.size()) return nullptr;
    CEvent* e = row[subtype];
    return (e && e->IsPresent()) ? e : nullptr;
}

namespace
{
// Walks the chain from `o` by parent index; parents are checked at link time,
// and the step bound keeps a chain edited behind our back finite.
template <typename Fn> CObject* WalkChain(const CObject* o, Fn matches)
{
    for (size_t steps = 0; o && steps <= static_cast<size_t>(Object_Count()); ++steps)
    {
        if (matches(o)) return const_cast<CObject*>(o);
        if (o->parent < 0) break;
        o = Object_Lookup(o->parent);
    }
    return nullptr;
}
} // namespace

// For a collision the other object's ancestors are tried after its own index, nearest first. If 5
// has an event against 2, and 9 has parent 2, then 5 asked for 9 finds nothing under 9 and goes on
// to 2. This object's whole chain is searched for one index before the next is tried.
CEvent* CObject::GetEventInherited(int type, int subtype) const
{
    CObject* holder =
        WalkChain(this, [&](const CObject* o) { return o->GetEvent(type, subtype) != nullptr; });
    if (holder) return holder->GetEvent(type, subtype);
    if (type != EVENT_COLLISION) return nullptr;
    const CObject* otherObj = Object_Lookup(subtype);
    if (!otherObj) return nullptr;
    const CObject* a = otherObj->parent >= 0 ? Object_Lookup(otherObj->parent) : nullptr;
    for (size_t steps = 0; a && steps <= static_cast<size_t>(Object_Count()); ++steps)
    {
        int ai = a->index;
        holder =
            WalkChain(this, [&](const CObject* o) { return o->GetEvent(EVENT_COLLISION, ai) != nullptr; });
        if (holder) return holder->GetEvent(EVENT_COLLISION, ai);
        a = a->parent >= 0 ? Object_Lookup(a->parent) : nullptr;
    }
    return nullptr;
}

// Answers from a cache filled on first use. The reference holds until the row grows or the version
// changes.
const CObject::ResolvedEvent& CObject::ResolveChain(int type, int subtype) const
{
    if (resolvedVersion != ObjectEventsVersion)
    {
        for (auto& row : resolved)
            row.clear();
        resolvedVersion = ObjectEventsVersion;
    }
    auto& row = resolved[type];
    if (static_cast<size_t>(subtype) >= row.size())
        row.resize(static_cast<size_t>(subtype) + 1, ResolvedEvent{nullptr, UNRESOLVED});
    ResolvedEvent& r = row[static_cast<size_t>(subtype)];
    // UNRESOLVED means not looked up yet. A failed search is stored too, as a null event with this
    // object's own index, so it is not walked again.
    if (r.holder == UNRESOLVED)
    {
        const CObject* holder =
            WalkChain(this, [&](const CObject* o) { return o->GetEvent(type, subtype) != nullptr; });
        r = holder ? ResolvedEvent{holder->GetEvent(type, subtype), holder->index}
                   : ResolvedEvent{nullptr, index};
    }
    return r;
}

// Types and subtypes in range go through Resolve; collisions and larger numbers walk the chain
// every time. A collision is matched by exact index here, without the other object's ancestors
// that GetEventInherited tries.
bool CObject::HasEvent(int type, int subtype) const
{
    if (type >= 0 && type < EVENT_TYPE_COUNT && type != EVENT_COLLISION && subtype >= 0 &&
        subtype < EVENT_LIST_SUBTYPES)
        return Resolve(type, subtype).event != nullptr;
    return WalkChain(this, [&](const CObject* o) { return o->GetEvent(type, subtype) != nullptr; }) !=
           nullptr;
}

// Starts at the parent, so an object does not count as its own descendant.
bool CObject::IsDescendantOf(int objectIndex) const
{
    const CObject* o = parent >= 0 ? Object_Lookup(parent) : nullptr;
    return WalkChain(o, [&](const CObject* x) { return x->index == objectIndex; }) != nullptr;
}

// Also enters the instance in instancesAll here and up the parentObject chain, so parents must be
// linked first. RemoveInstance has to meet the same chain, or an ancestor keeps a stale pointer.
void CObject::AddInstance(CInstance* instance)
{
    instances.Append(instance);
    size_t steps = 0;
    for (CObject* o = this; o && steps <= static_cast<size_t>(Object_Count()); o = o->parentObject, ++steps)
        o->instancesAll.Append(instance);
}

void CObject::RemoveInstance(CInstance* instance)
{
    instances.Remove(instance);
    size_t steps = 0;
    for (CObject* o = this; o && steps <= static_cast<size_t>(Object_Count()); o = o->parentObject, ++steps)
        o->instancesAll.Remove(instance);
}

void CObject::ClearInstanceLists()
{
    instances.Clear();
    instancesAll.Clear();
}

// ---- the object table -----------------------------------------------------

void Object_Init()
{
    Object_FreeAll();
}

bool Object_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& img)
{
    const bool ok = OffsetList_Walk(
        img, img.OffsetOf(data), size,
        {.listDamage = "OBJT chunk is malformed\n",
         .maxCount = OBJECT_INDEX_LIMIT,
         .discard = Object_FreeAll},
        // The count is known before the records load: collision subtypes are checked against it.
        [](uint32_t count) { Objects->Reset(static_cast<int>(count)); },
        [&](uint32_t i, uint32_t rec) -> const char*
        {
            auto* o = new CObject(static_cast<int>(i));
            Objects->Set(static_cast<int>(i), o, nullptr);
            uint32_t nameAt;
            // A name offset of 0 is an object without a name; one that names no text is damage.
            if (!img.U32(rec, nameAt) || (nameAt != 0 && !img.Text(nameAt)) || !o->Load(img, rec))
                return "OBJT record %u is malformed\n";
            o->SetName(img.Text(nameAt));
            return nullptr;
        });
    if (!ok) return false;
    // Done after the last record because a parent may have a higher index than its child.
    Object_LinkParents();
    return true;
}

bool Object_Prepare()
{
    DebugConsole->Output("Preparing %d objects:\n", Object_Count());
    bool ok = true;
    Object_ForEach(
        [&](CObject* o)
        {
            // The walk goes on after a failure, but the remaining objects are not compiled.
            if (!ok) return;
            DebugConsole->Output("\tObjects %d: %s\n", o->index, o->name ? o->name : "");
            CurrentEventObject = o->index;
            if (!o->Compile()) ok = false;
        });
    if (!ok) return false;
    Object_LinkParents();
    return true;
}

CObject* Object_Lookup(int index)
{
    return Objects->Get(index);
}

bool Object_Exists(int index)
{
    return Objects->Exists(index);
}

const char* Object_GetName(int index)
{
    CObject* o = Object_Lookup(index);
    if (!o) return "<undefined>";
    return o->name ? o->name : "";
}

int Object_Find(const char* name)
{
    return Objects->Find(name);
}

int Object_Count()
{
    return Objects->Count();
}

// With 12 objects the new one gets index 12 and the name __newobject12. It is named after filing
// so that the table learns the name.
int Object_Add()
{
    Object_EventsChanged();
    const int n = Object_Count();
    auto* o = new CObject(n);
    Objects->Add(o, nullptr);
    o->SetName(("__newobject" + std::to_string(n)).c_str());
    return n;
}

bool Object_Delete(int index)
{
    Object_EventsChanged();
    // Release takes the object out of the table and hands it over for the delete below. A missing
    // object counts as deleted.
    CObject* o = Objects->Release(index);
    if (!o) return true;
    // Children lose the pointer but keep the parent index; event walks end there because the
    // lookup finds no object.
    for (int i = 0; i < Object_Count(); ++i)
        if (CObject* other = Object_Lookup(i); other && other->parentObject == o)
            other->parentObject = nullptr;
    // The ancestors forget the instances they knew through it, and its own
    // instances stay in the room without an object: no pointer is left to it.
    size_t steps = 0;
    for (CObject* a = o->parentObject; a && steps <= static_cast<size_t>(Object_Count());
         a = a->parentObject, ++steps)
        for (ObjectInstanceNode* n = o->instancesAll.head; n; n = n->next)
            a->instancesAll.Remove(n->instance);
    for (ObjectInstanceNode* n = o->instances.head; n; n = n->next)
        if (n->instance->i_object == o) n->instance->i_object = nullptr;
    // Instances in this list may still refer to the object in either field, and both must be
    // cleared before the delete.
    for (int i = 0; i < ObjectChangedList.Count(); ++i)
    {
        CInstance* inst = ObjectChangedList[i];
        if (inst->i_object == o) inst->i_object = nullptr;
        if (inst->i_previousobject == o) inst->i_previousobject = nullptr;
    }
    delete o;
    return true;
}

void Object_LinkParents()
{
    Object_EventsChanged();
    // Goes by rising index, and a cut shows in the later checks: with 0 and 1 as each other's
    // parent, 0 loses its parent and 1 then links to 0.
    for (int i = 0; i < Object_Count(); ++i)
    {
        CObject* o = Object_Lookup(i);
        if (!o || !ValidParentIndex(o->parent)) continue;
        if (ClosesCycle(o->index, o->parent))
        {
            DebugConsole->Output("Object %d: parent %d makes a parent cycle; parent removed\n", o->index,
                                 o->parent);
            o->parent = -1;
            o->parentObject = nullptr;
            continue;
        }
        if (CObject* p = Object_Lookup(o->parent)) o->parentObject = p;
    }
}

// Refuses a missing object and a parent that would close a cycle, which includes the object
// itself. An index out of range, such as -1, detaches it.
bool Object_SetParent(int index, int parent)
{
    Object_EventsChanged();
    CObject* o = Object_Lookup(index);
    if (!o) return false;
    if (ValidParentIndex(parent) && ClosesCycle(index, parent)) return false;
    CObject* newParent = ValidParentIndex(parent) ? Object_Lookup(parent) : nullptr;
    o->parent = parent;
    if (newParent == o->parentObject) return true;
    // Every ancestor lists the instances of the object and its descendants, and
    // an instance leaves the lists of the chain it has when it goes: move them
    // over now, or the old ancestors keep instances that are later freed.
    size_t steps = 0;
    for (CObject* a = o->parentObject; a && steps <= static_cast<size_t>(Object_Count());
         a = a->parentObject, ++steps)
        for (ObjectInstanceNode* n = o->instancesAll.head; n; n = n->next)
            a->instancesAll.Remove(n->instance);
    o->parentObject = newParent;
    steps = 0;
    // Ancestors shared by both chains lost these instances above and get them back at the end of
    // their lists.
    for (CObject* a = newParent; a && steps <= static_cast<size_t>(Object_Count());
         a = a->parentObject, ++steps)
        for (ObjectInstanceNode* n = o->instancesAll.head; n; n = n->next)
            a->instancesAll.Append(n->instance);
    return true;
}

void Object_ClearAllInstanceLists()
{
    for (int i = 0; i < Object_Count(); ++i)
        if (CObject* o = Object_Lookup(i)) o->ClearInstanceLists();
}

void Object_FreeAll()
{
    Object_EventsChanged();
    Objects->Clear();
}

// ---- event object lists ---------------------------------------------------

const std::vector<int>* Object_EventList(int type, int subtype)
{
    if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype >= EVENT_LIST_SUBTYPES) return nullptr;
    return &EventLists[type][subtype];
}

void Object_FreeEventLists()
{
    for (auto& row : EventLists)
        for (auto& list : row)
        {
            list.clear();
            list.shrink_to_fit();
        }
    CollisionPairs.clear();
    CollisionPairs.shrink_to_fit();
}

void Object_BuildEventLists()
{
    for (auto& row : EventLists)
        for (auto& list : row)
            list.clear();
    CollisionPairs.clear();
    // The pairs are made again: answers drawn from them go.
    Object_EventsChanged();

    // Subtypes run from 0 to one below the count given, so 13 covers 0 to 12. An object that
    // inherits the event is listed itself, as is the ancestor that holds it.
    auto build = [](int type, int subtypes)
    {
        for (int s = 0; s < subtypes; ++s)
            for (int i = 0; i < Object_Count(); ++i)
                if (CObject* o = Object_Lookup(i); o && o->GetEventInherited(type, s))
                    EventLists[type][s].push_back(o->index);
    };
    build(EVENT_CREATE, 1);
    build(EVENT_DESTROY, 1);
    build(EVENT_DRAW, 1);
    build(EVENT_ALARM, 13);
    build(EVENT_STEP, 17);
    build(EVENT_KEYBOARD, 129);
    build(EVENT_MOUSE, 129);
    build(EVENT_OTHER, 129);
    build(EVENT_KEYPRESS, 129);
    build(EVENT_KEYRELEASE, 129);

    // Tries the pairs in both orders but keeps one entry for two objects. If 3 and 7 both have an
    // event for the other, 3, 7 is stored first and 7 finds it already there. If 7 alone has one,
    // the entry is 7, 3, so the first member is one that answers.
    for (int i = 0; i < Object_Count(); ++i)
    {
        CObject* a = Object_Lookup(i);
        if (!a) continue;
        for (int b = 0; b < Object_Count(); ++b)
        {
            if (!a->GetEventInherited(EVENT_COLLISION, b)) continue;
            int lo = a->index < b ? a->index : b, hi = a->index < b ? b : a->index;
            bool seen = false;
            for (const CollisionPair& p : CollisionPairs)
            {
                int plo = p.a < p.b ? p.a : p.b, phi = p.a < p.b ? p.b : p.a;
                if (plo == lo && phi == hi)
                {
                    seen = true;
                    break;
                }
            }
            // The second pointer is null when the event names an index with no object.
            if (!seen) CollisionPairs.push_back({a->index, b, a, Object_Lookup(b)});
        }
    }
}

// The other overload goes to GameData_ReadChunk as the callback that receives the bytes.
bool Object_LoadChunk(uint32_t offset, uint32_t size)
{
    return GameData_ReadChunk(offset, size, Object_LoadChunk);
}
