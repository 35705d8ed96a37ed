// The renderer's device layer: the device's life and display modes, the frame cycle,
// clearing, the viewport and the transforms, vertex batching, device textures and
// render targets, and pixel read-back. Everything works on the installed device
// (render/Device.h) and does nothing, or answers false or null, while there is none.
// Main thread only.
//
// The half-pixel rule is the projection correction of `Graphics::SetMatrix`; the GL back end
// only converts pixel centres (integers on the engine's side, half-integers in GL), so a
// rectangle drawn at integer coordinates covers exactly its pixels.
#pragma once

#include <cstdint>

class CDevice;
struct TextureRecord;

// Matrix slots (16 floats, row-major, row vectors).
enum MatrixType : int
{
    MATRIX_VIEW = 0,
    MATRIX_PROJECTION = 1,
    MATRIX_WORLD = 2
};

struct DisplayModeEntry
{
    int16_t width, height;
    uint8_t bitsPerPixel, refresh;
    uint16_t modeNumber;
    int32_t adapter;
};

// Device globals the window and the display built-ins read and write.
struct GraphicsDisplayState
{
    bool fullScreen = false;
    bool vsync = false;
    bool keepAspect = false;
    int multisample = 0; // wanted multisample type: 0, 2, 4, 8 or 16
    int multisampleMask = 0;
    int backBufferWidth = 640, backBufferHeight = 480;
    int clientWidth = 640, clientHeight = 480;
    int windowedWidth = 640, windowedHeight = 480; // the windowed-size preference
    int pendingWidth = -1, pendingHeight = -1;
    int rememberedWidth = -1, rememberedHeight = -1; // the windowed size kept while full screen
    bool keepPosition = false;
    bool resetRequested = false;
    bool manualClear = false;      // read by Graphics::Clear
    bool manualClearBatch = false; // read by the vertex batching
    int maxRenderTargets = 1;
    int frameDepth = 0;
    int screenWidth = 640, screenHeight = 480;
};
extern GraphicsDisplayState Display;

// Device life (3.101).
bool GR_D3D_Init(int width, int height, uint32_t infoFlags);
bool GR_D3D_Reset();
void GR_D3D_Finish();
void GR_D3D_Set_Screen_Size(int width, int height);
void GR_D3D_Get_Screen_Size(int* width, int* height);
// The multisample levels the device supports, recorded when it is created (display_aa).
int GR_DisplayAA();

// Frame (3.102).
bool GR_D3D_Start_Frame();
bool GR_D3D_Finish_Frame(bool present);
void GR_D3D_Set_Viewport(int x, int y, int width, int height);
void GR_D3D_Set_View_Area(float x, float y, float width, float height, float angle);
void GR_D3D_Set_View_Bounds(float x, float y, float width, float height, float angle);
// The last viewport (x, y, width, height) and view area (x, y, width, height, angle) set.
void GR_D3D_Get_Viewport(int out[4]);
void GR_D3D_Get_View_Area(float out[5]);
// Clears the current target with the colour 0xBBGGRR, depth and stencil.
void GR_Draw_Clear(uint32_t colour);

struct ViewBounds
{
    int left, top, right, bottom;
};
extern ViewBounds VisibleArea;
extern int64_t PresentTime; // microseconds the last present took

// Device readiness for the layers above: true while a device is installed.
bool Graphics_HasDevice();

namespace Graphics
{
// Device (3.101).
// The desktop colour depth check, device creation and the first states; false when
// the device cannot be made.
bool CreateDevice(CDevice* device, int width, int height, uint32_t infoFlags);
bool Reset();
void ReleaseDevice();
void ExitFullscreen();
void SetMultisample(int level);
void SetVSync(bool on);
bool ShadersSupported();
// Mode search over a list of modes (the first adapter's), null when none fits.
const DisplayModeEntry* FindDisplayMode(const DisplayModeEntry* modes, int count, int width, int height);
int GetDisplayWidth();
int GetDisplayHeight();
// The desktop's colour depth and refresh rate, -1 when they cannot be read.
int GetDisplayColourDepth();
int GetDisplayFrequency();
// Display mode changes name the mode full screen uses; values of 0 or less are left free.
// False when the display has no such mode. The desktop keeps its own mode.
bool SetDisplaySize(int width, int height);
bool SetDisplayColourDepth(int depth);
bool SetDisplayFrequency(int frequency);
bool SetDisplayMode(int width, int height, int frequency, int depth);
bool TestDisplayMode(int width, int height, int frequency, int depth);
// The system cursor on the desktop; setting it acts only while the window has the focus.
int GetDisplayMouseX();
int GetDisplayMouseY();
void SetDisplayMouse(int x, int y);

// Frame (3.102).
bool BeginFrame();
bool EndFrame();
bool Present();
bool ShowWindowOnce();
// Colour 0xAABBGGRR; flags 1 target, 2 depth, 4 stencil.
void Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
void SetViewport(int x, int y, int width, int height);
void GetMatrix(int index, float out[16]);
void SetMatrix(int index, const float m[16]);
void PrepareDevice();
// True while a projection change applies the half-pixel correction.
extern bool HalfPixel;
// The projection kind the fog range reads: true for perspective.
extern bool PerspectiveProjection;
extern float ProjectionNear, ProjectionFar;

// Vertex batching (3.104).
void* AllocVerts(int kind, TextureRecord* texture, int vertexSizeOrFormat, int count);
void ReturnVerts(int count);
int GetMaxBatchVertices();
void FlushBatch();
void EndFrameBuffers();
void FreeBatchBuffers();
uint32_t FormatStride(uint32_t format);
// The record that no texture equals, so that a flushed batch never joins a request.
void ForgetBatchTexture(TextureRecord* record);
extern int BatchTextureStage;
extern int DrawCallCount;
int BatchPoolSize(); // pool buffers made so far

// Textures and render targets (3.105).
TextureRecord* TextureCreate(int width, int height, int levels, uint32_t flags, int kind);
TextureRecord* TextureCreateFromPixels(const uint32_t* pixels, int width, int height);
TextureRecord* TextureCreateFromImage(const uint8_t* data, uint32_t size, int kind);
bool UploadTexture(TextureRecord* record, int level, int width, int height, const void* pixels);
bool UploadTextureRect(TextureRecord* record, int x, int y, int width, int height);
void SetTexture(int stage, TextureRecord* record);
void FreeTexture(TextureRecord* record);
bool SetRenderTarget(int index, TextureRecord* record);
bool PushRenderTargets();
bool PopRenderTargets();
void PopAllRenderTargets();
int RenderTargetDepth();
// Sets the depth without restoring the levels: used by the frame end when the stack
// is out of balance.
void DropRenderTargets();
void ResolveRenderTarget(TextureRecord* record);
TextureRecord* CurrentRenderTarget(int index);
extern int TextureSwapCount;

// Read-back (3.106). Blocks come from the memory manager; the caller frees them.
uint32_t* ReadScreenPixels(int clipWidth, int clipHeight, int x, int y, int* width, int* height);
uint32_t* ReadTexturePixels(TextureRecord* record, int x, int y, int width, int height);
void CopyTextureRect(TextureRecord* destination, int dx, int dy, TextureRecord* source, int sx, int sy,
                     int width, int height);
} // namespace Graphics

uint32_t GR_D3D_Get_Pixel(int x, int y);

// screen_save and screen_save_part: the current target's pixels as a PNG in the save
// area; false when nothing was read or written. The name check is the built-in's.
bool GR_Screen_Save(const char* name);
bool GR_Screen_Save_Part(const char* name, int x, int y, int width, int height);
// The whole back buffer with its alpha as read (the snapshot action).
bool GR_Screen_Save_Keep_Alpha(const char* name);
