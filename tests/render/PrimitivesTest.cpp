// 2-D shapes, colours and the drawing-state built-ins, read back from the OpenGL device.
#include "host/Window.h"
#include "render/Colour.h"
#include "render/DrawState.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/Primitives.h"
#include "render/RenderState.h"
#include "render/Surface.h"
#include "render/TextureTable.h"
#include "RenderTestSupport.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

// Draws shapes, lines, blends and surfaces on a 32 by 32 window, then compares pixels read back
// from the target with known values. The Shapes fixture opens the window and device once for the
// suite, and before each test it resets the drawing state and clears to black. Lit and At flush
// the queued batch before they read, so a test can check right after a draw call. Other tests call
// the script built-ins by name, which needs RegisterGraphics to have run first. The colour and
// circle precision tests use no fixture and check plain numbers.
void InitGraphicFunctions(void (*pathRows)(), void (*assetTextureRows)());

namespace
{
// Looks for one known built-in and fills the function table only when it is absent. The fixture
// and a plain colour test both call this, so either can run first or alone without registering
// twice.
void RegisterGraphics()
{
    int index;
    if (!Code_FindFunction("draw_set_colour", &index)) InitGraphicFunctions(nullptr, nullptr);
}
} // namespace

namespace
{
constexpr int SIZE = 32;
// Read-back pixels are 0xAARRGGBB with full alpha, while script colours keep red in the low byte.
// Script 0x0000FF therefore reads back as 0xFFFF0000.
constexpr uint32_t BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu;

class Shapes : public ::testing::Test
{
  protected:
    // The window is made before the device. A failed ASSERT leaves this function at once, so the
    // later steps do not run without the earlier ones.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "shape test", 0));
        ASSERT_TRUE(GR_D3D_Init(SIZE, SIZE, 0));
        RegisterGraphics();
    }
    // Undoes the setup in reverse: surfaces and textures are released while the device still
    // exists, and the window goes last.
    static void TearDownTestSuite()
    {
        GR_Surface_Reset_Table();
        GR_Texture_Free_All();
        GR_D3D_Finish();
        MainWindow_Destroy();
    }
    // All tests of the suite share one device, so blend mode, alpha, colour and precision left by
    // one test must be reset before the next. The frame is started before the viewport is set and
    // the target cleared. Drawing then begins in white on black.
    void SetUp() override
    {
        GR_State_Restore_All();
        GR_DrawState_Reset();
        GR_Draw_Reset_Circle_Precision();
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        GR_Draw_Clear(0x000000);
        GR_Draw_Set_Colour(0xFFFFFF);
    }
    void TearDown() override { GR_D3D_Finish_Frame(false); }
    // The pixels in the rectangle that are not black.
    int Lit(int x, int y, int w, int h)
    {
        // Shapes wait in a batch until flushed. Without this the read would miss the draws just
        // made.
        Graphics::FlushBatch();
        int n = 0;
        // The whole word is compared, alpha included, so a pixel with black colour but other alpha
        // counts as lit. An unreadable target gives an empty vector and a count of 0.
        for (uint32_t p : ReadBack(x, y, w, h))
            n += p != BLACK;
        return n;
    }
    uint32_t At(int x, int y)
    {
        Graphics::FlushBatch();
        std::vector<uint32_t> p = ReadBack(x, y, 1, 1);
        // The fallback for a failed read matches none of the colours the tests expect, so the
        // comparison fails instead of passing as black.
        return p.empty() ? 0xDEADBEEFu : p[0];
    }
};

TEST_F(Shapes, RectanglesCoverTheirCornersAndOneMore)
{
    // Both corners are included: 4 to 8 fills five pixels each way, so (8, 8) is lit and (9, 8) is
    // not.
    GR_Draw_Rectangle(4, 4, 8, 8, false);
    EXPECT_EQ(At(4, 4), WHITE);
    EXPECT_EQ(At(8, 8), WHITE);
    EXPECT_EQ(At(9, 8), BLACK);
    EXPECT_EQ(At(3, 4), BLACK);

    GR_Draw_Clear(0x000000);
    GR_Draw_Rectangle(10, 10, 20, 20, true); // outline shifted by one, corners set
    // A closed ring one pixel wide, corners included: 4 sides of 10 pixels.
    EXPECT_EQ(Lit(8, 8, 16, 16), 40);
    // The middle stays black, which tells an outline from a filled rectangle.
    EXPECT_EQ(At(15, 15), BLACK);
}

TEST_F(Shapes, TrianglesCirclesLinesAndPointsLandOnKnownPixels)
{
    GR_Draw_Set_Colour(0x0000FF); // script red
    // The long side runs along x + y = 16. (2, 2) sums to 4 and lies inside; (14, 14) sums to 28
    // and lies outside.
    GR_Draw_Triangle(0, 0, 16, 0, 0, 16, false);
    EXPECT_EQ(At(2, 2), 0xFFFF0000u);
    EXPECT_EQ(At(14, 14), BLACK);

    GR_Draw_Clear(0x000000);
    // With radius 8, (16, 10) is 6 from the centre and inside, and (16, 26) is 10 away. (23, 23)
    // lies in the bounding square but about 9.9 from the centre, so it shows the corners are not
    // filled.
    GR_Draw_Circle(16, 16, 8, false);
    EXPECT_EQ(At(16, 16), 0xFFFF0000u);
    EXPECT_EQ(At(16, 10), 0xFFFF0000u);
    EXPECT_EQ(At(16, 26), BLACK);
    EXPECT_EQ(At(23, 23), BLACK);

    GR_Draw_Clear(0x000000);
    // A width of 4 centred on row 10 reaches about two rows to each side, well short of row 5.
    GR_Draw_Line_Width(2, 10, 28, 10, 4);
    EXPECT_EQ(At(15, 10), 0xFFFF0000u);
    EXPECT_EQ(At(15, 5), BLACK);
    GR_Draw_Point(3, 20);
    EXPECT_EQ(Lit(2, 19, 4, 4), 1);

    // A radius of 0 and a line or arrow of length 0 draw nothing visible and never fail.
    GR_Draw_Clear(0x000000);
    GR_Draw_Circle(5, 5, 0, false);
    GR_Draw_Line_Width(5, 5, 5, 5, 3);
    GR_Draw_Arrow(5, 5, 5, 5, 3);
    EXPECT_EQ(At(5, 5), BLACK);
}

// Points and lines follow the same pixel rule as filled shapes: a point at whole coordinates
// sets exactly that pixel, and a line covers its start pixel up to (not including) its end.
TEST_F(Shapes, PointsAndLinesAtWholeCoordinatesSetExactPixels)
{
    struct Case
    {
        int x, y;
    };
    // (0, 0) and (31, 31) are the extreme pixels of the target, where a shift of one pixel
    // outwards would lose the point altogether.
    for (Case c : {Case{0, 0}, Case{3, 20}, Case{17, 5}, Case{31, 31}, Case{12, 30}})
    {
        GR_Draw_Clear(0x000000);
        GR_Draw_Point(static_cast<float>(c.x), static_cast<float>(c.y));
        EXPECT_EQ(At(c.x, c.y), WHITE) << c.x << "," << c.y;
        EXPECT_EQ(Lit(0, 0, SIZE, SIZE), 1) << c.x << "," << c.y;
    }

    GR_Draw_Clear(0x000000);
    GR_Draw_Line(4, 9, 14, 9); // horizontal: row 9, x 4..13
    EXPECT_EQ(Lit(0, 9, SIZE, 1), 10);
    // The row and the whole target both count 10, so no pixel strayed to another row.
    EXPECT_EQ(Lit(0, 0, SIZE, SIZE), 10);
    EXPECT_EQ(At(4, 9), WHITE);
    EXPECT_EQ(At(13, 9), WHITE);
    EXPECT_EQ(At(3, 9), BLACK);

    GR_Draw_Clear(0x000000);
    GR_Draw_Line(21, 2, 21, 12); // vertical: column 21, y 2..11
    EXPECT_EQ(Lit(21, 0, 1, SIZE), 10);
    EXPECT_EQ(Lit(0, 0, SIZE, SIZE), 10);
    EXPECT_EQ(At(21, 2), WHITE);
    EXPECT_EQ(At(21, 11), WHITE);

    GR_Draw_Clear(0x000000);
    GR_Draw_Line(2, 2, 10, 10); // diagonal: (2,2) .. (9,9)
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(At(i, i), WHITE) << i;
    EXPECT_EQ(Lit(0, 0, SIZE, SIZE), 8);

    // The coloured forms land on the same pixels with their end colours.
    GR_Draw_Clear(0x000000);
    GR_Draw_Point_Colour(6, 7, 0x00FF00);
    EXPECT_EQ(At(6, 7), 0xFF00FF00u);
    GR_Draw_Line_Colour(0, 28, 4, 28, 0x0000FF, 0x0000FF);
    EXPECT_EQ(At(0, 28), 0xFFFF0000u);
    EXPECT_EQ(At(3, 28), 0xFFFF0000u);
    // One pixel from the point and four from the line, x 0 to 3.
    EXPECT_EQ(Lit(0, 0, SIZE, SIZE), 5);
}

TEST_F(Shapes, AlphaAndBlendModesMixWithTheTarget)
{
    GR_Draw_Clear(0x404040);
    GR_Draw_Set_Colour(0x0000FF);
    GR_Draw_Set_Alpha(0.5);
    GR_Draw_Rectangle(0, 0, 4, 4, false);
    uint32_t normal = At(1, 1);
    // Alpha 0.5 is held as 127 of 255. Red gives 255 * 127/255 + 64 * 128/255, about 127 + 32 =
    // 159 or 0x9F. Blue has no source part and keeps about 32, or 0x20. The tolerance of 2 allows
    // for device rounding.
    EXPECT_NEAR(static_cast<int>(normal >> 16 & 0xFF), 0x9F, 2);
    EXPECT_NEAR(static_cast<int>(normal & 0xFF), 0x20, 2);

    GR_Draw_Clear(0x404040);
    GR_Draw_Set_Blend_Mode(1); // add
    GR_Draw_Rectangle(0, 0, 4, 4, false);
    uint32_t added = At(1, 1);
    GR_Draw_Set_Blend_Mode(0);
    // Adding keeps the target whole: red is 64 + 127 = 191 or 0xBF, and blue stays at 64 or 0x40.
    // Alpha is still 0.5 from above.
    EXPECT_NEAR(static_cast<int>(added >> 16 & 0xFF), 0xBF, 2);
    EXPECT_NEAR(static_cast<int>(added & 0xFF), 0x40, 2);
}

TEST_F(Shapes, SurfacesAreTargetsAndTextures)
{
    int s = GR_Surface_Create(8, 8, -1);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(GR_Surface_Set_Target(s));
    GR_Draw_Clear(0x00FF00);
    GR_Draw_Set_Colour(0xFF0000); // script blue
    GR_Draw_Rectangle(0, 0, 3, 3, false);
    ASSERT_TRUE(GR_Surface_Reset_Target());
    // The first reset left no surface target to return from, so a second one reports false and the
    // current target is -1.
    EXPECT_FALSE(GR_Surface_Reset_Target());
    EXPECT_EQ(GR_Surface_Current_Target(0), -1);

    GR_Draw_Surface(s, 10, 10);
    // The 8 by 8 surface covers 10 to 17 on the window. Its blue square starts at (10, 10), its
    // last green pixel is (17, 17), and 18 is already outside.
    EXPECT_EQ(At(10, 10), 0xFF0000FFu);
    EXPECT_EQ(At(17, 17), 0xFF00FF00u);
    EXPECT_EQ(At(18, 17), BLACK);

    int t = GR_Surface_Create(4, 4, -1);
    EXPECT_EQ(t, s + 1);
    EXPECT_TRUE(GR_Surface_Free(s, false));
    EXPECT_FALSE(GR_Surface_Exists(s));
    EXPECT_FALSE(GR_Surface_Set_Target(s));
    // Ids keep counting up: the freed s is not handed out again, so a stale id cannot quietly name
    // a newer surface.
    EXPECT_EQ(GR_Surface_Create(4, 4, -1), t + 1);
    EXPECT_EQ(GR_Surface_Get_Width(12345), -1);
}

TEST_F(Shapes, DrawingStateBuiltinsReadBackWhatTheySet)
{
    CallBuiltin("draw_set_colour", {0x123456});
    EXPECT_EQ(CallBuiltin("draw_get_colour", {}).Real(), 0x123456);
    CallBuiltin("draw_set_alpha", {0.5});
    // 0.5 * 255 = 127.5 is cut to 127, so the value read back is slightly under the one set.
    EXPECT_DOUBLE_EQ(CallBuiltin("draw_get_alpha", {}).Real(), 127.0 / 255.0);
    CallBuiltin("draw_set_alpha_test_ref_value", {300});
    // The reference value comes back as given, not limited to 255.
    EXPECT_EQ(CallBuiltin("draw_get_alpha_test_ref_value", {}).Real(), 300);
    CallBuiltin("draw_set_alpha_test", {0.5});
    EXPECT_EQ(CallBuiltin("draw_get_alpha_test", {}).Real(), 0); // needs more than 0.5
    CallBuiltin("draw_set_alpha_test", {1});
    EXPECT_EQ(CallBuiltin("draw_get_alpha_test", {}).Real(), 1);
    CallBuiltin("draw_set_alpha_test", {0});
    EXPECT_EQ(CallBuiltin("shader_enable_corner_id", {1}).Real(), -1);
    EXPECT_TRUE(CornerIdSwitch);
    CallBuiltin("window_set_colour", {0xFF00FF});
    EXPECT_EQ(CallBuiltin("window_get_colour", {}).Real(), 0xFF00FF);
}

TEST(Colours, HelpersGiveTheDefinedNumbers)
{
    // Alpha is cut, not rounded: 127.5 becomes 0x7F. Values outside 0 to 1 are clamped, and red
    // and blue change places.
    EXPECT_EQ(Colour_ToARGB(0x00FF00, 0.5f), 0x7F00FF00u);
    EXPECT_EQ(Colour_ToARGB(0x00FF00, 2.0f), 0xFF00FF00u);
    EXPECT_EQ(Colour_ToARGB(0x00FF00, -1.0f), 0x0000FF00u);
    EXPECT_EQ(Colour_ToARGB(0x0000FF, 1.0f), 0xFFFF0000u);
    // Merging rounds where the alpha conversion cuts: halfway between 0 and 255 is 127.5, which
    // gives 0x80. The next two cases show that a top byte in either input is dropped.
    EXPECT_EQ(Colour_Merge(0x0000FF, 0xFF0000, 0.5f), 0x800080u);
    EXPECT_EQ(Colour_Merge(0xFF123456, 0x654321, 0), 0x123456u);
    EXPECT_EQ(Colour_Merge(0x123456, 0xFF654321, 1), 0x654321u);
    struct
    {
        uint32_t colour;
        int h, s, v;
    } hsv[] = {{0x0000FF, 0, 255, 255}, {0x00FF00, 85, 255, 255}, {0xFF0000, 170, 255, 255},
               {0xFFFFFF, 0, 0, 255},   {0x000000, 0, 0, 0},      {0x808080, 0, 0, 128}};
    for (const auto& c : hsv)
    {
        ColourTriple t = Colour_ToHSVTriple(c.colour);
        EXPECT_EQ(t.b[0], c.h) << std::hex << c.colour;
        EXPECT_EQ(t.b[1], c.s) << std::hex << c.colour;
        EXPECT_EQ(t.b[2], c.v) << std::hex << c.colour;
    }
    ColourTriple white, red;
    HSVTriple_Set(&white, 0, 0, 255);
    HSVTriple_Set(&red, 255, 255, 255);
    EXPECT_EQ(Colour_FromHSVTriple(white), 0xFFFFFFu);
    // Hue 255 closes the circle and gives the same pure red as hue 0.
    EXPECT_EQ(Colour_FromHSVTriple(red), 0x0000FFu);
}

TEST(Colours, ScriptColourArithmetic)
{
    RegisterGraphics();
    // Components are not limited to a byte: 300 is kept whole and spills into the green bits.
    EXPECT_EQ(CallBuiltin("make_colour_rgb", {300, 0, 0}).Real(), 300);
    // A negative colour keeps its sign here; masking the low byte would have given 255.
    EXPECT_EQ(CallBuiltin("colour_get_red", {-1}).Real(), -1);
    EXPECT_EQ(CallBuiltin("colour_get_green", {65535}).Real(), 255);
    EXPECT_EQ(CallBuiltin("merge_colour", {0x0000FF, 0xFF0000, 0.5}).Real(), 0x800080);
    EXPECT_EQ(CallBuiltin("make_colour_hsv", {0, 0, 255}).Real(), 0xFFFFFF);
}

TEST(Primitives, CirclePrecisionIsClampedToStepsOfFour)
{
    // Values are cut down to a multiple of 4 and held within 4 to 64: 30 gives 28, 65 gives 64,
    // and 3 would fall to 0 but is raised to 4.
    for (auto [in, out] : {std::pair{3, 4}, {65, 64}, {30, 28}, {100, 64}, {24, 24}})
    {
        GR_Draw_Set_Circle_Precision(in);
        EXPECT_EQ(GR_Draw_Get_Circle_Precision(), out) << in;
    }
    // The precision outlives the test, so it is put back for whatever runs next.
    GR_Draw_Reset_Circle_Precision();
}
} // namespace

TEST_F(Shapes, WindowAndDisplayBuiltinsReachTheWindow)
{
    // Building a std::string from a null pointer is undefined, so no error yet is read as empty
    // text.
    auto lastError = [] { return std::string(ErrorLastText != nullptr ? ErrorLastText : ""); };
    // The cursor constant decides what the next game start shows.
    CallBuiltin("window_set_cursor", {-1});
    EXPECT_FALSE(ShowCursor);
    EXPECT_EQ(CallBuiltin("window_get_cursor", {}).Real(), -1);
    CallBuiltin("window_set_cursor", {-3});
    EXPECT_TRUE(ShowCursor);
    CallBuiltin("window_set_cursor", {0});
    CallBuiltin("window_set_caption", {"Second level"});
    EXPECT_EQ(CallBuiltin("window_get_caption", {}).Text(), "Second level");
    CallBuiltin("window_set_caption", {12});
    EXPECT_EQ(CallBuiltin("window_get_caption", {}).Text(), "12");
    EXPECT_EQ(CallBuiltin("window_get_visible", {}).Real(), 1);
    CallBuiltin("window_set_visible", {0});
    // The request to hide does not change the reported state, which stays 1.
    EXPECT_EQ(CallBuiltin("window_get_visible", {}).Real(), 1);
    EXPECT_EQ(CallBuiltin("window_get_stayontop", {}).Real(), 0);
    EXPECT_EQ(CallBuiltin("window_get_width", {}).Real(), SIZE);
    EXPECT_EQ(CallBuiltin("display_get_orientation", {}).Real(), 0);
    EXPECT_GT(CallBuiltin("display_get_width", {}).Real(), 0);

    // A size request is pending until the next frame's reset; an equal size asks for nothing.
    Display.resetRequested = false;
    CallBuiltin("window_set_size", {SIZE, SIZE});
    EXPECT_FALSE(Display.resetRequested);
    CallBuiltin("window_set_size", {48.5, 40});
    EXPECT_TRUE(Display.resetRequested);
    EXPECT_EQ(Display.pendingWidth, 48); // halves round to even
    EXPECT_EQ(Display.pendingHeight, 40);
    // Drops the pending size and request, so that no later frame resizes the window the other
    // tests share.
    Display.pendingWidth = Display.pendingHeight = -1;
    Display.resetRequested = false;
    CallBuiltin("window_set_fullscreen", {0.4});
    // 0.4 does not count as true, so neither the mode nor the reset flag changes.
    EXPECT_EQ(CallBuiltin("window_get_fullscreen", {}).Real(), 0);
    EXPECT_FALSE(Display.resetRequested);

    // The drawing switches check their arguments and clamp the level.
    CallBuiltin("draw_set_swf_aa_level", {-3});
    EXPECT_EQ(CallBuiltin("draw_get_swf_aa_level", {}).Real(), 0);
    CallBuiltin("draw_set_swf_aa_level", {7});
    EXPECT_EQ(CallBuiltin("draw_get_swf_aa_level", {}).Real(), 1);
    CallBuiltin("draw_set_swf_aa_level", {0.25});
    EXPECT_EQ(CallBuiltin("draw_get_swf_aa_level", {}).Real(), 0.25);
    CallBuiltin("draw_enable_drawevent", {"x"});
    EXPECT_NE(lastError().find("Illegal argument type"), std::string::npos) << lastError();
    // A refused call must leave the switch as it was; the valid calls further down show that it
    // does move.
    EXPECT_TRUE(DrawEnabled);
    CallBuiltin("draw_enable_drawevent", {0, 1});
    EXPECT_NE(lastError().find("Illegal argument count"), std::string::npos) << lastError();
    EXPECT_TRUE(DrawEnabled);
    CallBuiltin("draw_enable_drawevent", {0});
    EXPECT_FALSE(DrawEnabled);
    CallBuiltin("draw_enable_drawevent", {1});
    EXPECT_TRUE(DrawEnabled);
    CallBuiltin("draw_set_swf_aa_level", {1});
}

// Every surface built-in that takes an id refuses one that was freed or never made: it
// reports, draws and reads nothing, and leaves the result at 0.
TEST_F(Shapes, SurfaceBuiltinsRefuseFreedAndNeverMadeIds)
{
    const std::string missing = "Trying to use non-existing surface.";
    int freed = static_cast<int>(CallBuiltin("surface_create", {8, 8}).Real());
    ASSERT_GE(freed, 0);
    // Made before the other is freed, this surface stays valid throughout and serves as the good
    // end of the copies below.
    int live = static_cast<int>(CallBuiltin("surface_create", {8, 8}).Real());
    CallBuiltin("surface_free", {freed});
    struct Case
    {
        const char* name;
        std::vector<CArg> rest; // the arguments after the id
    };
    const std::vector<Case> cases = {
        {"draw_surface", {0, 0}},
        {"draw_surface_ext", {0, 0, 1, 1, 0, 0xFFFFFF, 1}},
        {"draw_surface_stretched", {0, 0, 4, 4}},
        {"draw_surface_part", {0, 0, 4, 4, 0, 0}},
        {"draw_surface_tiled", {0, 0}},
        {"surface_getpixel", {0, 0}},
        {"surface_getpixel_ext", {0, 0}},
        {"surface_save", {"never.png"}},
    };
    // One id that was freed, one that was never made and one negative.
    for (int id : {freed, 4242, -1})
    {
        EXPECT_EQ(CallBuiltin("surface_exists", {id}).Real(), 0) << id;
        EXPECT_EQ(CallBuiltin("surface_set_target", {id}).Real(), 0) << id;
        for (const Case& c : cases)
        {
            std::vector<CArg> args = {id};
            args.insert(args.end(), c.rest.begin(), c.rest.end());
            // Clears the last error, since text left by the previous case would otherwise satisfy
            // the search below.
            RuntimeError_Reset();
            CResult r = CallBuiltin(c.name, args);
            EXPECT_EQ(r.Real(), 0) << c.name << " " << id;
            EXPECT_NE(std::string(ErrorLastText != nullptr ? ErrorLastText : "").find(missing),
                      std::string::npos)
                << c.name << " " << id;
        }
        // A copy needs both ends.
        RuntimeError_Reset();
        // The bad id stands last here and first in the next copy, so each end is checked against a
        // live partner.
        CallBuiltin("surface_copy", {live, 0, 0, id});
        EXPECT_NE(std::string(ErrorLastText != nullptr ? ErrorLastText : "").find(missing), std::string::npos)
            << id;
        RuntimeError_Reset();
        CallBuiltin("surface_copy", {id, 0, 0, live});
        EXPECT_NE(std::string(ErrorLastText != nullptr ? ErrorLastText : "").find(missing), std::string::npos)
            << id;
    }
    // Freeing again and resizing a gone surface are refused without harm.
    CallBuiltin("surface_free", {freed});
    RuntimeError_Reset();
    CallBuiltin("surface_resize", {freed, 16, 16});
    EXPECT_NE(std::string(ErrorLastText != nullptr ? ErrorLastText : "").find("Surface does not exist"),
              std::string::npos);
    // The live surface must have survived all the refused calls, including the second free of its
    // neighbour.
    EXPECT_EQ(CallBuiltin("surface_exists", {live}).Real(), 1);
    CallBuiltin("surface_free", {live});
}
