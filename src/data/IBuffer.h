// Binary buffer: a block of bytes with a read/write position; values are written and read
// by data type at the position. This is the interface the script runtime writes through;
// the buffer kinds are built on it.
#pragma once

#include "runtime/Value.h"

#include <cstdint>

// The number scripts pass for a buffer's kind.
enum BufferKind
{
    eBuffer_Fixed = 0,
    eBuffer_Grow = 1,
    eBuffer_Wrap = 2,
    eBuffer_Fast = 3,
    eBuffer_Vbuffer = 4, // behaves as fixed
    eBuffer_Network = 5,
};

// The number scripts pass for a data type.
enum BufferDataType
{
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7, // not supported
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11, // NUL-terminated text
    eBuffer_U64 = 12,
};

class IBuffer
{
  public:
    virtual ~IBuffer() = default;

    // Writes one value at the (aligned) position and advances it. value points to a
    // double for the numeric types, is the text itself (const char*) for
    // eBuffer_String, and points to 8 bytes for eBuffer_U64.
    // 0 written, -1 unsupported type, -2 no room, -4 wrong type for a fast buffer.
    virtual int Write(int type, const void* value) = 0;

    // Reads one value at the (aligned) position into out, which is overwritten (not
    // freed): a real, or a new string for eBuffer_String; past the end the real -3.
    // 0 read, -1 unsupported type, -2 / -4 from the fast and network kinds.
    virtual int Read(int type, VMValue* out) = 0;

    // A type-11 value; a null text is written as the one-byte text 0x04.
    int WriteString(const char* text) { return Write(eBuffer_String, text != nullptr ? text : "\x04"); }

    // A type-11 value as a new tracked text (the caller frees it); the one-byte text
    // 0x04 reads back as null, and so does a read that finds no text.
    char* ReadString()
    {
        VMValue value{};
        Read(eBuffer_String, &value);
        if ((value.kind & VALUE_KIND_MASK) != VALUE_STRING) return nullptr;
        char* text = value.str;
        if (text != nullptr && text[0] == '\x04' && text[1] == '\0')
        {
            MEM_FREE(text);
            return nullptr;
        }
        return text;
    }

    // Bytes between the position and the end of the block (0 when beyond it).
    int Remaining() const { return m_Position < m_Size ? m_Size - m_Position : 0; }

    unsigned char* m_pRawData = nullptr; // the allocation (size + alignment bytes)
    int m_RawSize = 0;                   // size + alignment
    unsigned char* m_pData = nullptr;    // first byte of the buffer, aligned
    int m_Size = 0;                      // usable bytes
    int m_Alignment = 1;                 // power of two, 1 to 1024
    int m_Kind = eBuffer_Grow;           // BufferKind
    int m_Position = 0;                  // may lie beyond the size after a seek
    int m_UsedSize = 0;                  // high-water mark of written bytes
    int m_AlignmentPhase = 0;            // wrap buffers: shift of the alignment grid
    int m_InUseCount = 0;                // while above 0 the buffer may not be deleted
    union
    {
        double real;
        int64_t v64;
    } m_Scratch = {0.0};    // payload scratch for stream helpers and 64-bit writes
    bool m_OwnsData = true; // the raw block is released with the buffer
};
