// The debug overlay drawn over a frame, read back from the back buffer on the offscreen GL
// driver; its click sequences; show_debug_overlay switching the bar.
#include "base/MemoryManager.h"
#include "host/ProcessSettings.h"
#include "host/Window.h"
#include "input/InputState.h"
#include "input/debugger/DebugOverlay.h"
#include "render/EmbeddedImage.h"
#include "render/FrameProfiler.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/TextureTable.h"
#include "runtime/BuiltinFunction.h"
#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

void InitMiscFunctions();

namespace
{
constexpr int W = 200, H = 120;
constexpr uint32_t WHITE = 0xFFFFFFFFu, BLACK = 0xFF000000u;

uint64_t Time = 0;
uint64_t TestClock()
{
    return Time;
}

bool Paused = false;
bool IsPaused()
{
    return Paused;
}

class DebugOverlay : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(W, H, "debug overlay", 0));
        ASSERT_TRUE(GR_D3D_Init(W, H, 0));
        EmbeddedImage_SetTable(EmbeddedImageData, EmbeddedImageDataSize);
    }
    static void TearDownTestSuite()
    {
        FrameProfiler_SetOverlay(nullptr);
        GR_Texture_Free_All();
        GR_D3D_Finish();
        MainWindow_Destroy();
    }
    void SetUp() override
    {
        IO_Init();
        Display.windowedWidth = W;
        Display.windowedHeight = H;
        DebugOverlayFlags = 0;
        Paused = false;
        DebugOverlay_Install({IsPaused, nullptr});
        FrameProfiler_SetClock(TestClock);
        FrameProfiler_Reset();
        PresentTime = 0;
    }
    void TearDown() override
    {
        FrameProfiler_SetClock(nullptr);
        DebugOverlayFlags = 0;
        IO_Shutdown();
    }
    // One frame on a white back buffer: "Total" over the whole graph width, "Update" over
    // its first half; read back after the frame end drew the overlay.
    static void DrawFrame()
    {
        Time = 0;
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, W, H);
        GR_D3D_Set_View_Area(0, 0, W, H, 0);
        GR_Draw_Clear(0xFFFFFF);
        ProfileBegin(PROFILE_COLOUR_UPDATE, "Update");
        Time = 33333;
        ProfileEnd();
        Time = 66667;
        Graphics::EndFrame();
    }
    static uint32_t At(int x, int y)
    {
        int rw = 1, rh = 1;
        uint32_t* p = Graphics::ReadScreenPixels(W, H, x, y, &rw, &rh);
        uint32_t v = p != nullptr ? *p : 0xDEADBEEFu;
        MemoryManager::Free(p);
        return v;
    }
    // Pixels of one colour in a region.
    static int Count(int left, int top, int right, int bottom, uint32_t colour)
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += At(x, y) == colour;
        return n;
    }
    static void Clicks(const uint32_t* sequence, int steps)
    {
        for (int i = 0; i < steps; ++i)
            DebugOverlay_Click((float((sequence[i] & 0xFF)) + 0.5f) * W / 10,
                               (float((sequence[i] >> 8) & 0xFF) + 0.5f) * H / 10);
    }
};

TEST_F(DebugOverlay, BarAndFrameRateLineDrawOverTheGame)
{
    DebugOverlayFlags = DEBUG_OVERLAY_BAR;
    DrawFrame();
    // Read back as 0xAARRGGBB: "Total" is red 0x80, "Update" full red, over it.
    EXPECT_EQ(At(150, 15), 0xFF800000u);
    EXPECT_EQ(At(50, 15), 0xFFFF0000u);
    EXPECT_EQ(At(150, 9), WHITE);
    EXPECT_EQ(At(150, 21), WHITE);
    EXPECT_EQ(At(100, 60), WHITE);
    // "15fps..." in white with a black outline at the top left.
    EXPECT_GT(Count(0, 0, 40, 10, BLACK), 10);
    EXPECT_GT(Count(0, 0, 40, 10, WHITE), 10);

    // Paused by the debugger: the line stays, the bar goes.
    Paused = true;
    DrawFrame();
    EXPECT_EQ(At(150, 15), WHITE);
    EXPECT_GT(Count(0, 0, 40, 10, BLACK), 10);
}

TEST_F(DebugOverlay, NothingIsDrawnWithTheFlagsClear)
{
    DrawFrame();
    EXPECT_EQ(Count(0, 0, W, 24, WHITE), W * 24);
}

TEST_F(DebugOverlay, PanelOpensByItsSequenceAndClosesByItsButton)
{
    DebugOverlayFlags = DEBUG_OVERLAY_BAR;
    // A click outside the grid does not break the sequence; a wrong cell restarts it.
    const uint32_t* open = DebugOverlay_OpenSequence();
    Clicks(open, 3);
    DebugOverlay_Click(W + 30, 10);
    Clicks(open + 3, DEBUG_OVERLAY_OPEN_STEPS - 3);
    EXPECT_EQ(DebugOverlayFlags & DEBUG_OVERLAY_PANEL, DEBUG_OVERLAY_PANEL);
    DebugOverlayFlags = DEBUG_OVERLAY_BAR;
    Clicks(open, 3);
    DebugOverlay_Click(W / 2, H / 2); // the centre is no cell of the sequence
    Clicks(open + 3, DEBUG_OVERLAY_OPEN_STEPS - 3);
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_BAR);
    Clicks(open, DEBUG_OVERLAY_OPEN_STEPS);
    ASSERT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_BAR | DEBUG_OVERLAY_PANEL);

    DebugOverlayFlags = DEBUG_OVERLAY_PANEL;
    DrawFrame();
    // Three quarters black over white, the window wide and 100 high, with CLOSE in white.
    const uint32_t shaded = At(W / 2, 95);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((shaded >> shift) & 0xFF), 0x3F, 2) << std::hex << shaded;
    EXPECT_EQ(At(W / 2, 101), WHITE);
    EXPECT_GT(Count(W - 80, 80, W - 40, 94, WHITE), 10);
    EXPECT_EQ(At(150, 15), shaded); // no bar

    // Expanded: the switch turns the bar on and off; CLOSE hides the panel and the expansion.
    Clicks(DebugOverlay_ExpandSequence(), DEBUG_OVERLAY_EXPAND_STEPS);
    ASSERT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_EXPANDED);
    DebugOverlay_Click(40, 18);
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_EXPANDED | DEBUG_OVERLAY_BAR);
    DrawFrame();
    // The bar under the panel's shade.
    EXPECT_NEAR(int((At(150, 15) >> 16) & 0xFF), 0x20, 2);
    EXPECT_EQ(At(150, 15) & 0xFFFF, 0u);
    DebugOverlay_Click(W - 50, 88);
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_BAR);
}

TEST_F(DebugOverlay, ShowDebugOverlaySwitchesTheBar)
{
    const BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    InitMiscFunctions();
    CallBuiltin("show_debug_overlay", {1});
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_BAR);
    DrawFrame();
    EXPECT_EQ(At(150, 15), 0xFF800000u);
    CallBuiltin("show_debug_overlay", {0});
    EXPECT_EQ(DebugOverlayFlags, 0);
    DrawFrame();
    EXPECT_EQ(At(150, 15), WHITE);
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}

TEST_F(DebugOverlay, GameStatesComeBackAfterTheOverlay)
{
    DebugOverlayFlags = DEBUG_OVERLAY_BAR | DEBUG_OVERLAY_PANEL;
    RenderStateCache::SetRenderState(ERS_ALPHABLEND, 0);
    RenderStateCache::SetRenderState(ERS_CULL, 2);
    float before[16], after[16];
    int viewport[4];
    Time = 0;
    GR_D3D_Start_Frame();
    GR_D3D_Set_Viewport(10, 10, 50, 50);
    GR_D3D_Set_View_Area(0, 0, 50, 50, 0);
    Graphics::GetMatrix(MATRIX_PROJECTION, before);
    Graphics::EndFrame();
    Graphics::GetMatrix(MATRIX_PROJECTION, after);
    GR_D3D_Get_Viewport(viewport);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before[i], after[i]) << i;
    EXPECT_EQ(viewport[2], 50);
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_ALPHABLEND), 0u);
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_CULL), 2u);
    RenderStateCache::Init();
}
} // namespace
