// Vertex formats of the script's own: ordered elements of a type and a usage, kept in a table
// for the whole run. A format id is its table index with bit 24 set, so the batching code can
// tell it from the built-in fixed-function vertex codes.
#pragma once

#include <cstdint>

constexpr int VERTEX_FORMAT_ID_BIT = 0x1000000;
constexpr int VERTEX_FORMAT_MAX_ELEMENTS = 32;

// Element types (what scripts pass): 1..4 floats, 5 a colour 0xAARRGGBB, 6 four bytes.
enum VertexElementType : int
{
    VET_FLOAT1 = 1,
    VET_FLOAT2 = 2,
    VET_FLOAT3 = 3,
    VET_FLOAT4 = 4,
    VET_COLOUR = 5,
    VET_UBYTE4 = 6,
};
// Usages 1..4; 5..14 are further usages a shader may read.
enum VertexElementUsage : int
{
    VEU_POSITION = 1,
    VEU_COLOUR = 2,
    VEU_NORMAL = 3,
    VEU_TEXCOORD = 4,
    VEU_LAST = 14,
};

// Bytes and 4-byte components of a type (0 for an unknown type).
int VertexElement_Size(int type);
int VertexElement_Components(int type);

struct CVertexElement
{
    int offset = 0;
    int type = 0;
    int usage = 0;
    uint32_t bit = 0;
};

class CVertexFormat
{
  public:
    int m_Id = -1;
    int m_ElementCount = 0;
    CVertexElement m_Elements[VERTEX_FORMAT_MAX_ELEMENTS];
    uint32_t m_ElementMask = 0;
    int m_Stride = 0;

    // Appends an element after the ones present; answers the new stride.
    int AddElement(int type, int usage, uint32_t bit);
    // Reverses the byte order of every 4-byte component of count vertices from start in a
    // block of dataSize bytes (negative: unlimited, without wrap only).
    void SwapEndian(uint8_t* data, int count, int start, int dataSize, bool wrap) const;
};

// Appends a finished format (the table owns it) and gives it its id.
CVertexFormat* VertexFormat_Add(CVertexFormat* format);
// The format of an id, or null for an id that names none.
CVertexFormat* VertexFormat_Get(int id);
int VertexFormat_Count();
void VertexFormat_FreeAll();

void Function_VertexFormat_Init();
