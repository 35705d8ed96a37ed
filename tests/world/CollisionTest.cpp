#include "MotionTestBody.h"

#include "world/motion/Collision.h"

#include <gtest/gtest.h>

namespace
{
// An instance whose box is 10..19 x 10..19 (a 10 x 10 sprite with origin 0).
struct CollisionTest : ::testing::Test
{
    void SetUp() override
    {
        sprites.Add(0, 10, 10, 0, 0);
        body.i_spriteindex = 0;
        body.i_x = 10;
        body.i_y = 10;
    }
    MotionTestSprites sprites;
    MotionTestBody body;
};

TEST_F(CollisionTest, PointsAndRectanglesAgainstTheBox)
{
    const struct
    {
        double x, y;
        bool hit;
    } points[] = {{19.5, 10, true},  {20, 10, false},   {10, 10, true},
                  {9.99, 15, false}, {15, 19.99, true}, {15, 20, false}};
    for (const auto& p : points)
        EXPECT_EQ(Collision_Point(body, p.x, p.y, false), p.hit) << p.x << "," << p.y;
    EXPECT_EQ(body.i_bbox.right, 19);

    const struct
    {
        double x1, y1, x2, y2;
        bool hit;
    } rects[] = {{20, 0, 30, 30, false}, {19.2, 0, 30, 30, true}, {30, 30, 19.2, 0, true},
                 {0, 0, 9.5, 30, false}, {0, 0, 10, 10, true},    {12, 12, 13, 13, true}};
    for (const auto& r : rects)
        EXPECT_EQ(Collision_Rectangle(body, r.x1, r.y1, r.x2, r.y2, false), r.hit) << r.x1 << "," << r.y1;

    body.i_marked = true;
    EXPECT_FALSE(Collision_Point(body, 15, 15, false));
    EXPECT_FALSE(Collision_Rectangle(body, 0, 0, 30, 30, false));
}

TEST_F(CollisionTest, AnInstanceWithoutASprite)
{
    MotionTestBody bare;
    bare.i_x = 5;
    bare.i_y = 5;
    EXPECT_FALSE(Collision_Point(bare, 5, 5, false));
    EXPECT_TRUE(Collision_Rectangle(bare, 0, 0, 10, 10, false));
    EXPECT_FALSE(Collision_Instances(bare, body, false));
}

TEST_F(CollisionTest, Ellipses)
{
    // Centre outside the box in both axes and no box corner inside: no collision.
    MotionTestBody corner;
    sprites.Add(1, 10, 10, 0, 0);
    corner.i_spriteindex = 1;
    corner.i_x = 90;
    corner.i_y = 90;
    EXPECT_FALSE(Collision_Ellipse(corner, 0, 0, 100, 100, false));
    EXPECT_TRUE(Collision_Rectangle(corner, 0, 0, 100, 100, false));
    corner.SetPosition(80, 80); // the corner (80, 80) lies inside
    EXPECT_TRUE(Collision_Ellipse(corner, 0, 0, 100, 100, false));
    // The centre inside the box's columns: the box test decides.
    EXPECT_TRUE(Collision_Ellipse(body, 14, -40, 16, 10, false));
    // A rounded width of 0 is tested as a rectangle.
    EXPECT_TRUE(Collision_Ellipse(body, 15.2, 0, 14.8, 30, false));
    EXPECT_FALSE(Collision_Ellipse(body, 21.2, 0, 20.8, 30, false));

    const MotionBox e = {0, 0, 100, 100};
    EXPECT_TRUE(EllipseContainsPoint(e, 50, 0));
    EXPECT_TRUE(EllipseContainsPoint(e, 85, 85));
    EXPECT_FALSE(EllipseContainsPoint(e, 86, 86));
    const MotionBox thin = {10, 0, 11, 100}; // half-width 0
    EXPECT_TRUE(EllipseContainsPoint(thin, 10, 50));
    EXPECT_FALSE(EllipseContainsPoint(thin, 11, 50));
}

TEST_F(CollisionTest, Lines)
{
    const struct
    {
        double x1, y1, x2, y2;
        bool hit;
    } lines[] = {
        {0, 15, 30, 15, true},  // straight through
        {30, 15, 0, 15, true},  // either direction
        {0, 0, 30, 30, true},   // the diagonal
        {0, 9, 30, 9, false},   // above the top row
        {0, 20, 30, 20, false}, // below the bottom row
        {0, 0, 40, 12, false},  // passes above once clipped to the columns
        {0, 30, 30, 0, true},   //
        {15, 0, 15, 30, true},  // vertical
        {25, 0, 25, 30, false}, {0, -100, 5, 100, false},
    };
    for (const auto& l : lines)
        EXPECT_EQ(Collision_Line(body, l.x1, l.y1, l.x2, l.y2, false), l.hit)
            << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
}

TEST_F(CollisionTest, InstancesAgainstEachOther)
{
    MotionTestBody other;
    other.i_spriteindex = 0;
    other.i_x = 20; // box 20..29: touching, not overlapping
    other.i_y = 10;
    EXPECT_FALSE(Collision_Instances(body, other, false));
    other.SetPosition(19, 19);
    EXPECT_TRUE(Collision_Instances(body, other, false));
    EXPECT_TRUE(Collision_Instances(other, body, true));
    EXPECT_FALSE(Collision_Instances(body, body, false));
    other.i_marked = true;
    EXPECT_FALSE(Collision_Instances(body, other, false));
    // A shape with no frames is not usable.
    other.i_marked = false;
    sprites.shapes[0].frames = 0;
    EXPECT_FALSE(Collision_Instances(body, other, false));
}
} // namespace
