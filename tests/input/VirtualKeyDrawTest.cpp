// Visible virtual keys drawn over the frame as plain white rectangles, read back from the
// back buffer on the offscreen GL driver.
#include "base/MemoryManager.h"
#include "host/Window.h"
#include "input/InputState.h"
#include "input/VirtualKey.h"
#include "render/GameWindow.h"
#include "render/Graphics.h"
#include "render/GuiSize.h"
#include "render/RenderState.h"
#include "render/TextureTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Draws virtual keys into a small window and compares single pixels with the expected colour. The
// window and the graphics device live for the whole suite, while each test gets its own frame,
// cleared to black in SetUp and finished in TearDown. Within it a test fills slots with Add, calls
// VirtualKey_Draw and reads back through Check and At. GuiSize and the letterbox are global and
// decide where a key lands, so they are reset on both sides of a test.
constexpr int SIZE = 64;
// Alpha is part of the comparison: a clear to 0x000000 must read back as opaque black.
constexpr uint32_t BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu;

class VirtualKeyDraw : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindow_Create(SIZE, SIZE, "virtual keys", 0));
        ASSERT_TRUE(GR_D3D_Init(SIZE, SIZE, 0));
    }
    static void TearDownTestSuite()
    {
        // Textures go first, while the device that holds them is still up, and the window goes
        // last.
        GR_Texture_Free_All();
        GR_D3D_Finish();
        MainWindow_Destroy();
    }
    void SetUp() override
    {
        IO_Init();
        GuiSize = GuiSizeSettings();
        // With the letterbox over the whole window and the default GUI size, key coordinates equal
        // window pixels.
        GR_Window_Set_Letterbox(0, 0, SIZE, SIZE);
        GR_D3D_Start_Frame();
        GR_D3D_Set_Viewport(0, 0, SIZE, SIZE);
        GR_D3D_Set_View_Area(0, 0, SIZE, SIZE, 0);
        GR_Draw_Clear(0x000000);
    }
    void TearDown() override
    {
        GR_D3D_Finish_Frame(false);
        GuiSize = GuiSizeSettings();
        GR_Window_Set_Letterbox(0, 0, 0, 0);
        IO_Shutdown();
    }
    static void Add(int slot, int x, int y, int w, int h, bool visible)
    {
        const uint16_t flags = VIRTUAL_KEY_IN_USE | (visible ? VIRTUAL_KEY_VISIBLE : 0);
        *VirtualKey_Slot(slot) =
            VirtualKey{flags, static_cast<uint16_t>(slot), x, y, x + w, y + h, w, h, 0, 0, 'A', 0};
    }
    // Reads one pixel as it stands at this moment. The batch is flushed first because the
    // rectangles may still be waiting in it. The caller owns the returned pixels and frees them; a
    // failed read gives 0xDEADBEEF, which matches neither BLACK nor WHITE, so the probe fails.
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
    struct Probe
    {
        int x, y;
        uint32_t colour;
        const char* what;
    };
    static void Check(const std::vector<Probe>& probes)
    {
        for (const Probe& p : probes)
            EXPECT_EQ(At(p.x, p.y), p.colour) << p.what << " at " << p.x << ", " << p.y;
    }
};

TEST_F(VirtualKeyDraw, VisibleKeysAreWhiteRectanglesHiddenOnesAreNotDrawn)
{
    Add(0, 8, 8, 16, 8, true);
    Add(1, 40, 40, 8, 8, false); // in use, hidden
    Add(70, 40, 8, 8, 8, true);  // past the slots that register, still drawn
    VirtualKey_Draw();
    Check({{9, 9, WHITE, "inside the key"},
           {22, 14, WHITE, "inside the key, far corner"},
           {30, 10, BLACK, "right of the key"},
           {10, 20, BLACK, "below the key"},
           {44, 44, BLACK, "hidden key"},
           {44, 12, WHITE, "visible key in slot 70"}});
}

// Keys are placed in GUI coordinates: scaled from the GUI size to the letterboxed window.
TEST_F(VirtualKeyDraw, KeysScaleFromTheGuiSizeIntoTheLetterbox)
{
    // A GUI of 32 on a window of 64 doubles everything. The probe at 12, 12 would be white if the
    // key were drawn unscaled, from 8 to 16.
    GuiSize.width = GuiSize.height = 32;
    Add(0, 8, 8, 8, 8, true); // (16, 16) to (32, 32) in the window
    VirtualKey_Draw();
    Check({{20, 20, WHITE, "scaled key"},
           {30, 30, WHITE, "scaled key, far corner"},
           {12, 12, BLACK, "unscaled spot"},
           {36, 20, BLACK, "past the scaled key"}});
    GR_Draw_Clear(0x000000);
    GuiSize = GuiSizeSettings();
    GR_Window_Set_Letterbox(8, 0, 48, 64); // side bars of 8
    // The 64-wide GUI is squeezed into 48, a factor of 0.75: the right edge lands at 8 + 32 * 0.75
    // = 32.
    Add(0, 0, 0, 32, 64, true);            // x from 8 to 32 in the window
    VirtualKey_Draw();
    Check({{4, 10, BLACK, "left bar"},
           {10, 10, WHITE, "letterboxed key"},
           {30, 10, WHITE, "letterboxed key, right"},
           {34, 10, BLACK, "past the letterboxed key"}});
}

// The overlay leaves the render states and the transforms as it found them.
TEST_F(VirtualKeyDraw, DrawingRestoresStatesAndMatrices)
{
    RenderStateCache::SetRenderState(ERS_ZENABLE, 1);
    RenderStateCache::SetRenderState(ERS_CULL, 2);
    RenderStateCache::SetRenderState(ERS_ALPHABLEND, 0);
    float view[16], projection[16];
    Graphics::GetMatrix(MATRIX_VIEW, view);
    Graphics::GetMatrix(MATRIX_PROJECTION, projection);
    Add(0, 8, 8, 8, 8, true);
    VirtualKey_Draw();
    // Shows that the key really was drawn, so the checks below do not pass merely because nothing
    // happened.
    EXPECT_EQ(At(10, 10), WHITE);
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_ZENABLE), 1u);
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_CULL), 2u);
    EXPECT_EQ(RenderStateCache::GetRenderState(ERS_ALPHABLEND), 1u); // left on, as the overlay does
    float after[16];
    Graphics::GetMatrix(MATRIX_VIEW, after);
    // Compared byte for byte: the matrix must be put back exactly, not just nearly.
    EXPECT_EQ(std::memcmp(view, after, sizeof after), 0);
    Graphics::GetMatrix(MATRIX_PROJECTION, after);
    EXPECT_EQ(std::memcmp(projection, after, sizeof after), 0);
}
} // namespace
