/*
 * Stores and fetches values through the codec in network byte order. Read and Write start at the
 * aligned position and move it, and Write alone grows the block; Peek and Poke use the offset as
 * given and do nothing when the value does not fit whole.
 */
#include "data/buffer/Buffer.h"

#include "data/buffer/BufferCodec.h"

#include <cstring>

int Buffer_Network::Write(int type, const void* value)
{
    int64_t pos = AlignedPosition();
    BufferEncoded enc;
    if (!BufferCodec_Encode(type, value, true, &enc)) return BUFFER_UNSUPPORTED_TYPE;
    // Grows while the value would reach the end, so there is always room after it.
    if (pos + enc.length >= m_Size && !GrowToFit(pos + enc.length + 1)) return BUFFER_NO_ROOM;
    // m_pData is read only after the growth, which may replace the block. With size 8, position 4
    // and a 4-byte value, 9 bytes are asked for.
    memcpy(m_pData + pos, enc.bytes(), (size_t)enc.length);
    pos += enc.length;
    m_Position = (int)pos;
    RaiseUsed(pos);
    return BUFFER_OK;
}

int Buffer_Network::Read(int type, VMValue* out)
{
    VMValue_SetReal(out, 0.0);
    if (m_Position < 0 || m_Position >= m_Size) return BUFFER_NO_ROOM;
    int64_t pos = AlignedPosition();
    if (type == eBuffer_String)
    {
        // Aligning can carry the position past the block, so it is held at m_Size before the base
        // class reads the text.
        m_Position = (int)(pos > m_Size ? m_Size : pos);
        return IBuffer::Read(type, out);
    }
    int len = Buffer_TypeSize(type);
    if (len == 0 || type == eBuffer_F16)
    {
        m_Position = (int)(pos + len);
        return BUFFER_UNSUPPORTED_TYPE;
    }
    if (pos + len > m_Size)
        out->real = BUFFER_READ_PAST_END;
    else
        BufferCodec_Decode(type, m_pData + pos, true, out);
    // The position advances even after a read past the end, capped to fit its 32-bit field.
    pos += len;
    m_Position = (int)(pos > BUFFER_MAX_SIZE ? BUFFER_MAX_SIZE : pos);
    return BUFFER_OK;
}

void Buffer_Network::Peek(int offset, int type, VMValue* out)
{
    VMValue_SetReal(out, 0.0);
    int len = Buffer_TypeSize(type);
    if (len == 0 || type == eBuffer_F16 || offset < 0 || (int64_t)offset + len > m_Size) return;
    BufferCodec_Decode(type, m_pData + offset, true, out);
}

void Buffer_Network::Poke(int offset, int type, const void* value)
{
    if (offset < 0 || type == eBuffer_F16) return;
    BufferEncoded enc;
    if (!BufferCodec_Encode(type, value, true, &enc) || (int64_t)offset + enc.length > m_Size) return;
    memcpy(m_pData + offset, enc.bytes(), (size_t)enc.length);
    RaiseUsed((int64_t)offset + enc.length);
}
