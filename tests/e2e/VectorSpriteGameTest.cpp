// A game whose object wears a vector sprite: the sprite's size and frames as the scripts see
// them, precise collisions against its mask, and its pixels drawn at twice its size; a game
// whose vector data is damaged, which does not start and says why; and a vector sprite made
// by the package tool's manifest statement.
#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"
#include "support/VectorSpriteWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace
{
// Each test works in its own folder, which is removed afterwards. Event and Game build the package
// that the first two tests share; the third lets the package tool write one.
struct VectorGame : ::testing::Test
{
    std::string dir = MakeTempFolder();
    std::string game = dir + "/data.win";
    void TearDown() override { std::filesystem::remove_all(dir); }

    static PackageEvent Event(int type, int subtype, const char* source)
    {
        PackageEvent e;
        e.type = type;
        e.subtype = subtype;
        e.code.source = source;
        return e;
    }
    // A 20 x 20 white triangle with its right angle at the top left, masked.
    static CPackageWriter Game(const VectorSpriteDesc& d)
    {
        CPackageWriter w;
        PackageSprite s;
        s.name = "spr_triangle";
        // Collisions must test the mask and not just the box, or the outside point below would
        // count as a hit.
        s.precise = true;
        s.vector = d.Build();
        w.sprites = {s};
        PackageObject o;
        o.name = "obj_main";
        // Objects and sprites are referred to by their place in the package's lists, so 0 is the
        // triangle above; the instance below names its object in the same way.
        o.sprite = 0;
        // The instance stands at (100, 100), so (102, 102) is sprite pixel (2, 2), well inside.
        // (117, 117) is (17, 17), which lies in the 20 x 20 box but past the slanted side, where x
        // + y exceeds 20. The Draw event paints the sprite at (10, 10) in double size: screen
        // pixel 15 is (15 - 10) / 2 = 2.5 in the sprite, inside, and 45 is 17.5, outside. The &
        // 255 keeps one colour channel.
        o.events = {
            Event(0, 0,
                  "show_debug_message(\"size \" + string(sprite_get_width(spr_triangle)) + \" \" + "
                  "string(sprite_get_number(spr_triangle)) + \" \" + "
                  "string(sprite_get_bbox_right(spr_triangle)));"),
            Event(3, 0,
                  "show_debug_message(\"inside \" + string(collision_point(102, 102, obj_main, true, false) "
                  "!= noone) "
                  "+ \" outside \" + string(collision_point(117, 117, obj_main, true, false) != noone)); "
                  "steps += 1; if (steps == 2) game_end();"),
            Event(8, 0,
                  "draw_sprite_ext(spr_triangle, 0, 10, 10, 2, 2, 0, c_white, 1); "
                  "show_debug_message(\"pixels \" + string(draw_getpixel(15, 15) & 255) + \" \" + "
                  "string(draw_getpixel(45, 45) & 255));"),
        };
        w.objects = {o};
        PackageRoom r;
        r.name = "rm_main";
        r.speed = 1000;
        r.creation.source = "steps = 0;";
        PackageInstance in;
        in.x = in.y = 100;
        in.object = 0;
        r.instances = {in};
        w.rooms = {r};
        return w;
    }
};
} // namespace

TEST_F(VectorGame, TheSpriteCollidesAndDraws)
{
    const VectorSpriteDesc d = VectorSprite_Polygon({{0, 0}, {20, 0}, {0, 20}}, 0xFFFFFFFFu, 20, 20, true);
    ASSERT_TRUE(Game(d).WriteFile(game));
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The lines come from different events and are looked for without regard to their order.
    for (const char* line : {"size 20 1 20\n", "inside 1 outside 0\n", "pixels 253 0\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(VectorGame, DamagedVectorDataStopsTheStart)
{
    VectorSpriteDesc d = VectorSprite_Polygon({{0, 0}, {20, 0}, {0, 20}}, 0xFFFFFFFFu, 20, 20, true);
    // A mesh made from three corners has no vertex 9, so this index points outside it. The package
    // itself stays well formed, and the check on the sprite's data has to find the fault.
    d.items[0].subShapes[0].meshes[0].fillTriangles[1] = 9;
    ASSERT_TRUE(Game(d).WriteFile(game));
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(
        r.out.find("Sprite 0 of the game file is damaged: its vector data has a triangle index outside its "
                   "vertices."),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Entering main loop."), std::string::npos);
}

TEST_F(VectorGame, ThePackageToolMakesVectorSprites)
{
    // The tool reads its manifest and scripts from this folder and writes the package to game,
    // outside it.
    const std::string folder = dir + "/game";
    std::filesystem::create_directories(folder);
    auto write = [&](const std::string& name, const std::string& text)
    { std::ofstream(folder + "/" + name) << text; };
    // The origin (20, 20) is the middle of the 40 x 40 disc, so the disc's centre falls on the
    // instance at (100, 100), and the sprite covers 80 to 120. Pixel (1, 1) is about 27 from that
    // centre, more than the radius of 20.
    write("manifest.txt", "game vectors\n"
                          "vector_sprite spr_disc circle 40 40 0xFF0000 origin 20 20\n"
                          "object obj_main sprite spr_disc\n"
                          "  event create create.script\n"
                          "  event draw draw.script\n"
                          "room rm_main\n"
                          "  instance obj_main 100 100\n");
    // (81, 81) is frame pixel (1, 1), outside the disc.
    write("create.script", "show_debug_message(\"disc \" + string(sprite_get_width(spr_disc)) + \" \" + "
                           "string(collision_point(100, 100, obj_main, true, false) != noone) + \" \" + "
                           "string(collision_point(81, 81, obj_main, true, false) != noone));");
    // The pixel is read after draw_self in the same event, so the disc is already there. The game
    // ends with its first drawing.
    write("draw.script",
          "draw_self(); show_debug_message(\"centre \" + string(draw_getpixel(100, 100) & 255)); "
          "game_end();");
    // The quotes keep paths with spaces whole. popen captures standard output alone, so 2>&1 is
    // needed to bring the tool's error messages along.
    const std::string cmd = std::string("'") + RUNNER_PACK_PATH + "' '" + folder + "' '" + game + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string messages;
    char buf[512];
    // Reads to the end before pclose, so the tool can write all its messages and they are there if
    // it fails.
    while (std::fgets(buf, sizeof buf, p))
        messages += buf;
    const int status = pclose(p);
    // Without a package there is nothing to run, so a failed tool ends the test here with its
    // messages.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << messages;
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("disc 40 1 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("centre 253\n"), std::string::npos) << r.out;
}
