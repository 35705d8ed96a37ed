// A game whose object wears a vector sprite: the sprite's size and frames as the scripts see
// them, precise collisions against its mask, and its pixels drawn at twice its size; and a
// game whose vector data is damaged, which does not start and says why.
#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"
#include "support/VectorSpriteWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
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
        s.precise = true;
        s.vector = d.Build();
        w.sprites = {s};
        PackageObject o;
        o.name = "obj_main";
        o.sprite = 0;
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
    for (const char* line : {"size 20 1 20\n", "inside 1 outside 0\n", "pixels 253 0\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(VectorGame, DamagedVectorDataStopsTheStart)
{
    VectorSpriteDesc d = VectorSprite_Polygon({{0, 0}, {20, 0}, {0, 20}}, 0xFFFFFFFFu, 20, 20, true);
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
