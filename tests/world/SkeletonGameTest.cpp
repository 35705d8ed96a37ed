// Skeleton sprites in games from package-writer packages: the skeleton built-ins on an
// instance's own state (animations, skins, attachments, bones, lists, their messages), its
// collisions by the posed bounding polygon, and a skeleton drawn by the default drawing and by
// draw_skeleton, read back from the application surface on the runner (offscreen GL).
#include "support/GameHarness.h"
#include "support/ScratchFolder.h"
#include "support/SkeletonTexts.h"

#include "data/ds/DsCommon.h"
#include "render/ImageCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int SIZE = 64;

// An encoded PNG of w x h opaque pixels, colour(x, y) giving 0xRRGGBB.
template <class F> std::vector<uint8_t> Png(int w, int h, F colour)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint32_t c = colour(x, y);
            rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
        }
    ScratchFolder dir;
    const std::string path = dir / "image.png";
    if (!PNG_WriteFile(path.c_str(), rgba.data(), w, h)) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture skeleton as sprite 0. Its page is red where the body region lies (x 0..15),
// green under the flag (16..31) and blue under the sheet (32..63).
PackageSprite SkeletonSprite()
{
    PackageSprite s;
    s.name = "spr_figure";
    s.precise = true;
    s.skeletonJson = SKELETON_JSON;
    s.skeletonAtlas = SKELETON_ATLAS;
    s.skeletonPng =
        Png(64, 64, [](int x, int) { return x < 16   ? 0xFF0000u
                                            : x < 32 ? 0x00FF00u
                                                     : 0x0000FFu; });
    s.skeletonPageWidth = s.skeletonPageHeight = 64;
    return s;
}

// An 8 x 8 white bitmap sprite as sprite 1.
PackageSprite Square(CPackageWriter& w)
{
    w.textures.push_back(Png(8, 8, [](int, int) { return 0xFFFFFFu; }));
    PackageTexturePage p;
    p.width = p.targetWidth = p.untrimmedWidth = 8;
    p.height = p.targetHeight = p.untrimmedHeight = 8;
    p.page = static_cast<int16_t>(w.textures.size() - 1);
    w.texturePages.push_back(p);
    PackageSprite s;
    s.name = "spr_square";
    s.width = s.height = 8;
    s.right = s.bottom = 7;
    s.frames = {static_cast<int>(w.texturePages.size() - 1)};
    return s;
}

PackageObject Object(const std::string& name, int sprite, std::vector<PackageEvent> events)
{
    PackageObject o;
    o.name = name;
    o.sprite = sprite;
    o.events = std::move(events);
    return o;
}

CPackageWriter SkeletonGame(const std::string& create)
{
    CPackageWriter w;
    w.windowWidth = w.windowHeight = SIZE;
    w.sprites = {SkeletonSprite(), Square(w)};
    w.objects = {Object("obj_figure", 0, {Game_Event(0, 0, create + "game_end();")})};
    PackageInstance in = Game_Instance(0, 100001, 100, 50);
    w.rooms = {Game_Room("rm_a", {in})};
    return w;
}
} // namespace

TEST(SkeletonGame, BuiltinsActOnTheInstancesOwnState)
{
    struct Case
    {
        std::string before; // statements run first
        std::string value;  // printed
        std::string line;
    };
    const std::vector<Case> cases = {
        {"", "skeleton_animation_get()", "linear"},
        {"", "skeleton_skin_get()", "default"},
        {"", "image_number", "30"}, // one second at the room's 30 frames a second
        {"", "skeleton_animation_set(\"walk\")", "1"},
        {"", "skeleton_animation_get() + \" \" + string(image_number)", "walk 45"},
        {"", "skeleton_animation_set_ext(\"linear\", 1)", "1"},
        {"", "skeleton_animation_get_ext(1)", "linear"},
        {"", "skeleton_animation_get_duration(\"walk\")", "1.50"},
        {"", "skeleton_animation_mix(\"walk\", \"linear\", 0.5)", "1"},
        {"", "skeleton_animation_clear(1)", "0"},
        {"", "\"[\" + skeleton_animation_get_ext(1) + \"]\"", "[]"},
        {"", "skeleton_skin_set(\"red\")", "1"},
        {"", "skeleton_skin_get()", "red"},
        {"", "skeleton_attachment_get(\"body\")", "body"},
        {"", "skeleton_attachment_set(\"flagslot\", \"flag\")", "1"},
        {"", "skeleton_attachment_get(\"flagslot\")", "flag"},
        {"", "skeleton_attachment_set(\"flagslot\", -1)", "1"},
        {"", "\"[\" + skeleton_attachment_get(\"flagslot\") + \"]\"", "[]"},
        // An attachment made from a sprite frame, put on a slot by the sprite's index.
        {"", "skeleton_attachment_create(\"spr_square\", 1, 0, 0, 0, 1, 1, 0)", "1"},
        {"", "skeleton_attachment_set(\"body\", 1)", "1"},
        {"", "skeleton_attachment_get(\"body\")", "spr_square"},
        {"", "skeleton_skin_set(\"default\")", "1"},
        {"", "skeleton_attachment_get(\"body\")", "body"},
        // Bones through ds_maps: a key already in the map keeps its value.
        {"m = ds_map_create(); ds_map_add(m, \"x\", 99);", "skeleton_bone_data_get(\"arm\", m)", "1"},
        {"",
         "string(ds_map_find_value(m, \"x\")) + \" \" + string(ds_map_find_value(m, \"angle\")) + \" \" + "
         "ds_map_find_value(m, \"parent\")",
         "99 90 torso"},
        {"", "skeleton_bone_data_get(\"ghost\", m)", "0"},
        {"n = ds_map_create(); ds_map_add(n, \"angle\", 45);", "skeleton_bone_state_set(\"arm\", n)", "1"},
        {"t = ds_map_create(); skeleton_bone_state_get(\"arm\", t);", "ds_map_find_value(t, \"angle\")",
         "45"},
        {"", "skeleton_collision_draw_set(1)", "1"},
        // Lists of the sprite.
        {"l = ds_list_create();", "skeleton_animation_list(0, l)", "-1"},
        {"", "string(ds_list_size(l)) + \" \" + ds_list_find_value(l, 3)", "5 walk"},
        {"k = ds_list_create(); skeleton_skin_list(0, k);", "ds_list_find_value(k, 1)", "red"},
        {"d = ds_list_create(); skeleton_slot_data(0, d);", "ds_list_size(d)", "5"},
        {"e = ds_list_find_value(d, 2);",
         "ds_map_find_value(e, \"bone\") + \" \" + ds_map_find_value(e, \"attachment\")", "arm (none)"},
        // Messages, the call going on.
        {"", "skeleton_animation_set(1)", "-1"},
        {"", "skeleton_animation_list(1, l)", "-1"},
        {"", "skeleton_slot_data(0, 12345)", "-1"},
        // The state keeps the skeleton data of a sprite deleted under it.
        {"", "sprite_delete(0)", "1"},
        {"", "skeleton_animation_get() + \" \" + skeleton_skin_get()", "walk default"},
    };
    std::string code;
    for (const Case& c : cases)
        code += c.before + "show_debug_message(" + c.value + ");";
    GameRunResult r = Game_Play(SkeletonGame(code), 3);
    Ds_FreeAll(); // the maps and lists the game made
    ASSERT_TRUE(r.prepared);
    std::vector<std::string> wanted;
    for (const Case& c : cases)
        wanted.push_back(c.line);
    EXPECT_TRUE(Game_LinesInOrder(r.lines, wanted)) << ::testing::PrintToString(r.lines);
    for (const char* message :
         {"skeleton_animation_set: Illegal argument type",
          "skeleton_animation_list: Sprite is not a Skeleton", "Data structure with index does not exist."})
    {
        bool found = false;
        for (const std::string& line : r.lines)
            found = found || line.find(message) != std::string::npos;
        EXPECT_TRUE(found) << message;
    }
}

TEST(SkeletonGame, InstancesCollideByTheirPosedPolygon)
{
    // The hit box is 20 pixels square about (100, 50); turned 45 degrees it is a diamond whose
    // box reaches 14 pixels out, so (112, 62) lies in the box but off the polygon.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"collision_point(105, 55, obj_figure, true, false) == id", "1"},
        {"collision_point(115, 50, obj_figure, true, false) == id", "0"},
        {"bbox_left", "90"},
        {"bbox_right", "110"},
        {"bbox_top", "40"},
        {"", "-- turned --"},
        {"bbox_right", "114"},
        {"collision_point(112, 62, obj_figure, false, false) == id", "1"},
        {"collision_point(112, 62, obj_figure, true, false) == id", "0"},
        {"collision_point(110, 50, obj_figure, true, false) == id", "1"},
        {"collision_rectangle(98, 48, 102, 52, obj_figure, true, false) == id", "1"}, // wholly inside
        {"collision_line(80, 50, 120, 50, obj_figure, true, false) == id", "1"},
        {"collision_line(111, 61, 120, 70, obj_figure, true, false) == id", "0"},
    };
    std::string code;
    for (const auto& c : cases)
        code += c.first.empty() ? "image_angle = 45; show_debug_message(\"" + c.second + "\");"
                                : "show_debug_message(" + c.first + ");";
    // A state never posed has no polygons and keeps the sprite's box: draw_self poses it.
    GameRunResult r = Game_Play(SkeletonGame("draw_self();" + code), 3);
    ASSERT_TRUE(r.prepared);
    std::vector<std::string> wanted;
    for (const auto& c : cases)
        wanted.push_back(c.second);
    EXPECT_TRUE(Game_LinesInOrder(r.lines, wanted)) << ::testing::PrintToString(r.lines);
}

namespace
{
struct Rgb
{
    int r, g, b;
};

struct Expect
{
    int x, y;
    Rgb colour;
    const char* what;
};

// Plays the game on the runner with a watcher that prints the listed pixels of the
// application surface in Post Draw of the first frame, and checks them within 2 a channel.
void CheckPixels(CPackageWriter w, const std::vector<Expect>& cases)
{
    std::string read;
    for (const Expect& e : cases)
        read += "show_debug_message(\"px " + std::to_string(e.x) + " " + std::to_string(e.y) +
                " \" + string(surface_getpixel(application_surface, " + std::to_string(e.x) + ", " +
                std::to_string(e.y) + ")));";
    w.objects.push_back(Object("obj_watcher", -1, {Game_Event(8, 77, read + "game_end();")}));
    w.rooms[0].colour = 0x000000;
    w.rooms[0].width = w.rooms[0].height = SIZE;
    w.rooms[0].instances.push_back(Game_Instance(static_cast<int>(w.objects.size()) - 1, 100900));
    RunnerRunResult r = Game_PlayOnRunner(w);
    std::string all;
    for (const std::string& line : r.lines)
        all += line + "\n";
    ASSERT_EQ(r.exitCode, 0) << all;
    std::map<std::pair<int, int>, Rgb> px;
    for (const std::string& line : r.lines)
    {
        int x, y;
        long c;
        if (std::sscanf(line.c_str(), "px %d %d %ld", &x, &y, &c) == 3)
            px[{x, y}] = {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    }
    for (const Expect& e : cases)
    {
        auto it = px.find({e.x, e.y});
        ASSERT_NE(it, px.end()) << e.what;
        const Rgb& got = it->second;
        EXPECT_TRUE(std::abs(got.r - e.colour.r) <= 2 && std::abs(got.g - e.colour.g) <= 2 &&
                    std::abs(got.b - e.colour.b) <= 2)
            << e.what << " at " << e.x << "," << e.y << ": got " << got.r << "," << got.g << "," << got.b;
    }
}

const Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, HALF_BLUE{0, 0, 128}, BLACK{0, 0, 0};
} // namespace

TEST(SkeletonGame, TheDefaultDrawingPosesAndDrawsTheInstancesSkeleton)
{
    // At (32, 32): the red body square 16 across about the torso; the half-alpha blue sheet a
    // right triangle from (32, 32) 30 pixels right and 30 down, drawn over the body.
    CPackageWriter w = SkeletonGame("");
    w.objects[0].events = {};
    w.rooms[0].instances[0].x = w.rooms[0].instances[0].y = 32;
    CheckPixels(w, {
                       {26, 28, RED, "body, top left quarter"},
                       {37, 28, RED, "body, top right quarter"},
                       {28, 37, RED, "body, bottom left quarter"},
                       {22, 30, BLACK, "left of the body"},
                       {34, 34, {128, 0, 128}, "the sheet over the body"},
                       {50, 40, HALF_BLUE, "the sheet alone"},
                       {50, 55, BLACK, "past the sheet's long side"},
                   });
}

TEST(SkeletonGame, AnimationUpdateShapesThePoseAndFlipsMirror)
{
    // The Animation Update event moves the torso 20 pixels left before the world transforms
    // are computed, so the body is drawn there; the instance is mirrored, so the sheet opens
    // to the left. draw_skeleton draws a temporary pose in the red skin (the body region is
    // then the green flag) without the event.
    CPackageWriter w = SkeletonGame("");
    w.objects[0].events = {
        Game_Event(7, 58,
                   "m = ds_map_create(); ds_map_add(m, \"x\", -20); "
                   "skeleton_bone_state_set(\"torso\", m); ds_map_destroy(m);"),
    };
    w.rooms[0].instances[0].x = w.rooms[0].instances[0].y = 32;
    w.rooms[0].instances[0].xscale = -1;
    PackageObject other = Object("obj_drawer", -1,
                                 {Game_Event(8, 0,
                                             "draw_skeleton(0, \"linear\", \"red\", 0, 12, 12, 0.5, 0.5, 0, "
                                             "c_white, 1);")});
    w.objects.push_back(other);
    w.rooms[0].instances.push_back(Game_Instance(1, 100002));
    CheckPixels(w, {
                       {52, 30, RED, "the body, moved right by the mirrored torso"},
                       {32, 28, BLACK, "where the body stood"},
                       {14, 40, HALF_BLUE, "the mirrored sheet"},
                       {40, 40, BLACK, "where the sheet stood"},
                       {10, 10, GREEN, "draw_skeleton: the red skin's body, half size"},
                       {12, 6, BLACK, "draw_skeleton: above the half-size body"},
                   });
}

TEST(SkeletonGame, AnAnimationUpdateThatChangesTheSpriteEndsTheDrawingSafely)
{
    // The event replaces the sprite being drawn and deletes it; the drawing in progress still
    // finishes with the state it began with.
    CPackageWriter w = SkeletonGame("");
    w.objects[0].events = {
        Game_Event(7, 58, "if (sprite_index == 0) { sprite_index = 1; sprite_delete(0); }"),
        Game_Event(8, 77, "show_debug_message(\"drawn with sprite \" + string(sprite_index)); game_end();"),
    };
    RunnerRunResult r = Game_PlayOnRunner(w);
    std::string all;
    for (const std::string& line : r.lines)
        all += line + "\n";
    EXPECT_EQ(r.exitCode, 0) << all;
    EXPECT_NE(all.find("drawn with sprite 1\n"), std::string::npos) << all;
}

TEST(SkeletonGame, DrawSkeletonTimeAndCollisionDrawTemporaryPoses)
{
    // At 0.15 s into the walk (frame 5 of 45) the torso has gone 16.7 pixels: the body, drawn
    // from (10, 20), is centred near x = 27. The hit box outline of a pose at (48, 48) spans
    // 38..58 in the draw colour.
    CPackageWriter w = SkeletonGame("");
    w.objects[0] =
        Object("obj_drawer", -1,
               {Game_Event(8, 0,
                           "draw_skeleton_time(0, \"walk\", \"\", 0.15, 10, 20, 1, 1, 0, c_white, 1);"
                           "draw_set_colour(c_lime);"
                           "draw_skeleton_collision(0, \"\", 0, 48, 48, 1, 1, 0, c_white);")});
    CheckPixels(w, {
                       {22, 16, RED, "the walked body"},
                       {12, 16, BLACK, "where the body stands at the walk's start"},
                       {38, 50, GREEN, "the outline's left edge"},
                       {48, 38, GREEN, "the outline's top edge"},
                       {48, 50, BLACK, "inside the outline"},
                   });
}
