// Event dispatch, the step stages, scripts and the instance commands, with
// handlers that are native routines recording what ran.
#include "MotionTestBody.h"
#include "app/GameData.h"
#include "app/WorldHost.h"
#include "data/AsyncEvent.h"
#include "data/ds/DsMap.h"
#include "runtime/Code.h"
#include "runtime/RuntimeError.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/CodeVariable.h"
#include "runtime/RuntimeHost.h"
#include "runtime/VariableList.h"
#include "runtime/vm/VM.h"
#include "runtime/vm/VMRegCode.h"
#include "support/FatalErrorCapture.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/InstanceCommands.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/Script.h"
#include "world/StepStages.h"
#include "world/TimeLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// One handler call as the tests see it. The defaulted equality lets a whole log be compared with
// an expected vector in one check, so order, count and contents are all covered.
struct Ran
{
    // id is 0 when the handler ran without a self. object is the object whose handler ran, which
    // for an inherited event is the ancestor and not the instance's own object.
    int id, object, type, number;
    bool operator==(const Ran&) const = default;
};
std::vector<Ran> Log;
// What a test wants done inside the handler, such as dispatching again or creating an instance.
// The lambdas capture locals of the test by reference, so the fixture clears it at both ends of a
// test.
std::function<void(CInstance*)> Extra;

// The entry is logged before Extra runs: a nested dispatch started by Extra is then logged after
// its outer one, and the current-event globals are read before that dispatch can change them.
void Record(CInstance* self, CInstance*)
{
    Log.push_back({self ? self->i_id : 0, CurrentEventObject, CurrentEventType, CurrentEventNumber});
    if (Extra) Extra(self);
}

// A code object with no source text. Its native routine is what runs, so these tests need no
// compiler.
CCode* NativeCode()
{
    auto* code = new CCode(static_cast<const char*>(nullptr), false);
    code->m_native = Record;
    return code;
}

// Installs a recording handler in an object's event slot; the object must already exist. Tests
// that drive a Run_ stage with handlers call Object_BuildEventLists afterwards, while direct
// dispatch through PerformEventInstance works without it.
void Handle(int object, int type, int subtype)
{
    CEvent*& slot = Object_Lookup(object)->EventSlot(type, subtype);
    auto* e = new CEvent();
    e->source = "";
    e->fromByteCode = true;
    e->code = NativeCode();
    slot = e;
}

class WorldDispatch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            Object_Add();
        // Object 1 inherits from 0, while 2 and 3 start without a parent. Many tests rely on this
        // shape.
        Object_SetParent(1, 0);
        // Ids continue from here, so the first instance of a test is 100001 and the second 100002.
        // The script source in the register-form test names 100002 literally.
        Room_SetLastInstanceId(100000);
        room = new CRoom();
        room->width = 100;
        room->height = 100;
        CurrentRoom = room;
        Log.clear();
        Extra = nullptr;
        // -1 means no room change is pending. Any other value left over would hold back ordinary
        // dispatch in the next test.
        NewRoomCode = -1;
    }
    // The global pointer is cleared before the room is deleted, so it never refers to a freed
    // room. The lists of pending changes are emptied too, since they would otherwise carry
    // instances of this test into the next.
    void TearDown() override
    {
        CurrentRoom = nullptr;
        delete room;
        Object_FreeEventLists();
        Object_FreeAll();
        DepthChangedList.Clear();
        ObjectChangedList.Clear();
        ActivationChangedList.Clear();
        RoomOrder.clear();
        Room_ClearTemplates();
        NewRoomCode = -1;
        Extra = nullptr;
    }
    // Goes straight to the room, which runs no Create event: a log stays empty after Make even
    // where a Create handler is installed.
    CInstance* Make(int object, float x = 0, float y = 0) { return room->CreateInstance(x, y, object); }

    CRoom* room = nullptr;
};
} // namespace

TEST_F(WorldDispatch, InheritedHandlersRunWithTheAncestorAsEventObject)
{
    Handle(0, EVENT_STEP, 0);
    CInstance* child = Make(1);
    Object_BuildEventLists();
    Run_StepEvents(0);
    EXPECT_EQ(Log, (std::vector<Ran>{{child->i_id, 0, EVENT_STEP, 0}}));
    EXPECT_EQ(EventDepth, 0);
}

// Handlers found up the chain are kept between dispatches: a new parent or a new handler
// must still be seen at the next dispatch.
TEST_F(WorldDispatch, DispatchFollowsParentAndHandlerChanges)
{
    Handle(0, EVENT_OTHER, EV_USER0);
    Handle(2, EVENT_OTHER, EV_USER0);
    CInstance* child = Make(1);
    // Dispatches once and returns the object whose handler answered, or -1 when none did. Object 1
    // has no handler of its own until the end, so the result shows which parent the lookup
    // reached.
    auto holder = [&]
    {
        Log.clear();
        PerformEventInstance(child, child, EVENT_OTHER, EV_USER0);
        return Log.empty() ? -1 : Log[0].object;
    };
    EXPECT_EQ(holder(), 0);
    ASSERT_TRUE(Object_SetParent(1, 2));
    EXPECT_EQ(holder(), 2);
    EXPECT_TRUE(Object_Lookup(1)->HasEvent(EVENT_OTHER, EV_USER0));
    ASSERT_TRUE(Object_SetParent(1, -1));
    EXPECT_EQ(holder(), -1);
    EXPECT_FALSE(Object_Lookup(1)->HasEvent(EVENT_OTHER, EV_USER0));
    ASSERT_TRUE(Object_SetParent(1, 0));
    EXPECT_EQ(holder(), 0);
    // Object 1 still names 0 as its parent here. A handler remembered from the dispatch before
    // must not be used once its object is gone.
    Object_Delete(0);
    EXPECT_EQ(holder(), -1);
    Handle(1, EVENT_OTHER, EV_USER0);
    EXPECT_EQ(holder(), 1);
}

TEST_F(WorldDispatch, NestingStopsAtThirtyTwoLevels)
{
    Handle(0, EVENT_OTHER, EV_USER0);
    CInstance* inst = Make(0);
    // The handler raises its own event again. Every level logs once before going deeper, so the
    // size of the log is the number of levels that ran.
    Extra = [](CInstance* self) { PerformEventInstance(self, self, EVENT_OTHER, EV_USER0); };
    CFatalErrorCapture capture;
    ErrorDialogsEnabled = false;
    PerformEventInstance(inst, inst, EVENT_OTHER, EV_USER0);
    EXPECT_EQ(Log.size(), 32u);
    EXPECT_NE(capture.Output().find("PerformEvent recursion depth failure - check for infinite loops, check "
                                    "objects for parenting"),
              std::string::npos);
    // The refused level and all the outer ones must unwind the counter. A remainder would leave
    // later dispatches fewer levels than 32.
    EXPECT_EQ(EventDepth, 0);
    NewRoomCode = -1;
}

TEST_F(WorldDispatch, APendingRoomChangeLetsOnlyPersistentCreateEventsRun)
{
    Handle(0, EVENT_CREATE, 0);
    Handle(0, EVENT_OTHER, EV_ROOM_START);
    CInstance* plain = Make(0);
    CInstance* kept = Make(0);
    kept->i_persistent = true;
    // Set after both instances are made. Of the three dispatches below, the room start and the
    // plain instance's Create are dropped, and the persistent one's Create gets through.
    NewRoomCode = 2;
    PerformEventAll(EVENT_OTHER, EV_ROOM_START);
    PerformEventInstance(plain, plain, EVENT_CREATE, 0);
    PerformEventInstance(kept, kept, EVENT_CREATE, 0);
    EXPECT_EQ(Log, (std::vector<Ran>{{kept->i_id, 0, EVENT_CREATE, 0}}));
}

TEST_F(WorldDispatch, InstancesMadeDuringAPassWaitForTheNextOne)
{
    Handle(0, EVENT_STEP, 0);
    Handle(0, EVENT_STEP, 1);
    Make(0);
    Object_BuildEventLists();
    int made = 0;
    Extra = [&](CInstance*)
    {
        // Just the first handler call creates an instance. Without the counter every call would,
        // and the counts below would no longer hold.
        if (made++ == 0) Command_InstanceCreate(0, 0, 0);
    };
    Run_StepEvents(0); // the instance made here gets no Step now
    EXPECT_EQ(Log.size(), 1u);
    Log.clear();
    made = 0;
    Run_StepEvents(1); // made in Begin Step ...
    Run_StepEvents(0); // ... it gets Step in the same step
    // Begin Step runs for the two instances present and the first of them makes a third, giving 2
    // entries. Step then runs for all three, giving 3 more.
    EXPECT_EQ(Log.size(), 2u + 3u);
    EXPECT_EQ(room->active.count, 3);
}

TEST_F(WorldDispatch, AlarmsCountDownOnlyWhereHandled)
{
    // Object 2 gets no handler, so its instance's alarm must stay at 1. An alarm going from 1 to 0
    // fires, while one already at 0 drops to -1 silently, which is why the second run adds
    // nothing.
    Handle(0, EVENT_ALARM, 0);
    CInstance* one = Make(0);
    CInstance* zero = Make(0);
    CInstance* unhandled = Make(2);
    one->i_timer[0] = 1;
    zero->i_timer[0] = 0;
    unhandled->i_timer[0] = 1;
    Object_BuildEventLists();
    Run_Alarms();
    EXPECT_EQ(Log, (std::vector<Ran>{{one->i_id, 0, EVENT_ALARM, 0}}));
    EXPECT_EQ(zero->i_timer[0], -1);
    EXPECT_EQ(unhandled->i_timer[0], 1);
    Run_Alarms();
    EXPECT_EQ(Log.size(), 1u);
}

TEST_F(WorldDispatch, OutsideRoomFiresOncePerExit)
{
    Handle(0, EVENT_OTHER, EV_OUTSIDE);
    // The room is 100 wide: x = 100 still counts as inside and 100.5 as outside. The second run
    // stays silent because the instance was already outside; it has to be seen inside once, at 50,
    // before -1 fires again.
    CInstance* edge = Make(0, 100, 50);
    CInstance* out = Make(0, 100.5f, 50);
    Object_BuildEventLists();
    Run_OutsideAndBoundary();
    Run_OutsideAndBoundary();
    EXPECT_EQ(Log, (std::vector<Ran>{{out->i_id, 0, EVENT_OTHER, EV_OUTSIDE}}));
    out->SetPosition(50, 50);
    Run_OutsideAndBoundary();
    out->SetPosition(-1, 50);
    Run_OutsideAndBoundary();
    EXPECT_EQ(Log.size(), 2u);
    EXPECT_FALSE(edge->i_outside);
}

// Whether the colliding pair takes its extra move is decided after the events,
// which may make either instance solid or not.
TEST_F(WorldDispatch, CollisionHandlersDecideTheSolidMoveAfterwards)
{
    MotionTestSprites sprites;
    sprites.Add(0, 10, 10, 0, 0);
    // The subtype of a collision event is the index of the other object, so this handler of object
    // 2 answers contact with object 3.
    Handle(2, EVENT_COLLISION, 3);
    for (bool solidBefore : {true, false})
    {
        // With 10 x 10 sprites the boxes cover columns 5..14 and 0..9, so the pair overlaps from
        // the start.
        CInstance* a = Make(2, 5, 0);
        CInstance* b = Make(3, 0, 0);
        a->SetSpriteIndex(0);
        b->SetSpriteIndex(0);
        a->i_solid = solidBefore;
        a->i_hspeed = 20;
        Extra = [&](CInstance* self)
        {
            if (self == a) a->i_solid = !solidBefore;
        };
        Object_BuildEventLists();
        Run_Collisions();
        // Starting solid, the handler clears the flag and the instance stays at 5. Starting not
        // solid, the handler sets it and the extra move adds the speed: 5 + 20 = 25.
        EXPECT_EQ(a->i_x, solidBefore ? 5.0f : 25.0f) << solidBefore;
        a->Mark();
        b->Mark();
        // Both instances leave the room before the second pass, which would otherwise find the old
        // pair colliding as well.
        room->RemoveMarkedInstances();
    }
}

// The motion stage stops walking once nothing moves; speed set later, or an instance list
// that changed (an instance arriving with speed, as an activated one does), wakes it.
TEST_F(WorldDispatch, MotionStageWakesForSpeedSetAfterQuietSteps)
{
    CInstance* a = Make(0, 10, 10);
    Make(0, 50, 50);
    // Quiet passes first, so that the stage has already stopped walking when the speed is set.
    // Without them the test would pass even if nothing woke it.
    for (int i = 0; i < 2; ++i)
        Run_Motion(false);
    a->SetHspeed(2);
    Run_Motion(false);
    EXPECT_EQ(a->i_x, 12.0f);
    a->SetHspeed(0);
    for (int i = 0; i < 2; ++i)
        Run_Motion(false);
    EXPECT_EQ(a->i_x, 12.0f);
    a->i_vspeed = 3; // as restored or activated: no setter ran
    Make(0, 0, 0);
    Run_Motion(false);
    EXPECT_EQ(a->i_y, 13.0f);
}

TEST_F(WorldDispatch, DestroyRunsItsEventOnceAndChangeToTheSameObjectIsNothing)
{
    Handle(0, EVENT_DESTROY, 0);
    Handle(0, EVENT_CREATE, 0);
    CInstance* inst = Make(0);
    // A change to the object the instance already has runs neither Destroy nor Create, though
    // events are asked for, and queues nothing.
    Command_InstanceChange(inst, 0, true);
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(ObjectChangedList.Empty());
    Command_InstanceDestroy(inst);
    Command_InstanceDestroy(inst);
    EXPECT_EQ(Log.size(), 1u);
    EXPECT_TRUE(inst->i_marked);
    // The instance is only marked and its memory is still there, since marked instances are freed
    // later by the room. Lookups must treat it as gone from this moment.
    EXPECT_FALSE(Command_InstanceExists(inst, nullptr, SELECTOR_SELF));
}

TEST_F(WorldDispatch, FindNearestAndCount)
{
    CInstance* a = Make(1, 10, 0);
    CInstance* b = Make(0, -10, 0);
    CInstance* c = Make(1, 50, 0);
    // Object 0's instances are its own and its child's, in joining order.
    EXPECT_EQ(Command_InstanceFind(0, 1), b->i_id);
    // Positions count from 0, so 3 is one past the last of the three instances.
    EXPECT_EQ(Command_InstanceFind(0, 3), SELECTOR_NOONE);
    EXPECT_EQ(Command_InstanceFind(SELECTOR_ALL, 2), c->i_id);
    EXPECT_EQ(Command_InstanceFind(b->i_id, 0), b->i_id);
    EXPECT_EQ(Command_InstanceNearest(0, 0, 0), a) << "equal distances: the earlier one";
    EXPECT_EQ(Command_InstanceFurthest(0, 0, 0), c);
    // An instance id selects that instance in Command_InstanceFind, but the nearest search finds
    // nothing for it.
    EXPECT_EQ(Command_InstanceNearest(0, 0, a->i_id), nullptr);
    EXPECT_EQ(Command_InstanceNumber(0), 3);
    // The change is still queued when the first count is taken, yet the instance already counts
    // for object 2. Applying the queue must not count it twice, and object 0 must lose it.
    c->ChangeObject(2);
    EXPECT_EQ(Command_InstanceNumber(2), 1);
    World_ApplyPending();
    EXPECT_EQ(Command_InstanceNumber(2), 1);
    EXPECT_EQ(Command_InstanceNumber(0), 2);
}

TEST_F(WorldDispatch, ANewParentTakesOverTheInstancesOfTheObject)
{
    // 0 <- 1 <- 3 with live instances of 1 and 3; 1 moves under 2.
    Object_SetParent(3, 1);
    CInstance* middle = Make(1);
    CInstance* leaf = Make(3);
    ASSERT_EQ(Command_InstanceNumber(0), 2);
    // The whole subtree moves: the instance of object 3 leaves object 0's count and joins object
    // 2's although only object 1 got a new parent.
    EXPECT_TRUE(Object_SetParent(1, 2));
    EXPECT_EQ(Command_InstanceNumber(0), 0);
    EXPECT_EQ(Command_InstanceNumber(2), 2);
    EXPECT_EQ(Command_InstanceFind(2, 0), middle->i_id);
    EXPECT_TRUE(Object_SetParent(1, -1));
    EXPECT_EQ(Command_InstanceNumber(2), 0);
    EXPECT_EQ(Command_InstanceNumber(1), 2);
    // Object 1 goes back under its first parent before the instances are freed, so the check below
    // covers lists that were joined, left and joined again.
    EXPECT_TRUE(Object_SetParent(1, 0));
    middle->Mark();
    leaf->Mark();
    room->RemoveMarkedInstances();
    // No list of the chain, old or new, keeps a freed instance.
    for (int o = 0; o < 4; ++o)
        EXPECT_EQ(Object_Lookup(o)->instancesAll.count, 0) << o;
}

TEST_F(WorldDispatch, DeactivatingARegionCanSpareTheCaller)
{
    CInstance* self = Make(0, 50, 50);
    CInstance* inside = Make(0, 10, 10);
    CInstance* outside = Make(0, 500, 500);
    // The first flag picks the instances inside the region and the second spares the caller. The
    // caller at (50, 50) lies inside, so only that second flag keeps it active.
    Command_DeactivateRegion(self, 0, 0, 100, 100, true, true);
    World_ApplyPending();
    EXPECT_FALSE(self->i_deactivated);
    EXPECT_TRUE(inside->i_deactivated);
    EXPECT_FALSE(outside->i_deactivated);
    EXPECT_FALSE(Command_InstanceExists(self, nullptr, inside->i_id));
    Command_ActivateAll();
    World_ApplyPending();
    EXPECT_EQ(room->active.count, 3);
}

TEST_F(WorldDispatch, RoomRequestsAtTheEndsOfTheOrder)
{
    Room_Add();
    Room_Add();
    RoomOrder = {0, 1};
    CurrentRoomIndex = 1;
    ErrorDialogsEnabled = false;
    {
        // Each capture has its own block, and the room code is set back to -1 between requests, so
        // every check sees the result of its own request.
        CFatalErrorCapture capture;
        Command_RoomGotoNext();
        EXPECT_EQ(NewRoomCode, -400);
        EXPECT_NE(capture.Output().find("Moving to next room after the last room."), std::string::npos);
    }
    NewRoomCode = -1;
    Command_RoomGotoPrevious();
    EXPECT_EQ(NewRoomCode, 0);
    NewRoomCode = -1;
    {
        CFatalErrorCapture capture;
        Command_RoomGoto(7);
        EXPECT_EQ(NewRoomCode, -400);
        EXPECT_NE(capture.Output().find("Unexisting room number: 7"), std::string::npos);
    }
    RuntimeError_Reset();
}

TEST_F(WorldDispatch, FinishedAsyncRecordsRunTheirEventAndFreeTheirMap)
{
    Handle(0, EVENT_OTHER, 62);
    Handle(0, EVENT_OTHER, 63);
    CInstance* inst = Make(0);
    Object_BuildEventLists();
    // Neither a map id nor the -1 that stands for no map, so a handler that never ran can't be
    // mistaken for one that saw either.
    int seen = -2;
    Extra = [&](CInstance*) { seen = AsyncLoadMap; };
    int http = CreateDsMap(1, "status", 0.0, nullptr);
    int low = CreateDsMap(1, "status", 0.0, nullptr);
    PostAsyncEvent(http, 62);
    PostAsyncEvent(low, 59);
    NewRoomCode = 3; // the pump's dispatch is not held back by a pending room change
    Run_AsyncEvents();
    EXPECT_EQ(Log, (std::vector<Ran>{{inst->i_id, 0, EVENT_OTHER, 62}}));
    EXPECT_EQ(seen, http);
    // One call deals with both records. Posting hands the maps over, so they are freed here
    // whether or not a handler ran.
    EXPECT_EQ(AsyncList, nullptr);
    EXPECT_EQ(DsMap_Get(http), nullptr);
    EXPECT_EQ(DsMap_Get(low), nullptr) << "a subtype below 60 runs nothing but its map is freed";
    EXPECT_EQ(AsyncLoadMap, -1);
}

TEST_F(WorldDispatch, AMapTheHandlerMadeInPlaceOfAsyncLoadIsLeftToIt)
{
    Handle(0, EVENT_OTHER, 62);
    Make(0);
    Object_BuildEventLists();
    int mine = -1;
    // The handler frees async_load and its own map is given the same id.
    Extra = [&](CInstance*)
    {
        // After this pair of calls the id names a different map. A pump that went by the id alone
        // would free the handler's new map once the event is over.
        DsMap_DestroyId(AsyncLoadMap);
        mine = CreateDsMap(1, "kept", 1.0, nullptr);
    };
    int event = CreateDsMap(1, "status", 0.0, nullptr);
    PostAsyncEvent(event, 62);
    NewRoomCode = 3;
    Run_AsyncEvents();
    ASSERT_EQ(mine, event) << "the lowest free id is taken again";
    EXPECT_NE(DsMap_Get(mine), nullptr);
    // The pump left this map alone, so the test has to free it.
    DsMap_DestroyId(mine);
}

TEST_F(WorldDispatch, ProgressMapsOfRecordsWithoutAnAddressHoldARealUrl)
{
    Handle(0, EVENT_OTHER, 62);
    Make(0);
    Object_BuildEventLists();
    bool urlIsReal = false;
    Extra = [&](CInstance*)
    {
        CDS_Map* map = DsMap_Get(AsyncLoadMap);
        VMValue key;
        VMValue_SetString(&key, "url");
        DsMapEntry* entry = map ? map->Find(&key) : nullptr;
        // A missing map or key leaves the flag false. The kind is masked before the comparison, so
        // extra bits in it don't matter.
        urlIsReal = entry && (entry->value.kind & VALUE_KIND_MASK) == VALUE_REAL && entry->value.real == 0;
        VMValue_Free(&key);
    };
    auto process = [](HTTP_REQ_CONTEXT*, void*, int32_t*) -> int32_t { return 0; };
    HTTP_REQ_CONTEXT* rec = new HTTP_REQ_CONTEXT(nullptr, 0, process, nullptr, nullptr);
    // A record in progress raises its event but stays in the list, which is why rec may still be
    // used after the pump. Once marked finished, the next pump removes it.
    rec->m_state = ASYNC_STATE_PROGRESS;
    NewRoomCode = 3;
    Run_AsyncEvents();
    EXPECT_TRUE(urlIsReal);
    rec->m_state = ASYNC_STATE_FINISHED;
    Run_AsyncEvents();
    EXPECT_EQ(AsyncList, nullptr);
}

TEST(EventNames, LongAndShortForms)
{
    // The meaning of the subtype depends on the type: an alarm number, a key code (65 is the A
    // key, 113 is F2) or a numbered event, where 12 is User Defined 2. The spacing of the long
    // names is part of what is checked.
    struct Case
    {
        int type, subtype;
        const char* longName;
        const char* shortName;
    } cases[] = {
        {0, 0, "Create Event", "Create"},
        {2, 3, "Alarm Event for alarm 3", "Alarm 3"},
        {3, 1, " Step Event1", "BeginStep"},
        {3, 0, " Step Event0", "Step"},
        {5, 65, "Keyboard Event for A-key Key", "A-key"},
        {9, 113, "Key Press Event for F2 Key", "press F2"},
        {10, 200, "Key Release Event for <unknown> Key", "release <unknown>"},
        {6, 60, "Mouse Event for Mouse Wheel Up", "Mouse Wheel Up"},
        {7, 12, "Other Event: User Defined 2", "User Defined 2"},
        {7, 62, "Async Event: HTTP", "HTTP"},
        {8, 0, "Draw Event", "Draw"},
        {11, 0, "<Unknown Event>", "<Unknown Event>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(GetEventName(c.type, c.subtype), c.longName);
        EXPECT_EQ(GetEventShortName(c.type, c.subtype), c.shortName);
    }
    EXPECT_EQ(GetKeyName(100), "Keypad-4");
}

namespace
{
std::vector<std::string> SeenArguments;
// Reads four slots although the script is called with three arguments, so the log also shows what
// a slot beyond the passed ones holds. The count comes last. Each text belongs to the caller and
// is freed after it is copied.
void ReadArguments(CInstance*, CInstance*)
{
    SeenArguments.clear();
    for (int i = 0; i < 4; ++i)
    {
        char* text = VMValue_ToString(&VM_ArgumentSlots[i]);
        SeenArguments.push_back(text);
        MEM_FREE(text);
    }
    SeenArguments.push_back(std::to_string(VM_ArgumentCount));
}
} // namespace

TEST(ScriptExecute, ArgumentsAreFilledAndRestored)
{
    // One script from a SCPT chunk of a byte-code game, run as a native routine.
    std::vector<uint8_t> image(64, 0);
    const char name[] = "scr_args";
    std::memcpy(&image[40], name, sizeof name);
    // Offsets count from the start of the image. The chunk at 8 holds the count and one offset, 8
    // bytes in all; that offset leads to the record at 20, whose first word leads to the name at
    // 40.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
    put(8, 1);   // count
    put(12, 20); // record
    put(20, 40); // name
    put(24, 0);  // code entry
    CImageView img{image.data(), image.size(), true, 14};
    ASSERT_TRUE(Script_LoadChunk(image.data() + 8, 8, img));
    CScript* s = Script_Get(0);
    ASSERT_NE(s, nullptr);
    s->code = new CCode(static_cast<const char*>(nullptr), false);
    s->code->m_native = ReadArguments;
    EXPECT_EQ(Script_Find("scr_args"), 0);
    EXPECT_EQ(Script_Find("SCR_ARGS"), -1);

    // Stands for the arguments of a calling script. The call below passes three, so slot 3 must
    // read as 0 inside it and hold this text again afterwards, with the count back at 4.
    VMValue_SetString(&VM_ArgumentSlots[3], "caller's");
    VM_ArgumentCount = 4;
    VMValue args[3]{};
    for (int i = 0; i < 3; ++i)
        VMValue_SetReal(&args[i], 10 + i);
    VMValue result{};
    EXPECT_TRUE(Script_Execute(0, nullptr, nullptr, 3, &result, args));
    EXPECT_EQ(SeenArguments, (std::vector<std::string>{"10", "11", "12", "0", "3"}));
    char* text = VMValue_ToString(&VM_ArgumentSlots[3]);
    EXPECT_STREQ(text, "caller's");
    MEM_FREE(text);
    EXPECT_EQ(VM_ArgumentCount, 4);
    // Only script 0 is loaded, so -1 and 1 are out of range on either side and are refused.
    EXPECT_FALSE(Script_Execute(-1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Execute(1, nullptr, nullptr, 0, &result, nullptr));
    VMValue_Free(&result);
    VMValue_Free(&VM_ArgumentSlots[3]);
    // The slots are global. The freed text must not stay referenced there for later tests.
    VM_ArgumentSlots[3] = VMValue{};
    VM_ArgumentCount = 0;
    Script_Clear();
}

TEST(WorldTables, ShutdownFreesEverythingWithoutEvents)
{
    Object_Add();
    Room_Add();
    RoomOrder = {0};
    StartGame();
    ASSERT_NE(CurrentRoom, nullptr);
    CInstance* inst = CurrentRoom->CreateInstance(0, 0, 0);
    // Copied now because the shutdown frees the instance, and inst must not be read after it.
    const int id = inst->i_id;
    World_Shutdown();
    EXPECT_EQ(CurrentRoom, nullptr);
    EXPECT_EQ(Instance_Lookup(id), nullptr);
    EXPECT_EQ(Room_Count(), 0);
    EXPECT_EQ(Object_Count(), 0);
}

TEST(WorldTables, APersistentRoomKeepsItsInstancesOutOfReachWhileAway)
{
    Object_Add();
    Room_Add();
    Room_Add();
    Room_GetTemplate(0)->persistent = true;
    RoomOrder = {0, 1};
    Room_SetLastInstanceId(100000);
    StartGame();
    CInstance* active = CurrentRoom->CreateInstance(0, 0, 0);
    CInstance* asleep = CurrentRoom->CreateInstance(0, 0, 0);
    const int activeId = active->i_id, asleepId = asleep->i_id;
    Command_DeactivateObject(nullptr, nullptr, asleepId);
    World_ApplyPending();
    Run_GotoRoom(1);
    EXPECT_EQ(Instance_Lookup(activeId), nullptr);
    EXPECT_EQ(Instance_Lookup(asleepId), nullptr);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 0);
    Run_GotoRoom(0);
    // The pointers are compared, not just the ids: the very same instances come back and are not
    // made anew. The sleeping one stays deactivated, so object 0 lists one instance and not two.
    EXPECT_EQ(Instance_Lookup(activeId), active);
    EXPECT_EQ(Instance_Lookup(asleepId), asleep);
    EXPECT_TRUE(asleep->i_deactivated);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1);
    EndGame();
    World_Shutdown();
}

// Code of an object's event and of a timeline moment runs in register form where it loops,
// its other lines (a text, a handler's instruction) around it: builds without NDEBUG count the
// register ops run.
TEST_F(WorldDispatch, EventAndMomentCodeRunsInRegisterForm)
{
#ifdef NDEBUG
    GTEST_SKIP() << "register ops are counted without NDEBUG only";
#endif
    Compiler_Install();
    CRuntimeHost* previous = RuntimeHost_Installed;
    // Replaces the installed runtime host, so the previous one is kept above and put back at the
    // end.
    World_Install();
    // i mod 3 over 0..39 gives thirteen rounds of 0 + 1 + 2 and a last 0, so s is 39. The with
    // block adds 1 to the other instance's x on each of the 40 passes.
    const char* source = "var i, s, t; t = \"sum\"; s = 0; for (i = 0; i < 40; i += 1) { s += i mod 3; "
                         "with (100002) x += 1 } x = s";
    CInstance* self = Make(0);
    // Must be the second instance made, since the source addresses it as 100002.
    CInstance* visited = Make(1);
    CEvent* step = new CEvent();
    step->source = "";
    step->code = new CCode(source, false);
    ASSERT_TRUE(step->code->Compile("step"));
    Object_Lookup(0)->EventSlot(EVENT_STEP, 0) = step;
    int timeline = TimeLine_Add();
    CEvent* moment = new CEvent();
    moment->source = "";
    moment->code = new CCode(source, false);
    ASSERT_TRUE(moment->code->Compile("moment"));
    TimeLine_Get(timeline)->moments.push_back(TimeLineMoment{0, moment, -1});
    int x = Code_Variable_Find("x");
    ASSERT_GE(x, 0);
    // The counters run on from earlier code and are never reset here, so the checks compare the
    // sum before and after a run.
    auto registerOps = []
    {
        uint64_t n = 0;
        for (uint64_t count : VM_RegisterOpCounts)
            n += count;
        return n;
    };

    uint64_t before = registerOps();
    EXPECT_TRUE(PerformEvent(self, self, 0, EVENT_STEP, 0));
    // Forty passes go well beyond 100 ops when the loop itself runs in register form; a few
    // register ops around it would not.
    EXPECT_GT(registerOps(), before + 100);
    ASSERT_NE(self->i_variables->Find(x), nullptr);
    EXPECT_EQ(self->i_variables->Find(x)->real, 39);
    EXPECT_EQ(visited->i_variables->Find(x)->real, 40);

    before = registerOps();
    TimeLine_RunMoment(self, self, timeline, 0);
    EXPECT_GT(registerOps(), before + 100);
    // The x of this instance carries over from the event, 40 + 40, while the caller's x is simply
    // assigned 39 again.
    EXPECT_EQ(visited->i_variables->Find(x)->real, 80);
    // The fixture's teardown does not cover timelines, so the one made here is freed by the test.
    TimeLine_FreeAll();
    RuntimeHost_Install(previous);
}
