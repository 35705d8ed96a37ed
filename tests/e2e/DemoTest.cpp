// The package tool on the bundled demo and on broken folders, and the runner on
// what it builds.
#include "support/RunnerProcess.h"

#include "base/MemoryManager.h"
#include "input/InputRecord.h"
#include "input/InputState.h"
#include "render/ImageCodec.h"
#include "support/SkeletonTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <vector>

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

struct Picture
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB
};

bool LoadPicture(const std::string& path, Picture& out)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return false;
    int w = 0, h = 0;
    uint32_t* p = Image_Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &w, &h);
    if (p == nullptr) return false;
    out.width = w;
    out.height = h;
    out.pixels.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h));
    MemoryManager::Free(p);
    return true;
}

// Differences the software rasteriser may make from one build of the driver to the next:
// a few steps in a channel, and a few edge pixels past that (23 of a 640x360 frame). One
// changed digit of the score already differs in about 30 pixels, a missing ring in over 200.
constexpr int FRAME_CHANNEL_TOLERANCE = 16;
constexpr double FRAME_DIFFERING_SHARE = 0.0001;

// Empty when the picture at actualPath matches the reference within the tolerance, else why
// not. The picture is kept as <build>/test-output/<name> when it does not match, so it can be
// looked at; with UPDATE_REFERENCE=1 in the environment it becomes the new reference instead
// (run the test once that way after a deliberate change to what is drawn, view the picture,
// commit it).
std::string CompareWithReference(const std::string& actualPath, const std::string& name)
{
    const std::string reference = std::string(RUNNER_SOURCE_DIR) + "/tests/e2e/data/" + name;
    const char* update = std::getenv("UPDATE_REFERENCE");
    if (update != nullptr && std::strcmp(update, "1") == 0)
    {
        std::error_code ec;
        std::filesystem::copy_file(actualPath, reference, std::filesystem::copy_options::overwrite_existing,
                                   ec);
        return ec ? "cannot write the reference " + reference + ": " + ec.message() : "";
    }
    Picture actual, expected;
    if (!LoadPicture(actualPath, actual)) return "the run saved no readable picture at " + actualPath;
    std::ostringstream why;
    if (!LoadPicture(reference, expected))
        why << "no readable reference picture " << reference << " (UPDATE_REFERENCE=1 makes one)";
    else if (actual.width != expected.width || actual.height != expected.height)
        why << "the frame is " << actual.width << "x" << actual.height << ", the reference " << expected.width
            << "x" << expected.height;
    else
    {
        size_t differing = 0, first = 0;
        int worst = 0;
        for (size_t i = 0; i < actual.pixels.size(); ++i)
        {
            int most = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                int d = std::abs(static_cast<int>((actual.pixels[i] >> shift) & 0xFF) -
                                 static_cast<int>((expected.pixels[i] >> shift) & 0xFF));
                if (d > most) most = d;
            }
            if (most > worst) worst = most;
            if (most > FRAME_CHANNEL_TOLERANCE && differing++ == 0) first = i;
        }
        const double share = static_cast<double>(differing) / static_cast<double>(actual.pixels.size());
        if (share > FRAME_DIFFERING_SHARE)
            why << differing << " of " << actual.pixels.size() << " pixels differ from " << reference
                << " by more than " << FRAME_CHANNEL_TOLERANCE << " in a channel (at most "
                << FRAME_DIFFERING_SHARE * 100 << "% may), the first at ("
                << first % static_cast<size_t>(actual.width) << ", "
                << first / static_cast<size_t>(actual.width) << "), the largest difference " << worst;
    }
    if (why.str().empty()) return "";
    const std::string kept = std::string(RUNNER_BUILD_DIR) + "/test-output/" + name;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(kept).parent_path(), ec);
    std::filesystem::copy_file(actualPath, kept, std::filesystem::copy_options::overwrite_existing, ec);
    why << "; the frame is kept as " << kept;
    return why.str();
}
// Points where the demo's final frame is one flat colour, and that colour (0xAARRGGBB). The
// frame's tolerance above would let a whole-frame shift of a few steps through (a wrong
// background colour or blend), so these are checked on their own, nearly exactly; they are
// written here rather than read from the reference so that a new reference cannot move them.
struct KeyPixel
{
    int x, y;
    uint32_t colour;
    const char* what;
};
constexpr KeyPixel DEMO_KEY_PIXELS[] = {
    {320, 180, 0xFF040C20, "the background"},
    {63, 150, 0xFFE04848, "a block's inside"},
    {220, 320, 0xFF50C8FF, "the player's inside"},
    {260, 81, 0xFFFFD040, "a ring's band"},
    {20, 33, 0xEAE8E9EB, "the stroke of the l of \"lives\""},
};
constexpr int KEY_PIXEL_TOLERANCE = 2;

// Empty when every key pixel of the picture at path has its colour within the tolerance in
// each channel, else which do not.
std::string CheckKeyPixels(const std::string& path, const KeyPixel* keys, size_t count)
{
    Picture actual;
    if (!LoadPicture(path, actual)) return "the run saved no readable picture at " + path;
    std::ostringstream why;
    for (size_t k = 0; k < count; ++k)
    {
        const KeyPixel& key = keys[k];
        if (key.x >= actual.width || key.y >= actual.height)
        {
            why << key.what << " (" << key.x << ", " << key.y << ") lies outside the frame; ";
            continue;
        }
        const uint32_t got =
            actual.pixels[static_cast<size_t>(key.y) * static_cast<size_t>(actual.width) + key.x];
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(static_cast<int>((got >> shift) & 0xFF) -
                         static_cast<int>((key.colour >> shift) & 0xFF)) > KEY_PIXEL_TOLERANCE)
            {
                why << std::hex << key.what << " (" << std::dec << key.x << ", " << key.y << ") is 0x"
                    << std::hex << got << ", not 0x" << key.colour << std::dec << "; ";
                break;
            }
    }
    return why.str();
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
        {"sprite s skeleton a.json\n", "line 1: sprite <name> skeleton"},
        {"sprite s skeleton missing.json missing.atlas\n", "line 1: cannot read missing.json"},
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
// best in the save area. The demo's "-snapshot" argument has it save the frame on screen at
// the Escape; nothing drawn depends on the clock, so that frame is the same on every run.
TEST(Demo, ScriptedRunPrintsTheScoreKeepsTheBestAndEndsOnTheReferenceFrame)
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
    RunnerResult r =
        RunRunner({"-game", game, "-playback", dir + "/play.rec", "-snapshot", "final.png"}, "", 0, 60000);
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
    std::string mismatch = CompareWithReference(dir + "/data/Demo/final.png", "demo-final-frame.png");
    EXPECT_EQ(mismatch, "");
    EXPECT_EQ(CheckKeyPixels(dir + "/data/Demo/final.png", DEMO_KEY_PIXELS, std::size(DEMO_KEY_PIXELS)), "");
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
        << "show_debug_message(\"box \" + string(sprite_get_width(spr_box)) + \" \" + "
           "string(sprite_get_height(spr_box)) +"
           " \" \" + string(sprite_get_bbox_right(spr_box)) + \" \" + string(sprite_get_precise(spr_box)));"
           "show_debug_message(\"disc \" + string(sprite_get_xoffset(spr_disc)) + \" \" + "
           "string(sprite_get_bbox_left(spr_disc)) +"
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

// A skeleton sprite packed from its skeleton text, atlas text and page image: the runner reads
// the stored texts back, plays the first animation and draws the pose.
TEST(Demo, SkeletonSpritesPackFromTheirTextsAndDraw)
{
    std::string dir = MakeTempFolder();
    std::ofstream(dir + "/figure.json") << SKELETON_JSON;
    std::ofstream(dir + "/figure.atlas") << SKELETON_ATLAS;
    std::vector<uint8_t> red(64 * 64 * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4)
        red[i] = red[i + 3] = 255;
    ASSERT_TRUE(PNG_WriteFile((dir + "/figure.png").c_str(), red.data(), 64, 64));
    std::ofstream(dir + "/manifest.txt") << "game Skeleton\nwindow 64 64\ncolour 0x000000\n"
                                            "sprite spr_figure skeleton figure.json figure.atlas figure.png\n"
                                            "object obj_figure sprite spr_figure\n"
                                            "object obj_probe\n"
                                            "    event 8 77 probe.script\n"
                                            "room rm 64 64\n"
                                            "    instance obj_figure 32 32\n"
                                            "    instance obj_probe 0 0\n";
    std::ofstream(dir + "/probe.script")
        << "with (obj_figure) show_debug_message(\"animation \" + skeleton_animation_get() + \" \" + "
           "string(image_number));"
           "show_debug_message(\"px \" + string(surface_getpixel(application_surface, 28, 28)) + \" \" +"
           " string(surface_getpixel(application_surface, 20, 28)));"
           "game_end();";
    std::string game = dir + "/skeleton.win";
    std::string messages;
    ASSERT_EQ(Pack(dir, game, &messages), 0) << messages;
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("animation linear 30\n"), std::string::npos) << r.out;
    // The red body square about (32, 32); black beside it.
    EXPECT_NE(r.out.find("px 255 0\n"), std::string::npos) << r.out;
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
