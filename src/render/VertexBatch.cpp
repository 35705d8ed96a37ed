// Vertex batching: requests are written into one staging block and drawn one run at a
// time; a flush locks exactly the bytes of the run in its pool buffer, so the device
// uploads what was written and not the whole rest of the buffer.
#include "render/Device.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/Texture.h"
#include "runtime/RuntimeError.h"
#include "runtime/Profiler.h"

#include <cstddef>
#include <cstring>
#include <vector>

int Graphics::BatchTextureStage = 0;
int Graphics::DrawCallCount = 0;

namespace
{
// VB_DYNAMIC tells how the device buffer was made and stays for its life; VB_USED_THIS_FRAME is
// set by the first upload of a frame and cleared in EndFrameBuffers.
constexpr uint32_t VB_DYNAMIC = 2, VB_USED_THIS_FRAME = 4;

struct VertexBatchBuffer
{
    uint32_t flags = 0;
    DeviceBufferHandle buffer = 0;
    uint32_t format = 0;
    uint32_t stride = 0;
    uint32_t lockStart = 0; // first vertex of the pending run
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint64_t lastUsedFrame = 0;
};

// A value no record has: after a flush even a request without texture starts a run.
TextureRecord NoTextureSentinel;

// Requests extend the run that begins at current->lockStart. The staging block holds that run
// alone, so its first byte belongs to vertex lockStart and not to the start of the buffer.
struct BatchState
{
    std::vector<VertexBatchBuffer*> pool; // creation order
    VertexBatchBuffer* current = nullptr;
    int kind = -1;
    TextureRecord* texture = &NoTextureSentinel;
    uint32_t stride = 0;
    // The pending run's vertices; kept across frames and grown only for a larger buffer.
    std::vector<uint8_t> staging;
    // Starts above 7, so the frame - 7 given to a new buffer cannot wrap below zero.
    uint64_t frame = 10;
    uint32_t minimumCapacity = 16384;
    int bufferCount = 0;
    uint64_t totalBytes = 0;
};
BatchState B;

// Three vertex sizes name a layout each; another value is taken as format bits already. AllocVerts
// compares the type with the stride of the run, so requests join when the type's number is its
// size in bytes.
uint32_t FormatOf(int type)
{
    switch (type)
    {
    case 16:
        return 0x42;
    case 24:
        return 0x142;
    case 36:
        return 0x152;
    default:
        return static_cast<uint32_t>(type);
    }
}

// Copies the pending run into its buffer: the first lock of a buffer in a frame may
// discard it, later ones only append behind what this frame's draws read.
bool UploadRun(VertexBatchBuffer* b)
{
    CDevice* d = Graphics_Device();
    uint32_t bytes = (b->used - b->lockStart) * b->stride;
    if (d == nullptr || bytes == 0) return false;
    uint32_t offset = b->lockStart * b->stride;
    uint32_t lockFlags = 0;
    if ((b->flags & VB_USED_THIS_FRAME) == 0)
    {
        b->flags |= VB_USED_THIS_FRAME;
        if (b->flags & VB_DYNAMIC) lockFlags = DLOCK_DISCARD;
    }
    else if (b->flags & VB_DYNAMIC)
        lockFlags = offset != 0 ? DLOCK_NOOVERWRITE : DLOCK_DISCARD;
    void* at = d->LockVertexBuffer(b->buffer, offset, bytes, lockFlags);
    if (at == nullptr) return false;
    std::memcpy(at, B.staging.data(), bytes);
    d->UnlockVertexBuffer(b->buffer);
    return true;
}

// Asks for a dynamic buffer first and for a plain one when that fails. A request for 100 vertices
// of 24 bytes still gets 16384 * 24 = 393216 bytes at the starting minimum, so many small runs
// share one buffer.
VertexBatchBuffer* CreateBatchBuffer(uint32_t format, int count)
{
    uint32_t capacity =
        static_cast<uint32_t>(count) > B.minimumCapacity ? static_cast<uint32_t>(count) : B.minimumCapacity;
    VertexBatchBuffer* b = new VertexBatchBuffer();
    b->format = format;
    b->stride = Graphics::FormatStride(format);
    uint64_t bytes = static_cast<uint64_t>(b->stride) * capacity;
    CDevice* d = Graphics_Device();
    b->buffer =
        d != nullptr && bytes <= 0xFFFFFFFFu ? d->CreateVertexBuffer(static_cast<uint32_t>(bytes), true) : 0;
    if (b->buffer != 0)
        b->flags |= VB_DYNAMIC;
    else if (d != nullptr && bytes <= 0xFFFFFFFFu)
        b->buffer = d->CreateVertexBuffer(static_cast<uint32_t>(bytes), false);
    if (b->buffer == 0)
    {
        delete b;
        FatalError("Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated "
                   "with total "
                   "size of %d KB\n",
                   static_cast<int>(bytes), B.bufferCount, static_cast<int>(B.totalBytes / 1024));
        return nullptr;
    }
    b->capacity = capacity;
    // Seven frames back passes the age test in FindVertexBuffer at once, so the buffer can take
    // further runs in the very frame that made it.
    b->lastUsedFrame = B.frame - 7;
    B.pool.push_back(b);
    ++B.bufferCount;
    B.totalBytes += bytes;
    return b;
}

// A buffer drawn in frame 20 is handed out again from frame 25 on. lastUsedFrame moves at the end
// of a frame, not at a draw, so within one frame a buffer goes on being filled behind its earlier
// runs.
VertexBatchBuffer* FindVertexBuffer(int count, uint32_t format)
{
    for (VertexBatchBuffer* b : B.pool)
        if (b->format == format && b->capacity - b->used >= static_cast<uint32_t>(count) &&
            b->lastUsedFrame + 4 < B.frame)
            return b;
    return CreateBatchBuffer(format, count);
}

// Turns vertices into whole primitives and leaves the rest undrawn: 10 vertices of kind 4 make 3
// triangles. A strip with too few vertices comes to zero or less and is dropped before the upload.
void DrawBatch(int kind, int n)
{
    int p;
    switch (kind)
    {
    case 2:
        p = n / 2;
        break;
    case 3:
        p = n - 1;
        break;
    case 4:
        p = n / 3;
        break;
    case 5:
    case 6:
        p = n - 2;
        break;
    case DPRIM_QUADLIST:
        p = n / 4;
        break;
    default:
        p = n;
        break;
    }
    if (p <= 0 || B.current == nullptr) return;
    VertexBatchBuffer* b = B.current;
    if (!UploadRun(b)) return;
    if (CDevice* d = Graphics_Device())
        d->DrawPrimitive(kind, b->buffer, b->lockStart * b->stride, b->format, b->stride, p);
    ++Graphics::DrawCallCount;
}
} // namespace

uint32_t Graphics::FormatStride(uint32_t format)
{
    uint32_t s = 0;
    if (format & DFVF_XYZ) s += 12;
    if (format & DFVF_XYZRHW) s += 16;
    if (format & DFVF_NORMAL) s += 12;
    if (format & DFVF_DIFFUSE) s += 4;
    if (format & DFVF_TEX1) s += 8;
    return s;
}

// Hands out room in the staging block for the caller to fill before the next flush. Kinds 3, 5 and
// 6 never join a run, because two strips or fans laid end to end would be connected by primitives
// nobody asked for.
void* Graphics::AllocVerts(int kind, TextureRecord* texture, int type, int count)
{
    static uint8_t Scratch[65536 * 36];
    if (count < 0) count = 0;
    bool joins = B.current != nullptr && kind == B.kind && texture == B.texture &&
                 static_cast<uint32_t>(type) == B.stride && kind != 3 && kind != 5 && kind != 6 &&
                 B.current->used + static_cast<uint32_t>(count) <= B.current->capacity &&
                 !RenderStateCache::Dirty();
    if (!joins)
    {
        // The flush draws the old run under the old states and then commits the new ones, so it
        // has to come before the new run is set up.
        FlushBatch();
        uint32_t format = FormatOf(type);
        uint32_t stride = FormatStride(format);
        // A layout this device cannot draw, or no device: the caller writes into scratch.
        if (stride == 0 || Graphics_Device() == nullptr ||
            static_cast<uint64_t>(count) * stride > sizeof Scratch)
            return Scratch;
        B.kind = kind;
        B.texture = texture;
        B.stride = stride;
        B.current = FindVertexBuffer(count, format);
        if (B.current == nullptr) return Scratch;
        B.current->lockStart = B.current->used;
        size_t room = static_cast<size_t>(B.current->capacity - B.current->used) * stride;
        // Sized for all the room left in the buffer, so a joining request never moves the block
        // and the pointers given out earlier in the run stay good.
        if (B.staging.size() < room) B.staging.resize(room);
    }
    VertexBatchBuffer* b = B.current;
    uint8_t* at = B.staging.data() + static_cast<size_t>(b->used - b->lockStart) * b->stride;
    b->used += static_cast<uint32_t>(count);
    return at;
}

void Graphics::ReturnVerts(int count)
{
    if (B.current == nullptr || count <= 0) return;
    uint32_t back = static_cast<uint32_t>(count);
    uint32_t run = B.current->used - B.current->lockStart;
    // Gives back at most the pending run: with 6 vertices pending, returning 10 takes 6 and leaves
    // runs already drawn alone.
    B.current->used -= back < run ? back : run;
}

int Graphics::GetMaxBatchVertices()
{
    return 65536;
}

void Graphics::FlushBatch()
{
    if (B.kind >= 0 && B.current != nullptr)
    {
        ProfileScope scope(PROFILE_GraphicsFlush);
        SetTexture(BatchTextureStage, B.texture == &NoTextureSentinel ? nullptr : B.texture);
        DrawBatch(B.kind, static_cast<int>(B.current->used - B.current->lockStart));
        // A buffer marked full is passed over for further vertices until EndFrameBuffers empties
        // it.
        if (Display.manualClearBatch) B.current->used = B.current->capacity;
    }
    B.kind = -1;
    B.texture = &NoTextureSentinel;
    B.stride = 0;
    // Comes after the draw, so the pending run is drawn with the states it was gathered under.
    RenderStateCache::Commit();
}

void Graphics::ForgetBatchTexture(TextureRecord* record)
{
    if (B.texture == record)
    {
        // The pending run still draws, without the picture that is going away.
        B.texture = nullptr;
    }
}

// Flush before calling this: with no current buffer a later FlushBatch has nothing to draw, and a
// run still pending is lost.
void Graphics::EndFrameBuffers()
{
    for (VertexBatchBuffer* b : B.pool)
    {
        if (b->flags & VB_USED_THIS_FRAME)
        {
            b->used = 0;
            b->lastUsedFrame = B.frame;
            b->flags &= ~VB_USED_THIS_FRAME;
        }
    }
    ++B.frame;
    B.current = nullptr;
    B.kind = -1;
    if (Display.manualClearBatch) B.minimumCapacity = 4096;
}

void Graphics::FreeBatchBuffers()
{
    CDevice* d = Graphics_Device();
    for (VertexBatchBuffer* b : B.pool)
    {
        if (d != nullptr) d->FreeVertexBuffer(b->buffer);
        delete b;
    }
    B = BatchState();
}

int Graphics::BatchPoolSize()
{
    return static_cast<int>(B.pool.size());
}
