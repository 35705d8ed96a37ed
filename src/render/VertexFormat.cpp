/*
 * Describes script vertex layouts and keeps the finished ones in a table that owns them.
 * AddElement places each element right behind the last, and VertexFormat_Add then gives the format
 * an id made from its table index. Entries are never removed singly, so an id holds until
 * VertexFormat_FreeAll.
 */
#include "render/VertexFormat.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace
{
std::vector<CVertexFormat*> Formats;
} // namespace

int VertexElement_Size(int type)
{
    switch (type)
    {
    case VET_FLOAT1:
    case VET_COLOUR:
    case VET_UBYTE4:
        return 4;
    case VET_FLOAT2:
        return 8;
    case VET_FLOAT3:
        return 12;
    case VET_FLOAT4:
        return 16;
    default:
        return 0;
    }
}

int VertexElement_Components(int type)
{
    return VertexElement_Size(type) / 4;
}

// Float3, colour and float2 in turn get offsets 0, 12 and 16 and a stride of 24. A full format is
// left unchanged. The caller picks the bit, which has to differ between elements for writes to be
// told apart.
int CVertexFormat::AddElement(int type, int usage, uint32_t bit)
{
    if (m_ElementCount >= VERTEX_FORMAT_MAX_ELEMENTS) return m_Stride;
    CVertexElement& e = m_Elements[m_ElementCount++];
    e.offset = m_Stride;
    e.type = type;
    e.usage = usage;
    e.bit = bit;
    m_ElementMask |= bit;
    m_Stride = e.offset + VertexElement_Size(type);
    return m_Stride;
}

void CVertexFormat::SwapEndian(uint8_t* data, int count, int start, int dataSize, bool wrap) const
{
    if (data == nullptr || count <= 0 || m_Stride <= 0 || start < 0) return;
    int64_t n = count;
    if (wrap)
    {
        if (dataSize <= 0) return;
        // Cut to the vertices that fit once, so no vertex is swapped twice and thereby turned
        // back.
        int64_t fit = dataSize / m_Stride;
        if (n > fit) n = fit;
        start %= dataSize;
    }
    else if (dataSize >= 0)
    {
        // Just whole vertices count: 100 bytes from start 10 at stride 24 leave room for 3.
        int64_t fit = start < dataSize ? (dataSize - start) / m_Stride : 0;
        if (n > fit) n = fit;
    }
    for (int64_t v = 0; v < n; ++v)
    {
        int64_t base = start + v * m_Stride;
        for (int i = 0; i < m_ElementCount; ++i)
        {
            const CVertexElement& e = m_Elements[i];
            for (int c = 0; c < VertexElement_Components(e.type); ++c)
            {
                int64_t at = base + e.offset + 4 * c;
                auto byte = [&](int k) -> uint8_t&
                {
                    int64_t p = at + k;
                    // Wrapping is done per byte, so a component may begin at the end of the block
                    // and finish at its start.
                    return data[wrap ? p % dataSize : p];
                };
                std::swap(byte(0), byte(3));
                std::swap(byte(1), byte(2));
            }
        }
    }
}

CVertexFormat* VertexFormat_Add(CVertexFormat* format)
{
    format->m_Id = static_cast<int>(Formats.size()) + VERTEX_FORMAT_ID_BIT;
    Formats.push_back(format);
    return format;
}

CVertexFormat* VertexFormat_Get(int id)
{
    if (id < 0 || (id & VERTEX_FORMAT_ID_BIT) == 0) return nullptr;
    // Id 0x1000002 names index 2.
    size_t index = static_cast<size_t>(id & ~VERTEX_FORMAT_ID_BIT);
    return index < Formats.size() ? Formats[index] : nullptr;
}

int VertexFormat_Count()
{
    return static_cast<int>(Formats.size());
}

void VertexFormat_FreeAll()
{
    for (CVertexFormat* f : Formats)
        delete f;
    Formats.clear();
}
