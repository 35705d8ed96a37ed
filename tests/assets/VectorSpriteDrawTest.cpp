// Vector sprites drawn on the OpenGL device and read back: placement at two scales and an
// angle, the anti-aliasing fringe (one screen pixel wide whatever the scale), clipping masks
// through the stencil, gradient and bitmap fills, and the sprite drawers that hand over to
// the vector renderer.
#include "assets/Sprite.h"
#include "assets/VectorSprite.h"
#include "base/MemoryManager.h"
#include "host/Window.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/TextureTable.h"
#include "support/VectorSpriteWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr int SIZE = 128;

uint32_t Red(uint32_t p)
{
    return (p >> 16) & 0xFF;
}
uint32_t Green(uint32_t p)
{
    return (p >> 8) & 0xFF;
}
uint32_t Blue(uint32_t p)
{
    return p & 0xFF;
}

VectorSubShapeDesc Solid(const std::vector<VectorXY>& corners, uint32_t colour)
{
    VectorSubShapeDesc s;
    VectorFillDesc f;
    f.colour = colour;
    s.fills.push_back(f);
    s.meshes.push_back(VectorSprite_ConvexMesh(corners));
    return s;
}

std::vector<VectorXY> Box(float l, float t, float r, float b)
{
    return {{l, t}, {r, t}, {r, b}, {l, b}};
}

class VectorPixels : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "vector test", 0));
        ASSERT_TRUE(GR_D3D_Init(SIZE, SIZE, 0));
    }
    static void TearDownTestSuite()
    {
        GR_Texture_Free_All();
        GR_D3D_Finish();
        MainWindow_Destroy();
    }
    void SetUp() override
    {
        GR_State_Restore_All();
        GR_DrawState_Reset();
        VectorSpriteAA = false;
        VectorSpriteAALevel = 1;
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        GR_D3D_Set_View_Bounds(0, 0, SIZE, SIZE, 0);
        GR_Draw_Clear(0x000000);
    }
    void TearDown() override
    {
        GR_D3D_Finish_Frame(false);
        VectorSpriteAA = false;
    }
    static uint32_t At(int x, int y)
    {
        Graphics::FlushBatch();
        int rw = 1, rh = 1;
        uint32_t* p =
            Graphics::ReadScreenPixels(Display.backBufferWidth, Display.backBufferHeight, x, y, &rw, &rh);
        uint32_t v = p != nullptr ? *p : 0xDEADBEEFu;
        MemoryManager::Free(p);
        return v;
    }
    static void Load(CSprite& s, const VectorSpriteDesc& d, int xorigin = 0, int yorigin = 0)
    {
        const std::vector<uint8_t> bytes = d.Build();
        ASSERT_TRUE(s.LoadVector(bytes.data(), bytes.size(), xorigin, yorigin));
        s.kind = SPRITE_VECTOR;
    }
};

TEST_F(VectorPixels, PlacedAtTwoScalesAndTurned)
{
    CSprite s;
    Load(s, VectorSprite_Polygon(Box(0, 0, 20, 10), 0xFFFF0000u, 20, 10, false));
    s.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    // Pixels 10..29 across, 10..19 down; white on a full red gives 254 in colour and alpha (the
    // blend is x / 256), 253 over black.
    EXPECT_GE(Red(At(10, 10)), 0xFCu);
    EXPECT_EQ(Green(At(10, 10)), 0u);
    EXPECT_GE(Red(At(29, 19)), 0xFCu);
    EXPECT_EQ(At(30, 15), 0xFF000000u);
    EXPECT_EQ(At(15, 20), 0xFF000000u);
    // Scale 2 from (10, 40): 40 x 20 pixels.
    s.Draw(0, 10, 40, 2, 2, 0, 0xFFFFFF, 1);
    EXPECT_GE(Red(At(49, 59)), 0xFCu);
    EXPECT_EQ(At(50, 50), 0xFF000000u);
    EXPECT_EQ(At(30, 60), 0xFF000000u);
    // 90 degrees turns it counter-clockwise on screen: (x, y) goes to (y, -x).
    s.Draw(0, 100, 100, 1, 1, 90, 0xFFFFFF, 1);
    EXPECT_GE(Red(At(105, 85)), 0xFCu);
    EXPECT_EQ(At(105, 105), 0xFF000000u);
    EXPECT_EQ(At(115, 85), 0xFF000000u);
    // The colour and alpha blend: half blue over black.
    GR_Draw_Clear(0x000000);
    Load(s, VectorSprite_Polygon(Box(0, 0, 20, 10), 0xFFFFFFFFu, 20, 10, false), 10, 5);
    s.Draw(0, 50, 50, 1, 1, 0, 0xFF0000, 0.5f);
    const uint32_t p = At(41, 46); // the origin (10, 5) lands on (50, 50)
    EXPECT_EQ(Red(p), 0u);
    EXPECT_NEAR(static_cast<int>(Blue(p)), 127, 3);
    EXPECT_EQ(At(39, 46), 0xFF000000u);
}

TEST_F(VectorPixels, AntiAliasingAddsAOnePixelFringe)
{
    CSprite s;
    Load(s, VectorSprite_Polygon(Box(0, 0, 20, 10), 0xFFFF0000u, 20, 10, false));
    const VectorCommand& command = s.vector->frames[0].commands[0];
    Matrix identity{};
    for (int i = 0; i < 4; ++i)
        identity.m[5 * i] = 1;
    const int white[4] = {255, 255, 255, 255}, script[4] = {255, 255, 255, 0};
    // Two fill triangles, and two for each of the four fringe edges.
    EXPECT_EQ(VectorSprite_Render(*s.vector, command, identity, identity, 0xFFFFFFFFu, white, script, false),
              2);
    EXPECT_EQ(VectorSprite_Render(*s.vector, command, identity, identity, 0xFFFFFFFFu, white, script, true),
              10);
    GR_Draw_Clear(0x000000);

    // Off: the pixel right of the edge stays black; on: it takes part of the colour, at scale 1
    // and at scale 3 alike (the fringe is measured on the screen).
    for (float scale : {1.0f, 3.0f})
    {
        SCOPED_TRACE(scale);
        const int edge = 10 + static_cast<int>(20 * scale);
        GR_Draw_Clear(0x000000);
        s.Draw(0, 10, 10, scale, scale, 0, 0xFFFFFF, 1);
        EXPECT_EQ(At(edge, 14), 0xFF000000u);
        GR_Draw_Clear(0x000000);
        VectorSpriteAA = true;
        s.Draw(0, 10, 10, scale, scale, 0, 0xFFFFFF, 1);
        VectorSpriteAA = false;
        // The fringe is shaded smoothly; the game's flat shading is back afterwards.
        EXPECT_EQ(RenderStateCache::GetRenderState(ERS_SHADEMODE), 1u);
        EXPECT_GT(Red(At(edge, 14)), 0x10u);
        EXPECT_LT(Red(At(edge, 14)), 0xF0u);
        EXPECT_EQ(At(edge + 2, 14), 0xFF000000u);
        EXPECT_GE(Red(At(edge - 2, 14)), 0xFCu);
    }
    // Level 0 makes the fringe vanish.
    GR_Draw_Clear(0x000000);
    VectorSpriteAA = true;
    VectorSpriteAALevel = 0;
    s.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(At(30, 14), 0xFF000000u);
}

TEST_F(VectorPixels, AClippingMaskCoversTheDepthsUpToItsClipDepth)
{
    // Item 0 a red 40 x 20 box, item 1 a blue 20 x 40 box (the mask), item 2 a green box under
    // the red one. The mask at depth 2 with clip depth 5 clips depth 3; depth 6 closes it first.
    VectorSpriteDesc d;
    VectorItemDesc red, blue, green;
    red.subShapes = {Solid(Box(0, 0, 40, 20), 0xFFFF0000u)};
    blue.subShapes = {Solid(Box(0, 0, 20, 40), 0xFF0000FFu)};
    green.subShapes = {Solid(Box(0, 20, 40, 40), 0xFF00FF00u)};
    d.items = {red, blue, green};
    d.right = 800;
    d.bottom = 800;
    VectorFrameDesc f;
    VectorCommandDesc mask, clipped, after;
    mask.item = 1;
    mask.depth = 2;
    mask.clipDepth = 5;
    clipped.item = 0;
    clipped.depth = 3;
    after.item = 2;
    after.depth = 6;
    f.commands = {mask, clipped, after};
    d.frames = {f};
    CSprite s;
    Load(s, d);
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        // The second pass clears colour only: the first must have left the stencil at 0.
        s.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_GE(Red(At(15, 15)), 0xFCu);
        EXPECT_EQ(At(40, 15), 0xFF000000u); // red outside the mask is clipped
        EXPECT_GE(Green(At(15, 35)), 0xFCu);
        EXPECT_GE(Green(At(40, 35)), 0xFCu); // depth 6 is not clipped
        for (int x = 10; x < 50; x += 3)
            for (int y = 10; y < 50; y += 3)
                EXPECT_EQ(Blue(At(x, y)), 0u) << x << "," << y; // the mask draws no colour
        Graphics::FlushBatch();
        Graphics::Clear(0xFF000000u, 1.0f, 0, 1);
    }
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_STENCIL), 0u);
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_COLOURWRITE), 15u);
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_STENCILFUNC), 8u);
}

TEST_F(VectorPixels, GradientAndBitmapFills)
{
    // A linear gradient black to white across 64 pixels (1280 twips): fill space -16384..16384.
    VectorSpriteDesc d;
    VectorItemDesc shape;
    shape.id = 7;
    VectorSubShapeDesc sub = Solid(Box(0, 0, 64, 10), 0);
    sub.fills[0].type = 2;
    sub.fills[0].stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
    sub.fills[0].mapping = {32768.0f / 1280.0f, 0, -16384, 0, 1, 0};
    shape.subShapes = {sub};
    // A 2 x 2 bitmap of raw pixels (kind 6), filled 20 pixels a texel.
    VectorItemDesc bitmap;
    bitmap.kind = 2;
    bitmap.id = 3;
    bitmap.bitmapKind = 6;
    bitmap.width = bitmap.height = 2;
    bitmap.partA = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    VectorItemDesc pictured;
    pictured.id = 8;
    VectorSubShapeDesc bits = Solid(Box(0, 0, 40, 40), 0);
    bits.fills[0].type = 3;
    bits.fills[0].bitmapKind = 6;
    bits.fills[0].bitmapId = 3;
    bits.fills[0].mapping = {1.0f / 400, 0, 0, 0, 1.0f / 400, 0};
    pictured.subShapes = {bits};
    d.items = {shape, bitmap, pictured};
    d.right = d.bottom = 1280;
    VectorFrameDesc f;
    VectorCommandDesc c;
    f.commands = {c};
    c.item = 2;
    c.placement.ty = 400; // 20 pixels down
    f.commands.push_back(c);
    d.frames = {f};
    CSprite s;
    Load(s, d);
    ASSERT_GE(s.vector->items[1].textureId, 0);
    EXPECT_EQ(s.vector->items[2].subShapes[0].fillDetails[0].bitmapItem, 1);
    GR_Texture_Set_Interpolation(false);
    s.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_LT(Red(At(1, 5)), 0x20u);
    EXPECT_NEAR(static_cast<int>(Red(At(32, 5))), 128, 16);
    EXPECT_GT(Red(At(62, 5)), 0xE0u);
    EXPECT_EQ(Green(At(32, 5)), Red(At(32, 5)));
    // The bitmap: red, green / blue, white quarters.
    EXPECT_GE(Red(At(5, 25)), 0xFCu);
    EXPECT_EQ(Green(At(5, 25)), 0u);
    EXPECT_GE(Green(At(35, 25)), 0xFCu);
    EXPECT_GE(Blue(At(5, 55)), 0xFCu);
    EXPECT_EQ(Red(At(5, 55)), 0u);
    EXPECT_EQ(At(35, 55) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(VectorPixels, ARadialGradientFallsOffFromItsCentre)
{
    // White at the centre to black at the radius, over a 64 x 64 square.
    VectorSpriteDesc d;
    VectorItemDesc shape;
    VectorSubShapeDesc sub = Solid(Box(0, 0, 64, 64), 0);
    sub.fills[0].type = 2;
    sub.fills[0].gradientKind = 1;
    sub.fills[0].stops = {{0, 0xFFFFFFFFu}, {255, 0xFF000000u}};
    sub.fills[0].mapping = {32768.0f / 1280.0f, 0, -16384, 0, 32768.0f / 1280.0f, -16384};
    shape.subShapes = {sub};
    d.items = {shape};
    d.right = d.bottom = 1280;
    VectorFrameDesc f;
    f.commands = {VectorCommandDesc{}};
    d.frames = {f};
    CSprite s;
    Load(s, d);
    s.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_GT(Red(At(42, 42)), 0xE0u);
    EXPECT_NEAR(static_cast<int>(Red(At(42 + 16, 42))), 128, 24);
    EXPECT_LT(Red(At(12, 12)), 0x10u);
    EXPECT_LT(Red(At(72, 42)), 0x20u);
}

TEST_F(VectorPixels, StretchedAndTiledDrawingHandOver)
{
    CSprite s;
    Load(s, VectorSprite_Polygon(Box(0, 0, 8, 8), 0xFFFF0000u, 8, 8, false), 4, 4);
    // Stretched ignores the origin: (10, 10) is the top-left corner, 20 x 10 pixels.
    s.DrawStretched(0, 10, 10, 20, 10, 0xFFFFFF, 1);
    EXPECT_GE(Red(At(29, 19)), 0xFCu);
    EXPECT_EQ(At(30, 19), 0xFF000000u);
    EXPECT_EQ(At(9, 10), 0xFF000000u);
    // Tiled covers the region both ways even without the tile flags: every pixel is red.
    GR_Draw_Clear(0x000000);
    s.DrawTiled(-1, 3, 3, 1, 1, false, false, 0, 0, SIZE, SIZE, 0xFFFFFF, 1);
    for (int x : {0, 7, 64, 127})
        for (int y : {0, 9, 100, 127})
            EXPECT_GE(Red(At(x, y)), 0xFCu) << x << "," << y;
    // A part draw of a vector sprite draws nothing.
    GR_Draw_Clear(0x000000);
    s.DrawPart(0, 0, 0, 8, 8, 20, 20, 1, 1, 0xFFFFFF, 1);
    EXPECT_EQ(At(22, 22), 0xFF000000u);
}
} // namespace
