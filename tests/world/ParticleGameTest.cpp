// Particles in a running game on the runner: the actions' own system and an effect drawn by
// depth among the instances, read back from the window; the automatic update after the End
// Step events; effect particles gone after a room change.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace
{
constexpr int SIZE = 64;

PackageRoom Room()
{
    PackageRoom room;
    room.name = "rm_a";
    room.width = room.height = SIZE;
    room.speed = 30;
    return room;
}

std::string Probe(int x, int y)
{
    return "show_debug_message(\"px " + std::to_string(x) + " " + std::to_string(y) +
           " \" + string(draw_getpixel(" + std::to_string(x) + ", " + std::to_string(y) + ")));";
}
} // namespace

// A blue instance at depth 0 covers (12, 12)-(47, 47). In front of it (depth -5) the actions'
// system has a red square on (20, 20); behind it (depth 5) a script's system has a green one
// on (40, 40); the effect above everything puts a white star on (52, 12).
TEST(ParticleGame, SystemsAndEffectsAreDrawnByDepth)
{
    CPackageWriter w;
    PackageObject cover;
    cover.name = "obj_cover";
    cover.depth = 0;
    cover.events = {
        Game_Event(0, 0,
                   "action_partsyst_create(-5);"
                   "action_parttype_create(0, pt_shape_square, -1, 0.2, 0.2, 0);"
                   "action_parttype_color(0, 1, c_red, c_red, 1, 1);"
                   "action_parttype_life(0, 100, 100);"
                   "action_partemit_create(0, ps_shape_rectangle, 20, 20, 20, 20);"
                   "action_partemit_burst(0, 0, 1);"
                   "ps = part_system_create(); part_system_depth(ps, 5);"
                   "pt = part_type_create(); part_type_shape(pt, pt_shape_square); part_type_size(pt, 0.2, "
                   "0.2, 0, 0);"
                   "part_type_colour1(pt, c_lime); part_particles_create(ps, 40, 40, pt, 1);"
                   "action_effect(ef_star, 52, 12, 1, c_white, 1);"
                   "frames = 0;"),
        Game_Event(8, 0, "draw_set_colour(c_blue); draw_rectangle(12, 12, 47, 47, false);"),
        Game_Event(8, 75,
                   "frames += 1; if (frames == 2) {" + Probe(20, 20) + Probe(40, 40) + Probe(52, 12) +
                       Probe(30, 30) + "game_end(); }"),
    };
    w.objects.push_back(cover);
    PackageRoom room = Room();
    room.instances.push_back(Game_Instance(0, 100001));
    w.rooms.push_back(room);
    w.windowWidth = w.windowHeight = SIZE;
    RunnerRunResult r = Game_PlayOnRunner(w);
    ASSERT_EQ(r.exitCode, 0);
    std::map<std::pair<int, int>, long> seen;
    for (const std::string& line : r.lines)
    {
        int x, y;
        long c;
        if (std::sscanf(line.c_str(), "px %d %d %ld", &x, &y, &c) == 3) seen[{x, y}] = c;
    }
    EXPECT_EQ(seen[std::make_pair(20, 20)], 0x0000FF) << "the actions' system in front";
    EXPECT_EQ(seen[std::make_pair(40, 40)], 0xFF0000) << "the script's system behind";
    EXPECT_GT(seen[std::make_pair(52, 12)] & 0xFF00, 0x8000) << "the effect above";
    EXPECT_EQ(seen[std::make_pair(30, 30)], 0xFF0000);
}

// Particles age once per step after the End Step events: a life of 3 is gone by the fourth
// step's End Step. Effect particles do not survive a room change.
TEST(ParticleGame, UpdatedEachStepAndEffectsClearedAtRoomStart)
{
    CPackageWriter w;
    PackageObject o;
    o.name = "obj_probe";
    o.events = {
        Game_Event(
            0, 0,
            "if (room == 0) { ps = part_system_create(); pt = part_type_create(); part_type_life(pt, 3, "
            "3); part_particles_create(ps, 0, 0, pt, 2); effect_create_below(ef_smoke, 10, 10, 0, c_white); "
            "steps = 0; }"),
        Game_Event(
            3, 2,
            "if (room == 0) { steps += 1; show_debug_message(\"step \" + string(steps) + \" \" + "
            "string(part_particles_count(ps))); if (steps == 4) room_goto_next(); }"
            "else { show_debug_message(\"effects \" + string(part_particles_count(0)) + \" \" + "
            "string(part_particles_count(1)) + \" \" + string(part_particles_count(2))); game_end(); }"),
    };
    w.objects.push_back(o);
    PackageRoom a = Room(), b = Room();
    b.name = "rm_b";
    a.instances.push_back(Game_Instance(0, 100001));
    b.instances.push_back(Game_Instance(0, 100002));
    w.rooms = {a, b};
    GameRunResult r = Game_Play(w, 20);
    EXPECT_TRUE(Game_LinesInOrder(r.lines, {"step 1 2", "step 2 2", "step 3 2", "step 4 0", "effects 0 0 0"}))
        << ::testing::PrintToString(r.lines);
}
