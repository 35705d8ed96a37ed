// Collision searches, movement commands, motion-planning steps and the motion
// built-ins on instances of a room.
#include "MotionTestBody.h"

#include "base/Console.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/vm/ByteCode.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/motion/CollisionSearch.h"
#include "world/motion/MotionPlanning.h"
#include "world/motion/MotionPlanningStep.h"
#include "world/motion/Movement.h"
#include "world/motion/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <tuple>
#include <vector>

// Exercises collision searches, movement commands, motion planning and the script built-ins on
// real instances in a small room. Most tests place 10 by 10 boxes at chosen spots, call a command
// directly or a built-in by its script name, and compare the resulting position, speed or return
// value with one worked out from the box edges. The room fixture fills the global object table,
// the shape lookup and the current room before each test and empties them afterwards, so object
// indices start from 0 each time. The last two tests need no room: one runs geometry functions
// from a table of cases, the other checks the name, argument count and order of the registered
// built-ins.
void InitGameFunctions();

namespace
{
// A routine of the game module found by its script name, from a table of its own so the
// shared table is left as it was.
BuiltinRoutine Routine(const char* name)
{
    // The struct copy keeps the shared table's pointer and counts. Zeroing the global then makes
    // InitGameFunctions fill a separate table instead of adding to the shared one.
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    InitGameFunctions();
    // The search ends at the first match because the loop condition tests the pointer. An unknown
    // name leaves it null, and callers invoke the result without a check, so the name must be a
    // registered one.
    BuiltinRoutine routine = nullptr;
    for (int i = 0; i < BuiltinTable.count && routine == nullptr; ++i)
        if (strcmp(BuiltinTable.items[i].name, name) == 0) routine = BuiltinTable.items[i].routine;
    // This must run before the saved table is put back, or it would free the shared rows. The
    // routine found stays usable because it is a plain function pointer, not part of the freed
    // table.
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
    return routine;
}

// These values are the indices the three Object_Add calls in SetUp hand out, so they hold only
// while the object table is empty when SetUp starts.
constexpr int OBJ_WALL = 0;  // solid
constexpr int OBJ_MOVER = 1; // not solid
constexpr int OBJ_GHOST = 2; // not solid, a child of the mover

struct RoomMotionTest : ::testing::Test
{
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            Object_Add();
        // Only the wall gets the solid flag. Tests that tell solid instances from others, such as
        // place_free against place_empty, rest on this difference.
        Object_Lookup(OBJ_WALL)->flags = OBJECT_SOLID;
        Object_SetParent(OBJ_GHOST, OBJ_MOVER);
        // All three objects share sprite 0, so an instance made by any test has the same 10 by 10
        // box unless the test changes its sprite.
        for (int i = 0; i < 3; ++i)
            Object_Lookup(i)->sprite = 0;
        sprites.Add(0, 10, 10, 0, 0); // box x..x+9 at position x
        // Starting ids at a high number keeps them well apart from object indices 0 to 2, since
        // one selector argument can carry either kind of value.
        Room_SetLastInstanceId(100000);
        Path_Init();
        room = new CRoom();
        // The commands take no room argument, so the room has to be made current before any
        // instance is searched for.
        CurrentRoom = room;
    }
    void TearDown() override
    {
        // The global pointer is cleared first so that it does not point at a deleted room. The
        // change lists, objects, paths and grids are global too, and what one test leaves in them
        // would reach the next.
        CurrentRoom = nullptr;
        delete room;
        DepthChangedList.Clear();
        ObjectChangedList.Clear();
        ActivationChangedList.Clear();
        Object_FreeAll();
        Path_ClearAll();
        MpGrid_FreeAll();
    }
    CInstance* Make(float x, float y, int object) { return room->CreateInstance(x, y, object); }

    static double Call(BuiltinRoutine routine, CInstance* self, std::vector<double> args,
                       CInstance* other = nullptr)
    {
        // One slot more than the arguments keeps the vector non-empty, so data() gives a usable
        // pointer even for a call without arguments such as path_end. The argument count passed on
        // does not include the spare slot.
        std::vector<VMValue> slots(args.size() + 1);
        for (size_t i = 0; i < args.size(); ++i)
            VMValue_SetReal(&slots[i], args[i]);
        VMValue result = {};
        routine(&result, self, other, static_cast<int>(args.size()), slots.data());
        return result.real;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the shape lookup
    // is installed for the whole life of the room and its instances.
    MotionTestSprites sprites;
    CRoom* room = nullptr;
};

TEST_F(RoomMotionTest, CollisionSearchesAndTheirSelectors)
{
    // The boxes are 0..9 for self, 5..14 for the ghost and 100..109 for the wall, on both axes.
    // Point (2, 2) lies only in self, (7, 7) in both self and ghost, and (12, 12) only in the
    // ghost.
    CInstance* self = Make(0, 0, OBJ_MOVER);
    CInstance* ghost = Make(5, 5, OBJ_GHOST);
    CInstance* wall = Make(100, 100, OBJ_WALL);

    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, -3, false, false), self);
    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, -3, false, true), nullptr); // never self with notme
    EXPECT_EQ(Command_CollisionPoint(self, 7, 7, -3, false, true), ghost);
    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, self->i_id, false, true), nullptr);
    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, self->i_id, false, false), self);
    EXPECT_EQ(Command_CollisionPoint(self, 7, 7, OBJ_MOVER, false, true), ghost); // descendants count
    EXPECT_EQ(Command_CollisionPoint(self, 7, 7, OBJ_GHOST, false, false), ghost);
    EXPECT_EQ(Command_CollisionPoint(self, 7, 7, OBJ_WALL, false, false), nullptr);
    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, -1, false, false), nullptr); // -1 and -2 name nothing here
    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, -2, false, false), nullptr);
    EXPECT_EQ(Command_CollisionPoint(self, 2, 2, 99, false, false), nullptr);
    // A null self is accepted here since there is nothing to exclude. The rectangle reaches 101
    // and so covers the wall's first two columns and rows.
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 95, 95, 101, 101, -3, false, false), wall);
    EXPECT_EQ(Command_CollisionEllipse(nullptr, 90, 90, 120, 120, -3, false, false), wall);
    // The line climbs half a pixel per column, so it is at y = 100 when x = 100 and enters the
    // wall at its corner.
    EXPECT_EQ(Command_CollisionLine(nullptr, 0, 50, 200, 150, OBJ_WALL, false, false), wall);
    EXPECT_EQ(Command_InstancePosition(105, 105, -3), wall);

    ghost->i_deactivated = true;
    EXPECT_EQ(Command_CollisionPoint(self, 12, 12, -3, false, false), nullptr);
    // The ghost is made active again so that the next miss comes from the mark alone. A marked
    // instance is skipped even when it is named by its own id.
    ghost->i_deactivated = false;
    ghost->Mark();
    EXPECT_EQ(Command_CollisionPoint(self, 12, 12, ghost->i_id, false, false), nullptr);
}

TEST_F(RoomMotionTest, PlaceFreeAgainstPlaceEmpty)
{
    // On the x axis self covers 0..9, the ghost 50..59 and the wall 100..109. Testing x = 45 gives
    // 45..54 and meets only the ghost, x = 95 gives 95..104 and meets the wall, and x = 90 ends at
    // 99, one column short of it.
    CInstance* self = Make(0, 0, OBJ_MOVER);
    Make(50, 0, OBJ_GHOST);
    CInstance* wall = Make(100, 0, OBJ_WALL);
    EXPECT_TRUE(Command_PlaceFree(self, 0, 0)); // self never counts
    EXPECT_TRUE(Command_PlaceEmpty(self, 0, 0));
    EXPECT_TRUE(Command_PlaceFree(self, 45, 0)); // the ghost is not solid
    EXPECT_FALSE(Command_PlaceEmpty(self, 45, 0));
    EXPECT_FALSE(Command_PlaceFree(self, 95, 0));
    EXPECT_TRUE(Command_PlaceFree(self, 90, 0)); // boxes touching
    EXPECT_EQ(self->i_x, 0);                     // put back after every test
    EXPECT_EQ(Command_InstancePlace(self, 95, 5, -3), wall);
    EXPECT_EQ(self->i_x, 0);
    EXPECT_EQ(self->i_y, 0);
    EXPECT_TRUE(Command_PlaceMeeting(self, OBJ_WALL, 95, 5));
    EXPECT_FALSE(Command_PlaceMeeting(self, OBJ_WALL, 45, 5));
    // place_meeting and position_meeting take -1 and -2 as self and other.
    EXPECT_EQ(Call(Routine("place_meeting"), wall, {5, 0, -2}, self), 1);
    // Here the wall is passed as other, so -2 selects it. The call before has the roles swapped:
    // the wall tried at x = 5 covers 5..14 and meets self at 0..9.
    EXPECT_EQ(Call(Routine("place_meeting"), self, {95, 0, -2}, wall), 1);
    EXPECT_EQ(Call(Routine("position_meeting"), self, {3, 3, -1}), 1);
    EXPECT_EQ(Call(Routine("position_meeting"), self, {3, 3, -2}, wall), 0);
    EXPECT_EQ(Call(Routine("position_empty"), self, {30, 30}), 1);
    // Unlike position_meeting, collision_point gives -1 no special meaning, so it finds nothing
    // even though (3, 3) is inside self.
    EXPECT_EQ(Call(Routine("collision_point"), self, {3, 3, -1, 0, 0}), SELECTOR_NOONE);
    EXPECT_EQ(Call(Routine("instance_place"), self, {95, 0, -3}), wall->i_id);
}

TEST_F(RoomMotionTest, ContactAndOutside)
{
    CInstance* self = Make(0, 0, OBJ_MOVER);
    Make(20, 0, OBJ_WALL); // 10 free columns between the boxes
    // Self covers 0..9 and the wall 20..29. Moving right in one-pixel steps stops at x = 10, where
    // the box ends at 19, long before the 50 allowed pixels are used up.
    Command_MoveContact(self, 0, 50, false);
    EXPECT_EQ(self->i_x, 10);
    Command_MoveContact(self, 0, 50, false); // already touching
    EXPECT_EQ(self->i_x, 10);
    Command_MoveContact(self, 180, 3.4, false); // 3 whole steps
    EXPECT_EQ(self->i_x, 7);

    // At x = 22 the box overlaps the wall from the start, so a contact move does nothing. Moving
    // outside with a limit of -1 goes on until the box is free, at x = 30.
    self->SetPosition(22, 0); // inside the wall
    Command_MoveContact(self, 0, 50, false);
    EXPECT_EQ(self->i_x, 22);
    EXPECT_TRUE(Command_MoveOutside(self, 0, -1, false));
    EXPECT_EQ(self->i_x, 30);
    self->SetPosition(22, 0);
    // Three pixels are not enough to get out. The call reports failure but keeps the distance
    // covered, which leaves self at 25 and still inside the wall for the next step.
    EXPECT_FALSE(Command_MoveOutside(self, 0, 3, false));
    EXPECT_EQ(self->i_x, 25);
    // move_contact: out of the wall when inside it, else into contact.
    Call(Routine("move_contact"), self, {180});
    EXPECT_EQ(self->i_x, 10);
    self->SetPosition(-30, 0);
    Call(Routine("move_contact"), self, {0});
    EXPECT_EQ(self->i_x, 10);
    // A huge distance at a huge position ends when the step no longer moves.
    self->SetPosition(1e30f, 0);
    // Neighbouring floats near 1e30 lie far more than one pixel apart, so adding a step rounds
    // back to the same value. Without a stop on an unchanged position, counting up to 1e300 steps
    // would never finish.
    Command_MoveContact(self, 0, 1e300, true);
    EXPECT_EQ(self->i_x, 1e30f);
}

TEST_F(RoomMotionTest, Bounces)
{
    CInstance* self = Make(0, 0, OBJ_MOVER);
    Make(15, 15, OBJ_WALL); // only the diagonal cell is blocked
    // With the wall at 15..24, the box moved only right (10..19, 0..9) or only down (0..9, 10..19)
    // is free, but moved both ways it overlaps. No single axis is to blame, so both speeds turn.
    self->SetHspeed(10);
    self->SetVspeed(10);
    Command_MoveBounce(self, false, false);
    EXPECT_EQ(self->i_hspeed, -10);
    EXPECT_EQ(self->i_vspeed, -10);

    // Free where it is and its first tries both ways are free: nothing changes.
    CInstance* free = Make(200, 200, OBJ_MOVER);
    free->SetDirection(30);
    free->SetSpeed(2);
    Command_MoveBounce(free, true, false);
    EXPECT_EQ(free->i_direction, 30);
    EXPECT_EQ(free->i_speed, 2);

    // Moving right into a wall: the advanced bounce turns it back.
    CInstance* runner = Make(300, 300, OBJ_MOVER);
    Make(312, 290, OBJ_WALL);
    Make(312, 300, OBJ_WALL);
    Make(312, 310, OBJ_WALL);
    // At speed 4 the box would reach column 313, past the wall's edge at 312. The three walls form
    // one face from y = 290 to 319, so slightly tilted directions are blocked too, and the test
    // only asks for some leftward direction.
    runner->SetDirection(0);
    runner->SetSpeed(4);
    Command_MoveBounce(runner, true, false);
    EXPECT_GT(runner->i_direction, 90);
    EXPECT_LT(runner->i_direction, 270);
    // Into the same wall with a simple bounce: the horizontal speed turns.
    runner->SetDirection(0);
    // This relies on the advanced bounce having kept both the speed of 4 and the position, as only
    // the direction is set again.
    Command_MoveBounce(runner, false, false);
    EXPECT_EQ(runner->i_hspeed, -4);
}

TEST_F(RoomMotionTest, SnapWrapAndDistances)
{
    room->width = 640;
    room->height = 480;
    CInstance* self = Make(47, 80, OBJ_MOVER);
    // 47 / 32 is about 1.47 and rounds to 1, giving 32. 80 / 32 is exactly 2.5, a tie that goes to
    // the even number, giving 64.
    Call(Routine("move_snap"), self, {32, 32});
    EXPECT_EQ(self->i_x, 32);
    EXPECT_EQ(self->i_y, 64); // 2.5 rounds to 2
    EXPECT_EQ(Call(Routine("place_snapped"), self, {32, 32}), 1);
    // A step of 0 leaves that axis out of the check. In the next call only y counts, and 64 is not
    // a multiple of 30.
    EXPECT_EQ(Call(Routine("place_snapped"), self, {32, 0}), 1);
    EXPECT_EQ(Call(Routine("place_snapped"), self, {0, 30}), 0);

    self->SetPosition(-1, 10);
    Call(Routine("move_wrap"), self, {1, 0, 0});
    EXPECT_EQ(self->i_x, 639);
    self->SetPosition(700, -20);
    // The wrap distance is the room size plus the margin on both sides: 640 + 20 = 660 takes x
    // from 700 to 40, and 480 + 20 = 500 takes y from -20 to 480.
    Call(Routine("move_wrap"), self, {1, 1, 10});
    EXPECT_EQ(self->i_x, 40);
    EXPECT_EQ(self->i_y, 480);
    // The wrap action takes the speed and the sprite's width into account.
    self->SetPosition(-1, 10);
    // With no horizontal speed the instance is not leaving the room, so being at -1 is not enough
    // to wrap it. Once it moves left, it shifts by the room width plus the 10 pixels of its
    // sprite.
    Command_MoveWrapSprite(self, true, true);
    EXPECT_EQ(self->i_x, -1);
    self->SetHspeed(-2);
    Command_MoveWrapSprite(self, true, true);
    EXPECT_EQ(self->i_x, 640 - 1 + 10);

    self->SetPosition(100, 100); // box 100..109
    EXPECT_EQ(Call(Routine("distance_to_point"), self, {105, 105}), 0);
    EXPECT_EQ(Call(Routine("distance_to_point"), self, {110, 105}), 1);
    // The point is 3 columns left of and 4 rows above the box, so the distance is the hypotenuse,
    // 5. Distances are taken from the nearest edge, not from the position.
    EXPECT_EQ(Call(Routine("distance_to_point"), self, {97, 96}), 5);
    // With no other instance to measure against, the result is the fixed value 1000000. Self does
    // not count as a candidate, which is also why selector -1 gives this value further down.
    EXPECT_EQ(Call(Routine("distance_to_object"), self, {-3}), 1000000);
    CInstance* other = Make(113, 104, OBJ_WALL);
    // The other box starts at column 113 and self ends at 109, a gap of 4. Their rows overlap, so
    // the vertical part is 0.
    EXPECT_EQ(Call(Routine("distance_to_object"), self, {-3}), 4);
    EXPECT_EQ(Call(Routine("distance_to_object"), self, {OBJ_WALL}), 4);
    EXPECT_EQ(Call(Routine("distance_to_object"), self, {-2}, other), 4);
    EXPECT_EQ(Call(Routine("distance_to_object"), self, {double(other->i_id)}), 4);
    EXPECT_EQ(Call(Routine("distance_to_object"), self, {-1}), 1000000);
    other->Mark();
    EXPECT_EQ(Call(Routine("distance_to_object"), self, {OBJ_WALL}), 1000000);
}

TEST_F(RoomMotionTest, MoveRandomStaysInsideTheRoomAndOffSolids)
{
    room->width = 100;
    room->height = 60;
    CInstance* self = Make(0, 0, OBJ_MOVER);
    Make(0, 0, OBJ_WALL);
    for (int i = 0; i < 50; ++i)
    {
        // The target is random, so the rules are checked over 50 draws. A horizontal step of 5
        // forces multiples of 5, while 0 leaves y unsnapped, and the wall in the corner has to be
        // avoided each time.
        Call(Routine("move_random"), self, {5, 0});
        const InstanceBBox& b = self->GetBBox();
        EXPECT_GE(b.left, 0);
        EXPECT_LE(b.right, 99);
        EXPECT_GE(b.top, 0);
        EXPECT_LE(b.bottom, 59);
        EXPECT_EQ(static_cast<int>(self->i_x) % 5, 0);
        EXPECT_TRUE(Command_PlaceFree(self, self->i_x, self->i_y));
    }
    // A box as wide as the room leaves one column.
    sprites.Add(0, 100, 10, 0, 0);
    // Changing the shape table does not touch the cached box. Without this flag the instance would
    // go on using its old width of 10.
    self->i_bboxdirty = true;
    Call(Routine("move_random"), self, {0, 0});
    EXPECT_EQ(self->i_x, 0);
}

TEST_F(RoomMotionTest, MotionSetAddTowardsAndPaths)
{
    CInstance* self = Make(10, 10, OBJ_MOVER);
    Call(Routine("motion_set"), self, {90, 3});
    // Direction 90 points up and y grows downwards, so the vertical speed is negative. Adding 4 to
    // the right then gives a speed of 5, from 3 and 4 at right angles.
    EXPECT_EQ(self->i_vspeed, -3);
    EXPECT_EQ(self->i_hspeed, 0);
    Call(Routine("motion_add"), self, {0, 4});
    EXPECT_FLOAT_EQ(self->i_speed, 5);
    // The target is straight below (10, 10). The call replaces the earlier motion rather than
    // adding to it, so the vertical speed is exactly 2.
    Call(Routine("move_towards_point"), self, {10, 50, 2});
    EXPECT_EQ(self->i_direction, 270);
    EXPECT_EQ(self->i_vspeed, 2);

    const int path = Path_Add();
    Path_Get(path)->SetClosed(false);
    Path_Get(path)->AddPoint(100, 100, 100);
    Path_Get(path)->AddPoint(200, 100, 100);
    // With a last argument of 1 the instance jumps to the path's own first point, which takes x
    // from 10 to 100.
    Call(Routine("path_start"), self, {double(path), 5, 0, 1});
    EXPECT_EQ(self->i_pathindex, path);
    EXPECT_EQ(self->i_x, 100);
    Call(Routine("path_end"), self, {});
    EXPECT_EQ(self->i_pathindex, -1);
}

TEST_F(RoomMotionTest, LinearSteps)
{
    CInstance* self = Make(0, 0, OBJ_MOVER);
    EXPECT_FALSE(Mp_LinearStep(self, 10, 0, 2, -3, false));
    EXPECT_EQ(self->i_x, 2);
    EXPECT_EQ(self->i_direction, 0);
    self->SetPosition(9, 0);
    // Only 1 pixel is left, less than the step of 2, so the instance lands exactly on the goal.
    // The return value means the goal is reached, and it stays true when already there.
    EXPECT_TRUE(Mp_LinearStep(self, 10, 0, 2, -3, false));
    EXPECT_EQ(self->i_x, 10);
    EXPECT_TRUE(Mp_LinearStep(self, 10, 0, 2, -3, false));

    // A wall on the way: the step is refused and the path stops in front of it.
    Make(30, 0, OBJ_WALL);
    self->SetPosition(0, 0);
    const int path = Path_Add();
    // The stored points are x = 0, 5, 10, 15 and 20. At 25 the box would cover 25..34 and hit the
    // wall at 30, so the path keeps five points and the call reports failure.
    EXPECT_FALSE(Mp_LinearPath(self, path, 60, 0, 5, -3, false));
    const CPath* p = Path_Get(path);
    ASSERT_EQ(p->GetPointCount(), 5);
    EXPECT_EQ(p->GetPoint(4).x, 20);
    EXPECT_EQ(self->i_x, 0); // put back
    // Each call refills the same path in place, so the pointer p taken above reads the new points.
    EXPECT_TRUE(Mp_LinearPath(self, path, 0, 40, 5, -3, false));
    EXPECT_EQ(p->GetPoint(p->GetPointCount() - 1).y, 40);
    // Non-solid instances only count when asked to.
    Make(0, 20, OBJ_GHOST);
    EXPECT_FALSE(Mp_LinearPath(self, path, 0, 40, 5, -3, true));
    // An object named as the obstacle blocks even when it is not solid. Naming the wall instead
    // makes the ghost count for nothing.
    EXPECT_FALSE(Mp_LinearPath(self, path, 0, 40, 5, OBJ_GHOST, false));
    EXPECT_TRUE(Mp_LinearPath(self, path, 0, 40, 5, OBJ_WALL, false));
    // Refused arguments.
    EXPECT_FALSE(Mp_LinearPath(self, path, 0, 40, 0, -3, false));
    EXPECT_FALSE(Mp_LinearPath(self, path + 5, 0, 40, 5, -3, false));
    EXPECT_FALSE(Mp_LinearPath(self, path, std::nan(""), 40, 5, -3, false));
}

TEST_F(RoomMotionTest, PotentialStepsGoAroundAWall)
{
    CInstance* self = Make(0, 50, OBJ_MOVER);
    Make(60, 40, OBJ_WALL);
    Make(60, 50, OBJ_WALL);
    Make(60, 60, OBJ_WALL);
    const int path = Path_Add();
    ASSERT_TRUE(Mp_PotentialPath(self, path, 150, 50, 4, 4, -3, false));
    const CPath* p = Path_Get(path);
    EXPECT_EQ(p->GetPoint(0).x, 0);
    EXPECT_EQ(p->GetPoint(p->GetPointCount() - 1).x, 150);
    EXPECT_EQ(self->i_x, 0);
    // Each stored point is tried, not just the ends. The walls fill rows 40 to 69, so the route
    // has to pass with y at most 30 or at least 70.
    for (int i = 0; i < p->GetPointCount(); ++i)
        EXPECT_TRUE(Command_PlaceFree(self, p->GetPoint(i).x, p->GetPoint(i).y)) << i;
    // Too short a limit gives up.
    EXPECT_FALSE(Mp_PotentialPath(self, path, 150, 50, 4, 1, -3, false));
    EXPECT_FALSE(Mp_PotentialPath(self, path, 150, 50, 4, 0.5, -3, false));
    // The step itself: straight on when free, the last step lands on the goal.
    self->SetPosition(100, 100);
    self->SetDirection(0);
    EXPECT_FALSE(Mp_PotentialStep(self, 110, 100, 4, -3, false));
    EXPECT_EQ(self->i_x, 104);
    EXPECT_TRUE(Mp_PotentialStep(self, 106, 100, 4, -3, false));
    EXPECT_EQ(self->i_x, 106);

    // Turns are whole multiples of the rotation step below 180: with a step of
    // 3.6 the last pair is 176.4, so a way out straight behind is never tried.
    sprites.Add(5, 2000, 3000, 0, 0);
    sprites.Add(6, 1070, 1100, 0, 0);
    for (const auto& [x, y, sprite] : {std::tuple{70, -1000, 5}, {-1000, -1001, 6}, {-1000, 110, 6}})
    {
        CInstance* wall = Make(x, y, OBJ_WALL);
        // The sprite is assigned directly, so the box has to be marked dirty by hand for the new
        // size to take effect.
        wall->i_spriteindex = sprite;
        wall->i_bboxdirty = true;
    }
    self->SetPosition(100, 100); // free only 40 pixels straight behind, at (60, 100)
    self->SetDirection(0);
    Mp_PotentialSettings(180, 3.6, 1, true);
    EXPECT_TRUE(Command_PlaceFree(self, 60, 100));
    EXPECT_FALSE(Mp_PotentialStep(self, 200, 100, 40, -3, false));
    // The settings are global and TearDown does not reset them, so they are set back here, before
    // the remaining checks.
    Mp_PotentialSettings(30, 10, 3, true);
    EXPECT_EQ(self->i_x, 100);
    EXPECT_EQ(self->i_y, 100);
    EXPECT_EQ(self->i_direction, 180); // turned on the spot
}

TEST_F(RoomMotionTest, GridBuiltinsAndInstances)
{
    CConsoleCapture capture(OutputConsole);
    CInstance* self = Make(35, 5, OBJ_MOVER); // box 35..44
    const int id = static_cast<int>(Call(Routine("mp_grid_create"), nullptr, {0, 0, 4, 2, 16, 16}));
    // Here -1 selects self. Its columns 35..44 divided by 16 both give 2, and its rows lie in row
    // 0, so only cell (2, 0) becomes blocked, stored as -1.
    Call(Routine("mp_grid_add_instances"), self, {double(id), -1, 0});
    EXPECT_EQ(MpGrid_GetCell(id, 1, 0), 0);
    EXPECT_EQ(MpGrid_GetCell(id, 2, 0), -1);
    EXPECT_EQ(MpGrid_GetCell(id, 3, 0), 0); // 44 / 16 truncates to column 2
    EXPECT_EQ(MpGrid_GetCell(id, 2, 1), 0);
    EXPECT_EQ(Call(Routine("mp_grid_path"), nullptr, {double(id), 3, 0, 0, 60, 20, 1}), 0);
    EXPECT_NE(capture.Text().find("Trying to assign to a non-existing path."), std::string::npos);
    const int path = Path_Add();
    // Diagonal moves are off and cell (2, 0) is blocked, so the route from cell (0, 0) to (3, 0)
    // drops to row 1, whose centre is y = 16 + 8 = 24.
    EXPECT_EQ(Call(Routine("mp_grid_path"), nullptr, {double(id), double(path), 8, 8, 56, 8, 0}), 1);
    EXPECT_EQ(Path_Get(path)->GetPoint(1).y, 24); // under the blocked cells
    // A cell outside the 4 by 2 grid reads as -1, the same value as a blocked one.
    EXPECT_EQ(Call(Routine("mp_grid_get_cell"), nullptr, {double(id), 9, 9}), -1);
    EXPECT_EQ(Call(Routine("mp_linear_path"), self, {99, 0, 0, 1, 0}), 0);
}

TEST(MotionBuiltinsTest, GeometryAndSavedGames)
{
    // Edges matter in these cases. A triangle includes its corner (0, 0) but not (5, 5) on its
    // long side, while rectangles and circles include their border. The rectangle tests give 0 for
    // no contact, 1 for inside and 2 for partly inside, yet a first rectangle that wholly
    // surrounds the second gives 0. For the circle, the corners are about 7.07 from the centre, so
    // radius 8 holds them and 6 does not.
    const struct
    {
        const char* name;
        std::vector<double> args;
        double result;
    } cases[] = {
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {-1, 2, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_rectangle", {10, 5, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {10.5, 5, 0, 0, 10, 10}, 0},
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_circle", {3, 4.1, 0, 0, 5}, 0},
        {"rectangle_in_rectangle", {0, 0, 100, 100, 10, 10, 20, 20}, 0},
        {"rectangle_in_rectangle", {12, 12, 15, 15, 10, 10, 20, 20}, 1},
        {"rectangle_in_rectangle", {15, 15, 25, 25, 10, 10, 20, 20}, 2},
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_triangle", {1, 1, 8, 8, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_circle", {0, 0, 10, 10, 5, 5, 8}, 1},
        {"rectangle_in_circle", {0, 0, 10, 10, 5, 5, 6}, 2},
        {"rectangle_in_circle", {0, 0, 10, 10, 30, 5, 5}, 0},
        {"transition_exists", {21}, 1},
        {"transition_exists", {22}, 0},
        {"game_save", {5}, -1},
    };
    for (const auto& c : cases)
    {
        std::vector<VMValue> slots(c.args.size() + 1);
        for (size_t i = 0; i < c.args.size(); ++i)
            VMValue_SetReal(&slots[i], c.args[i]);
        VMValue result = {};
        // These functions are called without an instance or other, so none of them may depend on
        // one.
        Routine(c.name)(&result, nullptr, nullptr, static_cast<int>(c.args.size()), slots.data());
        EXPECT_EQ(result.real, c.result) << c.name << " " << c.args[0] << "," << c.args[1];
    }
}

TEST(MotionBuiltinsTest, RowsOfTheGameModule)
{
    // The order fixes every function index, so the whole module is checked row by
    // row, motion rows and instance rows alike.
    const struct
    {
        const char* name;
        int argc;
    } rows[] = {{"move_random", 2},
                {"place_free", 2},
                {"place_empty", 2},
                {"place_meeting", 3},
                {"place_snapped", 2},
                {"move_snap", 2},
                {"move_towards_point", 3},
                {"move_contact", 1},
                {"move_contact_solid", 2},
                {"move_contact_all", 2},
                {"move_outside_solid", 2},
                {"move_outside_all", 2},
                {"move_bounce", 1},
                {"move_bounce_solid", 1},
                {"move_bounce_all", 1},
                {"move_wrap", 3},
                {"motion_set", 2},
                {"motion_add", 2},
                {"distance_to_point", 2},
                {"distance_to_object", 1},
                {"path_start", 4},
                {"path_end", 0},
                {"mp_linear_step", 4},
                {"mp_linear_path", 5},
                {"mp_linear_step_object", 4},
                {"mp_linear_path_object", 5},
                {"mp_potential_settings", 4},
                {"mp_potential_step", 4},
                {"mp_potential_path", 6},
                {"mp_potential_step_object", 4},
                {"mp_potential_path_object", 6},
                {"mp_grid_create", 6},
                {"mp_grid_destroy", 1},
                {"mp_grid_clear_all", 1},
                {"mp_grid_clear_cell", 3},
                {"mp_grid_clear_rectangle", 5},
                {"mp_grid_add_cell", 3},
                {"mp_grid_get_cell", 3},
                {"mp_grid_add_rectangle", 5},
                {"mp_grid_add_instances", 3},
                {"mp_grid_path", 7},
                {"mp_grid_draw", 1},
                {"mp_grid_to_ds_grid", 2},
                {"collision_point", 5},
                {"collision_rectangle", 7},
                {"collision_circle", 6},
                {"collision_ellipse", 7},
                {"collision_line", 7},
                {"instance_find", 2},
                {"instance_exists", 1},
                {"instance_number", 1},
                {"instance_position", 3},
                {"instance_nearest", 3},
                {"instance_furthest", 3},
                {"instance_place", 3},
                {"instance_create", 3},
                {"instance_copy", 1},
                {"instance_change", 2},
                {"instance_destroy", 0},
                {"instance_sprite", 1},
                {"position_empty", 2},
                {"position_meeting", 3},
                {"position_destroy", 2},
                {"position_change", 4},
                {"instance_deactivate_all", 1},
                {"instance_deactivate_object", 1},
                {"instance_deactivate_region", 6},
                {"instance_activate_all", 0},
                {"instance_activate_object", 1},
                {"instance_activate_region", 5},
                {"room_goto", 1},
                {"room_goto_previous", 0},
                {"room_goto_next", 0},
                {"room_previous", 1},
                {"room_next", 1},
                {"room_restart", 0},
                {"game_end", 0},
                {"game_restart", 0},
                {"game_load", 1},
                {"game_save", 1},
                {"game_save_buffer", 1},
                {"game_load_buffer", 1},
                {"transition_define", 2},
                {"transition_exists", 1},
                {"sleep", 1},
                {"point_in_rectangle", 6},
                {"point_in_triangle", 8},
                {"point_in_circle", 5},
                {"rectangle_in_rectangle", 8},
                {"rectangle_in_triangle", 10},
                {"rectangle_in_circle", 7}};
    // This test fills the shared table itself instead of a separate one, so it empties it first
    // and again at the end.
    BuiltinFunction_FreeAll();
    InitGameFunctions();
    // The check has to stop the test on a mismatch, because the loop below uses the table's count
    // to index rows.
    ASSERT_EQ(BuiltinTable.count, static_cast<int>(std::size(rows)));
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        const BuiltinFunction& f = BuiltinTable.items[i];
        EXPECT_STREQ(f.name, rows[i].name) << "row " << i;
        EXPECT_EQ(f.argc, rows[i].argc) << rows[i].name;
        EXPECT_NE(f.routine, nullptr) << rows[i].name;
    }
    // move_bounce and move_bounce_solid share one routine.
    EXPECT_EQ(BuiltinTable.items[13].routine, BuiltinTable.items[12].routine);
    BuiltinFunction_FreeAll();
}
} // namespace
