/*
 * Implements the CDevice interface on OpenGL. State setters record what the renderer asks for and
 * send some of it to GL at once; the rest waits for DrawPrimitive, which picks a program from the
 * states, uploads the uniforms that changed, binds the vertex layout and draws. Drawing lands in
 * the current target: a texture, or a back buffer that is either the window itself or a texture
 * copied to it by Present. Handles are slot numbers plus one. Methods that borrow a GL binding put
 * it back, because the records here are trusted in place of asking GL.
 */
#include "render/gl/GLDevice.h"

#include "base/Console.h"
#include "host/Window.h"
#include "render/gl/GLFunctions.h"
#include "render/gl/GLPrograms.h"
#include "render/gl/GLShaderPrograms.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The entry points are looked up in CGLDevice::Init, so nothing may call through the table before
// that has succeeded.
GLFunctionTable GL;

namespace
{
// One slot of the texture table, or the back buffer. A non-zero framebuffer is what makes a
// texture usable as a target. A cleared used flag lets CreateTexture hand the slot out again.
struct GLTexture
{
    bool used = false;
    GLuint texture = 0;
    GLuint framebuffer = 0;  // render targets only
    GLuint depthStencil = 0; // render targets only, made on first need
    // The values a depth-stencil buffer not made yet holds everywhere.
    float pendingDepth = 0.0f;
    uint32_t pendingStencil = 0;
    int width = 0, height = 0;
    DeviceFormat format = DeviceFormat::A8R8G8B8;
};

// The shadow has the full size of the GL buffer from the start. Locks point into it and unlocks
// send the locked bytes on, so the pointer stays good even when the slot table grows and its
// records are moved.
struct GLVertexBuffer
{
    bool used = false;
    GLuint buffer = 0;
    uint32_t size = 0;
    bool dynamic = false;
    std::vector<uint8_t> shadow; // the bytes a lock hands out
    bool locked = false;
    uint32_t lockOffset = 0, lockBytes = 0, lockFlags = 0;
};

// The vertex layout the vertex array holds, so draws from the same buffer and layout set
// no attribute again.
struct GLVertexLayout
{
    // GL never names a buffer 0, so a default record matches no buffer and forces the attributes
    // to be set again.
    GLuint buffer = 0;
    uint32_t fvf = 0, stride = 0;
};

// The uniforms a program was last given.
struct GLUniformCache
{
    // The device's version counters start at 1, so 0 here makes a program's first draw upload its
    // transform.
    uint64_t wvpVersion = 0;
    // No viewport gives a shift of -2, as shifts stay between -1 and 1; the first comparison
    // therefore always fails.
    float pixel[2] = {-2.0f, -2.0f};
    float alphaRef = -1.0f;
    // Fog start and end are kept as the raw bits of their floats and compared that way, as they
    // are stored in the render states.
    uint32_t fogColour = 0, fogStart = 0, fogEnd = 0;
    bool fogSet = false;
    uint64_t lightVersion = 0, worldVersion = 0;
};

// The most quads one draw call takes: 4,092 indices, within the driver's largest run of 4,096
// vertices that it can draw straight from the index list.
constexpr int GL_QUADS_PER_DRAW = 682;

// A value outside the list compares as always, so it lets everything pass.
GLenum CompareFunction(uint32_t cmp)
{
    switch (cmp)
    {
    case DCMP_NEVER:
        return GL_NEVER;
    case DCMP_LESS:
        return GL_LESS;
    case DCMP_EQUAL:
        return GL_EQUAL;
    case DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case DCMP_GREATER:
        return GL_GREATER;
    case DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// An unlisted factor becomes GL_ONE. The two both-alpha values also end up here and are replaced
// afterwards in ApplyBlend.
GLenum BlendFactor(uint32_t factor)
{
    switch (factor)
    {
    case DBLEND_ZERO:
        return GL_ZERO;
    case DBLEND_ONE:
        return GL_ONE;
    case DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case 14:
        return GL_CONSTANT_COLOR;
    case 15:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// Value 1, which Init puts in the three stencil operations, has no case of its own and falls to
// GL_KEEP with the unknown ones.
GLenum StencilOperation(uint32_t op)
{
    switch (op)
    {
    case 2:
        return GL_ZERO;
    case 3:
        return GL_REPLACE;
    case 4:
        return GL_INCR;
    case 5:
        return GL_DECR;
    case 6:
        return GL_INVERT;
    case 7:
        return GL_INCR_WRAP;
    case 8:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// A quad list is named as triangles because GL gets it as two triangles per quad; DrawVertices
// sends quads through the index list and does not ask here for them.
GLenum PrimitiveMode(int kind)
{
    switch (kind)
    {
    case 1:
        return GL_POINTS;
    case 2:
        return GL_LINES;
    case 3:
        return GL_LINE_STRIP;
    case 4:
    case DPRIM_QUADLIST:
        return GL_TRIANGLES;
    case 5:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_TRIANGLE_FAN;
    }
}

// The reverse of the primitive count a caller worked out: 10 triangles of a strip need 12
// vertices, 5 quads need 20. The result bounds the range check in DrawPrimitive.
int VertexCount(int kind, int primitives)
{
    switch (kind)
    {
    case 2:
        return primitives * 2;
    case 3:
        return primitives + 1;
    case 4:
        return primitives * 3;
    case 5:
    case 6:
        return primitives + 2;
    case DPRIM_QUADLIST:
        return primitives * 4;
    default:
        return primitives;
    }
}

// Row-vector order: the product applies a first and b second. out has to be a separate array,
// since its elements are written while a and b are still being read.
void MultiplyRows(const float* a, const float* b, float* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = s;
        }
}

// The members mirror what GL holds, and many methods skip a GL call when the record already
// agrees. A new method that touches a binding, a mask, the scissor or the program has to restore
// it or update the record, or later draws will trust a stale value.
class CGLDevice final : public CDevice
{
  public:
    bool Init(int width, int height);
    ~CGLDevice() override;

    const char* Name() const override { return "OpenGL"; }
    bool Reset(int width, int height, bool vsync) override;
    int BackBufferWidth() const override { return m_BackBuffer.width; }
    int BackBufferHeight() const override { return m_BackBuffer.height; }
    int MaxRenderTargets() const override { return 1; }
    bool ShareBackBuffer(DeviceTextureHandle texture) override;
    DeviceTextureHandle SharedTexture() const override { return m_Shared; }
    void BeginScene() override {}
    void EndScene() override {}
    bool Present() override;
    void Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) override;
    void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) override;
    void SetTransform(int slot, const float matrix[16]) override;
    void SetRenderState(int state, uint32_t value) override;
    void SetSamplerState(int stage, int state, uint32_t value) override;
    void SetTextureStageState(int stage, int state, uint32_t value) override;
    void SetLight(int index, const DeviceLight& light) override;
    void LightEnable(int index, bool on) override;
    void SetMaterial(const DeviceMaterial& material) override;
    DeviceTextureHandle CreateTexture(int width, int height, DeviceFormat format, bool renderTarget) override;
    bool UploadTexture(DeviceTextureHandle texture, int x, int y, int width, int height, const void* pixels,
                       int pitch) override;
    void FreeTexture(DeviceTextureHandle texture) override;
    void SetTexture(int stage, DeviceTextureHandle texture) override;
    bool SetRenderTarget(int index, DeviceTextureHandle texture) override;
    bool CopyRect(DeviceTextureHandle destination, int dx, int dy, DeviceTextureHandle source, int sx, int sy,
                  int width, int height) override;
    bool ReadPixels(DeviceTextureHandle source, int x, int y, int width, int height, uint32_t* out) override;
    DeviceBufferHandle CreateVertexBuffer(uint32_t bytes, bool dynamic) override;
    void* LockVertexBuffer(DeviceBufferHandle buffer, uint32_t offset, uint32_t bytes,
                           uint32_t flags) override;
    void UnlockVertexBuffer(DeviceBufferHandle buffer) override;
    void FreeVertexBuffer(DeviceBufferHandle buffer) override;
    void DrawPrimitive(int kind, DeviceBufferHandle buffer, uint32_t byteOffset, uint32_t fvf,
                       uint32_t stride, int primitiveCount) override;
    void DrawPrimitiveElements(int kind, DeviceBufferHandle buffer, uint32_t byteOffset,
                               const DeviceVertexElement* elements, int elementCount, uint32_t stride,
                               int primitiveCount) override;

    DeviceProgramHandle CreateProgram(const char* vertexGlsl, const char* pixelGlsl,
                                      uint32_t vertexBlockBytes, uint32_t pixelBlockBytes,
                                      std::string& error) override;
    void FreeProgram(DeviceProgramHandle program) override;
    void SetProgram(DeviceProgramHandle program) override;
    void SetProgramConstants(DeviceProgramHandle program, bool pixel, uint32_t offset, const void* data,
                             uint32_t bytes) override;

  private:
    // Binds the layout's attributes; the first vertex to draw.
    GLint BindAttributes(GLVertexBuffer* b, uint32_t byteOffset, uint32_t fvf, uint32_t stride);
    // False when the handle names no program; the draw then goes on with the fixed programs.
    bool UseScriptProgram(int kind);
    DeviceProgramHandle m_ScriptProgram = 0;
    // Points the fixed pipeline's attributes at the first element of each usage.
    void BindElements(uintptr_t base, uint32_t stride);
    // Borrowed from the caller of DrawPrimitiveElements and set just for the length of that call.
    // Non-null, it makes BindAttributes read this list in place of the fvf bits.
    const DeviceVertexElement* m_Elements = nullptr;
    int m_ElementCount = 0;
    bool MakeTarget(GLTexture& t);
    GLTexture& CurrentTarget();
    // The storage a target handle draws into: the shared texture's is the back buffer's.
    GLTexture* TargetOf(DeviceTextureHandle h);
    // The framebuffer that holds the back buffer or a texture, and whether it is the window's
    // (bottom row first); false for a handle that names nothing readable.
    bool Framebuffer(DeviceTextureHandle h, GLuint scratch, GLuint* framebuffer, bool* window);
    // The back buffer moves from the window into a texture of its own, contents and all.
    void LeaveWindow();
    // The shared texture takes its storage back, with the back buffer's contents when copy.
    void Unshare(bool copy);
    // Drawing into the back buffer itself (not through the shared texture) parts the two.
    void WritingBackBuffer()
    {
        // Target 0 means the caller draws by way of the back buffer. When the shared texture is
        // the target, drawing goes to the common storage and the two can stay together.
        if (m_Shared != 0 && m_Target == 0) Unshare(true);
    }
    void ApplyViewport();
    // The fixed programs draw through a guard band: a viewport k times the real one about the
    // same centre (k = 4, or 2, per axis), their x and y shrunk by k so every pixel lands where
    // it did, and the scissor holding the real viewport. The driver then clips only what
    // reaches past the band; a primitive crossing the viewport's edge is cut by the scissor
    // while rasterising, where clipping it first would send its whole run of vertices down
    // the driver's slow path. k is a power of two and the offset a whole pixel, so the
    // window coordinates come out bit for bit as without the band.
    void ComputeGuard();
    // Puts the band (fixed programs) or the plain viewport (script shaders, which place
    // their own vertices) in place for a draw.
    void UseGuard(bool on);
    void ScissorOff()
    {
        // Blits and whole-buffer clears are cut by the scissor, so they call this first. The next
        // draw with the band finds the flag cleared and turns the test on again.
        if (!m_ScissorOn) return;
        GL.glDisable(GL_SCISSOR_TEST);
        m_ScissorOn = false;
    }
    int m_Guard[2] = {1, 1};  // the band's factors for the current viewport
    bool m_GuardOn = false;   // GL's viewport is the band
    bool m_ScissorOn = false; // GL's scissor test is on, holding the real viewport
    // The driver's limits, read once in Init; ComputeGuard gives up a band that would pass them.
    GLint m_MaxViewport[2] = {0, 0};
    GLfloat m_ViewportBounds[2] = {0, 0};
    // Turns a top-first row into the window's bottom-first one: in a back buffer 480 high, 100
    // rows from y 10 begin at 480 - 10 - 100 = 370. For a texture y stays as it is.
    int WindowY(int y, int height) const { return m_WindowBound ? m_BackBuffer.height - y - height : y; }
    // Makes the target's depth-stencil buffer when a draw first tests depth or stencil.
    void NeedDepthStencil(GLTexture& t);
    GLTexture* Texture(DeviceTextureHandle h);
    GLVertexBuffer* Buffer(DeviceBufferHandle h);
    // The framebuffer that reads a texture or target (0 handle: the back buffer).
    void ApplyBlend();
    void ApplyStencil();
    void ApplyCull();
    void ApplyColourMask();
    void BindCurrentTarget();
    void ApplyLights(const GLProgram& p, GLUniformCache& u);
    // Draws vertices from first on; quads through the index list, grown when a run needs more.
    void DrawVertices(int kind, GLint first, int vertices);
    // Built at the first quad draw and shared by later ones; 0 means not built yet.
    GLuint m_QuadIndices = 0;

    GLTexture m_BackBuffer;
    // The back buffer is the window's own framebuffer (no texture), which it can be when the
    // window keeps its contents over a present and has the back buffer's size: a frame then
    // reaches the window without a copy.
    bool m_InWindow = false;
    // Starts false, which agrees with the upper-left origin that Init sets; BindCurrentTarget
    // changes flag and origin together.
    bool m_WindowBound = false; // the window's framebuffer is bound, with its rows bottom first
    // While non-zero, this texture handle and the back buffer stand for one storage, the back
    // buffer's, and the texture's own contents are out of date.
    DeviceTextureHandle m_Shared = 0;
    std::vector<GLTexture> m_Textures;
    std::vector<GLVertexBuffer> m_Buffers;
    GLuint m_VertexArray = 0;
    // Filter and wrap live in one sampler per stage and not in the textures, so changing a texture
    // leaves them alone.
    GLuint m_Samplers[DEVICE_STAGE_COUNT] = {};
    // Lend a framebuffer to textures that have none. There are two, because a copy may need one to
    // read from and another to draw into at the same time.
    GLuint m_ScratchRead = 0, m_ScratchDraw = 0;
    DeviceTextureHandle m_Target = 0;
    DeviceTextureHandle m_Bound[DEVICE_STAGE_COUNT] = {};
    // Raw values indexed by state number; the fog distances are floats stored bit for bit.
    uint32_t m_State[DEVICE_RENDER_STATE_COUNT] = {};
    uint32_t m_StageOp = DTOP_MODULATE;
    // Never below 1, so the half-pixel shift can divide by them even for an empty viewport.
    // m_Viewport keeps the sizes as given.
    int m_ViewportW = 1, m_ViewportH = 1;
    int m_Viewport[4] = {0, 0, 1, 1};
    float m_World[16], m_View[16], m_Projection[16], m_Wvp[16];
    // Goes up when the transform or the guard band changes. Each program remembers the version it
    // last got, so a program idle for many changes catches up with one upload.
    uint64_t m_WvpVersion = 1;
    GLuint m_Program = 0;
    GLVertexLayout m_Layout;
    // Uniforms belong to a GL program, so every fixed program needs a record of its own.
    GLUniformCache m_Uniforms[GL_PROGRAM_COUNT];
    DeviceLight m_Lights[DEVICE_LIGHT_COUNT];
    bool m_LightOn[DEVICE_LIGHT_COUNT] = {};
    DeviceMaterial m_Material;
    // The light version covers lights, their switches, the material and the ambient state, which
    // are uploaded together; the world matrix has its own version.
    uint64_t m_LightVersion = 1, m_WorldVersion = 1;
};

const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A target starts with its colour only: most 2-D drawing never tests depth or stencil,
// and a depth-stencil buffer that exists costs its clear every frame.
bool CGLDevice::MakeTarget(GLTexture& t)
{
    GL.glGenFramebuffers(1, &t.framebuffer);
    GL.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    bool ok = GL.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Runs after the status check, which has to see the new framebuffer while it is still bound.
    BindCurrentTarget();
    return ok;
}

// Null when the handle names no texture, which callers that read or copy must check.
GLTexture* CGLDevice::TargetOf(DeviceTextureHandle h)
{
    return h == 0 || h == m_Shared ? &m_BackBuffer : Texture(h);
}

GLTexture& CGLDevice::CurrentTarget()
{
    GLTexture* t = TargetOf(m_Target);
    // A target that cannot be found falls back to the back buffer, so drawing has a place to go.
    return t != nullptr ? *t : m_BackBuffer;
}

void CGLDevice::NeedDepthStencil(GLTexture& t)
{
    if (t.depthStencil != 0) return;
    // The window's framebuffer has no depth-stencil buffer of ours to attach.
    if (&t == &m_BackBuffer) LeaveWindow();
    // A texture that was not made as a target has nothing to attach the buffer to.
    if (t.framebuffer == 0) return;
    GL.glGenRenderbuffers(1, &t.depthStencil);
    GL.glBindRenderbuffer(GL_RENDERBUFFER, t.depthStencil);
    GL.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t.width, t.height);
    GL.glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 t.depthStencil);
    // The new buffer takes the values the clears so far gave the one it stands for.
    ScissorOff();
    // glClear obeys the write masks, so both are opened for this clear and then set back from the
    // recorded states.
    GL.glDepthMask(GL_TRUE);
    GL.glStencilMask(0xFFFFFFFFu);
    GL.glClearDepth(t.pendingDepth);
    GL.glClearStencil(static_cast<GLint>(t.pendingStencil));
    GL.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    GL.glDepthMask(m_State[DRS_ZWRITEENABLE] != 0 ? GL_TRUE : GL_FALSE);
    GL.glStencilMask(m_State[DRS_STENCILWRITEMASK]);
    BindCurrentTarget();
}

void CGLDevice::LeaveWindow()
{
    if (!m_InWindow) return;
    GLTexture& b = m_BackBuffer;
    GL.glGenTextures(1, &b.texture);
    GL.glBindTexture(GL_TEXTURE_2D, b.texture);
    // The texture has a single level; with the maximum level at 0 GL counts it as complete and
    // does not expect smaller ones.
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, b.width, b.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // Unit 0 was borrowed to make the storage and gets its recorded texture back. Unit 0 is the
    // active one here because SetTexture leaves it so.
    GLTexture* bound = Texture(m_Bound[0]);
    GL.glBindTexture(GL_TEXTURE_2D, bound != nullptr ? bound->texture : 0);
    MakeTarget(b);
    // Cleared before the final rebinding, so BindCurrentTarget sees a texture target and switches
    // the origin. Until then MakeTarget still binds the window.
    m_InWindow = false;
    ScissorOff();
    GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, b.framebuffer);
    // The target's rows are named from height down to 0, which turns the window's bottom-first
    // picture into the texture's top-first one.
    GL.glBlitFramebuffer(0, 0, b.width, b.height, 0, b.height, b.width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    BindCurrentTarget();
}

// Loads the entry points, makes the objects that last as long as the device and sends the default
// states. A false result means the device must not be drawn with; GLDevice_Create deletes it.
bool CGLDevice::Init(int width, int height)
{
    const char* missing = nullptr;
#define GL_DEVICE_LOAD(type, name)                                                                           \
    GL.name = reinterpret_cast<type>(HostWindow_GetProcAddress(#name));                                      \
    if (GL.name == nullptr && missing == nullptr) missing = #name;
    GL_DEVICE_FUNCTIONS(GL_DEVICE_LOAD)
#undef GL_DEVICE_LOAD
    if (missing != nullptr)
    {
        DebugConsole->Output("The OpenGL driver lacks %s\n", missing);
        return false;
    }
    // Rows in memory top first and depth from zero to one on every target, as the
    // renderer's transforms expect.
    GL.glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // One vertex array serves for the whole life of the device, so m_Layout can describe what it
    // holds.
    GL.glGenVertexArrays(1, &m_VertexArray);
    GL.glBindVertexArray(m_VertexArray);
    GL.glGenSamplers(DEVICE_STAGE_COUNT, m_Samplers);
    for (int i = 0; i < DEVICE_STAGE_COUNT; ++i)
    {
        GL.glSamplerParameteri(m_Samplers[i], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GL.glSamplerParameteri(m_Samplers[i], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GL.glSamplerParameteri(m_Samplers[i], GL_TEXTURE_WRAP_S, GL_REPEAT);
        GL.glSamplerParameteri(m_Samplers[i], GL_TEXTURE_WRAP_T, GL_REPEAT);
        // Each sampler stays bound to the unit of its stage from here on; later changes alter its
        // parameters only.
        GL.glBindSampler(static_cast<GLuint>(i), m_Samplers[i]);
    }
    GL.glGenFramebuffers(1, &m_ScratchRead);
    GL.glGenFramebuffers(1, &m_ScratchDraw);
    // GL's default takes a flat colour from the last vertex of a primitive. With the first one,
    // the two triangles of a quad take corners 0 and 2.
    GL.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    GL.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, m_MaxViewport);
    GL.glGetFloatv(GL_VIEWPORT_BOUNDS_RANGE, m_ViewportBounds);
    // Rows are packed without padding, so a row whose byte length is not a multiple of 4, such as
    // 3 pixels of 2 bytes, is still read correctly.
    GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::memcpy(m_World, Identity, sizeof Identity);
    std::memcpy(m_View, Identity, sizeof Identity);
    std::memcpy(m_Projection, Identity, sizeof Identity);
    std::memcpy(m_Wvp, Identity, sizeof Identity);
    // The device's own defaults for the states the renderer relies on.
    m_State[DRS_ZFUNC] = DCMP_LESSEQUAL;
    m_State[DRS_SRCBLEND] = DBLEND_ONE;
    m_State[DRS_DESTBLEND] = DBLEND_ZERO;
    m_State[DRS_CULLMODE] = DCULL_CCW;
    m_State[DRS_FILLMODE] = DFILL_SOLID;
    m_State[DRS_SHADEMODE] = DSHADE_GOURAUD;
    m_State[DRS_ZWRITEENABLE] = 1;
    m_State[DRS_ALPHAFUNC] = DCMP_ALWAYS;
    m_State[DRS_STENCILFUNC] = DCMP_ALWAYS;
    // 1 keeps the stencil value in all three outcomes.
    m_State[DRS_STENCILFAIL] = m_State[DRS_STENCILZFAIL] = m_State[DRS_STENCILPASS] = 1;
    m_State[DRS_STENCILMASK] = m_State[DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    m_State[DRS_COLORWRITEENABLE] = 15;
    m_State[DRS_BLENDOP] = 1;
    const float fogEnd = 1.0f;
    // Copied as bits because the table holds integers; a plain cast would store the number 1,
    // which read back as a float is almost zero.
    std::memcpy(&m_State[DRS_FOGEND], &fogEnd, sizeof fogEnd);
    ApplyCull();
    ApplyBlend();
    ApplyStencil();
    // Repeats the recorded depth function, since GL itself starts with GL_LESS.
    GL.glDepthFunc(GL_LEQUAL);
    return Reset(width, height, false);
}

CGLDevice::~CGLDevice()
{
    if (m_VertexArray == 0) return; // the entry points never loaded
    // Textures and buffers go first: freeing the current target binds the back buffer, which
    // therefore still has to exist.
    for (size_t i = 0; i < m_Textures.size(); ++i)
        if (m_Textures[i].used) FreeTexture(static_cast<DeviceTextureHandle>(i + 1));
    for (size_t i = 0; i < m_Buffers.size(); ++i)
        if (m_Buffers[i].used) FreeVertexBuffer(static_cast<DeviceBufferHandle>(i + 1));
    if (m_BackBuffer.framebuffer != 0) GL.glDeleteFramebuffers(1, &m_BackBuffer.framebuffer);
    if (m_BackBuffer.depthStencil != 0) GL.glDeleteRenderbuffers(1, &m_BackBuffer.depthStencil);
    if (m_BackBuffer.texture != 0) GL.glDeleteTextures(1, &m_BackBuffer.texture);
    GL.glDeleteFramebuffers(1, &m_ScratchRead);
    GL.glDeleteFramebuffers(1, &m_ScratchDraw);
    if (m_QuadIndices != 0) GL.glDeleteBuffers(1, &m_QuadIndices);
    GL.glDeleteSamplers(DEVICE_STAGE_COUNT, m_Samplers);
    GL.glDeleteVertexArrays(1, &m_VertexArray);
    GLPrograms_FreeAll();
    GLShaderPrograms_FreeAll();
}

// Rebuilds the back buffer at a size of at least 1 by 1 and forgets target, sharing and bound
// textures. Other textures and vertex buffers keep their handles. The vsync argument is not used.
bool CGLDevice::Reset(int width, int height, bool)
{
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (m_BackBuffer.framebuffer != 0) GL.glDeleteFramebuffers(1, &m_BackBuffer.framebuffer);
    if (m_BackBuffer.depthStencil != 0) GL.glDeleteRenderbuffers(1, &m_BackBuffer.depthStencil);
    if (m_BackBuffer.texture != 0) GL.glDeleteTextures(1, &m_BackBuffer.texture);
    m_BackBuffer = GLTexture();
    m_BackBuffer.used = true;
    m_BackBuffer.width = width;
    m_BackBuffer.height = height;
    m_Target = 0;
    m_Shared = 0;
    for (DeviceTextureHandle& b : m_Bound)
        b = 0;
    int w = 0, h = 0;
    HostWindow_DrawableSize(&w, &h);
    // The window can serve as the back buffer just when it keeps its picture over a present and
    // matches in size; otherwise the engine draws into a texture.
    m_InWindow = HostWindow_KeepsContents() && w == width && h == height;
    bool ok = true;
    if (!m_InWindow)
    {
        GL.glGenTextures(1, &m_BackBuffer.texture);
        GL.glBindTexture(GL_TEXTURE_2D, m_BackBuffer.texture);
        GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        ok = MakeTarget(m_BackBuffer);
    }
    else
        BindCurrentTarget();
    GL.glBindTexture(GL_TEXTURE_2D, 0);
    // Comes after the target is bound, because the window's rows are counted the other way and the
    // viewport has to know which applies. It also works out the guard band for the new size.
    SetViewport(0, 0, width, height, 0, 1);
    return ok;
}

// Handle 1 is slot 0, and 0 names nothing. The pointer leads into the table, so do not hold it
// over a CreateTexture call, which may move the records.
GLTexture* CGLDevice::Texture(DeviceTextureHandle h)
{
    if (h == 0 || h > m_Textures.size() || !m_Textures[h - 1].used) return nullptr;
    return &m_Textures[h - 1];
}

// Follows the same handle rule as Texture, and its pointer ends likewise when CreateVertexBuffer
// grows the table.
GLVertexBuffer* CGLDevice::Buffer(DeviceBufferHandle h)
{
    if (h == 0 || h > m_Buffers.size() || !m_Buffers[h - 1].used) return nullptr;
    return &m_Buffers[h - 1];
}

void CGLDevice::BindCurrentTarget()
{
    GLTexture& t = CurrentTarget();
    const bool window = &t == &m_BackBuffer && m_InWindow;
    GL.glBindFramebuffer(GL_FRAMEBUFFER, window ? 0 : t.framebuffer);
    // Moving between two textures needs nothing more. Passing from window to texture or back also
    // changes the origin, and with it the y of viewport and scissor.
    if (window == m_WindowBound) return;
    // The window's rows run bottom first, a texture's top first: the origin follows, so
    // both see the engine's picture upright.
    m_WindowBound = window;
    GL.glClipControl(window ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    ApplyViewport();
    ApplyCull();
}

// Joins a target texture to the back buffer so that both handles draw into one storage. Size and
// format have to match, and the texture may have no depth-stencil buffer, whose contents would be
// left behind.
bool CGLDevice::ShareBackBuffer(DeviceTextureHandle texture)
{
    // Sharing the same texture again succeeds at once; 0 while nothing is shared gives false.
    if (texture == m_Shared) return texture != 0;
    if (m_Shared != 0) Unshare(true);
    GLTexture* t = Texture(texture);
    if (t == nullptr || t->framebuffer == 0 || t->depthStencil != 0 || t->format != DeviceFormat::A8R8G8B8 ||
        t->width != m_BackBuffer.width || t->height != m_BackBuffer.height)
        return false;
    // From here the back buffer holds the texture's contents and takes its drawing.
    CopyRect(0, 0, 0, texture, 0, 0, t->width, t->height);
    // Set after the copy: once set, both handles lead to the back buffer and the copy would read
    // and write the same storage.
    m_Shared = texture;
    BindCurrentTarget();
    return true;
}

void CGLDevice::Unshare(bool copy)
{
    DeviceTextureHandle h = m_Shared;
    // Cleared before the copy, so the handle names the texture's own storage again and the back
    // buffer can be copied into it.
    m_Shared = 0;
    if (copy) CopyRect(h, 0, 0, 0, 0, 0, m_BackBuffer.width, m_BackBuffer.height);
    BindCurrentTarget();
}

bool CGLDevice::Present()
{
    int w = 0, h = 0;
    HostWindow_DrawableSize(&w, &h);
    // A back buffer that is the window needs no copy, and a window without a size can take none;
    // the present below still happens in both cases.
    if (w > 0 && h > 0 && !m_InWindow)
    {
        GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_BackBuffer.framebuffer);
        GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        ScissorOff();
        // The back buffer keeps its top row first; the window shows its bottom row first.
        bool same = w == m_BackBuffer.width && h == m_BackBuffer.height;
        // The target's rows run from h down to 0 to turn the picture over. Linear filtering is
        // used when the sizes differ, such as 640 by 360 shown at 1280 by 720; at equal size
        // nearest copies pixels exactly.
        GL.glBlitFramebuffer(0, 0, m_BackBuffer.width, m_BackBuffer.height, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                             same ? GL_NEAREST : GL_LINEAR);
        BindCurrentTarget();
    }
    HostWindow_Present();
    return true;
}

void CGLDevice::Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil)
{
    // A clear writes to the target like a draw, so a back buffer still sharing its storage is
    // parted from the texture first.
    WritingBackBuffer();
    GLbitfield bits = 0;
    if (flags & DCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
    if (flags & DCLEAR_ZBUFFER) bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & DCLEAR_STENCIL) bits |= GL_STENCIL_BUFFER_BIT;
    GLTexture& target = CurrentTarget();
    if (target.depthStencil == 0 && (bits & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0)
    {
        // A whole-target clear of a depth-stencil buffer not made yet only sets the values
        // it will start with; a partial one needs the buffer.
        bool whole = m_Viewport[0] <= 0 && m_Viewport[1] <= 0 &&
                     m_Viewport[0] + m_Viewport[2] >= target.width &&
                     m_Viewport[1] + m_Viewport[3] >= target.height;
        if (whole)
        {
            if (bits & GL_DEPTH_BUFFER_BIT) target.pendingDepth = depth;
            if (bits & GL_STENCIL_BUFFER_BIT) target.pendingStencil = stencil;
            // The values are noted, so these bits are taken out. If colour was not asked for,
            // nothing is left and the clear ends without a GL call.
            bits &= ~static_cast<GLbitfield>(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
        else
            NeedDepthStencil(target);
    }
    if (bits == 0) return;
    // A clear covers the viewport only and writes whatever the masks say.
    GL.glEnable(GL_SCISSOR_TEST);
    // glClear ignores the viewport but obeys the scissor, so the scissor is what limits it to the
    // viewport's rectangle.
    GL.glScissor(m_Viewport[0], WindowY(m_Viewport[1], m_Viewport[3]), m_Viewport[2], m_Viewport[3]);
    GL.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GL.glDepthMask(GL_TRUE);
    GL.glStencilMask(0xFFFFFFFFu);
    // The colour is 0xAARRGGBB: 0xFFFF8000 gives red 1, green 128 / 255 or about 0.5, blue 0 and
    // alpha 1.
    GL.glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                    static_cast<float>((argb >> 8) & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f,
                    static_cast<float>(argb >> 24) / 255.0f);
    GL.glClearDepth(depth);
    GL.glClearStencil(static_cast<GLint>(stencil));
    GL.glClear(bits);
    GL.glDisable(GL_SCISSOR_TEST);
    // The next draw that uses the band turns the test on again and sets its rectangle.
    m_ScissorOn = false;
    // The masks were opened for the clear, so each is put back from the recorded state; otherwise
    // a later draw could write channels or depth the renderer has switched off.
    ApplyColourMask();
    GL.glDepthMask(m_State[DRS_ZWRITEENABLE] != 0 ? GL_TRUE : GL_FALSE);
    GL.glStencilMask(m_State[DRS_STENCILWRITEMASK]);
}

// The depth range arguments are not used. The band depends on position and size, so it is worked
// out again before the viewport is sent.
void CGLDevice::SetViewport(int x, int y, int width, int height, float, float)
{
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
    m_ViewportW = width > 0 ? width : 1;
    m_ViewportH = height > 0 ? height : 1;
    ComputeGuard();
    // If neither axis can have a band any more, the plain viewport has to be used from now on.
    // ComputeGuard has already raised the transform version for the changed factors.
    if (m_GuardOn && m_Guard[0] == 1 && m_Guard[1] == 1) m_GuardOn = false;
    ApplyViewport();
}

// Tries factor 4, then 2, and ends at 1, which means no band; each axis is judged alone. At x 0
// and width 640, factor 4 starts at 0 - 3 * 640 / 2 = -960 and spans 2560. A width of 641 would
// need an offset of 961.5 pixels, so it gets no band.
void CGLDevice::ComputeGuard()
{
    for (int axis = 0; axis < 2; ++axis)
    {
        // The array holds x, y, width and height, so the size of an axis lies two places after its
        // position.
        const int at = m_Viewport[axis], size = m_Viewport[axis + 2];
        int k = 4;
        for (; k > 1; k /= 2)
        {
            // The band's offset is (k - 1) / 2 sizes: a whole pixel only for an even size.
            const int64_t start = at - static_cast<int64_t>(k - 1) * size / 2, span = int64_t(k) * size;
            if (size > 0 && size % 2 == 0 && span <= m_MaxViewport[axis] && start >= m_ViewportBounds[0] &&
                start + span <= m_ViewportBounds[1])
                break;
        }
        if (k != m_Guard[axis])
        {
            m_Guard[axis] = k;
            ++m_WvpVersion; // the band's factors are part of the uploaded transform
        }
    }
}

void CGLDevice::ApplyViewport()
{
    const int y = WindowY(m_Viewport[1], m_Viewport[3]);
    // The scissor holds the real viewport whether the band is on or not.
    if (m_ScissorOn) GL.glScissor(m_Viewport[0], y, m_Viewport[2], m_Viewport[3]);
    if (!m_GuardOn)
    {
        GL.glViewport(m_Viewport[0], y, m_Viewport[2], m_Viewport[3]);
        return;
    }
    const int kx = m_Guard[0], ky = m_Guard[1];
    // Grows the viewport about its centre: 640 by 480 at the origin with both factors 4 becomes
    // 2560 by 1920 at -960, -720. The flipped y is used, so this holds for the window too.
    GL.glViewport(m_Viewport[0] - (kx - 1) * m_Viewport[2] / 2, y - (ky - 1) * m_Viewport[3] / 2,
                  kx * m_Viewport[2], ky * m_Viewport[3]);
}

void CGLDevice::UseGuard(bool on)
{
    // With both factors at 1 the band would be the plain viewport, so there is nothing to turn on.
    on = on && (m_Guard[0] > 1 || m_Guard[1] > 1);
    if (on && !m_ScissorOn)
    {
        GL.glEnable(GL_SCISSOR_TEST);
        m_ScissorOn = true;
        if (m_GuardOn) ApplyViewport(); // sets the scissor's rectangle
    }
    if (on == m_GuardOn) return;
    m_GuardOn = on;
    // The uploaded transform is shrunk by the band's factors, so switching the band makes every
    // program's copy out of date.
    ++m_WvpVersion;
    ApplyViewport();
}

// A slot that is neither view nor projection sets the world matrix. The product is worked out here
// once, so draws just upload it.
void CGLDevice::SetTransform(int slot, const float matrix[16])
{
    float* target = slot == DTS_VIEW ? m_View : slot == DTS_PROJECTION ? m_Projection : m_World;
    std::memcpy(target, matrix, 16 * sizeof(float));
    if (target == m_World) ++m_WorldVersion;
    float wv[16];
    MultiplyRows(m_World, m_View, wv);
    // World comes first, then view, then projection, as vectors are rows multiplied from the left.
    MultiplyRows(wv, m_Projection, m_Wvp);
    ++m_WvpVersion;
}

void CGLDevice::SetLight(int index, const DeviceLight& light)
{
    if (index < 0 || index >= DEVICE_LIGHT_COUNT) return;
    m_Lights[index] = light;
    // Nothing is sent yet. The next lit draw sees the new version and uploads all lights together,
    // so setting several in a row costs one upload per program.
    ++m_LightVersion;
}

void CGLDevice::LightEnable(int index, bool on)
{
    if (index < 0 || index >= DEVICE_LIGHT_COUNT) return;
    m_LightOn[index] = on;
    ++m_LightVersion;
}

void CGLDevice::SetMaterial(const DeviceMaterial& material)
{
    m_Material = material;
    ++m_LightVersion;
}

// Called for lit draws, with the program already in use, as glUniform writes to the current
// program. The world matrix is checked apart from the lights because it can change between objects
// while the lights stay.
void CGLDevice::ApplyLights(const GLProgram& p, GLUniformCache& u)
{
    if (u.worldVersion != m_WorldVersion)
    {
        GL.glUniformMatrix4fv(p.world, 1, GL_FALSE, m_World);
        u.worldVersion = m_WorldVersion;
    }
    if (u.lightVersion == m_LightVersion) return;
    u.lightVersion = m_LightVersion;
    // Everything starts at zero, so a light that is off or of another type reaches the shader with
    // no colour and type 0.
    float colour[DEVICE_LIGHT_COUNT][4] = {}, position[DEVICE_LIGHT_COUNT][4] = {},
          direction[DEVICE_LIGHT_COUNT][4] = {}, attenuation[DEVICE_LIGHT_COUNT][4] = {};
    for (int i = 0; i < DEVICE_LIGHT_COUNT; ++i)
    {
        const DeviceLight& l = m_Lights[i];
        if (!m_LightOn[i] || (l.type != DLIGHT_POINT && l.type != DLIGHT_DIRECTIONAL)) continue;
        for (int k = 0; k < 3; ++k)
        {
            colour[i][k] = l.diffuse[k]; // the diffuse material is the vertex colour
            position[i][k] = l.position[k];
            direction[i][k] = l.direction[k];
            attenuation[i][k] = l.attenuation[k];
        }
        // The spare fourth components carry the range and the light type, which saves two more
        // uniform arrays.
        position[i][3] = l.range;
        attenuation[i][3] = static_cast<float>(l.type);
    }
    const uint32_t a = m_State[DRS_AMBIENT];
    const float ambient[3] = {static_cast<float>((a >> 16) & 0xFF) / 255.0f,
                              static_cast<float>((a >> 8) & 0xFF) / 255.0f,
                              static_cast<float>(a & 0xFF) / 255.0f};
    GL.glUniform4fv(p.lightColour, DEVICE_LIGHT_COUNT, &colour[0][0]);
    GL.glUniform4fv(p.lightPosition, DEVICE_LIGHT_COUNT, &position[0][0]);
    GL.glUniform4fv(p.lightDirection, DEVICE_LIGHT_COUNT, &direction[0][0]);
    GL.glUniform4fv(p.lightAttenuation, DEVICE_LIGHT_COUNT, &attenuation[0][0]);
    // The part that does not depend on the surface is worked out here: scene ambient times
    // material ambient, plus emissive. With 0.5, 0.4 and 0.1 a channel becomes 0.3.
    GL.glUniform4f(p.ambient, ambient[0] * m_Material.ambient[0] + m_Material.emissive[0],
                   ambient[1] * m_Material.ambient[1] + m_Material.emissive[1],
                   ambient[2] * m_Material.ambient[2] + m_Material.emissive[2], 1.0f);
}

// Sends factors, equation and switch together, because the destination factor can depend on the
// source value and a change to either needs both.
void CGLDevice::ApplyBlend()
{
    uint32_t src = m_State[DRS_SRCBLEND], dst = m_State[DRS_DESTBLEND];
    GLenum s = BlendFactor(src), d = BlendFactor(dst);
    // The both-alpha factors set the destination factor too.
    if (src == DBLEND_BOTHSRCALPHA)
    {
        s = GL_SRC_ALPHA;
        d = GL_ONE_MINUS_SRC_ALPHA;
    }
    else if (src == DBLEND_BOTHINVSRCALPHA)
    {
        s = GL_ONE_MINUS_SRC_ALPHA;
        d = GL_SRC_ALPHA;
    }
    GL.glBlendFunc(s, d);
    switch (m_State[DRS_BLENDOP])
    {
    case 2:
        GL.glBlendEquation(GL_FUNC_SUBTRACT);
        break;
    case 3:
        GL.glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        break;
    case 4:
        GL.glBlendEquation(GL_MIN);
        break;
    case 5:
        GL.glBlendEquation(GL_MAX);
        break;
    default:
        GL.glBlendEquation(GL_FUNC_ADD);
        break;
    }
    if (m_State[DRS_ALPHABLENDENABLE] != 0)
        GL.glEnable(GL_BLEND);
    else
        GL.glDisable(GL_BLEND);
}

// Function, reference and mask go to GL in one call, as do the three operations, so a change to
// any one of them sends the whole group from the records.
void CGLDevice::ApplyStencil()
{
    if (m_State[DRS_STENCILENABLE] != 0)
        GL.glEnable(GL_STENCIL_TEST);
    else
        GL.glDisable(GL_STENCIL_TEST);
    GL.glStencilFunc(CompareFunction(m_State[DRS_STENCILFUNC]), static_cast<GLint>(m_State[DRS_STENCILREF]),
                     m_State[DRS_STENCILMASK]);
    GL.glStencilOp(StencilOperation(m_State[DRS_STENCILFAIL]), StencilOperation(m_State[DRS_STENCILZFAIL]),
                   StencilOperation(m_State[DRS_STENCILPASS]));
    GL.glStencilMask(m_State[DRS_STENCILWRITEMASK]);
}

// A value other than the two windings turns culling off.
void CGLDevice::ApplyCull()
{
    uint32_t cull = m_State[DRS_CULLMODE];
    if (cull != DCULL_CW && cull != DCULL_CCW)
    {
        GL.glDisable(GL_CULL_FACE);
        return;
    }
    // The cull value names the winding on screen that is dropped; GL names the one kept.
    // With the upper-left origin GL's window y runs down the screen as the engine's
    // does, so the windings agree and only the naming flips.
    GL.glEnable(GL_CULL_FACE);
    GL.glCullFace(GL_BACK);
    GL.glFrontFace(cull == DCULL_CW ? GL_CCW : GL_CW);
}

void CGLDevice::ApplyColourMask()
{
    uint32_t m = m_State[DRS_COLORWRITEENABLE];
    // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha: a mask of 7 writes colour and
    // leaves the target's alpha alone.
    GL.glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
}

void CGLDevice::SetRenderState(int state, uint32_t value)
{
    if (state < 0 || state >= DEVICE_RENDER_STATE_COUNT) return;
    // Recorded before the switch, because the Apply methods read the table and not the argument. A
    // state number outside the table is ignored.
    m_State[state] = value;
    switch (state)
    {
    case DRS_AMBIENT:
        // Ambient light is part of the light uniforms, so it makes those out of date and needs no
        // GL call of its own.
        ++m_LightVersion;
        break;
    case DRS_ZENABLE:
        // This sets the test alone; the depth buffer behind it is made by the next draw if the
        // target has none.
        if (value != 0)
            GL.glEnable(GL_DEPTH_TEST);
        else
            GL.glDisable(GL_DEPTH_TEST);
        break;
    case DRS_ZWRITEENABLE:
        GL.glDepthMask(value != 0 ? GL_TRUE : GL_FALSE);
        break;
    case DRS_ZFUNC:
        GL.glDepthFunc(CompareFunction(value));
        break;
    case DRS_FILLMODE:
        GL.glPolygonMode(GL_FRONT_AND_BACK, value == DFILL_POINT       ? GL_POINT
                                            : value == DFILL_WIREFRAME ? GL_LINE
                                                                       : GL_FILL);
        break;
    case DRS_SRCBLEND:
    case DRS_DESTBLEND:
    case DRS_BLENDOP:
    case DRS_ALPHABLENDENABLE:
        ApplyBlend();
        break;
    case DRS_CULLMODE:
        ApplyCull();
        break;
    case DRS_COLORWRITEENABLE:
        ApplyColourMask();
        break;
    case DRS_STENCILENABLE:
    case DRS_STENCILFAIL:
    case DRS_STENCILZFAIL:
    case DRS_STENCILPASS:
    case DRS_STENCILFUNC:
    case DRS_STENCILREF:
    case DRS_STENCILMASK:
    case DRS_STENCILWRITEMASK:
        ApplyStencil();
        break;
    default:
        break; // read when drawing
    }
}

// Values other than linear filter to nearest, and address modes other than wrap clamp to the edge.
void CGLDevice::SetSamplerState(int stage, int state, uint32_t value)
{
    if (stage < 0 || stage >= DEVICE_STAGE_COUNT) return;
    GLuint s = m_Samplers[stage];
    switch (state)
    {
    case DSS_MAGFILTER:
        GL.glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, value == DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        break;
    case DSS_MINFILTER:
        GL.glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, value == DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        break;
    case DSS_ADDRESSU:
        GL.glSamplerParameteri(s, GL_TEXTURE_WRAP_S, value == DTADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        break;
    case DSS_ADDRESSV:
        GL.glSamplerParameteri(s, GL_TEXTURE_WRAP_T, value == DTADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        break;
    default:
        break;
    }
}

void CGLDevice::SetTextureStageState(int stage, int state, uint32_t value)
{
    // Only the colour operation of stage 0 takes part in choosing a program; other stage states
    // are dropped.
    if (stage == 0 && state == DTSS_COLOROP) m_StageOp = value;
}

// Makes storage without pixels and answers 0 when the size is outside 1 to 16384 or GL reports an
// error. The slot is taken only at the end, so a failure leaves the table untouched.
DeviceTextureHandle CGLDevice::CreateTexture(int width, int height, DeviceFormat format, bool renderTarget)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return 0;
    GLTexture t;
    t.used = true;
    t.width = width;
    t.height = height;
    t.format = format;
    // Clears an error left by an earlier call, so the check below speaks of this texture.
    GL.glGetError();
    GL.glGenTextures(1, &t.texture);
    GL.glBindTexture(GL_TEXTURE_2D, t.texture);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    switch (format)
    {
    case DeviceFormat::A4R4G4B4:
        GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA4, width, height, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV,
                        nullptr);
        break;
    case DeviceFormat::R16F:
    case DeviceFormat::R32F:
        GL.glTexImage2D(GL_TEXTURE_2D, 0, format == DeviceFormat::R16F ? GL_R16F : GL_R32F, width, height, 0,
                        GL_RED, GL_FLOAT, nullptr);
        // A one-channel texture reads (r, 1, 1, 1), as the engine's formats do.
        GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
        GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
        break;
    case DeviceFormat::D24S8:
        GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL,
                        GL_UNSIGNED_INT_24_8, nullptr);
        break;
    case DeviceFormat::D32:
        GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32, width, height, 0, GL_DEPTH_COMPONENT,
                        GL_UNSIGNED_INT, nullptr);
        break;
    case DeviceFormat::DXT1:
    case DeviceFormat::DXT2:
    case DeviceFormat::DXT3:
    case DeviceFormat::DXT4:
    case DeviceFormat::DXT5:
    {
        GLenum internal = format == DeviceFormat::DXT1                                   ? GL_DEVICE_DXT1
                          : format == DeviceFormat::DXT2 || format == DeviceFormat::DXT3 ? GL_DEVICE_DXT3
                                                                                         : GL_DEVICE_DXT5;
        // Sizes round up to whole 4 by 4 blocks: 10 by 6 pixels make 3 * 2 = 6 blocks, which is 48
        // bytes for DXT1 and 96 for the others.
        GLsizei blocks = ((width + 3) / 4) * ((height + 3) / 4);
        GLsizei bytes = blocks * (format == DeviceFormat::DXT1 ? 8 : 16);
        // A compressed image is made from a full set of bytes, so zeros stand in until the first
        // upload.
        std::vector<uint8_t> zero(static_cast<size_t>(bytes), 0);
        GL.glCompressedTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, bytes, zero.data());
        break;
    }
    default:
        GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        break;
    }
    bool ok = GL.glGetError() == GL_NO_ERROR;
    if (ok && renderTarget) ok = MakeTarget(t);
    // Making the texture took over unit 0, so the recorded one is bound again; SetTexture would
    // otherwise skip a binding it believes is there.
    GLTexture* bound = Texture(m_Bound[0]);
    GL.glActiveTexture(GL_TEXTURE0);
    GL.glBindTexture(GL_TEXTURE_2D, bound != nullptr ? bound->texture : 0);
    if (!ok)
    {
        if (t.framebuffer != 0) GL.glDeleteFramebuffers(1, &t.framebuffer);
        if (t.depthStencil != 0) GL.glDeleteRenderbuffers(1, &t.depthStencil);
        GL.glDeleteTextures(1, &t.texture);
        return 0;
    }
    // The first free slot is used again, so a handle kept after FreeTexture may come to name a
    // different texture.
    for (size_t i = 0; i < m_Textures.size(); ++i)
        if (!m_Textures[i].used)
        {
            m_Textures[i] = t;
            return static_cast<DeviceTextureHandle>(i + 1);
        }
    m_Textures.push_back(t);
    return static_cast<DeviceTextureHandle>(m_Textures.size());
}

bool CGLDevice::UploadTexture(DeviceTextureHandle texture, int x, int y, int width, int height,
                              const void* pixels, int pitch)
{
    // The upload goes to the texture's own storage, so it takes the shared picture back first; a
    // partial upload then changes just its rectangle.
    if (texture != 0 && texture == m_Shared) Unshare(true);
    GLTexture* t = Texture(texture);
    if (t == nullptr || pixels == nullptr || x < 0 || y < 0 || width < 1 || height < 1 ||
        x + width > t->width || y + height > t->height)
        return false;
    GL.glGetError();
    GL.glActiveTexture(GL_TEXTURE0);
    GL.glBindTexture(GL_TEXTURE_2D, t->texture);
    switch (t->format)
    {
    case DeviceFormat::A4R4G4B4:
        // GL counts the row length in pixels and the pitch is in bytes: 128 bytes at 2 bytes a
        // pixel are 64 pixels. This lets a narrow rectangle be taken out of a wider picture.
        GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 2);
        GL.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV,
                           pixels);
        break;
    case DeviceFormat::R16F:
        GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 2);
        GL.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_HALF_FLOAT, pixels);
        break;
    case DeviceFormat::R32F:
        GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
        GL.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_FLOAT, pixels);
        break;
    case DeviceFormat::DXT1:
    case DeviceFormat::DXT2:
    case DeviceFormat::DXT3:
    case DeviceFormat::DXT4:
    case DeviceFormat::DXT5:
    {
        // Blocks of 4 x 4 pixels, pitch bytes per row of blocks.
        GLenum internal = t->format == DeviceFormat::DXT1 ? GL_DEVICE_DXT1
                          : t->format == DeviceFormat::DXT2 || t->format == DeviceFormat::DXT3
                              ? GL_DEVICE_DXT3
                              : GL_DEVICE_DXT5;
        // A height of 10 covers 3 rows of blocks, so the data is 3 * pitch bytes long.
        GLsizei bytes = pitch * ((height + 3) / 4);
        GL.glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, internal, bytes, pixels);
        break;
    }
    case DeviceFormat::D24S8:
    case DeviceFormat::D32:
        // Depth formats take no pixels from here; the call changes nothing in the texture.
        break;
    default:
        GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
        GL.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        break;
    }
    // Back to 0, which means rows as long as the uploaded width, the setting the other texture
    // calls count on.
    GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GLTexture* bound = Texture(m_Bound[0]);
    GL.glBindTexture(GL_TEXTURE_2D, bound != nullptr ? bound->texture : 0);
    return GL.glGetError() == GL_NO_ERROR;
}

void CGLDevice::FreeTexture(DeviceTextureHandle texture)
{
    GLTexture* t = Texture(texture);
    if (t == nullptr) return;
    // No copy back is needed, as the texture goes away and the back buffer already holds the
    // picture.
    if (texture == m_Shared) m_Shared = 0;
    // The target moves to the back buffer while the old framebuffer still exists, so drawing is
    // never aimed at a deleted one.
    if (m_Target == texture)
    {
        m_Target = 0;
        BindCurrentTarget();
    }
    // GL unbinds a deleted texture from the units of the current context, and the records follow
    // it. Without this, a new texture in the same slot would look already bound.
    for (DeviceTextureHandle& b : m_Bound)
        if (b == texture) b = 0;
    if (t->framebuffer != 0) GL.glDeleteFramebuffers(1, &t->framebuffer);
    if (t->depthStencil != 0) GL.glDeleteRenderbuffers(1, &t->depthStencil);
    GL.glDeleteTextures(1, &t->texture);
    *t = GLTexture();
}

void CGLDevice::SetTexture(int stage, DeviceTextureHandle texture)
{
    if (stage < 0 || stage >= DEVICE_STAGE_COUNT) return;
    // A texture drawn from needs its own storage.
    if (texture != 0 && texture == m_Shared) Unshare(true);
    GLTexture* t = Texture(texture);
    // A handle that names no texture counts as none, so the unit is emptied and the fixed programs
    // draw untextured.
    DeviceTextureHandle bound = t != nullptr ? texture : 0;
    // Every path that binds another texture on a unit puts the recorded one back, so the
    // record is what the unit holds.
    if (m_Bound[stage] == bound) return;
    m_Bound[stage] = bound;
    GL.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    GL.glBindTexture(GL_TEXTURE_2D, t != nullptr ? t->texture : 0);
    // Unit 0 is left active after each change, because other methods bind textures without
    // choosing a unit.
    GL.glActiveTexture(GL_TEXTURE0);
}

// There is one target, index 0, and texture 0 selects the back buffer. The viewport keeps its
// numbers, so a caller that wants to cover a target of another size sets it afterwards.
bool CGLDevice::SetRenderTarget(int index, DeviceTextureHandle texture)
{
    if (index != 0) return false;
    if (texture != 0)
    {
        GLTexture* t = Texture(texture);
        // A refused handle leaves the old target in place.
        if (t == nullptr || t->framebuffer == 0) return false;
    }
    m_Target = texture;
    BindCurrentTarget();
    return true;
}

bool CGLDevice::Framebuffer(DeviceTextureHandle h, GLuint scratch, GLuint* framebuffer, bool* window)
{
    GLTexture* t = TargetOf(h);
    *window = t == &m_BackBuffer && m_InWindow;
    *framebuffer = 0;
    // The window's framebuffer has the name 0, so the true result, not the name, tells that it was
    // found.
    if (*window) return true;
    if (t == nullptr) return false;
    if (t->framebuffer != 0)
    {
        *framebuffer = t->framebuffer;
        return true;
    }
    // A texture without a framebuffer is lent the scratch one, in these two colour formats only.
    if (t->format != DeviceFormat::A8R8G8B8 && t->format != DeviceFormat::A4R4G4B4) return false;
    // This changes the framebuffer binding, so callers have to end with BindCurrentTarget.
    GL.glBindFramebuffer(GL_FRAMEBUFFER, scratch);
    GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    *framebuffer = scratch;
    return true;
}

// Copies colour at its original size with a blit. Source and destination may each be a texture,
// the back buffer or the window. Writing to the back buffer first parts it from a shared texture.
bool CGLDevice::CopyRect(DeviceTextureHandle destination, int dx, int dy, DeviceTextureHandle source, int sx,
                         int sy, int width, int height)
{
    if (destination == 0) WritingBackBuffer();
    GLuint read = 0, draw = 0;
    bool readWindow = false, drawWindow = false;
    // The source is looked up first and the destination second, each with its own scratch
    // framebuffer, so attaching the second does not disturb the first.
    bool ok = Framebuffer(source, m_ScratchRead, &read, &readWindow) &&
              Framebuffer(destination, m_ScratchDraw, &draw, &drawWindow) && width > 0 && height > 0;
    if (ok)
    {
        ScissorOff(); // a blit is cut by the scissor too
        GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        // The window's rows run bottom first: its side of the copy is named upside down.
        const int H = m_BackBuffer.height;
        // With a window 480 high, 100 rows from y 10 run from 470 to 370. Giving the window's side
        // in falling order makes the blit turn the rows over; when both sides are the window the
        // two turns cancel.
        const int sy0 = readWindow ? H - sy : sy, sy1 = readWindow ? H - sy - height : sy + height;
        const int dy0 = drawWindow ? H - dy : dy, dy1 = drawWindow ? H - dy - height : dy + height;
        GL.glBlitFramebuffer(sx, sy0, sx + width, sy1, dx, dy0, dx + width, dy1, GL_COLOR_BUFFER_BIT,
                             GL_NEAREST);
    }
    // Runs after a failure too, as looking up the source may already have bound a scratch
    // framebuffer.
    BindCurrentTarget();
    return ok;
}

// Fills out with width * height pixels, top row first and without gaps, whichever kind of
// framebuffer they come from. The rectangle has to lie inside the source or nothing is read.
bool CGLDevice::ReadPixels(DeviceTextureHandle source, int x, int y, int width, int height, uint32_t* out)
{
    GLTexture* t = TargetOf(source);
    if (t == nullptr || out == nullptr || x < 0 || y < 0 || width < 1 || height < 1 || x + width > t->width ||
        y + height > t->height)
        return false;
    GLuint read = 0;
    bool window = false;
    if (!Framebuffer(source, m_ScratchRead, &read, &window)) return false;
    GL.glGetError();
    GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    // For the window the start row is counted from the bottom. The rows then arrive upside down
    // and are swapped in pairs below: of 5 rows, 0 trades with 4, 1 with 3, and 2 stays.
    GL.glReadPixels(x, window ? t->height - y - height : y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    if (window)
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(out + size_t(top) * width, out + size_t(top + 1) * width,
                             out + size_t(bottom) * width);
    BindCurrentTarget();
    return GL.glGetError() == GL_NO_ERROR;
}

DeviceBufferHandle CGLDevice::CreateVertexBuffer(uint32_t bytes, bool dynamic)
{
    if (bytes == 0) return 0;
    GLVertexBuffer b;
    b.used = true;
    b.size = bytes;
    b.dynamic = dynamic;
    // Zeroed at full size, so a lock can hand out any part of it without allocating.
    b.shadow.assign(bytes, 0);
    GL.glGetError();
    GL.glGenBuffers(1, &b.buffer);
    GL.glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
    // Makes the storage at its final size; later unlocks only fill parts of it. The usage is a
    // hint to the driver: rewritten often, or written once and drawn many times.
    GL.glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    if (GL.glGetError() != GL_NO_ERROR)
    {
        GL.glDeleteBuffers(1, &b.buffer);
        return 0;
    }
    for (size_t i = 0; i < m_Buffers.size(); ++i)
        if (!m_Buffers[i].used)
        {
            // Moved, not copied, so the shadow bytes change owner without being duplicated.
            m_Buffers[i] = std::move(b);
            return static_cast<DeviceBufferHandle>(i + 1);
        }
    m_Buffers.push_back(std::move(b));
    return static_cast<DeviceBufferHandle>(m_Buffers.size());
}

// Gives a pointer into the shadow, where bytes of earlier locks are still present. A second lock
// before the unlock is refused, as one record holds the range to send.
void* CGLDevice::LockVertexBuffer(DeviceBufferHandle buffer, uint32_t offset, uint32_t bytes, uint32_t flags)
{
    GLVertexBuffer* b = Buffer(buffer);
    // The size test subtracts in place of adding, so large values cannot wrap: size 150 and offset
    // 100 leave 50, and a request for 60 is refused.
    if (b == nullptr || b->locked || offset > b->size || bytes > b->size - offset) return nullptr;
    b->locked = true;
    b->lockOffset = offset;
    b->lockBytes = bytes;
    b->lockFlags = flags;
    return b->shadow.data() + offset;
}

void CGLDevice::UnlockVertexBuffer(DeviceBufferHandle buffer)
{
    GLVertexBuffer* b = Buffer(buffer);
    if (b == nullptr || !b->locked) return;
    b->locked = false;
    // A discarding lock keeps the storage: the batch hands a buffer out again only frames
    // after its last draw, and new storage would cost the driver an allocation per frame.
    if (b->lockBytes == 0) return;
    GL.glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    // Sends the locked range and no more, so a small run in a large buffer costs a small upload.
    GL.glBufferSubData(GL_ARRAY_BUFFER, b->lockOffset, b->lockBytes, b->shadow.data() + b->lockOffset);
}

void CGLDevice::FreeVertexBuffer(DeviceBufferHandle buffer)
{
    GLVertexBuffer* b = Buffer(buffer);
    if (b == nullptr) return;
    // GL may give the name of a deleted buffer to a new one. A layout still recorded under that
    // name would then look current while its attributes pointed at the old buffer.
    if (m_Layout.buffer == b->buffer) m_Layout = GLVertexLayout();
    GL.glDeleteBuffers(1, &b->buffer);
    *b = GLVertexBuffer();
}

// Draws from a byte offset in a buffer with the current states. The checks come first, then the
// target is made ready, then a script's program or a fixed one is chosen and given its uniforms. A
// draw that fails a check is dropped without an error.
void CGLDevice::DrawPrimitive(int kind, DeviceBufferHandle buffer, uint32_t byteOffset, uint32_t fvf,
                              uint32_t stride, int primitiveCount)
{
    GLVertexBuffer* b = Buffer(buffer);
    if (b == nullptr || primitiveCount <= 0 || stride == 0) return;
    WritingBackBuffer();
    int vertices = VertexCount(kind, primitiveCount);
    // The whole run has to lie in the buffer: 6 vertices of 24 bytes from offset 100 need 144
    // bytes, so the size must be at least 244.
    if (byteOffset > b->size || static_cast<uint64_t>(vertices) * stride > b->size - byteOffset) return;
    // Done before the band and the attributes are set, because making the buffer can move the back
    // buffer out of the window, which changes the origin and viewport.
    if (m_State[DRS_ZENABLE] != 0 || m_State[DRS_STENCILENABLE] != 0) NeedDepthStencil(CurrentTarget());

    if (m_ScriptProgram != 0 && UseScriptProgram(kind))
    {
        UseGuard(false);
        DrawVertices(kind, BindAttributes(b, byteOffset, fvf, stride), vertices);
        return;
    }
    UseGuard(true);

    // The states that change the shader's code make up the key; values such as colours and
    // distances are uniforms, so changing them needs no other program.
    GLProgramKey key;
    key.textured = m_Bound[0] != 0;
    key.modulate = m_StageOp != DTOP_SELECTARG1;
    // 0 leaves the alpha test out of the program altogether. A value above 8 becomes always, as it
    // does in CompareFunction.
    key.alphaFunc = m_State[DRS_ALPHATESTENABLE] != 0 ? m_State[DRS_ALPHAFUNC] : 0;
    if (key.alphaFunc > 8) key.alphaFunc = DCMP_ALWAYS;
    key.fog = m_State[DRS_FOGENABLE] != 0;
    key.flat = m_State[DRS_SHADEMODE] == DSHADE_FLAT;
    // Lighting needs normals. A draw by elements passes no fvf bits, so it is never lit by the
    // fixed programs.
    key.lit = m_State[DRS_LIGHTING] != 0 && (fvf & DFVF_NORMAL) != 0;
    const GLProgram& p = GLPrograms_Get(key);
    // Without a program there is nothing to draw with, so the draw is dropped.
    if (p.program == 0) return;
    // Making a program leaves it in use, so the comparison holds after a first use too.
    if (p.program != m_Program)
    {
        GL.glUseProgram(p.program);
        m_Program = p.program;
    }
    GLUniformCache& u = m_Uniforms[key.Index() % GL_PROGRAM_COUNT];
    const float bandX = m_GuardOn ? 1.0f / static_cast<float>(m_Guard[0]) : 1.0f;
    const float bandY = m_GuardOn ? 1.0f / static_cast<float>(m_Guard[1]) : 1.0f;
    if (u.wvpVersion != m_WvpVersion)
    {
        // Clip x and y are the first two columns of the engine's row-vector transform.
        float wvp[16];
        // Scaled in a copy, since m_Wvp has to stay free of the band for the next program or band
        // setting.
        std::memcpy(wvp, m_Wvp, sizeof wvp);
        for (int row = 0; row < 4; ++row)
        {
            wvp[row * 4 + 0] *= bandX;
            wvp[row * 4 + 1] *= bandY;
        }
        GL.glUniformMatrix4fv(p.wvp, 1, GL_FALSE, wvp);
        u.wvpVersion = m_WvpVersion;
    }
    // The engine's projection carries the half-pixel rule for the other device's rasteriser:
    // filled shapes there sample pixel centres on integer coordinates, so GL (centres half a
    // pixel further right and down) moves them back. Points and lines are rasterised about
    // the pixel their vertex lies in, which the engine's correction already names, so they
    // stay put; moved too, a point at whole coordinates would sit on a pixel corner and the
    // rasteriser would pick its neighbour to the right.
    bool pointsOrLines = kind >= 1 && kind <= 3;
    // Clip space is 2 wide, so 1 / width is half a pixel: at width 640 it moves the picture by
    // 0.5. With a band of 4 the shift is a quarter of that, but the viewport is 4 times as wide,
    // so it is still 0.5. Clip y points up, hence the minus below.
    float shiftX = pointsOrLines ? 0.0f : bandX / static_cast<float>(m_ViewportW);
    float shiftY = pointsOrLines ? 0.0f : -bandY / static_cast<float>(m_ViewportH);
    if (shiftX != u.pixel[0] || shiftY != u.pixel[1])
    {
        GL.glUniform2f(p.pixel, shiftX, shiftY);
        u.pixel[0] = shiftX;
        u.pixel[1] = shiftY;
    }
    // A negative location means the program has no such uniform, because it was made without the
    // alpha test.
    if (p.alphaRef >= 0)
    {
        float ref = static_cast<float>(m_State[DRS_ALPHAREF] & 0xFF);
        if (ref != u.alphaRef)
        {
            GL.glUniform1f(p.alphaRef, ref);
            u.alphaRef = ref;
        }
    }
    // fogSet covers the first use: the cached zeros could equal the states, and the comparison
    // alone would then skip an upload the program has never had.
    if (p.fogColour >= 0 && (!u.fogSet || u.fogColour != m_State[DRS_FOGCOLOR] ||
                             u.fogStart != m_State[DRS_FOGSTART] || u.fogEnd != m_State[DRS_FOGEND]))
    {
        uint32_t c = m_State[DRS_FOGCOLOR];
        GL.glUniform4f(p.fogColour, static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                       static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f,
                       1.0f);
        float start, end;
        // The distances are stored as float bits, so they are copied and not converted.
        std::memcpy(&start, &m_State[DRS_FOGSTART], 4);
        std::memcpy(&end, &m_State[DRS_FOGEND], 4);
        GL.glUniform2f(p.fogRange, start, end);
        u.fogSet = true;
        u.fogColour = c;
        u.fogStart = m_State[DRS_FOGSTART];
        u.fogEnd = m_State[DRS_FOGEND];
    }
    if (key.lit) ApplyLights(p, u);

    DrawVertices(kind, BindAttributes(b, byteOffset, fvf, stride), vertices);
}

void CGLDevice::DrawVertices(int kind, GLint first, int vertices)
{
    if (kind != DPRIM_QUADLIST)
    {
        GL.glDrawArrays(PrimitiveMode(kind), first, vertices);
        return;
    }
    // Quads go in draws of at most GL_QUADS_PER_DRAW, each with 16-bit indices from 0 and
    // its exact index range: the driver then fetches each draw's vertices as one run and
    // reads the index list in place, where a draw of unknown range has it look every index
    // up in a small vertex cache, segment by segment. The list holds one quad more than a
    // draw uses, as the driver's in-place read wants room past the last index.
    if (m_QuadIndices == 0)
    {
        // 683 quads of 6 indices make 4098 entries. The highest vertex is 683 * 4 - 1 = 2731, well
        // inside 16 bits.
        std::vector<GLushort> indices(static_cast<size_t>(GL_QUADS_PER_DRAW + 1) * 6);
        for (GLushort q = 0; q <= GL_QUADS_PER_DRAW; ++q)
        {
            // Each quad becomes two triangles that share the edge from corner 0 to corner 2: quad
            // 2 starts at vertex 8 and gives 8, 9, 10 and 10, 11, 8.
            const GLushort at = static_cast<GLushort>(q * 4), corner[6] = {0, 1, 2, 2, 3, 0};
            for (int k = 0; k < 6; ++k)
                indices[size_t(q) * 6 + k] = static_cast<GLushort>(at + corner[k]);
        }
        GL.glGenBuffers(1, &m_QuadIndices);
        GL.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndices);
        GL.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                        indices.data(), GL_STATIC_DRAW);
    }
    else
        GL.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndices);
    // Vertices beyond the last whole quad are left out: 10 vertices make 2 quads.
    const int quads = vertices / 4;
    for (int done = 0; done < quads; done += GL_QUADS_PER_DRAW)
    {
        const int n = std::min(GL_QUADS_PER_DRAW, quads - done);
        // The base vertex is added to each index, so one list serves every run: 1500 quads go as
        // 682, 682 and 136, the later two starting 2728 and 5456 vertices after first.
        GL.glDrawRangeElementsBaseVertex(GL_TRIANGLES, 0, static_cast<GLuint>(n * 4 - 1), n * 6,
                                         GL_UNSIGNED_SHORT, nullptr, first + done * 4);
    }
}

GLint CGLDevice::BindAttributes(GLVertexBuffer* b, uint32_t byteOffset, uint32_t fvf, uint32_t stride)
{
    // Runs of one layout in one buffer share the attribute pointers and differ only in
    // their first vertex.
    GLint first = 0;
    uintptr_t base = byteOffset;
    if (byteOffset % stride == 0)
    {
        // An offset of 4800 at stride 24 is vertex 200, drawn with pointers at the buffer's start.
        // An offset that is no multiple of the stride cannot be named so; the pointers then start
        // there and first stays 0.
        first = static_cast<GLint>(byteOffset / stride);
        base = 0;
    }
    if (m_Elements != nullptr)
    {
        GL.glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
        BindElements(base, stride);
        // The record knows fvf layouts only, so it is emptied and the next fvf draw sets its
        // attributes anew.
        m_Layout = GLVertexLayout();
    }
    else if (base != 0 || m_Layout.buffer != b->buffer || m_Layout.fvf != fvf || m_Layout.stride != stride)
    {
        GL.glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
        auto pointer = [&](uintptr_t offset) { return reinterpret_cast<const void*>(base + offset); };
        uintptr_t offset = 0;
        GL.glEnableVertexAttribArray(0);
        // Takes three floats for either position kind; the fourth float of DFVF_XYZRHW is stepped
        // over by the offset of 16 below.
        GL.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), pointer(0));
        offset = (fvf & DFVF_XYZRHW) ? 16 : 12;
        // The order of these blocks is the order of the parts in a vertex: position, normal,
        // colour, texture coordinate. It has to agree with the code that writes the vertices, as
        // each part moves the offset of the next.
        if (fvf & DFVF_NORMAL)
        {
            GL.glEnableVertexAttribArray(2);
            GL.glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), pointer(offset));
            offset += 12;
        }
        else
            GL.glDisableVertexAttribArray(2);
        if (fvf & DFVF_DIFFUSE)
        {
            GL.glEnableVertexAttribArray(1);
            // GL_BGRA reads a 0xAARRGGBB colour from memory in the right order, and the
            // normalising turns each byte into 0 to 1.
            GL.glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                                     pointer(offset));
            offset += 4;
        }
        else
        {
            GL.glDisableVertexAttribArray(1);
            // With the array off GL uses this constant, so vertices without a colour are drawn
            // white and the texture keeps its own colours.
            GL.glVertexAttrib4f(1, 1, 1, 1, 1);
        }
        if (fvf & DFVF_TEX1)
        {
            GL.glEnableVertexAttribArray(3);
            GL.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), pointer(offset));
        }
        else
        {
            GL.glDisableVertexAttribArray(3);
            GL.glVertexAttrib2f(3, 0, 0);
        }
        // The record has no place for an odd base, so such a layout is not remembered and the next
        // draw sets the attributes again.
        m_Layout = base == 0 ? GLVertexLayout{b->buffer, fvf, stride} : GLVertexLayout();
    }
    return first;
}

// A script's shader draws in place of the fixed programs, with the same attributes, the
// half-pixel shift and the alpha test.
bool CGLDevice::UseScriptProgram(int kind)
{
    GLShaderProgram* p = GLShaderPrograms_Get(m_ScriptProgram);
    if (p == nullptr) return false;
    if (p->program != m_Program)
    {
        GL.glUseProgram(p->program);
        m_Program = p->program;
    }
    // Each stage's constants sit at the binding point of the same number; a stage without
    // constants has no buffer to bind.
    for (GLuint stage = 0; stage < 2; ++stage)
        if (p->blocks[stage] != 0) GL.glBindBufferBase(GL_UNIFORM_BUFFER, stage, p->blocks[stage]);
    bool pointsOrLines = kind >= 1 && kind <= 3;
    // The plain viewport is in use here, so the shift carries no band factor. Points and lines are
    // left unshifted for the same reason as with the fixed programs.
    if (p->pixel >= 0)
        GL.glUniform2f(p->pixel, pointsOrLines ? 0.0f : 1.0f / static_cast<float>(m_ViewportW),
                       pointsOrLines ? 0.0f : -1.0f / static_cast<float>(m_ViewportH));
    // The test is a uniform here and not a program variant: the shader gets 0 for no test, or the
    // function number, on every draw.
    uint32_t func = m_State[DRS_ALPHATESTENABLE] != 0 ? m_State[DRS_ALPHAFUNC] : 0;
    if (p->alphaFunc >= 0) GL.glUniform1i(p->alphaFunc, static_cast<GLint>(func <= 8 ? func : DCMP_ALWAYS));
    if (p->alphaRef >= 0) GL.glUniform1f(p->alphaRef, static_cast<float>(m_State[DRS_ALPHAREF] & 0xFF));
    return true;
}

DeviceProgramHandle CGLDevice::CreateProgram(const char* vertexGlsl, const char* pixelGlsl,
                                             uint32_t vertexBlockBytes, uint32_t pixelBlockBytes,
                                             std::string& error)
{
    return GLShaderPrograms_Create(vertexGlsl, pixelGlsl, vertexBlockBytes, pixelBlockBytes, error);
}

void CGLDevice::FreeProgram(DeviceProgramHandle program)
{
    // A freed program that was selected is let go, so later draws use the fixed programs again.
    if (program == m_ScriptProgram) m_ScriptProgram = 0;
    GLShaderProgram* p = GLShaderPrograms_Get(program);
    // Looked up before the release, while the GL name is still known. GL may use that name again,
    // and a kept record would then skip glUseProgram for the new program.
    if (p != nullptr && p->program == m_Program) m_Program = 0;
    GLShaderPrograms_Free(program);
}

void CGLDevice::SetProgram(DeviceProgramHandle program)
{
    // Takes effect at the next draw; 0 goes back to the fixed programs.
    m_ScriptProgram = program;
}

void CGLDevice::SetProgramConstants(DeviceProgramHandle program, bool pixel, uint32_t offset,
                                    const void* data, uint32_t bytes)
{
    GLShaderPrograms_SetConstants(program, pixel, offset, data, bytes);
}

void CGLDevice::BindElements(uintptr_t base, uint32_t stride)
{
    // Attribute 0 position, 1 colour, 2 normal, 3 texture coordinate, as the fixed programs read them.
    const DeviceVertexElement* found[4] = {};
    for (int i = 0; i < m_ElementCount; ++i)
    {
        int usage = m_Elements[i].usage;
        // The first element of a usage wins and usages above 4 are passed over, since the fixed
        // attributes have no place for them.
        if (usage >= 1 && usage <= 4 && found[usage - 1] == nullptr) found[usage - 1] = &m_Elements[i];
    }
    static const int Attribute[4] = {0, 1, 2, 3};
    for (int u = 0; u < 4; ++u)
    {
        GLuint a = static_cast<GLuint>(Attribute[u]);
        const DeviceVertexElement* e = found[u];
        // An attribute the format lacks, or whose type is unknown, gets a constant: white for the
        // colour, and zeros with a last component of 1 for the others.
        if (e == nullptr || e->type < 1 || e->type > 6)
        {
            GL.glDisableVertexAttribArray(a);
            if (u == 1)
                GL.glVertexAttrib4f(a, 1, 1, 1, 1);
            else
                GL.glVertexAttrib4f(a, 0, 0, 0, 1);
            continue;
        }
        const void* at = reinterpret_cast<const void*>(base + e->offset);
        GL.glEnableVertexAttribArray(a);
        // Type 5 is a colour with its bytes in blue-first order, and type 6 is four bytes taken in
        // memory order; both are scaled to 0 to 1. For types 1 to 4 the number is also the count
        // of floats.
        if (e->type == 5)
            GL.glVertexAttribPointer(a, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride), at);
        else if (e->type == 6)
            GL.glVertexAttribPointer(a, 4, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride), at);
        else
            GL.glVertexAttribPointer(a, e->type, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), at);
    }
}

void CGLDevice::DrawPrimitiveElements(int kind, DeviceBufferHandle buffer, uint32_t byteOffset,
                                      const DeviceVertexElement* elements, int elementCount, uint32_t stride,
                                      int primitiveCount)
{
    if (elements == nullptr || elementCount <= 0) return;
    WritingBackBuffer();
    // Lent to DrawPrimitive for this one draw. Both members are cleared afterwards, as the
    // caller's array may be gone by the next draw and fvf draws must not read it.
    m_Elements = elements;
    m_ElementCount = elementCount;
    DrawPrimitive(kind, buffer, byteOffset, 0, stride, primitiveCount);
    m_Elements = nullptr;
    m_ElementCount = 0;
}
} // namespace

// The caller owns the device. A GL context has to be current, and null comes back when an entry
// point is missing or the back buffer cannot be made.
CDevice* GLDevice_Create(int width, int height)
{
    CGLDevice* device = new CGLDevice();
    if (!device->Init(width, height))
    {
        delete device;
        return nullptr;
    }
    return device;
}
