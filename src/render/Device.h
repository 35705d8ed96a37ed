// The graphics device: what the renderer asks of the hardware, in the renderer's own
// terms. States, blend factors, comparisons, stencil operations, primitive kinds and
// vertex codes keep the values of the engine's original device interface, so script
// constants pass through unchanged; each back end translates them.
//
// Two back ends: the OpenGL one (render/gl/) and the recording one of the tests, which
// writes one line per call. The renderer holds one device at a time (`Graphics_SetDevice`);
// while none is installed every renderer operation that needs the device does nothing.
// Main thread only.
//
// `Device.h` is the device interface, shaped by what the renderer calls and in the original
// device's numbering (states, blend factors, comparisons, primitive kinds, vertex codes).
// `render/gl/` is the OpenGL 3.3 core back end (every GL call lives there): clip control upper-
// left with depth zero to one, so every target (the back buffer too, an FBO) keeps its top row
// first; Present blits the back buffer to the window flipped. The fixed-function pipeline is a
// set of GLSL programs made on first use, keyed by texture on stage 0, modulate or texture
// alone, the alpha-test comparison, fog, flat shading and lighting (per vertex, in world
// coordinates, for vertices with normals). `tests/support/RecordingDevice` writes
// one line per call.
#pragma once

#include <cstdint>
#include <string>

// Handles of device objects; 0 is "none". The back buffer is target 0.
using DeviceTextureHandle = uint32_t;
using DeviceBufferHandle = uint32_t;
using DeviceProgramHandle = uint32_t;

// Device render states (the numbering of the original interface).
enum DeviceRenderState : int
{
    DRS_ZENABLE = 7,
    DRS_FILLMODE = 8,
    DRS_SHADEMODE = 9,
    DRS_ZWRITEENABLE = 14,
    DRS_ALPHATESTENABLE = 15,
    DRS_LASTPIXEL = 16,
    DRS_SRCBLEND = 19,
    DRS_DESTBLEND = 20,
    DRS_CULLMODE = 22,
    DRS_ZFUNC = 23,
    DRS_ALPHAREF = 24,
    DRS_ALPHAFUNC = 25,
    DRS_DITHERENABLE = 26,
    DRS_ALPHABLENDENABLE = 27,
    DRS_FOGENABLE = 28,
    DRS_SPECULARENABLE = 29,
    DRS_FOGCOLOR = 34,
    DRS_FOGTABLEMODE = 35,
    DRS_FOGSTART = 36,
    DRS_FOGEND = 37,
    DRS_RANGEFOGENABLE = 48,
    DRS_STENCILENABLE = 52,
    DRS_STENCILFAIL = 53,
    DRS_STENCILZFAIL = 54,
    DRS_STENCILPASS = 55,
    DRS_STENCILFUNC = 56,
    DRS_STENCILREF = 57,
    DRS_STENCILMASK = 58,
    DRS_STENCILWRITEMASK = 59,
    DRS_LIGHTING = 137,
    DRS_AMBIENT = 139, // 0xAARRGGBB
    DRS_FOGVERTEXMODE = 140,
    DRS_NORMALIZENORMALS = 143,
    DRS_COLORWRITEENABLE = 168,
    DRS_BLENDOP = 171,
};
constexpr int DEVICE_RENDER_STATE_COUNT = 210;

// Sampler states.
enum DeviceSamplerState : int
{
    DSS_ADDRESSU = 1,
    DSS_ADDRESSV = 2,
    DSS_MAGFILTER = 5,
    DSS_MINFILTER = 6,
};
constexpr int DEVICE_SAMPLER_STATE_COUNT = 16;
constexpr int DEVICE_STAGE_COUNT = 8;
constexpr uint32_t DTEXF_POINT = 1, DTEXF_LINEAR = 2;
constexpr uint32_t DTADDRESS_WRAP = 1, DTADDRESS_CLAMP = 3;

// Texture-stage states of stage 0 (the fixed-function combiner).
enum DeviceStageState : int
{
    DTSS_COLOROP = 1,
    DTSS_COLORARG1 = 2,
    DTSS_COLORARG2 = 3,
    DTSS_ALPHAOP = 4,
    DTSS_ALPHAARG1 = 5,
    DTSS_ALPHAARG2 = 6,
};
constexpr uint32_t DTOP_SELECTARG1 = 2, DTOP_MODULATE = 4;
constexpr uint32_t DTA_DIFFUSE = 0, DTA_TEXTURE = 2;

// Blend factors, comparisons, stencil operations, cull and fill values.
enum : uint32_t
{
    DBLEND_ZERO = 1,
    DBLEND_ONE = 2,
    DBLEND_SRCCOLOR = 3,
    DBLEND_INVSRCCOLOR = 4,
    DBLEND_SRCALPHA = 5,
    DBLEND_INVSRCALPHA = 6,
    DBLEND_DESTALPHA = 7,
    DBLEND_INVDESTALPHA = 8,
    DBLEND_DESTCOLOR = 9,
    DBLEND_INVDESTCOLOR = 10,
    DBLEND_SRCALPHASAT = 11,
    DBLEND_BOTHSRCALPHA = 12,
    DBLEND_BOTHINVSRCALPHA = 13,
};
enum : uint32_t
{
    DCMP_NEVER = 1,
    DCMP_LESS,
    DCMP_EQUAL,
    DCMP_LESSEQUAL,
    DCMP_GREATER,
    DCMP_NOTEQUAL,
    DCMP_GREATEREQUAL,
    DCMP_ALWAYS,
};
enum : uint32_t
{
    DCULL_NONE = 1,
    DCULL_CW = 2,
    DCULL_CCW = 3
};
enum : uint32_t
{
    DFILL_POINT = 1,
    DFILL_WIREFRAME = 2,
    DFILL_SOLID = 3
};
enum : uint32_t
{
    DSHADE_FLAT = 1,
    DSHADE_GOURAUD = 2
};

// Clear flags.
constexpr uint32_t DCLEAR_TARGET = 1, DCLEAR_ZBUFFER = 2, DCLEAR_STENCIL = 4;

// Transform slots.
enum DeviceTransform : int
{
    DTS_VIEW = 2,
    DTS_PROJECTION = 3,
    DTS_WORLD = 256
};

// Texture formats the device stores.
enum class DeviceFormat : uint32_t
{
    A8R8G8B8 = 21,
    A4R4G4B4 = 26,
    D32 = 71,
    D24S8 = 75,
    R16F = 111,
    R32F = 114,
    DXT1 = 0x31545844,
    DXT2 = 0x32545844,
    DXT3 = 0x33545844,
    DXT4 = 0x34545844,
    DXT5 = 0x35545844,
};

// Vertex codes of the built-in layouts.
constexpr uint32_t DFVF_XYZ = 0x002, DFVF_XYZRHW = 0x004, DFVF_NORMAL = 0x010, DFVF_DIFFUSE = 0x040,
                   DFVF_TEX1 = 0x100;

// Vertex-buffer lock flags.
constexpr uint32_t DLOCK_DISCARD = 0x2000, DLOCK_NOOVERWRITE = 0x1000;
// A primitive kind of the renderer's own beside the list, strip and fan kinds: quads of four
// vertices each (one corner after the other round the quad), each drawn as the triangles
// (0, 1, 2) and (2, 3, 0) through a shared index list, so a quad sends four vertices, not six.
constexpr int DPRIM_QUADLIST = 16;

// One element of a vertex layout of the script's own: its byte offset in the vertex, its
// type (1..4 floats, 5 colour 0xAARRGGBB, 6 four bytes) and usage (1 position, 2 colour,
// 3 normal, 4 texture coordinate, 5..14 others).
struct DeviceVertexElement
{
    uint32_t offset;
    int type;
    int usage;
};

// The fixed-function lights: up to eight, directional or point, in world coordinates.
constexpr int DEVICE_LIGHT_COUNT = 8;
enum : int
{
    DLIGHT_POINT = 1,
    DLIGHT_DIRECTIONAL = 3
};
struct DeviceLight
{
    int type = 0;
    float diffuse[4] = {};
    float position[3] = {};
    float direction[3] = {}; // where the light travels
    float range = 0;
    float attenuation[3] = {}; // 1 / (a0 + a1 d + a2 d^2)
};
// What lit vertices reflect: the diffuse part comes from the vertex colour.
struct DeviceMaterial
{
    float diffuse[4] = {}, ambient[4] = {}, specular[4] = {}, emissive[4] = {};
    float power = 0;
};

class CDevice
{
  public:
    virtual ~CDevice() = default;
    virtual const char* Name() const = 0;

    // Size of the back buffer; Reset gives it a new size.
    virtual bool Reset(int width, int height, bool vsync) = 0;
    virtual int BackBufferWidth() const = 0;
    virtual int BackBufferHeight() const = 0;
    // The render targets that can be bound at once.
    virtual int MaxRenderTargets() const = 0;

    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual bool Present() = 0;

    // Clears the viewport of the current target; write masks do not apply.
    virtual void Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) = 0;
    virtual void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) = 0;
    // Row-major, row vectors, as the renderer keeps them.
    virtual void SetTransform(int slot, const float matrix[16]) = 0;
    virtual void SetRenderState(int state, uint32_t value) = 0;
    virtual void SetSamplerState(int stage, int state, uint32_t value) = 0;
    virtual void SetTextureStageState(int stage, int state, uint32_t value) = 0;
    // Lighting (used while DRS_LIGHTING is on): the lit colour is the ambient state times the
    // material's ambient, plus its emissive, plus each enabled light's diffuse times the vertex
    // colour, the cosine to the light and the attenuation.
    virtual void SetLight(int index, const DeviceLight& light) = 0;
    virtual void LightEnable(int index, bool on) = 0;
    virtual void SetMaterial(const DeviceMaterial& material) = 0;

    // Textures. A render target gets a depth-stencil buffer of its own. Pixels of
    // A8R8G8B8 are 32-bit 0xAARRGGBB words; pitch is in bytes.
    virtual DeviceTextureHandle CreateTexture(int width, int height, DeviceFormat format,
                                              bool renderTarget) = 0;
    virtual bool UploadTexture(DeviceTextureHandle texture, int x, int y, int width, int height,
                               const void* pixels, int pitch) = 0;
    virtual void FreeTexture(DeviceTextureHandle texture) = 0;
    virtual void SetTexture(int stage, DeviceTextureHandle texture) = 0;
    // Target 0 with texture 0 is the back buffer.
    virtual bool SetRenderTarget(int index, DeviceTextureHandle texture) = 0;
    // Lets a render target of the back buffer's size keep its pixels in the back buffer, so a
    // frame drawn into it needs no copy to reach the window: drawing into it, reading it and
    // copying from or to it go to the back buffer. Drawing from it, uploading to it or
    // drawing into the back buffer itself gives it its own storage back with those pixels
    // (so does sharing another, or 0). False when the target cannot share.
    virtual bool ShareBackBuffer(DeviceTextureHandle texture)
    {
        (void)texture;
        return false;
    }
    // The target sharing the back buffer's storage, 0 for none.
    virtual DeviceTextureHandle SharedTexture() const { return 0; }
    // Copies a rectangle between targets or textures (0: the back buffer), same size.
    virtual bool CopyRect(DeviceTextureHandle destination, int dx, int dy, DeviceTextureHandle source, int sx,
                          int sy, int width, int height) = 0;
    // Reads a rectangle of a colour texture or target (0: the back buffer) as
    // 0xAARRGGBB words, top row first, width words per row.
    virtual bool ReadPixels(DeviceTextureHandle source, int x, int y, int width, int height,
                            uint32_t* out) = 0;

    // Vertex buffers: a lock hands out bytes that reach the buffer when it is unlocked.
    virtual DeviceBufferHandle CreateVertexBuffer(uint32_t bytes, bool dynamic) = 0;
    virtual void* LockVertexBuffer(DeviceBufferHandle buffer, uint32_t offset, uint32_t bytes,
                                   uint32_t flags) = 0;
    virtual void UnlockVertexBuffer(DeviceBufferHandle buffer) = 0;
    virtual void FreeVertexBuffer(DeviceBufferHandle buffer) = 0;
    // Draws primitives of one kind from the buffer, vertices of the built-in code fvf
    // starting at the byte offset.
    virtual void DrawPrimitive(int kind, DeviceBufferHandle buffer, uint32_t byteOffset, uint32_t fvf,
                               uint32_t stride, int primitiveCount) = 0;
    // The same with a layout of elements; a device that has none draws nothing.
    virtual void DrawPrimitiveElements(int kind, DeviceBufferHandle buffer, uint32_t byteOffset,
                                       const DeviceVertexElement* elements, int elementCount, uint32_t stride,
                                       int primitiveCount)
    {
        (void)kind, (void)buffer, (void)byteOffset, (void)elements, (void)elementCount, (void)stride,
            (void)primitiveCount;
    }

    // Programs of the script's shaders, in GLSL 3.30 as render/ShaderCompile makes them: each
    // stage's constants in one block (_GlobalV, _GlobalP) of the given size, samplers s_<unit>.
    // 0 with the linker's message in error when they do not link; a device without programs
    // makes none. While a program is set it draws instead of the fixed-function pipeline.
    virtual DeviceProgramHandle CreateProgram(const char* vertexGlsl, const char* pixelGlsl,
                                              uint32_t vertexBlockBytes, uint32_t pixelBlockBytes,
                                              std::string& error)
    {
        (void)vertexGlsl, (void)pixelGlsl, (void)vertexBlockBytes, (void)pixelBlockBytes;
        error = "shaders are not supported";
        return 0;
    }
    virtual void FreeProgram(DeviceProgramHandle program) { (void)program; }
    virtual void SetProgram(DeviceProgramHandle program) { (void)program; }
    // Writes bytes into a stage's constant block at the byte offset; out of the block is ignored.
    virtual void SetProgramConstants(DeviceProgramHandle program, bool pixel, uint32_t offset,
                                     const void* data, uint32_t bytes)
    {
        (void)program, (void)pixel, (void)offset, (void)data, (void)bytes;
    }
};

// Installs the renderer's device (null: none) and returns the previous one. The caller
// keeps ownership.
CDevice* Graphics_SetDevice(CDevice* device);
CDevice* Graphics_Device();
