// Joints in a whole game: each kind holds its constraint while its ball falls under gravity,
// selectors read back what was set, and bad joints are refused.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// The position of the result in w.objects is the object index that the scripts pass to
// instance_create, so reordering those lists changes what the scripts make.
PackageObject Obj(const std::string& name, std::vector<PackageEvent> events)
{
    PackageObject o;
    o.name = name;
    o.events = std::move(events);
    return o;
}

// Reads the number behind the first line that starts with the label and a space. The space keeps
// "rope" from matching "rope_max 4.0000". A missing label gives NaN, which fails every near, equal
// or greater check made on it.
double Value(const Lines& lines, const std::string& label)
{
    for (const std::string& line : lines)
        if (line.rfind(label + " ", 0) == 0) return std::strtod(line.c_str() + label.size() + 1, nullptr);
    return NAN;
}

// Matches the text anywhere in a line, so an error message is found whatever is printed before it.
bool Has(const Lines& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Builds one script statement that prints the label and the expression with four decimals, in the
// form Value reads back. Rounding matters for the tight checks: -pi/2 prints as -1.5708, which is
// still within 0.0001.
std::string Say(const std::string& label, const std::string& expression)
{
    return "show_debug_message(\"" + label + " \" + string_format(" + expression + ", 0, 4));";
}

// Pairs of a static anchor and a falling ball, one pair per joint kind.
const char* const JointSetup =
    "physics_world_create(0.1);"
    "a1 = instance_create(100, 100, 1); b1 = instance_create(100, 150, 2);"
    "j_distance = physics_joint_distance_create(a1, b1, 100, 100, 100, 150, 0);"
    "a2 = instance_create(300, 100, 1); b2 = instance_create(300, 120, 2);"
    "j_rope = physics_joint_rope_create(a2, b2, 300, 100, 300, 120, 40, 0);"
    "a3 = instance_create(500, 100, 1); b3 = instance_create(530, 100, 2);"
    "j_revolute = physics_joint_revolute_create(a3, b3, 500, 100, -45, 45, 0, 0, 0, 0, 0);"
    "a4 = instance_create(700, 100, 1); b4 = instance_create(730, 100, 2);"
    "j_prismatic = physics_joint_prismatic_create(a4, b4, 730, 100, 1, 0, -100, 100, 1, 0, 0, 0, 0);"
    "a5 = instance_create(900, 100, 1); b5 = instance_create(930, 100, 2);"
    "j_weld = physics_joint_weld_create(a5, b5, 900, 100, 90, 0, 0, 0);"
    "a6 = instance_create(1100, 100, 1); b6 = instance_create(1130, 100, 2);"
    "j_wheel = physics_joint_wheel_create(a6, b6, 1130, 100, 0, 1, 0, 0, 0, 0.5, 0.7, 0);"
    "a7 = instance_create(1300, 100, 1); b7 = instance_create(1300, 150, 2);"
    "j_friction = physics_joint_friction_create(a7, b7, 1300, 150, 1, 1, 0);"
    "j_gear_bad = physics_joint_gear_create(a3, b3, j_revolute, j_distance, 1);"
    "a8 = instance_create(1500, 100, 1); b8 = instance_create(1530, 100, 2);"
    "j_revolute2 = physics_joint_revolute_create(a8, b8, 1500, 100, 0, 0, 0, 0, 0, 0, 0);"
    "j_gear = physics_joint_gear_create(b3, b8, j_revolute, j_revolute2, 1);"
    "show_debug_message(\"same\"); physics_joint_distance_create(b1, b1, 0, 0, 0, 0, 0);"
    "show_debug_message(\"limits\"); physics_joint_revolute_create(a1, b2, 0, 0, 45, -45, 1, 0, 0, 0, 0);"
    "show_debug_message(\"missing\"); physics_joint_get_value(9999, 0);"
    "n = 0;";

// Runs inside the controller's step event, so it can read the a, b and j_ variables that
// JointSetup left on that instance. In "ids" each comparison adds 1 or 0, so only a sum of 8 shows
// that all eight joints were made.
const std::string Report =
    Say("distance", "point_distance(100, 100, b1.x, b1.y)") +
    Say("rope", "point_distance(300, 100, b2.x, b2.y)") +
    Say("revolute", "point_distance(500, 100, b3.x, b3.y)") + Say("prismatic", "b4.y") +
    Say("weld_x", "b5.x") + Say("weld_y", "b5.y") + Say("wheel_x", "b6.x") + Say("wheel_y", "b6.y") +
    Say("friction", "b7.y") +
    Say("ids", "(j_distance > 0) + (j_rope > 0) + (j_revolute > 0) + (j_prismatic > 0) + (j_weld > 0) + "
               "(j_wheel > 0) + (j_friction > 0) + (j_gear > 0)") +
    Say("gear_bad", "j_gear_bad") + Say("lower", "physics_joint_get_value(j_revolute, 19)") +
    Say("upper", "physics_joint_get_value(j_revolute, 20)") +
    Say("anchor_x", "physics_joint_get_value(j_distance, phy_joint_anchor_1_x)") +
    Say("weld_angle", "physics_joint_get_value(j_weld, phy_joint_angle)") +
    Say("rope_max", "physics_joint_get_value(j_rope, 22)");
} // namespace

// The controller builds all pairs in its create event, lets them move for 60 steps and prints the
// report. It then destroys b1, and one step later asks for the joint that held it.
TEST(PhysicsJoints, EachKindHoldsItsConstraint)
{
    // No density is set, so the anchor's body stays static and its joint has a fixed end to hang
    // from. The fixture is deleted once it is bound, as the body keeps its own shape.
    const std::string anchor = "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 4, 4);"
                               "physics_fixture_bind(f, id); physics_fixture_delete(f);";
    // The density makes this body dynamic. A radius of 8 pixels at scale 0.1 is 0.8 m, so the
    // ball's mass is about 2.01.
    const std::string ball = "var f; f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 8);"
                             "physics_fixture_set_density(f, 1); physics_fixture_bind(f, id);"
                             "physics_fixture_delete(f);";
    CPackageWriter w;
    // The order is fixed by the scripts: the room places object 0, and JointSetup creates object 1
    // as the anchor and object 2 as the ball.
    w.objects = {
        Obj("obj_control", {Game_Event(0, 0, JointSetup),
                            Game_Event(3, 2,
                                       "n += 1; if (n == 60) {" + Report +
                                           "with (b1) instance_destroy(); }"
                                           "if (n == 61) { show_debug_message(\"after destroy\"); "
                                           "physics_joint_get_value(j_distance, 0); game_end(); }")}),
        Obj("obj_anchor", {Game_Event(0, 0, anchor)}),
        Obj("obj_ball", {Game_Event(0, 0, ball)}),
    };
    PackageRoom room = Game_Room("rm_joints", {Game_Instance(0, 190000)});
    room.speed = 30;
    w.rooms = {room};
    GameRunResult r = Game_Play(w, 200);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    // The ball starts 50 pixels straight below its anchor, and that starting distance is the
    // length the joint keeps.
    EXPECT_NEAR(Value(l, "distance"), 50, 0.5) << ::testing::PrintToString(l);
    // The rope starts slack at 20 pixels, so the ball has to fall until the maximum length of 40
    // stops it.
    EXPECT_NEAR(Value(l, "rope"), 40, 0.5);
    // The ball may swing to any angle, but it stays 30 pixels from the pivot at (500, 100).
    EXPECT_NEAR(Value(l, "revolute"), 30, 0.5);
    // The axis (1, 0) is horizontal, so gravity cannot move the ball along it and y keeps its
    // starting value.
    EXPECT_NEAR(Value(l, "prismatic"), 100, 0.5);
    EXPECT_NEAR(Value(l, "weld_x"), 900, 0.5); // turned by the reference angle, then held
    // The ball began 30 pixels to the right of the anchor at (930, 100). A quarter turn about
    // (900, 100) puts it 30 pixels above, at y = 70.
    EXPECT_NEAR(Value(l, "weld_y"), 70, 0.5);
    // The wheel's axis is (0, 1), so the ball may move up and down but not sideways.
    EXPECT_NEAR(Value(l, "wheel_x"), 1130, 0.5);
    EXPECT_GT(Value(l, "wheel_y"), 101);  // the spring gives along its axis
    EXPECT_GT(Value(l, "friction"), 160); // a friction joint does not hold against gravity
    EXPECT_EQ(Value(l, "ids"), 8);
    // A gear needs joints that turn or slide, so the one asked for with j_distance is refused with
    // -1.
    EXPECT_EQ(Value(l, "gear_bad"), -1);
    EXPECT_NEAR(Value(l, "lower"), -45, 0.001);
    EXPECT_NEAR(Value(l, "upper"), 45, 0.001);
    // Joint values come back in metres, not pixels: the anchor at x = 100 reads 100 * 0.1 = 10.
    // The rope's 40 pixels read as 4 in the same way.
    EXPECT_NEAR(Value(l, "anchor_x"), 10, 0.001);
    // The angle is read back in radians and with the opposite sign to the 90 degrees given at
    // creation.
    EXPECT_NEAR(Value(l, "weld_angle"), -M_PI / 2, 0.0001);
    EXPECT_NEAR(Value(l, "rope_max"), 4, 0.0001);
    EXPECT_TRUE(Has(l, "physics_joint_distance_create: a joint needs the bodies of two different instances"));
    EXPECT_TRUE(Has(l, "physics_joint_revolute_create: the lower limit must not be above the upper limit"));
    EXPECT_TRUE(Game_LinesInOrder(l, {"missing", "A joint does not exist"}));
    // Destroying b1 takes its distance joint with it, so the id kept in j_distance must be
    // reported as unknown, not read.
    EXPECT_TRUE(Game_LinesInOrder(l, {"after destroy", "A joint does not exist"}));
}

// A gear couples two revolute joints: whichever way one of them goes, the gear goes first and
// its id names no joint afterwards, while the other joint stays and the world steps on. Gears
// the library cannot take (a static second body, one second body for both joints) are refused.
TEST(PhysicsJoints, GearGoesBeforeEitherOfItsJoints)
{
    const std::string anchor = "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 4, 4);"
                               "physics_fixture_bind(f, id); physics_fixture_delete(f);";
    const std::string ball = "var f; f = physics_fixture_create(); physics_fixture_set_circle_shape(f, 8);"
                             "physics_fixture_set_density(f, 1); physics_fixture_bind(f, id);"
                             "physics_fixture_delete(f);";
    // Joint j_static has the static a1 as its second body, and j_shared has b1 as its second body
    // just as j1 does, so each breaks one rule for gears. Both are deleted at the end, which
    // leaves j1, j2 and the gear as the only joints when the removal runs.
    const std::string setup =
        "physics_world_create(0.1);"
        "a1 = instance_create(100, 100, 1); b1 = instance_create(130, 100, 2);"
        "j1 = physics_joint_revolute_create(a1, b1, 100, 100, 0, 0, 0, 0, 0, 0, 0);"
        "a2 = instance_create(300, 100, 1); b2 = instance_create(330, 100, 2);"
        "j2 = physics_joint_revolute_create(a2, b2, 300, 100, 0, 0, 0, 0, 0, 0, 0);"
        "j_gear = physics_joint_gear_create(b1, b2, j1, j2, 1);"
        "show_debug_message(\"static\");"
        "j_static = physics_joint_revolute_create(b1, a1, 100, 100, 0, 0, 0, 0, 0, 0, 0);"
        "show_debug_message(\"refused \" + string(physics_joint_gear_create(b1, b2, j_static, j2, 1)));"
        "show_debug_message(\"shared\");"
        "j_shared = physics_joint_revolute_create(a2, b1, 300, 100, 0, 0, 0, 0, 0, 0, 0);"
        "show_debug_message(\"refused \" + string(physics_joint_gear_create(b1, b2, j1, j_shared, 1)));"
        "physics_joint_delete(j_static); physics_joint_delete(j_shared); n = 0;";
    // One way of taking a joint away: the removal is script text run in step 5, and the survivor
    // is the name of the script variable holding the other joint.
    struct Case
    {
        const char* name;
        const char* removal;
        const char* survivor; // the joint left, if any
    };
    // The gear is created on b1 and b2, so destroying a1 or a2 touches neither of its own bodies.
    // The gear has to be found through the joint that goes with the anchor.
    const Case cases[] = {
        {"joint deleted", "physics_joint_delete(j1);", "j2"},
        {"first body of joint 1 destroyed", "with (a1) instance_destroy();", "j2"},
        {"first body of joint 2 destroyed", "with (a2) instance_destroy();", "j1"},
        {"world gone", "room_goto_next();", nullptr},
    };
    const std::string refusal =
        "physics_joint_gear_create: the second body of each joint must be dynamic, and not the same for both";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPackageWriter w;
        // The removal runs in step 5 and the checks in step 30, so the world steps on for 25 steps
        // in between with whatever is left. The old gear id is then both read and deleted, and
        // each call must report an unknown joint.
        PackageObject control =
            Obj("obj_control",
                {Game_Event(0, 0, setup),
                 Game_Event(3, 2,
                            "n += 1; if (n == 5) {" + std::string(c.removal) +
                                "}"
                                "if (n == 30) { show_debug_message(\"after\");"
                                "physics_joint_get_value(j_gear, 0);"
                                "show_debug_message(\"gear gone\"); physics_joint_delete(j_gear);" +
                                (c.survivor ? Say("anchor", std::string("physics_joint_get_value(") +
                                                                c.survivor + ", 0)")
                                            : "") +
                                "game_end(); }")});
        // The "world gone" case leaves the room. Persistence carries the controller into rm_after,
        // which has no instances of its own, so n still reaches 30 and j_gear is still known.
        control.persistent = true;
        w.objects = {control, Obj("obj_anchor", {Game_Event(0, 0, anchor)}),
                     Obj("obj_ball", {Game_Event(0, 0, ball)})};
        PackageRoom room = Game_Room("rm_gear", {Game_Instance(0, 190000)});
        w.rooms = {room, Game_Room("rm_after", {})};
        GameRunResult r = Game_Play(w, 100);
        ASSERT_TRUE(r.prepared);
        const Lines& l = r.lines;
        // The refusal text is expected twice, each time between its own marker and a "refused -1",
        // so one refusal cannot stand in for both.
        EXPECT_TRUE(Game_LinesInOrder(l, {"static", refusal, "refused -1", "shared", refusal, "refused -1",
                                          "after", "A joint does not exist", "gear gone"}))
            << ::testing::PrintToString(l);
        if (c.survivor)
        {
            // Selector 0 gives the first anchor's x in metres: 100 pixels for j1 read as 10, and
            // 300 pixels for j2 as 30. The right number shows that the surviving id still names
            // its own joint.
            EXPECT_NEAR(Value(l, "anchor"), std::string(c.survivor) == "j1" ? 10 : 30, 0.001);
        }
    }
}
