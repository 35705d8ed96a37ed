// Room drawing through views, played on the runner on the offscreen GL driver: two views of
// one room side by side, the room's clear colour on the application surface, and a view that
// follows an instance. A watcher reads the application surface back in Post Draw of the
// third frame, prints the pixels and ends the game.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int SIZE = 64;

struct Probe
{
    int x, y;
    uint32_t colour; // 0xBBGGRR
    const char* what;
};

PackageInstance Put(int object, int x, int y, int id)
{
    PackageInstance in;
    in.object = object;
    in.x = x;
    in.y = y;
    in.id = id;
    return in;
}

// Adds the watcher (the last object, placed last) and plays the game; checks each probe.
void PlayAndProbe(CPackageWriter w, const std::vector<Probe>& probes)
{
    std::string read;
    for (const Probe& p : probes)
        read += "show_debug_message(\"px " + std::to_string(p.x) + " " + std::to_string(p.y) +
                " \" + string(surface_getpixel(application_surface, " + std::to_string(p.x) + ", " +
                std::to_string(p.y) + ")));";
    PackageObject watcher;
    watcher.name = "obj_watcher";
    watcher.events = {
        Game_Event(0, 0, "global.frames = 0;"),
        Game_Event(8, 77, "global.frames += 1; if (global.frames >= 3) {" + read + "game_end();}")};
    w.objects.push_back(watcher);
    w.rooms[0].instances.push_back(Put(static_cast<int>(w.objects.size() - 1), 0, 0, 100900));
    w.windowWidth = w.windowHeight = SIZE;
    RunnerRunResult r = Game_PlayOnRunner(w);
    ASSERT_EQ(r.exitCode, 0);
    std::map<std::pair<int, int>, uint32_t> seen;
    for (const std::string& line : r.lines)
    {
        int x, y;
        long c;
        if (std::sscanf(line.c_str(), "px %d %d %ld", &x, &y, &c) == 3)
            seen[{x, y}] = static_cast<uint32_t>(c);
    }
    for (const Probe& p : probes)
    {
        auto it = seen.find({p.x, p.y});
        ASSERT_NE(it, seen.end()) << p.what;
        bool near = true;
        for (int shift : {0, 8, 16})
            near = near && std::abs(int((it->second >> shift) & 0xFF) - int((p.colour >> shift) & 0xFF)) <= 2;
        EXPECT_TRUE(near) << p.what << " at " << p.x << "," << p.y << ": got " << std::hex << it->second
                          << " wanted " << p.colour;
    }
}

PackageRoom Room(int width, int height)
{
    PackageRoom room;
    room.name = "rm_views";
    room.width = width;
    room.height = height;
    room.colour = 0x000000;
    return room;
}
} // namespace

TEST(RoomDrawing, ApplicationSurfaceHoldsTheRoomColourAfterTheClear)
{
    CPackageWriter w;
    PackageRoom room = Room(SIZE, SIZE);
    room.colour = 0x804020; // 0xBBGGRR
    w.rooms.push_back(room);
    PlayAndProbe(w, {{0, 0, 0x804020, "top left"},
                     {SIZE - 1, SIZE - 1, 0x804020, "bottom right"},
                     {31, 17, 0x804020, "inside"}});
}

TEST(RoomDrawing, TwoViewsOfOneRoomEachDrawIntoTheirPort)
{
    // The room's left half is red, its right half green. View 0 shows the left half in the
    // right port, view 1 the right half in the left port, so the picture comes out swapped.
    CPackageWriter w;
    PackageObject scene;
    scene.name = "obj_scene";
    scene.events = {
        Game_Event(8, 0,
                   "draw_rectangle_colour(0, 0, 31, 63, c_red, c_red, c_red, c_red, false);"
                   "draw_rectangle_colour(32, 0, 63, 63, c_lime, c_lime, c_lime, c_lime, false);")};
    w.objects.push_back(scene);
    PackageRoom room = Room(SIZE, SIZE);
    room.instances.push_back(Put(0, 0, 0, 100001));
    room.creation =
        Game_Code("view_enabled = true;"
                  "view_visible[0] = true; view_xview[0] = 0; view_yview[0] = 0;"
                  "view_wview[0] = 32; view_hview[0] = 64;"
                  "view_xport[0] = 32; view_yport[0] = 0; view_wport[0] = 32; view_hport[0] = 64;"
                  "view_visible[1] = true; view_xview[1] = 32; view_yview[1] = 0;"
                  "view_wview[1] = 32; view_hview[1] = 64;"
                  "view_xport[1] = 0; view_yport[1] = 0; view_wport[1] = 32; view_hport[1] = 64;");
    w.rooms.push_back(room);
    PlayAndProbe(w, {{4, 10, 0x00FF00, "left port: the room's right half"},
                     {28, 60, 0x00FF00, "left port, far corner"},
                     {36, 10, 0x0000FF, "right port: the room's left half"},
                     {60, 60, 0x0000FF, "right port, far corner"}});
}

TEST(RoomDrawing, ViewFollowsItsInstanceWithinTheBorders)
{
    // A 128 x 128 room seen through a 32 x 32 view at port scale 2. The target at (100, 100)
    // pulls the view until it lies 8 pixels inside the right and bottom edges: the view's
    // corner goes to (76, 76), so the target's 2 x 2 white square shows at port (48, 48).
    CPackageWriter w;
    PackageObject target;
    target.name = "obj_target";
    target.events = {Game_Event(8, 0,
                                "draw_rectangle_colour(x, y, x + 1, y + 1, c_white, c_white, c_white, "
                                "c_white, false);")};
    w.objects.push_back(target);
    PackageRoom room = Room(128, 128);
    room.instances.push_back(Put(0, 100, 100, 100001));
    room.creation =
        Game_Code("view_enabled = true;"
                  "view_visible[0] = true; view_xview[0] = 0; view_yview[0] = 0;"
                  "view_wview[0] = 32; view_hview[0] = 32;"
                  "view_xport[0] = 0; view_yport[0] = 0; view_wport[0] = 64; view_hport[0] = 64;"
                  "view_hborder[0] = 8; view_vborder[0] = 8; view_hspeed[0] = -1; view_vspeed[0] = -1;"
                  "view_object[0] = obj_target;");
    w.rooms.push_back(room);
    PlayAndProbe(w, {{49, 49, 0xFFFFFF, "the target"},
                     {51, 51, 0xFFFFFF, "the target's far pixel"},
                     {45, 49, 0x000000, "left of the target"},
                     {49, 56, 0x000000, "below the target"}});
}

TEST(RoomDrawing, GuiLayerIsScaledByTheGuiSize)
{
    // A red square from GUI (4, 4) to (11, 11) drawn in Draw GUI on a 64 x 64 window, read back
    // from the window in Draw GUI End. Frame 0: GUI size 32 x 32, so the square doubles to
    // window (8, 8)-(23, 23). Frame 1: maximise with scale 2 and x offset 10, so it lands at
    // (18, 8)-(33, 23). Both settings are made in Draw GUI Begin and act at once.
    const std::pair<int, int> probes[2][4] = {{{16, 16}, {14, 14}, {5, 5}, {28, 28}},
                                              {{26, 16}, {20, 10}, {14, 16}, {26, 4}}};
    const uint32_t wanted[4] = {0x0000FF, 0x0000FF, 0x000000, 0x000000};
    std::string read;
    for (int f = 0; f < 2; ++f)
    {
        read += "if (global.frames == " + std::to_string(f) + ") {";
        for (auto [x, y] : probes[f])
            read += "show_debug_message(\"gui " + std::to_string(f) + " " + std::to_string(x) + " " +
                    std::to_string(y) + " \" + string(draw_getpixel(" + std::to_string(x) + ", " +
                    std::to_string(y) + ")));";
        read += "}";
    }
    CPackageWriter w;
    PackageObject gui;
    gui.name = "obj_gui";
    gui.events = {Game_Event(0, 0, "global.frames = 0;"),
                  Game_Event(8, 74,
                             "if (global.frames == 0) display_set_gui_size(32, 32);"
                             "else display_set_gui_maximise(2, 2, 10, 0);"),
                  Game_Event(8, 64, "draw_set_colour(c_red); draw_rectangle(4, 4, 11, 11, false);"),
                  Game_Event(8, 75, read + "global.frames += 1; if (global.frames >= 2) game_end();")};
    w.objects.push_back(gui);
    PackageRoom room = Room(SIZE, SIZE);
    room.instances.push_back(Put(0, 0, 0, 100001));
    w.rooms.push_back(room);
    w.windowWidth = w.windowHeight = SIZE;
    RunnerRunResult r = Game_PlayOnRunner(w);
    ASSERT_EQ(r.exitCode, 0);
    std::map<std::pair<int, int>, uint32_t> seen[2];
    for (const std::string& line : r.lines)
    {
        int f, x, y;
        long c;
        if (std::sscanf(line.c_str(), "gui %d %d %d %ld", &f, &x, &y, &c) == 4 && f >= 0 && f < 2)
            seen[f][{x, y}] = static_cast<uint32_t>(c);
    }
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 4; ++i)
        {
            auto it = seen[f].find(probes[f][i]);
            ASSERT_NE(it, seen[f].end()) << "frame " << f << " probe " << i;
            EXPECT_EQ(it->second, wanted[i])
                << "frame " << f << " at " << probes[f][i].first << "," << probes[f][i].second;
        }
}
