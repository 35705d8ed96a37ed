/*
 * Recognises the hidden click sequences and paints the marker bar, the frame-rate line and the
 * panel over a finished frame. DebugOverlay_FrameEnd drives it: input first, then, when something
 * is to be shown, DebugOverlay_BeginDraw saves the device state and sets up a pixel camera, the
 * draw helpers emit through DebugText, and DebugOverlay_EndDraw puts the state back. What is
 * visible lives in DebugOverlayFlags; the sequence progress, the texture and the saved state live
 * in one static OverlayState. There is a single save slot, so Begin and End must pair up and never
 * nest.
 */
#include "input/debugger/DebugOverlay.h"

#include "base/VectorMath.h"
#include "data/package/GameImage.h"
#include "host/ProcessSettings.h"
#include "input/InputState.h"
#include "input/debugger/DebugText.h"
#include "render/EmbeddedImage.h"
#include "render/FrameProfiler.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/Shader.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int GRID = 10;
constexpr int LEFT_BUTTON = 1;
constexpr uint32_t WHITE = 0xFFFFFFFFu, BLACK = 0xFF000000u, PANEL_BACK = 0xC0000000u;
constexpr float BAR_TOP = 10, BAR_BOTTOM = 20, PANEL_HEIGHT = 100;

// One byte per part, so column, row and tolerance must stay below 256. Cell(9, 0, 1) packs to
// 0x00010009.
constexpr uint32_t Cell(int column, int row, int tolerance)
{
    return uint32_t(column) | uint32_t(row) << 8 | uint32_t(tolerance) << 16;
}
// Round the corners, then back along the top; the expansion zig-zags down the sides.
constexpr uint32_t OpenSequence[DEBUG_OVERLAY_OPEN_STEPS] = {
    Cell(0, 0, 1), Cell(9, 0, 1), Cell(9, 9, 1), Cell(0, 9, 1), Cell(0, 0, 1), Cell(9, 0, 1), Cell(0, 0, 1)};
constexpr uint32_t ExpandSequence[DEBUG_OVERLAY_EXPAND_STEPS] = {Cell(0, 0, 1), Cell(9, 0, 1), Cell(0, 0, 1),
                                                                 Cell(9, 0, 1), Cell(0, 9, 1), Cell(9, 9, 1),
                                                                 Cell(0, 9, 1), Cell(9, 9, 1)};

// The step counter is shared by both sequences; the panel flag decides which of them a click
// feeds.
struct OverlayState
{
    DebugOverlayHost host;
    int step = 0;
    TextureRecord* texture = nullptr;
    // Set after the first attempt whatever came of it, so a texture that could not be made is not
    // tried again on each drawn frame.
    bool textureTried = false;
    int lineHeight = 0;
    // Saved while the overlay draws.
    int viewport[4] = {};
    float matrices[3][16] = {};
    int shader = -1;
};

OverlayState& O()
{
    static OverlayState state;
    return state;
}

// Never below 1, because Feed divides by it.
float OverlayWidth()
{
    return static_cast<float>(Display.windowedWidth > 0 ? Display.windowedWidth : 1);
}
float OverlayHeight()
{
    return static_cast<float>(Display.windowedHeight > 0 ? Display.windowedHeight : 1);
}

// True when the click completed the sequence.
bool Feed(const uint32_t* sequence, int length, float x, float y)
{
    // Cells count from 0: in a 640 wide window x = 600 gives 9.375, so column 9, while x = 640
    // gives 10 and is ignored. A click off the grid leaves the progress as it was.
    const float column = std::trunc(x / OverlayWidth() * GRID), row = std::trunc(y / OverlayHeight() * GRID);
    if (!(column >= 0 && column < GRID && row >= 0 && row < GRID)) return false;
    OverlayState& o = O();
    // A step left by the eight-entry sequence may be 7, one past the end of the seven-entry one;
    // it starts over instead of indexing outside.
    if (o.step < 0 || o.step >= length) o.step = 0;
    const uint32_t entry = sequence[o.step];
    const int tolerance = static_cast<int>((entry >> 16) & 0xFF);
    // With tolerance 1 the entry (9, 0) also takes column 8 and row 1. A miss clears the progress
    // and is not itself tried as a first step: after two correct opening clicks, a third in the
    // top left corner resets, and that corner must be clicked again to begin.
    if (std::abs(static_cast<int>(column) - static_cast<int>(entry & 0xFF)) > tolerance ||
        std::abs(static_cast<int>(row) - static_cast<int>((entry >> 8) & 0xFF)) > tolerance)
    {
        o.step = 0;
        return false;
    }
    if (++o.step < length) return false;
    o.step = 0;
    return true;
}

void DrawBar()
{
    const int count = FrameProfiler_MarkerCount();
    const ProfileMarker* markers = FrameProfiler_Markers();
    const uint64_t start = FrameProfiler_FrameStart();
    const float w = OverlayWidth();
    for (int i = 0; i < count; ++i)
    {
        const ProfileMarker& m = markers[i];
        // Marker times become fractions of the graph scale. In a 1280 wide window a span from
        // 10000 to 20000 microseconds after the frame start covers pixels 192 to 384; later spans
        // run off the right edge.
        const float left =
            static_cast<float>(static_cast<double>(m.start - start) / DEBUG_OVERLAY_GRAPH_SCALE) * w;
        const float right =
            static_cast<float>(static_cast<double>(m.end - start) / DEBUG_OVERLAY_GRAPH_SCALE) * w;
        DebugText_Rectangle(left, BAR_TOP, right, BAR_BOTTOM, m.colour);
    }
}

void DrawPanel()
{
    const float w = OverlayWidth();
    const DebugOverlayHost& host = O().host;
    DebugText_Rectangle(0, 0, w, PANEL_HEIGHT, PANEL_BACK);
    const bool flagged = host.objectFlagged != nullptr && host.objectFlagged();
    DebugText_PrintfCentred(40, w, WHITE, "Quib Games Runner v%d.%d(%d)[%s]%c", 1, 2, 0, "r0",
                            flagged ? '*' : ' ');
    // Options chunks carry no version constants this runner reads: the game shows as v0.0.
    if (FormatVersion != 0)
        DebugText_PrintfCentred(54, w, WHITE, "Game : %s v%d.%d", ProjectName.c_str(), 0, 0);
    // The hit box in DebugOverlay_Click is placed by the same w - 80 and 80; move both together.
    // The frame-rate switch below is tied to its own box in the same way.
    DebugText_Printf(w - 80, 80, WHITE, "CLOSE");
    if (DebugOverlayFlags & DEBUG_OVERLAY_EXPANDED)
        DebugText_Printf(10, 10, WHITE, "%s",
                         (DebugOverlayFlags & DEBUG_OVERLAY_BAR) ? "FPS : ON" : "FPS : OFF");
}
} // namespace

void DebugOverlay_Install(const DebugOverlayHost& host)
{
    OverlayState& o = O();
    o.host = host;
    // A texture of a previous run went with the renderer's texture list.
    o.texture = nullptr;
    // Clearing this with the texture lets DebugOverlay_Init make one new attempt.
    o.textureTried = false;
    o.step = 0;
    DebugOverlay_Init();
    FrameProfiler_SetOverlay(DebugOverlay_FrameEnd);
}

// Runs at installation and again before each drawn overlay, so it must be cheap to repeat. Without
// a device the attempt is not used up and a later call makes it.
void DebugOverlay_Init()
{
    OverlayState& o = O();
    o.lineHeight = DebugText_LineHeight();
    if (o.texture == nullptr && !o.textureTried && Graphics_HasDevice())
    {
        o.texture = EmbeddedImage_CreateTexture(EMBEDDED_IMAGE_FONT);
        o.textureTried = true;
    }
}

const uint32_t* DebugOverlay_OpenSequence()
{
    return OpenSequence;
}

const uint32_t* DebugOverlay_ExpandSequence()
{
    return ExpandSequence;
}

// The order matters: CLOSE wins over everything while the panel is open, an expanded panel
// swallows the remaining clicks, and just an unexpanded one feeds the second sequence.
void DebugOverlay_Click(float x, float y)
{
    const float w = OverlayWidth();
    if (DebugOverlayFlags & DEBUG_OVERLAY_PANEL)
    {
        if (x > w - 80 && x < w - 16 && y >= 81 && y <= 95)
        {
            // The bar flag is left alone, so a bar switched on in the expanded panel stays after
            // closing. The expansion goes, and has to be clicked in again.
            DebugOverlayFlags &= ~(DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_EXPANDED);
            return;
        }
        if (DebugOverlayFlags & DEBUG_OVERLAY_EXPANDED)
        {
            if (x >= 11 && x <= 73 && y >= 11 && y <= 25) DebugOverlayFlags ^= DEBUG_OVERLAY_BAR;
            return;
        }
        if (Feed(ExpandSequence, DEBUG_OVERLAY_EXPAND_STEPS, x, y))
            DebugOverlayFlags |= DEBUG_OVERLAY_EXPANDED;
        return;
    }
    if (Feed(OpenSequence, DEBUG_OVERLAY_OPEN_STEPS, x, y)) DebugOverlayFlags |= DEBUG_OVERLAY_PANEL;
}

void DebugOverlay_HandleInput()
{
    if (!IO_MouseReleased(LEFT_BUTTON, 0)) return;
    // Client pixels to back-buffer pixels: a 1280 wide client area over a 640 wide back buffer
    // gives 0.5, so pointer x = 300 becomes 150.
    const float sx =
        Display.clientWidth > 0 ? static_cast<float>(Display.backBufferWidth) / Display.clientWidth : 1;
    const float sy =
        Display.clientHeight > 0 ? static_cast<float>(Display.backBufferHeight) / Display.clientHeight : 1;
    DebugOverlay_Click(static_cast<float>(DeviceMouseX[0]) * sx, static_cast<float>(DeviceMouseY[0]) * sy);
}

void DebugOverlay_BeginDraw()
{
    OverlayState& o = O();
    DebugOverlay_Init();
    // Vertices the game has batched must be drawn before the viewport, matrices and states change
    // under them.
    Graphics::FlushBatch();
    GR_D3D_Get_Viewport(o.viewport);
    for (int i = 0; i < 3; ++i)
        Graphics::GetMatrix(i, o.matrices[i]);
    RenderStateCache::Save();
    o.shader = Shader_Suspend();

    const int bw = Display.backBufferWidth > 0 ? Display.backBufferWidth : 1;
    const int bh = Display.backBufferHeight > 0 ? Display.backBufferHeight : 1;
    GR_D3D_Set_Viewport(0, 0, bw, bh);
    // The room drawing's camera over the back buffer: pixels one to one, y downwards.
    const float cx = static_cast<float>(bw) / 2, cy = static_cast<float>(bh) / 2;
    Vec3 eye = {cx, cy, -16000.0f}, at = {cx, cy, 0}, up = {0, 1, 0};
    Matrix view, projection;
    Matrix_LookAt(&view, &eye, &at, &up);
    // The negative height turns y downwards, putting pixel (0, 0) at the top left.
    Matrix_Ortho(&projection, static_cast<float>(bw), -static_cast<float>(bh), 1.0f, 32000.0f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics::SetMatrix(MATRIX_WORLD, identity);
    Graphics::SetMatrix(MATRIX_VIEW, view.m);
    Graphics::SetMatrix(MATRIX_PROJECTION, projection.m);

    // Without depth testing or writing, the order of drawing alone decides what lies on top.
    for (int id : {ERS_CULL, ERS_ZENABLE, ERS_LIGHTING, ERS_FOG, ERS_ALPHATEST, ERS_ZWRITE, ERS_STENCIL})
        RenderStateCache::SetRenderState(id, 0);
    RenderStateCache::SetRenderState(ERS_ALPHABLEND, 1);
    RenderStateCache::SetRenderState(ERS_SRCBLEND, 5);  // source alpha
    RenderStateCache::SetRenderState(ERS_DESTBLEND, 6); // one minus source alpha
    RenderStateCache::SetRenderState(ERS_COLOURWRITE, 15);
    DebugText_SetTexture(o.texture);
}

void DebugOverlay_EndDraw()
{
    OverlayState& o = O();
    // The overlay's own quads must go out while its texture, states and camera still apply.
    Graphics::FlushBatch();
    DebugText_SetTexture(nullptr);
    RenderStateCache::Restore();
    GR_D3D_Set_Viewport(o.viewport[0], o.viewport[1], o.viewport[2], o.viewport[3]);
    // The saved projection already holds its half-pixel correction.
    const bool halfPixel = Graphics::HalfPixel;
    // Otherwise SetMatrix would correct the restored projection a second time. The flag's own
    // value is put back after the loop.
    Graphics::HalfPixel = false;
    for (int i = 0; i < 3; ++i)
        Graphics::SetMatrix(i, o.matrices[i]);
    Graphics::HalfPixel = halfPixel;
    Shader_Resume(o.shader);
    RenderStateCache::CommitAll();
}

void DebugOverlay_FrameEnd(int wholeFps)
{
    DebugOverlay_HandleInput();
    // Read after the input step, so a click that opens or closes the panel takes effect in this
    // same frame.
    const int flags = DebugOverlayFlags;
    if ((flags & (DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_BAR)) == 0) return;
    // The counts are the game's frame, taken before the overlay adds its own.
    const int textureChanges = Graphics::TextureSwapCount, batches = Graphics::DrawCallCount;
    DebugOverlay_BeginDraw();
    if (flags & DEBUG_OVERLAY_BAR)
    {
        const DebugOverlayHost& host = O().host;
        // A paused game loses just the marker bar; the frame-rate line is still written.
        if (host.paused == nullptr || !host.paused()) DrawBar();
        DebugText_PrintfOutlined(0, 0, BLACK, WHITE, "%dfps\t\t(%d)(%d)", wholeFps, textureChanges, batches);
    }
    // Drawn after the bar, whose pixel rows 10 to 20 lie under the panel's translucent background.
    if (flags & DEBUG_OVERLAY_PANEL) DrawPanel();
    DebugOverlay_EndDraw();
}
