/*
 * Turns one typed value into its stored bytes and back, keeping no state of its own. Encode fills
 * a BufferEncoded, whose bytes() and length the caller copies into a block; Decode reads from
 * bytes the caller has already checked for room. Both use the same byte-order helpers, so the two
 * switch arms of a type must change together or written data no longer reads back.
 */
#include "data/buffer/BufferCodec.h"

#include "data/buffer/BufferBlock.h"

#include <cstring>

static void PutInt(uint8_t* out, uint64_t v, int n, bool bigEndian)
{
    // Shifting makes the result independent of the machine's own byte order. With v 0x1234 and n
    // 2, the first round puts 0x34 at out[0], or at out[1] when bigEndian is set.
    for (int i = 0; i < n; i++)
        out[bigEndian ? n - 1 - i : i] = (uint8_t)(v >> (8 * i));
}

static uint64_t GetInt(const uint8_t* in, int n, bool bigEndian)
{
    uint64_t v = 0;
    for (int i = 0; i < n; i++)
        v |= (uint64_t)in[bigEndian ? n - 1 - i : i] << (8 * i);
    return v;
}

// 64-bit values on the wire: two 32-bit words, the less significant first, each in
// network byte order.
static void PutNetwork64(uint8_t* out, uint64_t v)
{
    PutInt(out, (uint32_t)v, 4, true);
    PutInt(out + 4, (uint32_t)(v >> 32), 4, true);
}

static uint64_t GetNetwork64(const uint8_t* in)
{
    // The shift binds tighter than the |, so only the second word moves to the upper half.
    return GetInt(in, 4, true) | GetInt(in + 4, 4, true) << 32;
}

bool BufferCodec_Encode(int type, const void* value, bool network, BufferEncoded* out)
{
    // Cleared first because bytes() prefers the text whenever it is set.
    out->text = nullptr;
    if (!value) return false;
    if (type == eBuffer_String)
    {
        const char* text = (const char*)value;
        size_t n = strlen(text);
        if ((int64_t)n + 1 > BUFFER_MAX_SIZE) return false;
        out->text = (const uint8_t*)text;
        // The closing zero is stored too, so "abc" takes 4 bytes.
        out->length = (int64_t)n + 1;
        return true;
    }
    // Copied before the value is taken for a double, so an int64 keeps all its bits.
    if (type == eBuffer_U64 && !network)
    {
        memcpy(out->small, value, 8);
        out->length = 8;
        return true;
    }
    double d = *(const double*)value;
    out->length = Buffer_TypeSize(type);
    switch (type)
    {
    case eBuffer_U8:
    case eBuffer_S8:
        // Both signs share the low byte: -1 and 255 store 0xFF, and only Decode tells them apart.
        out->small[0] = (uint8_t)Real_ToInt32(d);
        return true;
    case eBuffer_Bool:
        out->small[0] = d > 0.5 ? 1 : 0;
        return true;
    case eBuffer_U16:
    case eBuffer_S16:
        PutInt(out->small, (uint16_t)Real_ToInt32(d), 2, network);
        return true;
    case eBuffer_U32:
        // Converted through 64 bits because values from 2147483648 up do not fit an int32.
        PutInt(out->small, (uint32_t)Real_ToInt64(d), 4, network);
        return true;
    case eBuffer_S32:
        PutInt(out->small, (uint32_t)Real_ToInt32(d), 4, network);
        return true;
    case eBuffer_F32:
    {
        float f = (float)d;
        uint32_t bits;
        memcpy(&bits, &f, 4);
        PutInt(out->small, bits, 4, network);
        return true;
    }
    case eBuffer_F64:
    {
        // A network buffer carries a real at single precision.
        double v = network ? (double)(float)d : d;
        uint64_t bits;
        memcpy(&bits, &v, 8);
        if (network)
            PutNetwork64(out->small, bits);
        else
            PutInt(out->small, bits, 8, false);
        return true;
    }
    case eBuffer_U64:
        PutNetwork64(out->small, (uint64_t)Real_ToInt64(d));
        return true;
    default:
        return false;
    }
}

void BufferCodec_Decode(int type, const uint8_t* b, bool network, VMValue* out)
{
    double v = 0.0;
    switch (type)
    {
    case eBuffer_U8:
    case eBuffer_Bool:
        v = b[0];
        break;
    case eBuffer_S8:
        v = (int8_t)b[0];
        break;
    case eBuffer_U16:
        v = (uint16_t)GetInt(b, 2, network);
        break;
    case eBuffer_S16:
        // The signed cast restores the sign: 0xFFFE gives -2 here and 65534 as u16.
        v = (int16_t)GetInt(b, 2, network);
        break;
    case eBuffer_U32:
        v = (uint32_t)GetInt(b, 4, network);
        break;
    case eBuffer_S32:
        v = (int32_t)GetInt(b, 4, network);
        break;
    case eBuffer_F32:
    {
        uint32_t bits = (uint32_t)GetInt(b, 4, network);
        float f;
        memcpy(&f, &bits, 4);
        v = f;
        break;
    }
    case eBuffer_F64:
    {
        uint64_t bits = network ? GetNetwork64(b) : GetInt(b, 8, false);
        memcpy(&v, &bits, 8);
        break;
    }
    case eBuffer_U64:
        if (network)
            v = (double)(int64_t)GetNetwork64(b);
        else
        {
            // Outside network buffers the eight bytes are the bit pattern of a double, matching
            // the raw copy in Encode.
            uint64_t bits = GetInt(b, 8, false);
            memcpy(&v, &bits, 8);
        }
        break;
    default:
        break;
    }
    VMValue_SetReal(out, v);
}
