// Vertex buffers of the script's own, filled vertex by vertex in a vertex format and drawn
// whole; a frozen buffer lives in a device buffer only. Ids are indexes into a table that
// starts with 32 slots and doubles when full; a deleted buffer's id is reused.
#pragma once

#include "render/Device.h"
#include "render/VertexFormat.h"

#include <cstdint>

class CVertexBuffer
{
  public:
    uint8_t* m_pData = nullptr; // null once frozen
    uint32_t m_Capacity = 0;
    uint32_t m_Length = 0; // start of the vertex being written
    uint32_t m_WrittenMask = 0;
    int m_VertexCount = 0;
    bool m_Frozen = false;
    const CVertexFormat* m_pBuilding = nullptr; // between vertex_begin and vertex_end
    const CVertexFormat* m_pFormat = nullptr;   // of the finished contents
    DeviceBufferHandle m_Device = 0;
    uint32_t m_DeviceBytes = 0;
    bool m_DeviceStale = true; // the device copy lags behind the data

    // Makes room for one more vertex of the building format.
    bool Grow();
    // The first element of the building format of the usage (any usage when usage is 0)
    // and type not yet written in this vertex; null with *anyMatch telling whether one
    // matched at all.
    const CVertexElement* ElementPointer(int usage, int type, bool* anyMatch) const;
};

// Why an element write was refused.
enum class VertexWrite
{
    Done,
    NotInFormat,
    AlreadyWritten,
    NoRoom,
};

int VertexBuffer_Create(uint32_t initialSize);
CVertexBuffer* VertexBuffer_Get(int id);
bool VertexBuffer_Delete(int id);
// Starts the buffer again in the format.
void VertexBuffer_Begin(CVertexBuffer* buffer, const CVertexFormat* format);
// Writes one element's bytes (size of its type) into the vertex being written.
VertexWrite VertexBuffer_WriteElement(CVertexBuffer* buffer, int usage, int type, const void* bytes);
// Finishes the contents; false while a vertex is half written.
bool VertexBuffer_End(CVertexBuffer* buffer);
bool VertexBuffer_Freeze(CVertexBuffer* buffer);
// Draws the finished vertices as primitives of a kind (1..5) with a texture (null: none).
struct TextureRecord;
void VertexBuffer_Submit(CVertexBuffer* buffer, int kind, TextureRecord* texture);
// A new buffer holding bytes copied from a binary buffer in a format; -1 when none.
int VertexBuffer_CreateFromBuffer(int bufferId, const CVertexFormat* format);
int VertexBuffer_CreateFromBufferExt(int bufferId, const CVertexFormat* format, int offset, int count);
// Releases every device buffer (at graphics shutdown); data and records stay.
void VertexBuffer_FreeAll();
// Deletes every buffer (between tests and at the end of the run).
void VertexBuffer_DeleteAll();
// Lets the buffer built-ins read vertex buffers.
void VertexBuffer_InstallBufferHooks();

void Function_VertexBuffer_Init();
