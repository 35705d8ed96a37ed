// Games played on the runner whose drawing is read back from the application surface and
// from surfaces copied into buffers: the sleep action's redraw and buffer_get_surface.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

PackageObject Object(const std::string& name, std::vector<PackageEvent> events)
{
    PackageObject o;
    o.name = name;
    o.sprite = -1;
    o.events = std::move(events);
    return o;
}

CPackageWriter OneObjectGame(std::vector<PackageEvent> events)
{
    CPackageWriter w;
    w.windowWidth = w.windowHeight = 32;
    w.objects = {Object("obj_probe", std::move(events))};
    PackageRoom room = Game_Room("rm_probe", {Game_Instance(0, 100001)});
    room.width = room.height = 32;
    room.colour = 0x000000;
    w.rooms = {room};
    return w;
}

// The value printed after prefix, or -1 when no line starts with it.
long Printed(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

// The room's frames draw a red square; in the third step the colour becomes green and the
// sleep action runs. With redraw the room is drawn again at once, so the application
// surface already holds the green square when the step reads it back; without redraw it
// still holds the red one of the previous frame.
TEST(ReadBackGame, SleepWithRedrawDrawsTheRoomBeforeWaiting)
{
    const struct
    {
        int redraw;
        long colour;
    } cases[] = {{1, 0x00FF00}, {0, 0x0000FF}};
    for (const auto& c : cases)
    {
        CPackageWriter w = OneObjectGame(
            {Game_Event(0, 0, "col = c_red; n = 0;"),
             Game_Event(
                 3, 0,
                 "n += 1; if (n == 3) { col = c_lime; action_sleep(0, " + std::to_string(c.redraw) +
                     ");"
                     "show_debug_message(\"px \" + string(surface_getpixel(application_surface, 4, 4)));"
                     "game_end(); }"),
             Game_Event(8, 0, "draw_set_colour(col); draw_rectangle(0, 0, 15, 15, false);")});
        RunnerRunResult r = Game_PlayOnRunner(w);
        EXPECT_EQ(r.exitCode, 0) << c.redraw;
        EXPECT_EQ(Printed(r.lines, "px "), c.colour) << "redraw " << c.redraw;
    }
}

// buffer_get_surface copies a surface's pixels, 4 bytes a pixel as the device holds them
// (blue, green, red, alpha in memory), rows from the top, each row followed by the row gap;
// bytes of the gaps and past the copy keep what the buffer held. A surface that does not
// exist is reported and leaves the buffer alone. (The compiled games name buffer kinds and
// types by number: 0 fixed, 1 u8, 5 u32.)
TEST(ReadBackGame, BufferGetSurfaceCopiesTheSurfacesPixels)
{
    const std::string draw =
        "s = surface_create(4, 2); surface_set_target(s); draw_clear_alpha(c_black, 1);"
        "draw_set_colour(c_red); draw_rectangle(0, 0, 1, 0, false);"  // top left: red
        "draw_set_colour(c_blue); draw_rectangle(3, 1, 3, 1, false);" // bottom right: blue
        "surface_reset_target();"
        "b = buffer_create(64, 0, 1); buffer_fill(b, 0, 1, 170, 64);"
        "show_debug_message(\"answer \" + string(buffer_get_surface(b, s, 0, 4, 8)));";
    std::string print;
    const struct
    {
        int offset;
        const char* what;
    } probes[] = {{0, "before"}, {4, "red"}, {16, "black"}, {20, "gap"}, {40, "blue"}, {44, "after"}};
    for (const auto& p : probes)
        print += "show_debug_message(\"" + std::string(p.what) + " \" + string(buffer_peek(b, " +
                 std::to_string(p.offset) + ", 5)));";
    CPackageWriter w =
        OneObjectGame({Game_Event(8, 0,
                                  draw + print +
                                      "buffer_get_surface(b, 12345, 0, 0, 0);"
                                      "show_debug_message(\"untouched \" + string(buffer_peek(b, 0, 5)));"
                                      "game_end();")});
    RunnerRunResult r = Game_PlayOnRunner(w);
    std::string all;
    for (const std::string& line : r.lines)
        all += line + "\n";
    EXPECT_EQ(Printed(r.lines, "answer "), -1) << all;
    EXPECT_EQ(Printed(r.lines, "before "), 0xAAAAAAAAL) << all;
    EXPECT_EQ(Printed(r.lines, "red "), 0xFFFF0000L) << all;
    EXPECT_EQ(Printed(r.lines, "black "), 0xFF000000L) << all;
    EXPECT_EQ(Printed(r.lines, "gap "), 0xAAAAAAAAL) << all;
    EXPECT_EQ(Printed(r.lines, "blue "), 0xFF0000FFL) << all;
    EXPECT_EQ(Printed(r.lines, "after "), 0xAAAAAAAAL) << all;
    EXPECT_EQ(Printed(r.lines, "untouched "), 0xAAAAAAAAL) << all;
    EXPECT_NE(all.find("Error in buffer_get_surface(): surface does not exist"), std::string::npos) << all;
}

} // namespace
