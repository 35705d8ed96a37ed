/*
 * Gives single-byte access without alignment, growth or wrapping: type u8 alone is accepted, and
 * only inside 0..m_Size-1. Read and Write advance the position by one; Peek and Poke leave it.
 */
#include "data/buffer/Buffer.h"

int Buffer_Fast::Write(int type, const void* value)
{
    if (type != eBuffer_U8) return BUFFER_WRONG_TYPE_FOR_FAST;
    if (m_Position < 0 || m_Position >= m_Size || !value) return BUFFER_NO_ROOM;
    m_pData[m_Position++] = (uint8_t)Real_ToInt32(*(const double*)value);
    return BUFFER_OK;
}

int Buffer_Fast::Read(int type, VMValue* out)
{
    // Set before the checks, so a refused read still hands back a real 0.
    VMValue_SetReal(out, 0.0);
    if (type != eBuffer_U8) return BUFFER_WRONG_TYPE_FOR_FAST;
    if (m_Position < 0 || m_Position >= m_Size) return BUFFER_NO_ROOM;
    out->real = m_pData[m_Position++];
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int offset, int type, VMValue* out)
{
    VMValue_SetReal(out, 0.0);
    if (type == eBuffer_U8 && offset >= 0 && offset < m_Size) out->real = m_pData[offset];
}

void Buffer_Fast::Poke(int offset, int type, const void* value)
{
    if (type == eBuffer_U8 && value && offset >= 0 && offset < m_Size)
        m_pData[offset] = (uint8_t)Real_ToInt32(*(const double*)value);
}
