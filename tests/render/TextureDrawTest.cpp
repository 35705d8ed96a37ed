// Textured quads: pixels on the OpenGL device, and the vertices the recording device was
// handed where the numbers show a fault better than pixels.
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/TextureDraw.h"
#include "render/TextureTable.h"
#include "host/Window.h"
#include "RenderTestSupport.h"
#include "support/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <vector>

namespace
{
// Window, viewport and view area share this size, so drawing coordinates and pixel coordinates
// agree.
constexpr int SIZE = 32;
constexpr uint32_t BLACK = 0xFF000000u, RED = 0xFFFF0000u, BLUE = 0xFF0000FFu;

// Has to match the 24-byte vertex the drawers write, since RecordedQuads::Draw copies the recorded
// bytes straight into it.
struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A raw-pixel texture of w x h, every pixel from the function.
template <typename F> int MakeTexture(int w, int h, F pixel)
{
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y) * w + x] = pixel(x, y);
    // The last argument is the size in bytes, four for each pixel. The returned id is what the
    // drawers take, and a page entry holds the same id as its page.
    return GR_Texture_Create(w, h, p.data(), static_cast<uint32_t>(p.size() * 4));
}

// The order is the stored rectangle on the page, the offset and size at which it is drawn, the
// size of the whole image, and the page. The casts are needed because an int variable in braces
// does not convert to int16_t without one.
TexturePageEntry Entry(int sx, int sy, int sw, int sh, int tx, int ty, int tw, int th, int bw, int bh,
                       int page)
{
    return {static_cast<int16_t>(sx), static_cast<int16_t>(sy),  static_cast<int16_t>(sw),
            static_cast<int16_t>(sh), static_cast<int16_t>(tx),  static_cast<int16_t>(ty),
            static_cast<int16_t>(tw), static_cast<int16_t>(th),  static_cast<int16_t>(bw),
            static_cast<int16_t>(bh), static_cast<int16_t>(page)};
}

class TexturedQuads : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "quad test", 0));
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
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        GR_Draw_Clear(0x000000);
    }
    void TearDown() override { GR_D3D_Finish_Frame(false); }
    uint32_t At(int x, int y)
    {
        // Quads are batched, so they have to be flushed before the pixels are read. The value for
        // a failed read is not opaque and so matches none of the colours expected here.
        Graphics::FlushBatch();
        std::vector<uint32_t> p = ReadBack(x, y, 1, 1);
        return p.empty() ? 0xDEADBEEFu : p[0];
    }
};

TEST_F(TexturedQuads, WholeTextureLandsOnItsPixelsWithTheDrawAlpha)
{
    // Red grows with x and green with y, so each texel has its own colour and a flipped or shifted
    // picture is noticed. The last texel, (3, 3), is 180 = 0xB4 in both.
    int id =
        MakeTexture(4, 4, [](int x, int y) { return 0xFF000000u | (x * 60u) << 16 | (y * 60u) << 8 | 0x20; });
    ASSERT_GE(id, 0);
    EXPECT_TRUE(GR_Texture_Draw(id, 5, 6));
    EXPECT_EQ(At(5, 6), 0xFF000020u);
    EXPECT_EQ(At(8, 9), 0xFFB4B420u);
    // Drawn at (5, 6), the picture ends at (8, 9). These probes lie one pixel beyond its right,
    // left and bottom edges.
    EXPECT_EQ(At(9, 6), BLACK);
    EXPECT_EQ(At(4, 6), BLACK);
    EXPECT_EQ(At(5, 10), BLACK);

    GR_Draw_Clear(0x000000);
    GR_Draw_Set_Alpha(0.5);
    GR_Texture_Draw(id, 0, 0);
    // The blue 0x20 at half alpha over black gives 0x10, with one step allowed for rounding.
    EXPECT_NEAR(static_cast<int>(At(0, 0) & 0xFF), 0x10, 1);
    EXPECT_FALSE(GR_Texture_Draw(id + 100, 0, 0));
    GR_Texture_Free(id);
}

TEST_F(TexturedQuads, PageEntryDrawsItsStoredPixelsAtTheTargetOffset)
{
    // Red fills exactly the stored rectangle and blue the rest of the page, so sampling outside
    // the rectangle would show as blue rather than as background.
    int page =
        MakeTexture(16, 16, [](int x, int y) { return x >= 4 && x < 8 && y >= 4 && y < 8 ? RED : BLUE; });
    TexturePageEntry e = Entry(4, 4, 4, 4, 2, 3, 4, 4, 8, 8, page);
    EXPECT_TRUE(GR_Texture_Draw_Page(&e, 10, 10));
    // The target offset (2, 3) is added to the position: 10 + 2 = 12 and 10 + 3 = 13, and four
    // pixels each way end at (15, 16). The black probes lie just outside each of the four sides.
    EXPECT_EQ(At(12, 13), RED);
    EXPECT_EQ(At(15, 16), RED);
    EXPECT_EQ(At(11, 13), BLACK);
    EXPECT_EQ(At(16, 13), BLACK);
    EXPECT_EQ(At(12, 12), BLACK);
    EXPECT_EQ(At(12, 17), BLACK);

    TexturePageEntry bad = Entry(0, 0, 4, 4, 0, 0, 4, 4, 4, 4, page + 50);
    EXPECT_FALSE(GR_Texture_Draw_Page(&bad, 0, 0));
    EXPECT_FALSE(GR_Texture_Draw_Page(nullptr, 0, 0));
    GR_Texture_Free(page);
}

TEST_F(TexturedQuads, RotatedQuadTurnsCounterClockwiseOnScreen)
{
    int id = MakeTexture(4, 2, [](int, int) { return RED; });
    // Four wide, two high, turned a quarter: two wide and four high, above the origin.
    GR_Texture_Draw_Ext(id, 0, 0, 16, 16, 1, 1, std::numbers::pi_v<float> / 2, 0xFFFFFF, 1);
    // The quad now covers (16, 12)-(18, 16): its width runs upwards from the origin and its height
    // to the right. A clockwise turn would have put it below y = 16.
    EXPECT_EQ(At(16, 12), RED);
    EXPECT_EQ(At(17, 15), RED);
    EXPECT_EQ(At(18, 13), BLACK);
    EXPECT_EQ(At(16, 16), BLACK);
    EXPECT_EQ(At(15, 13), BLACK);

    // The tint multiplies: script blue keeps only the blue of white.
    GR_Draw_Clear(0x000000);
    int white = MakeTexture(2, 2, [](int, int) { return 0xFFFFFFFFu; });
    // The origin is scaled along with the picture, so the left edge is at 4 - 1 * 2 = 2 and the
    // four pixels end before 6.
    GR_Texture_Draw_Ext(white, 1, 1, 4, 4, 2, 2, 0, 0xFF0000, 1);
    EXPECT_EQ(At(2, 2), BLUE);
    EXPECT_EQ(At(5, 5), BLUE);
    EXPECT_EQ(At(6, 6), BLACK);
    GR_Texture_Free(id);
    GR_Texture_Free(white);
}

TEST_F(TexturedQuads, PartOfATextureAndTilingCoverTheirPixels)
{
    int id = MakeTexture(4, 4, [](int x, int) { return x < 2 ? RED : BLUE; });
    // The part starts at x 2 of the texture, where the blue half begins. Red at (0, 0) would mean
    // the source offset was ignored.
    GR_Texture_Draw_Part(id, 2, 0, 2, 4, 0, 0, 1, 1, 0xFFFFFF, 1);
    EXPECT_EQ(At(0, 0), BLUE);
    EXPECT_EQ(At(1, 3), BLUE);
    EXPECT_EQ(At(2, 0), BLACK);

    GR_Draw_Clear(0x000000);
    GR_Texture_Draw_Tiled(id, 0, 0, 1, 0, 1, 1, true, true, 0, 0, SIZE, SIZE, 0xFFFFFF, 1);
    // One tile starts at x = 1, so the texel under pixel x is (x + 3) % 4: pixel 0 shows texel 3,
    // blue, and pixel 1 shows texel 0, red. The probes sit near both edges, where a missing tile
    // would leave black.
    for (int x : {0, 1, 2, 4, 5, 29, 30, 31})
        EXPECT_EQ(At(x, 7), (x + 3) % 4 < 2 ? RED : BLUE) << x;
    EXPECT_EQ(At(31, 31), BLUE);
    GR_Texture_Free(id);
}

// The same drawers on the recording device, where each draw's vertices are kept.
class RecordedQuads : public ::testing::Test
{
  protected:
    CRecordingDevice device;
    // The device that was active before the test, put back in TearDown because the recording
    // device is a member and goes away with the fixture.
    CDevice* previous = nullptr;
    int page = -1;
    void SetUp() override
    {
        RenderStateCache::Init();
        GR_DrawState_Reset();
        // Installed before GR_D3D_Init, so that the set-up and the page texture are made on the
        // recording device.
        previous = Graphics_SetDevice(&device);
        GR_D3D_Init(64, 64, 0);
        GR_D3D_Start_Frame();
        page = MakeTexture(64, 64, [](int, int) { return 0xFFFFFFFFu; });
        // Drops what the set-up recorded, so that index 0 of drawn is the test's own first draw.
        device.Forget();
    }
    void TearDown() override
    {
        GR_D3D_Finish_Frame(false);
        // The texture is released and the graphics shut down while the recording device is still
        // installed, since that is the device they were made on.
        GR_Texture_Free_All();
        GR_D3D_Finish();
        Graphics_SetDevice(previous);
        GR_DrawState_Reset();
    }
    std::vector<Vertex> Draw(size_t index)
    {
        std::vector<Vertex> out;
        // An index past the recorded draws gives an empty list instead of reading beyond the
        // vector.
        if (index >= device.drawn.size()) return out;
        const std::vector<uint8_t>& b = device.drawn[index];
        out.resize(b.size() / sizeof(Vertex));
        std::memcpy(out.data(), b.data(), out.size() * sizeof(Vertex));
        return out;
    }
    std::vector<int> Ids(const std::vector<Vertex>& v)
    {
        std::vector<int> out;
        // A corner id is spread over two colour bits: the lowest bit of red, bit 16, counts 2 and
        // the lowest bit of blue counts 1. An unmarked white vertex has both set and so reads as
        // 3.
        for (const Vertex& x : v)
            out.push_back(static_cast<int>((x.colour >> 15 & 2) | (x.colour & 1)));
        return out;
    }
};

TEST_F(RecordedQuads, PageQuadsOfOnePageShareOneDrawAndFansDrawAlone)
{
    TexturePageEntry e = Entry(0, 0, 8, 8, 0, 0, 8, 8, 8, 8, page);
    GR_Texture_Draw_Page(&e, 0, 0);
    GR_Texture_Draw_Page_Ext(&e, 0, 0, 10, 0, 1, 1, 0, 0xFFFFFF, 1);
    GR_Texture_Draw_Page_Part(&e, 0, 0, 4, 4, 20, 0, 1, 1, 0xFFFFFF, 1);
    GR_Texture_Draw_Part(page, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1);
    GR_Texture_Draw_General(page, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1);
    Graphics::FlushBatch();
    // All five calls use the same texture, so a change of texture cannot be what splits them. The
    // three page quads make up the first draw, and the part and the general quad follow with one
    // each.
    ASSERT_EQ(device.drawn.size(), 3u);
    EXPECT_EQ(Draw(0).size(), 12u); // four vertices a quad
    EXPECT_EQ(Draw(1).size(), 4u);
    EXPECT_EQ(Draw(2).size(), 4u);
}

TEST_F(RecordedQuads, SmallAnglesTakeTheUnrotatedPath)
{
    int id = MakeTexture(10, 10, [](int, int) { return 0xFFFFFFFFu; });
    // Each drawer has its own threshold. Here 0.0009 counts as no turn, and for the general form
    // below 0.009 still does while 0.02 does not.
    GR_Texture_Draw_Ext(id, 0, 0, 0.5f, 0.5f, 1, 1, 0.0009f, 0xFFFFFF, 1);
    GR_Texture_Draw_General(id, 0, 0, 10, 10, 0.5f, 0.5f, 1, 1, 0.009f, 0, 0, 0, 0, 1);
    GR_Texture_Draw_General(id, 0, 0, 10, 10, 0.5f, 0.5f, 1, 1, 0.02f, 0, 0, 0, 0, 1);
    Graphics::FlushBatch();
    ASSERT_EQ(device.drawn.size(), 3u);
    std::vector<Vertex> ext = Draw(0), general = Draw(1), turned = Draw(2);
    // Vertex 1 is the top-right corner, 0.5 + 10 = 10.5. The comparison is exact on purpose: even
    // a turn of 0.0009 over ten pixels would move its y by about 0.009.
    EXPECT_EQ(ext[1].x, 10.5f);
    EXPECT_EQ(ext[1].y, 0.5f);
    EXPECT_EQ(general[1].x, 10.5f);
    EXPECT_EQ(general[1].y, 0.5f);
    EXPECT_NE(turned[1].y, 0.5f);
}

TEST_F(RecordedQuads, PartOfATrimmedEntryIsClippedToItsStoredPixels)
{
    // Stored pixels from x 4 of the image, 8 wide; the part asks for 16 from 0 at scale 2.
    TexturePageEntry e = Entry(0, 0, 8, 8, 4, 0, 8, 8, 16, 8, page);
    GR_Texture_Draw_Page_Part(&e, 0, 0, 16, 8, 100, 50, 2, 1, 0xFFFFFF, 1);
    Graphics::FlushBatch();
    std::vector<Vertex> v = Draw(0);
    ASSERT_EQ(v.size(), 4u);
    // The stored pixels span 4 to 12 of the image, so at scale 2 they run from 100 + 8 = 108 to
    // 100 + 24 = 124. The texture coordinates cover all 8 stored pixels of the 64-wide page.
    EXPECT_EQ(v[0].x, 108.0f);
    EXPECT_EQ(v[1].x, 124.0f);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[1].u, 8.0f / 64.0f);
}

TEST_F(RecordedQuads, CornerIdsMarkPageQuadsOnly)
{
    CornerIdSwitch = true;
    TexturePageEntry e = Entry(0, 0, 8, 8, 0, 0, 8, 8, 8, 8, page);
    GR_Texture_Draw_Page_Ext(&e, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    GR_Texture_Draw_Ext(page, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    GR_Texture_Draw_Page_Tiled(&e, 0, 0, 0, 0, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1);
    Graphics::FlushBatch();
    ASSERT_EQ(device.drawn.size(), 1u); // one page: one run
    std::vector<Vertex> both = Draw(0);
    // A lower bound, because the tiled call may add further tiles. Only its first quad, vertices 8
    // to 11, is looked at.
    ASSERT_GE(both.size(), 12u);
    EXPECT_EQ(Ids(std::vector<Vertex>(both.begin(), both.begin() + 4)), (std::vector<int>{0, 1, 2, 3}));
    // The quad of the bare texture keeps its plain white, which decodes as 3 at every corner.
    EXPECT_EQ(Ids(std::vector<Vertex>(both.begin() + 4, both.begin() + 8)), (std::vector<int>{3, 3, 3, 3}));
    // A tile numbers its corners from the bottom-left, in its own vertex order.
    EXPECT_EQ(Ids(std::vector<Vertex>(both.begin() + 8, both.begin() + 12)), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(RecordedQuads, TiledTexturesStartOneStepBeforeTheRegion)
{
    GR_Texture_Draw_Tiled(page, 0, 0, 10, 0, 1, 1, true, false, 0, 0, 100, 100, 0xFFFFFF, 1);
    Graphics::FlushBatch();
    // The start is moved back by one width, 10 - 64 = -54, so that the strip left of x = 10 is
    // covered. The next column after 74 would be 138, beyond the region's 100.
    ASSERT_EQ(device.drawn.size(), 3u); // columns -54, 10 and 74; one row
    EXPECT_EQ(Draw(0)[0].x, -54.0f);
    EXPECT_EQ(Draw(2)[0].x, 74.0f);
    // At this scale a tile would be 64 * 0.01 = 0.64 pixels wide, and the call is expected to
    // refuse it.
    EXPECT_FALSE(GR_Texture_Draw_Tiled(page, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 10, 10, 0xFFFFFF, 1));
}

TEST_F(RecordedQuads, PageTilesGoInAllocationsOfWholeRows)
{
    TexturePageEntry e = Entry(0, 0, 1, 1, 0, 0, 1, 1, 1, 1, page);
    // 100 tiles across and 200 rows over these bounds.
    ViewBounds saved = VisibleArea;
    VisibleArea = {0, 0, 98, 198};
    GR_Texture_Draw_Page_Tiled(&e, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1);
    Graphics::FlushBatch();
    // Put back before the assertions, because a fatal one leaves the test at once and the changed
    // bounds would carry over into later tests.
    VisibleArea = saved;
    ASSERT_EQ(device.drawn.size(), 2u);
    // 163 rows make 65200 vertices. One more row would make 65600, past what 16 bits can count, so
    // the remaining 37 rows go into a second allocation.
    EXPECT_EQ(Draw(0).size(), 163u * 400u); // 163 rows of 100 quads fill an allocation
    EXPECT_EQ(Draw(1).size(), 37u * 400u);

    device.Forget();
    TexturePageEntry once = Entry(0, 0, 1, 1, 0, 0, 1, 1, 1, 1, page);
    // With both tiling flags off, the same drawer puts out a single quad.
    GR_Texture_Draw_Page_Tiled(&once, 0, 0, 5, 5, 1, 1, false, false, 0, 0, 0, 0, 0xFFFFFF, 1);
    Graphics::FlushBatch();
    ASSERT_EQ(device.drawn.size(), 1u);
    EXPECT_EQ(Draw(0).size(), 4u);
}

TEST_F(RecordedQuads, EmptyEntriesAreDrawnAsThePartsSay)
{
    TexturePageEntry e = Entry(0, 0, 8, 8, 2, 3, 0, 0, 8, 8, page);
    GR_Texture_Draw_Page(&e, 0, 0);
    // The drawer corrects a zero target size in the caller's own entry, so the entry stays changed
    // after the call.
    EXPECT_EQ(e.targetWidth, 1);
    EXPECT_EQ(e.targetHeight, 1);
    int empty = GR_Texture_Register(nullptr, 0, 0);
    GR_Texture_Draw_Ext(empty, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    // Registered without pixels at 0 x 0, the texture gets a size of 8 x 8 when it is drawn, and
    // the stored inverse follows: 1 / 8 = 0.125.
    EXPECT_EQ(GR_Texture_Entry(empty)->width, 8);
    EXPECT_EQ(GR_Texture_Entry(empty)->inverseWidth, 0.125f);
    Graphics::FlushBatch();
    // Two draws: the page's, and the empty id's, which has no device texture.
    ASSERT_EQ(device.drawn.size(), 2u);
    // Vertex 2 is the corner opposite the first one, so it shows the full width and the end of the
    // texture.
    EXPECT_EQ(Draw(1)[2].x, 8.0f);
    EXPECT_EQ(Draw(1)[2].u, 1.0f);
}
} // namespace
