// Precise collisions through the masks of package sprites: a ring and an L shape, whose
// bounding boxes hold points that are not solid. Every search and the collision events
// must miss those points and hit the solid ones.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// A 20 x 20 ring: solid from radius 6 to 10 around (10, 10).
PackageSprite Ring()
{
    PackageSprite s;
    s.name = "spr_ring";
    s.width = s.height = 20;
    s.right = s.bottom = 19;
    s.precise = true;
    s.frames = {-1};
    std::vector<uint8_t> mask(400);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
        {
            const double d = std::hypot(x + 0.5 - 10, y + 0.5 - 10);
            mask[static_cast<size_t>(y * 20 + x)] = d >= 6 && d <= 10;
        }
    s.masks = {mask};
    return s;
}

// A 10 x 10 L: the left three columns and the bottom three rows.
PackageSprite LShape()
{
    PackageSprite s;
    s.name = "spr_l";
    s.width = s.height = 10;
    s.right = s.bottom = 9;
    s.precise = true;
    s.frames = {-1};
    std::vector<uint8_t> mask(100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            mask[static_cast<size_t>(y * 10 + x)] = x < 3 || y >= 7;
    s.masks = {mask};
    return s;
}

// A 2 x 2 solid block without a mask of its own.
PackageSprite Block()
{
    PackageSprite s;
    s.name = "spr_block";
    s.width = s.height = 2;
    s.right = s.bottom = 1;
    s.precise = true;
    s.frames = {-1};
    return s;
}

PackageObject Obj(const std::string& name, int sprite, std::vector<PackageEvent> events = {})
{
    PackageObject o;
    o.name = name;
    o.sprite = sprite;
    o.events = std::move(events);
    return o;
}

PackageInstance At(int object, int id, int x, int y)
{
    PackageInstance in;
    in.object = object;
    in.id = id;
    in.x = x;
    in.y = y;
    return in;
}

std::vector<std::string> Play(const std::string& probeCode, std::vector<PackageInstance> extra = {})
{
    CPackageWriter w;
    w.sprites = {Ring(), LShape(), Block()};
    w.objects = {Obj("obj_ring", 0), Obj("obj_l", 1), Obj("obj_probe", 2),
                 Obj("obj_ctrl", -1, {Game_Event(0, 0, probeCode + " game_end();")})};
    PackageRoom room;
    room.name = "rm";
    room.instances = {At(0, 100001, 0, 0), At(1, 100002, 100, 100)};
    for (const PackageInstance& in : extra)
        room.instances.push_back(in);
    room.instances.push_back(At(3, 100009, 300, 300));
    w.rooms = {room};
    GameRunResult r = Game_Play(w, 10);
    EXPECT_TRUE(r.prepared);
    return r.lines;
}

TEST(PreciseCollision, PointsInTheBoxButOffTheMaskMiss)
{
    struct Case
    {
        const char* code;
        const char* expected;
    } cases[] = {
        // The ring's hole, its rim, its box corner, and the same hole without the pixel test.
        {"collision_point(10, 10, obj_ring, true, false)", "-4"},
        {"collision_point(10, 2, obj_ring, true, false)", "100001"},
        {"collision_point(0, 0, obj_ring, true, false)", "-4"},
        {"collision_point(10, 10, obj_ring, false, false)", "100001"},
        {"position_meeting(10, 10, obj_ring)", "0"},
        {"position_meeting(2, 10, obj_ring)", "1"},
        // The L's empty corner and its two arms.
        {"collision_point(108, 102, obj_l, true, false)", "-4"},
        {"collision_point(101, 101, obj_l, true, false)", "100002"},
        {"collision_point(108, 108, obj_l, true, false)", "100002"},
        {"collision_rectangle(104, 101, 109, 105, obj_l, true, false)", "-4"},
        {"collision_rectangle(104, 101, 109, 107, obj_l, true, false)", "100002"},
        {"collision_line(104, 102, 109, 102, obj_l, true, false)", "-4"},
        {"collision_line(109, 100, 100, 109, obj_l, true, false)", "100002"},
        {"collision_circle(10, 10, 3, obj_ring, true, false)", "-4"},
        {"collision_circle(10, 10, 7, obj_ring, true, false)", "100001"},
    };
    std::string code;
    for (const Case& c : cases)
        code += std::string("show_debug_message(string(") + c.code + "));";
    const std::vector<std::string> lines = Play(code);
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(c.expected);
    EXPECT_TRUE(Game_LinesInOrder(lines, expected));
}

TEST(PreciseCollision, InstancesMeetOnlyWhereBothAreSolid)
{
    // The probe (a 2 x 2 block) tried in the ring's hole, on its rim and in the L's corner.
    const std::vector<std::string> lines = Play(
        "with (100005) {"
        " show_debug_message(\"hole \" + string(place_meeting(9, 9, obj_ring)));"
        " show_debug_message(\"rim \" + string(place_meeting(9, 1, obj_ring)));"
        " show_debug_message(\"place \" + string(instance_place(9, 9, obj_ring)) + \" \" +"
        "   string(instance_place(1, 9, obj_ring)));"
        " show_debug_message(\"corner \" + string(place_meeting(107, 101, obj_l)));"
        " show_debug_message(\"arm \" + string(place_meeting(101, 101, obj_l)));"
        " show_debug_message(\"empty \" + string(place_empty(9, 9)) + \" \" + string(place_empty(1, 9)));"
        "}",
        {At(2, 100005, 200, 200)});
    EXPECT_TRUE(
        Game_LinesInOrder(lines, {"hole 0", "rim 1", "place -4 100001", "corner 0", "arm 1", "empty 1 0"}));
}

TEST(PreciseCollision, ScaleAndRotationMoveTheMask)
{
    const std::vector<std::string> lines = Play(
        "with (obj_l) { image_xscale = 2; }"
        "show_debug_message(\"scaled \" + string(position_meeting(104, 102, obj_l)) + \" \" +"
        " string(position_meeting(108, 102, obj_l)) + \" \" + string(position_meeting(116, 108, obj_l)));"
        // Turned a quarter counter-clockwise about its origin, the L's arms point up and left of it.
        "with (obj_l) { image_xscale = 1; image_angle = 90; }"
        "show_debug_message(\"turned \" + string(position_meeting(101, 99, obj_l)) + \" \" +"
        " string(position_meeting(108, 92, obj_l)) + \" \" + string(position_meeting(102, 91, obj_l)));");
    EXPECT_TRUE(Game_LinesInOrder(lines, {"scaled 1 0 1", "turned 1 1 0"}));
}

TEST(PreciseCollision, CollisionEventsFollowTheMasks)
{
    // Two probes inside the L's box: one in its empty corner, one on an arm.
    CPackageWriter w;
    w.sprites = {Ring(), LShape(), Block()};
    w.objects = {
        Obj("obj_ring", 0), Obj("obj_l", 1),
        Obj("obj_probe", 2, {Game_Event(4, 1, "show_debug_message(\"hit \" + string(id));")}),
        Obj("obj_ctrl", -1, {Game_Event(3, 0, "if (++n == 2) game_end();"), Game_Event(0, 0, "n = 0;")})};
    PackageRoom room;
    room.name = "rm";
    room.instances = {At(1, 100002, 100, 100), At(2, 100005, 106, 102), At(2, 100006, 100, 104),
                      At(3, 100009, 300, 300)};
    w.rooms = {room};
    GameRunResult r = Game_Play(w, 10);
    ASSERT_TRUE(r.prepared);
    int hits5 = 0, hits6 = 0;
    for (const std::string& l : r.lines)
    {
        hits5 += l == "hit 100005";
        hits6 += l == "hit 100006";
    }
    EXPECT_EQ(hits5, 0);
    EXPECT_GE(hits6, 1);
}
} // namespace
