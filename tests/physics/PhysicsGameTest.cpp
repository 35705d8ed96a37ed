// Whole games with a physics world: the step rule moving a falling body, contacts raised as
// collision events with their values, categories and groups deciding what touches, and
// refused shapes and arguments.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

PackageObject Obj(const std::string& name, std::vector<PackageEvent> events, int parent = -100)
{
    PackageObject o;
    o.name = name;
    o.parent = parent;
    o.events = std::move(events);
    return o;
}

// A room of speed 30 holding one instance of object 0, the controller.
CPackageWriter Game(std::vector<PackageObject> objects)
{
    CPackageWriter w;
    w.objects = std::move(objects);
    PackageRoom room = Game_Room("rm_physics", {Game_Instance(0, 190000)});
    room.speed = 30;
    w.rooms = {room};
    return w;
}

// The number after "label " in the first line that starts with it, NaN when there is none.
double Value(const Lines& lines, const std::string& label)
{
    for (const std::string& line : lines)
        if (line.rfind(label + " ", 0) == 0) return std::strtod(line.c_str() + label.size() + 1, nullptr);
    return NAN;
}

bool Has(const Lines& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

int Reports(const Lines& lines, const std::string& text)
{
    int n = 0;
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

const char* const BallBody = "var f; f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 8);"
                             "physics_fixture_set_density(f, 1); physics_fixture_bind(f, id);"
                             "physics_fixture_delete(f);";
const char* const FloorBody =
    "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 100, 10);"
    "physics_fixture_bind(f, id); physics_fixture_delete(f);";
} // namespace

// Gravity (0, 10) at update speed = room speed: one sub-step of 1/30 s per step, so after n
// steps the library's semi-implicit Euler gives v = n g dt and y = g dt^2 n (n + 1) / 2.
TEST(PhysicsGame, AFallingBodyFollowsTheStepRule)
{
    CPackageWriter w = Game({
        Obj("obj_control", {Game_Event(0, 0, "physics_world_create(0.1); instance_create(100, 100, 1);")}),
        Obj("obj_ball",
            {Game_Event(0, 0, std::string(BallBody) + "n = 0;"),
             Game_Event(3, 2,
                        "n += 1; if (n == 30) {"
                        "show_debug_message(\"y \" + string_format(y, 0, 4));"
                        "show_debug_message(\"phy_y \" + string_format(phy_position_y, 0, 4));"
                        "show_debug_message(\"prev \" + string_format(phy_position_yprevious, 0, 4));"
                        "show_debug_message(\"vy \" + string_format(phy_linear_velocity_y, 0, 4));"
                        "show_debug_message(\"sy \" + string_format(phy_speed_y, 0, 4));"
                        "show_debug_message(\"dyn \" + string(phy_dynamic));"
                        "show_debug_message(\"mass \" + string_format(phy_mass, 0, 4));"
                        "game_end(); }")}),
    });
    GameRunResult r = Game_Play(w, 100);
    ASSERT_TRUE(r.prepared);
    const double n = 30, dt = 1.0 / 30, g = 10, scale = 0.1;
    const double y = 100 + g * dt * dt * n * (n + 1) / 2 / scale;
    const double yPrevious = 100 + g * dt * dt * (n - 1) * n / 2 / scale;
    EXPECT_NEAR(Value(r.lines, "y"), y, 0.01) << ::testing::PrintToString(r.lines);
    EXPECT_NEAR(Value(r.lines, "phy_y"), y, 0.01);
    EXPECT_NEAR(Value(r.lines, "prev"), yPrevious, 0.01);
    EXPECT_NEAR(Value(r.lines, "vy"), n * g * dt / scale, 0.01);
    EXPECT_NEAR(Value(r.lines, "sy"), n * g * dt / scale / 30, 0.001);
    EXPECT_EQ(Value(r.lines, "dyn"), 1);
    // A circle of radius 0.8 m at density 1.
    EXPECT_NEAR(Value(r.lines, "mass"), M_PI * 0.8 * 0.8, 0.001);
}

// A ball falls onto a static floor: both instances get their collision event with the contact's
// values, the contact variables read 0 outside a contact, and the ball comes to rest on the floor.
TEST(PhysicsGame, ContactsBecomeCollisionEventsWithTheirValues)
{
    CPackageWriter w = Game({
        Obj("obj_control", {Game_Event(0, 0,
                                       "physics_world_create(0.1); instance_create(100, 100, 1);"
                                       "instance_create(100, 200, 2);")}),
        Obj("obj_ball",
            {Game_Event(0, 0, std::string(BallBody) + "n = 0; hits = 0;"),
             Game_Event(4, 2,
                        "hits += 1; if (hits == 1) {"
                        "show_debug_message(\"ball hit \" + string(other.object_index));"
                        "show_debug_message(\"points \" + string(phy_collision_points));"
                        "show_debug_message(\"cx \" + string_format(phy_collision_x[0], 0, 4));"
                        "show_debug_message(\"cy \" + string_format(phy_collision_y[0], 0, 4));"
                        "show_debug_message(\"nx \" + string_format(abs(phy_col_normal_x[0]), 0, 4));"
                        "show_debug_message(\"ny \" + string_format(abs(phy_col_normal_y[0]), 0, 4)); }"),
             Game_Event(3, 0,
                        "if (n == 10) show_debug_message(\"outside \" + string(phy_collision_points));"),
             Game_Event(3, 2,
                        "n += 1; if (n == 120) { show_debug_message(\"rest \" + string_format(y, 0, 4));"
                        "show_debug_message(\"hits \" + string(hits)); game_end(); }")}),
        Obj("obj_floor",
            {Game_Event(0, 0, std::string(FloorBody) + "seen = 0;"),
             Game_Event(4, 1,
                        "if (!seen) { seen = 1; show_debug_message(\"floor hit \" + "
                        "string(other.object_index) + \" \" + string(phy_collision_points)); }")}),
    });
    GameRunResult r = Game_Play(w, 200);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    EXPECT_EQ(Value(l, "ball hit"), 1 + 1) << ::testing::PrintToString(l);
    EXPECT_EQ(Value(l, "floor hit"), 1);
    EXPECT_GE(Value(l, "points"), 1);
    EXPECT_NEAR(Value(l, "cx"), 100, 8.5);
    EXPECT_NEAR(Value(l, "cy"), 190, 0.5);
    EXPECT_NEAR(Value(l, "nx"), 0, 0.001);
    EXPECT_NEAR(Value(l, "ny"), 1, 0.001);
    EXPECT_EQ(Value(l, "outside"), 0);
    EXPECT_NEAR(Value(l, "rest"), 182, 0.5);
    EXPECT_GE(Value(l, "hits"), 2);
}

// Ten sub-steps a step on 40 resting balls: each pair is recorded in each sub-step into its one
// record, so its events run once a step with the first 8 manifolds (the others are dropped
// with a warning), however many pairs the step holds.
TEST(PhysicsGame, SubStepsOfOnePairShareOneRecordOfEightManifolds)
{
    CPackageWriter w = Game({
        Obj("obj_control",
            {Game_Event(0, 0,
                        "physics_world_create(0.1); physics_world_update_speed(300); n = 0;"
                        "var i; for (i = 0; i < 40; i += 1) instance_create(20 + i * 20, 182, 1);"
                        "instance_create(500, 200, 2);"),
             Game_Event(3, 2,
                        "n += 1; if (n == 5) { global.once = 0; global.eight = 0;"
                        "with (obj_ball) { if (hits == 1 && most == 1) global.once += 1;"
                        "if (points == 8) global.eight += 1; }"
                        "show_debug_message(\"once \" + string(global.once));"
                        "show_debug_message(\"eight \" + string(global.eight)); game_end(); }")}),
        Obj("obj_ball",
            // most: the most events of one step so far.
            {Game_Event(0, 0, std::string(BallBody) + "hits = 0; points = 0; most = 0;"),
             Game_Event(3, 1, "most = max(most, hits); hits = 0;"),
             Game_Event(4, 2, "hits += 1; points = phy_collision_points;")}),
        Obj("obj_floor",
            {Game_Event(0, 0,
                        "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 500, 10);"
                        "physics_fixture_bind(f, id); physics_fixture_delete(f);")}),
    });
    GameRunResult r = Game_Play(w, 100);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(Value(r.lines, "once"), 40) << ::testing::PrintToString(r.lines);
    EXPECT_EQ(Value(r.lines, "eight"), 40);
}

// Collision events that hold only a comment are left out, yet their bodies still touch; the
// other direction of such a pair still runs its event, in both orders of the pair, and an
// inherited live event counts as live.
TEST(PhysicsGame, EmptyCollisionEventsAreLeftOutButTheirPairsTouch)
{
    CPackageWriter w = Game({
        Obj("obj_control",
            {Game_Event(0, 0,
                        "physics_world_create(0.1); quiet = instance_create(100, 100, 1);"
                        "live = instance_create(300, 100, 2); child = instance_create(500, 100, 3);"
                        "instance_create(300, 200, 4); n = 0;"),
             Game_Event(3, 2,
                        "n += 1; if (n == 60) {" +
                            std::string("show_debug_message(\"quiet \" + string_format(quiet.y, 0, 2));"
                                        "show_debug_message(\"live \" + string(live.hits));"
                                        "show_debug_message(\"child \" + string(child.hits));"
                                        "show_debug_message(\"floor \" + string(obj_floor.hits));"
                                        "game_end(); }"))}),
        Obj("obj_quiet", {Game_Event(0, 0, BallBody), Game_Event(4, 4, "// touch")}),
        Obj("obj_live",
            {Game_Event(0, 0, std::string(BallBody) + "hits = 0;"), Game_Event(4, 4, "hits += 1;")}),
        Obj("obj_child", {}, 2),
        Obj("obj_floor",
            {Game_Event(0, 0,
                        "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 300, 10);"
                        "physics_fixture_bind(f, id); physics_fixture_delete(f); hits = 0;"),
             Game_Event(4, 1, "hits += 1;"), Game_Event(4, 2, "// touch")}),
    });
    GameRunResult r = Game_Play(w, 200);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    EXPECT_NEAR(Value(l, "quiet"), 182, 0.5) << ::testing::PrintToString(l);
    EXPECT_GE(Value(l, "live"), 10); // a resting pair is raised every step from its landing
    EXPECT_GE(Value(l, "child"), 10);
    EXPECT_GE(Value(l, "floor"), 10);
}

// A contact whose events do nothing when the step records it is still raised if an event
// dispatched before it in the same step gives its object a parent whose event runs. Both
// balls land in the same step; the live ball's first hit makes the quiet one's object a child
// of the ball, whose event must count that very landing as the live ball's event counts its own.
TEST(PhysicsGame, AContactRecordedQuietIsRaisedAfterAnEarlierEventGivesItsObjectAParent)
{
    CPackageWriter w = Game({
        Obj("obj_control",
            {Game_Event(0, 0,
                        "physics_world_create(0.1); global.ballhits = 0; global.livehits = 0;"
                        "instance_create(300, 200, 1); instance_create(100, 100, 2);"
                        "instance_create(500, 100, 3); n = 0;"),
             Game_Event(3, 2,
                        "n += 1; if (n == 60) { show_debug_message(\"ball \" + string(global.ballhits));"
                        "show_debug_message(\"live \" + string(global.livehits)); game_end(); }")}),
        Obj("obj_floor",
            {Game_Event(0, 0,
                        "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 300, 10);"
                        "physics_fixture_bind(f, id); physics_fixture_delete(f);"),
             Game_Event(4, 2, "// touch"), Game_Event(4, 4, "// touch")}),
        Obj("obj_quiet", {Game_Event(0, 0, BallBody)}),
        Obj("obj_live",
            {Game_Event(0, 0, BallBody), Game_Event(4, 1,
                                                    "global.livehits += 1; if (global.livehits == 1) "
                                                    "object_set_parent(obj_quiet, obj_ball);")}),
        Obj("obj_ball", {Game_Event(4, 1, "global.ballhits += 1;")}),
    });
    GameRunResult r = Game_Play(w, 200);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    EXPECT_GE(Value(l, "live"), 10) << ::testing::PrintToString(l);
    EXPECT_EQ(Value(l, "ball"), Value(l, "live")) << ::testing::PrintToString(l);
}

// Only objects with a collision event between them touch; a shared positive group touches
// without one.
TEST(PhysicsGame, CategoriesAndGroupsDecideWhatTouches)
{
    const std::string fall = "var f; f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 8);"
                             "physics_fixture_set_density(f, 1);";
    CPackageWriter w = Game({
        Obj("obj_control",
            {Game_Event(0, 0,
                        "physics_world_create(0.1); instance_create(300, 200, 1);"
                        "ghost = instance_create(100, 100, 2); a = instance_create(300, 100, 3);"
                        "friend = instance_create(500, 100, 4); n = 0;"),
             Game_Event(3, 2,
                        "n += 1; if (n == 60) {"
                        "show_debug_message(\"ghost \" + string_format(ghost.y, 0, 2));"
                        "show_debug_message(\"a \" + string_format(a.y, 0, 2));"
                        "show_debug_message(\"friend \" + string_format(friend.y, 0, 2));"
                        "game_end(); }")}),
        Obj("obj_floor",
            {Game_Event(0, 0,
                        "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 300, 10);"
                        "physics_fixture_set_collision_group(f, 1); physics_fixture_bind(f, id);")}),
        Obj("obj_ghost", {Game_Event(0, 0, fall + "physics_fixture_bind(f, id);")}),
        Obj("obj_a", {Game_Event(0, 0, fall + "physics_fixture_bind(f, id);"), Game_Event(4, 1, "x = x;")}),
        Obj("obj_friend",
            {Game_Event(0, 0,
                        fall + "physics_fixture_set_collision_group(f, 1); physics_fixture_bind(f, id);")}),
    });
    GameRunResult r = Game_Play(w, 200);
    ASSERT_TRUE(r.prepared);
    EXPECT_GT(Value(r.lines, "ghost"), 250) << ::testing::PrintToString(r.lines);
    EXPECT_NEAR(Value(r.lines, "a"), 182, 0.5);
    EXPECT_NEAR(Value(r.lines, "friend"), 182, 0.5);
}

// Shapes and values the physics library would abort on are refused with a message, and the
// game goes on.
TEST(PhysicsGame, BadShapesAndArgumentsAreRefused)
{
    CPackageWriter w = Game({
        Obj("obj_control",
            {Game_Event(0, 0,
                        "physics_world_create(0.1); t = instance_create(0, 0, 1);"
                        "var f; f = physics_fixture_create(); physics_fixture_set_polygon_shape(f);"
                        "physics_fixture_add_point(f, 0, 0); physics_fixture_add_point(f, 32, 0);"
                        "physics_fixture_add_point(f, 32, 32); physics_fixture_add_point(f, 0, 32);"
                        "physics_fixture_set_density(f, 1);"
                        "show_debug_message(\"square \" + string(physics_fixture_bind(f, t)));"
                        "var g; g = physics_fixture_create(); physics_fixture_set_polygon_shape(g);"
                        "physics_fixture_add_point(g, 0, 32); physics_fixture_add_point(g, 32, 32);"
                        "show_debug_message(\"reversed\"); physics_fixture_add_point(g, 32, 0);"
                        "var h; h = physics_fixture_create(); physics_fixture_set_polygon_shape(h);"
                        "var i; for (i = 0; i < 8; i += 1) physics_fixture_add_point(h, 10 * cos(i * pi / 4),"
                        " 10 * sin(i * pi / 4));"
                        "show_debug_message(\"ninth\"); physics_fixture_add_point(h, 0, 0);"
                        "var k; k = physics_fixture_create(); physics_fixture_set_polygon_shape(k);"
                        "physics_fixture_add_point(k, 0, 0); physics_fixture_add_point(k, 10, 0);"
                        "physics_fixture_add_point(k, 20, 0);"
                        "show_debug_message(\"line \" + string(physics_fixture_bind(k, t)));"
                        "var m; m = physics_fixture_create(); physics_fixture_set_polygon_shape(m);"
                        "physics_fixture_add_point(m, 0, 0); physics_fixture_add_point(m, 0.01, 0);"
                        "physics_fixture_add_point(m, 0.01, 0.01);"
                        "show_debug_message(\"welded \" + string(physics_fixture_bind(m, t)));"
                        "var b; b = physics_fixture_create(); physics_fixture_set_box_shape(b, 0, 5);"
                        "show_debug_message(\"flat box \" + string(physics_fixture_bind(b, t)));"
                        "var c; c = physics_fixture_create(); physics_fixture_set_chain_shape(c, 0);"
                        "physics_fixture_add_point(c, 5, 5);"
                        "show_debug_message(\"short chain \" + string(physics_fixture_bind(c, t)));"
                        "show_debug_message(\"density\"); physics_fixture_set_density(f, -1);"
                        "show_debug_message(\"gravity\"); physics_world_gravity(0, power(10, 300));"
                        "show_debug_message(\"missing \" + string(physics_fixture_bind(9999, t)));"
                        "show_debug_message(\"nobody \" + string(physics_fixture_bind(f, 199999)));"
                        "show_debug_message(\"force\"); physics_apply_force(0, 0, 1, 1);"
                        "with (t) { show_debug_message(\"mass\"); physics_mass_properties(1, 10, 0, 0.1);"
                        "show_debug_message(\"t mass \" + string(phy_mass)); }"
                        "show_debug_message(\"alive\"); game_end();")}),
        Obj("obj_target", {}),
    });
    GameRunResult r = Game_Play(w, 20);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    EXPECT_EQ(Value(l, "square"), 0) << ::testing::PrintToString(l);
    EXPECT_TRUE(Has(l, " is concave or ordered anti-clockwise")) << ::testing::PrintToString(l);
    EXPECT_EQ(
        Reports(
            l,
            "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points"),
        2 + 1); // the reversed third point, the ninth point, the line's third point
    EXPECT_EQ(Value(l, "line"), -1);
    EXPECT_TRUE(Has(l, "has points too close together or in one line"));
    EXPECT_EQ(Value(l, "welded"), -1);
    EXPECT_EQ(Value(l, "flat box"), -1);
    EXPECT_TRUE(Has(l, "is too small or not finite"));
    EXPECT_EQ(Value(l, "short chain"), -1);
    EXPECT_TRUE(Has(l, "needs 2 points or more"));
    EXPECT_TRUE(Has(l, "physics_fixture_set_density: the density must be 0 or more"));
    EXPECT_TRUE(Has(l, "physics_world_gravity: argument 2 must be a finite number of at most 1e15 in size"));
    EXPECT_EQ(Value(l, "missing"), -1);
    EXPECT_TRUE(Has(l, "The physics fixture does not exist"));
    EXPECT_EQ(Value(l, "nobody"), -1);
    EXPECT_TRUE(Has(l, "  is not valid."));
    EXPECT_TRUE(Has(l, "The instance does not have an associated physics representation"));
    EXPECT_TRUE(Has(l, "physics_mass_properties: the inertia must be above"));
    EXPECT_TRUE(Has(l, "alive"));
}

// Update speed 60 in a room of speed 30 gives two sub-steps of 1/60 s per step; a paused world
// moves nothing; a static body given a velocity turns kinematic and moves by it.
TEST(PhysicsGame, SubStepsPauseAndVelocitySetters)
{
    CPackageWriter w = Game({
        Obj("obj_control",
            {Game_Event(0, 0,
                        "physics_world_create(0.1); physics_world_update_speed(60);"
                        "ball = instance_create(100, 100, 1); wall = instance_create(300, 100, 2);"
                        "wall.phy_linear_velocity_x = 30; n = 0;"),
             Game_Event(3, 2,
                        "n += 1; if (n == 10) { physics_pause_enable(1);"
                        "show_debug_message(\"y10 \" + string_format(ball.y, 0, 4)); }"
                        "if (n == 20) { show_debug_message(\"y20 \" + string_format(ball.y, 0, 4));"
                        "physics_pause_enable(0); }"
                        "if (n == 30) { show_debug_message(\"wall \" + string_format(wall.x, 0, 4));"
                        "show_debug_message(\"kinematic \" + string(wall.phy_kinematic));"
                        "game_end(); }")}),
        Obj("obj_ball", {Game_Event(0, 0, BallBody)}),
        Obj("obj_wall", {Game_Event(0, 0, FloorBody)}),
    });
    GameRunResult r = Game_Play(w, 100);
    ASSERT_TRUE(r.prepared);
    const double m = 20, dt = 1.0 / 60, g = 10, scale = 0.1; // 10 steps of two sub-steps
    const double y = 100 + g * dt * dt * m * (m + 1) / 2 / scale;
    EXPECT_NEAR(Value(r.lines, "y10"), y, 0.01) << ::testing::PrintToString(r.lines);
    EXPECT_NEAR(Value(r.lines, "y20"), y, 0.0001);
    // 30 pixels per second for the 20 unpaused steps of 1/30 s.
    EXPECT_NEAR(Value(r.lines, "wall"), 320, 0.01);
    EXPECT_EQ(Value(r.lines, "kinematic"), 1);
}

// An update speed far past the room speed is held to a bounded number of sub-steps a frame,
// so the frames still end.
TEST(PhysicsGame, AHugeUpdateSpeedStillEndsItsFrames)
{
    CPackageWriter w = Game({
        Obj("obj_control",
            {Game_Event(0, 0, "physics_world_create(0.1); physics_world_update_speed(2000000000); n = 0;"),
             Game_Event(3, 2, "n += 1; if (n == 3) { show_debug_message(\"done\"); game_end(); }")}),
    });
    GameRunResult r = Game_Play(w, 10);
    ASSERT_TRUE(r.prepared);
    EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), "done"), r.lines.end())
        << ::testing::PrintToString(r.lines);
}

// A force acts in the first sub-step only; in a step with no sub-step (update speed 0) it is
// cleared all the same, so it does not act in the next step.
TEST(PhysicsGame, AForceLastsOneStepEvenWithoutASubStep)
{
    CPackageWriter w = Game({
        Obj("obj_control", {Game_Event(0, 0,
                                       "physics_world_create(0.1); physics_world_gravity(0, 0); n = 0;"
                                       "ball = instance_create(100, 100, 1);"),
                            Game_Event(3, 1,
                                       "n += 1; if (n == 2) { physics_world_update_speed(0);"
                                       "with (ball) physics_apply_force(x, y, 0, -1000); }"
                                       "if (n == 3) physics_world_update_speed(30);"),
                            Game_Event(3, 2,
                                       "if (n == 4) { show_debug_message(\"vy \" + "
                                       "string_format(ball.phy_linear_velocity_y, 0, 4));"
                                       "game_end(); }")}),
        Obj("obj_ball", {Game_Event(0, 0, BallBody)}),
    });
    GameRunResult r = Game_Play(w, 100);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(Value(r.lines, "vy"), 0) << ::testing::PrintToString(r.lines);
}

// A sensor raises its collision events once per overlap; a fixture removed inside a collision
// event takes its waiting contacts with it (the other half of the pair does not run), and the
// dropper then falls through.
TEST(PhysicsGame, SensorsAndFixturesRemovedDuringTheirEvents)
{
    // Whichever of the pair runs first removes the other's fixture.
    const std::string saw = "show_debug_message(\"saw \" + object_get_name(object_index));"
                            "with (other) physics_remove_fixture(id, 0);";
    CPackageWriter w = Game({
        Obj("obj_control", {Game_Event(0, 0,
                                       "physics_world_create(0.1); instance_create(100, 100, 1);"
                                       "instance_create(100, 150, 2); dropper = instance_create(300, 100, 3);"
                                       "instance_create(300, 200, 4); n = 0;"),
                            Game_Event(3, 2,
                                       "n += 1; if (n == 120) { if (dropper.y > 250) "
                                       "show_debug_message(\"fell through\"); game_end(); }")}),
        Obj("obj_ball", {Game_Event(0, 0, std::string(BallBody) + "hits = 0;"),
                         Game_Event(4, 2, "hits += 1; show_debug_message(\"sensor hit \" + string(hits));")}),
        Obj("obj_sensor",
            {Game_Event(0, 0,
                        "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 40, 20);"
                        "physics_fixture_set_sensor(f, 1); physics_fixture_bind(f, id);")}),
        Obj("obj_dropper", {Game_Event(0, 0, BallBody), Game_Event(4, 4, saw)}),
        Obj("obj_floor", {Game_Event(0, 0, FloorBody), Game_Event(4, 3, saw)}),
    });
    GameRunResult r = Game_Play(w, 200);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    EXPECT_EQ(Reports(l, "sensor hit"), 1) << ::testing::PrintToString(l);
    EXPECT_EQ(Reports(l, "saw obj_"), 1);
    EXPECT_TRUE(Has(l, "fell through"));
}

// Objects with a physics block get their body when their instances are made: a circle with
// its centre off the sprite origin (the body sits on the centre, the instance keeps its offset)
// falls onto a polygon floor and rests on it.
TEST(PhysicsGame, ObjectPhysicsBlocksMakeTheFirstFixture)
{
    CPackageWriter w = Game({
        Obj("obj_control",
            {Game_Event(0, 0,
                        "physics_world_create(0.1); ball = instance_create(100, 100, 1);"
                        "instance_create(100, 200, 2); n = 0;"),
             Game_Event(3, 2,
                        "n += 1; if (n == 30) {"
                        "show_debug_message(\"y \" + string_format(ball.y, 0, 4));"
                        "show_debug_message(\"body \" + string_format(ball.phy_position_y, 0, 4));"
                        "show_debug_message(\"mass \" + string_format(ball.phy_mass, 0, 4)); }"
                        "if (n == 90) { show_debug_message(\"rest \" + string_format(ball.y, 0, 4));"
                        "game_end(); }")}),
        Obj("obj_ball", {Game_Event(4, 2, "x = x;")}),
        Obj("obj_floor", {}),
    });
    PackageSprite sprite;
    sprite.name = "spr_any";
    w.sprites = {sprite};
    PackageObjectPhysics& ball = w.objects[1].physics;
    ball.enabled = true;
    ball.shape = 0;
    ball.density = 1;
    ball.points = {{8, 8}, {8, 0}};
    w.objects[1].sprite = 0;
    PackageObjectPhysics& floor = w.objects[2].physics;
    floor.enabled = true;
    floor.shape = 1;
    floor.density = 0;
    floor.points = {{-100, 0}, {100, 0}, {100, 20}, {-100, 20}};
    w.objects[2].sprite = 0;
    GameRunResult r = Game_Play(w, 200);
    ASSERT_TRUE(r.prepared);
    const double y = 100 + 30.0 * 31 / 18;
    EXPECT_NEAR(Value(r.lines, "y"), y, 0.01) << ::testing::PrintToString(r.lines);
    EXPECT_NEAR(Value(r.lines, "body"), y + 8, 0.01);
    EXPECT_NEAR(Value(r.lines, "mass"), M_PI * 0.8 * 0.8, 0.001);
    EXPECT_NEAR(Value(r.lines, "rest"), 200 - 8 - 8, 0.5);
}

// A room whose data switches physics on starts with its world: the loader's gravity is whole
// (9.8 becomes 9) and the room's scale is used; its instances get their bodies at room start.
TEST(PhysicsGame, ARoomWithPhysicsStartsWithItsWorld)
{
    CPackageWriter w;
    w.objects = {
        Obj("obj_ball", {Game_Event(3, 2,
                                    "n += 1; if (n == 30) {"
                                    "show_debug_message(\"y \" + string_format(y, 0, 4)); game_end(); }"),
                         Game_Event(0, 0, "n = 0;")})};
    PackageSprite sprite;
    sprite.name = "spr_any";
    w.sprites = {sprite};
    w.objects[0].sprite = 0;
    w.objects[0].physics.enabled = true;
    w.objects[0].physics.density = 1;
    w.objects[0].physics.points = {{0, 0}, {8, 0}};
    PackageRoom room = Game_Room("rm_world", {Game_Instance(0, 100001, 100, 100)});
    room.physics = true;
    room.gravityY = 9.8f;
    room.pixelsToMetres = 0.05f;
    w.rooms = {room};
    GameRunResult r = Game_Play(w, 100);
    ASSERT_TRUE(r.prepared);
    EXPECT_NEAR(Value(r.lines, "y"), 100 + 9.0 / 900 * 465 / 0.05, 0.01) << ::testing::PrintToString(r.lines);
}
