/*
 * Keeps the script's vertex buffers in a table of ids and carries each one from writing to
 * drawing. Begin sets the format, WriteElement fills one vertex at a time, and End turns the
 * building format into the finished one that Submit needs. Submit uploads the bytes when they are
 * marked stale and then draws them; Freeze uploads them once and drops the copy in memory. Code
 * that changes the bytes has to set m_DeviceStale, or the device goes on drawing the old ones.
 */
#include "render/VertexBuffer.h"

#include "base/MemoryManager.h"
#include "data/buffer/BufferTable.h"
#include "render/Graphics.h"

#include <cstring>
#include <vector>

namespace
{
std::vector<CVertexBuffer*> Table;

constexpr uint32_t MAX_VERTEX_BYTES = 0x7FFFFFFFu;

// New bytes are zeroed, so parts of a vertex that were never written read as zero. On failure the
// record keeps its pointer and capacity.
bool Resize(CVertexBuffer* b, uint64_t capacity)
{
    if (capacity > MAX_VERTEX_BYTES) return false;
    // A size of zero still asks for one byte, so a null result can be read as failure.
    uint8_t* data = static_cast<uint8_t*>(MEM_REALLOC(b->m_pData, capacity == 0 ? 1 : capacity));
    if (data == nullptr) return false;
    if (capacity > b->m_Capacity) std::memset(data + b->m_Capacity, 0, capacity - b->m_Capacity);
    b->m_pData = data;
    b->m_Capacity = static_cast<uint32_t>(capacity);
    return true;
}

void ReleaseDevice(CVertexBuffer* b)
{
    if (b->m_Device != 0)
        if (CDevice* d = Graphics_Device()) d->FreeVertexBuffer(b->m_Device);
    b->m_Device = 0;
    b->m_DeviceBytes = 0;
    // With the device copy gone, the next upload has to send everything again.
    b->m_DeviceStale = true;
}

// Kinds outside 1 to 5 give 0, which makes Submit draw nothing.
int PrimitiveCount(int kind, int n)
{
    switch (kind)
    {
    case 1:
        return n;
    case 2:
        return n / 2;
    case 3:
        return n - 1;
    case 4:
        return n / 3;
    case 5:
        return n - 2;
    default:
        return 0;
    }
}

// Uploads the finished bytes when the device copy lags behind them.
bool UploadData(CVertexBuffer* b, CDevice* d, uint32_t bytes, bool dynamic)
{
    // A device buffer that is large enough is kept and refilled; one that is too small is
    // replaced, since its size is fixed when it is made.
    if (b->m_Device != 0 && b->m_DeviceBytes < bytes) ReleaseDevice(b);
    if (b->m_Device == 0)
    {
        b->m_Device = d->CreateVertexBuffer(bytes, dynamic);
        if (b->m_Device == 0) return false;
        b->m_DeviceBytes = bytes;
        b->m_DeviceStale = true;
    }
    if (!b->m_DeviceStale) return true;
    void* at = d->LockVertexBuffer(b->m_Device, 0, bytes, dynamic ? DLOCK_DISCARD : 0);
    if (at == nullptr) return false;
    std::memcpy(at, b->m_pData, bytes);
    d->UnlockVertexBuffer(b->m_Device);
    b->m_DeviceStale = false;
    return true;
}

bool ReadSource(int id, BufferVertexSource* out)
{
    CVertexBuffer* b = VertexBuffer_Get(id);
    if (b == nullptr) return false;
    out->data = b->m_pData;
    out->vertexCount = b->m_VertexCount;
    // The stride is 0 until a format is finished, so a reader has to check it before dividing.
    out->stride = b->m_pFormat != nullptr ? b->m_pFormat->m_Stride : 0;
    out->frozen = b->m_Frozen;
    return true;
}

// A new buffer with the bytes, as the contents of a finished format.
int CreateFilled(const CVertexFormat* format, uint32_t capacity, uint32_t length, int count)
{
    int id = VertexBuffer_Create(capacity);
    CVertexBuffer* b = VertexBuffer_Get(id);
    if (b == nullptr) return -1;
    b->m_pFormat = format;
    b->m_Length = length;
    b->m_VertexCount = count;
    return id;
}
} // namespace

// Called at the start of a vertex and makes room for the whole of it. With capacity 256, length
// 240 and stride 24 the vertex needs 264, so the capacity becomes 256 + 128 + 24 = 408; adding
// half keeps the number of reallocations low.
bool CVertexBuffer::Grow()
{
    if (m_pBuilding == nullptr) return true;
    uint32_t stride = static_cast<uint32_t>(m_pBuilding->m_Stride);
    if (static_cast<uint64_t>(m_Capacity) >= static_cast<uint64_t>(m_Length) + stride) return true;
    return Resize(this, static_cast<uint64_t>(m_Capacity) + m_Capacity / 2 + stride);
}

const CVertexElement* CVertexBuffer::ElementPointer(int usage, int type, bool* anyMatch) const
{
    *anyMatch = false;
    if (m_pBuilding == nullptr) return nullptr;
    for (int i = 0; i < m_pBuilding->m_ElementCount; ++i)
    {
        const CVertexElement& e = m_pBuilding->m_Elements[i];
        if (e.type != type || (usage != 0 && e.usage != usage)) continue;
        *anyMatch = true;
        // Elements already written are stepped over, so with two texture coordinates of one type
        // the first write fills the first and the second write the second.
        if ((m_WrittenMask & e.bit) == 0) return &e;
    }
    return nullptr;
}

// Takes the lowest free slot. The record is allocated before the table grows, so a failure leaves
// the table as it was.
int VertexBuffer_Create(uint32_t initialSize)
{
    size_t slot = 0;
    while (slot < Table.size() && Table[slot] != nullptr)
        ++slot;
    CVertexBuffer* b = new CVertexBuffer();
    if (!Resize(b, initialSize))
    {
        delete b;
        return -1;
    }
    if (slot == Table.size()) Table.resize(Table.empty() ? 32 : Table.size() * 2, nullptr);
    Table[slot] = b;
    return static_cast<int>(slot);
}

CVertexBuffer* VertexBuffer_Get(int id)
{
    return id >= 0 && static_cast<size_t>(id) < Table.size() ? Table[static_cast<size_t>(id)] : nullptr;
}

bool VertexBuffer_Delete(int id)
{
    CVertexBuffer* b = VertexBuffer_Get(id);
    if (b == nullptr) return false;
    ReleaseDevice(b);
    MEM_FREE(b->m_pData);
    delete b;
    Table[static_cast<size_t>(id)] = nullptr;
    return true;
}

// The old bytes stay in memory and are written over; only the counts go back to zero.
void VertexBuffer_Begin(CVertexBuffer* b, const CVertexFormat* format)
{
    b->m_WrittenMask = 0;
    b->m_Length = 0;
    b->m_VertexCount = 0;
    b->m_pBuilding = format;
    b->m_DeviceStale = true;
}

VertexWrite VertexBuffer_WriteElement(CVertexBuffer* b, int usage, int type, const void* bytes)
{
    // Room is made at a vertex's first element only, as Grow then covers the whole stride.
    if (b->m_WrittenMask == 0 && !b->Grow()) return VertexWrite::NoRoom;
    bool anyMatch = false;
    const CVertexElement* e = b->ElementPointer(usage, type, &anyMatch);
    if (e == nullptr) return anyMatch ? VertexWrite::AlreadyWritten : VertexWrite::NotInFormat;
    uint64_t end = static_cast<uint64_t>(b->m_Length) + e->offset + VertexElement_Size(type);
    if (end > b->m_Capacity) return VertexWrite::NoRoom;
    // The place comes from the format, so elements may arrive in any order. With float3, colour
    // and float2 the offsets are 0, 12 and 16.
    std::memcpy(b->m_pData + b->m_Length + e->offset, bytes, static_cast<size_t>(VertexElement_Size(type)));
    b->m_WrittenMask |= e->bit;
    b->m_DeviceStale = true;
    // The last missing bit completes the vertex: the mask clears, the count goes up and m_Length
    // moves to the start of the next one.
    if (b->m_WrittenMask == b->m_pBuilding->m_ElementMask)
    {
        b->m_WrittenMask = 0;
        ++b->m_VertexCount;
        b->m_Length += static_cast<uint32_t>(b->m_pBuilding->m_Stride);
    }
    return VertexWrite::Done;
}

bool VertexBuffer_End(CVertexBuffer* b)
{
    // The building format stays in place on failure, so the script can still write the missing
    // elements and end again.
    if (b->m_WrittenMask != 0) return false;
    b->m_pFormat = b->m_pBuilding;
    b->m_pBuilding = nullptr;
    b->m_DeviceStale = true;
    return true;
}

bool VertexBuffer_Freeze(CVertexBuffer* b)
{
    CDevice* d = Graphics_Device();
    if (b->m_Frozen || b->m_pFormat == nullptr || d == nullptr) return false;
    // An earlier dynamic device buffer is dropped first, so the frozen one is made static and
    // exactly m_Length bytes long.
    ReleaseDevice(b);
    if (b->m_Length == 0 || !UploadData(b, d, b->m_Length, false))
    {
        ReleaseDevice(b);
        return false;
    }
    b->m_Frozen = true;
    // Freed only after the upload succeeded; until then a failed freeze leaves a buffer that can
    // still be drawn and written.
    MEM_FREE(b->m_pData);
    b->m_pData = nullptr;
    b->m_Capacity = 0;
    return true;
}

void VertexBuffer_Submit(CVertexBuffer* b, int kind, TextureRecord* texture)
{
    CDevice* d = Graphics_Device();
    const CVertexFormat* f = b->m_pFormat;
    if (d == nullptr || f == nullptr || f->m_Stride <= 0) return;
    int primitives = PrimitiveCount(kind, b->m_VertexCount);
    uint64_t bytes = static_cast<uint64_t>(b->m_VertexCount) * static_cast<uint32_t>(f->m_Stride);
    // Refuses a count that claims more bytes than the buffer holds, which would read past the end
    // of the data.
    if (primitives <= 0 || bytes > b->m_Length) return;
    // Whatever the batch holds was drawn before this buffer.
    Graphics::FlushBatch();
    if (!b->m_Frozen && !UploadData(b, d, b->m_Length, true)) return;
    DeviceVertexElement elements[VERTEX_FORMAT_MAX_ELEMENTS];
    for (int i = 0; i < f->m_ElementCount; ++i)
        elements[i] = {static_cast<uint32_t>(f->m_Elements[i].offset), f->m_Elements[i].type,
                       f->m_Elements[i].usage};
    Graphics::SetTexture(Graphics::BatchTextureStage, texture);
    d->DrawPrimitiveElements(kind, b->m_Device, 0, elements, f->m_ElementCount,
                             static_cast<uint32_t>(f->m_Stride), primitives);
    ++Graphics::DrawCallCount;
}

int VertexBuffer_CreateFromBuffer(int bufferId, const CVertexFormat* format)
{
    IBuffer* src = Buffer_Get(bufferId);
    if (src == nullptr || format == nullptr) return -1;
    int used = src->GetUsedSize();
    if (used < 0) used = 0;
    if (used > src->m_Size) used = src->m_Size;
    uint32_t length = static_cast<uint32_t>(used);
    // Left-over bytes are copied but not drawn: 100 bytes at stride 24 make 4 vertices and leave 4
    // bytes.
    int count = format->m_Stride > 0 ? used / format->m_Stride : 0;
    int id = CreateFilled(format, length > 256 ? length : 256, length, count);
    if (id >= 0 && length > 0) std::memcpy(VertexBuffer_Get(id)->m_pData, src->m_pData, length);
    return id;
}

int VertexBuffer_CreateFromBufferExt(int bufferId, const CVertexFormat* format, int offset, int count)
{
    IBuffer* src = Buffer_Get(bufferId);
    if (src == nullptr || format == nullptr || count < 0) return -1;
    uint64_t bytes = static_cast<uint64_t>(format->m_Stride) * static_cast<uint32_t>(count);
    if (bytes > static_cast<uint64_t>(src->m_Size) || bytes > MAX_VERTEX_BYTES) return -1;
    int id = CreateFilled(format, static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes), count);
    CVertexBuffer* b = VertexBuffer_Get(id);
    if (b == nullptr) return -1;
    // The new buffer already exists here, so a refused copy has to delete it or its id would stay
    // taken.
    if (bytes > 0 && CopyWrappedBytes(b->m_pData, static_cast<int>(bytes), src->m_pData, src->m_Size, offset,
                                      static_cast<int>(bytes), 0, false, src->m_Kind == eBuffer_Wrap) < 0)
    {
        VertexBuffer_Delete(id);
        return -1;
    }
    return id;
}

// Each record is marked stale, so an unfrozen buffer uploads itself again at its next submit.
void VertexBuffer_FreeAll()
{
    for (CVertexBuffer* b : Table)
        if (b != nullptr) ReleaseDevice(b);
}

void VertexBuffer_DeleteAll()
{
    for (size_t i = 0; i < Table.size(); ++i)
        VertexBuffer_Delete(static_cast<int>(i));
    Table.clear();
}

void VertexBuffer_InstallBufferHooks()
{
    Buffer_GetVertexSource = ReadSource;
}
