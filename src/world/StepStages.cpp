/*
 * Runs one step of the current room as a fixed series of stages, from animation and the first step
 * events through timelines, alarms, input, motion, async events and collisions to drawing and
 * scrolling. Most stages find their instances through the per-object event lists and begin a
 * numbered pass, so that instances created by a handler wait for a later pass. Between stages the
 * queued object, depth and activation changes are applied, and a pending room change ends the step
 * there. The stages share the mouse positions, the previous instance positions saved at the start
 * of the step, and the id of the current async map.
 */
#include "world/StepStages.h"

#include "physics/PhysicsWorld.h"
#include "world/RoomDraw.h"

#include "assets/Sprite.h"
#include "assets/particles/Particle.h"
#include "data/AsyncEvent.h"
#include "data/ds/DsMap.h"
#include "input/InputState.h"
#include "input/Joystick.h"
#include "services/Push.h"
#include "services/iap/IAP.h"
#include "services/Services.h"
#include "services/net/Network.h"
#include "services/steam/Steam.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/TimeLine.h"
#include "world/RoomAssetDraw.h"
#include "world/motion/InstanceMotion.h"
#include "world/motion/Motion.h"
#include "render/FrameProfiler.h"
#include "runtime/Profiler.h"

#include <cmath>

// Run_Mouse moves the current position into the previous one before reading a new one; the enter
// and leave tests compare the two.
float MousePositionX = 0, MousePositionY = 0;
float PreviousMousePositionX = 0, PreviousMousePositionY = 0;

namespace
{
// Walks the instances of the objects listed for (type, subtype) that are
// eligible in the pass begun at `pass`, calling fn on each. The list is read
// by index: a handler may rebuild the lists.
template <typename Fn> void ForEachListed(int type, int subtype, int64_t pass, Fn fn)
{
    const std::vector<int>* list = Object_EventList(type, subtype);
    if (!list) return;
    for (size_t k = 0; k < list->size(); ++k)
    {
        CObject* o = Object_Lookup((*list)[k]);
        if (!o) continue;
        for (ObjectInstanceNode* n = o->instances.head; n;)
        {
            // Read before the handler runs, so the walk does not depend on this node's link
            // afterwards.
            ObjectInstanceNode* next = n->next;
            CInstance* inst = n->instance;
            // Tested when the instance's turn comes, so one that an earlier handler of this pass
            // marked or deactivated is skipped.
            if (!inst->i_marked && !inst->i_deactivated && inst->i_createstamp <= pass) fn(inst);
            n = next;
        }
    }
}

bool UnderMouse(CInstance* inst)
{
    return Instance_CollisionPoint(inst, MousePositionX, MousePositionY);
}
bool UnderPreviousMouse(CInstance* inst)
{
    return Instance_CollisionPoint(inst, PreviousMousePositionX, PreviousMousePositionY);
}
bool MouseEntered(CInstance* inst)
{
    return UnderMouse(inst) && !UnderPreviousMouse(inst);
}
bool MouseLeft(CInstance* inst)
{
    return UnderPreviousMouse(inst) && !UnderMouse(inst);
}

// Stops the step when a room change is pending; applies the pending changes first.
bool StageDone()
{
    // Comes before the test so that the queued changes are applied even when the step stops here.
    // A NewRoomCode of -1 means no room change is pending.
    World_ApplyPending();
    return NewRoomCode == -1;
}
} // namespace

// A null test accepts every eligible instance. Each call begins its own pass, so an instance
// created by one event of a stage can receive the stage's next event. The test runs just before
// that instance's handler and so sees what earlier handlers changed.
void Run_DispatchByList(int type, int subtype, DispatchTest test)
{
    const int64_t pass = EventPass_Begin();
    ForEachListed(type, subtype, pass,
                  [&](CInstance* inst)
                  {
                      if (!test || test(inst)) PerformEventInstance(inst, inst, type, subtype);
                  });
}

void Run_StepEvents(int subtype)
{
    ProfileScope scope(PROFILE_HandleStep);
    Run_DispatchByList(EVENT_STEP, subtype, nullptr);
}

// Counts down the twelve alarms. An alarm is counted only for instances whose object is listed for
// that alarm's event. One pass covers all twelve, so an instance created by the handler of alarm 0
// does not have its other alarms counted in the same step.
void Run_Alarms()
{
    ProfileScope scope(PROFILE_HandleAlarm);
    const int64_t pass = EventPass_Begin();
    for (int i = 0; i < 12; ++i)
        ForEachListed(EVENT_ALARM, i, pass,
                      [&](CInstance* inst)
                      {
                          // A timer of 3 goes to 2, 1 and 0 over three steps and fires on the
                          // third. If it is not set again, the next step takes it from 0 to -1,
                          // where it rests; a timer set to 0 therefore ends without an event.
                          if (inst->i_timer[i] >= 0)
                          {
                              --inst->i_timer[i];
                              // The timer is already 0 when the handler runs, so a value the
                              // handler assigns stays and starts a new countdown.
                              if (inst->i_timer[i] == 0) PerformEventInstance(inst, inst, EVENT_ALARM, i);
                          }
                      });
}

namespace
{
// Events for key codes above the lists' range go to every object that handles them.
void DispatchKey(int type, int key)
{
    if (Object_EventList(type, key) && key <= 128)
    {
        Run_DispatchByList(type, key, nullptr);
        return;
    }
    // Also reached for a lower key code that has no list. This walk follows the room's active list
    // instead of going object by object.
    const int64_t pass = EventPass_Begin();
    if (!CurrentRoom) return;
    for (CInstance* inst = CurrentRoom->active.first; inst;)
    {
        CInstance* next = inst->i_next;
        if (!inst->i_marked && !inst->i_deactivated && inst->i_createstamp <= pass && inst->i_object &&
            inst->i_object->HasEvent(type, key))
            PerformEventInstance(inst, inst, type, key);
        inst = next;
    }
}
} // namespace

// Raises the events of each key in code order, then one summary event per type: subtype 1 when
// some key qualified, 0 when none did. The keys start at 8, so these two subtypes do not collide
// with a key code.
void Run_Keyboard()
{
    bool anyDown = false, anyPressed = false, anyReleased = false;
    for (int k = 8; k <= 255; ++k)
    {
        bool down = IO_KeyDown(k), pressed = IO_KeyPressed(k), released = IO_KeyReleased(k);
        // Pressed alone is enough, so a key tapped and let go between two steps still raises its
        // keyboard event once, followed by its press and release events.
        if (down || pressed)
        {
            anyDown = true;
            DispatchKey(EVENT_KEYBOARD, k);
            if (pressed)
            {
                anyPressed = true;
                DispatchKey(EVENT_KEYPRESS, k);
            }
        }
        if (released)
        {
            anyReleased = true;
            DispatchKey(EVENT_KEYRELEASE, k);
        }
    }
    Run_DispatchByList(EVENT_KEYBOARD, anyDown ? 1 : 0, nullptr);
    Run_DispatchByList(EVENT_KEYPRESS, anyPressed ? 1 : 0, nullptr);
    Run_DispatchByList(EVENT_KEYRELEASE, anyReleased ? 1 : 0, nullptr);
}

void Run_Joystick()
{
    // The mask caches which joysticks exist, bit 0 for joystick 1 and bit 1 for joystick 2.
    // Zeroing it also drops the retest flag, so the devices are not probed again until the flag is
    // set anew.
    if (JoystickMask & JOYSTICK_MASK_RETEST)
    {
        JoystickMask = 0;
        if (Joystick_Exists(1)) JoystickMask |= 1;
        if (Joystick_Exists(2)) JoystickMask |= 2;
    }
    if (JoystickMask == 0) return;
    // Joystick 1 raises mouse events 16 to 19 and 21 to 28, joystick 2 the same fifteen higher.
    for (int j = 0; j < 2; ++j)
    {
        JoystickState s;
        if (!(JoystickMask & (1u << j)) || !Joystick_ReadState(j + 1, &s)) continue;
        const int base = 16 + 15 * j;
        // Axis values from 20000 to 44000 count as centred and raise nothing. The two axes are
        // tested separately, so a diagonal raises two events: x at 10000 and y at 50000 on
        // joystick 1 give 16 and 19.
        if (s.x < 20000) Run_DispatchByList(EVENT_MOUSE, base, nullptr);
        if (s.x > 44000) Run_DispatchByList(EVENT_MOUSE, base + 1, nullptr);
        if (s.y < 20000) Run_DispatchByList(EVENT_MOUSE, base + 2, nullptr);
        if (s.y > 44000) Run_DispatchByList(EVENT_MOUSE, base + 3, nullptr);
        // Button 1 of joystick 1 gives 16 + 4 + 1 = 21, and button 8 of joystick 2 gives 31 + 4 +
        // 8 = 43.
        for (int b = 1; b <= 8; ++b)
            if (s.buttons & (1u << (b - 1))) Run_DispatchByList(EVENT_MOUSE, base + 4 + b, nullptr);
    }
}

// Raises the mouse events in a fixed order: held buttons, presses, releases, enter and leave, then
// the wheel. While the window is not visible nothing is raised and both stored positions stay as
// they were.
void Run_Mouse()
{
    ProfileScope scope(PROFILE_HandleMouse);
    if (!IO_WindowVisible()) return;
    PreviousMousePositionX = MousePositionX;
    PreviousMousePositionY = MousePositionY;
    IO_MousePositionInRoom(&MousePositionX, &MousePositionY);
    bool any = false;
    for (int b = 1; b <= 3; ++b)
        if (IO_MouseDown(b) || IO_MousePressed(b))
        {
            any = true;
            // Held buttons 1 to 3 raise subtypes 0 to 2 on instances under the pointer and 50 to
            // 52 wherever the pointer is. Subtype 3 below stands for no button held.
            Run_DispatchByList(EVENT_MOUSE, b - 1, UnderMouse);
            Run_DispatchByList(EVENT_MOUSE, b + 49, nullptr);
        }
    if (!any) Run_DispatchByList(EVENT_MOUSE, 3, UnderMouse);
    for (int b = 1; b <= 3; ++b)
        if (IO_MousePressed(b))
        {
            // Presses give 4 to 6 under the pointer and 53 to 55 anywhere. Subtype 12 is raised
            // once per pressed button, so two buttons pressed in the same step raise it twice.
            Run_DispatchByList(EVENT_MOUSE, b + 3, UnderMouse);
            Run_DispatchByList(EVENT_MOUSE, 12, nullptr);
            Run_DispatchByList(EVENT_MOUSE, b + 52, nullptr);
        }
    for (int b = 1; b <= 3; ++b)
        if (IO_MouseReleased(b))
        {
            // Releases follow the same scheme: 7 to 9 under the pointer, 56 to 58 anywhere, and 13
            // once per released button.
            Run_DispatchByList(EVENT_MOUSE, b + 6, UnderMouse);
            Run_DispatchByList(EVENT_MOUSE, 13, nullptr);
            Run_DispatchByList(EVENT_MOUSE, b + 55, nullptr);
        }
    // Both pointer positions are tested against the instance where it stands now. An instance that
    // moves under a resting pointer therefore raises neither enter nor leave.
    Run_DispatchByList(EVENT_MOUSE, 10, MouseEntered);
    Run_DispatchByList(EVENT_MOUSE, 11, MouseLeft);
    if (IO_WheelUp()) Run_DispatchByList(EVENT_MOUSE, 60, nullptr);
    if (IO_WheelDown()) Run_DispatchByList(EVENT_MOUSE, 61, nullptr);
}

// Returns true when a physics world moved the room; Run_WorldStep then leaves out Run_Collisions.
// Otherwise it moves the active instances by friction, gravity, path and speed and returns false.
bool Run_Motion(bool anyPath)
{
    ProfileScope scope(PROFILE_HandleInstanceMovement);
    if (!CurrentRoom) return false;
    if (CurrentRoom->physicsWorld)
    {
        CurrentRoom->physicsWorld->Step(CurrentRoom->speed, anyPath);
        return true;
    }
    // With no speed, friction, gravity or path set anywhere since a walk that moved nothing,
    // and the same instances in the same room, there is nothing to walk for.
    static const CRoom* walkedRoom = nullptr;
    static uint64_t walkedLists = 0;
    if (!MotionStateChanged && walkedRoom == CurrentRoom && walkedLists == RoomInstanceListChanges)
        return false;
    // Cleared before the walk and raised again by the first instance that has something to move
    // it, so the shortcut above needs a complete walk that found nothing.
    MotionStateChanged = false;
    const int64_t pass = EventPass_Begin();
    for (CInstance* inst = CurrentRoom->active.first; inst;)
    {
        CInstance* next = inst->i_next;
        // Most instances have no speed, friction, gravity or path: nothing moves them.
        if (inst->i_hspeed != 0 || inst->i_vspeed != 0 || inst->i_friction != 0 || inst->i_gravity != 0 ||
            inst->i_pathindex >= 0)
        {
            MotionStateChanged = true;
            // Friction and gravity change the speed first, so the position below already uses this
            // step's new speed.
            Instance_ApplyFrictionGravity(inst);
            if (Instance_StepPath(inst) && inst->i_createstamp <= pass)
                PerformEventInstance(inst, inst, EVENT_OTHER, EV_END_OF_PATH);
            // Position and speed are read after the end-of-path handler, so what that handler
            // assigned counts in this step. The sum is made in double and then narrowed to float.
            inst->SetPosition(static_cast<float>(static_cast<double>(inst->i_x) + inst->i_hspeed),
                              static_cast<float>(static_cast<double>(inst->i_y) + inst->i_vspeed));
        }
        inst = next;
    }
    walkedRoom = CurrentRoom;
    // Taken after the walk. Handlers run here only once MotionStateChanged is set, so instances
    // they add cannot be hidden by the newer count.
    walkedLists = RoomInstanceListChanges;
    return false;
}

namespace
{
struct Rect
{
    double left, top, right, bottom;
};

// Touching edges count as overlap: a box whose right edge is exactly 0 still overlaps a room that
// starts at 0.
bool BoxOverlaps(const InstanceBBox& b, const Rect& r)
{
    return b.right >= r.left && b.left <= r.right && b.bottom >= r.top && b.top <= r.bottom;
}

// True only when the whole box lies within the rectangle; a box edge exactly on the border is
// still inside.
bool BoxInside(const InstanceBBox& b, const Rect& r)
{
    return b.left >= r.left && b.right <= r.right && b.top >= r.top && b.bottom <= r.bottom;
}

bool PointInside(const CInstance* inst, const Rect& r)
{
    return inst->i_x >= r.left && inst->i_x <= r.right && inst->i_y >= r.top && inst->i_y <= r.bottom;
}
} // namespace

// Compares instances with the room and then with each visible view. An instance without a shape is
// judged by its position alone. The outside-room event fires once on leaving, while the boundary
// and view events repeat every step as long as their condition holds.
void Run_OutsideAndBoundary()
{
    ProfileScope scope(PROFILE_HandleOther);
    if (!CurrentRoom) return;
    const Rect room{0, 0, static_cast<double>(CurrentRoom->width), static_cast<double>(CurrentRoom->height)};

    int64_t pass = EventPass_Begin();
    ForEachListed(EVENT_OTHER, EV_OUTSIDE, pass,
                  [&](CInstance* inst)
                  {
                      bool inside = Instance_HasShape(inst) ? BoxOverlaps(inst->GetBBox(), room)
                                                            : PointInside(inst, room);
                      if (inside)
                          inst->i_outside = false;
                      else
                      {
                          if (!inst->i_outside) PerformEventInstance(inst, inst, EVENT_OTHER, EV_OUTSIDE);
                          // Set after the handler, even if the handler moved the instance back in.
                          // The next step that finds it inside clears the flag, and only then can
                          // the event fire again.
                          inst->i_outside = true;
                      }
                  });

    pass = EventPass_Begin();
    ForEachListed(EVENT_OTHER, EV_BOUNDARY, pass,
                  [&](CInstance* inst)
                  {
                      bool fire = Instance_HasShape(inst) ? !BoxInside(inst->GetBBox(), room)
                                                          : !PointInside(inst, room);
                      if (fire) PerformEventInstance(inst, inst, EVENT_OTHER, EV_BOUNDARY);
                  });

    // The room is looked at again because the handlers above have run since the first check.
    if (!CurrentRoom || !CurrentRoom->viewsEnabled) return;
    // The first round raises the outside-view events for the eight views, the second the
    // boundary-view events, each round in a pass of its own.
    for (int part = 0; part < 2; ++part)
    {
        pass = EventPass_Begin();
        const int base = part == 0 ? EV_OUTSIDE_VIEW0 : EV_BOUNDARY_VIEW0;
        for (int j = 0; j < 8 && CurrentRoom; ++j)
        {
            const RoomView& v = CurrentRoom->views[j];
            if (!v.visible) continue;
            // Copied before the handlers run, so a handler that moves this view does not change
            // the test for the remaining instances. The right edge is the rounded sum: 10.4 +
            // 320.4 gives 331, not 10 + 320 = 330.
            const Rect r{std::nearbyint(v.xview), std::nearbyint(v.yview), std::nearbyint(v.xview + v.wview),
                         std::nearbyint(v.yview + v.hview)};
            ForEachListed(EVENT_OTHER, base + j, pass,
                          [&](CInstance* inst)
                          {
                              bool fire;
                              if (Instance_HasShape(inst))
                                  fire = part == 0 ? !BoxOverlaps(inst->GetBBox(), r)
                                                   : !BoxInside(inst->GetBBox(), r);
                              else
                                  fire = !PointInside(inst, r);
                              if (fire) PerformEventInstance(inst, inst, EVENT_OTHER, base + j);
                          });
        }
    }
}

// Goes through the listed object pairs and tests each instance of one against each of the other.
// It relies on the previous positions saved at the start of Run_WorldStep and on Run_Motion having
// moved the instances since.
void Run_Collisions()
{
    ProfileScope scope(PROFILE_HandleCollision);
    for (size_t k = 0; k < CollisionPairs.size(); ++k)
    {
        const int ai = CollisionPairs[k].a, bi = CollisionPairs[k].b;
        CObject* A = Object_Lookup(ai);
        CObject* B = Object_Lookup(bi);
        if (!A || !B || A->instances.count == 0) continue;
        const int64_t pass = EventPass_Begin();
        for (ObjectInstanceNode* na = A->instances.head; na;)
        {
            ObjectInstanceNode* nextA = na->next;
            CInstance* a = na->instance;
            for (ObjectInstanceNode* nb = B->instances.head; nb;)
            {
                ObjectInstanceNode* nextB = nb->next;
                CInstance* b = nb->instance;
                // Worked out anew for every pair, since an earlier handler may have marked or
                // deactivated either instance. The test for a != b matters when both indices name
                // the same object.
                bool eligible = a != b && !a->i_marked && !a->i_deactivated && a->i_createstamp <= pass &&
                                !b->i_marked && !b->i_deactivated && b->i_createstamp <= pass;
                if (eligible && Instance_Collision(a, b))
                {
                    auto back = [](CInstance* i)
                    {
                        i->SetPosition(i->i_xprevious, i->i_yprevious);
                        // The path position goes back together with the place, so that the two
                        // keep matching.
                        i->i_pathposition = i->i_pathpositionprevious;
                    };
                    // With a solid involved, both return to where the step began before the
                    // handlers run, so the handlers do not see them at the overlapping position.
                    if (a->i_solid || b->i_solid)
                    {
                        back(a);
                        back(b);
                    }
                    // Each instance gets the event numbered by the other one's object, with the
                    // other passed as other.
                    PerformEventInstance(a, b, EVENT_COLLISION, bi);
                    PerformEventInstance(b, a, EVENT_COLLISION, ai);
                    // The handlers may have made either solid or not.
                    if (a->i_solid || b->i_solid)
                    {
                        // Tries the move again with the speeds the handlers left. From x 100 with
                        // hspeed 4, an instance set back from 104 stays at 100 if its handler
                        // zeroed the speed; otherwise it tries 104 again and returns to 100 if
                        // they still collide.
                        for (CInstance* i : {a, b})
                        {
                            Instance_StepPath(i);
                            i->SetPosition(static_cast<float>(static_cast<double>(i->i_x) + i->i_hspeed),
                                           static_cast<float>(static_cast<double>(i->i_y) + i->i_vspeed));
                        }
                        if (Instance_Collision(a, b))
                        {
                            back(a);
                            back(b);
                        }
                    }
                }
                nb = nextB;
            }
            na = nextA;
        }
    }
}

namespace
{
// Networking's 68 is left out of the range because Run_NetworkEvent raises it.
bool IsDispatchedAsyncSubtype(int subtype)
{
    return (subtype >= 60 && subtype <= 64) || subtype == 67 || (subtype >= 69 && subtype <= 75);
}
} // namespace

// The other-event subtype of the networking events.
constexpr int NETWORKING_EVENT = 68;

void Run_NetworkEvent(bool dataEvent)
{
    const int64_t pass = EventPass_Begin();
    ForEachListed(EVENT_OTHER, NETWORKING_EVENT, pass,
                  [&](CInstance* inst)
                  {
                      if (dataEvent)
                          PerformEvent(inst, inst, inst->i_objindex, EVENT_OTHER, NETWORKING_EVENT);
                      else
                          PerformEventInstance(inst, inst, EVENT_OTHER, NETWORKING_EVENT);
                  });
}

void Run_AsyncEvent(int subtype)
{
    if (!IsDispatchedAsyncSubtype(subtype)) return;
    const int64_t pass = EventPass_Begin();
    ForEachListed(EVENT_OTHER, subtype, pass,
                  [&](CInstance* inst) { PerformEvent(inst, inst, inst->i_objindex, EVENT_OTHER, subtype); });
}

namespace
{
// Read before the event is dispatched, so that DestroyEventMap can tell this map from a later one
// with the same id. The result is 0 when there is no map.
uint64_t EventMapSerial()
{
    const CDS_Map* map = AsyncLoadMap >= 0 ? DsMap_Get(AsyncLoadMap) : nullptr;
    return map ? map->Serial() : 0;
}

// A handler that destroyed async_load and made a map of its own may have been given the
// same id: only the event's own map goes.
void DestroyEventMap(uint64_t serial)
{
    DsMap_DestroySerial(AsyncLoadMap, serial);
    AsyncLoadMap = -1;
}
} // namespace

void Run_IapEvent()
{
    const int64_t pass = EventPass_Begin();
    ForEachListed(EVENT_OTHER, IAP_EVENT_SUBTYPE, pass,
                  [&](CInstance* inst) { PerformEventInstance(inst, inst, EVENT_OTHER, IAP_EVENT_SUBTYPE); });
}

void Run_AsyncEvents()
{
    Run_AsyncEventsThrough([](int subtype, void*) { Run_AsyncEvent(subtype); }, nullptr);
}

// Handles the purchase and push events and the queued script callbacks first, then walks the async
// records. Each record event goes through dispatch with the caller's context, while this function
// makes and destroys the event's map around it.
void Run_AsyncEventsThrough(AsyncEventDispatch dispatch, void* context)
{
    IAP_ProcessEvents();
    Push_ProcessEvents();
    RunQueuedScriptCallbacks();
    // The last record passed that stays in the list. The list is singly linked, so taking out a
    // finished record means changing this one's link, or the head when there is none.
    HTTP_REQ_CONTEXT* prev = nullptr;
    for (HTTP_REQ_CONTEXT* rec = AsyncList; rec;)
    {
        HTTP_REQ_CONTEXT* next = rec->m_pNext;
        if (!rec->m_active)
        {
            prev = rec;
            rec = next;
            continue;
        }
        if (rec->m_pUpdate) rec->m_pUpdate(rec);
        // Loaded once after the update call, so both tests below judge the same value and a state
        // set by the update is acted on in this step.
        const int32_t state = rec->m_state.load();
        if (state == ASYNC_STATE_PROGRESS)
        {
            AsyncLoadMap = -1;
            if (rec->m_pProcess)
            {
                // Five entries, each a key, a number and a text; url is the one given a text.
                AsyncLoadMap = CreateDsMap(
                    5, "id", static_cast<double>(rec->m_id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                    rec->m_pURL, "contentLength", static_cast<double>(rec->m_contentLength.load()), nullptr,
                    "sizeDownloaded", static_cast<double>(rec->m_bytesReceived.load()), nullptr);
                const uint64_t serial = EventMapSerial();
                dispatch(62, context);
                DestroyEventMap(serial);
            }
            AsyncLoadMap = -1;
        }
        else if (state == ASYNC_STATE_FINISHED)
        {
            (prev ? prev->m_pNext : AsyncList) = next;
            AsyncLoadMap = -1;
            if (rec->m_pProcess)
            {
                // The record's own callback fills the map and chooses the subtype. If that subtype
                // is not a dispatched one, the map is destroyed without an event.
                int32_t subtype = rec->m_pProcess(rec, rec->m_pUserData, &AsyncLoadMap);
                const uint64_t serial = EventMapSerial();
                if (IsDispatchedAsyncSubtype(subtype)) dispatch(subtype, context);
                DestroyEventMap(serial);
            }
            AsyncLoadMap = -1;
            // Runs after the handlers and just before the record is deleted, so the callback still
            // gets a whole record.
            if (rec->m_pCleanup) rec->m_pCleanup(rec);
            delete rec;
            // A handler may have started or finished other records: begin again.
            prev = nullptr;
            rec = AsyncList;
            continue;
        }
        prev = rec;
        rec = next;
    }
}

// Applies object changes, then depth changes, then activations, and empties each list. Depth and
// activation changes queued while there is no current room are dropped.
void World_ApplyPending()
{
    ProfileScope scope(PROFILE_UpdateActiveLists);
    if (!ObjectChangedList.Empty())
    {
        // Entries stay valid while applied: nothing here destroys an instance.
        for (int i = 0; i < ObjectChangedList.Count(); ++i)
            ObjectChangedList[i]->ApplyObjectChange();
        ObjectChangedList.Clear();
    }
    if (!DepthChangedList.Empty())
    {
        if (CurrentRoom)
        {
            // Only instances in the active list: one activated in this stage is
            // still in the deactivated list, and its activation sorts it in.
            for (int i = 0; i < DepthChangedList.Count(); ++i)
                if (DepthChangedList[i]->SortsInCurrentRoom())
                    CurrentRoom->active.Unlink(DepthChangedList[i]);
            // Insertion starts only when every changed instance is out of the list; otherwise the
            // search by depth could meet entries whose new depth no longer fits their place.
            for (int i = 0; i < DepthChangedList.Count(); ++i)
                if (DepthChangedList[i]->SortsInCurrentRoom())
                    CurrentRoom->active.InsertByDepth(DepthChangedList[i]);
        }
        DepthChangedList.Clear();
    }
    if (!ActivationChangedList.Empty())
    {
        if (CurrentRoom) CurrentRoom->ApplyActivation();
        ActivationChangedList.Clear();
    }
}

// Returns false when a pending room change cut the step short, in which case the remaining stages,
// drawing and scrolling are skipped. Without a current room it does nothing and returns true.
bool Run_WorldStep()
{
    if (!CurrentRoom) return true;
    // A room change that stops the step leaves "Update" open: the frame end closes it.
    ProfileBegin(PROFILE_COLOUR_UPDATE, "Update");
    // Gathered during the walk below, before any stage runs. If no timeline was running then, one
    // started by a handler of the first step events waits until the next step.
    bool anyTimeline = false, anyPath = false;
    // Without an object that has the Animation End event, no instance looks it up.
    const std::vector<int>* animationEnd = Object_EventList(EVENT_OTHER, EV_ANIMATION_END);
    const bool anyAnimationEnd = animationEnd && !animationEnd->empty();
    // Instances mostly share a few sprites: the frame count of the last sprite asked for is
    // kept until an Animation End handler runs (it may change or delete sprites).
    int knownSprite = -1, knownFrames = 0;
    for (CInstance* inst = CurrentRoom->active.first; inst;)
    {
        CInstance* next = inst->i_next;
        // Saved before this instance's first event of the step; Run_Collisions uses these values
        // to set colliding instances back.
        inst->i_xprevious = inst->i_x;
        inst->i_yprevious = inst->i_y;
        inst->i_pathpositionprevious = inst->i_pathposition;
        inst->i_imageindex = static_cast<float>(static_cast<double>(inst->i_imageindex) + inst->i_imagespeed);
        int n;
        if (inst->i_spriteindex == knownSprite && knownSprite >= 0)
            n = knownFrames;
        else
        {
            n = inst->GetImageNumber();
            // A skeleton's frame count is the instance's own animation's.
            const CSprite* sprite = Sprite_Get(inst->i_spriteindex);
            const bool shared = sprite != nullptr && sprite->kind != SPRITE_SKELETON;
            // With -1 the next instance asks for its own count instead of reusing this one.
            knownSprite = shared ? inst->i_spriteindex : -1;
            knownFrames = n;
        }
        // Truncated in floating point: a script may assign any frame number.
        if (std::trunc(inst->i_imageindex) >= n)
        {
            // One cycle is taken off per step, keeping the fraction: with 4 frames, 3.75 + 0.5 =
            // 4.25 becomes 0.25, while 9.5 becomes 5.5 and is lowered further in later steps.
            inst->i_imageindex = static_cast<float>(static_cast<double>(inst->i_imageindex) - n);
            if (anyAnimationEnd)
            {
                PerformEventInstance(inst, inst, EVENT_OTHER, EV_ANIMATION_END);
                knownSprite = -1;
            }
        }
        else if (inst->i_imageindex < 0)
        {
            // Backward play wraps to the end: with 4 frames, -0.25 becomes 3.75.
            inst->i_imageindex = static_cast<float>(static_cast<double>(inst->i_imageindex) + n);
            if (anyAnimationEnd)
            {
                PerformEventInstance(inst, inst, EVENT_OTHER, EV_ANIMATION_END);
                knownSprite = -1;
            }
        }
        if (inst->i_timelineindex >= 0 && inst->i_timelinerunning) anyTimeline = true;
        if (inst->i_pathindex >= 0) anyPath = true;
        inst = next;
    }

    // Subtype 1 of the step event comes before the other stages, 0 between input and motion, and 2
    // after the collisions.
    Run_StepEvents(1);
    if (!StageDone()) return false;
    Network_Poll();
    Steam_Process();
    if (!StageDone()) return false;
    if (anyTimeline) Run_Timelines();
    if (!StageDone()) return false;
    Run_Alarms();
    if (!StageDone()) return false;
    Run_Keyboard();
    if (!StageDone()) return false;
    Run_Joystick();
    if (!StageDone()) return false;
    Run_Mouse();
    if (!StageDone()) return false;
    Run_StepEvents(0);
    if (!StageDone()) return false;
    const bool physicsStepped = Run_Motion(anyPath);
    if (!StageDone()) return false;
    Run_OutsideAndBoundary();
    if (!StageDone()) return false;
    Run_AsyncEvents();
    if (!StageDone()) return false;
    // Left out after a physics step, which has already dealt with the room in Run_Motion.
    if (!physicsStepped) Run_Collisions();
    if (!StageDone()) return false;
    Run_StepEvents(2);
    if (!StageDone()) return false;
    ParticleSystem_UpdateAll();

    // Until this point marked instances are passed over by their flag, so the stages above can go
    // on walking the lists that hold them.
    if (CurrentRoom) CurrentRoom->RemoveMarkedInstances();
    ProfileEnd();
    if (DrawEnabled)
    {
        ProfileMarkerScope marker(PROFILE_COLOUR_DRAW, "Draw");
        Room_DrawFrame();
        // Changes queued by drawing handlers take effect before the backgrounds scroll.
        World_ApplyPending();
    }
    ProfileBegin(PROFILE_COLOUR_SCROLL, "Scroll");
    if (CurrentRoom) CurrentRoom->ScrollBackgrounds();
    ProfileEnd();
    World_ApplyPending();
    // Reports a finished step even if a drawing handler asked for a room change; NewRoomCode is
    // not tested after drawing.
    return true;
}
