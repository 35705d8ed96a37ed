// The device's life: creation from the game window, the display reset, shutdown, and
// the desktop display-mode functions.
#include "base/Console.h"
#include "data/buffer/BufferBlock.h"
#include "data/buffer/BufferTable.h"
#include "host/Window.h"
#include "render/Device.h"
#include "render/Graphics.h"
#include "render/VertexBuffer.h"
#include "render/3d/Model3D.h"
#include "render/Surface.h"
#include "render/RenderState.h"
#include "render/TextureTable.h"
#include "render/gl/GLDevice.h"

#include <cmath>

// Makes, resets and tears down the one installed device and keeps the shared display record, while
// the desktop queries pass straight to the host window. GR_D3D_Init clamps the requested size to
// the desktop, has Graphics::CreateDevice install a GL device when none is present, then sets
// first states, viewport and view. Size and full-screen changes are first written into the display
// record and take effect only when Graphics::Reset reads them. GR_D3D_Finish undoes the start-up,
// and resources go before the device they were made on.
GraphicsDisplayState Display;

namespace
{
CDevice* CurrentDevice = nullptr;
bool OwnsDevice = false; // the device was made here (the GL one) and is deleted here
// -1 means there is no texture yet; GR_D3D_Init makes one only in that state, and GR_D3D_Finish
// puts the value back so that the next start makes a fresh one.
int WhiteTexture = -1;
} // namespace

void Graphics_ResetShowPending();

// Installing a device clears the ownership flag, so a device handed in from outside is not deleted
// by ReleaseDevice. The previous device is returned untouched and stays the caller's concern.
CDevice* Graphics_SetDevice(CDevice* device)
{
    CDevice* previous = CurrentDevice;
    CurrentDevice = device;
    OwnsDevice = false;
    return previous;
}

CDevice* Graphics_Device()
{
    return CurrentDevice;
}

bool Graphics_HasDevice()
{
    return CurrentDevice != nullptr;
}

int Graphics::GetDisplayWidth()
{
    int w = 0, h = 0;
    HostWindow_DesktopSize(&w, &h);
    return w;
}

int Graphics::GetDisplayHeight()
{
    int w = 0, h = 0;
    HostWindow_DesktopSize(&w, &h);
    return h;
}

int Graphics::GetDisplayColourDepth()
{
    int bpp = 0, hz = 0;
    return HostWindow_DesktopFormat(&bpp, &hz) ? bpp : -1;
}

int Graphics::GetDisplayFrequency()
{
    int bpp = 0, hz = 0;
    // A refresh rate of 0 counts as unreadable and also gives -1.
    return HostWindow_DesktopFormat(&bpp, &hz) && hz > 0 ? hz : -1;
}

bool Graphics::SetDisplaySize(int width, int height)
{
    return HostWindow_FindDisplayMode(width, height, 0, 0, true);
}

bool Graphics::SetDisplayColourDepth(int depth)
{
    return HostWindow_FindDisplayMode(0, 0, 0, depth, true);
}

bool Graphics::SetDisplayFrequency(int frequency)
{
    return HostWindow_FindDisplayMode(0, 0, frequency, 0, true);
}

bool Graphics::SetDisplayMode(int width, int height, int frequency, int depth)
{
    return HostWindow_FindDisplayMode(width, height, frequency, depth, true);
}

bool Graphics::TestDisplayMode(int width, int height, int frequency, int depth)
{
    // The same query as SetDisplayMode except for the last argument, which is false here so that
    // the mode is only looked up.
    return HostWindow_FindDisplayMode(width, height, frequency, depth, false);
}

int Graphics::GetDisplayMouseX()
{
    int x = 0, y = 0;
    HostWindow_GlobalMouse(&x, &y);
    return x;
}

int Graphics::GetDisplayMouseY()
{
    int x = 0, y = 0;
    HostWindow_GlobalMouse(&x, &y);
    return y;
}

// Two passes. The first looks for modes at least as large as the request and replaces its pick
// only when both excesses shrink, so list order matters: for 800x600, 1024x768 (excess 224 and
// 168) is kept over a later 1280x720 (480 and 120). The second runs only when no mode is large
// enough.
const DisplayModeEntry* Graphics::FindDisplayMode(const DisplayModeEntry* modes, int count, int width,
                                                  int height)
{
    const DisplayModeEntry* best = nullptr;
    int bestH = 999999999, bestW = 999999999;
    for (int i = 0; i < count; ++i)
    {
        int dh = modes[i].height - height, dw = modes[i].width - width;
        if (dh >= 0 && dh < bestH && dw >= 0 && dw < bestW)
        {
            best = &modes[i];
            bestH = dh;
            bestW = dw;
        }
    }
    if (best != nullptr) return best;
    double area = static_cast<double>(width) * static_cast<double>(height);
    if (area <= 0) return nullptr;
    double bestD = 99999999.0;
    for (int i = 0; i < count; ++i)
    {
        const DisplayModeEntry& m = modes[i];
        // Distance is how far the area ratio is from 1, ignoring shape. For 1920x1080, 1600x900
        // scores about 0.31 and 1680x1050 about 0.15, so the latter wins.
        double d = std::fabs(1.0 - (static_cast<double>(m.width) * m.height) / area);
        if (d < bestD)
        {
            best = &m;
            bestD = d;
        }
        else if (d == bestD && best != nullptr)
        {
            // Equal areas are settled by 32-bit depth first, then by the refresh rate nearest 60:
            // 59 (distance 1) beats 75 (distance 15). The best distance needs no update, because
            // it is equal.
            if (m.bitsPerPixel == 32 && best->bitsPerPixel != 32)
                best = &m;
            else if (m.bitsPerPixel == 32 && best->bitsPerPixel == 32 &&
                     std::abs(60 - m.refresh) < std::abs(60 - best->refresh))
                best = &m;
        }
    }
    return best;
}

// The info flags read here are 1 for full screen, 2 for vsync, 8 for default interpolation and 16
// for keeping the aspect. Full screen replaces the given size with the desktop's, and both sides
// are raised to at least 1.
bool Graphics::CreateDevice(CDevice* device, int width, int height, uint32_t infoFlags)
{
    Display.vsync = (infoFlags & 2) != 0;
    GR_State_SetDefaultInterpolation((infoFlags & 8) != 0);
    Display.keepAspect = (infoFlags & 16) != 0;
    DebugConsole->Output("Enumerate Adapters\n");
    int bw = width, bh = height;
    if (infoFlags & 1) HostWindow_DesktopSize(&bw, &bh);
    if (bw < 1) bw = 1;
    if (bh < 1) bh = 1;
    DebugConsole->Output("Selected Resolution: %dx%d\n", bw, bh);
    DebugConsole->Output("Prepare to create device\n");
    Display.fullScreen = (infoFlags & 1) != 0;
    Display.multisample = 0;
    if (device == nullptr)
    {
        if (!HostWindow_InitGraphics()) return false;
        device = GLDevice_Create(bw, bh);
        if (device == nullptr)
        {
            ShowMessageBox(
                "Failed to create the graphics device: the OpenGL driver lacks what the runner needs.");
            return false;
        }
        Graphics_SetDevice(device);
        // Must come after Graphics_SetDevice, which clears the flag; the other way round the GL
        // device would never be deleted.
        OwnsDevice = true;
    }
    else
        device->Reset(bw, bh, Display.vsync);
    DebugConsole->Output("Creating screen render target\n");
    // Read back from the device instead of reusing the requested size, so the record holds what
    // the device reports.
    Display.backBufferWidth = device->BackBufferWidth();
    Display.backBufferHeight = device->BackBufferHeight();
    DebugConsole->Output("Get Device Caps\n");
    Display.multisampleMask = 0;
    // Kept between 1 and 4 whatever the device reports.
    Display.maxRenderTargets = device->MaxRenderTargets() < 4 ? device->MaxRenderTargets() : 4;
    if (Display.maxRenderTargets < 1) Display.maxRenderTargets = 1;
    Display.pendingWidth = Display.pendingHeight = -1;
    DebugConsole->Output("Graphics initialisation end...\n");
    return true;
}

bool GR_D3D_Init(int width, int height, uint32_t infoFlags)
{
    int dw = 0, dh = 0;
    HostWindow_DesktopSize(&dw, &dh);
    // A desktop size of 0 means it could not be read, and the request is then left unclamped.
    if (dw > 0 && width > dw) width = dw;
    if (dh > 0 && height > dh) height = dh;
    Display.screenWidth = width;
    Display.screenHeight = height;
    bool ok = Graphics::CreateDevice(CurrentDevice, width, height, infoFlags);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics::SetMatrix(MATRIX_WORLD, identity);
    GR_Texture_Free_Table();
    GR_State_Restore_All();
    Graphics::Clear(0, 1.0f, 0, 7);
    if (Graphics_HasDevice())
    {
        Graphics::FlushBatch();
        // The viewport goes before the view area, because the projection set there takes its
        // half-pixel shift from the recorded viewport size.
        GR_D3D_Set_Viewport(0, 0, Display.backBufferWidth, Display.backBufferHeight);
    }
    GR_D3D_Set_View_Area(0, 0, static_cast<float>(Display.backBufferWidth),
                         static_cast<float>(Display.backBufferHeight), 0);
    Graphics::PrepareDevice();
    Graphics_ResetShowPending();
    // Buffers sit below the renderer and reach surfaces only through these two.
    Buffer_SurfaceExists = GR_Surface_Exists;
    Buffer_ReadSurfacePixels = GR_Surface_Read_Pixels;
    VertexBuffer_InstallBufferHooks();
    if (ok && WhiteTexture < 0)
    {
        uint32_t white = 0xFFFFFFFFu;
        WhiteTexture = GR_Texture_Create(1, 1, &white, 4);
    }
    return ok;
}

void GR_D3D_Set_Screen_Size(int width, int height)
{
    int dw = 0, dh = 0;
    HostWindow_DesktopSize(&dw, &dh);
    if (dw > 0 && width > dw) width = dw;
    if (dh > 0 && height > dh) height = dh;
    // An unchanged size returns early, so a viewport or view area set since then is left as it is.
    if (width == Display.screenWidth && height == Display.screenHeight) return;
    Display.screenWidth = width;
    Display.screenHeight = height;
    Graphics::FlushBatch();
    GR_D3D_Set_Viewport(0, 0, width, height);
    GR_D3D_Set_View_Area(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

void GR_D3D_Get_Screen_Size(int* width, int* height)
{
    *width = Display.screenWidth;
    *height = Display.screenHeight;
}

int GR_DisplayAA()
{
    return Display.multisampleMask;
}

bool Graphics::Reset()
{
    // Back in a window, the size remembered from before full screen becomes the pending one,
    // unless a new size was already asked for. Either way it is then forgotten, so it is used
    // once.
    if (!Display.fullScreen && Display.rememberedWidth > 0)
    {
        if (Display.pendingWidth < 0)
        {
            Display.pendingWidth = Display.rememberedWidth;
            Display.pendingHeight = Display.rememberedHeight;
        }
        Display.rememberedWidth = Display.rememberedHeight = -1;
    }
    DebugConsole->Output("--Reset Begin\n");
    DebugConsole->Output("Restore Target\n");
    PopAllRenderTargets();
    CDevice* d = Graphics_Device();
    if (d == nullptr) return false;
    DebugConsole->Output("Toggle Fullscreen/windowed mode settings\n");
    bool pending = Display.pendingWidth > 0 && Display.pendingHeight > 0;
    int w = pending ? Display.pendingWidth : Display.backBufferWidth;
    int h = pending ? Display.pendingHeight : Display.backBufferHeight;
    HostWindow_SetFullscreen(Display.fullScreen);
    // Full screen takes the desktop size even when a size is pending. With a 1920x1080 desktop and
    // 800x600 pending, the device is reset to 1920x1080 and 800x600 is only stored below as the
    // windowed preference.
    if (Display.fullScreen)
        HostWindow_DesktopSize(&w, &h);
    else if (!pending)
    {
        w = Display.windowedWidth;
        h = Display.windowedHeight;
    }
    DebugConsole->Output("Execute Reset()\n");
    // On failure the pending size and the keep-position request are still set, so a later call
    // tries them again.
    if (!d->Reset(w, h, Display.vsync)) return false;
    Display.backBufferWidth = d->BackBufferWidth();
    Display.backBufferHeight = d->BackBufferHeight();
    if (pending) GR_D3D_Set_Screen_Size(Display.backBufferWidth, Display.backBufferHeight);
    if (!Display.fullScreen)
    {
        DebugConsole->Output("WindowedMode: Setup window prefs\n");
        if (pending)
        {
            Display.windowedWidth = Display.pendingWidth;
            Display.windowedHeight = Display.pendingHeight;
        }
        Display.clientWidth = Display.windowedWidth;
        Display.clientHeight = Display.windowedHeight;
        // The last argument is the inverse of keepPosition, which is cleared below and so holds
        // for one reset only.
        HostWindow_SetClientSize(Display.windowedWidth, Display.windowedHeight, !Display.keepPosition);
        GR_D3D_Set_Screen_Size(Display.windowedWidth, Display.windowedHeight);
    }
    else if (pending)
    {
        Display.windowedWidth = Display.pendingWidth;
        Display.windowedHeight = Display.pendingHeight;
    }
    Display.keepPosition = false;
    Clear(0, 1.0f, 0, 7);
    Display.pendingWidth = Display.pendingHeight = -1;
    DebugConsole->Output("--Reset End\n");
    GR_State_Restore_All();
    return true;
}

// Graphics::Reset alone does not free the surfaces; this wrapper does so first, and they are gone
// even when the reset then fails.
bool GR_D3D_Reset()
{
    DebugConsole->Output("Free all surfaces\n");
    GR_Surface_Free_All();
    DebugConsole->Output("Graphics::Reset()\n");
    if (!Graphics::Reset()) return false;
    DebugConsole->Output("Graphics::Clear()\n");
    Graphics::Clear(0, 1.0f, 0, 7);
    DebugConsole->Output("D3D Settings Init\n");
    GR_State_Restore_All();
    return true;
}

// An open frame is closed without presenting, and opened again after the reset so that the caller
// can go on drawing. The reopened frame starts its draw and texture-swap counts from 0. The window
// is shown even if it was not full screen.
void Graphics::ExitFullscreen()
{
    ShowWindowOnce();
    if (!Display.fullScreen) return;
    Display.fullScreen = false;
    bool open = Display.frameDepth != 0;
    if (open) GR_D3D_Finish_Frame(false);
    Reset();
    if (open) GR_D3D_Start_Frame();
}

void Graphics::SetMultisample(int level)
{
    // Anything but the listed levels becomes 0, so a request for 3 turns multisampling off instead
    // of rounding.
    Display.multisample = level == 2 || level == 4 || level == 8 || level == 16 ? level : 0;
}

void Graphics::SetVSync(bool on)
{
    // Only recorded here; the device receives it with the next Reset.
    Display.vsync = on;
}

bool Graphics::ShadersSupported()
{
    return Graphics_HasDevice();
}

// Targets are popped while the device is still installed. A device that was installed from outside
// is forgotten but not deleted.
void Graphics::ReleaseDevice()
{
    PopAllRenderTargets();
    if (OwnsDevice) delete CurrentDevice;
    CurrentDevice = nullptr;
    OwnsDevice = false;
    Display.rememberedWidth = Display.rememberedHeight = -1;
}

// The white texture, the batch buffers and the vertex buffers are released while the device still
// exists, so ReleaseDevice has to stay last.
void GR_D3D_Finish()
{
    if (WhiteTexture >= 0) GR_Texture_Free(WhiteTexture);
    WhiteTexture = -1;
    Graphics::FreeBatchBuffers();
    VertexBuffer_FreeAll();
    GR_3D_Model_Release_Buffers(); // a later device must not be handed this one's buffers
    Graphics::ReleaseDevice();
}

int GR_White_Texture()
{
    return WhiteTexture;
}
