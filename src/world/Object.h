// Objects: the templates instances are made from. Each object has default
// flags, sprite, mask, depth, a parent, physics settings, a table of event
// handlers and two lists of the instances that belong to it. The object table,
// the parent chain with its event lookup, the per-event object lists the step
// walks and the collision pair list live here.
//
// Decisions where the behaviour was left open or unsafe: parent cycles are broken at load and
// refused by `Object_SetParent`, which moves the object's living instances from the old
// ancestors' lists to the new ones; event subtypes are bounded (collision: the object count;
// others: 0..255) and a type count above 12 rejects the file.
#pragma once

#include "data/package/GameImage.h"
#include "world/Event.h"

#include <cstdint>
#include <utility>
#include <vector>

class CInstance;

// Moves whenever handlers, parents or the object table change (Object_EventsChanged); an
// object's resolved handlers are good while they carry the current value.
extern uint64_t ObjectEventsVersion;

// Object indexes at or above this are instance ids.
constexpr int OBJECT_INDEX_LIMIT = 100000;

struct ObjectInstanceNode
{
    ObjectInstanceNode* next;
    ObjectInstanceNode* prev;
    CInstance* instance;
};

// A list of instances in the order they joined. Removing an instance that is not
// in the list leaves it unchanged.
struct ObjectInstanceList
{
    ObjectInstanceNode* head = nullptr;
    ObjectInstanceNode* tail = nullptr;
    int count = 0;

    void Append(CInstance* instance);
    void Remove(CInstance* instance);
    void Clear();
    bool Contains(const CInstance* instance) const;
};

struct ObjectShapePoint
{
    float x, y;
};

enum ObjectFlags : uint32_t
{
    OBJECT_SOLID = 1,
    OBJECT_VISIBLE = 2,
    OBJECT_PERSISTENT = 4,
};

class CObject
{
  public:
    uint32_t flags = OBJECT_VISIBLE;
    int sprite = -1;
    int depth = 0;
    int parent = -1;
    int mask = -1;
    char* name = nullptr; // owned; null when the record has none
    int index = 0;
    bool physicsEnabled = false;
    bool physicsSensor = false;
    int physicsShape = 0;
    int physicsGroup = 0;
    float physicsDensity = 0.5f;
    float physicsRestitution = 0.1f;
    float physicsLinearDamping = 0.1f;
    float physicsAngularDamping = 0.1f;
    float physicsFriction = 0.2f;
    bool physicsAwake = true;
    bool physicsKinematic = false;
    std::vector<ObjectShapePoint> shapePoints;
    CObject* parentObject = nullptr;
    std::vector<CEvent*> events[EVENT_TYPE_COUNT]; // indexed by subtype; null entries allowed
    // Collision handlers by the other object's index: kept as pairs, since the
    // index can be large and a file names only a few.
    std::vector<std::pair<int, CEvent*>> collisionEvents;
    ObjectInstanceList instances;    // own instances
    ObjectInstanceList instancesAll; // own and descendants' instances

    // A handler found up the parent chain (null when none) and the object holding it.
    struct ResolvedEvent
    {
        CEvent* event;
        int holder;
    };

    explicit CObject(int objectIndex);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    void Reset();
    // The handler slot for (type, subtype), made (null) when missing.
    CEvent*& EventSlot(int type, int subtype);
    // Fills the object from the OBJT record at recordOffset; false when the
    // record does not fit the image or breaks the format.
    bool Load(const CImageView& image, uint32_t recordOffset);
    void SetName(const char* text);
    void SetNameOwned(char* text);
    bool Compile();
    CEvent* GetEvent(int type, int subtype) const;
    CEvent* GetEventInherited(int type, int subtype) const;
    bool HasEvent(int type, int subtype) const;
    // The inherited handler for a type other than collision and a subtype below
    // EVENT_LIST_SUBTYPES. The chain is walked once per (type, subtype) and the answer kept
    // until any object's handlers or parent change (Object_EventsChanged): events are looked
    // up for every instance in every frame.
    const ResolvedEvent& Resolve(int type, int subtype) const
    {
        if (resolvedVersion == ObjectEventsVersion)
        {
            const std::vector<ResolvedEvent>& row = resolved[type];
            if (static_cast<size_t>(subtype) < row.size() &&
                row[static_cast<size_t>(subtype)].holder != UNRESOLVED)
                return row[static_cast<size_t>(subtype)];
        }
        return ResolveChain(type, subtype);
    }
    bool IsDescendantOf(int objectIndex) const;
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    void ClearInstanceLists();

  private:
    static constexpr int UNRESOLVED = -2147483647 - 1;
    const ResolvedEvent& ResolveChain(int type, int subtype) const;
    mutable std::vector<ResolvedEvent> resolved[EVENT_TYPE_COUNT];
    mutable uint64_t resolvedVersion = 0;
};

// Forgets every object's resolved handlers; called wherever handlers, parents or the object
// table change.
void Object_EventsChanged();

// The marker word set by sprite fields with bit 31 flagged.
extern uint32_t ObjectSpriteMarker;

void Object_Init();
bool Object_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& image);
// The same on the chunk at offset of the loaded game file (the loader's chunk walk).
bool Object_LoadChunk(uint32_t offset, uint32_t size);
bool Object_Prepare();
CObject* Object_Lookup(int index);
bool Object_Exists(int index);
const char* Object_GetName(int index);
int Object_Find(const char* name);
int Object_Count();
int Object_Add();
bool Object_Delete(int index);
void Object_LinkParents();
// Sets an object's parent, refusing one that would close a cycle. False when
// refused.
bool Object_SetParent(int index, int parent);
void Object_ClearAllInstanceLists();
void Object_FreeAll();
// Calls fn(object) for every object in table order.
template <typename Fn> void Object_ForEach(Fn fn);

// Table order: OBJECT_TABLE_BUCKETS buckets by index, each in the order of filing,
// so 0, 512, 1024, ..., 1, 513, ... Object_Find gives the first of equal names in it.
constexpr int OBJECT_TABLE_BUCKETS = 512;

struct ObjectTableOrder
{
    static bool Before(int a, int b)
    {
        const int bucketA = a % OBJECT_TABLE_BUCKETS, bucketB = b % OBJECT_TABLE_BUCKETS;
        return bucketA != bucketB ? bucketA < bucketB : a < b;
    }
};

// Per-event object lists (the step walks these) and the collision pairs.
constexpr int EVENT_LIST_SUBTYPES = 256;

struct EventObjectList
{
    std::vector<int> objects;
};

struct CollisionPair
{
    int a, b;
    CObject* objectA;
    CObject* objectB;
};

// The list for (type, subtype), or null when there is none.
const std::vector<int>* Object_EventList(int type, int subtype);
extern std::vector<CollisionPair> CollisionPairs;

void Object_BuildEventLists();
void Object_FreeEventLists();

template <typename Fn> void Object_ForEach(Fn fn)
{
    const int n = Object_Count();
    for (int bucket = 0; bucket < OBJECT_TABLE_BUCKETS && bucket < n; ++bucket)
        for (int i = bucket; i < n; i += OBJECT_TABLE_BUCKETS)
            if (CObject* o = Object_Lookup(i)) fn(o);
}
