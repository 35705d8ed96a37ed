// Whole games that move instances: motion, the outside-room and collision
// events in the order of the step, and the motion built-ins called from script.
#include "support/GameHarness.h"
#include "MotionTestBody.h"

#include "world/motion/Path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

PackageObject Obj(const std::string& name, int sprite, bool solid, std::vector<PackageEvent> events)
{
    PackageObject o;
    o.name = name;
    o.sprite = sprite;
    o.solid = solid;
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

TEST(MotionGame, InstancesMoveCollideAndLeaveTheRoom)
{
    MotionTestSprites sprites;
    sprites.Add(0, 10, 10, 0, 0);
    CPackageWriter w;
    w.objects = {
        Obj("obj_wall", 0, true, {}),
        Obj("obj_ball", 0, false,
            {Game_Event(0, 0, "motion_set(0, 4); hit = 0;"),
             // Put back to where it was before the step, then bounced off the wall.
             Game_Event(
                 4, 0,
                 "show_debug_message(\"hit \" + string(x) + \" free \" + string(place_free(x + 12, y)));"
                 "move_bounce_solid(0); hit = 1;"),
             Game_Event(3, 2, "if (hit) { show_debug_message(\"end step \" + string(x)); hit = 0; }"),
             Game_Event(7, 0, "show_debug_message(\"ball outside \" + string(x)); game_end();")}),
        Obj("obj_probe", -1, false,
            {Game_Event(0, 0, "vspeed = -1;"), Game_Event(7, 0, "show_debug_message(\"probe outside\");")}),
    };
    PackageRoom room;
    room.name = "rm_motion";
    room.instances = {At(0, 100001, 100, 0), At(1, 100002, 0, 0), At(2, 100003, 10, 22)};
    w.rooms = {room};
    GameRunResult r = Game_Play(w, 200);
    ASSERT_TRUE(r.prepared);
    // Step 23: the probe leaves the room (outside stage) before the ball meets the
    // wall (collision stage); the ball moves on after its event in the same step.
    EXPECT_EQ(r.lines, (Lines{"probe outside", "hit 88 free 0", "end step 84", "ball outside -4"}));
    EXPECT_EQ(r.steps, 45);
}

TEST(MotionGame, PathsAndPlanningFromScript)
{
    CPackageWriter w;
    w.objects = {
        Obj("obj_walker", -1, false,
            {Game_Event(0, 0,
                        "g = mp_grid_create(0, 0, 3, 3, 32, 32); mp_grid_add_cell(g, 1, 0);"
                        "mp_grid_add_cell(g, 1, 1);"
                        "show_debug_message(mp_grid_path(g, 5, 16, 16, 80, 16, 0));"),
             Game_Event(3, 0,
                        "show_debug_message(string(point_in_triangle(5, 5, 0, 0, 10, 0, 0, 10)) + \" \" +"
                        "string(rectangle_in_circle(0, 0, 10, 10, 5, 5, 6)) + \" \" +"
                        "string(mp_linear_step(x + 10, y, 2, 0)) + \" \" + string(x));"
                        "game_end();")})};
    PackageRoom room;
    room.name = "rm_plan";
    room.instances = {At(0, 100001, 0, 0)};
    w.rooms = {room};
    GameRunResult r = Game_Play(w, 10);
    ASSERT_TRUE(r.prepared);
    std::string all;
    for (const std::string& line : r.lines)
        all += line + "\n";
    EXPECT_NE(all.find("Trying to assign to a non-existing path."), std::string::npos);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "0 2 0 2");
}
TEST(MotionGame, PathFollowingEndsWithItsEvent)
{
    // The package carries no paths; the table keeps the one made here.
    Path_Init();
    const int line = Path_Add();
    Path_Get(line)->SetClosed(false);
    Path_Get(line)->AddPoint(0, 0, 100);
    Path_Get(line)->AddPoint(100, 0, 100);
    CPackageWriter w;
    w.objects = {Obj(
        "obj_walker", -1, false,
        {Game_Event(0, 0, "path_start(0, 4, 0, 0); done = 0;"),
         Game_Event(7, 8,
                    "show_debug_message(\"path end \" + string(x) + \" \" + string(y) + \" \" +"
                    "string(path_index) + \" \" + string(path_position)); done = 1;"),
         Game_Event(3, 2, "if (done) { show_debug_message(\"end step \" + string(speed)); game_end(); }")})};
    PackageRoom room;
    room.name = "rm_path";
    room.instances = {At(0, 100001, 10, 50)};
    w.rooms = {room};
    GameRunResult r = Game_Play(w, 100);
    Path_ClearAll();
    ASSERT_TRUE(r.prepared);
    // Relative to where it started, 0.04 of the path per step.
    EXPECT_EQ(r.lines, (Lines{"path end 110 50 -1 1", "end step 0"}));
    EXPECT_GE(r.steps, 25);
    EXPECT_LE(r.steps, 26);
}
} // namespace

// mp_grid_draw fills every cell in a fixed colour, red when blocked and green otherwise,
// whatever the drawing colour, in the drawing alpha; nothing outside the grid. Played on the
// runner and read back from the application surface.
TEST(MotionGame, GridDrawFillsCellsRedWhenBlockedGreenOtherwise)
{
    struct Probe
    {
        int x, y;
        int r, g, b;
        const char* what;
    };
    const Probe probes[] = {
        {8, 8, 0, 128, 0, "free cell"},
        {24, 8, 255, 0, 0, "blocked cell"},
        {40, 8, 0, 0, 0, "right of the grid"},
        {8, 24, 0, 0, 0, "below the grid"},
        {8, 40, 128, 0, 0, "blocked cell at half alpha"},
        {24, 40, 0, 64, 0, "free cell at half alpha"},
    };
    std::string read;
    for (const Probe& p : probes)
        read += "show_debug_message(\"px " + std::to_string(p.x) + " " + std::to_string(p.y) +
                " \" + string(surface_getpixel(application_surface, " + std::to_string(p.x) + ", " +
                std::to_string(p.y) + ")));";
    CPackageWriter w;
    w.windowWidth = w.windowHeight = 64;
    w.objects = {Obj("obj_grid", -1, false,
                     {Game_Event(0, 0,
                                 "full = mp_grid_create(0, 0, 2, 1, 16, 16); mp_grid_add_cell(full, 1, 0);"
                                 "half = mp_grid_create(0, 32, 2, 1, 16, 16); mp_grid_add_cell(half, 0, 0);"),
                      Game_Event(8, 0,
                                 "draw_set_colour(c_blue); mp_grid_draw(full);"
                                 "draw_set_alpha(0.5); mp_grid_draw(half); draw_set_alpha(1);"
                                 "mp_grid_draw(99);"),
                      Game_Event(8, 77, read + "game_end();")})};
    PackageRoom room;
    room.name = "rm_grid";
    room.width = room.height = 64;
    room.colour = 0x000000;
    room.instances = {At(0, 100001, 0, 0)};
    w.rooms = {room};
    RunnerRunResult r = Game_PlayOnRunner(w);
    EXPECT_EQ(r.exitCode, 0);
    for (const Probe& p : probes)
    {
        const std::string prefix = "px " + std::to_string(p.x) + " " + std::to_string(p.y) + " ";
        long c = -1;
        for (const std::string& line : r.lines)
            if (line.rfind(prefix, 0) == 0) c = std::stol(line.substr(prefix.size()));
        ASSERT_GE(c, 0) << p.what;
        EXPECT_NEAR(c & 0xFF, p.r, 2) << p.what;
        EXPECT_NEAR((c >> 8) & 0xFF, p.g, 2) << p.what;
        EXPECT_NEAR((c >> 16) & 0xFF, p.b, 2) << p.what;
    }
}
