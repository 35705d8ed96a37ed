/*
 * Carries out script-level operations on instances, then requests to change room or end the game.
 * A selector is resolved first: an instance id goes through the id hash, an object walks that
 * object's list, and SELECTOR_ALL walks the active list. Creation, destruction and object change
 * run their events immediately, while the freeing of a destroyed instance is left to the room.
 * Activation flips the instance's flag at once and queues it in ActivationChangedList, so code
 * here judges by flags, not by the list an instance sits in. Room requests only store a code in
 * NewRoomCode.
 */
#include "world/InstanceCommands.h"

#include "base/Console.h"
#include "runtime/RuntimeError.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "assets/Sprite.h"
#include "world/motion/InstanceMotion.h"

#include <cfloat>
#include <cstdio>
#include <vector>

namespace
{
// Shared by all messages built with Command_NumberMessage: the returned pointer refers to this
// buffer, so the text must be used before the next call overwrites it.
char NumberMessageBuffer[256];

// Object indices lie below the limit and ids start at it. Negative selectors also give false, so
// callers handle the special ones separately.
bool IsInstanceId(int selector)
{
    return selector >= OBJECT_INDEX_LIMIT;
}

// Gives null for an unknown id and also for a marked or deactivated instance. Activation by id
// therefore cannot use it and calls Instance_Lookup directly.
CInstance* ValidInstance(int id)
{
    CInstance* inst = Instance_Lookup(id);
    return (inst && inst->IsValid()) ? inst : nullptr;
}

// Walks the instances a selector names (-3 the active list, an object its
// all-instances list); fn returns false to stop.
template <typename Fn> void ForSelector(int selector, Fn fn)
{
    if (selector == SELECTOR_ALL)
    {
        if (!CurrentRoom) return;
        for (CInstance* inst = CurrentRoom->active.first; inst;)
        {
            // Read before fn runs, because fn may run events or change the instance, and its own
            // links may no longer lead on through this list.
            CInstance* next = inst->i_next;
            if (!fn(inst)) return;
            inst = next;
        }
        return;
    }
    CObject* o = Object_Lookup(selector);
    if (!o) return;
    for (ObjectInstanceNode* n = o->instancesAll.head; n;)
    {
        ObjectInstanceNode* next = n->next;
        if (!fn(n->instance)) return;
        n = next;
    }
}

// One buffer reused by each Collect call to avoid allocating. The returned reference is
// overwritten by the next call, so a loop over it must not reach code that collects again;
// Activate and Deactivate run no events.
std::vector<CInstance*> Collected;

// Takes a snapshot of the matching instances from both room lists. Both are needed because a
// pending change leaves an instance in its old list: one just reactivated is still linked as
// deactivated, yet its flag says active, and keep decides by the flag.
template <typename Pred> std::vector<CInstance*>& Collect(Pred keep)
{
    Collected.clear();
    if (Collected.capacity() < 32) Collected.reserve(32);
    if (!CurrentRoom) return Collected;
    for (RoomInstanceList* list : {&CurrentRoom->active, &CurrentRoom->deactivated})
        for (CInstance* inst = list->first; inst; inst = inst->i_next)
            if (keep(inst)) Collected.push_back(inst);
    return Collected;
}

// The flag changes now, so queries made later in the same step already skip the instance. Add
// ignores duplicates, so switching one instance off and on again leaves a single entry, with the
// flag holding the latest state.
void Deactivate(CInstance* inst)
{
    ActivationChangedList.Add(inst);
    inst->i_deactivated = true;
}

void Activate(CInstance* inst)
{
    ActivationChangedList.Add(inst);
    inst->i_deactivated = false;
}

// True only when the instance lies wholly beyond one side. Touching counts as inside: with left 10
// and a box whose right is 10, 10 > 10 is false. Without a shape, the position stands in for the
// box.
bool OutsideRegion(CInstance* inst, float left, float top, float right, float bottom)
{
    if (Instance_HasShape(inst))
    {
        const InstanceBBox& b = inst->GetBBox();
        return left > b.right || b.left > right || top > b.bottom || b.top > bottom;
    }
    return left > inst->i_x || inst->i_x > right || top > inst->i_y || inst->i_y > bottom;
}
} // namespace

const char* Command_NumberMessage(const char* prefix, long long n)
{
    // Longer text is cut to fit and still ends with a terminator.
    std::snprintf(NumberMessageBuffer, sizeof NumberMessageBuffer, "%s%lld", prefix, n);
    return NumberMessageBuffer;
}

namespace
{
// Returns null when the object does not exist or there is no current room. Otherwise the instance
// is returned even if its create event destroyed it, so a caller may receive one that is already
// marked.
CInstance* CreateInstance(float x, float y, int objectIndex, const float* speedDirection)
{
    if (!Object_Exists(objectIndex))
    {
        ReportRuntimeError("%s",
                           Command_NumberMessage("Creating instance for non-existing object: ", objectIndex));
        return nullptr;
    }
    if (!CurrentRoom) return nullptr;
    CInstance* inst = CurrentRoom->CreateInstance(x, y, objectIndex);
    // Motion is set before the create event, so that event can read the starting speed and
    // direction or replace them.
    if (speedDirection)
    {
        inst->SetSpeed(speedDirection[0]);
        inst->SetDirection(speedDirection[1]);
    }
    PerformEventInstance(inst, inst, EVENT_CREATE, 0);
    inst->i_createdone = true;
    return inst;
}
} // namespace

CInstance* Command_InstanceCreate(float x, float y, int objectIndex)
{
    return CreateInstance(x, y, objectIndex, nullptr);
}

CInstance* Command_InstanceCreateMoving(float x, float y, int objectIndex, float speed, float direction)
{
    const float speedDirection[2] = {speed, direction};
    return CreateInstance(x, y, objectIndex, speedDirection);
}

void Command_InstanceDestroy(CInstance* inst)
{
    if (!inst || inst->i_destroydone) return;
    // Set before the event runs: a destroy event that destroys its own instance again returns at
    // the check above instead of recursing. Marking comes last, so the instance still passes
    // IsValid during its own event.
    inst->i_destroydone = true;
    PerformEventInstance(inst, inst, EVENT_DESTROY, 0);
    inst->Mark();
}

void Command_InstanceChange(CInstance* inst, int objectIndex, bool performEvents)
{
    if (!Object_Exists(objectIndex))
    {
        ReportRuntimeError("%s",
                           Command_NumberMessage("Asking to change into non-existing object: ", objectIndex));
        return;
    }
    // Changing into the present object does nothing at all, so neither event runs.
    if (!inst || objectIndex == inst->i_objindex) return;
    // Runs before ChangeObject so the old object's event handles it. It is skipped once
    // destruction has begun, so a change made inside a destroy event does not start that event
    // again.
    if (performEvents && !inst->i_destroydone) PerformEventInstance(inst, inst, EVENT_DESTROY, 0);
    inst->ChangeObject(objectIndex);
    if (performEvents) PerformEventInstance(inst, inst, EVENT_CREATE, 0);
}

void Command_InstanceSetSprite(CInstance* inst, int sprite)
{
    if (!inst) return;
    // With a missing sprite the error is reported and the instance keeps its current one.
    if (Sprite_Exists(sprite))
        inst->SetSpriteIndex(sprite);
    else
        ReportRuntimeError("%s", Command_NumberMessage("Setting instance to non-existing sprite: ", sprite));
}

int Command_InstanceCopy(CInstance* self, bool performEvents)
{
    if (!self || !CurrentRoom) return SELECTOR_NOONE;
    CInstance* inst = CurrentRoom->CreateInstance(self->i_x, self->i_y, self->i_objindex);
    // Kept aside and written back after CopyFrom, so the copy retains the id it was created with,
    // whatever CopyFrom writes.
    const int id = inst->i_id;
    inst->CopyFrom(self, true);
    inst->i_id = id;
    // The new instance was placed in the room before it took over the source's values, so it is
    // queued for sorting by depth again.
    DepthChangedList.Add(inst);
    if (performEvents)
    {
        PerformEventInstance(inst, inst, EVENT_CREATE, 0);
        inst->i_createdone = true;
    }
    return id;
}

int Command_InstanceNumber(int selector)
{
    if (IsInstanceId(selector)) return ValidInstance(selector) ? 1 : 0;
    int n = 0;
    ForSelector(selector,
                [&](CInstance* inst)
                {
                    if (inst->IsValid()) ++n;
                    return true;
                });
    // An instance with a pending object change has the new index but may not be in that object's
    // list yet. With three listed and one more just changed into the object, the result is 4.
    // SELECTOR_ALL needs no such step, since the active list does not depend on the object.
    if (selector != SELECTOR_ALL)
        for (int i = 0; i < ObjectChangedList.Count(); ++i)
        {
            CInstance* inst = ObjectChangedList[i];
            // Counted once: an instance changed back into an object it is still listed under is there
            // already.
            if (inst->IsValid() && inst->i_objindex == selector)
            {
                CObject* o = Object_Lookup(selector);
                if (!o || !o->instancesAll.Contains(inst)) ++n;
            }
        }
    return n;
}

int Command_InstanceFind(int selector, int n)
{
    if (IsInstanceId(selector))
    {
        CInstance* inst = ValidInstance(selector);
        return (n == 0 && inst) ? inst->i_id : SELECTOR_NOONE;
    }
    // The counter starts at -1 so the first valid instance gets index 0, and the short circuit
    // keeps invalid ones from using up an index. For a marked A followed by valid B and C, n = 1
    // finds C. A negative n matches nothing.
    int counter = -1, found = SELECTOR_NOONE;
    ForSelector(selector,
                [&](CInstance* inst)
                {
                    if (inst->IsValid() && ++counter == n)
                    {
                        found = inst->i_id;
                        return false;
                    }
                    return true;
                });
    return found;
}

bool Command_InstanceExists(CInstance* self, CInstance* other, int selector)
{
    if (selector == SELECTOR_SELF) return self && self->IsValid();
    if (selector == SELECTOR_OTHER) return other && other->IsValid();
    // Comes after the self and other tests, which are special selectors too; of the remaining
    // negative values only SELECTOR_ALL goes further.
    if (selector < 0 && selector != SELECTOR_ALL) return false;
    if (IsInstanceId(selector)) return ValidInstance(selector) != nullptr;
    bool found = false;
    ForSelector(selector,
                [&](CInstance* inst)
                {
                    found = inst->IsValid();
                    return !found;
                });
    if (found || selector == SELECTOR_ALL) return found;
    // Also looks through the queued activation changes, so a valid instance of exactly this object
    // counts even when the walk did not meet it.
    for (int i = 0; i < ActivationChangedList.Count(); ++i)
    {
        CInstance* inst = ActivationChangedList[i];
        if (inst->IsValid() && inst->i_objindex == selector) return true;
    }
    return false;
}

namespace
{
CInstance* NearestOrFurthest(float x, float y, int selector, bool nearest)
{
    if (IsInstanceId(selector) || (selector < 0 && selector != SELECTOR_ALL)) return nullptr;
    CInstance* best = nullptr;
    // Furthest starts below zero so that an instance exactly at the point, at distance 0, can
    // still be chosen.
    double bestDist = nearest ? FLT_MAX : -1.0;
    ForSelector(selector,
                [&](CInstance* inst)
                {
                    if (!inst->IsValid()) return true;
                    // Squared distances order the same way as real ones, so no root is needed:
                    // from (0,0), (3,4) gives 25 and (6,8) gives 100. The comparison is strict, so
                    // on a tie the instance walked first stays.
                    double dx = inst->i_x - x, dy = inst->i_y - y, d = dx * dx + dy * dy;
                    if (nearest ? d < bestDist : d > bestDist)
                    {
                        bestDist = d;
                        best = inst;
                    }
                    return true;
                });
    return best;
}
} // namespace

CInstance* Command_InstanceNearest(float x, float y, int selector)
{
    return NearestOrFurthest(x, y, selector, true);
}
CInstance* Command_InstanceFurthest(float x, float y, int selector)
{
    return NearestOrFurthest(x, y, selector, false);
}

void Command_PositionDestroy(float x, float y)
{
    ForSelector(SELECTOR_ALL,
                [&](CInstance* inst)
                {
                    // Destroying runs events but only marks the instance, so its destruction does
                    // not unlink it during this walk.
                    if (!inst->i_destroydone && Instance_CollisionPoint(inst, x, y))
                        Command_InstanceDestroy(inst);
                    return true;
                });
}

void Command_PositionChange(float x, float y, int objectIndex, bool performEvents)
{
    // Checked once up front, so a bad index gives one error instead of one for each instance under
    // the point.
    if (!Object_Exists(objectIndex))
    {
        ReportRuntimeError("%s",
                           Command_NumberMessage("Asking to change into non-existing object: ", objectIndex));
        return;
    }
    ForSelector(SELECTOR_ALL,
                [&](CInstance* inst)
                {
                    if (Instance_CollisionPoint(inst, x, y))
                        Command_InstanceChange(inst, objectIndex, performEvents);
                    return true;
                });
}

// ---- activation -----------------------------------------------------------

void Command_DeactivateAll(CInstance* self, bool notMe)
{
    for (CInstance* inst : Collect([](CInstance* i) { return i->IsValid(); }))
        if (inst->IsValid()) Deactivate(inst);
    // The caller was switched off with the others and is switched back on here. A marked one stays
    // as it is.
    if (self && notMe && !self->i_marked) Activate(self);
}

void Command_DeactivateObject(CInstance* self, CInstance* other, int selector)
{
    if (selector == SELECTOR_SELF || selector == SELECTOR_OTHER)
    {
        CInstance* target = selector == SELECTOR_SELF ? self : other;
        if (target) Deactivate(target);
        return;
    }
    if (IsInstanceId(selector))
    {
        if (CInstance* inst = ValidInstance(selector)) Deactivate(inst);
        return;
    }
    if (selector != SELECTOR_ALL && !Object_Exists(selector)) return;
    for (CInstance* inst : Collect([](CInstance* i) { return i->IsValid(); }))
    {
        if (!inst->IsValid()) continue;
        // Matches the object itself and its descendants: if object 8 descends from object 5,
        // selector 5 also takes instances of 8.
        if (selector == SELECTOR_ALL || inst->i_objindex == selector ||
            (inst->i_object && inst->i_object->IsDescendantOf(selector)))
            Deactivate(inst);
    }
}

void Command_ActivateAll()
{
    for (CInstance* inst : Collect([](CInstance* i) { return !i->i_marked && i->i_deactivated; }))
        if (!inst->i_marked && inst->i_deactivated) Activate(inst);
}

void Command_ActivateObject(CInstance* self, CInstance* other, int selector)
{
    if (selector == SELECTOR_SELF || selector == SELECTOR_OTHER)
    {
        CInstance* target = selector == SELECTOR_SELF ? self : other;
        if (target && !target->i_marked) Activate(target);
        return;
    }
    if (IsInstanceId(selector))
    {
        // Looked up without the validity test, which would reject precisely the deactivated
        // instances wanted here.
        CInstance* inst = Instance_Lookup(selector);
        if (inst && !inst->i_marked && inst->i_deactivated) Activate(inst);
        return;
    }
    if (selector != SELECTOR_ALL && !Object_Exists(selector)) return;
    for (CInstance* inst : Collect([](CInstance* i) { return !i->i_marked && i->i_deactivated; }))
    {
        if (inst->i_marked || !inst->i_deactivated) continue;
        if (selector == SELECTOR_ALL || inst->i_objindex == selector ||
            (inst->i_object && inst->i_object->IsDescendantOf(selector)))
            Activate(inst);
    }
}

void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                              bool notMe)
{
    const float right = left + width, bottom = top + height;
    // Comparing with inside selects the side: true takes instances that overlap or touch the
    // region, false those wholly outside it. For a region from 0 to 100, a box from 90 to 120 that
    // also overlaps vertically is not outside, so it is deactivated only when inside is true.
    for (CInstance* inst : Collect([](CInstance* i) { return i->IsValid(); }))
        if (inst->IsValid() && OutsideRegion(inst, left, top, right, bottom) != inside) Deactivate(inst);
    if (self && notMe && !self->i_marked && self->i_deactivated) Activate(self);
}

void Command_ActivateRegion(float left, float top, float width, float height, bool inside)
{
    const float right = left + width, bottom = top + height;
    for (CInstance* inst : Collect([](CInstance* i) { return !i->i_marked && i->i_deactivated; }))
        if (!inst->i_marked && inst->i_deactivated && OutsideRegion(inst, left, top, right, bottom) != inside)
            Activate(inst);
}

// ---- room and game requests -------------------------------------------------

void Command_RoomGoto(int room)
{
    // Only records the request, and a later one replaces it. For a missing room the code is
    // overwritten after the report, so the bad index does not remain as the destination.
    NewRoomCode = room;
    TransitionKind = 0;
    if (!Room_Exists(room))
    {
        ReportRuntimeErrorAbort("%s", Command_NumberMessage("Unexisting room number: ", room));
        NewRoomCode = -400;
    }
}

void Command_RoomGotoPrevious()
{
    // Tested first so that Room_Previous is not asked for a room before the first one.
    if (CurrentRoomIndex == Room_First())
    {
        ReportRuntimeErrorAbort("Moving to previous room before the first room.");
        NewRoomCode = -400;
        return;
    }
    Command_RoomGoto(Room_Previous(CurrentRoomIndex));
}

void Command_RoomGotoNext()
{
    if (CurrentRoomIndex == Room_Last())
    {
        ReportRuntimeErrorAbort("Moving to next room after the last room.");
        NewRoomCode = -400;
        return;
    }
    Command_RoomGoto(Room_Next(CurrentRoomIndex));
}

void Command_RoomRestart()
{
    // Uses the ordinary room request, so it also resets TransitionKind and checks that the room
    // exists.
    Command_RoomGoto(CurrentRoomIndex);
}
void Command_GameEnd()
{
    // Shares NewRoomCode with room indices, so this replaces a room change requested earlier, and
    // a later request replaces this one.
    NewRoomCode = -100;
}
void Command_GameRestart()
{
    NewRoomCode = -200;
}
void Game_End()
{
    Command_GameEnd();
}

bool Command_ScreenSave(const char* fileName)
{
    if (!fileName || !*fileName)
    {
        ReportRuntimeError("Trying to save screen to empty image file name.");
        return false;
    }
    // The frame cannot be read back until the renderer exists.
    return false;
}
