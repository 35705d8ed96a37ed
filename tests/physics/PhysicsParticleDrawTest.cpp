// Particle drawing on the runner, on the offscreen GL driver: particles drawn with a white
// sprite frame show their own colours or the one colour of the extended form, scaled and
// turned about the frame's origin, and only the particles the type mask and category select.
#include "support/GameHarness.h"

#include "render/ImageCodec.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A white square of size x size pixels as a PNG.
std::vector<uint8_t> WhitePng(int size)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4), 255);
    ScratchFolder dir;
    const std::string path = dir / "white.png";
    if (!PNG_WriteFile(path.c_str(), rgba.data(), size, size)) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

TEST(PhysicsParticleDraw, SelectedParticlesAreDrawnWithTheSpriteFrame)
{
    CPackageWriter w;
    w.windowWidth = w.windowHeight = 64;
    w.textures.push_back(WhitePng(4));
    PackageTexturePage page;
    page.width = page.targetWidth = page.untrimmedWidth = 4;
    page.height = page.targetHeight = page.untrimmedHeight = 4;
    page.page = 0;
    w.texturePages.push_back(page);
    PackageSprite sprite;
    sprite.name = "spr_dot";
    sprite.width = sprite.height = 4;
    sprite.right = sprite.bottom = 3;
    sprite.xorigin = sprite.yorigin = 2;
    sprite.frames = {0};
    w.sprites = {sprite};
    const std::vector<std::pair<int, int>> points = {{10, 10}, {13, 13}, {30, 10}, {50, 10},
                                                     {30, 46}, {36, 40}, {2, 2},   {10, 16}};
    std::string read;
    for (auto [x, y] : points)
        read += "show_debug_message(\"px " + std::to_string(x) + " " + std::to_string(y) +
                " \" + string(surface_getpixel(application_surface, " + std::to_string(x) + ", " +
                std::to_string(y) + ")));";
    PackageObject control;
    control.name = "obj_control";
    control.events = {
        Game_Event(0, 0,
                   "physics_world_create(0.1); physics_world_gravity(0, 0); physics_particle_set_radius(1);"
                   "physics_particle_create(0, 10, 10, 0, 0, c_red, 1, 1);"
                   "physics_particle_create(32, 30, 10, 0, 0, c_lime, 1, 1);"
                   "physics_particle_create(0, 50, 10, 0, 0, c_white, 1, 2);"
                   "physics_particle_create(64, 30, 40, 0, 0, c_white, 1, 3);"),
        // Blue at twice the size under everything the type mask 32 and category 0 select; the
        // particles' own colours for flags 0 of category 1 on top; a quad of 4 x 1 turned by 90
        // degrees for the one of category 3. An unknown sprite and a frame past the last draw
        // nothing.
        Game_Event(8, 0,
                   "physics_particle_draw_ext(32, 0, 0, 0, 2, 2, 0, c_blue, 1);"
                   "physics_particle_draw(0, 1, 0, 0);"
                   "physics_particle_draw_ext(64, 3, 0, 0, 4, 1, 90, c_yellow, 1);"
                   "physics_particle_draw(0, 0, 99, 0); physics_particle_draw(0, 0, 0, 1);"),
        Game_Event(8, 77, read + "game_end();")};
    w.objects = {control};
    PackageRoom room = Game_Room("rm_draw", {Game_Instance(0, 100001)});
    room.width = room.height = 64;
    room.colour = 0x000000;
    w.rooms = {room};
    RunnerRunResult r = Game_PlayOnRunner(w);
    EXPECT_EQ(r.exitCode, 0);
    std::map<std::pair<int, int>, long> px;
    for (const std::string& line : r.lines)
    {
        int x, y;
        long c;
        if (std::sscanf(line.c_str(), "px %d %d %ld", &x, &y, &c) == 3) px[{x, y}] = c & 0xFFFFFF;
    }
    ASSERT_EQ(px.size(), points.size()) << ::testing::PrintToString(r.lines);
    const long red = 0x0000FF, blue = 0xFF0000, yellow = 0x00FFFF;
    EXPECT_EQ(px[std::make_pair(10, 10)], red);    // its own colour, drawn last over the blue
    EXPECT_EQ(px[std::make_pair(13, 13)], blue);   // the scaled quad reaches past the plain one
    EXPECT_EQ(px[std::make_pair(10, 16)], 0);      // but not past its own corner
    EXPECT_EQ(px[std::make_pair(30, 10)], blue);   // flags 32: in the mask of the first draw only
    EXPECT_EQ(px[std::make_pair(50, 10)], blue);   // category 2: left out of the plain draw
    EXPECT_EQ(px[std::make_pair(30, 46)], yellow); // 16 wide turned upright
    EXPECT_EQ(px[std::make_pair(36, 40)], 0);
    EXPECT_EQ(px[std::make_pair(2, 2)], 0);
}
