// Sprites and backgrounds: the package records and their masks, mask shapes, run-time
// sprites from files, and the resource and tile built-ins with the Parts' bad-id results.
#include "app/GameData.h"
#include "assets/Background.h"
#include "assets/Sprite.h"
#include "assets/SpriteDraw.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"
#include "render/DrawState.h"
#include "render/ImageCodec.h"
#include "render/RenderState.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"
#include "support/ErrorReportText.h"
#include "support/GameFolders.h"
#include "support/PackageWriter.h"

#include <gtest/gtest.h>

#include <cstring>

void InitSpriteResourceFunctions();
void InitSoundResourceFunctions();
void InitTileFunctions();

namespace
{
// Loads the package's SPRT and BGND chunks into the tables.
bool LoadAssets(const CPackageWriter& w)
{
    const std::vector<uint8_t> bytes = w.Build();
    auto* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(image, bytes.data(), bytes.size());
    std::string error;
    if (!GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), error)) return false;
    for (const GameChunk& c : GameChunks)
    {
        if (c.tag == ChunkTag("SPRT") && !Sprite_LoadChunk(c.offset, c.size)) return false;
        if (c.tag == ChunkTag("BGND") && !Background_LoadChunk(c.offset, c.size)) return false;
    }
    return true;
}

class AssetsTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        InitSpriteResourceFunctions();
        InitTileFunctions();
    }
    static void TearDownTestSuite() { BuiltinFunction_FreeAll(); }
    void SetUp() override { RuntimeError_Reset(); }
    void TearDown() override
    {
        Sprite_Clear();
        Background_Clear();
        GameData_Free();
        RuntimeError_Reset();
    }
    // A PNG of w x h opaque pixels of one colour (R, G, B bytes) with a blue left column.
    std::string WritePng(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b)
    {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        for (int i = 0; i < w * h; ++i)
        {
            const bool edge = i % w == 0;
            rgba[4 * i] = edge ? 0 : r;
            rgba[4 * i + 1] = edge ? 0 : g;
            rgba[4 * i + 2] = edge ? 255 : b;
            rgba[4 * i + 3] = 255;
        }
        const std::string path = folders.root / ("prog/" + name);
        EXPECT_TRUE(PNG_WriteFile(path.c_str(), rgba.data(), w, h));
        return path;
    }
    CGameFolders folders;
};

TEST_F(AssetsTest, PackageRecordsAndMasks)
{
    CPackageWriter w;
    PackageSprite a;
    a.name = "spr_a";
    a.width = 9;
    a.height = 2;
    a.frames = {-1, -1, -1};
    std::vector<uint8_t> m1(18, 0), m2(18, 0);
    m1[8] = 1; // the ninth pixel of the first row: the second byte of the row
    m2[9] = 1; // the first pixel of the second row
    a.masks = {m1, m2};
    PackageSprite b;
    b.name = "spr_b";
    b.width = b.height = 32;
    b.xorigin = b.yorigin = 16;
    PackageSprite c = b;
    c.name = "spr_a"; // a second sprite of the same name
    c.xorigin = c.yorigin = 0;
    w.sprites = {a, b, c};
    ASSERT_TRUE(LoadAssets(w));
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 3);
    ASSERT_EQ(s->masks.size(), 2u);
    EXPECT_EQ(s->masks[0].bytes[8], 1);
    EXPECT_EQ(s->masks[0].bytes[9], 0);
    EXPECT_EQ(s->masks[1].bytes[9], 1);
    // Masks are chosen by the frame modulo their count.
    EXPECT_EQ(s->MaskFor(2), &s->masks[0]);
    EXPECT_EQ(s->MaskFor(-1), &s->masks[1]);
    EXPECT_EQ(Sprite_Get(1)->boundingRadius, 23);
    EXPECT_EQ(Sprite_Get(2)->boundingRadius, 46);
    EXPECT_FALSE(Sprite_Get(1)->masksBuilt);
    EXPECT_EQ(Sprite_Find("spr_a"), 0);
    EXPECT_EQ(Sprite_Find("SPR_A"), -1);
    // A frame without an entry has nothing to draw with.
    TexturePageEntry e;
    EXPECT_FALSE(s->FrameEntry(0, &e));
}

TEST_F(AssetsTest, DamagedRecordsFailTheLoad)
{
    CPackageWriter w;
    PackageSprite a;
    a.name = "spr";
    a.width = a.height = 8;
    a.masks = {std::vector<uint8_t>(64, 1)};
    w.sprites = {a};
    std::vector<uint8_t> bytes = w.Build();
    // The mask count word claims far more masks than the file holds.
    const uint8_t needle[] = {1, 0, 0, 0, 0xFF};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(needle), std::end(needle));
    ASSERT_NE(at, bytes.end());
    *at = 0xFF;
    *(at + 1) = 0xFF;
    auto* image = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(image, bytes.data(), bytes.size());
    std::string error;
    ASSERT_TRUE(GameData_SetImage(image, static_cast<uint32_t>(bytes.size()), error));
    CConsoleCapture out(DebugConsole);
    for (const GameChunk& c : GameChunks)
    {
        if (c.tag == ChunkTag("SPRT"))
        {
            EXPECT_FALSE(Sprite_LoadChunk(c.offset, c.size));
        }
    }
    EXPECT_TRUE(GameData_IsDamaged());
}

TEST_F(AssetsTest, MaskShapesStayInsideTheFrame)
{
    CSprite s;
    std::vector<uint32_t> pixels(10 * 10, 0xFF000000u);
    pixels[0] = 0x01000000u; // alpha 1
    s.InitFromPixels(pixels.data(), 10, 10, 1, true, false, false, 0, 0, true);
    // A manual box reaching far outside the frame: each shape writes only frame pixels.
    for (int kind = 1; kind <= 3; ++kind)
    {
        s.CreateCollisionMask(true, 2, {-50, -50, 60, 60}, kind, 0);
        ASSERT_TRUE(s.masksBuilt);
        EXPECT_EQ(s.masks[0].bytes.size(), 100u);
        EXPECT_EQ(s.masks[0].bytes[55], 1) << kind;
    }
    // A box of one pixel makes a one-pixel ellipse and diamond.
    s.CreateCollisionMask(true, 2, {4, 4, 4, 4}, 2, 0);
    int solid = 0;
    for (uint8_t b : s.masks[0].bytes)
        solid += b;
    EXPECT_EQ(solid, 1);
    // Precise from alpha: a tolerance below the alpha word keeps an alpha of 1 solid.
    s.CreateCollisionMask(true, 0, {}, 0, 128);
    EXPECT_EQ(s.masks[0].bytes[0], 1);
    // A radius-0 ellipse test still finds the pixel on its axis.
    EXPECT_TRUE(s.CollisionEllipse(0, {0, 0, 9, 9}, 0, 0, 1, 1, 0, {4, 2, 5, 6}));
}

TEST_F(AssetsTest, RunTimeSpritesFromFiles)
{
    WritePng("strip.png", 100, 20, 255, 0, 0);
    folders.root.Write("prog/broken.png", "not an image");
    LoadSave_SetProgramDirectory((folders.root / "prog").c_str());
    // 100 x 20 in 3 frames: 33 x 20, the last column dropped.
    const int first = static_cast<int>(CallBuiltin("sprite_add", {"strip.png", 3, 0, 0, 0, 0}).Real());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(CallBuiltin("sprite_get_width", {first}).Real(), 33);
    EXPECT_EQ(CallBuiltin("sprite_get_number", {first}).Real(), 3);
    EXPECT_EQ(CallBuiltin("sprite_get_name", {first}).Text(), "__newsprite0");
    // Removing the background takes the bottom-left colour: the blue column leaves the box.
    EXPECT_EQ(CallBuiltin("sprite_add", {"strip.png", 1, 1, 1, 0, 0, 0, 0}).Real(), 1);
    EXPECT_EQ(CallBuiltin("sprite_get_bbox_left", {1}).Real(), 1);
    // A file that does not decode, and one that is not there: -1, and the index is taken back.
    EXPECT_EQ(CallBuiltin("sprite_add", {"broken.png", 1, 0, 0, 0, 0}).Real(), -1);
    EXPECT_EQ(CallBuiltin("sprite_add", {"missing.png", 1, 0, 0, 0, 0}).Real(), -1);
    // A file outside the program folder and the save area is not read.
    EXPECT_EQ(CallBuiltin("sprite_add", {"/etc/passwd", 1, 0, 0, 0, 0}).Real(), -1);
    EXPECT_EQ(CallBuiltin("sprite_add", {"strip.png", 1, 0, 0, 0, 0}).Real(), 2);
    // A replace that fails keeps the sprite it had.
    EXPECT_EQ(CallBuiltin("sprite_replace", {2, "broken.png", 1, 0, 0, 0, 0}).Real(), 0);
    EXPECT_EQ(CallBuiltin("sprite_get_width", {2}).Real(), 100);
    EXPECT_EQ(CallBuiltin("sprite_delete", {2}).Real(), 1);
    EXPECT_EQ(CallBuiltin("sprite_exists", {2}).Real(), 0);
    EXPECT_EQ(CallBuiltin("sprite_add", {"strip.png", 1, 0, 0, 0, 0}).Real(), 3);
    // Duplicate and merge of run-time sprites.
    const int copy = static_cast<int>(CallBuiltin("sprite_duplicate", {first}).Real());
    EXPECT_EQ(copy, 4);
    CallBuiltin("sprite_merge", {copy, first});
    EXPECT_EQ(CallBuiltin("sprite_get_number", {copy}).Real(), 6);
    // A background file that does not decode still gives an index, empty.
    const int bg = static_cast<int>(CallBuiltin("background_add", {"broken.png", 0, 0}).Real());
    EXPECT_EQ(bg, 0);
    EXPECT_EQ(CallBuiltin("background_get_width", {bg}).Real(), 0);
    EXPECT_EQ(CallBuiltin("background_add", {"missing.png", 0, 0}).Real(), -1);
    EXPECT_EQ(CallBuiltin("background_add", {"strip.png", 0, 0}).Real(), 1);
    EXPECT_EQ(CallBuiltin("background_get_width", {1}).Real(), 100);
}

TEST_F(AssetsTest, BadIdsGiveThePartsResults)
{
    struct Case
    {
        const char* builtin;
        std::vector<CArg> args;
        double result;
    } cases[] = {
        {"sprite_get_width", {-5}, -1},
        {"sprite_get_number", {3}, -1},
        {"sprite_get_bbox_left", {3}, -1},
        {"sprite_exists", {0}, 0},
        {"sprite_delete", {0}, 0},
        {"sprite_duplicate", {0}, 0},
        {"sprite_add_sprite", {0}, -1},
        {"background_get_width", {-5}, -1},
        {"background_exists", {0}, 0},
        {"background_delete", {0}, 0},
        {"background_duplicate", {0}, 0},
        {"background_replace", {0, "x.png", 0, 0}, 0},
        {"sprite_replace", {0, "x", 1, 0, 0, 0, 0}, 0},
        {"tile_add", {0, 0, 0, 1, 1, 0, 0, 0}, -1},
        {"tile_exists", {10000001}, 0},
        {"tile_get_x", {10000001}, 0},
    };
    CConsoleCapture out(OutputConsole);
    for (const Case& c : cases)
        EXPECT_EQ(CallBuiltin(c.builtin, c.args).Real(), c.result) << c.builtin;
    EXPECT_EQ(CallBuiltin("sprite_get_name", {-5}).Text(), "<undefined>");
    EXPECT_EQ(CallBuiltin("background_get_name", {-5}).Text(), "<undefined>");
    EXPECT_EQ(ErrorReport_Messages(out.Text()), "ERROR!!! :: Trying to delete non-existing sprite.\n"
                                                "ERROR!!! :: Trying to duplicate non-existing sprite.\n"
                                                "ERROR!!! :: Trying to delete non-existing background.\n"
                                                "ERROR!!! :: Trying to duplicate non-existing background.\n"
                                                "ERROR!!! :: Trying to replace non-existing background.\n"
                                                "ERROR!!! :: Trying to replace non-existing sprite.\n"
                                                "ERROR!!! :: Background does not exist.\n"
                                                "ERROR!!! :: Tile does not exist.\n");
}

TEST_F(AssetsTest, RegisterInOrder)
{
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    // The resource module registers the sprite and background rows, then the sound rows.
    InitSpriteResourceFunctions();
    InitSoundResourceFunctions();
    static const char* const firstAndLast[][2] = {{"sprite_name", "sprite_save"},
                                                  {"background_name", "background_save"}};
    EXPECT_STREQ(BuiltinTable.items[0].name, firstAndLast[0][0]);
    EXPECT_STREQ(BuiltinTable.items[40].name, firstAndLast[0][1]);
    EXPECT_STREQ(BuiltinTable.items[41].name, firstAndLast[1][0]);
    EXPECT_STREQ(BuiltinTable.items[62].name, firstAndLast[1][1]);
    EXPECT_STREQ(BuiltinTable.items[63].name, "sound_name");
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}
} // namespace

// Culling by the view bounds follows the renderer's 3-D mode and the game's own projection.
TEST(SpriteDrawContext, FollowsTheRenderersModeAndProjection)
{
    const bool mode = GR_3D_Mode, ortho = GameOrthoProjection;
    for (bool on3D : {false, true})
        for (bool onOrtho : {false, true})
        {
            GR_3D_Mode = on3D;
            GameOrthoProjection = onOrtho;
            const SpriteDrawContext c = SpriteDraw_Context();
            EXPECT_EQ(c.mode3D, on3D);
            EXPECT_EQ(c.gameOrthoProjection, onOrtho);
        }
    GR_3D_Mode = mode;
    GameOrthoProjection = ortho;
}
