// Sprites, backgrounds and tiles from package-writer packages, played on the runner on the
// offscreen GL driver. Each game reads its own application surface back in its Post Draw
// event of the first frame, prints the pixels and ends; the tests check those pixels.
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
constexpr int SIZE = 64;

struct Rgb
{
    int r, g, b;
};

// An encoded PNG of w x h pixels, colour(x, y) giving each as 0xRRGGBB (opaque).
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

// Adds a texture holding the whole image and a page entry for it; returns the entry.
int AddPicture(CPackageWriter& w, int width, int height, std::vector<uint8_t> png)
{
    w.textures.push_back(std::move(png));
    PackageTexturePage p;
    p.width = p.targetWidth = p.untrimmedWidth = static_cast<int16_t>(width);
    p.height = p.targetHeight = p.untrimmedHeight = static_cast<int16_t>(height);
    p.page = static_cast<int16_t>(w.textures.size() - 1);
    w.texturePages.push_back(p);
    return static_cast<int>(w.texturePages.size() - 1);
}

// Four quadrants: red top left, green top right, blue bottom left, white bottom right.
uint32_t Quadrant(int x, int y, int half)
{
    static const uint32_t q[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    return q[(y >= half ? 2 : 0) + (x >= half ? 1 : 0)];
}

// A game of one 64 x 64 room, black, whose watcher object prints the listed pixels of
// the application surface in Post Draw as "px x y colour" and ends the game.
CPackageWriter Game(const std::vector<std::pair<int, int>>& points)
{
    CPackageWriter w;
    w.windowWidth = w.windowHeight = SIZE;
    std::string read;
    for (auto [x, y] : points)
        read += "show_debug_message(\"px " + std::to_string(x) + " " + std::to_string(y) +
                " \" + string(surface_getpixel(application_surface, " + std::to_string(x) + ", " +
                std::to_string(y) + ")));";
    PackageObject watcher;
    watcher.name = "obj_watcher";
    watcher.events = {Game_Event(8, 77, read + "game_end();")};
    w.objects.push_back(watcher);
    PackageRoom room;
    room.name = "rm_draw";
    room.width = room.height = SIZE;
    room.colour = 0x000000;
    PackageInstance at;
    at.object = 0;
    at.id = 100001;
    room.instances.push_back(at);
    w.rooms.push_back(room);
    return w;
}

// The pixels the game printed, by point.
std::map<std::pair<int, int>, Rgb> Pixels(const CPackageWriter& w)
{
    std::map<std::pair<int, int>, Rgb> out;
    RunnerRunResult r = Game_PlayOnRunner(w);
    std::string tail;
    for (size_t i = r.lines.size() > 12 ? r.lines.size() - 12 : 0; i < r.lines.size(); ++i)
        tail += r.lines[i] + "\n";
    EXPECT_EQ(r.exitCode, 0) << tail;
    for (const std::string& line : r.lines)
    {
        int x, y;
        long c;
        if (std::sscanf(line.c_str(), "px %d %d %ld", &x, &y, &c) == 3)
            out[{x, y}] = {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    }
    return out;
}

struct Expect
{
    int x, y;
    Rgb colour;
    const char* what;
};

// Checks every case against the pixels, within 2 of each channel (alpha rounds).
void Check(const CPackageWriter& w, const std::vector<Expect>& cases)
{
    std::vector<std::pair<int, int>> points;
    CPackageWriter game = w;
    for (const Expect& e : cases)
        points.push_back({e.x, e.y});
    CPackageWriter reader = Game(points);
    game.windowWidth = game.windowHeight = SIZE;
    game.objects.insert(game.objects.begin(), reader.objects[0]);
    // The watcher is object 0 here; the test's own objects move up by one.
    for (PackageRoom& room : game.rooms)
        for (PackageInstance& in : room.instances)
            ++in.object;
    if (game.rooms.empty()) game.rooms.push_back(reader.rooms[0]);
    PackageInstance watcher = reader.rooms[0].instances[0];
    watcher.id = 100900;
    game.rooms[0].instances.push_back(watcher);
    std::map<std::pair<int, int>, Rgb> px = Pixels(game);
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

PackageRoom Room64()
{
    PackageRoom room;
    room.name = "rm_draw";
    room.width = room.height = SIZE;
    return room;
}

PackageInstance Put(int object, int x, int y, int id)
{
    PackageInstance in;
    in.object = object;
    in.x = x;
    in.y = y;
    in.id = id;
    return in;
}

// An 8 x 8 quadrant sprite with its origin in the middle.
PackageSprite QuadSprite(CPackageWriter& w)
{
    PackageSprite s;
    s.name = "spr_quad";
    s.width = s.height = 8;
    s.right = s.bottom = 7;
    s.xorigin = s.yorigin = 4;
    s.frames = {AddPicture(w, 8, 8, Png(8, 8, [](int x, int y) { return Quadrant(x, y, 4); }))};
    return s;
}

const Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, WHITE{255, 255, 255}, BLACK{0, 0, 0};
} // namespace

// The default draw of an instance without a Draw event: its sprite about the origin,
// with the instance's scale, angle, blend colour and alpha.
TEST(AssetDrawGame, TheDefaultDrawShowsTheSpriteWithOriginScaleRotationBlendAndAlpha)
{
    CPackageWriter w;
    w.sprites = {QuadSprite(w)};
    PackageObject plain;
    plain.name = "obj_plain";
    plain.sprite = 0;
    w.objects = {plain};
    PackageRoom room = Room64();
    // Plain at (16, 16): the origin puts the sprite at 12..19.
    room.instances.push_back(Put(0, 16, 16, 100001));
    // Scaled by 2 and turned a quarter anticlockwise about (46, 16): 38..53; the top right
    // quadrant comes to the top left.
    PackageInstance turned = Put(0, 46, 16, 100002);
    turned.xscale = turned.yscale = 2;
    turned.angle = 90;
    room.instances.push_back(turned);
    // Blended with yellow at half alpha over the black room at (16, 46).
    PackageInstance faded = Put(0, 16, 46, 100003);
    faded.colour = 0xFF00FFFF; // opaque yellow in the script's order
    faded.creation = Game_Code("image_alpha = 0.5;");
    room.instances.push_back(faded);
    // Mirrored by a negative x scale at (46, 46): green comes to the left.
    PackageInstance mirrored = Put(0, 46, 46, 100004);
    mirrored.xscale = -1;
    room.instances.push_back(mirrored);
    w.rooms = {room};
    Check(w, {
                 {12, 12, RED, "plain top left corner"},
                 {15, 15, RED, "plain, last red pixel"},
                 {16, 15, GREEN, "plain, the origin column starts green"},
                 {19, 19, WHITE, "plain bottom right corner"},
                 {11, 12, BLACK, "left of the plain sprite"},
                 {20, 19, BLACK, "right of the plain sprite"},
                 {39, 9, GREEN, "turned: green at the top left"},
                 {52, 9, WHITE, "turned: white at the top right"},
                 {39, 22, RED, "turned: red at the bottom left"},
                 {52, 22, BLUE, "turned: blue at the bottom right"},
                 {37, 16, BLACK, "left of the turned sprite"},
                 {54, 16, BLACK, "right of the turned sprite"},
                 {13, 43, {128, 0, 0}, "faded red: half of red"},
                 {18, 48, {128, 128, 0}, "faded white: half of yellow"},
                 {17, 43, {0, 128, 0}, "faded green: half of green"},
                 {43, 43, GREEN, "mirrored: green at the left"},
                 {48, 43, RED, "mirrored: red at the right"},
             });
}

// draw_sprite_ext in a Draw event replaces the default draw and takes the same settings.
TEST(AssetDrawGame, DrawSpriteExtInADrawEventReplacesTheDefaultDraw)
{
    CPackageWriter w;
    w.sprites = {QuadSprite(w)};
    PackageObject drawer;
    drawer.name = "obj_drawer";
    drawer.sprite = 0;
    drawer.events = {Game_Event(8, 0, "draw_sprite_ext(sprite_index, 0, 40, 24, 2, 1, 180, c_white, 1);")};
    w.objects = {drawer};
    PackageRoom room = Room64();
    room.instances.push_back(Put(0, 16, 16, 100001));
    w.rooms = {room};
    // Turned half round: white at the top left. 2 x 1 scale: 32..47 by 20..27.
    Check(w, {
                 {16, 16, BLACK, "no default draw at the instance"},
                 {33, 21, WHITE, "top left white"},
                 {46, 21, BLUE, "top right blue"},
                 {33, 26, GREEN, "bottom left green"},
                 {46, 26, RED, "bottom right red"},
                 {31, 24, BLACK, "left of it"},
                 {48, 24, BLACK, "right of it"},
             });
}

// A room background slot tiled from its offset in both directions, and one stretched to the room.
TEST(AssetDrawGame, RoomBackgroundsTileFromTheirOffsetAndStretchOverTheRoom)
{
    CPackageWriter w;
    PackageBackground b;
    b.name = "bg_quad";
    b.page = AddPicture(w, 8, 8, Png(8, 8, [](int x, int y) { return Quadrant(x, y, 4); }));
    w.backgrounds = {b};
    PackageRoom room = Room64();
    PackageRoomBackground slot;
    slot.background = 0;
    slot.x = 2;
    slot.y = 3;
    room.backgrounds = {slot};
    w.rooms = {room};
    // Copies start at 2 + 8k across, 3 + 8k down, and cover the room's edges too.
    Check(w, {
                 {2, 3, RED, "first copy, top left"},
                 {6, 3, GREEN, "first copy, top right"},
                 {2, 7, BLUE, "first copy, bottom left"},
                 {9, 10, WHITE, "first copy, bottom right"},
                 {10, 11, RED, "second copy down and across"},
                 {58, 59, RED, "a copy far to the bottom right"},
                 {0, 0, WHITE, "the copy left of and above the offset"},
                 {63, 63, WHITE, "the last pixel of the room"},
             });

    w.rooms[0].backgrounds[0] = {};
    w.rooms[0].backgrounds[0].background = 0;
    w.rooms[0].backgrounds[0].stretch = true;
    w.rooms[0].backgrounds[0].htiled = w.rooms[0].backgrounds[0].vtiled = false;
    Check(w, {
                 {0, 0, RED, "stretched, top left"},
                 {31, 31, RED, "stretched, end of the red quarter"},
                 {32, 31, GREEN, "stretched, green quarter"},
                 {31, 32, BLUE, "stretched, blue quarter"},
                 {63, 63, WHITE, "stretched, bottom right"},
             });
}

// Tiles and instances draw by depth, deepest first; a tile shows its part of the
// background, scaled and blended.
TEST(AssetDrawGame, TilesDrawByDepthAmongInstances)
{
    CPackageWriter w;
    PackageBackground b;
    b.name = "bg_tiles";
    b.page = AddPicture(w, 16, 8,
                        Png(16, 8,
                            [](int x, int y)
                            {
                                // Left 8 x 8 quadrants, then a plain white square.
                                return x < 8 ? Quadrant(x, y, 4) : 0xFFFFFFu;
                            }));
    w.backgrounds = {b};
    PackageSprite green;
    green.name = "spr_green";
    green.width = green.height = 4;
    green.right = green.bottom = 3;
    green.frames = {AddPicture(w, 4, 4, Png(4, 4, [](int, int) { return 0x00FF00u; }))};
    w.sprites = {green};
    PackageObject o;
    o.name = "obj_green";
    o.sprite = 0;
    o.depth = 50;
    w.objects = {o};
    PackageRoom room = Room64();
    auto tile = [](int x, int y, int left, int depth, int id)
    {
        PackageTile t;
        t.x = x;
        t.y = y;
        t.left = left;
        t.top = 0;
        t.width = t.height = 8;
        t.depth = depth;
        t.id = id;
        return t;
    };
    // Deep: the quadrant part at (10, 10) scaled by 2 (10..25). Shallow: the white part
    // at (22, 22), blended blue. The green instance at depth 50 lies between them at (20, 20).
    PackageTile deep = tile(10, 10, 0, 100, 10000001);
    deep.xscale = deep.yscale = 2;
    PackageTile shallow = tile(22, 22, 8, -10, 10000002);
    shallow.colour = 0xFFFF0000; // blue in the script's order
    // Listed shallow first: the order of the package is not the order of drawing.
    room.tiles = {shallow, deep};
    room.instances.push_back(Put(0, 20, 20, 100001));
    w.rooms = {room};
    Check(w, {
                 {10, 10, RED, "deep tile, its red quarter"},
                 {17, 10, RED, "deep tile scaled: still red at 17"},
                 {18, 10, GREEN, "deep tile scaled: green from 18"},
                 {11, 24, BLUE, "deep tile, blue quarter"},
                 {20, 20, GREEN, "the instance over the deep tile"},
                 {21, 21, GREEN, "the instance over the deep tile"},
                 {22, 22, BLUE, "the shallow tile over the instance"},
                 {25, 25, BLUE, "the shallow tile over the deep one"},
                 {29, 29, BLUE, "the shallow tile's last pixel"},
                 {30, 30, BLACK, "past every tile"},
             });
}

// The drawing actions reach the renderer when the game runs on the runner: shapes in the
// action colour, a sprite frame, a background and a health bar.
TEST(AssetDrawGame, DrawingActionsDrawShapesSpritesBackgroundsAndHealthBars)
{
    CPackageWriter w;
    w.sprites = {QuadSprite(w)};
    PackageBackground b;
    b.name = "bg_green";
    b.page = AddPicture(w, 4, 4, Png(4, 4, [](int, int) { return 0x00FF00u; }));
    w.backgrounds = {b};
    PackageObject drawer;
    drawer.name = "obj_actions";
    drawer.events = {Game_Event(8, 0,
                                "action_draw_background(0, 0, 48, 0);"
                                "action_color(c_red); action_draw_rectangle(2, 2, 13, 13, 0);"
                                "action_color(c_blue); action_draw_ellipse(18, 2, 29, 13, 0);"
                                "action_color(c_yellow); action_draw_rectangle(34, 2, 45, 13, 1);"
                                "action_draw_sprite(0, 8, 24, 0);"
                                "health = 50; action_draw_health(0, 34, 63, 40, c_black, 0);")};
    w.objects = {drawer};
    PackageRoom room = Room64();
    room.instances.push_back(Put(0, 0, 0, 100001));
    w.rooms = {room};
    Check(w, {
                 {7, 7, RED, "filled rectangle"},
                 {23, 7, BLUE, "filled ellipse centre"},
                 {39, 7, BLACK, "outlined rectangle: inside empty"},
                 {34, 7, {255, 255, 0}, "outlined rectangle: its left edge"},
                 {5, 21, RED, "sprite top left"},
                 {10, 26, WHITE, "sprite bottom right"},
                 {2, 50, GREEN, "background at (0, 48)"},
                 {6, 50, BLACK, "right of the background"},
                 {10, 37, {255, 255, 0}, "health bar: the filled half, between red and green"},
                 {50, 37, BLACK, "health bar: the empty half shows the back"},
             });
}

// A font made of a sprite's frames draws each character as its frame, through the actions.
TEST(AssetDrawGame, ASpriteFontDrawsItsFramesAsText)
{
    CPackageWriter w;
    PackageSprite glyphs;
    glyphs.name = "spr_glyphs";
    glyphs.width = glyphs.height = 6;
    glyphs.right = glyphs.bottom = 5;
    glyphs.frames = {AddPicture(w, 6, 6, Png(6, 6, [](int, int) { return 0xFF0000u; })),
                     AddPicture(w, 6, 6, Png(6, 6, [](int, int) { return 0x0000FFu; }))};
    w.sprites = {glyphs};
    PackageObject drawer;
    drawer.name = "obj_text";
    drawer.events = {
        Game_Event(8, 0,
                   "var f; f = font_add_sprite_ext(spr_glyphs, \"AB\", false, 2);"
                   "action_color(c_white); action_font(f, 0); action_draw_text(\"ABA\", 10, 20);")};
    w.objects = {drawer};
    PackageRoom room = Room64();
    room.instances.push_back(Put(0, 0, 0, 100001));
    w.rooms = {room};
    // Each glyph is 6 wide plus a separation of 2: 10..15, 18..23, 26..31.
    Check(w, {
                 {12, 22, RED, "A"},
                 {16, 22, BLACK, "the separation"},
                 {20, 22, BLUE, "B"},
                 {28, 22, RED, "the second A"},
                 {33, 22, BLACK, "after the text"},
             });
}

// A sprite and a background made from a surface hold the surface's pixels.
TEST(AssetDrawGame, SpritesAndBackgroundsFromASurfaceDrawItsPixels)
{
    CPackageWriter w;
    PackageObject drawer;
    drawer.name = "obj_grab";
    drawer.events = {
        Game_Event(8, 0,
                   "var s, spr, bg; s = surface_create(8, 8); surface_set_target(s); draw_clear(c_blue);"
                   "draw_set_colour(c_red); draw_rectangle(0, 0, 3, 7, false);"
                   "surface_reset_target();"
                   "spr = sprite_create_from_surface(s, 0, 0, 8, 8, false, false, 0, 0);"
                   "bg = background_create_from_surface(s, 2, 0, 6, 8, false, false);"
                   "surface_free(s); draw_sprite(spr, 0, 10, 10); draw_background(bg, 40, 10);")};
    w.objects = {drawer};
    PackageRoom room = Room64();
    room.instances.push_back(Put(0, 0, 0, 100001));
    w.rooms = {room};
    Check(w, {
                 {11, 12, RED, "sprite: the red left half"},
                 {16, 12, BLUE, "sprite: the blue right half"},
                 {40, 12, RED, "background: from column 2, still red"},
                 {43, 12, BLUE, "background: blue after two columns"},
                 {46, 12, BLACK, "background: six wide"},
             });
}
