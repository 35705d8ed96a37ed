// Text drawing: pixels of a package font and of a TrueType font read back on the OpenGL
// device (alignments, two lines, rotation, gradients), and the glyph cache's cells, reuse
// and clipping.
#include "FontTestSupport.h"

#include "assets/Font.h"
#include "assets/FontTable.h"
#include "assets/GlyphCache.h"
#include "assets/TextLayout.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"
#include "host/Window.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/Texture.h"
#include "render/TextureTable.h"
#include "support/RecordingDevice.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int SIZE = 64;
constexpr uint32_t BLACK = 0xFF000000u;

class TextPixels : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "text test", 0));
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
        ASSERT_TRUE(FontTest_Load(FontTestPackage()));
        GR_Text_Set_Font(0);
        GR_State_Restore_All();
        GR_DrawState_Reset();
        GR_Draw_Set_Colour(0xFFFFFF);
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        GR_Draw_Clear(0x000000);
    }
    void TearDown() override
    {
        GR_D3D_Finish_Frame(false);
        GR_Text_Reset();
        FontTest_Unload();
    }
    // The pixels as text, one character per pixel ('#' lit, '.' black), rows of the box.
    std::string Picture(int x, int y, int w, int h)
    {
        Graphics::FlushBatch();
        int rw = w, rh = h;
        uint32_t* p =
            Graphics::ReadScreenPixels(Display.backBufferWidth, Display.backBufferHeight, x, y, &rw, &rh);
        std::string out;
        if (p == nullptr) return out;
        for (int r = 0; r < rh; ++r)
        {
            for (int c = 0; c < rw; ++c)
            {
                const uint32_t v = p[static_cast<size_t>(r) * rw + c];
                out += v == BLACK ? '.' : ((v >> 16) & 0xFF) > 0x80 || ((v >> 8) & 0xFF) > 0x80 ? '#' : '+';
            }
            out += '\n';
        }
        MemoryManager::Free(p);
        return out;
    }
    uint32_t At(int x, int y)
    {
        Graphics::FlushBatch();
        int rw = 1, rh = 1;
        uint32_t* p =
            Graphics::ReadScreenPixels(Display.backBufferWidth, Display.backBufferHeight, x, y, &rw, &rh);
        uint32_t v = p != nullptr ? *p : 0xDEADBEEFu;
        MemoryManager::Free(p);
        return v;
    }
};

TEST_F(TextPixels, LeftCentredAndRightLinesLandOnTheirPixels)
{
    // "AB" is 12 wide: A at the pen, B (with its hole on row 4) 6 further.
    GR_Text_Draw(10, 4, "AB", -1, -1);
    EXPECT_EQ(Picture(8, 4, 16, 1), "..####..####....\n");
    EXPECT_EQ(Picture(8, 8, 16, 1), "..####..........\n");
    GR_Text_Set_Halign(1);
    GR_Text_Draw(32, 20, "AB", -1, -1);
    EXPECT_EQ(Picture(24, 20, 16, 1), "..####..####....\n"); // starts at 32 - 6
    GR_Text_Set_Halign(2);
    GR_Text_Draw(60, 36, "A", -1, -1);
    EXPECT_EQ(Picture(52, 36, 12, 1), "..####......\n"); // ends at 60
}

TEST_F(TextPixels, TwoLinesStepByTheLineHeightAndAlignVertically)
{
    GR_Text_Draw(4, 4, "A#B", -1, -1);
    EXPECT_EQ(At(5, 4), 0xFFFFFFFFu);
    EXPECT_EQ(At(5, 12), 0xFFFFFFFFu);
    EXPECT_EQ(At(5, 16), BLACK); // B's hole
    // Bottom alignment puts the block's end at y; sep 10 leaves rows between the lines.
    GR_Text_Set_Valign(2);
    GR_Text_Draw(30, 60, "A#A", 10, -1);
    EXPECT_EQ(At(31, 40), 0xFFFFFFFFu);
    EXPECT_EQ(At(31, 48), BLACK);
    EXPECT_EQ(At(31, 50), 0xFFFFFFFFu);
    EXPECT_EQ(At(31, 59), BLACK);
}

TEST_F(TextPixels, RotatedTextRunsDownwardsAtMinusNinetyDegrees)
{
    // At -90 degrees the line runs down the screen and the glyph's height goes to the left.
    GR_Text_Draw_Transformed(40, 10, "AA", -1, -1, 1, 1, -90);
    EXPECT_EQ(At(36, 12), 0xFFFFFFFFu);
    EXPECT_EQ(At(36, 18), 0xFFFFFFFFu);
    EXPECT_EQ(At(36, 15), BLACK); // the gap between the two glyphs
    EXPECT_EQ(At(44, 12), BLACK);
    // Scaled twice as wide, unrotated: 8 lit columns.
    GR_Text_Draw_Transformed(2, 40, "A", -1, -1, 2, 1, 0);
    EXPECT_EQ(Picture(0, 42, 12, 1), "..########..\n");
}

TEST_F(TextPixels, GradientRunsAcrossTheWholeLine)
{
    // Red at the left edge to blue at the right, over two glyphs, shaded smoothly.
    GR_3D_Set_Shading(true);
    GR_Text_Draw_Colour(10, 10, "AA", -1, -1, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1);
    const uint32_t left = At(10, 12), right = At(19, 12);
    EXPECT_GT((left >> 16) & 0xFF, 0xC0u);
    EXPECT_LT(left & 0xFF, 0x40u);
    EXPECT_GT(right & 0xFF, 0x80u);
    EXPECT_LT((right >> 16) & 0xFF, 0x80u);
    EXPECT_EQ(At(15, 12), BLACK);
    GR_3D_Set_Shading(false);
}

TEST_F(TextPixels, TrueTypeFontAddedAtRunTimeDraws)
{
    ScratchFolder folder;
    std::vector<uint8_t> face = FontTest_FaceBytes();
    folder.Write("face.ttf", std::string(face.begin(), face.end()));
    LoadSave_SetProgramDirectory(folder.Path().c_str());
    const int index = Font_Add("face.ttf", 16, false, false, 32, 127);
    LoadSave_SetProgramDirectory("");
    ASSERT_GE(Font_Get(index)->GetTextureId(), 0);
    GR_Text_Set_Font(index);
    GR_Text_Draw(4, 4, "I", -1, -1);
    const std::string p = Picture(0, 4, 16, Font_Get(index)->TextHeight());
    EXPECT_NE(p.find('#'), std::string::npos) << p;
    // Nothing outside the glyph's column.
    EXPECT_EQ(At(14, 12), BLACK);
}

// The cache on the recording device, where the atlas's CPU copy and the draws can be read.
class GlyphCacheCells : public ::testing::Test
{
  protected:
    CRecordingDevice device;
    CDevice* previous = nullptr;
    ScratchFolder folder;
    void SetUp() override
    {
        RenderStateCache::Init();
        GR_DrawState_Reset();
        previous = Graphics_SetDevice(&device);
        GR_D3D_Init(64, 64, 0);
        GR_D3D_Start_Frame();
        std::vector<uint8_t> face = FontTest_FaceBytes();
        folder.Write("face.ttf", std::string(face.begin(), face.end()));
        LoadSave_SetProgramDirectory(folder.Path().c_str());
        Font_Clear();
    }
    void TearDown() override
    {
        GR_Text_Reset();
        Font_Clear();
        LoadSave_SetProgramDirectory("");
        GR_D3D_Finish_Frame(false);
        GR_Texture_Free_All();
        GR_D3D_Finish();
        Graphics_SetDevice(previous);
    }
    // Alpha of every atlas pixel that lies in no cell must stay 0.
    static bool GapsClear(CFontKW* f)
    {
        CGlyphCache* cache = f->Cache();
        const TextureRecord* t = GR_Texture_Get(cache->TextureId());
        const uint32_t* p = reinterpret_cast<const uint32_t*>(t->cpuCopy);
        const int cw = cache->CellWidth(), ch = cache->CellHeight(), stride = t->Width();
        for (int y = 0; y < GLYPH_ATLAS_SIZE; ++y)
            for (int x = 0; x < GLYPH_ATLAS_SIZE; ++x)
            {
                const bool inColumn = x >= 2 && (x - 2) % (cw + 2) < cw;
                const bool inRow = y >= 2 && (y - 2) % (ch + 2) < ch;
                if (!(inColumn && inRow) && (p[static_cast<size_t>(y) * stride + x] >> 24) != 0) return false;
            }
        return true;
    }
};

TEST_F(GlyphCacheCells, CellCountAndFirstInFirstOutReuse)
{
    EXPECT_EQ(CGlyphCache::CellsFor(512, 512, 20, 15), 667);
    EXPECT_EQ(CGlyphCache::CellsFor(512, 512, 300, 300), 1);
    CFontKW* f = Font_Get(Font_Add("face.ttf", 12, false, false, 32, 127));
    CGlyphCache* cache = f->Cache();
    ASSERT_NE(cache, nullptr);
    const int cells = cache->CellCount();
    ASSERT_GT(cells, 100);
    const FontGlyph* a = f->FindGlyph('A');
    const FontGlyph* b = f->FindGlyph('B');
    // The first glyph goes into the last cell created, the second into the one before it.
    EXPECT_GT(a->y, b->y - 1);
    EXPECT_TRUE(a->x > b->x || a->y > b->y);
    const int renders = cache->RenderCount();
    f->FindGlyph('A');
    EXPECT_EQ(cache->RenderCount(), renders);
    const int ax = a->x, ay = a->y;
    // After as many other glyphs as there are cells, A is rendered anew elsewhere.
    int rendered = 0;
    for (int i = 1; rendered < cells && i < f->GlyphCount(); ++i)
        if (f->Glyph(i).code != 'A' && f->Glyph(i).x == -1)
        {
            f->FindGlyph(f->Glyph(i).code);
            ++rendered;
        }
    EXPECT_EQ(a->x, -1);
    f->FindGlyph('A');
    EXPECT_TRUE(a->x != ax || a->y != ay);
}

TEST_F(GlyphCacheCells, TallGlyphsAreClippedToTheirCells)
{
    CFontKW* f = Font_Get(Font_Add("face.ttf", 12, false, false, 32, 127));
    // Marks above and below the line, accents stacked high, the integral sign.
    const char16_t codes[] = {u'\u01FA', u'\u0162', u'\u222B', u'\u0311', u'j',
                              u'\u00C5', u'\u1EA8', u'|',      u'\u0416'};
    for (char16_t c : codes)
        f->FindGlyph(static_cast<uint16_t>(c));
    EXPECT_TRUE(GapsClear(f));
}

TEST_F(GlyphCacheCells, ALineNeedingMoreGlyphsThanCellsFlushesBeforeReuse)
{
    CFontKW* f = Font_Get(Font_Add("face.ttf", 100, false, false, 32, 127));
    ASSERT_NE(f->Cache(), nullptr);
    const int cells = f->Cache()->CellCount();
    ASSERT_LT(cells, 20);
    std::string text;
    for (int i = 0; i <= cells; ++i)
        text += static_cast<char>('A' + i);
    GR_Text_Set_Font(Font_Count() - 1);
    device.Forget();
    GR_Text_Draw(0, 0, text.c_str(), -1, -1);
    Graphics::FlushBatch();
    // The measure renders every glyph; the draw reuses cells of glyphs already handed out,
    // so the batch is drawn before any of them is overwritten.
    EXPECT_GE(device.drawn.size(), 2u);
}

TEST_F(GlyphCacheCells, AFaceTooLargeForTwoCellsHasNoCache)
{
    CConsoleCapture console(DebugConsole);
    CFontKW* f = Font_Get(Font_Add("face.ttf", 400, false, false, 32, 127));
    EXPECT_GT(f->GetGlyphShift('A'), 100);
    EXPECT_EQ(f->GetTextureId(), -1);
    EXPECT_EQ(f->FindGlyph('A')->x, -1);
    EXPECT_NE(console.Text().find("do not fit the glyph cache"), std::string::npos) << console.Text();
    GR_Text_Set_Font(Font_Count() - 1);
    device.Forget();
    GR_Text_Draw(0, 0, "AB", -1, -1);
    Graphics::FlushBatch();
    EXPECT_TRUE(device.drawn.empty());
}
} // namespace

namespace
{
struct TextVertexCopy
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The vertices of the lines drawn, on the recording device.
class TextVertices : public ::testing::Test
{
  protected:
    CRecordingDevice device;
    CDevice* previous = nullptr;
    void SetUp() override
    {
        RenderStateCache::Init();
        GR_DrawState_Reset();
        previous = Graphics_SetDevice(&device);
        GR_D3D_Init(64, 64, 0);
        GR_D3D_Start_Frame();
        ASSERT_TRUE(FontTest_Load(FontTestPackage()));
        GR_Text_Set_Font(0);
        device.Forget();
    }
    void TearDown() override
    {
        GR_Text_Reset();
        FontTest_Unload();
        CornerIdSwitch = false;
        GR_D3D_Finish_Frame(false);
        GR_Texture_Free_All();
        GR_D3D_Finish();
        Graphics_SetDevice(previous);
        GR_DrawState_Reset();
    }
    std::vector<TextVertexCopy> Drawn()
    {
        Graphics::FlushBatch();
        std::vector<TextVertexCopy> out;
        for (const std::vector<uint8_t>& b : device.drawn)
        {
            const size_t n = b.size() / sizeof(TextVertexCopy);
            const size_t at = out.size();
            out.resize(at + n);
            std::memcpy(out.data() + at, b.data(), n * sizeof(TextVertexCopy));
        }
        device.Forget();
        return out;
    }
};

TEST_F(TextVertices, BlockPlacementTruncatesHalvesAndKeepsTheTexelBias)
{
    // Centre: a line 6 wide starts 3 left of x; the quad reaches half a pixel past the glyph.
    GR_Text_Set_Halign(1);
    GR_Text_Draw(20, 30, "A", -1, -1);
    std::vector<TextVertexCopy> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 16.5f);
    EXPECT_FLOAT_EQ(v[0].y, 29.5f);
    EXPECT_FLOAT_EQ(v[2].x, 21.5f);
    // Middle: 3 lines of sep 15 start at y - 22 (45 / 2 truncated).
    GR_Text_Set_Halign(0);
    GR_Text_Set_Valign(1);
    GR_Text_Draw(0, 100, "A#A#A", 15, -1);
    v = Drawn();
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[0].y, 100 - 22 - 0.5f);
    EXPECT_FLOAT_EQ(v[6].y, 100 - 7 - 0.5f);
    // A character without a glyph keeps its six vertices, zeroed, and does not move the pen.
    GR_Text_Set_Valign(0);
    GR_Text_Draw(10, 0, "xA", -1, -1);
    v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_FLOAT_EQ(v[6].x, 9.5f);
}

TEST_F(TextVertices, TinyAnglesTakeTheUnrotatedPathAndCornerIdsMarkTheCorners)
{
    GR_Text_Draw_Transformed(10, 10, "xA", -1, -1, 1, 1, 0.0005f);
    std::vector<TextVertexCopy> v = Drawn();
    ASSERT_EQ(v.size(), 6u); // the missing glyph's vertices were given back
    EXPECT_FLOAT_EQ(v[0].y, v[1].y);
    EXPECT_FLOAT_EQ(v[0].x, 9.5f);
    GR_Text_Draw_Transformed(10, 10, "A", -1, -1, 1, 1, 0.002f);
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NE(v[0].y, v[1].y);

    CornerIdSwitch = true;
    GR_Text_Draw(0, 0, "A", -1, -1);
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    std::vector<int> ids;
    for (const TextVertexCopy& x : v)
        ids.push_back(static_cast<int>(((x.colour >> 15) & 2) | (x.colour & 1)));
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 2, 3, 0}));
}
} // namespace
