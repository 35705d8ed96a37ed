// Games played on the runner that watch how a frame reaches the window: the application
// surface, read back and drawn from between frames, with and without a GUI pass after it;
// and the draw events' visiting order as instances are made, change object and move in depth.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

PackageObject Object(const std::string& name, int depth, std::vector<PackageEvent> events)
{
    PackageObject o;
    o.name = name;
    o.sprite = -1;
    o.depth = depth;
    o.events = std::move(events);
    return o;
}

std::string All(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

long Printed(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

// A 32 x 32 room that never clears: each frame n adds a red 4 x 4 square at (4n, 0), so the
// application surface keeps every frame's square. In step 3 the game draws the application
// surface into a surface of its own and puts a blue pixel into the application surface; in
// step 6 it reads both back, from the application surface and from the window. A green
// square drawn in the GUI pass shows in the window over the surface, which itself holds no
// GUI; one drawn in post-draw is covered by the surface.
TEST(FrameDrawGame, TheApplicationSurfaceKeepsItsPixelsWhereverTheFrameIsDrawn)
{
    const std::string step =
        "n += 1; if (n >= 2) seen += draw_getpixel(29, 1) == c_lime;"
        "if (n == 3) { s = surface_create(32, 32); surface_set_target(s); draw_clear(c_black);"
        "  draw_surface(application_surface, 0, 0); surface_reset_target();"
        "  show_debug_message(\"copy red \" + string(surface_getpixel(s, 5, 1)));"
        "  show_debug_message(\"copy black \" + string(surface_getpixel(s, 5, 28)));"
        "  surface_set_target(application_surface); draw_set_colour(c_blue);"
        "  draw_rectangle(30, 30, 30, 30, false); surface_reset_target(); }"
        "if (n == 6) { var k, red; red = 0;"
        "  for (k = 1; k <= 5; k += 1) red += surface_getpixel(application_surface, 4 * k + 1, 1) == c_red;"
        "  show_debug_message(\"squares \" + string(red));"
        "  show_debug_message(\"blue \" + string(surface_getpixel(application_surface, 30, 30)));"
        "  show_debug_message(\"surface gui \" + string(surface_getpixel(application_surface, 29, 1)));"
        "  show_debug_message(\"window red \" + string(draw_getpixel(5, 1)));"
        "  show_debug_message(\"window black \" + string(draw_getpixel(5, 28)));"
        "  show_debug_message(\"window gui \" + string(draw_getpixel(29, 1)));"
        "  show_debug_message(\"seen \" + string(seen));"
        "  game_end(); }";
    // The square drawn after the frame: none, in the GUI pass (seen over the surface) or in
    // post-draw (hidden by the surface drawn over it).
    const struct
    {
        int subtype;
        long window;
        int seen; // of the five frames read in steps 2 to 6
    } cases[] = {{-1, 0, 0}, {64, 0x00FF00, 5}, {77, 0, 0}};
    for (const auto& c : cases)
    {
        std::vector<PackageEvent> events = {
            Game_Event(0, 0, "n = 0; seen = 0;"), Game_Event(3, 0, step),
            Game_Event(8, 0, "draw_set_colour(c_red); draw_rectangle(4 * n, 0, 4 * n + 3, 3, false);")};
        if (c.subtype >= 0)
            events.push_back(
                Game_Event(8, c.subtype, "draw_set_colour(c_lime); draw_rectangle(28, 0, 31, 3, false);"));
        CPackageWriter w;
        w.windowWidth = w.windowHeight = 32;
        w.objects = {Object("obj_probe", 0, events)};
        PackageRoom room = Game_Room("rm_probe", {Game_Instance(0, 100001)});
        room.width = room.height = 32;
        room.colour = 0x000000;
        room.showColour = false;
        w.rooms = {room};
        RunnerRunResult r = Game_PlayOnRunner(w);
        const std::string all = All(r.lines);
        EXPECT_EQ(r.exitCode, 0) << all;
        EXPECT_EQ(Printed(r.lines, "copy red "), 0x0000FF) << "after " << c.subtype << "\n" << all;
        EXPECT_EQ(Printed(r.lines, "copy black "), 0) << "after " << c.subtype << "\n" << all;
        EXPECT_EQ(Printed(r.lines, "squares "), 5) << "after " << c.subtype << "\n" << all;
        EXPECT_EQ(Printed(r.lines, "blue "), 0xFF0000) << "after " << c.subtype << "\n" << all;
        EXPECT_EQ(Printed(r.lines, "surface gui "), 0) << "after " << c.subtype << "\n" << all;
        EXPECT_EQ(Printed(r.lines, "window red "), 0x0000FF) << "after " << c.subtype << "\n" << all;
        EXPECT_EQ(Printed(r.lines, "window black "), 0) << "after " << c.subtype << "\n" << all;
        EXPECT_EQ(Printed(r.lines, "window gui "), c.window) << "after " << c.subtype << "\n" << all;
        EXPECT_EQ(Printed(r.lines, "seen "), c.seen) << "after " << c.subtype << "\n" << all;
    }
}

// Draw Begin visits instances deepest first, walking on from each to the next less deep
// as they stand after its handler: an instance made in Draw Begin below one still to come
// is drawn in that frame, one made above the handler's is drawn from the next frame; one
// changed into an object with a Draw Begin event in a step draws in that frame, and one changed
// in Draw Begin into an object with Draw End has it in that frame; one moved in depth is
// visited in its new place.
TEST(FrameDrawGame, DrawEventsFollowInstancesMadeChangedAndMoved)
{
    auto drawn = [](const std::string& name)
    { return Game_Event(8, 72, "show_debug_message(\"" + name + " \" + string(global.f));"); };
    CPackageWriter w;
    w.windowWidth = w.windowHeight = 32;
    w.objects = {
        Object("obj_maker", 0,
               {Game_Event(0, 0, "global.f = 0; made = false;"),
                Game_Event(3, 0,
                           "global.f += 1; if (global.f == 2) { (100002).depth = -5; "
                           "with (100004) instance_change(obj_changed, false); }"
                           "if (global.f == 3) game_end();"),
                Game_Event(8, 72,
                           "show_debug_message(\"maker \" + string(global.f));"
                           "if (!made) { made = true; instance_create(0, 0, obj_above); "
                           "with (100006) instance_change(obj_end, false); "
                           "instance_create(0, 0, obj_below); }")}),
        Object("obj_above", -10, {drawn("above")}),
        Object("obj_below", 10, {drawn("below")}),
        Object("obj_deep", 5, {drawn("deep")}),
        Object("obj_plain", 0, {}),
        Object("obj_changed", 0, {drawn("changed")}),
        Object("obj_mid", -2, {drawn("mid")}),
        Object("obj_end", 0, {Game_Event(8, 73, "show_debug_message(\"end \" + string(global.f));")}),
    };
    PackageRoom room =
        Game_Room("rm_probe", {Game_Instance(0, 100001), Game_Instance(3, 100002), Game_Instance(4, 100004),
                               Game_Instance(6, 100005), Game_Instance(4, 100006)});
    room.width = room.height = 32;
    w.rooms = {room};
    w.lastInstanceId = 100010;
    RunnerRunResult r = Game_PlayOnRunner(w);
    const std::string all = All(r.lines);
    EXPECT_EQ(r.exitCode, 0) << all;
    EXPECT_TRUE(Game_LinesInOrder(r.lines, {"deep 1", "maker 1", "mid 1", "above 1", "below 2", "maker 2",
                                            "mid 2", "deep 2", "above 2"}))
        << all;
    EXPECT_EQ(all.find("below 1"), std::string::npos) << all;
    EXPECT_NE(all.find("changed 2"), std::string::npos) << all;
    EXPECT_EQ(all.find("changed 1"), std::string::npos) << all;
    EXPECT_NE(all.find("end 1"), std::string::npos) << "changed in Draw Begin, it has Draw End\n" << all;
}

// An object that gains a draw event through a new parent has it drawn in the same frame,
// though no instance list changed.
TEST(FrameDrawGame, DrawEventGainedThroughANewParentRunsThatFrame)
{
    CPackageWriter w;
    w.windowWidth = w.windowHeight = 32;
    w.objects = {
        Object("obj_child", 0,
               {Game_Event(0, 0, "global.f = 0;"),
                Game_Event(3, 0,
                           "global.f += 1; if (global.f == 2) object_set_parent(obj_child, obj_gui);"
                           "if (global.f == 3) game_end();")}),
        Object("obj_gui", 0, {Game_Event(8, 64, "show_debug_message(\"gui \" + string(global.f));")}),
    };
    PackageRoom room = Game_Room("rm_probe", {Game_Instance(0, 100001)});
    room.width = room.height = 32;
    w.rooms = {room};
    w.lastInstanceId = 100002;
    RunnerRunResult r = Game_PlayOnRunner(w);
    const std::string all = All(r.lines);
    EXPECT_EQ(r.exitCode, 0) << all;
    EXPECT_EQ(all.find("gui 1"), std::string::npos) << all;
    EXPECT_NE(all.find("gui 2"), std::string::npos) << all;
}

} // namespace
