// Instances: the live copies of objects in the current room. The record, its
// construction, the setters that keep the bounding box honest, copying and
// object change, the id hash, the pass stamp and the pending-change lists.
//
// An instance records the room list it was last linked into (`i_roomlist`): while an activation
// is pending it still sits in the deactivated list though `with` reaches it, so pending depth
// and object changes re-sort only instances really in the current room's active list. Destroying
// a `CInstance` takes it out of every pending list (temporary instances of creation and library
// code never pass the room's removal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CObject;
class CCode;
class CVariableList;
class CRoom;
class PhysicsObject;
class CSkeletonInstance;
struct RoomInstanceList;

struct InstanceBBox
{
    int left, top, right, bottom;
};

// Instances marked and not yet freed.
extern int MarkedInstanceCount;

class CInstance
{
  public:
    // What every frame's walks read (the step stages, motion, the depth-ordered drawing)
    // comes first, so a walk over many instances touches few cache lines of each.
    CInstance* i_next;
    CInstance* i_prev;
    CObject* i_object;
    int64_t i_createstamp;
    bool i_bboxdirty;
    bool i_visible;
    bool i_solid;
    bool i_persistent;
    bool i_marked;
    bool i_deactivated;
    bool i_timelinerunning;
    bool i_precise;
    int i_id;
    int i_objindex;
    int i_spriteindex;
    int i_pathindex;
    int i_timelineindex;
    float i_depth;
    float i_x, i_y;
    float i_xprevious, i_yprevious;
    float i_hspeed, i_vspeed;
    float i_friction;
    float i_gravity;
    float i_imageindex;
    float i_imagespeed;
    float i_imagescalex, i_imagescaley;
    float i_imageangle;
    float i_imagealpha;
    int i_imageblend;
    float i_pathposition;
    float i_pathpositionprevious;

    bool i_destroydone;
    bool i_carriedover;
    bool i_createdone;
    bool i_timelineloop;
    bool i_outside;
    PhysicsObject* i_physicsobject;
    CSkeletonInstance* i_skeleton;
    int i_maskindex;
    float i_xstart, i_ystart;
    float i_direction;
    float i_speed;
    float i_gravitydir;
    InstanceBBox i_bbox;
    int i_timer[12];
    CVariableList* i_variables;
    float i_pathspeed;
    float i_pathscale;
    float i_pathorientation;
    int i_pathend;
    float i_pathxstart, i_pathystart;
    float i_timelinepositionprevious;
    float i_timelineposition;
    float i_timelinespeed;
    CCode* i_creationcode;
    CObject* i_previousobject;
    // The room list (active or deactivated) the instance was last linked into, or
    // null: its flag alone does not tell while an activation is pending.
    RoomInstanceList* i_roomlist;
    float i_depthsorted;

    // Neither enters a room list nor the id hash: the caller does.
    CInstance(float x, float y, int id, int objectIndex, bool addToLists);
    ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    void SetObjectIndex(int index, bool addToLists);
    void SetSpriteIndex(int index);
    void SetMaskIndex(int index);
    void SetImageXScale(float v);
    void SetImageYScale(float v);
    void SetImageAngle(float v);
    void SetPosition(float x, float y);
    int GetAlarm(int n) const { return static_cast<unsigned>(n) < 12 ? i_timer[n] : -1; }
    void SetAlarm(int n, int v)
    {
        if (static_cast<unsigned>(n) < 12) i_timer[n] = v;
    }
    void SetPathPosition(float v);
    void SetPathPositionPrevious(float v);
    void SetPathSpeed(float v) { i_pathspeed = v; }
    int GetImageNumber() const;
    CSkeletonInstance* GetSkeleton();
    void CopyFrom(const CInstance* other, bool addToLists);
    void ChangeObject(int objectIndex);
    void ApplyObjectChange();
    void CreatePhysicsBody(CRoom* room);
    void RecreatePhysicsBody(CRoom* room);
    void SetId(int id, bool rehash);
    // Bounding box, recomputed when marked dirty.
    void ComputeBoundingBox();
    const InstanceBBox& GetBBox()
    {
        if (i_bboxdirty) ComputeBoundingBox();
        return i_bbox;
    }
    // Motion coupling.
    void SetHspeed(float v);
    void SetVspeed(float v);
    void SetDirection(float v);
    void SetSpeed(float v);
    // Marks the instance destroyed; the room frees it at the step's end. Counted
    // (MarkedInstanceCount), so a step that destroyed nothing skips the walk.
    void Mark();
    // Valid for queries and events: neither destroyed nor deactivated.
    bool IsValid() const { return !i_marked && !i_deactivated; }
    // Linked into the current room's active list and not deactivated: the
    // instances a pending depth or object change re-sorts.
    bool SortsInCurrentRoom() const;
};

// Every dispatch pass reads this and increments it when it begins; instances
// record the value current when they were made.
extern int64_t EventPassStamp;

// Takes a pass stamp: returns the value before the increment.
inline int64_t EventPass_Begin()
{
    return EventPassStamp++;
}

// Id of the last instance made; the next one takes this plus one.
int Instance_NextId();

// The instance id hash: every live instance of the current room.
void InstanceIdHash_Add(CInstance* instance);
void InstanceIdHash_Remove(CInstance* instance);
void InstanceIdHash_DestroyAll();
CInstance* Instance_Lookup(int id);

// An array of instance pointers that appends only when the instance is not
// already present. Removal keeps the order of the rest.
class PendingInstanceList
{
  public:
    PendingInstanceList() { items.reserve(32); }
    int Add(CInstance* instance);
    void Remove(CInstance* instance);
    void Clear() { items.clear(); }
    bool Empty() const { return items.empty(); }
    int Count() const { return static_cast<int>(items.size()); }
    CInstance* operator[](int i) const { return items[static_cast<size_t>(i)]; }

    std::vector<CInstance*> items;
};

extern PendingInstanceList DepthChangedList;
extern PendingInstanceList ObjectChangedList;
extern PendingInstanceList ActivationChangedList;

// Takes the instance out of every pending list (before it is destroyed).
void PendingLists_Remove(CInstance* instance);

// Counts every change of any room's instance list, so a position cached in
// one can be trusted while the count stands.
extern uint64_t RoomInstanceListChanges;

// The room's doubly linked active list, in ascending depth.
struct RoomInstanceList
{
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int count = 0;

    void InsertByDepth(CInstance* instance);
    void Append(CInstance* instance);
    // Leaves the instance's own links (and its i_roomlist) as they were.
    void Unlink(CInstance* instance);
};
