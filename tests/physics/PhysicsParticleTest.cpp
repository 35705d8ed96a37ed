// Physics particles in whole games: particles and groups created, stepped and counted; a lone
// particle falling by the step rule and one stopped by a static floor; deletion by index, flags,
// region and group; data read into buffers; refused arguments with their messages; and saving a
// room with a world.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

PackageObject Obj(const std::string& name, std::vector<PackageEvent> events)
{
    PackageObject o;
    o.name = name;
    o.events = std::move(events);
    return o;
}

// A room of speed 30 holding one instance of object 0, the controller.
CPackageWriter Game(std::vector<PackageObject> objects, bool roomPhysics = false)
{
    CPackageWriter w;
    w.objects = std::move(objects);
    PackageRoom room = Game_Room("rm_particles", {Game_Instance(0, 190000)});
    room.speed = 30;
    room.physics = roomPhysics;
    w.rooms = {room};
    return w;
}

// A controller that runs create, then end-step code with n counting steps from 1.
CPackageWriter Controller(const std::string& create, const std::string& step)
{
    return Game(
        {Obj("obj_control", {Game_Event(0, 0, "n = 0;" + create), Game_Event(3, 2, "n += 1;" + step)})});
}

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

// Prints "label v" for a script expression.
std::string Show(const std::string& label, const std::string& expression)
{
    return "show_debug_message(\"" + label + " \" + string(" + expression + "));";
}

std::string ShowF(const std::string& label, const std::string& expression)
{
    return "show_debug_message(\"" + label + " \" + string_format(" + expression + ", 0, 4));";
}
} // namespace

// Gravity (0, 10) m/s^2 at scale 0.1 and one sub-step of 1/30 s a step: a lone particle (no
// neighbours, no fixtures) follows v = n g dt and y = y0 + g dt^2 n (n + 1) / 2 after n steps.
// Its index, the count, and the half fall of gravity scale 0.5 in a second world.
TEST(PhysicsParticles, ALoneParticleFallsByTheStepRuleAndIsCounted)
{
    CPackageWriter w =
        Controller("physics_world_create(0.1); b = buffer_create(64, 0, 1);" +
                       Show("first", "physics_particle_create(0, 100, 100, 0, 0, c_white, 1, 0)") +
                       Show("second", "physics_particle_create(0, 900, 100, 0, 0, c_white, 1, 0)") +
                       Show("count", "physics_particle_count()"),
                   "if (n == 30) { physics_particle_get_data(b, 2 | 4);" + ShowF("x", "buffer_read(b, 8)") +
                       ShowF("y", "buffer_read(b, 8)") + ShowF("vx", "buffer_read(b, 8)") +
                       ShowF("vy", "buffer_read(b, 8)") + "physics_particle_set_gravity_scale(0.5); }" +
                       "if (n == 60) { buffer_seek(b, 0, 0); physics_particle_get_data_particle(0, b, 4);" +
                       ShowF("vy60", "buffer_peek(b, 4, 8)") + "buffer_delete(b); game_end(); }");
    GameRunResult r = Game_Play(w, 100);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    EXPECT_EQ(Value(l, "first"), 0) << ::testing::PrintToString(l);
    EXPECT_EQ(Value(l, "second"), 1);
    EXPECT_EQ(Value(l, "count"), 2);
    const double n = 30, dt = 1.0 / 30, g = 10, scale = 0.1;
    EXPECT_NEAR(Value(l, "x"), 100, 0.0001);
    EXPECT_NEAR(Value(l, "y"), 100 + g * dt * dt * n * (n + 1) / 2 / scale, 0.01);
    EXPECT_NEAR(Value(l, "vx"), 0, 0.0001);
    EXPECT_NEAR(Value(l, "vy"), n * g * dt / scale, 0.01);
    // 30 more steps at half gravity.
    EXPECT_NEAR(Value(l, "vy60"), (n * g * dt + n * g / 2 * dt) / scale, 0.01);
}

// Particles dropped onto a static box and, from higher up at the speed limit, onto a thin edge
// stop on them and stay; one beside them falls on.
TEST(PhysicsParticles, StaticFixturesStopParticles)
{
    CPackageWriter w = Game({
        Obj("obj_control",
            {Game_Event(
                 0, 0,
                 "physics_world_create(0.1); instance_create(100, 200, 1); instance_create(300, 400, 2);"
                 "n = 0; physics_particle_set_radius(2); b = buffer_create(64, 0, 1);"
                 "physics_particle_create(0, 100, 150, 0, 0, c_white, 1, 0);"
                 "physics_particle_create(0, 300, 250, 0, 0, c_white, 1, 0);"
                 "physics_particle_create(0, 500, 150, 0, 0, c_white, 1, 0);"),
             Game_Event(
                 3, 2,
                 "n += 1; if (n == 120) { physics_particle_get_data(b, 2 | 4);" +
                     ShowF("box y", "buffer_peek(b, 4, 8)") + ShowF("box vy", "buffer_peek(b, 12, 8)") +
                     ShowF("edge y", "buffer_peek(b, 20, 8)") + ShowF("edge vy", "buffer_peek(b, 28, 8)") +
                     ShowF("fell", "buffer_peek(b, 36, 8)") + "buffer_delete(b); game_end(); }")}),
        Obj("obj_box",
            {Game_Event(0, 0,
                        "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 50, 10);"
                        "physics_fixture_bind(f, id); physics_fixture_delete(f);")}),
        Obj("obj_edge",
            {Game_Event(
                0, 0,
                "var f; f = physics_fixture_create(); physics_fixture_set_edge_shape(f, -50, 0, 50, 0);"
                "physics_fixture_bind(f, id); physics_fixture_delete(f);")}),
    });
    GameRunResult r = Game_Play(w, 200);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    // The box's top is at 190: the particle (radius 2) rests on it, held within a diameter.
    EXPECT_GT(Value(l, "box y"), 186) << ::testing::PrintToString(l);
    EXPECT_LT(Value(l, "box y"), 190.1);
    EXPECT_NEAR(Value(l, "box vy"), 0, 3.0);
    EXPECT_GT(Value(l, "edge y"), 396);
    EXPECT_LT(Value(l, "edge y"), 400.1);
    EXPECT_NEAR(Value(l, "edge vy"), 0, 3.0);
    EXPECT_GT(Value(l, "fell"), 500);
}

// Groups from a box, a circle and a polygon: their particle counts from the 0.75-diameter grid,
// mass, position, angle (the begin angle read back negated) and centre; ids reused lowest first;
// join and delete; the group's particle data.
TEST(PhysicsParticles, GroupsFromShapes)
{
    const std::string begin = "physics_particle_group_begin(0, 0, 200, 100, 30, 0, 0, 0, c_white, 1, 1, 5);";
    CPackageWriter w = Controller(
        "physics_world_create(0.1); physics_world_gravity(0, 0); physics_particle_set_radius(4);"
        "b = buffer_create(1024, 0, 1);" +
            begin + "physics_particle_group_box(20, 20);" + Show("box", "physics_particle_group_end()") +
            Show("box count", "physics_particle_group_count(0)") +
            ShowF("mass", "physics_particle_group_get_mass(0)") +
            ShowF("gx", "physics_particle_group_get_x(0)") + ShowF("gy", "physics_particle_group_get_y(0)") +
            ShowF("angle", "physics_particle_group_get_angle(0)") +
            ShowF("cx", "physics_particle_group_get_centre_x(0)") +
            ShowF("cy", "physics_particle_group_get_centre_y(0)") +
            "physics_particle_group_begin(0, 0, 500, 100, 0, 0, 0, 0, c_white, 1, 1, 6);"
            "physics_particle_group_circle(20);" +
            Show("circle", "physics_particle_group_end()") +
            Show("circle count", "physics_particle_group_count(1)") +
            "physics_particle_group_begin(0, 1, 800, 100, 0, 0, 0, 0, c_white, 1, 1, 7);"
            "physics_particle_group_polygon(); physics_particle_group_add_point(-20, -20);"
            "physics_particle_group_add_point(21, -20); physics_particle_group_add_point(-20, 21);" +
            Show("poly", "physics_particle_group_end()") +
            Show("poly count", "physics_particle_group_count(2)") +
            Show("poly flags", "physics_particle_get_group_flags(2)") + "physics_particle_group_delete(1);" +
            Show("freed", "physics_particle_group_count(1)") +
            // The pending polygon stays: the next group is the same triangle.
            Show("again", "physics_particle_group_end()") + Show("next", "physics_particle_group_end()") +
            Show("total", "physics_particle_count()"),
        "if (n == 1) {" + Show("after delete", "physics_particle_count()") +
            "physics_particle_group_join(0, 2);" + Show("joined", "physics_particle_group_count(0)") +
            Show("gone", "physics_particle_group_count(2)") +
            Show("joined flags", "physics_particle_get_group_flags(0)") +
            "physics_particle_set_group_flags(0, 0); physics_particle_group_delete(3);" +
            Show("lowest", "physics_particle_group_end()") + "physics_particle_group_delete(2);" +
            Show("cleared", "physics_particle_get_group_flags(0)") +
            Show("none", "physics_particle_group_get_mass(99)") +
            "physics_particle_group_get_data(0, b, 16); var k; k = physics_particle_group_count(0);" +
            Show("cat first", "buffer_peek(b, 0, 6)") + Show("cat box", "buffer_peek(b, 4 * 48, 6)") +
            Show("cat joined", "buffer_peek(b, 4 * 49, 6)") +
            Show("cat last", "buffer_peek(b, 4 * (k - 1), 6)") +
            Show("cat beyond", "buffer_peek(b, 4 * k, 6)") +
            // A half width of 0 is taken as 1 pixel: 3 x 3 points at a grid of 0.75 pixels.
            "physics_particle_set_radius(0.5); physics_particle_group_box(0, 1);" +
            Show("thin", "physics_particle_group_count(physics_particle_group_end())") +
            "buffer_delete(b); game_end(); }");
    GameRunResult r = Game_Play(w, 20);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    // Radius 0.4 m: the grid is 0.6 m, so a 2 m half box holds 7 x 7 points.
    EXPECT_EQ(Value(l, "box"), 0) << ::testing::PrintToString(l);
    EXPECT_EQ(Value(l, "box count"), 49);
    EXPECT_NEAR(Value(l, "mass"), 49 * 0.6 * 0.6, 0.001);
    EXPECT_NEAR(Value(l, "gx"), 200, 0.001);
    EXPECT_NEAR(Value(l, "gy"), 100, 0.001);
    EXPECT_NEAR(Value(l, "angle"), -30, 0.001);
    EXPECT_NEAR(Value(l, "cx"), 200, 0.01);
    EXPECT_NEAR(Value(l, "cy"), 100, 0.01);
    EXPECT_EQ(Value(l, "circle"), 1);
    // Grid points (i, j) x 0.6 m with i^2 + j^2 <= (2 / 0.6)^2: 49 less the 12 past the rim.
    EXPECT_EQ(Value(l, "circle count"), 37);
    EXPECT_EQ(Value(l, "poly"), 2);
    // The triangle's hull holds the points with i + j <= 0.
    const double poly = 28;
    EXPECT_EQ(Value(l, "poly count"), poly);
    EXPECT_EQ(Value(l, "poly flags"), 1);
    EXPECT_EQ(Value(l, "freed"), 0);
    EXPECT_EQ(Value(l, "again"), 1); // the deleted circle's id
    EXPECT_EQ(Value(l, "next"), 3);
    EXPECT_EQ(Value(l, "total"), 49 + 37 + 3 * poly);
    // The circle's particles go at the next step.
    EXPECT_EQ(Value(l, "after delete"), 49 + 3 * poly);
    EXPECT_EQ(Value(l, "joined"), 49 + poly);
    EXPECT_EQ(Value(l, "gone"), 0);
    EXPECT_EQ(Value(l, "joined flags"), 1);
    EXPECT_EQ(Value(l, "cleared"), 0);
    EXPECT_EQ(Value(l, "lowest"), 2); // ids 2 (joined) and 3 to 5 free
    EXPECT_EQ(Value(l, "none"), 0);
    EXPECT_EQ(Value(l, "cat first"), 5);
    EXPECT_EQ(Value(l, "cat box"), 5);
    EXPECT_EQ(Value(l, "cat joined"), 7);
    EXPECT_EQ(Value(l, "cat last"), 7);
    EXPECT_EQ(Value(l, "cat beyond"), 0);
    EXPECT_EQ(Value(l, "thin"), 9);
}

// Ten particles in a row, categories 1 to 10, no gravity: deletion by index, by flags (one
// particle, one category), by circle, box and polygon. Every deleted particle still counts
// until the next step; then the survivors have moved down to the first indexes, in order.
TEST(PhysicsParticles, DeletionByIndexFlagsAndShape)
{
    CPackageWriter w = Controller(
        "physics_world_create(0.1); physics_world_gravity(0, 0); physics_particle_set_radius(2);"
        "b = buffer_create(64, 0, 1); var i;"
        "for (i = 0; i < 10; i += 1) physics_particle_create(0, 20 * i, 100, 0, 0, c_white, 1, i + 1);"
        "physics_particle_delete_region_circle(20, 100, 5);"                  // category 2
        "physics_particle_delete_region_box(60, 100, 5, 5);"                  // 4
        "l = ds_list_create(); ds_list_add(l, 95, 90, 110, 110, 95, 110, 3);" // 6 (x 100); the odd 3 unused
        "physics_particle_delete_region_poly(l);"
        "physics_particle_delete(7);"                               // 8
        "physics_particle_delete(10); physics_particle_delete(-1);" // nothing
        "physics_particle_set_flags(8, 2);"                         // 9, zombie
        "physics_particle_set_category_flags(10, 2);"               // 10
        "physics_particle_set_flags(0, 32); physics_particle_set_category_flags(3, 64);" +
            Show("before", "physics_particle_count()"),
        "if (n == 1) {" + Show("after", "physics_particle_count()") +
            "physics_particle_get_data(b, 1 | 16); var s; s = \"\";"
            "for (i = 0; i < 4; i += 1) s += string(buffer_read(b, 5)) + \":\" + "
            "string(buffer_read(b, 6)) + \" \";"
            "show_debug_message(\"left \" + s); buffer_delete(b); ds_list_destroy(l); game_end(); }");
    GameRunResult r = Game_Play(w, 20);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    EXPECT_EQ(Value(l, "before"), 10) << ::testing::PrintToString(l);
    EXPECT_EQ(Value(l, "after"), 4);
    EXPECT_TRUE(Has(l, "left 32:1 64:3 0:5 0:7 ")) << ::testing::PrintToString(l);
}

// The buffer readers: every data bit in its order and type, the position left where it was,
// nothing written without particles or for an index outside them.
TEST(PhysicsParticles, DataIsWrittenIntoBuffersInOrder)
{
    CPackageWriter w =
        Controller("physics_world_create(0.1); physics_world_gravity(0, 0);"
                   "b = buffer_create(64, 0, 1); buffer_poke(b, 0, 5, 12345);"
                   "physics_particle_get_data(b, 31);" +
                       Show("empty", "buffer_peek(b, 0, 5)") +
                       "physics_particle_create(32, 10, 20, 30, -40, c_red, 0.5, -7);"
                       "physics_particle_create(0, 50, 60, 0, 0, make_colour_rgb(1, 2, 3), 2, 9);"
                       "buffer_seek(b, 0, 8); physics_particle_get_data(b, 2 | 8);" +
                       Show("tell", "buffer_tell(b)") + ShowF("x0", "buffer_peek(b, 8, 8)") +
                       ShowF("y0", "buffer_peek(b, 12, 8)") + Show("c0", "buffer_peek(b, 16, 5)") +
                       ShowF("x1", "buffer_peek(b, 20, 8)") + Show("c1", "buffer_peek(b, 28, 5)") +
                       "buffer_fill(b, 0, 1, 0, 64); buffer_seek(b, 0, 0);"
                       "physics_particle_get_data_particle(0, b, 31);" +
                       Show("flags", "buffer_peek(b, 0, 5)") + ShowF("px", "buffer_peek(b, 4, 8)") +
                       ShowF("py", "buffer_peek(b, 8, 8)") + ShowF("vx", "buffer_peek(b, 12, 8)") +
                       ShowF("vy", "buffer_peek(b, 16, 8)") + Show("colour", "buffer_peek(b, 20, 5)") +
                       Show("category", "buffer_peek(b, 24, 6)") + Show("end", "buffer_peek(b, 28, 5)") +
                       "buffer_poke(b, 0, 5, 777); physics_particle_get_data_particle(2, b, 31);" +
                       Show("outside", "buffer_peek(b, 0, 5)") + "buffer_delete(b); game_end();",
                   "");
    GameRunResult r = Game_Play(w, 20);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    EXPECT_EQ(Value(l, "empty"), 12345) << ::testing::PrintToString(l);
    EXPECT_EQ(Value(l, "tell"), 8);
    EXPECT_NEAR(Value(l, "x0"), 10, 0.0001);
    EXPECT_NEAR(Value(l, "y0"), 20, 0.0001);
    // a << 24 | r << 16 | g << 8 | b: alpha 0.5 is 127; alpha 2 is 510, its low byte 254.
    EXPECT_EQ(Value(l, "c0"), 127.0 * (1 << 24) + (255 << 16));
    EXPECT_NEAR(Value(l, "x1"), 50, 0.0001);
    EXPECT_EQ(Value(l, "c1"), 254.0 * (1 << 24) + (1 << 16) + (2 << 8) + 3);
    EXPECT_EQ(Value(l, "flags"), 32);
    EXPECT_NEAR(Value(l, "px"), 10, 0.0001);
    EXPECT_NEAR(Value(l, "py"), 20, 0.0001);
    EXPECT_NEAR(Value(l, "vx"), 30, 0.0001);
    EXPECT_NEAR(Value(l, "vy"), -40, 0.0001);
    EXPECT_EQ(Value(l, "category"), -7);
    EXPECT_EQ(Value(l, "end"), 0);
    EXPECT_EQ(Value(l, "outside"), 777);
}

// Without a world every particle built-in names itself (the drawing and data built-ins by their
// module names); with one, values the solver cannot take are refused and nothing changes.
TEST(PhysicsParticles, BadArgumentsAreRefusedWithTheirMessages)
{
    CPackageWriter w = Controller(
        Show("no world", "physics_particle_create(0, 0, 0, 0, 0, 0, 1, 0)") +
            Show("no max", "physics_particle_get_max_count()") +
            "physics_particle_get_data(0, 0);"
            "physics_particle_draw_ext(0, 0, 0, 0, 1, 1, 0, 0, 1); physics_particle_group_box(1, 1);" +
            "physics_world_create(0.1); physics_world_gravity(0, 0);" +
            Show("inf", "physics_particle_create(0, power(10, 400), 0, 0, 0, 0, 1, 0)") +
            Show("huge", "physics_particle_create(0, 0, 0, power(10, 20), 0, 0, 1, 0)") +
            Show("count", "physics_particle_count()") + "physics_particle_get_data(99, 2);" +
            "physics_particle_delete_region_poly(99); l = ds_list_create(); ds_list_add(l, 0, 0, 10, 10);"
            "physics_particle_delete_region_poly(l); ds_list_clear(l); "
            "physics_particle_delete_region_poly(l);"
            "physics_particle_group_begin(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);" +
            Show("no shape", "physics_particle_group_end()") +
            "physics_particle_group_polygon(); physics_particle_group_add_point(0, 0);"
            "physics_particle_group_add_point(10, 10); physics_particle_group_add_point(20, 20);" +
            Show("flat", "physics_particle_group_end()") + "physics_particle_group_circle(power(10, 9));" +
            Show("vast", "physics_particle_group_end()") +
            "physics_particle_set_radius(0);"
            "physics_particle_set_density(-1); physics_particle_set_damping(-1);" +
            "physics_particle_create(0, 0, 0, 0, 0, 0, 1, 0); physics_particle_create(0, 50, 0, 0, 0, 0, 1, "
            "0);"
            "physics_particle_set_max_count(1);" +
            ShowF("radius", "physics_particle_get_radius()") +
            ShowF("density", "physics_particle_get_density()") +
            ShowF("damping", "physics_particle_get_damping()") +
            Show("max", "physics_particle_get_max_count()") + "physics_particle_set_max_count(3);" +
            Show("third", "physics_particle_create(0, 90, 0, 0, 0, 0, 1, 0)") +
            Show("fourth", "physics_particle_create(0, 130, 0, 0, 0, 0, 1, 0)") +
            Show("group capped", "physics_particle_group_count(-1)") +
            "physics_particle_set_max_count(0);"
            "physics_particle_set_radius(5); physics_particle_set_density(2); "
            "physics_particle_set_damping(0.5);"
            "physics_particle_set_gravity_scale(3);" +
            ShowF("radius2", "physics_particle_get_radius()") +
            ShowF("density2", "physics_particle_get_density()") +
            ShowF("damping2", "physics_particle_get_damping()") +
            ShowF("gravity2", "physics_particle_get_gravity_scale()") + "show_debug_message(\"alive\");",
        "if (n == 3) { ds_list_destroy(l); game_end(); }");
    GameRunResult r = Game_Play(w, 20);
    ASSERT_TRUE(r.prepared);
    const Lines& l = r.lines;
    const std::string noWorld = "() The current room does not have a physics world representation";
    EXPECT_TRUE(Has(l, "physics_particle_create" + noWorld)) << ::testing::PrintToString(l);
    EXPECT_EQ(Value(l, "no world"), -1);
    EXPECT_TRUE(Has(l, "physics_particle_max_count" + noWorld));
    EXPECT_EQ(Value(l, "no max"), -1);
    EXPECT_TRUE(Has(l, "physics_particle_data" + noWorld));
    EXPECT_TRUE(Has(l, "physics_particles_draw" + noWorld));
    EXPECT_TRUE(Has(l, "physics_particle_group_box" + noWorld));
    EXPECT_TRUE(
        Has(l, "physics_particle_create: argument 2 must be a finite number of at most 1e15 in size"));
    EXPECT_TRUE(Has(l, "physics_particle_create: argument 4 must be a finite number"));
    EXPECT_EQ(Value(l, "inf"), -1);
    EXPECT_EQ(Value(l, "huge"), -1);
    EXPECT_EQ(Value(l, "count"), 0);
    EXPECT_TRUE(Has(l, "Illegal Buffer Index"));
    EXPECT_TRUE(Has(l, "Data structure with index does not exist."));
    EXPECT_TRUE(Has(l, "physics_particle_delete_region_poly: the polygon needs 3 points or more"));
    EXPECT_EQ(Value(l, "no shape"), -1);
    EXPECT_TRUE(Has(l, "physics_particle_group_end: the group has no shape"));
    EXPECT_EQ(Value(l, "flat"), -1);
    EXPECT_TRUE(Has(l, "physics_particle_group_end: the group polygon needs 3 points or more"));
    EXPECT_EQ(Value(l, "vast"), -1);
    EXPECT_TRUE(Has(l, "physics_particle_group_end: the group shape is too large for the particle radius"));
    EXPECT_TRUE(Has(l, "physics_particle_set_radius: the radius must be above 0"));
    EXPECT_TRUE(Has(l, "physics_particle_set_density: the density must be above 0"));
    EXPECT_TRUE(Has(l, "physics_particle_set_damping: the damping must be 0 or more"));
    EXPECT_TRUE(Has(
        l, "physics_particle_set_max_count: the count must be 0 (no limit) or at least the particle count"));
    // The defaults stand after the refusals: radius 1 m is 10 pixels.
    EXPECT_NEAR(Value(l, "radius"), 10, 0.0001);
    EXPECT_NEAR(Value(l, "density"), 1, 0.0001);
    EXPECT_NEAR(Value(l, "damping"), 1, 0.0001);
    EXPECT_EQ(Value(l, "max"), 0);
    EXPECT_EQ(Value(l, "third"), 2);
    EXPECT_EQ(Value(l, "fourth"), -1);
    EXPECT_EQ(Value(l, "group capped"), 0);
    EXPECT_NEAR(Value(l, "radius2"), 5, 0.0001);
    EXPECT_NEAR(Value(l, "density2"), 2, 0.0001);
    EXPECT_NEAR(Value(l, "damping2"), 0.5, 0.0001);
    EXPECT_NEAR(Value(l, "gravity2"), 3, 0.0001);
    EXPECT_TRUE(Has(l, "alive"));
}

// The saved-game writer refuses a room whose data switches physics on, not a room that was given
// a world by a script.
TEST(PhysicsParticles, SavingDependsOnTheRoomsPhysicsFlag)
{
    const std::string save =
        "b = buffer_create(16, 1, 1);"
        "physics_particle_create(0, 0, 0, 0, 0, 0, 1, 0); game_save_buffer(b);"
        "show_debug_message(\"saved \" + string(buffer_tell(b) > 0)); buffer_delete(b); game_end();";
    GameRunResult scripted =
        Game_Play(Game({Obj("obj_control", {Game_Event(0, 0, "physics_world_create(0.1);" + save)})}), 20);
    ASSERT_TRUE(scripted.prepared);
    EXPECT_EQ(Value(scripted.lines, "saved"), 1) << ::testing::PrintToString(scripted.lines);
    EXPECT_FALSE(Has(scripted.lines, "game_save unavailable"));

    GameRunResult flagged = Game_Play(Game({Obj("obj_control", {Game_Event(0, 0, save)})}, true), 20);
    ASSERT_TRUE(flagged.prepared);
    EXPECT_TRUE(Has(flagged.lines, "ERROR: game_save unavailable for rooms using physics"))
        << ::testing::PrintToString(flagged.lines);
    EXPECT_FALSE(Has(flagged.lines, "saved 1"));
}

// Every particle built-in given extreme values (infinities, undefined numbers, vast and tiny
// numbers, negative counts) refuses or copes; the world then steps on with what was made.
TEST(PhysicsParticles, ExtremeValuesNeverStopTheGame)
{
    const std::string calls =
        "physics_particle_create(v, v, v, v, v, v, v, v); physics_particle_create(v, 10, 10, 0, 0, v, v, v);"
        "physics_particle_create(0, 20, 20, v, 0, 0, 1, 0);"
        "physics_particle_delete(v); physics_particle_set_flags(v, v); "
        "physics_particle_set_category_flags(v, v);"
        "physics_particle_delete_region_circle(v, v, v); physics_particle_delete_region_box(v, v, v, v);"
        "ds_list_clear(l); ds_list_add(l, v, v, 1, v, v, 1, 0, 0); physics_particle_delete_region_poly(l);"
        "physics_particle_group_begin(v, v, v, v, v, v, v, v, v, v, v, v); physics_particle_group_circle(v);"
        "physics_particle_group_end(); physics_particle_group_box(v, 5); physics_particle_group_end();"
        "physics_particle_group_begin(0, v, 50, 50, v, 0, 0, v, 0, 1, v, 0); physics_particle_group_box(5, "
        "5);"
        "g = physics_particle_group_end(); physics_particle_group_polygon(); "
        "physics_particle_group_add_point(v, v);"
        "physics_particle_group_add_point(0, v); physics_particle_group_add_point(v, 0);"
        "physics_particle_group_end(); physics_particle_group_join(g, v); physics_particle_group_join(v, g);"
        "physics_particle_group_count(v); physics_particle_group_get_mass(v); "
        "physics_particle_group_get_angle(g);"
        "physics_particle_set_group_flags(v, v); physics_particle_get_group_flags(v);"
        "physics_particle_get_data(b, v); physics_particle_get_data_particle(v, b, v);"
        "physics_particle_group_get_data(v, b, v); physics_particle_set_max_count(v);"
        "physics_particle_set_radius(v); physics_particle_set_density(v); physics_particle_set_damping(v);"
        "physics_particle_set_gravity_scale(v); physics_particle_set_max_count(0); "
        "physics_particle_set_radius(2);"
        "physics_particle_set_density(1); physics_particle_set_damping(1); "
        "physics_particle_set_gravity_scale(1);";
    CPackageWriter w = Game(
        {Obj("obj_control",
             {Game_Event(
                  0, 0,
                  "physics_world_create(0.1); instance_create(50, 100, 1); n = 0; l = ds_list_create();"
                  "b = buffer_create(16, 1, 1); var vals, i, v; vals[0] = power(10, 400);"
                  "vals[1] = -power(10, 400); vals[2] = power(10, 400) - power(10, 400); vals[3] = power(10, "
                  "300);"
                  "vals[4] = -power(10, 300); vals[5] = power(10, -300); vals[6] = -2147483649;"
                  "vals[7] = 4294967295; vals[8] = 0; vals[9] = -1; vals[10] = 0.5;"
                  "for (i = 0; i < 11; i += 1) { v = vals[i]; " +
                      calls + "}"),
              Game_Event(
                  3, 2,
                  "n += 1; if (n == 60) { show_debug_message(\"count \" + string(physics_particle_count()));"
                  "ds_list_destroy(l); buffer_delete(b); game_end(); }")}),
         Obj("obj_floor", {Game_Event(0, 0,
                                      "var f; f = physics_fixture_create();"
                                      "physics_fixture_set_box_shape(f, 100, 10);"
                                      "physics_fixture_bind(f, id); physics_fixture_delete(f);")})});
    GameRunResult r = Game_Play(w, 100);
    ASSERT_TRUE(r.prepared);
    EXPECT_GT(Value(r.lines, "count"), 0) << ::testing::PrintToString(r.lines);
}
