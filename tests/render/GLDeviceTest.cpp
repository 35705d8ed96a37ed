// The renderer on the OpenGL device (offscreen driver), tested by the pixels it leaves.
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"
#include "host/Window.h"
#include "render/Device.h"
#include "render/Graphics.h"
#include "render/ImageCodec.h"
#include "render/RenderState.h"
#include "render/Texture.h"
#include "render/TextureTable.h"
#include "RenderTestSupport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

std::vector<uint32_t> ReadBack(int x, int y, int w, int h)
{
    int rw = w, rh = h;
    uint32_t* p =
        Graphics::ReadScreenPixels(Display.backBufferWidth, Display.backBufferHeight, x, y, &rw, &rh);
    if (p == nullptr) return {};
    std::vector<uint32_t> out(p, p + static_cast<size_t>(rw) * rh);
    MemoryManager::Free(p);
    return out;
}

namespace
{
constexpr int SIZE = 32;

class GLRender : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "render test", 0));
        ASSERT_TRUE(GR_D3D_Init(SIZE, SIZE, 0));
        ASSERT_STREQ(Graphics_Device()->Name(), "OpenGL");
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
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        GR_Draw_Clear(0x000000);
    }
    void TearDown() override { GR_D3D_Finish_Frame(false); }
    uint32_t At(int x, int y)
    {
        std::vector<uint32_t> p = ReadBack(x, y, 1, 1);
        return p.empty() ? 0xDEADBEEFu : p[0];
    }
};

TEST_F(GLRender, ClearTouchesOnlyTheViewportAndIgnoresWriteMasks)
{
    GR_Draw_Clear(0x0000FF); // script red
    GR_D3D_Set_Viewport(4, 8, 10, 6);
    GR_Draw_Set_Colour_Write_Enable(false, false, false, false);
    GR_Draw_Clear(0x00FF00);
    GR_Draw_Set_Colour_Write_Enable(true, true, true, true);
    EXPECT_EQ(At(4, 8), 0xFF00FF00u);
    EXPECT_EQ(At(13, 13), 0xFF00FF00u);
    EXPECT_EQ(At(3, 8), 0xFFFF0000u);
    EXPECT_EQ(At(4, 7), 0xFFFF0000u);
    EXPECT_EQ(At(14, 13), 0xFFFF0000u);
    EXPECT_EQ(At(13, 14), 0xFFFF0000u);
}

// Drawing stops at the viewport's edges, whether a shape reaches just past them or far
// beyond, on even and odd port sizes, on the back buffer and on a target.
TEST_F(GLRender, DrawingStopsAtTheViewportsEdges)
{
    int id = GR_Texture_Create_Blank(SIZE, SIZE, true);
    ASSERT_GE(id, 0);
    TextureRecord* target = GR_Texture_Get(id);
    struct Port
    {
        int x, y, w, h;
    };
    const Port ports[] = {{4, 8, 10, 6}, {3, 5, 9, 7}, {0, 0, SIZE, SIZE}, {20, 1, 12, 30}};
    for (bool onTarget : {false, true})
        for (const Port& p : ports)
            for (float reach : {3.0f, 1000.0f})
            {
                SCOPED_TRACE(testing::Message() << "target " << onTarget << " port " << p.x << "," << p.y
                                                << " " << p.w << "x" << p.h << " reach " << reach);
                if (onTarget)
                {
                    ASSERT_TRUE(Graphics::PushRenderTargets());
                    ASSERT_TRUE(Graphics::SetRenderTarget(0, target));
                }
                GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
                GR_Draw_Clear(0x000000);
                GR_D3D_Set_Viewport(p.x, p.y, p.w, p.h);
                GR_D3D_Set_View_Area(0, 0, static_cast<float>(p.w), static_cast<float>(p.h), 0);
                DrawRect(-reach, -reach, p.w + reach, p.h + reach, 0xFF00FF00u);
                Graphics::FlushBatch();
                std::vector<uint32_t> px = ReadBack(0, 0, SIZE, SIZE);
                if (onTarget)
                {
                    ASSERT_TRUE(Graphics::PopRenderTargets());
                }
                GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
                GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
                ASSERT_EQ(px.size(), size_t(SIZE * SIZE));
                // Pixels that differ from what the port makes them: green inside, the clear outside.
                int wrongInside = 0, wrongOutside = 0;
                for (int y = 0; y < SIZE; ++y)
                    for (int x = 0; x < SIZE; ++x)
                    {
                        const bool in = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
                        if (px[size_t(y) * SIZE + x] != (in ? 0xFF00FF00u : 0xFF000000u))
                            ++(in ? wrongInside : wrongOutside);
                    }
                EXPECT_EQ(wrongInside, 0);
                EXPECT_EQ(wrongOutside, 0);
            }
    GR_Texture_Free(id);
}

// One batch of more quads than the device sends in one draw call: every pixel gets its own
// one-pixel quad and colour, so a later draw call that restarted at the first quad, or
// skipped one, leaves a pixel with the wrong colour.
TEST_F(GLRender, ABatchOfManyQuadsDrawsEveryQuadOnce)
{
    struct V
    {
        float x, y, z;
        uint32_t c;
    };
    V* v = static_cast<V*>(Graphics::AllocVerts(DPRIM_QUADLIST, nullptr, 16, SIZE * SIZE * 4));
    ASSERT_NE(v, nullptr);
    const int before = Graphics::DrawCallCount;
    for (int i = 0; i < SIZE * SIZE; ++i)
    {
        const float x = static_cast<float>(i % SIZE), y = static_cast<float>(i / SIZE);
        const uint32_t c = 0xFF000000u | ((static_cast<uint32_t>(i + 1) * 0x010307u) & 0xFFFFFFu);
        const V q[4] = {{x, y, 0, c}, {x + 1, y, 0, c}, {x + 1, y + 1, 0, c}, {x, y + 1, 0, c}};
        std::memcpy(v + i * 4, q, sizeof q);
    }
    Graphics::FlushBatch();
    EXPECT_EQ(Graphics::DrawCallCount - before, 1); // one batch, however the device splits it
    std::vector<uint32_t> px = ReadBack(0, 0, SIZE, SIZE);
    ASSERT_EQ(px.size(), size_t(SIZE * SIZE));
    int wrong = 0;
    for (int i = 0; i < SIZE * SIZE; ++i)
        if (px[size_t(i)] != (0xFF000000u | ((static_cast<uint32_t>(i + 1) * 0x010307u) & 0xFFFFFFu)))
            ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST_F(GLRender, RectangleAtIntegerCoordinatesCoversExactlyItsPixels)
{
    DrawRect(2, 3, 6, 9, 0xFF0000FFu);
    Graphics::FlushBatch();
    EXPECT_EQ(At(2, 3), 0xFF0000FFu);
    EXPECT_EQ(At(5, 8), 0xFF0000FFu);
    EXPECT_EQ(At(1, 3), 0xFF000000u);
    EXPECT_EQ(At(6, 3), 0xFF000000u);
    EXPECT_EQ(At(2, 2), 0xFF000000u);
    EXPECT_EQ(At(2, 9), 0xFF000000u);
}

TEST_F(GLRender, BlendFactorsOnKnownColours)
{
    struct Case
    {
        const char* name;
        int source, destination;
        uint32_t expected; // a half-transparent 0x80 red over opaque 0x404040 grey
    } cases[] = {
        {"normal", 5, 6, 0xFFA02020u},
        {"add", 5, 2, 0xFFC04040u},
        {"zero one", 1, 2, 0xFF404040u},
        {"both source alpha", 12, 1, 0xFFA02020u},
        {"both inverse source alpha", 13, 1, 0xFF9F2020u},
    };
    for (const Case& c : cases)
    {
        GR_Draw_Clear(0x404040);
        GR_Draw_Set_Blend_Mode_Ext(c.source, c.destination);
        DrawRect(0, 0, 4, 4, 0x80FF0000u);
        Graphics::FlushBatch();
        uint32_t got = At(1, 1) | 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                        static_cast<int>((c.expected >> shift) & 0xFF), 1)
                << c.name;
    }
    GR_Draw_Set_Blend_Mode(0);
}

TEST_F(GLRender, AlphaTestKeepsOnlyPixelsThatPass)
{
    GR_Draw_Set_Alpha_Test(true);
    GR_Draw_Set_Alpha_Test_Ref(0x80);
    GR_Draw_Set_Alpha_Test_Func(5); // greater
    DrawRect(0, 0, 4, 4, 0x40FFFFFFu);
    DrawRect(8, 0, 12, 4, 0xC0FFFFFFu);
    Graphics::FlushBatch();
    EXPECT_EQ(At(1, 1), 0xFF000000u);
    EXPECT_NE(At(9, 1), 0xFF000000u);
    GR_Draw_Set_Alpha_Test(false);
    GR_Draw_Set_Alpha_Test_Func(5);
}

TEST_F(GLRender, CullingDropsTrianglesTurningTheWayItCulls)
{
    struct V
    {
        float x, y, z;
        uint32_t c;
    };
    GR_3D_Set_Culling(true); // culls what turns counter-clockwise on screen
    V* v = static_cast<V*>(Graphics::AllocVerts(4, nullptr, 16, 6));
    const V tris[6] = {
        {0, 0, 0, 0xFFFFFFFFu},  {8, 0, 0, 0xFFFFFFFFu},  {0, 8, 0, 0xFFFFFFFFu},   // clockwise
        {16, 0, 0, 0xFFFFFFFFu}, {16, 8, 0, 0xFFFFFFFFu}, {24, 0, 0, 0xFFFFFFFFu}}; // counter-clockwise
    std::memcpy(v, tris, sizeof tris);
    Graphics::FlushBatch();
    GR_3D_Set_Culling(false);
    EXPECT_EQ(At(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(17, 1), 0xFF000000u);
}

TEST_F(GLRender, TextureFromADecodedPngReadsBackByteForByte)
{
    ScratchFolder folder;
    const int w = 5, h = 3;
    uint8_t rgba[w * h * 4];
    for (int i = 0; i < w * h * 4; ++i)
        rgba[i] = static_cast<uint8_t>(i * 37 + 11);
    for (int i = 3; i < w * h * 4; i += 4)
        rgba[i] = 0xFF; // opaque, so blending keeps the colours
    std::string path = folder / "page.png";
    ASSERT_TRUE(PNG_WriteFile(path.c_str(), rgba, w, h));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int id = GR_Texture_Create_From_Page(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0);
    ASSERT_TRUE(GR_Texture_Exists(id));
    ASSERT_NE(GR_Texture_Get(id), nullptr);
    EXPECT_EQ(GR_Texture_Get_Width(id), 1.0f);
    GR_Texture_Set_Interpolation(false);
    DrawTexturedRect(GR_Texture_Get(id), 0, 0, w, h, 1, 1);
    Graphics::FlushBatch();
    std::vector<uint32_t> got = ReadBack(0, 0, w, h);
    ASSERT_EQ(got.size(), static_cast<size_t>(w * h));
    for (int i = 0; i < w * h; ++i)
    {
        uint32_t expected =
            0xFF000000u | (uint32_t(rgba[i * 4]) << 16) | (uint32_t(rgba[i * 4 + 1]) << 8) | rgba[i * 4 + 2];
        EXPECT_EQ(got[static_cast<size_t>(i)], expected) << i;
    }
    GR_Texture_Free(id);
}

// A picture replaces an older file of its name only as a whole, and a write that cannot
// finish leaves the old file and no stray files behind.
TEST(PngWriter, ReplacesTheTargetOnlyWhenComplete)
{
    ScratchFolder folder;
    const uint8_t red[4] = {0xFF, 0, 0, 0xFF};
    std::string path = folder / "shot.png";
    {
        std::ofstream old(path, std::ios::binary);
        old << "an older picture";
    }
    ASSERT_TRUE(PNG_WriteFile(path.c_str(), red, 1, 1));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    uint32_t* p = Image_Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(p[0], 0xFFFF0000u);
    MemoryManager::Free(p);

    // A folder in the target's place cannot be replaced by a file.
    std::string blocked = folder / "blocked.png";
    std::filesystem::create_directory(blocked);
    std::filesystem::path inside = std::filesystem::path(blocked) / "keep.txt";
    std::ofstream(inside) << "kept";
    EXPECT_FALSE(PNG_WriteFile(blocked.c_str(), red, 1, 1));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_TRUE(std::filesystem::exists(inside));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
    {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2) << "only shot.png and the folder";
}

TEST_F(GLRender, RenderTargetsSwitchAndRestoreTheBackBuffer)
{
    int id = GR_Texture_Create_Blank(8, 8, true);
    ASSERT_GE(id, 0);
    TextureRecord* t = GR_Texture_Get(id);
    ASSERT_TRUE(Graphics::PushRenderTargets());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, t));
    GR_D3D_Set_Viewport(0, 0, 8, 8);
    GR_D3D_Set_View_Area(0, 0, 8, 8, 0);
    GR_Draw_Clear(0xFF0000); // blue
    DrawRect(0, 0, 2, 2, 0xFFFFFF00u);
    ASSERT_TRUE(Graphics::PopRenderTargets());
    GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
    GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
    EXPECT_EQ(At(5, 5), 0xFF000000u); // the back buffer kept its clear
    uint32_t* p = Graphics::ReadTexturePixels(t, 0, 0, 8, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0xFFFFFF00u);
    EXPECT_EQ(p[5 * 8 + 5], 0xFF0000FFu);
    MemoryManager::Free(p);
    // Drawn as a texture onto the back buffer.
    DrawTexturedRect(t, 10, 10, 18, 18, 1, 1);
    Graphics::FlushBatch();
    EXPECT_EQ(At(10, 10), 0xFFFFFF00u);
    EXPECT_EQ(At(15, 15), 0xFF0000FFu);
    GR_Texture_Free(id);
}

TEST_F(GLRender, ReadBackOfARegionIsClippedToTheTarget)
{
    DrawRect(0, 0, 1, 1, 0xFF112233u);
    DrawRect(31, 31, 32, 32, 0xFF445566u);
    Graphics::FlushBatch();
    int w = 10, h = 10;
    uint32_t* p = Graphics::ReadScreenPixels(SIZE, SIZE, 26, 26, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(p[5 * 6 + 5], 0xFF445566u);
    MemoryManager::Free(p);
    w = h = 4;
    p = Graphics::ReadScreenPixels(SIZE, SIZE, -5, -5, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0xFF112233u);
    MemoryManager::Free(p);
    EXPECT_EQ(GR_D3D_Get_Pixel(0, 0), 0xFF332211u);
}

TEST_F(GLRender, ScreenSaveWritesAPngOfTheFrame)
{
    ScratchFolder folder;
    LoadSave_SetSaveDirectory(folder.Path().c_str());
    DrawRect(0, 0, 16, 32, 0xFF804020u);
    DrawRect(16, 0, 32, 32, 0x80FFFFFFu); // saved opaque
    Graphics::FlushBatch();
    std::vector<uint32_t> frame = ReadBack(0, 0, SIZE, SIZE);
    ASSERT_TRUE(GR_Screen_Save("shot.png"));
    std::ifstream in(folder / "shot.png", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    uint32_t* png = PNG_Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &w, &h, false);
    ASSERT_NE(png, nullptr);
    ASSERT_EQ(w, SIZE);
    ASSERT_EQ(h, SIZE);
    for (size_t i = 0; i < frame.size(); ++i)
        ASSERT_EQ(png[i], frame[i] | 0xFF000000u) << i;
    PNG_Release();
    EXPECT_TRUE(GR_Screen_Save_Part("part.png", -10, 0, 20, 5));
}
} // namespace

// Batching: quads of one texture join one draw, and a texture switch, a target switch or a
// blend change between quads ends the run without reordering what lands on the target.
TEST_F(GLRender, BatchesKeepTheDrawOrderAcrossTextureTargetAndBlendSwitches)
{
    const uint32_t redPixels[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    const uint32_t greenPixels[4] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    const uint32_t halfRedPixels[4] = {0x80FF0000u, 0x80FF0000u, 0x80FF0000u, 0x80FF0000u};
    TextureRecord* red = Graphics::TextureCreateFromPixels(redPixels, 2, 2);
    TextureRecord* green = Graphics::TextureCreateFromPixels(greenPixels, 2, 2);
    TextureRecord* halfRed = Graphics::TextureCreateFromPixels(halfRedPixels, 2, 2);
    ASSERT_TRUE(red != nullptr && green != nullptr && halfRed != nullptr);

    // Two textures alternating: each later quad covers the left half of the one before.
    Graphics::FlushBatch();
    int before = Graphics::DrawCallCount;
    DrawTexturedRect(red, 0, 0, 8, 4, 1, 1);
    DrawTexturedRect(green, 4, 0, 12, 4, 1, 1);
    DrawTexturedRect(red, 8, 0, 16, 4, 1, 1);
    DrawTexturedRect(green, 12, 0, 20, 4, 1, 1);
    Graphics::FlushBatch();
    EXPECT_EQ(Graphics::DrawCallCount - before, 4);
    EXPECT_EQ(At(2, 1), 0xFFFF0000u);
    EXPECT_EQ(At(6, 1), 0xFF00FF00u);
    EXPECT_EQ(At(10, 1), 0xFFFF0000u);
    EXPECT_EQ(At(18, 1), 0xFF00FF00u);

    // One texture throughout: a single draw, the last quad on top.
    before = Graphics::DrawCallCount;
    DrawTexturedRect(green, 0, 5, 8, 9, 1, 1);
    DrawTexturedRect(green, 8, 5, 16, 9, 1, 1);
    DrawTexturedRect(green, 16, 5, 24, 9, 1, 1);
    Graphics::FlushBatch();
    EXPECT_EQ(Graphics::DrawCallCount - before, 1);
    EXPECT_EQ(At(1, 6), 0xFF00FF00u);
    EXPECT_EQ(At(23, 8), 0xFF00FF00u);
    EXPECT_EQ(At(24, 8), 0xFF000000u);

    // A surface set as the target between quads of one texture: each quad lands on the
    // target that was current when it was drawn.
    int surface = GR_Texture_Create_Blank(8, 8, true);
    ASSERT_GE(surface, 0);
    TextureRecord* s = GR_Texture_Get(surface);
    DrawTexturedRect(red, 0, 10, 4, 14, 1, 1);
    ASSERT_TRUE(Graphics::PushRenderTargets());
    ASSERT_TRUE(Graphics::SetRenderTarget(0, s));
    GR_D3D_Set_Viewport(0, 0, 8, 8);
    GR_D3D_Set_View_Area(0, 0, 8, 8, 0);
    GR_Draw_Clear(0x000000);
    DrawTexturedRect(red, 4, 4, 8, 8, 1, 1);
    ASSERT_TRUE(Graphics::PopRenderTargets());
    GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
    GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
    DrawTexturedRect(red, 4, 10, 8, 14, 1, 1);
    Graphics::FlushBatch();
    EXPECT_EQ(At(1, 11), 0xFFFF0000u);
    EXPECT_EQ(At(5, 11), 0xFFFF0000u);
    uint32_t* p = Graphics::ReadTexturePixels(s, 0, 0, 8, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[1 * 8 + 1], 0xFF000000u); // the back buffer's first quad did not land here
    EXPECT_EQ(p[5 * 8 + 5], 0xFFFF0000u);
    MemoryManager::Free(p);

    // A blend change between quads of one texture: half-transparent red normally (0x80),
    // then added (0x80 more where it overlaps the first; joined as normal, 0xBF).
    GR_Draw_Clear(0x000000);
    DrawTexturedRect(halfRed, 0, 16, 8, 20, 1, 1);
    GR_Draw_Set_Blend_Mode(1);
    DrawTexturedRect(halfRed, 4, 16, 12, 20, 1, 1);
    GR_Draw_Set_Blend_Mode(0);
    Graphics::FlushBatch();
    EXPECT_NEAR(static_cast<int>((At(2, 17) >> 16) & 0xFF), 0x80, 1);
    EXPECT_NEAR(static_cast<int>((At(6, 17) >> 16) & 0xFF), 0xFF, 1);
    EXPECT_NEAR(static_cast<int>((At(10, 17) >> 16) & 0xFF), 0x80, 1);

    GR_Texture_Free(surface);
    Graphics::FreeTexture(red);
    Graphics::FreeTexture(green);
    Graphics::FreeTexture(halfRed);
}

// Headless, the back buffer starts as the window's own framebuffer, which has no depth buffer
// of ours: the first draw that tests depth moves it into a texture, keeping its pixels the
// right way up, and the test then works there as on any target.
TEST_F(GLRender, DepthOnTheBackBufferKeepsWhatWasDrawnBefore)
{
    struct V
    {
        float x, y, z;
        uint32_t c;
    };
    auto quad = [](float x1, float y1, float x2, float y2, float z, uint32_t argb)
    {
        V* v = static_cast<V*>(Graphics::AllocVerts(4, nullptr, 16, 6));
        const V q[6] = {{x1, y1, z, argb}, {x2, y1, z, argb}, {x1, y2, z, argb},
                        {x2, y1, z, argb}, {x2, y2, z, argb}, {x1, y2, z, argb}};
        std::memcpy(v, q, sizeof q);
    };
    GR_D3D_Set_Viewport(0, 0, SIZE / 2, SIZE / 2);
    Graphics::Clear(0xFF0000FFu, 1.0f, 0, 1); // the top-left quarter red (script colour order)
    GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
    RenderStateCache::SetRenderState(ERS_ZENABLE, 1);
    quad(16, 16, 32, 32, -100, 0xFF00FF00u); // near
    quad(16, 16, 32, 32, 100, 0xFF0000FFu);  // far: hidden
    Graphics::FlushBatch();
    RenderStateCache::SetRenderState(ERS_ZENABLE, 0);
    EXPECT_EQ(At(2, 2), 0xFFFF0000u);
    EXPECT_EQ(At(2, 29), 0xFF000000u);
    EXPECT_EQ(At(29, 2), 0xFF000000u);
    EXPECT_EQ(At(29, 29), 0xFF00FF00u);
}

// A target's depth-stencil buffer is made when a draw first tests depth; until then the
// clears it was given still decide what that draw passes.
TEST_F(GLRender, DepthTestOnATargetSeesTheClearsMadeBeforeItsDepthBufferExisted)
{
    struct V
    {
        float x, y, z;
        uint32_t c;
    };
    auto quad = [](float x1, float y1, float x2, float y2, float z, uint32_t argb)
    {
        V* v = static_cast<V*>(Graphics::AllocVerts(4, nullptr, 16, 6));
        const V q[6] = {{x1, y1, z, argb}, {x2, y1, z, argb}, {x1, y2, z, argb},
                        {x2, y1, z, argb}, {x2, y2, z, argb}, {x1, y2, z, argb}};
        std::memcpy(v, q, sizeof q);
    };
    for (bool wholeClear : {true, false})
    {
        int id = GR_Texture_Create_Blank(8, 8, true);
        ASSERT_GE(id, 0);
        TextureRecord* t = GR_Texture_Get(id);
        ASSERT_TRUE(Graphics::PushRenderTargets());
        ASSERT_TRUE(Graphics::SetRenderTarget(0, t));
        GR_D3D_Set_Viewport(0, 0, 8, 8);
        GR_D3D_Set_View_Area(0, 0, 8, 8, 0);
        if (wholeClear)
            GR_Draw_Clear(0x000000); // colour, depth and stencil of the whole target
        else
        {
            Graphics::Clear(0xFF000000u, 1.0f, 0, 1);
            GR_D3D_Set_Viewport(0, 0, 4, 8);
            Graphics::Clear(0, 1.0f, 0, 2); // depth of the left half only
            GR_D3D_Set_Viewport(0, 0, 8, 8);
        }
        RenderStateCache::SetRenderState(ERS_ZENABLE, 1);
        quad(0, 0, 8, 4, -100, 0xFF00FF00u); // near
        quad(0, 0, 8, 8, 100, 0xFFFF0000u);  // far: hidden where the near one is
        Graphics::FlushBatch();
        RenderStateCache::SetRenderState(ERS_ZENABLE, 0);
        ASSERT_TRUE(Graphics::PopRenderTargets());
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        uint32_t* p = Graphics::ReadTexturePixels(t, 0, 0, 8, 8);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[1 * 8 + 1], 0xFF00FF00u) << wholeClear;
        EXPECT_EQ(p[6 * 8 + 1], 0xFFFF0000u) << wholeClear;
        // Never cleared, the right half starts at the nearest depth and hides both.
        EXPECT_EQ(p[1 * 8 + 6], wholeClear ? 0xFF00FF00u : 0xFF000000u) << wholeClear;
        EXPECT_EQ(p[6 * 8 + 6], wholeClear ? 0xFFFF0000u : 0xFF000000u) << wholeClear;
        MemoryManager::Free(p);
        GR_Texture_Free(id);
    }
}
