/*
 * Puts instances through creation, change and removal directly on a room, without running a game.
 * The fixture gives each test three objects, with object 1 a child of object 0, and an empty
 * current room. Some tests construct an instance on the stack, which leaves it out of the lists;
 * others use CreateInstance, which links it into the room, the object lists and the id hash.
 * Depth, object and activation changes wait in three shared pending lists until World_ApplyPending
 * moves the instance, and removal takes Mark followed by RemoveMarkedInstances.
 */
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/StepStages.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class InstanceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            Object_Add();
        CObject* o = Object_Lookup(0);
        o->depth = 10;
        o->sprite = 3;
        o->flags = OBJECT_SOLID | OBJECT_VISIBLE;
        Object_SetParent(1, 0);
        Room_SetLastInstanceId(100000);
        room = new CRoom();
        CurrentRoom = room;
    }
    void TearDown() override
    {
        // CurrentRoom and the pending lists outlive the fixture. An entry left in a list would be
        // followed by the next test's World_ApplyPending.
        CurrentRoom = nullptr;
        delete room;
        DepthChangedList.Clear();
        ObjectChangedList.Clear();
        ActivationChangedList.Clear();
        Object_FreeAll();
    }

    std::vector<int> ActiveIds() const
    {
        std::vector<int> ids;
        for (CInstance* i = room->active.first; i; i = i->i_next)
            ids.push_back(i->i_id);
        return ids;
    }

    CRoom* room = nullptr;
};
} // namespace

TEST_F(InstanceTest, ConstructionTakesTheObjectDefaults)
{
    CInstance inst(4, 5, 100001, 0, false);
    EXPECT_FLOAT_EQ(inst.i_depth, 10.0f);
    EXPECT_EQ(inst.i_spriteindex, 3);
    EXPECT_EQ(inst.i_maskindex, -1);
    EXPECT_TRUE(inst.i_solid);
    EXPECT_TRUE(inst.i_visible);
    EXPECT_FALSE(inst.i_persistent);
    EXPECT_FLOAT_EQ(inst.i_imagespeed, 1);
    EXPECT_FLOAT_EQ(inst.i_imagescalex, 1);
    EXPECT_FLOAT_EQ(inst.i_imagealpha, 1);
    EXPECT_EQ(inst.i_imageblend, 0xFFFFFF);
    EXPECT_FLOAT_EQ(inst.i_gravitydir, 270);
    for (int t : inst.i_timer)
        EXPECT_EQ(t, -1);
    EXPECT_EQ(inst.i_pathindex, -1);
    EXPECT_EQ(inst.i_timelineindex, -1);
    EXPECT_FLOAT_EQ(inst.i_xstart, 4);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 0) << "not added to lists";

    // Index 0 is also a real object, so an instance without an object is told by its null i_object
    // and not by i_objindex.
    CInstance none(0, 0, 1, -1, true);
    EXPECT_EQ(none.i_objindex, 0) << "-1 is stored as 0";
    EXPECT_EQ(none.i_object, nullptr);
}

TEST_F(InstanceTest, AlarmsOutsideTheRangeAreIgnored)
{
    CInstance inst(0, 0, 1, 0, false);
    inst.SetAlarm(12, 5);
    inst.SetAlarm(-1, 5);
    for (int n : {12, -1})
        EXPECT_EQ(inst.GetAlarm(n), -1);
    // 11 is the last valid alarm. The -1 that GetAlarm gives outside the range is also the value
    // of an alarm that is not set.
    inst.SetAlarm(11, 7);
    EXPECT_EQ(inst.GetAlarm(11), 7);
}

TEST_F(InstanceTest, SettersMarkTheBoxOnlyOnChange)
{
    CInstance inst(10, 20, 1, 0, false);
    inst.ComputeBoundingBox();
    EXPECT_EQ(inst.i_bbox.left, 10);
    inst.SetPosition(10, 20);
    EXPECT_FALSE(inst.i_bboxdirty);
    inst.SetPosition(11.7f, 20);
    EXPECT_TRUE(inst.i_bboxdirty);
    // GetBBox computes the box again when it is marked and clears the mark, which the next check
    // relies on. The left edge drops the fraction: 11.7 gives 11, not 12.
    EXPECT_EQ(inst.GetBBox().left, 11);
    inst.SetImageXScale(1);
    EXPECT_FALSE(inst.i_bboxdirty);
    inst.SetPathPosition(1.5f);
    EXPECT_FLOAT_EQ(inst.i_pathposition, 1);
    inst.SetPathPosition(-0.2f);
    EXPECT_FLOAT_EQ(inst.i_pathposition, 0);
}

TEST_F(InstanceTest, IdsAreConsecutiveAndHashed)
{
    Room_SetLastInstanceId(100500);
    CInstance* a = room->CreateInstance(0, 0, 0);
    CInstance* b = room->CreateInstance(0, 0, 0);
    EXPECT_EQ(a->i_id, 100501);
    EXPECT_EQ(b->i_id, 100502);
    EXPECT_EQ(Instance_Lookup(100502), b);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 2);
    b->SetId(100777, true);
    EXPECT_EQ(Instance_Lookup(100502), nullptr);
    EXPECT_EQ(Instance_Lookup(100777), b);
}

TEST_F(InstanceTest, ActiveListIsOrderedByDepthAfterEqualDepths)
{
    // The depth has to be set before the instances are made, because construction copies it from
    // the object.
    Object_Lookup(2)->depth = -5;
    CInstance* a = room->CreateInstance(0, 0, 0); // depth 10
    CInstance* b = room->CreateInstance(0, 0, 2); // depth -5
    CInstance* c = room->CreateInstance(0, 0, 0); // depth 10, after a
    EXPECT_EQ(ActiveIds(), (std::vector<int>{b->i_id, a->i_id, c->i_id}));
    EXPECT_EQ(room->active.count, 3);

    // A depth change takes effect when the pending changes are applied.
    a->i_depth = -10;
    // Writing i_depth moves nothing by itself, so the instance is queued by hand. The second Add
    // finds it already queued and leaves the count at 1.
    DepthChangedList.Add(a);
    DepthChangedList.Add(a);
    EXPECT_EQ(DepthChangedList.Count(), 1);
    World_ApplyPending();
    EXPECT_EQ(ActiveIds(), (std::vector<int>{a->i_id, b->i_id, c->i_id}));
}

TEST_F(InstanceTest, ParentListsHoldDescendants)
{
    CInstance* child = room->CreateInstance(0, 0, 1);
    CInstance* own = room->CreateInstance(0, 0, 0);
    CObject* parent = Object_Lookup(0);
    EXPECT_EQ(parent->instances.count, 1);
    EXPECT_EQ(parent->instancesAll.count, 2);
    EXPECT_EQ(parent->instancesAll.head->instance, child);
    // RemoveMarkedInstances frees the instance, so its id is copied while it can still be read.
    const int ownId = own->i_id;
    own->Mark();
    room->RemoveMarkedInstances();
    EXPECT_EQ(parent->instancesAll.count, 1);
    EXPECT_EQ(Instance_Lookup(ownId), nullptr);
    EXPECT_EQ(Instance_Lookup(child->i_id), child);
}

TEST_F(InstanceTest, ObjectChangedTwiceEndsInTheLastObjectOnly)
{
    CInstance* inst = room->CreateInstance(0, 0, 0);
    // The instance stays listed under object 0 through both changes, so 0 is the object it must be
    // taken out of. Noting 2 as the previous object on the second change would leave it listed
    // under 0.
    inst->ChangeObject(2);
    inst->ChangeObject(1);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1) << "listed under the old object until applied";
    World_ApplyPending();
    EXPECT_EQ(Object_Lookup(0)->instances.count, 0);
    EXPECT_EQ(Object_Lookup(2)->instances.count, 0);
    EXPECT_EQ(Object_Lookup(1)->instances.count, 1);
    EXPECT_EQ(Object_Lookup(0)->instancesAll.count, 1) << "1 is a child of 0";
    EXPECT_EQ(inst->i_previousobject, nullptr);
}

TEST_F(InstanceTest, RemovalTakesTheInstanceOutOfEveryPendingList)
{
    CInstance* inst = room->CreateInstance(0, 0, 0);
    DepthChangedList.Add(inst);
    ObjectChangedList.Add(inst);
    ActivationChangedList.Add(inst);
    inst->Mark();
    room->RemoveMarkedInstances();
    EXPECT_TRUE(DepthChangedList.Empty());
    EXPECT_TRUE(ObjectChangedList.Empty());
    EXPECT_TRUE(ActivationChangedList.Empty());
    World_ApplyPending(); // must not touch the freed instance
}

TEST_F(InstanceTest, CopyLeavesThePathAnchorAndIdentityFlags)
{
    CInstance src(1, 2, 100001, 0, false);
    src.i_pathxstart = 50;
    src.i_timer[3] = 9;
    src.i_createdone = true;
    CInstance dst(0, 0, 100002, 2, false);
    // The copy turns an instance of object 2 into one of object 0 and links it into that object's
    // list, where src never was.
    dst.CopyFrom(&src, true);
    EXPECT_EQ(dst.i_id, 100001);
    EXPECT_EQ(dst.i_timer[3], 9);
    EXPECT_FLOAT_EQ(dst.i_pathxstart, 0);
    EXPECT_FALSE(dst.i_createdone);
    EXPECT_EQ(dst.i_objindex, 0);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1);
}

TEST_F(InstanceTest, ActivationMovesBetweenTheLists)
{
    CInstance* a = room->CreateInstance(0, 0, 0);
    CInstance* b = room->CreateInstance(0, 0, 0);
    // The flag holds the wanted state and the queue entry gets it applied. On its return the
    // instance joins behind b, which has the same depth, so it does not get its old place back.
    a->i_deactivated = true;
    ActivationChangedList.Add(a);
    World_ApplyPending();
    EXPECT_EQ(ActiveIds(), (std::vector<int>{b->i_id}));
    EXPECT_EQ(room->deactivated.first, a);
    EXPECT_EQ(Object_Lookup(0)->instances.count, 1);
    EXPECT_EQ(Instance_Lookup(a->i_id), a) << "deactivated instances stay in the hash";
    a->i_deactivated = false;
    ActivationChangedList.Add(a);
    World_ApplyPending();
    EXPECT_EQ(ActiveIds(), (std::vector<int>{b->i_id, a->i_id}));
    EXPECT_EQ(Object_Lookup(0)->instances.count, 2);
}

TEST_F(InstanceTest, DeletingAnObjectLeavesNoListPointingAtItOrItsInstances)
{
    // 0 <- 1 <- 2: deleting 1 while instances of 1 and 2 live.
    Object_SetParent(2, 1);
    CInstance* middle = room->CreateInstance(0, 0, 1);
    CInstance* leaf = room->CreateInstance(0, 0, 2);
    EXPECT_EQ(Object_Lookup(0)->instancesAll.count, 2);
    // The leaf belongs to object 2 but reached object 0 through object 1, so deleting the link
    // takes it out of 0's list too and the count drops from 2 to 0. The removals that follow must
    // cope with a null i_object and a parent that is gone.
    Object_Delete(1);
    EXPECT_EQ(middle->i_object, nullptr);
    EXPECT_EQ(Object_Lookup(0)->instancesAll.count, 0);
    middle->Mark();
    leaf->Mark();
    room->RemoveMarkedInstances();
    EXPECT_EQ(Object_Lookup(2)->instancesAll.count, 0);
}
