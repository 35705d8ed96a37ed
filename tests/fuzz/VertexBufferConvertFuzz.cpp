// Vertex buffers made from binary buffers take their bytes from files and packets: whatever
// the format, the kind of the source, the offsets and counts, the copies in both directions
// and the byte-order swap stay inside their blocks. The first bytes choose the format's
// elements, the source kind and the ranges; the rest is the data.
#include "data/buffer/BufferTable.h"
#include "render/VertexBuffer.h"
#include "render/VertexFormat.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"

#include <cstddef>
#include <cstdint>

namespace
{
double Call(const char* name, const std::vector<CArg>& args)
{
    double r = CallBuiltin(name, args).Real();
    RuntimeError_Reset();
    return r;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = false;
    if (!registered)
    {
        InitBufferFunctions();
        Function_VertexBuffer_Init();
        Function_VertexFormat_Init();
        registered = true;
    }
    if (size < 12) return 0;
    Call("vertex_format_begin", {});
    for (int i = 0; i < (data[0] & 7); ++i)
        Call("vertex_format_add_custom", {1 + data[1 + i % 4] % 6, 1 + data[5 + i % 2] % 14});
    int format = static_cast<int>(Call("vertex_format_end", {}));
    int kind = 1 + data[7] % 4;
    int offset = static_cast<int8_t>(data[8]) * 13;
    int count = static_cast<int8_t>(data[9]);
    int first = static_cast<int8_t>(data[10]);
    int alignment = 1 << (data[11] % 11);
    data += 12;
    size -= 12;

    int buffer = Buffer_Create(size > 0 ? static_cast<int>(size) : 1, kind, 1);
    if (IBuffer* b = Buffer_Get(buffer)) b->CopyIn(data, static_cast<int>(size), 0, -1, 0);
    int whole = static_cast<int>(Call("vertex_create_buffer_from_buffer", {buffer, format}));
    int part =
        static_cast<int>(Call("vertex_create_buffer_from_buffer_ext", {buffer, format, offset, count}));
    for (int vb : {whole, part})
    {
        int back = static_cast<int>(Call("buffer_create_from_vertex_buffer", {vb, kind, alignment}));
        Call("buffer_create_from_vertex_buffer_ext", {vb, kind, alignment, first, count});
        Call("buffer_copy_from_vertex_buffer", {vb, first, count, back, offset});
        Call("buffer_copy_from_vertex_buffer", {vb, first, count, buffer, offset});
        if (CVertexBuffer* v = VertexBuffer_Get(vb); v != nullptr && v->m_pFormat != nullptr)
        {
            v->m_pFormat->SwapEndian(v->m_pData, count, first < 0 ? -first : first,
                                     static_cast<int>(v->m_Capacity), (data[0] & 1) != 0);
            v->m_pFormat->SwapEndian(v->m_pData, v->m_VertexCount, 0, static_cast<int>(v->m_Length), false);
        }
    }
    VertexBuffer_DeleteAll();
    VertexFormat_FreeAll();
    Buffer_FreeAll();
    return 0;
}
