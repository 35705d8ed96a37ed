// The package tool on the bundled demo and on broken folders, and the runner on
// what it builds.
#include "support/RunnerProcess.h"

#include "input/InputRecord.h"
#include "input/InputState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace
{
int Pack(const std::string& folder, const std::string& out, std::string* messages = nullptr)
{
    std::string cmd = std::string("'") + RUNNER_PACK_PATH + "' '" + folder + "' '" + out + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        if (messages != nullptr) *messages += buf;
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(Demo, PacksAndOpensItsWindow)
{
    std::string dir = MakeTempFolder();
    std::string game = dir + "/data.win";
    ASSERT_EQ(Pack(std::string(RUNNER_SOURCE_DIR) + "/examples/demo", game), 0);
    RunnerResult r = RunRunner({"-game", game}, "Entering main loop.", 200);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Create Window\n"), std::string::npos);
    EXPECT_NE(r.out.find("Process Chunk: ROOM   "), std::string::npos);
    EXPECT_NE(r.out.find("Hello from the demo\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Tone playing\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Music playing\n"), std::string::npos) << r.out;
    std::filesystem::remove_all(dir);
}

TEST(Demo, BrokenManifestsAreRefusedWithTheLine)
{
    std::string dir = MakeTempFolder();
    struct Case
    {
        const char* manifest;
        const char* message;
    } cases[] = {
        {"game X\nbogus 1\n", "line 2: unknown statement \"bogus\""},
        {"object o\n    event create missing.script\n", "line 2: cannot read missing.script"},
        {"room r\n    instance nobody 1 2\n", "line 2: no object \"nobody\""},
        {"    event create x.script\n", "line 1: \"event\" does not belong here"},
        {"sprite s star 8 8 0xFFFFFF\n", "line 1: sprite <name> rect|circle|ring"},
        {"sprite s rect 0 8 0xFFFFFF\n", "line 1: sprite <name> rect|circle|ring"},
        {"sprite s rect 8 8 0x1000000\n", "line 1: sprite <name> rect|circle|ring"},
        {"sprite s ring 8 8 0xFFFFFF origin 1\n", "line 1: sprite <name> rect|circle|ring"},
        {"sound m tune 100 440 x\n", "line 1: sound <name> tune <ms 1..60000> <hz 0..11025>"},
        {"sound m tune 0 440\n", "line 1: sound <name> tune <ms 1..60000> <hz 0..11025>"},
        {"object o sprite nothing\n", "line 1: no sprite \"nothing\""},
    };
    for (const Case& c : cases)
    {
        std::ofstream(dir + "/manifest.txt") << c.manifest;
        std::string messages;
        EXPECT_EQ(Pack(dir, dir + "/out.win", &messages), 1) << c.manifest;
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
    std::filesystem::remove_all(dir);
}

// A short game played from an input record: Space leaves the title, the player steers left
// under the falling rings, Escape ends the game, which prints the score and keeps it as the
// best in the save area.
TEST(Demo, ScriptedRunPrintsTheScoreAndKeepsTheBest)
{
    std::string dir = MakeTempFolder();
    std::string game = dir + "/data.win";
    ASSERT_EQ(Pack(std::string(RUNNER_SOURCE_DIR) + "/examples/demo", game), 0);
    std::ofstream record(dir + "/play.rec", std::ios::binary);
    auto frames = [&](int count, int held, int pressed)
    {
        for (int i = 0; i < count; ++i)
        {
            static InputStateRecord state;
            std::memset(&state, 0, sizeof state);
            if (held >= 0) state.keyDown[held] = 1;
            if (pressed >= 0 && i == 0) state.keyDown[pressed] = state.keyPressed[pressed] = 1;
            static uint8_t bytes[INPUT_RECORD_FRAME_SIZE];
            InputRecord_Encode(state, bytes);
            record.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        }
    };
    frames(5, -1, -1);
    frames(1, -1, 32);   // Space: to the play room
    frames(25, 37, -1);  // left
    frames(330, -1, -1); // wait under the rings
    frames(1, -1, 27);   // Escape
    record.close();
    const char* oldData = std::getenv("XDG_DATA_HOME");
    std::string keep = oldData != nullptr ? oldData : "";
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    RunnerResult r = RunRunner({"-game", game, "-playback", dir + "/play.rec"}, "", 0, 60000);
    if (oldData != nullptr)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("score: 2 best: 2\n"), std::string::npos) << r.out;
    std::ifstream ini(dir + "/data/Demo/demo.ini");
    std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[scores]"), std::string::npos) << text;
    EXPECT_NE(text.find("best=\"2"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

// Shape sprites: their size, origin and box, the pixels drawn and the precise mask, which
// leaves the ring's hole and the corners outside the circle free.
TEST(Demo, ShapeSpritesDrawTheirShapeAndCollideOnItsPixels)
{
    std::string dir = MakeTempFolder();
    std::ofstream(dir + "/manifest.txt") << "game Shapes\nwindow 64 64\ncolour 0x000000\n"
                                            "sprite spr_box rect 8 6 0x102030\n"
                                            "sprite spr_disc circle 16 16 0x00FF00 origin 8 8\n"
                                            "sprite spr_ring ring 32 32 0xFF0000\n"
                                            "object obj_ring sprite spr_ring\n"
                                            "object obj_disc sprite spr_disc\n"
                                            "object obj_probe\n"
                                            "    event 8 77 probe.script\n"
                                            "room rm 64 64\n"
                                            "    instance obj_ring 0 0\n"
                                            "    instance obj_disc 48 48\n"
                                            "    instance obj_probe 0 0\n";
    std::ofstream(dir + "/probe.script")
        << "show_debug_message(\"box \" + string(sprite_get_width(spr_box)) + \" \" + string(sprite_get_height(spr_box)) +"
           " \" \" + string(sprite_get_bbox_right(spr_box)) + \" \" + string(sprite_get_precise(spr_box)));"
           "show_debug_message(\"disc \" + string(sprite_get_xoffset(spr_disc)) + \" \" + string(sprite_get_bbox_left(spr_disc)) +"
           " \" \" + string(sprite_get_bbox_bottom(spr_disc)));"
           "show_debug_message(\"hits \" + string(collision_point(16, 16, obj_ring, true, false) != noone) +"
           " string(collision_point(1, 16, obj_ring, true, false) != noone) +"
           " string(collision_point(0, 0, obj_ring, true, false) != noone) +"
           " string(collision_point(16, 16, obj_ring, false, false) != noone) +"
           " string(collision_point(48, 48, obj_disc, true, false) != noone) +"
           " string(collision_point(41, 41, obj_disc, true, false) != noone));"
           "show_debug_message(\"px \" + string(surface_getpixel(application_surface, 1, 16)) + \" \" +"
           " string(surface_getpixel(application_surface, 16, 16)) + \" \" +"
           " string(surface_getpixel(application_surface, 48, 48)));"
           "game_end();";
    std::string game = dir + "/shapes.win";
    std::string messages;
    ASSERT_EQ(Pack(dir, game, &messages), 0) << messages;
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("box 8 6 7 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("disc 8 0 15\n"), std::string::npos) << r.out;
    // Ring: hole free, band hit, corner free, the box alone hits the hole; disc: centre hit,
    // the corner of its box free.
    EXPECT_NE(r.out.find("hits 010110\n"), std::string::npos) << r.out;
    // Colours read back as 0xBBGGRR: red ring band, black hole, green disc.
    EXPECT_NE(r.out.find("px 255 0 65280\n"), std::string::npos) << r.out;
    std::filesystem::remove_all(dir);
}

// Ctrl-C in the terminal and a plain kill end a running game the way the close button does:
// soon after the signal and with the success status, not by the signal itself.
TEST(Demo, InterruptAndTerminateEndTheRunningGameCleanly)
{
    std::string dir = MakeTempFolder();
    std::string game = dir + "/data.win";
    ASSERT_EQ(Pack(std::string(RUNNER_SOURCE_DIR) + "/examples/demo", game), 0);
    for (int sig : {SIGINT, SIGTERM})
    {
        RunnerResult r = RunRunner({"-game", game}, "Hello from the demo\n", 300, 30000, sig);
        EXPECT_FALSE(r.timedOut) << "signal " << sig;
        EXPECT_EQ(r.signal, 0) << "signal " << sig;
        EXPECT_EQ(r.exitCode, 0) << "signal " << sig << "\n" << r.out;
        EXPECT_GE(r.msAfterStop, 0) << "signal " << sig << ": the game ended before the signal was sent";
        // Generous for a sanitizer build on a busy machine; a runner that ignores the signal
        // runs until the time limit.
        EXPECT_LT(r.msAfterStop, 10000) << "signal " << sig;
    }
    std::filesystem::remove_all(dir);
}
