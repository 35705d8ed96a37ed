/*
 * Drives the motion functions on a bare test body, without a game around it. Speed and direction
 * are kept in step with the horizontal and vertical components: setting one pair recomputes the
 * other and marks the bounding box as out of date. The later tests start a body on a straight path
 * 100 long and step it until the end action takes effect. Motion_StepPath returns true in the step
 * that reaches an end, and the body's path index turns to -1 once it has left the path.
 */
#include "MotionTestBody.h"

#include "world/motion/Motion.h"
#include "world/motion/Path.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
TEST(MotionTest, ComponentsFromDirectionAndSpeed)
{
    const struct
    {
        // Directions run anticlockwise while y grows downwards, so vspeed is minus the sine times
        // the speed: 90 at speed 1 gives -1. A negative speed moves against the direction.
        float direction, speed, hspeed, vspeed;
    } cases[] = {
        {90, 1, 0, -1},                   // the tiny cosine is snapped to 0
        {45, 2, 1.4142135f, -1.4142135f}, //
        {180, 3, -3, 0},                  //
        {270, 0.5f, 0, 0.5f},             //
        {0, -2, -2, 0},                   //
    };
    for (const auto& c : cases)
    {
        MotionTestBody b;
        b.i_direction = c.direction;
        b.i_speed = c.speed;
        // Cleared first, so that the check below proves the call sets it.
        b.i_bboxdirty = false;
        Motion_SetComponentsFromDirectionSpeed(b);
        EXPECT_EQ(b.i_hspeed, c.hspeed) << c.direction;
        EXPECT_EQ(b.i_vspeed, c.vspeed) << c.direction;
        EXPECT_TRUE(b.i_bboxdirty);
    }
}

TEST(MotionTest, DirectionAndSpeedFromComponents)
{
    const struct
    {
        // For (3, 4) the movement is right and down: the angle is -53.13, which becomes 306.87
        // after adding 360, and the speed is 5.
        float hspeed, vspeed, direction, speed;
    } cases[] = {
        {0, 3, 270, 3}, {0, -2, 90, 2},          {-1, 0, 180, 1},
        {0, 0, 0, 0},   {1, -1, 45, 1.4142135f}, {3, 4, 306.8699f, 5},
    };
    for (const auto& c : cases)
    {
        MotionTestBody b;
        b.i_hspeed = c.hspeed;
        b.i_vspeed = c.vspeed;
        Motion_SetDirectionSpeedFromComponents(b);
        EXPECT_FLOAT_EQ(b.i_direction, c.direction) << c.hspeed << "," << c.vspeed;
        EXPECT_FLOAT_EQ(b.i_speed, c.speed);
    }
    // A direction within the tolerance of an integer snaps to it.
    MotionTestBody b;
    b.i_hspeed = 1;
    b.i_vspeed = -1.0000001f;
    Motion_SetDirectionSpeedFromComponents(b);
    // Compared exactly, because the nearly-equal check used above would also pass without the
    // snapping.
    EXPECT_EQ(b.i_direction, 45);
}

TEST(MotionTest, DirectionsWrapAndNeverHang)
{
    const struct
    {
        // -720.5 leaves a remainder of -0.5, and adding 360 gives 359.5. At 1e30, taking 360 away
        // does not change a double at all, so wrapping by repeated subtraction would not end.
        double in, out;
    } cases[] = {
        {-90, 270},   {720, 0}, {360, 0}, {-720.5, 359.5}, {1e30, std::fmod(1e30, 360.0)},
        {-360, 0},    // +0, not the remainder's -0
        {-720, 0},    //
        {-0.0, -0.0}, // never negative, so taken as it is
    };
    for (const auto& c : cases)
    {
        MotionTestBody b;
        b.i_speed = 1;
        Motion_SetDirection(b, c.in);
        // Bits are compared because 0 and -0 are equal as numbers, and the table tells them apart.
        EXPECT_EQ(std::bit_cast<uint32_t>(b.i_direction), std::bit_cast<uint32_t>(static_cast<float>(c.out)))
            << c.in;
    }
    MotionTestBody b;
    Motion_SetDirection(b, std::numeric_limits<double>::infinity());
    // Infinity has no remainder, so the result is not a number, and the call still returns.
    EXPECT_TRUE(std::isnan(b.i_direction));
    Motion_SetDirection(b, std::nan(""));
    EXPECT_TRUE(std::isnan(b.i_direction));
}

TEST(MotionTest, SettersOnlyActOnChange)
{
    MotionTestBody b;
    b.i_bboxdirty = false;
    // The body already has speed 0, so nothing is recomputed and the box stays valid.
    Motion_SetSpeed(b, 0);
    EXPECT_FALSE(b.i_bboxdirty);
    Motion_SetHspeed(b, 0);
    EXPECT_FALSE(b.i_bboxdirty);
    Motion_SetDirection(b, 180);
    Motion_SetSpeed(b, 2);
    // The direction was set while the body stood still, and it was kept: speed 2 at 180 gives -2.
    EXPECT_EQ(b.i_hspeed, -2);
    Motion_SetVspeed(b, 2);
    // The components are now (-2, 2), left and down, which is 225.
    EXPECT_FLOAT_EQ(b.i_direction, 225);
    // Adds (2, 0) to (-2, 2). The result (0, 2) points straight down at speed 2.
    Motion_AddMotion(b, 0, 2);
    EXPECT_EQ(b.i_hspeed, 0);
    EXPECT_EQ(b.i_direction, 270);
    EXPECT_EQ(b.i_speed, 2);
}

TEST(MotionTest, FrictionSequences)
{
    const struct
    {
        float speed, friction;
        // The speed expected after each successive call on the same body. Friction pulls towards 0
        // from either side and stops there: 0.5 with friction 1 gives 0, not -0.5, and a body at
        // rest stays at rest.
        std::vector<float> steps;
    } cases[] = {
        {3, 1, {2, 1, 0, 0}},
        {0.5f, 1, {0}},
        {-2, 0.5f, {-1.5f, -1, -0.5f, 0, 0}},
        {0, 1, {0}},
    };
    for (const auto& c : cases)
    {
        MotionTestBody b;
        b.i_direction = 0;
        b.i_speed = c.speed;
        b.i_friction = c.friction;
        for (float expected : c.steps)
        {
            Motion_ApplyFrictionGravity(b);
            EXPECT_EQ(b.i_speed, expected) << c.speed << "/" << c.friction;
            // At direction 0 the horizontal component equals the signed speed.
            EXPECT_EQ(b.i_hspeed, expected);
        }
    }
}

TEST(MotionTest, GravityFromRestMovesInTheSameStep)
{
    MotionTestBody b;
    b.i_x = 10;
    b.i_y = 10;
    b.i_gravity = 0.5f;
    b.i_gravitydir = 270;
    // The motion step: friction and gravity, the path, then the move.
    Motion_ApplyFrictionGravity(b);
    // No path has been started, so this leaves the movement from gravity as it is.
    Motion_StepPath(b);
    b.SetPosition(b.i_x + b.i_hspeed, b.i_y + b.i_vspeed);
    EXPECT_EQ(b.i_vspeed, 0.5f);
    // The cosine of 270 degrees comes out as a tiny number instead of 0, hence the tolerance.
    EXPECT_NEAR(b.i_hspeed, 0, 1e-6); // added, not snapped
    EXPECT_EQ(b.i_speed, 0.5f);
    EXPECT_EQ(b.i_direction, 270);
    EXPECT_EQ(b.i_y, 10.5f);
}

TEST(MotionTest, BoundingBoxes)
{
    MotionTestSprites sprites;
    sprites.Add(0, 32, 32, 16, 16);
    const struct
    {
        const char* name;
        float sx, sy, angle;
        // Right and bottom are the last pixels covered. A 32 wide sprite with its origin at 16
        // starts at 100 - 16 = 84 and ends at 84 + 32 - 1 = 115. At scale 2 it runs from 68 to
        // 131. Turned 45 degrees, the half diagonal is about 22.6, which gives 77 and 122.
        int left, top, right, bottom;
    } cases[] = {
        {"plain", 1, 1, 0, 84, 84, 115, 115},      {"mirrored", -1, 1, 0, 84, 84, 115, 115},
        {"flipped", 1, -1, 0, 84, 84, 115, 115},   {"turned 90", 1, 1, 90, 84, 84, 115, 115},
        {"doubled", 2, 0.5f, 0, 68, 92, 131, 107}, {"turned 45", 1, 1, 45, 77, 77, 122, 122},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MotionTestBody b;
        b.i_spriteindex = 0;
        b.i_x = 100;
        b.i_y = 100;
        b.i_imagescalex = c.sx;
        b.i_imagescaley = c.sy;
        b.i_imageangle = c.angle;
        Motion_ComputeBoundingBox(b);
        EXPECT_EQ(b.i_bbox.left, c.left);
        EXPECT_EQ(b.i_bbox.top, c.top);
        EXPECT_EQ(b.i_bbox.right, c.right);
        EXPECT_EQ(b.i_bbox.bottom, c.bottom);
        // Computing the box also clears the mark that it is out of date.
        EXPECT_FALSE(b.i_bboxdirty);
    }
    // The mask wins over the sprite; no shape collapses the box to the position.
    sprites.Add(1, 4, 4, 0, 0, true);
    MotionTestBody b;
    b.i_spriteindex = 0;
    b.i_maskindex = 1;
    b.i_x = 10.7f;
    b.i_y = -3.9f;
    Motion_ComputeBoundingBox(b);
    // The 4 wide mask ends at 14. The 32 wide sprite would reach far beyond that.
    EXPECT_EQ(b.i_bbox.right, 14);
    EXPECT_TRUE(b.i_precise);
    // No sprite has index 5, and the box does not fall back to sprite 0 even though that one
    // exists.
    b.i_maskindex = 5;
    Motion_ComputeBoundingBox(b);
    EXPECT_EQ(b.i_bbox.left, 10);
    EXPECT_EQ(b.i_bbox.right, 10);
    // Cut towards zero: -3.9 becomes -3, where rounding down would give -4.
    EXPECT_EQ(b.i_bbox.top, -3);
    EXPECT_EQ(b.i_bbox.bottom, -3);
    EXPECT_FALSE(b.i_precise);
    // Positions that are not finite give a box, not a fault.
    b.i_maskindex = 1;
    b.i_x = std::numeric_limits<float>::infinity();
    b.i_y = std::nanf("");
    Motion_ComputeBoundingBox(b);
    EXPECT_EQ(b.i_bbox.top, 0);
}

struct PathFollowTest : ::testing::Test
{
    void SetUp() override
    {
        Path_Init();
        line = Path_Add();
        CPath* p = Path_Get(line);
        // Left open, so that the path ends at x 100 and does not run back to its first point.
        p->SetClosed(false);
        p->AddPoint(0, 0, 100);
        p->AddPoint(100, 0, 100);
    }
    void TearDown() override { Path_ClearAll(); }
    int line = -1;
};

TEST_F(PathFollowTest, StopAtTheEndRaisesTheEvent)
{
    MotionTestBody b;
    b.i_x = 50;
    b.i_y = 20;
    // The arguments are path, speed, scale, orientation, relative and end action. Being relative,
    // the path is laid from the body's own position, and speed 4 on a length of 100 moves it 0.04
    // a step.
    Motion_StartPath(b, line, 4, 1, 0, true, PATH_END_STOP);
    EXPECT_EQ(b.i_pathxstart, 50);
    int steps = 0;
    bool ended = false;
    // The limit makes a path that fails to end show up as a failed check, not as a hang.
    while (!ended && steps < 100)
    {
        float before = b.i_pathposition;
        ended = Motion_StepPath(b);
        ++steps;
        if (!ended)
        {
            EXPECT_NEAR(b.i_pathposition - before, 0.04, 1e-6);
        }
    }
    EXPECT_TRUE(ended);
    // 25 steps of 0.04 make 1, but the rounding of the added floats may leave the sum just short,
    // so one more step is allowed.
    EXPECT_GE(steps, 25);
    EXPECT_LE(steps, 26);
    EXPECT_EQ(b.i_pathposition, 1);
    EXPECT_EQ(b.i_pathindex, -1);
    // The start at 50 plus the path's 100: the last step lands on the end point and does not
    // overshoot.
    EXPECT_EQ(b.i_x, 150);
    EXPECT_EQ(b.i_speed, 0);
    EXPECT_EQ(b.i_hspeed, 0);
    EXPECT_EQ(b.i_direction, 0); // along this step's movement
    // With the path index at -1 there is nothing left to follow, so the end is not reported twice.
    EXPECT_FALSE(Motion_StepPath(b));
}

TEST_F(PathFollowTest, AbsoluteStartAndBackwards)
{
    MotionTestBody b;
    b.i_x = 7;
    Motion_StartPath(b, line, -10, 1, 0, false, PATH_END_STOP);
    // A negative speed starts at the far end. The path is absolute, so the body jumps from 7 to
    // 100.
    EXPECT_EQ(b.i_pathposition, 1);
    EXPECT_EQ(b.i_x, 100);
    Motion_StepPath(b);
    EXPECT_FLOAT_EQ(b.i_x, 90);
    EXPECT_FLOAT_EQ(b.i_direction, 180);
    // No such path, a path of length 0, a negative scale: the path index is -1.
    Motion_StartPath(b, 42, 1, 1, 0, true, 0);
    EXPECT_EQ(b.i_pathindex, -1);
    const int dot = Path_Add();
    // A single point gives a path without length, on which no step size can be worked out.
    Path_Get(dot)->AddPoint(5, 5, 100);
    Motion_StartPath(b, dot, 1, 1, 0, true, 0);
    EXPECT_EQ(b.i_pathindex, -1);
    Motion_StartPath(b, line, 1, -1, 0, true, 0);
    EXPECT_EQ(b.i_pathindex, -1);
    // The scale is stored even though the path was refused.
    EXPECT_EQ(b.i_pathscale, -1);
}

TEST_F(PathFollowTest, EndActions)
{
    MotionTestBody b;
    // Reverse: 1.02 becomes 0.98 running backwards; -0.01 becomes 0.01 forwards.
    Motion_StartPath(b, line, 4, 1, 0, true, PATH_END_REVERSE);
    // The position is set by hand just before the end, so that one step crosses it.
    b.i_pathposition = 0.98f;
    EXPECT_TRUE(Motion_StepPath(b));
    EXPECT_NEAR(b.i_pathposition, 0.98, 1e-6);
    EXPECT_EQ(b.i_pathspeed, -4);
    b.i_pathposition = 0.03f;
    EXPECT_TRUE(Motion_StepPath(b));
    EXPECT_NEAR(b.i_pathposition, 0.01, 1e-6);
    EXPECT_EQ(b.i_pathspeed, 4);

    // Restart wraps the position; continue also moves the anchor by the path's offset.
    Motion_StartPath(b, line, 4, 1, 0, true, PATH_END_RESTART);
    b.i_pathposition = 0.98f;
    EXPECT_TRUE(Motion_StepPath(b));
    EXPECT_NEAR(b.i_pathposition, 0.02, 1e-6);
    EXPECT_EQ(b.i_pathindex, line);

    // A new body puts the anchor back at (0, 0), so the checks below read the shift directly.
    b = MotionTestBody();
    Motion_StartPath(b, line, 4, 2, 90, true, PATH_END_CONTINUE);
    // The scale doubles the length to 200, so speed 4 moves 0.02 a step: 0.99 becomes 1.01 and
    // wraps to 0.01.
    b.i_pathposition = 0.99f;
    EXPECT_TRUE(Motion_StepPath(b));
    // Turned 90 degrees and scaled 2, the path's offset (100, 0) is (0, -200).
    EXPECT_NEAR(b.i_pathxstart, 0, 1e-4);
    EXPECT_NEAR(b.i_pathystart, -200, 1e-4);
    EXPECT_NEAR(b.i_pathposition, 0.01, 1e-6);

    // Any other action stops like 0, even at speed 0.
    Motion_StartPath(b, line, 0, 1, 0, true, 9);
    // No end is reported, yet the check below shows that the path was dropped.
    EXPECT_FALSE(Motion_StepPath(b));
    EXPECT_EQ(b.i_pathindex, -1);
    // Stop at speed 0 stays on the path.
    Motion_StartPath(b, line, 0, 1, 0, true, PATH_END_STOP);
    EXPECT_FALSE(Motion_StepPath(b));
    EXPECT_EQ(b.i_pathindex, line);
}

TEST_F(PathFollowTest, BackwardsEndsAtTheStart)
{
    // Absolute, from x 100 back at 25 a step: the fourth step lands on 0 exactly.
    const struct
    {
        const char* name;
        int action;
        float position, x, xstart, pathspeed;
        // 0 stands for the fixture's path and -1 for none, as the comparison below translates it.
        int pathindex;
    } cases[] = {
        {"stop", PATH_END_STOP, 0, 0, 0, -25, -1},        {"other action", 9, 0, 0, 0, -25, -1},
        {"restart", PATH_END_RESTART, 1, 100, 0, -25, 0}, {"continue", PATH_END_CONTINUE, 1, 0, -100, -25, 0},
        {"reverse", PATH_END_REVERSE, 0, 0, 0, 25, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MotionTestBody b;
        Motion_StartPath(b, line, -25, 1, 0, false, c.action);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(Motion_StepPath(b));
        // Steps of 0.25 are exact in binary, so after three steps x is exactly 25 and the fourth
        // reaches 0 without a rounding error.
        EXPECT_EQ(b.i_x, 25);
        EXPECT_TRUE(Motion_StepPath(b));
        // Compared by bits, so a position of -0 would fail where 0 is expected.
        EXPECT_EQ(std::bit_cast<uint32_t>(b.i_pathposition), std::bit_cast<uint32_t>(c.position));
        EXPECT_EQ(b.i_x, c.x);
        EXPECT_EQ(b.i_pathxstart, c.xstart);
        EXPECT_EQ(b.i_pathspeed, c.pathspeed);
        EXPECT_EQ(b.i_pathindex, c.pathindex < 0 ? -1 : line);
        // Restarted, continued and reversed paths go on without ending again.
        if (c.pathindex >= 0)
        {
            // Landing on an end counts as reaching it, but leaving from one does not: the next
            // step goes from 1 to 0.75, or from 0 to 0.25 once reversed.
            EXPECT_FALSE(Motion_StepPath(b));
        }
    }
}

TEST_F(PathFollowTest, ScaleZeroCrossesAtOnce)
{
    MotionTestBody b;
    b.i_x = 3;
    // Scale 0 is accepted, unlike a negative one. The scaled length is 0, so dividing the speed by
    // it would give no usable step.
    Motion_StartPath(b, line, 4, 0, 0, true, PATH_END_STOP);
    EXPECT_TRUE(Motion_StepPath(b));
    EXPECT_EQ(b.i_pathposition, 1);
    // Each offset along the path is multiplied by 0, so the body stays on its anchor.
    EXPECT_EQ(b.i_x, 3);
    Motion_StartPath(b, line, 4, 0, 0, true, PATH_END_RESTART);
    for (int i = 0; i < 3; ++i)
        Motion_StepPath(b);
    // With restart, the position wraps at each step. An infinite step would turn it into a value
    // that is not a number, and x would follow.
    EXPECT_TRUE(std::isfinite(b.i_pathposition));
    EXPECT_TRUE(std::isfinite(b.i_x));
}
} // namespace
