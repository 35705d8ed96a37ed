/*
 * Keeps the buffers in one vector in which the index is the id and a null entry is free. A buffer
 * is built first and takes its slot afterwards; freeing one id leaves the vector's length alone,
 * so the other ids stay valid.
 */
#include "data/buffer/BufferTable.h"

#include "data/buffer/Buffer.h"

#include <vector>

bool (*Buffer_SurfaceExists)(int surfaceId) = nullptr;
bool (*Buffer_GetVertexSource)(int vertexBufferId, BufferVertexSource* out) = nullptr;

static std::vector<IBuffer*> s_buffers;

int Buffer_AllocIndex()
{
    // The entry found stays null until the caller fills it, so two calls in a row answer the same
    // id.
    for (size_t i = 0; i < s_buffers.size(); i++)
        if (!s_buffers[i]) return (int)i;
    size_t old = s_buffers.size();
    s_buffers.resize(old == 0 ? 32 : old * 2, nullptr);
    return (int)old;
}

int Buffer_Insert(IBuffer* buffer)
{
    if (!buffer) return -1;
    int id = Buffer_AllocIndex();
    s_buffers[(size_t)id] = buffer;
    return id;
}

int Buffer_Create(int size, int kind, int alignment)
{
    IBuffer* b;
    if (kind == eBuffer_Fast)
        b = new Buffer_Fast(size, alignment);
    else if (kind == eBuffer_Network)
        b = new Buffer_Network(size, alignment);
    else
        b = new Buffer_Standard(size, kind, alignment);
    // A block that could not be allocated leaves m_Size at 0, which shows up here as a mismatch.
    if (size > 0 && b->m_Size != size)
    {
        delete b;
        return -1;
    }
    return Buffer_Insert(b);
}

int Buffer_CreateFromMemory(void* bytes, int size, bool owns)
{
    return Buffer_Insert(new Buffer_Standard(bytes, size, eBuffer_Fixed, 1, owns));
}

IBuffer* Buffer_Get(int id)
{
    if (id < 0 || (size_t)id >= s_buffers.size()) return nullptr;
    return s_buffers[(size_t)id];
}

void Buffer_Free(int id)
{
    if (IBuffer* b = Buffer_Get(id))
    {
        delete b;
        s_buffers[(size_t)id] = nullptr;
    }
}

int Buffer_TableLength()
{
    return (int)s_buffers.size();
}

void Buffer_FreeAll()
{
    for (IBuffer*& b : s_buffers)
    {
        delete b;
        b = nullptr;
    }
    s_buffers.clear();
}
