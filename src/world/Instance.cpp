/*
 * Creates, copies, changes and destroys instances, and keeps the structures that point at them in
 * step: the id buckets, the pending lists, the depth-ordered room lists and each object's own
 * lists. A change of object takes effect in two stages: ChangeObject switches the fields at once
 * and queues the instance, and ApplyObjectChange later moves it between lists. The destructor
 * takes an instance out of the pending and object lists but not out of the id buckets or a room
 * list, so those must let go of it separately.
 */
#include "world/Instance.h"

#include "physics/PhysicsFixture.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "runtime/RuntimeError.h"
#include "runtime/VariableList.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/SkeletonHooks.h"
#include "assets/Sprite.h"
#include "assets/skeleton/SkeletonSprite.h"

#include <algorithm>
#include <cmath>
#include <string>

// Each new instance copies the current value into i_createstamp.
int64_t EventPassStamp = 0;
// Goes up on every insert, append and unlink in any room list, so a differing value tells that
// some list has changed.
uint64_t RoomInstanceListChanges = 0;
// The three lists hold plain pointers and own nothing. The destructor removes an instance from all
// of them, so no entry outlives its instance.
PendingInstanceList DepthChangedList;
PendingInstanceList ObjectChangedList;
PendingInstanceList ActivationChangedList;

namespace
{
// Must stay a power of two, because BucketOf masks with this value minus 1. Ids 488 and 1000 both
// land in bucket 488; the unsigned cast puts -1 in bucket 511.
constexpr int ID_HASH_BUCKETS = 512;
// Nodes are appended at the tail of their bucket, so a lookup finds the oldest
// entry of an id first.
std::vector<CInstance*> IdBuckets[ID_HASH_BUCKETS];

std::vector<CInstance*>& BucketOf(int id)
{
    return IdBuckets[static_cast<unsigned>(id) & (ID_HASH_BUCKETS - 1)];
}
} // namespace

int Instance_NextId()
{
    // The counter holds the last id handed out, not the next free one: after 100 it gives 101 and
    // stores 101.
    int id = Room_GetLastInstanceId() + 1;
    Room_SetLastInstanceId(id);
    return id;
}

void InstanceIdHash_Add(CInstance* instance)
{
    // There is no check for duplicates. An instance may be in the buckets only once, since
    // InstanceIdHash_DestroyAll deletes every entry it finds.
    BucketOf(instance->i_id).push_back(instance);
}

void InstanceIdHash_Remove(CInstance* instance)
{
    // The bucket is chosen from the current i_id, so this must run before the id changes; with a
    // new id it would search the wrong bucket and remove nothing.
    auto& b = BucketOf(instance->i_id);
    auto it = std::find(b.begin(), b.end(), instance);
    if (it != b.end()) b.erase(it);
}

void InstanceIdHash_DestroyAll()
{
    for (auto& b : IdBuckets)
    {
        // The bucket is emptied into a local list before anything is deleted, so a lookup made
        // during a destructor cannot find the instances of this bucket, and the loop does not
        // depend on the bucket staying unchanged.
        std::vector<CInstance*> doomed;
        doomed.swap(b);
        for (CInstance* inst : doomed)
        {
            PendingLists_Remove(inst);
            delete inst;
        }
    }
}

CInstance* Instance_Lookup(int id)
{
    for (CInstance* inst : BucketOf(id))
        if (inst->i_id == id) return inst;
    return nullptr;
}

// ---- pending lists --------------------------------------------------------

int PendingInstanceList::Add(CInstance* instance)
{
    // An instance is queued once; adding it again returns its existing position.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == instance) return static_cast<int>(i);
    items.push_back(instance);
    return static_cast<int>(items.size()) - 1;
}

void PendingInstanceList::Remove(CInstance* instance)
{
    // Later entries move down to close the gap, so positions returned by Add before this call may
    // no longer be right.
    items.erase(std::remove(items.begin(), items.end(), instance), items.end());
}

void PendingLists_Remove(CInstance* instance)
{
    DepthChangedList.Remove(instance);
    ObjectChangedList.Remove(instance);
    ActivationChangedList.Remove(instance);
}

// ---- room instance lists --------------------------------------------------

void RoomInstanceList::InsertByDepth(CInstance* inst)
{
    ++count;
    ++RoomInstanceListChanges;
    // The list is in ascending sorted depth: when the last one is not deeper,
    // the walk would end past it, so append at once.
    CInstance* at = (last && last->i_depthsorted <= inst->i_depth) ? nullptr : first;
    // The walk stops at the first entry that is strictly deeper, so equal depths keep their order
    // of insertion. Adding depth 20 to 10, 20, 30 places it after the existing 20 and before the
    // 30.
    while (at && !(at->i_depthsorted > inst->i_depth))
        at = at->i_next;
    // i_depthsorted records the depth used for this position. i_depth may change later without
    // upsetting the order of the list; the instance moves only when it is unlinked and inserted
    // again.
    inst->i_depthsorted = inst->i_depth;
    inst->i_roomlist = this;
    if (!at)
    {
        inst->i_prev = last;
        inst->i_next = nullptr;
        (last ? last->i_next : first) = inst;
        last = inst;
        return;
    }
    inst->i_next = at;
    inst->i_prev = at->i_prev;
    (at->i_prev ? at->i_prev->i_next : first) = inst;
    at->i_prev = inst;
}

void RoomInstanceList::Append(CInstance* inst)
{
    // Adds at the tail whatever the depth is and leaves i_depthsorted alone, so the order is up to
    // the caller.
    ++count;
    ++RoomInstanceListChanges;
    inst->i_roomlist = this;
    inst->i_prev = last;
    inst->i_next = nullptr;
    (last ? last->i_next : first) = inst;
    last = inst;
}

// The instance must be in this very list, because a missing neighbour is taken to mean that it is
// the first or last entry. Its own links and i_roomlist keep their old values until the next
// insert or append.
void RoomInstanceList::Unlink(CInstance* inst)
{
    (inst->i_prev ? inst->i_prev->i_next : first) = inst->i_next;
    (inst->i_next ? inst->i_next->i_prev : last) = inst->i_prev;
    --count;
    ++RoomInstanceListChanges;
}

// ---- CInstance ------------------------------------------------------------

CInstance::CInstance(float x, float y, int id, int objectIndex, bool addToLists)
{
    // The fields that SetObjectIndex and SetSpriteIndex read, such as i_object, i_skeleton and
    // i_imageindex, need values before the call below. Those it takes from the object, such as
    // depth, mask and sprite, get their defaults here and are not reset afterwards.
    i_bboxdirty = i_visible = i_solid = i_persistent = i_marked = i_deactivated = false;
    i_destroydone = i_carriedover = i_createdone = i_precise = false;
    i_createstamp = EventPassStamp;
    i_objindex = 0;
    i_object = nullptr;
    i_physicsobject = nullptr;
    i_skeleton = nullptr;
    i_spriteindex = -1;
    i_maskindex = -1;
    i_imageindex = 0;
    i_next = i_prev = nullptr;
    i_roomlist = nullptr;
    i_depth = i_depthsorted = 0;
    i_variables = nullptr;
    i_creationcode = nullptr;
    i_previousobject = nullptr;
    i_pathxstart = i_pathystart = 0;
    SetObjectIndex(objectIndex, addToLists);
    i_x = x;
    i_y = y;
    i_id = id;
    i_imageindex = 0;
    i_imagespeed = 1;
    i_imagescalex = i_imagescaley = 1;
    i_imageangle = 0;
    i_imagealpha = 1;
    i_imageblend = 0xFFFFFF;
    i_xstart = i_xprevious = x;
    i_ystart = i_yprevious = y;
    i_direction = i_speed = i_hspeed = i_vspeed = i_friction = i_gravity = 0;
    i_gravitydir = 270;
    for (int& t : i_timer)
        t = -1;
    i_variables = new CVariableList();
    i_bbox = {0, 0, 0, 0};
    i_marked = i_deactivated = false;
    i_pathend = 0;
    i_outside = false;
    i_bboxdirty = true;
    i_pathindex = -1;
    i_pathposition = i_pathpositionprevious = 0;
    i_pathspeed = 0;
    i_pathscale = 1;
    i_pathorientation = 0;
    i_timelineindex = -1;
    i_timelineposition = i_timelinepositionprevious = 0;
    i_timelinespeed = 1;
    i_timelinerunning = i_timelineloop = false;
}

// Equals the number of living instances with i_marked set. Mark, CopyFrom and the destructor keep
// it so, which is why the flag must not be flipped without adjusting the count.
int MarkedInstanceCount = 0;

void CInstance::Mark()
{
    if (!i_marked) ++MarkedInstanceCount;
    i_marked = true;
}

CInstance::~CInstance()
{
    if (i_marked) --MarkedInstanceCount;
    // Temporary instances (room creation code, library code) never pass the
    // room's removal, yet their code may have queued them.
    PendingLists_Remove(this);
    PhysicsObject_Destroy(i_physicsobject);
    i_physicsobject = nullptr;
    // Removal happens whether or not the instance was created with addToLists.
    if (i_object) i_object->RemoveInstance(this);
    // A pending object change may still hold the instance in its old object's lists.
    if (i_previousobject && i_previousobject != i_object) i_previousobject->RemoveInstance(this);
    delete i_variables;
    WorldSkeleton_Free(i_skeleton);
}

void CInstance::SetObjectIndex(int index, bool addToLists)
{
    if (i_object)
    {
        i_object->RemoveInstance(this);
        i_object = nullptr;
    }
    // -1 is stored as 0, but the lookup below still receives -1. When no object is found, the
    // depth, mask, flags and sprite keep their earlier values.
    i_objindex = index == -1 ? 0 : index;
    CObject* o = Object_Lookup(index);
    if (!o) return;
    i_object = o;
    if (addToLists) o->AddInstance(this);
    i_maskindex = o->mask;
    i_depth = static_cast<float>(o->depth);
    i_solid = (o->flags & OBJECT_SOLID) != 0;
    i_visible = (o->flags & OBJECT_VISIBLE) != 0;
    i_persistent = (o->flags & OBJECT_PERSISTENT) != 0;
    SetSpriteIndex(o->sprite);
    i_bboxdirty = true;
}

void CInstance::SetSpriteIndex(int index)
{
    // Set before the skeleton is rebuilt, because GetSkeleton chooses its data by this index.
    i_spriteindex = index;
    const CSprite* sprite = Sprite_Get(index);
    // A missing sprite counts as zero frames. An image index of 3.7 truncates to 3, so it is kept
    // with 4 frames and reset to 0 with 3.
    int frames = sprite != nullptr ? sprite->frameCount : 0;
    // A new sprite starts a new skeleton state (or none).
    if (sprite != nullptr)
    {
        WorldSkeleton_Free(i_skeleton);
        i_skeleton = nullptr;
        GetSkeleton();
    }
    i_bboxdirty = true;
    // Truncated in floating point: an integer type cannot hold every frame
    // number a script may assign.
    if (std::trunc(i_imageindex) >= frames) i_imageindex = 0;
}

void CInstance::SetMaskIndex(int index)
{
    // Like the setters below, this marks the bounding box as stale only when the value really
    // changes.
    if (index != i_maskindex)
    {
        i_maskindex = index;
        i_bboxdirty = true;
    }
}

void CInstance::SetImageXScale(float v)
{
    if (v != i_imagescalex)
    {
        i_imagescalex = v;
        i_bboxdirty = true;
    }
}

void CInstance::SetImageYScale(float v)
{
    if (v != i_imagescaley)
    {
        i_imagescaley = v;
        i_bboxdirty = true;
    }
}

void CInstance::SetImageAngle(float v)
{
    if (v != i_imageangle)
    {
        i_imageangle = v;
        i_bboxdirty = true;
    }
}

void CInstance::SetPosition(float x, float y)
{
    if (x != i_x || y != i_y)
    {
        i_x = x;
        i_y = y;
        i_bboxdirty = true;
    }
}

void CInstance::SetPathPosition(float v)
{
    // Path positions are fractions kept within 0 to 1: 1.2 is stored as 1 and -0.3 as 0.
    i_pathposition = std::clamp(v, 0.0f, 1.0f);
}
void CInstance::SetPathPositionPrevious(float v)
{
    i_pathpositionprevious = std::clamp(v, 0.0f, 1.0f);
}

int CInstance::GetImageNumber() const
{
    const CSprite* sprite = Sprite_Get(i_spriteindex);
    if (sprite != nullptr && sprite->kind == SPRITE_SKELETON)
    {
        // One cycle of the current animation in frames at the room's speed.
        if (i_skeleton != nullptr) return i_skeleton->FrameCount();
        if (sprite->skeleton == nullptr || !sprite->skeleton->IsValid()) return 0;
        // This method is const and cannot create the instance's own skeleton, so a temporary one
        // supplies the count and is thrown away.
        return CSkeletonInstance(sprite->skeleton).FrameCount();
    }
    return sprite != nullptr ? sprite->frameCount : 0;
}

CSkeletonInstance* CInstance::GetSkeleton()
{
    // The skeleton is built on first use and then kept; the instance owns it. If the sprite has no
    // valid skeleton the result is null, and the next call tries again.
    if (i_skeleton == nullptr)
    {
        const CSprite* sprite = Sprite_Get(i_spriteindex);
        if (sprite != nullptr && sprite->kind == SPRITE_SKELETON && sprite->skeleton != nullptr &&
            sprite->skeleton->IsValid())
            i_skeleton = new CSkeletonInstance(sprite->skeleton);
    }
    return i_skeleton;
}

void CInstance::CopyFrom(const CInstance* o, bool addToLists)
{
    // Must come before i_object is overwritten, or the old object would keep this instance in its
    // lists. List links, i_roomlist, i_depthsorted and the physics object are not copied, as they
    // describe this instance's own place and body.
    if (i_object) i_object->RemoveInstance(this);
    i_carriedover = false;
    // Only the field is set; the id buckets are not updated here.
    i_id = o->i_id;
    i_spriteindex = o->i_spriteindex;
    i_imageindex = o->i_imageindex;
    i_imagespeed = o->i_imagespeed;
    i_imagescalex = o->i_imagescalex;
    i_imagescaley = o->i_imagescaley;
    i_imageangle = o->i_imageangle;
    i_imagealpha = o->i_imagealpha;
    i_imageblend = o->i_imageblend;
    i_maskindex = o->i_maskindex;
    i_depth = o->i_depth;
    i_precise = o->i_precise;
    i_x = o->i_x;
    i_y = o->i_y;
    i_xstart = o->i_xstart;
    i_ystart = o->i_ystart;
    i_xprevious = o->i_xprevious;
    i_yprevious = o->i_yprevious;
    i_direction = o->i_direction;
    i_speed = o->i_speed;
    i_friction = o->i_friction;
    i_gravitydir = o->i_gravitydir;
    i_gravity = o->i_gravity;
    i_hspeed = o->i_hspeed;
    i_vspeed = o->i_vspeed;
    i_bboxdirty = o->i_bboxdirty;
    i_bbox = o->i_bbox;
    i_visible = o->i_visible;
    i_solid = o->i_solid;
    i_persistent = o->i_persistent;
    i_objindex = o->i_objindex;
    i_object = o->i_object;
    if (addToLists && i_object) i_object->AddInstance(this);
    std::copy(std::begin(o->i_timer), std::end(o->i_timer), std::begin(i_timer));
    if (i_variables && o->i_variables) i_variables->CopyFrom(o->i_variables);
    // The flag is copied through the counter: it goes up or down only when the two flags differ.
    if (o->i_marked && !i_marked)
        Mark();
    else if (!o->i_marked && i_marked)
    {
        --MarkedInstanceCount;
        i_marked = false;
    }
    i_deactivated = o->i_deactivated;
    i_pathindex = o->i_pathindex;
    i_pathposition = o->i_pathposition;
    i_pathpositionprevious = o->i_pathpositionprevious;
    i_pathspeed = o->i_pathspeed;
    i_pathscale = o->i_pathscale;
    i_pathorientation = o->i_pathorientation;
    i_pathend = o->i_pathend;
    i_timelineindex = o->i_timelineindex;
    i_timelineposition = o->i_timelineposition;
    i_timelinepositionprevious = o->i_timelinepositionprevious;
    i_timelinespeed = o->i_timelinespeed;
    i_timelinerunning = o->i_timelinerunning;
    i_timelineloop = o->i_timelineloop;
    i_creationcode = o->i_creationcode;
    i_outside = o->i_outside;
    WorldSkeleton_Free(i_skeleton);
    i_skeleton = nullptr;
    if (o->i_skeleton != nullptr)
    {
        // The copy gets its own skeleton state over the same data, so each instance can free its
        // own.
        i_skeleton = new CSkeletonInstance(o->i_skeleton->data);
        i_skeleton->CopyFrom(*o->i_skeleton);
    }
}

void CInstance::ChangeObject(int objectIndex)
{
    ObjectChangedList.Add(this);
    // Only the first change is remembered, since the lists still hold the instance under that
    // object. Going from A to B to C before ApplyObjectChange runs keeps A here, and A is where it
    // must be removed.
    if (!i_previousobject) i_previousobject = i_object;
    i_objindex = objectIndex;
    i_object = Object_Lookup(objectIndex);
    if (!i_object) return;
    i_maskindex = i_object->mask;
    i_depth = static_cast<float>(i_object->depth);
    i_solid = (i_object->flags & OBJECT_SOLID) != 0;
    i_visible = (i_object->flags & OBJECT_VISIBLE) != 0;
    i_persistent = (i_object->flags & OBJECT_PERSISTENT) != 0;
    SetSpriteIndex(i_object->sprite);
    DepthChangedList.Add(this);
    // Comes after the sprite is set, because CreatePhysicsBody checks the new sprite and reads the
    // new object.
    RecreatePhysicsBody(CurrentRoom);
    i_bboxdirty = true;
}

bool CInstance::SortsInCurrentRoom() const
{
    return !i_deactivated && CurrentRoom && i_roomlist == &CurrentRoom->active;
}

void CInstance::ApplyObjectChange()
{
    if (i_previousobject) i_previousobject->RemoveInstance(this);
    i_previousobject = nullptr;
    // One activated in this stage still waits in the deactivated list; its
    // activation puts it into the object's lists and the active list.
    const bool inDeactivatedList = CurrentRoom && i_roomlist == &CurrentRoom->deactivated;
    if (i_object && !inDeactivatedList) i_object->AddInstance(this);
    if (SortsInCurrentRoom())
    {
        // Unlinking and inserting again refreshes i_depthsorted and moves the instance to the
        // place its new depth requires.
        CurrentRoom->active.Unlink(this);
        CurrentRoom->active.InsertByDepth(this);
    }
}

// The object's physics block becomes the instance's first fixture.
void CInstance::CreatePhysicsBody(CRoom* room)
{
    if (!i_object || !i_object->physicsEnabled || !Sprite_Exists(i_spriteindex) || !room ||
        !room->physicsWorld)
        return;
    PhysicsWorld* world = room->physicsWorld;
    const float s = world->scale;
    const CObject* o = i_object;
    const char* name = o->name ? o->name : "<undefined>";
    PhysicsFixture* fixture = PhysicsFixture_Create();
    float offsetX = 0, offsetY = 0;
    const std::vector<ObjectShapePoint>& pts = o->shapePoints;
    if (o->physicsShape == 0)
    {
        // A circle has one radius, so one factor must serve both axes. Scales 2 and 2.00005 count
        // as equal and use the x scale; 2 and 3 give an error and fall back to 1.
        float k = i_imagescalex;
        if (std::fabs(i_imagescalex - i_imagescaley) >= 0.0001f)
        {
            ShowError(("Image scale for physics object using circle collision should not vary across axes: " +
                       std::string(name) + "\n")
                          .c_str(),
                      false);
            k = 1;
        }
        if (pts.size() < 2)
            // Without the radius point the fixture keeps no shape, and the binding reports it.
            ShowError(("Corrupt shape data for " + std::string(name) + "\n").c_str(), false);
        else
        {
            // Point 0 is the centre and point 1 carries the radius: a radius of 16 with world
            // scale 0.1 and image scale 2 gives 3.2. The offsets are not multiplied by the world
            // scale.
            fixture->SetCircleShape(pts[1].x * s * k);
            offsetX = -pts[0].x * k;
            offsetY = -pts[0].y * k;
        }
    }
    else if (o->physicsShape == 1 || o->physicsShape == 2)
    {
        fixture->SetPolygonShape();
        // A negative scale on just one axis mirrors the shape and reverses its winding, so the
        // points are added backwards to restore it: 3, 2, 1, 0 for four points. Two negative
        // scales amount to a half turn and keep the order.
        const bool mirrored = i_imagescalex * i_imagescaley < 0;
        const size_t n = pts.size();
        for (size_t i = 0; i < n; ++i)
        {
            const ObjectShapePoint& p = pts[mirrored ? n - 1 - i : i];
            fixture->AddPoint(p.x * s * i_imagescalex, p.y * s * i_imagescaley);
        }
    }
    fixture->linearDamping = o->physicsLinearDamping;
    fixture->angularDamping = o->physicsAngularDamping;
    fixture->sensor = o->physicsSensor;
    fixture->group = static_cast<int16_t>(o->physicsGroup);
    fixture->density = o->physicsDensity;
    fixture->restitution = o->physicsRestitution;
    fixture->friction = o->physicsFriction;
    fixture->awake = o->physicsAwake;
    if (o->physicsKinematic) fixture->kinematic = true;
    // The fixture serves as a temporary template: it is filled in completely, bound to this
    // instance and then deleted by its id.
    world->BindFixture(*fixture, this, offsetX, offsetY);
    PhysicsFixture_Delete(fixture->id);
}

void CInstance::RecreatePhysicsBody(CRoom* room)
{
    PhysicsObject_Destroy(i_physicsobject);
    // Cleared before the new body is attempted, because CreatePhysicsBody can return early and the
    // pointer to the destroyed body must not remain.
    i_physicsobject = nullptr;
    if (i_object && i_object->physicsEnabled) CreatePhysicsBody(room);
}

void CInstance::SetId(int id, bool rehash)
{
    if (!rehash)
    {
        i_id = id;
        return;
    }
    // Removal needs the old id to find the bucket and adding needs the new one, so the assignment
    // has to sit between them. The path without rehash suits an instance that is not in the
    // buckets.
    InstanceIdHash_Remove(this);
    i_id = id;
    InstanceIdHash_Add(this);
}
