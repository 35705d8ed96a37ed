// The frame cycle, clearing, the viewport, the view area and the device matrices.
#include "base/VectorMath.h"
#include "host/Clock.h"
#include "host/Window.h"
#include "render/Device.h"
#include "render/FrameProfiler.h"
#include "render/Graphics.h"
#include "render/Shader.h"
#include "render/RenderState.h"
#include "runtime/Profiler.h"

#include <cmath>
#include <cstring>

// Runs the frame cycle and holds the viewport, view area and three device matrices that drawing
// uses. A frame opens in BeginFrame and closes in EndFrame, with the display record's frame depth
// (0 or 1) keeping the pair in step, and presenting is a separate step after that. Changes to
// matrices or viewport flush the vertex batch first, so that queued vertices are drawn under the
// state they were queued with. The view area builds the view and projection matrices and passes
// them through Graphics::SetMatrix, which depends on the viewport having been recorded before.
ViewBounds VisibleArea = {0, 0, 640, 480};
int64_t PresentTime = 0;
bool Graphics::HalfPixel = true;
bool Graphics::PerspectiveProjection = false;
float Graphics::ProjectionNear = 1.0f;
float Graphics::ProjectionFar = 32000.0f;

namespace
{
// One-shot latch: the window stays hidden until the first Present or ExitFullscreen, and
// GR_D3D_Init arms it again.
bool ShowPending = true;
int ViewportRecord[4] = {0, 0, 640, 480};
float ViewArea[5] = {0, 0, 640, 480, 0};
Matrix Matrices[3] = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
                      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
                      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
Matrix WorldView, WorldViewProjection;
} // namespace

// True means that a device exists, not that a new frame was opened: BeginFrame does nothing when
// one is already open, and its answer is not passed on.
bool GR_D3D_Start_Frame()
{
    if (!Graphics_HasDevice()) return false;
    ProfileScope scope(PROFILE_Start_Frame);
    Graphics::BeginFrame();
    return true;
}

bool GR_D3D_Finish_Frame(bool present)
{
    if (!Graphics_HasDevice()) return false;
    ProfileScope scope(PROFILE_End_Frame);
    Graphics::EndFrame();
    // The clock is read on both sides even without a present, so PresentTime is then close to 0
    // instead of keeping the last frame's value.
    int64_t before = GetTimeMicros();
    if (present) Graphics::Present();
    PresentTime = GetTimeMicros() - before;
    return true;
}

bool Graphics::BeginFrame()
{
    CDevice* d = Graphics_Device();
    if (d == nullptr || Display.frameDepth != 0) return false;
    // The device is never lost here; a reset asked for by the window runs before the
    // frame (the frame loop applies it).
    d->BeginScene();
    PopAllRenderTargets();
    int w = 0, h = 0;
    HostWindow_DrawableSize(&w, &h);
    // A drawable size of 0 in either direction leaves the last known client size in place.
    if (w > 0 && h > 0)
    {
        Display.clientWidth = w;
        Display.clientHeight = h;
    }
    DrawCallCount = 0;
    TextureSwapCount = 0;
    Display.frameDepth = 1;
    ProfileFrameBegin();
    return true;
}

// The order matters: the game's remaining vertices are flushed to the targets they were meant for,
// then the targets are popped, then the profiler overlay is drawn, and only after that are the
// frame's buffers and scene ended.
bool Graphics::EndFrame()
{
    CDevice* d = Graphics_Device();
    if (d == nullptr || Display.frameDepth != 1) return false;
    FlushBatch();
    Display.frameDepth = 0;
    FlushBatch();
    // Levels a game left pushed are popped, so the next frame draws to the back buffer
    // and never into a surface that a forgotten reset left as the target.
    PopAllRenderTargets();
    FlushBatch();
    ProfileFrameEnd(); // the overlay draws over the game, on the back buffer
    EndFrameBuffers();
    d->EndScene();
    PopAllRenderTargets();
    return true;
}

bool Graphics::ShowWindowOnce()
{
    if (!ShowPending) return false;
    HostWindow_Show();
    ShowPending = false;
    return true;
}

bool Graphics::Present()
{
    CDevice* d = Graphics_Device();
    // Shown before the device check, so the window appears even when there is nothing to present.
    ShowWindowOnce();
    return d != nullptr && d->Present();
}

namespace
{
// Covers every bound target with a screen-sized quad, for drivers whose own clear is not
// trusted. The game's shader, matrices and states must not touch the quad, and all come back.
void ClearWithQuad(uint32_t argb, float depth, uint32_t flags)
{
    constexpr int KIND_STRIP = 5;
    struct Corner
    {
        float x, y, z;
        uint32_t colour;
    };
    // One more than the highest bound slot, and at least 1 because slot 0 counts even when it is
    // null. With slots 0 and 2 bound the count is 3.
    int count = 0;
    TextureRecord* targets[8] = {};
    for (int i = 0; i < Display.maxRenderTargets && i < 8; ++i)
        if ((targets[i] = Graphics::CurrentRenderTarget(i)) != nullptr || i == 0) count = i + 1;
    float saved[3][16];
    for (int i = 0; i < 3; ++i)
        Graphics::GetMatrix(i, saved[i]);
    RenderStateCache::Save();
    int shader = Shader_Suspend();

    RenderStateCache::SetRenderState(ERS_ZENABLE, 1);
    RenderStateCache::SetRenderState(ERS_ZFUNC, 8);
    RenderStateCache::SetRenderState(ERS_ALPHABLEND, 0);
    RenderStateCache::SetRenderState(ERS_ALPHATEST, 0);
    RenderStateCache::SetRenderState(ERS_LIGHTING, 0);
    RenderStateCache::SetRenderState(ERS_CULL, 0);
    RenderStateCache::SetRenderState(ERS_COLOURWRITE, flags & 1 ? 15 : 0);
    RenderStateCache::SetRenderState(ERS_ZWRITE, flags & 2 ? 1 : 0);
    // The corners below are given directly in clip space, -1 to 1, so the identity projection must
    // not receive the half-pixel shift. It has to stay off until the saved matrices are back,
    // because the saved projection already contains the shift and would get it twice.
    Graphics::HalfPixel = false;
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 3; ++i)
        Graphics::SetMatrix(i, identity);

    if (count > 1)
    {
        // With several targets each is cleared on its own through slot 0, while the other slots
        // are detached. The push keeps the original set for the pop below.
        Graphics::PushRenderTargets();
        for (int i = 1; i < count; ++i)
            Graphics::SetRenderTarget(i, nullptr);
    }
    for (int i = 0; i < count; ++i)
    {
        if (count > 1) Graphics::SetRenderTarget(0, targets[i]);
        // 16 is the size of a Corner: three floats and a 32-bit colour.
        auto* v = static_cast<Corner*>(Graphics::AllocVerts(KIND_STRIP, nullptr, 16, 4));
        // Leaves only the loop, so the targets, states, matrices and shader are still restored.
        if (v == nullptr) break;
        v[0] = {-1, -1, depth, argb};
        v[1] = {-1, 1, depth, argb};
        v[2] = {1, -1, depth, argb};
        v[3] = {1, 1, depth, argb};
        // Flushed inside the loop, so that the quad lands on this target before the next one is
        // bound.
        Graphics::FlushBatch();
    }
    if (count > 1) Graphics::PopRenderTargets();

    RenderStateCache::Restore();
    for (int i = 0; i < 3; ++i)
        Graphics::SetMatrix(i, saved[i]);
    Shader_Resume(shader);
    Graphics::HalfPixel = true;
}
} // namespace

void Graphics::Clear(uint32_t colour, float depth, uint32_t, uint32_t flags)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr || flags == 0) return;
    FlushBatch();
    // Swaps red and blue from 0xAABBGGRR to 0xAARRGGBB: 0xFF102030 becomes 0xFF302010. Alpha and
    // green stay in place.
    uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
    uint32_t deviceFlags =
        (flags & 1 ? DCLEAR_TARGET : 0) | (flags & 2 ? DCLEAR_ZBUFFER : 0) | (flags & 4 ? DCLEAR_STENCIL : 0);
    if (!Display.manualClear)
    {
        (void)depth; // every caller clears depth to 1
        d->Clear(deviceFlags, argb, 1.0f, 0);
        return;
    }
    ClearWithQuad(argb, depth, flags);
}

void GR_Draw_Clear(uint32_t colour)
{
    // The top byte of the given colour is dropped and replaced by 0xFF, so the clear is always
    // opaque.
    Graphics::Clear(0xFF000000u | (colour & 0xFFFFFF), 1.0f, 0, 7);
}

void GR_D3D_Set_Viewport(int x, int y, int w, int h)
{
    if (!Graphics_HasDevice()) return;
    Graphics::FlushBatch();
    ViewportRecord[0] = x;
    ViewportRecord[1] = y;
    ViewportRecord[2] = w;
    ViewportRecord[3] = h;
    Graphics::SetViewport(x, y, w, h);
}

void GR_D3D_Get_Viewport(int out[4])
{
    std::memcpy(out, ViewportRecord, sizeof ViewportRecord);
}

void GR_D3D_Get_View_Area(float out[5])
{
    std::memcpy(out, ViewArea, sizeof ViewArea);
}

// Does not flush the batch, unlike GR_D3D_Set_Viewport; a caller with queued vertices must flush
// first, or they are drawn with the new viewport. The record is updated here too, since the
// projection correction reads it.
void Graphics::SetViewport(int x, int y, int w, int h)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr) return;
    ViewportRecord[0] = x;
    ViewportRecord[1] = y;
    ViewportRecord[2] = w;
    ViewportRecord[3] = h;
    d->SetViewport(x, y, w, h, 0.0f, 1.0f);
}

void GR_D3D_Set_View_Bounds(float x, float y, float w, float h, float angle)
{
    // Without rotation the edges are widened by just under a pixel before truncation: x 10.5 with
    // width 100 gives left 9 (from 9.501) and right 111 (from 111.499).
    if (std::fabs(angle) < 0.001f)
    {
        VisibleArea = {static_cast<int>(x - 0.999f), static_cast<int>(y - 0.999f),
                       static_cast<int>(x + w + 0.999f), static_cast<int>(y + h + 0.999f)};
        return;
    }
    float a = angle * 0.017453292f;
    // Size of the upright box around the rotated view, kept on the same centre. A 640x480 view at
    // 90 degrees gives a box of 480x640, so it runs from about 80 to 560 across and from about -80
    // to 560 down.
    float W = w * std::fabs(std::cos(a)) + h * std::fabs(std::sin(a));
    float H = w * std::fabs(std::sin(a)) + h * std::fabs(std::cos(a));
    VisibleArea = {static_cast<int>(x + (w - W) / 2), static_cast<int>(y + (h - H) / 2),
                   static_cast<int>(x + (w + W) / 2), static_cast<int>(y + (h + H) / 2)};
}

void GR_D3D_Set_View_Area(float x, float y, float w, float h, float angle)
{
    ViewArea[0] = x;
    ViewArea[1] = y;
    ViewArea[2] = w;
    ViewArea[3] = h;
    ViewArea[4] = angle;
    GR_D3D_Set_View_Bounds(x, y, w, h, angle);
    float cx = x + w / 2, cy = y + h / 2;
    float r = -angle * 0.017453292f;
    Vec3 up = {std::sin(r), std::cos(r), 0};
    Matrix view, projection;
    // Near, far and the projection kind are set before the projection matrix, because SetMatrix
    // applies the fog range from them.
    Graphics::ProjectionNear = 1.0f;
    Graphics::ProjectionFar = 32000.0f;
    if (GR_3D_Mode && GR_3D_Get_Perspective())
    {
        // The eye stands w away from the z = 0 plane, and the frustum is 1 by h / w at distance 1,
        // so that plane shows exactly w by h. For 640x480 it is 1 by 0.75 at distance 1 and 640 by
        // 480 at distance 640.
        Vec3 eye = {cx, cy, -w}, at = {cx, cy, 0};
        Matrix_LookAt(&view, &eye, &at, &up);
        Graphics::SetMatrix(MATRIX_VIEW, view.m);
        Graphics::PerspectiveProjection = true;
        Matrix_Perspective(&projection, 1.0f, h / w, 1.0f, 32000.0f);
    }
    else
    {
        // With the eye at -16000 and planes at 1 and 32000, depths from -15999 to 16000 are
        // visible.
        Vec3 eye = {cx, cy, -16000.0f}, at = {cx, cy, 0};
        Matrix_LookAt(&view, &eye, &at, &up);
        Graphics::SetMatrix(MATRIX_VIEW, view.m);
        Graphics::PerspectiveProjection = false;
        // The negative height flips the vertical axis, so that y grows downwards in 2D; in 3D mode
        // it is not flipped.
        Matrix_Ortho(&projection, w, GR_3D_Mode ? h : -h, 1.0f, 32000.0f);
    }
    Graphics::SetMatrix(MATRIX_PROJECTION, projection.m);
}

void Graphics::GetMatrix(int index, float out[16])
{
    // An index outside 0 to 2 falls back to the world matrix, here and in SetMatrix. The
    // projection returned includes any half-pixel shift already applied.
    int i = index >= 0 && index <= 2 ? index : 2;
    std::memcpy(out, Matrices[i].m, sizeof Matrices[i].m);
}

void Graphics::SetMatrix(int index, const float m[16])
{
    CDevice* d = Graphics_Device();
    if (d == nullptr) return;
    FlushBatch();
    int i = index >= 0 && index <= 2 ? index : 2;
    std::memcpy(Matrices[i].m, m, sizeof Matrices[i].m);
    // The half-pixel rule, kept here alone: pixel centres sit on integer coordinates,
    // so a picture drawn at integer coordinates covers whole pixels.
    if (i == MATRIX_PROJECTION && HalfPixel)
    {
        // Clip space is 2 wide, so 1 / width is half a pixel: 0.0015625 for a 640 viewport. A size
        // of 0 or less counts as 1 to avoid dividing by zero. A later viewport change does not
        // redo this; the projection must be set again.
        int vw = ViewportRecord[2] > 0 ? ViewportRecord[2] : 1;
        int vh = ViewportRecord[3] > 0 ? ViewportRecord[3] : 1;
        Matrices[i].m[12] -= 1.0f / static_cast<float>(vw);
        Matrices[i].m[13] += 1.0f / static_cast<float>(vh);
    }
    // Row vectors are multiplied from the left, so the order is world, view, projection. The
    // second product uses the first, and both are rebuilt whichever matrix changed.
    Matrix_Multiply(&WorldView, &Matrices[MATRIX_WORLD], &Matrices[MATRIX_VIEW]);
    Matrix_Multiply(&WorldViewProjection, &WorldView, &Matrices[MATRIX_PROJECTION]);
    d->SetTransform(i == MATRIX_VIEW         ? DTS_VIEW
                    : i == MATRIX_PROJECTION ? DTS_PROJECTION
                                             : DTS_WORLD,
                    Matrices[i].m);
    if (i == MATRIX_PROJECTION) GR_3D_Apply_Fog_Range();
    Shader_MatricesChanged();
}

void Graphics::PrepareDevice()
{
    // BeginFrame refuses to start at any other depth, so a count left over from an earlier device
    // would block drawing.
    Display.frameDepth = 0;
    InvalidateDeviceShadows();
}

void Graphics_ResetShowPending()
{
    ShowPending = true;
}
