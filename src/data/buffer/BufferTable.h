// The table that maps the small integer ids scripts use to buffers. Ids are reused: the
// lowest free one is taken; the table doubles (first 32 entries) when none is free.
#pragma once

#include "data/buffer/BufferBlock.h"

// A Buffer_Fast for kind 3, a Buffer_Network for kind 5, a Buffer_Standard otherwise; answers
// its id, or -1 when the block could not be allocated.
int Buffer_Create(int size, int kind, int alignment);
// A fixed buffer of alignment 1 over existing bytes (released with it when owns is set).
int Buffer_CreateFromMemory(void* bytes, int size, bool owns);
// Puts an existing buffer into the table (which then owns it); answers its id.
int Buffer_Insert(IBuffer* buffer);
// The buffer, or null when the id is outside the table or free.
IBuffer* Buffer_Get(int id);
// Deletes the buffer and clears the entry.
void Buffer_Free(int id);
// The lowest free id, growing the table when none is free.
int Buffer_AllocIndex();
// The current length of the table.
int Buffer_TableLength();
// Deletes every buffer (at shutdown).
void Buffer_FreeAll();

// Whether a surface exists, for buffer_get_surface; installed by the renderer (null: none).
extern bool (*Buffer_SurfaceExists)(int surfaceId);

// What the buffer built-ins read of a vertex buffer; filled by a reader the renderer installs
// (null: there are no vertex buffers). data is null for a frozen buffer; stride is 0 without a
// finished format.
struct BufferVertexSource
{
    const uint8_t* data;
    int vertexCount;
    int stride;
    bool frozen;
};
extern bool (*Buffer_GetVertexSource)(int vertexBufferId, BufferVertexSource* out);

// Registers the buffer built-ins.
void InitBufferFunctions();
