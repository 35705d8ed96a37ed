// The debug drawing on the runner, on the offscreen GL driver: a static box drawn by the world's
// debug pass shows in the library's colour for static bodies, only in the frame that asks for
// it, and leaves that colour as the draw colour.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
PackageObject Obj(const std::string& name, std::vector<PackageEvent> events)
{
    PackageObject o;
    o.name = name;
    o.events = std::move(events);
    return o;
}

} // namespace

TEST(PhysicsDebugDraw, TheWorldPassDrawsShapesOnceInTheLibraryColour)
{
    CPackageWriter w;
    w.windowWidth = w.windowHeight = 64;
    w.objects = {
        Obj("obj_control", {Game_Event(0, 0,
                                       "physics_world_create(0.1); instance_create(32, 32, 1); frame = 0;"
                                       "show_debug_message(\"flag16\"); physics_world_draw_debug(16);"),
                            Game_Event(8, 0,
                                       "if (frame == 0) { physics_world_draw_debug(1);"
                                       "show_debug_message(\"colour \" + string(draw_get_colour())); }"),
                            Game_Event(8, 77,
                                       "show_debug_message(\"px \" + string(frame) + \" 32 32 \" + "
                                       "string(surface_getpixel(application_surface, 32, 32)));"
                                       "show_debug_message(\"px \" + string(frame) + \" 2 2 \" + "
                                       "string(surface_getpixel(application_surface, 2, 2)));"
                                       "frame += 1; if (frame == 2) game_end();")}),
        Obj("obj_box",
            {Game_Event(0, 0,
                        "var f; f = physics_fixture_create(); physics_fixture_set_box_shape(f, 10, 10);"
                        "physics_fixture_bind(f, id);")}),
    };
    PackageRoom room = Game_Room("rm_debug", {Game_Instance(0, 190000)});
    room.width = room.height = 64;
    room.colour = 0x000000;
    w.rooms = {room};
    RunnerRunResult r = Game_PlayOnRunner(w);
    EXPECT_EQ(r.exitCode, 0);
    std::map<std::string, long> px;
    long colour = -1;
    for (const std::string& line : r.lines)
    {
        int frame, x, y;
        long c;
        if (std::sscanf(line.c_str(), "px %d %d %d %ld", &frame, &x, &y, &c) == 4)
            px[std::to_string(frame) + " " + std::to_string(x) + " " + std::to_string(y)] = c;
        std::sscanf(line.c_str(), "colour %ld", &colour);
    }
    // Static bodies: the library's (0.5, 0.9, 0.5), each component times 256.
    const long green = 128 | 230 << 8 | 128 << 16;
    ASSERT_EQ(px.count("0 32 32"), 1u) << ::testing::PrintToString(r.lines);
    EXPECT_EQ(px["0 32 32"] & 0xFFFFFF, green);
    EXPECT_EQ(px["0 2 2"] & 0xFFFFFF, 0);
    EXPECT_EQ(px["1 32 32"] & 0xFFFFFF, 0); // not asked for in the second frame
    EXPECT_EQ(colour, green);
}
