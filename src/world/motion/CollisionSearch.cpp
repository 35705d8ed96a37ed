// Collision searches over the current room.
#include "world/motion/CollisionSearch.h"

#include "runtime/Selector.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/motion/Collision.h"

namespace
{
// The collision tests reject marked instances themselves but do not look at i_deactivated, so a
// search has to filter that before it accepts a hit.
bool Skipped(const CInstance* inst)
{
    return inst->i_marked || inst->i_deactivated;
}

// The first instance of the selector, other than exclude, for which hit is true.
template <class Hit> CInstance* FindFirst(int selector, const CInstance* exclude, Hit hit)
{
    // Tested before the object lookup, since this negative selector is also below
    // OBJECT_INDEX_LIMIT and would otherwise be taken for an object index.
    if (selector == SELECTOR_ALL)
    {
        if (CurrentRoom == nullptr) return nullptr;
        for (CInstance* inst = CurrentRoom->active.first; inst != nullptr; inst = inst->i_next)
            if (inst != exclude && !Skipped(inst) && hit(inst)) return inst;
        return nullptr;
    }
    if (selector >= OBJECT_INDEX_LIMIT)
    {
        // An id names a single instance, so excluding it leaves no candidate and the lookup can be
        // skipped.
        if (exclude != nullptr && exclude->i_id == selector) return nullptr;
        CInstance* inst = Instance_Lookup(selector);
        return inst != nullptr && !Skipped(inst) && hit(inst) ? inst : nullptr;
    }
    CObject* object = Object_Lookup(selector);
    if (object == nullptr) return nullptr;
    for (ObjectInstanceNode* node = object->instancesAll.head; node != nullptr; node = node->next)
    {
        // These nodes are separate from the i_next chain of the room, so the order here can differ
        // from that of a search over all instances.
        CInstance* inst = node->instance;
        if (inst != exclude && !Skipped(inst) && hit(inst)) return inst;
    }
    return nullptr;
}

// self moved to (x, y) while test runs, then put back.
template <class Test> auto PlacedAt(CInstance* self, float x, float y, Test test)
{
    // The result is kept until the old position is restored. A return inside test leaves only the
    // lambda, so the second SetPosition still runs.
    const float oldX = self->i_x, oldY = self->i_y;
    self->SetPosition(x, y);
    auto result = test();
    self->SetPosition(oldX, oldY);
    return result;
}

// True when nothing meets self at (x, y). With solidOnly the other instance must be solid; whether
// self is solid does not matter.
bool PlaceEmptyOf(CInstance* self, float x, float y, bool solidOnly)
{
    return PlacedAt(self, x, y,
                    [self, solidOnly]
                    {
                        // Without a room there is nothing to meet, so the place counts as empty.
                        if (CurrentRoom == nullptr) return true;
                        // The list may hold self, and marked instances too; Collision_Instances
                        // answers false for both, which is why only deactivation is checked here.
                        for (CInstance* inst = CurrentRoom->active.first; inst != nullptr;
                             inst = inst->i_next)
                            if ((!solidOnly || inst->i_solid) && !inst->i_deactivated &&
                                Collision_Instances(*inst, *self, true))
                                return false;
                        return true;
                    });
}
} // namespace

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int selector, bool precise, bool notMe)
{
    // With notMe unset, or with a null self, no instance is excluded and self can be its own hit.
    return FindFirst(selector, notMe ? self : nullptr,
                     [=](CInstance* inst) { return Collision_Point(*inst, x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int selector,
                                      bool precise, bool notMe)
{
    return FindFirst(selector, notMe ? self : nullptr,
                     [=](CInstance* inst) { return Collision_Rectangle(*inst, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int selector,
                                    bool precise, bool notMe)
{
    return FindFirst(selector, notMe ? self : nullptr,
                     [=](CInstance* inst) { return Collision_Ellipse(*inst, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int selector,
                                 bool precise, bool notMe)
{
    // The end points are captured by value and passed on as copies. Collision_Line overwrites its
    // parameters with the clipped segment, so each candidate must start from the full line.
    return FindFirst(selector, notMe ? self : nullptr,
                     [=](CInstance* inst) { return Collision_Line(*inst, x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int selector)
{
    // Nothing is excluded, so an instance that calls this for its own position can find itself.
    return FindFirst(selector, nullptr, [=](CInstance* inst) { return Collision_Point(*inst, x, y, true); });
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int selector)
{
    // A null self has no shape to place, so it meets nothing; Command_PlaceMeeting then answers
    // false.
    if (self == nullptr) return nullptr;
    return PlacedAt(self, x, y,
                    [self, selector]
                    {
                        // No exclusion is needed, because Collision_Instances refuses to test an
                        // instance against itself. A selector that is self's own id therefore
                        // finds nothing.
                        return FindFirst(selector, nullptr,
                                         [self](CInstance* inst)
                                         { return Collision_Instances(*inst, *self, true); });
                    });
}

bool Command_PlaceMeeting(CInstance* self, int selector, float x, float y)
{
    // The selector comes before the position here but after it in Command_InstancePlace; swapped
    // arguments would convert silently between int and float.
    return Command_InstancePlace(self, x, y, selector) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y)
{
    // A null self counts as fitting anywhere, in line with Command_PlaceMeeting, which reports no
    // meeting for it.
    return self == nullptr || PlaceEmptyOf(self, x, y, false);
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    // Instances that are not solid are ignored, so a place can be free without being empty.
    return self == nullptr || PlaceEmptyOf(self, x, y, true);
}

bool Command_PositionMeeting(float x, float y, int selector)
{
    return Command_InstancePosition(x, y, selector) != nullptr;
}
