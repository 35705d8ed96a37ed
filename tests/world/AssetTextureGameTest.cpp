// The texture handles and rectangles of sprites, backgrounds and fonts, and draw_path, in
// package-writer games played on the runner on the offscreen GL driver.
#include "support/GameHarness.h"

#include "render/ImageCodec.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// An encoded opaque grey PNG of w x h pixels.
std::vector<uint8_t> GreyPng(int w, int h)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 128);
    ScratchFolder dir;
    const std::string path = dir / "page.png";
    if (!PNG_WriteFile(path.c_str(), rgba.data(), w, h)) return {};
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PackageTexturePage Entry(int16_t x, int16_t y, int16_t w, int16_t h, int16_t targetW, int16_t targetH)
{
    PackageTexturePage p;
    p.x = x, p.y = y, p.width = w, p.height = h;
    p.targetWidth = p.untrimmedWidth = targetW;
    p.targetHeight = p.untrimmedHeight = targetH;
    p.page = 0;
    return p;
}

// Prints "name l t r b" with each edge in thousandths, so exact fractions print whole.
std::string PrintUvs(const std::string& name, const std::string& call)
{
    return "var a_" + name + "; a_" + name + " = " + call + "; show_debug_message(\"uv " + name +
           " \" + string(a_" + name + "[0] * 1000) + \" \" + string(a_" + name +
           "[1] * 1000) + \" \" + string(a_" + name + "[2] * 1000) + \" \" + string(a_" + name +
           "[3] * 1000));";
}

std::string Print(const std::string& name, const std::string& expression)
{
    return "show_debug_message(\"is " + name + " \" + string(" + expression + "));";
}

// One 64 x 32 page: three sprite frames, a background stored at half its size and a font.
CPackageWriter TextureGame(const std::string& draw, const std::string& postDraw)
{
    CPackageWriter w;
    w.windowWidth = w.windowHeight = 64;
    w.textures = {GreyPng(64, 32)};
    w.texturePages = {Entry(8, 4, 16, 8, 16, 8), Entry(0, 0, 8, 8, 8, 8), Entry(24, 0, 8, 8, 8, 8),
                      Entry(32, 16, 32, 16, 16, 8), Entry(0, 16, 8, 8, 8, 8)};
    PackageSprite s;
    s.name = "spr_three";
    s.width = 16, s.height = 8, s.right = 15, s.bottom = 7;
    s.frames = {0, 1, 2};
    w.sprites = {s};
    PackageBackground b;
    b.name = "bg_half";
    b.page = 3;
    w.backgrounds = {b};
    PackageFont f;
    f.name = "fnt_page";
    f.texturePage = 4;
    PackageFontGlyph g;
    g.code = 65, g.width = 8, g.height = 8, g.shift = 8;
    f.glyphs = {g};
    w.fonts = {f};
    PackageObject probe;
    probe.name = "obj_probe";
    probe.sprite = 0;
    probe.events = {Game_Event(0, 0, "image_speed = 0; image_index = 2.7;"), Game_Event(8, 0, draw),
                    Game_Event(8, 77, postDraw + "game_end();")};
    w.objects = {probe};
    PackageRoom room;
    room.name = "rm_probe";
    room.width = room.height = 64;
    PackageInstance at;
    at.object = 0;
    at.id = 100001;
    room.instances = {at};
    w.rooms = {room};
    return w;
}

std::vector<std::string> Play(const CPackageWriter& w)
{
    RunnerRunResult r = Game_PlayOnRunner(w);
    std::string all;
    for (const std::string& line : r.lines)
        all += line + "\n";
    EXPECT_EQ(r.exitCode, 0) << all;
    return r.lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted)
{
    for (const std::string& line : lines)
        if (line == wanted) return true;
    return false;
}
} // namespace

// Rectangles from the page's power-of-two size; the right and bottom edges follow the
// entry's target size (the background is stored at half size); whole textures and
// handles that name no entry give (0, 0, 1, 1).
TEST(AssetTextureGame, RectanglesOfPageEntriesAndOfWholeTextures)
{
    const std::string post = PrintUvs("sprite", "sprite_get_uvs(spr_three, 0)") +
                             PrintUvs("frame1", "sprite_get_uvs(spr_three, 1)") +
                             PrintUvs("background", "background_get_uvs(bg_half)") +
                             PrintUvs("font", "font_get_uvs(fnt_page)") +
                             PrintUvs("runtime", "background_get_uvs(background_create_colour(4, 4, c_red))");
    const std::vector<std::string> lines = Play(TextureGame("", post));
    struct
    {
        const char* line;
    } cases[] = {
        {"uv sprite 125 125 375 375"}, {"uv frame1 0 0 125 250"},    {"uv background 500 500 750 750"},
        {"uv font 0 500 125 750"},     {"uv runtime 0 0 1000 1000"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(HasLine(lines, c.line)) << c.line;
}

// A negative frame takes the instance's image_index rounded down; ids that name nothing
// give the real 0 after their message and never a handle.
TEST(AssetTextureGame, HandlesFramesAndMissingResources)
{
    const std::string post =
        Print("self_frame", "sprite_get_texture(spr_three, -1) == sprite_get_texture(spr_three, 2)") +
        Print("other_frame", "sprite_get_texture(spr_three, -1) == sprite_get_texture(spr_three, 1)") +
        Print("pointer", "is_ptr(background_get_texture(bg_half))") +
        Print("font_pointer", "is_ptr(font_get_texture(fnt_page))") +
        Print("no_sprite", "sprite_get_texture(99, 0)") +
        Print("no_sprite_uvs", "is_array(sprite_get_uvs(99, 0))") +
        Print("no_background", "background_get_texture(-1)") +
        Print("no_background_uvs", "is_array(background_get_uvs(42))") +
        Print("no_font", "font_get_texture(7)") + Print("no_font_uvs", "is_array(font_get_uvs(-3))");
    const std::vector<std::string> lines = Play(TextureGame("", post));
    const char* cases[] = {"is self_frame 1",    "is other_frame 0",       "is pointer 1",
                           "is font_pointer 1",  "is no_sprite 0",         "is no_sprite_uvs 0",
                           "is no_background 0", "is no_background_uvs 0", "is no_font 0",
                           "is no_font_uvs 0"};
    for (const char* c : cases)
        EXPECT_TRUE(HasLine(lines, c)) << c;
    EXPECT_TRUE(HasLine(lines, "Trying to get texture from non-existing sprite."));
}

// Points on pixel centres, so each line fills one row. A relative path starts at the given point; an absolute
// one keeps its own coordinates; a missing path draws nothing.
TEST(AssetTextureGame, DrawPathPlacesTheLineStrip)
{
    const std::string draw =
        "draw_set_colour(c_white); var p; p = path_add(); path_set_closed(p, false);"
        "path_add_point(p, 10, 40.5, 100); path_add_point(p, 50, 40.5, 100);"
        "draw_path(p, 10, 20.5, false); draw_path(p, 0, 0, true); draw_path(p + 5, 0, 0, true);";
    std::string post;
    for (int y : {20, 30, 40})
        post += Print("px" + std::to_string(y),
                      "surface_getpixel(application_surface, 30, " + std::to_string(y) + ")");
    const std::vector<std::string> lines = Play(TextureGame(draw, post));
    for (const char* c : {"is px20 16777215", "is px30 0", "is px40 16777215"})
        EXPECT_TRUE(HasLine(lines, c)) << c;
    EXPECT_TRUE(HasLine(lines, "Trying to drawn non-existing path."));
}

// The step's image pass knows a sprite's frame count from the instance before it only until an
// Animation End handler runs: the first instance's handler deletes the shared sprite, so the
// second one, left in its range by three frames, passes the end of no frames at all.
TEST(AssetTextureGame, AnimationEndHandlerThatDeletesASharedSprite)
{
    CPackageWriter w = TextureGame("", "");
    PackageObject& o = w.objects[0];
    o.events = {
        Game_Event(0, 0, "image_speed = 1; if (id == 100001) image_index = 2; else image_index = 0.5;"),
        Game_Event(7, 7, "show_debug_message(\"end \" + string(id)); if (id == 100001) sprite_delete(0);"),
        Game_Event(8, 77, "game_end();")};
    PackageInstance second;
    second.object = 0;
    second.id = 100002;
    w.rooms[0].instances.push_back(second);
    std::vector<std::string> ends;
    for (const std::string& line : Play(w))
        if (line.rfind("end ", 0) == 0) ends.push_back(line);
    EXPECT_EQ(ends, (std::vector<std::string>{"end 100001", "end 100002"}));
}
