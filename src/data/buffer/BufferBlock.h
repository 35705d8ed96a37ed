// Binary buffer: a block of bytes with a read/write position; values are written and read
// by data type at the position, which is first aligned to the buffer's alignment. What
// happens at the end of the block depends on the kind: refuse (fixed), grow, or wrap around.
//
// IBuffer holds the state and the behaviour of every kind; Buffer_Standard (kinds 0, 1, 2, 4),
// Buffer_Fast (kind 3) and Buffer_Network (kind 5) are in data/Buffer.h.
//
// Positions, lengths and offsets are 32-bit fields; every computation on them is done in
// 64 bits and checked, and a buffer never grows past BUFFER_MAX_SIZE.
//
// Blocks come from the C heap so a request too large for the machine fails instead of ending
// the process. The renderer installs `Buffer_ReadSurfacePixels` and `Buffer_SurfaceExists`
// when it starts. There are no vertex buffers, so the three vertex-buffer built-ins always
// report that the vertex buffer does not exist.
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

// Result codes of the typed operations.
constexpr int BUFFER_OK = 0;
constexpr int BUFFER_UNSUPPORTED_TYPE = -1;
constexpr int BUFFER_NO_ROOM = -2;
constexpr double BUFFER_READ_PAST_END = -3.0; // the value a read at the end gives
constexpr int BUFFER_WRONG_TYPE_FOR_FAST = -4;

// The largest usable size of a buffer, in bytes (its block also holds the alignment spare).
constexpr int64_t BUFFER_MAX_SIZE = 0x7FFFFFFF - 2048;
constexpr int BUFFER_MAX_ALIGNMENT = 1024;

// The byte count of a data type; 0 for a number that is not one (and for strings).
int Buffer_TypeSize(int type);

// Reads a surface's pixels for GetSurface: a new block (freed with MEM_FREE) of
// width x height 32-bit A8R8G8B8 pixels, rows from the top, or null when the surface does not
// exist. Installed by the renderer when it starts; null until then (no surface exists).
using BufferSurfaceReader = uint32_t* (*)(int surfaceId, int* width, int* height);
extern BufferSurfaceReader Buffer_ReadSurfacePixels;

class IBuffer
{
  public:
    // No block, size 0, kind grow, alignment 1.
    IBuffer() = default;
    // A zeroed block of size bytes; alignment rounded up to a power of two, at most 1024.
    // A size that cannot be allocated leaves the buffer empty (size 0).
    IBuffer(int size, int kind, int alignment);
    // A buffer over existing bytes, released with the buffer only when owns is set (they
    // must then come from MEM_ALLOC or the C heap).
    IBuffer(void* bytes, int size, int kind, int alignment, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Writes one value at the (aligned) position and advances it. value points to a
    // double for the numeric types, is the text itself (const char*) for
    // eBuffer_String, and points to 8 bytes for eBuffer_U64.
    // 0 written, -1 unsupported type, -2 no room, -4 wrong type for a fast buffer.
    virtual int Write(int type, const void* value);

    // Reads one value at the (aligned) position into out, which is overwritten (not
    // freed): a real, or a new string for eBuffer_String; past the end the real -3.
    // 0 read, -1 unsupported type, -2 / -4 from the fast and network kinds.
    virtual int Read(int type, VMValue* out);

    // base 0 from the start, 1 relative, 2 from the end; answers the new position.
    virtual int Seek(int base, int offset);
    // The value at an offset, the position unchanged; the real 0 when it is not there.
    virtual void Peek(int offset, int type, VMValue* out);
    // Writes at an offset, the position unchanged, no alignment.
    virtual void Poke(int offset, int type, const void* value);
    // Writes a range (size negative: to the end) into the save area; true when written whole.
    virtual bool Save(const char* name, int offset, int size);
    // Copies a file (save area first, then program folder) in; true when a file was read.
    virtual bool Load(const char* name, int srcOffset, int size, int destOffset);
    virtual void Base64Encode(VMValue* out, int offset, int size);
    virtual bool Base64Decode(const char* text, int destOffset, int size);
    virtual void MD5(VMValue* out, int offset, int size);
    virtual void SHA1(VMValue* out, int offset, int size);
    // Answers the new used size; a size of 0 or less, or past BUFFER_MAX_SIZE, is refused.
    virtual int Resize(int newSize);
    virtual void Copy(int srcOffset, int size, IBuffer* dest, int destOffset);
    virtual void Fill(int offset, int size, int type, const void* value, int stride, bool clearGaps);
    virtual void GetSurface(int surfaceId, int mode, int offset, int rowGap);
    // Kept for the slot order of the kinds; does nothing.
    virtual void Reserved(int, int, int) {}

    // Raw bytes at the position, no alignment; answer the count written / read.
    int WriteBytes(const void* bytes, int elementSize, int count);
    int ReadBytes(void* destination, int elementSize, int count);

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

    // A new block (MEM_ALLOC) with the bytes of a range (size negative: to the end), and its
    // length; null for an empty range.
    uint8_t* CopyOut(int offset, int size, int* length);
    // Copies bytes in with this buffer's own grow and wrap rules.
    int CopyIn(const void* bytes, int length, int srcOffset, int size, int destOffset);

    // Bytes between the position and the end of the block (0 when beyond it).
    int Remaining() const { return m_Position < m_Size ? m_Size - m_Position : 0; }
    int PeekByte(int offset) const { return offset >= 0 && offset < m_Size ? m_pData[offset] : 0; }
    int GetUsedSize() const { return m_UsedSize; }

    // Resizes the block to exactly newSize bytes, keeping the contents (new bytes zero).
    // False when newSize is outside 1..BUFFER_MAX_SIZE or cannot be allocated.
    bool SetBlockSize(int64_t newSize);
    // Grows by doubling (from at least 1) until needed bytes fit; false past the cap.
    bool GrowToFit(int64_t needed);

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

  protected:
    int64_t AlignedPosition() const;
    // Folds a position of a wrap buffer into 0..size-1, moving the alignment phase with it.
    int64_t FoldPosition(int64_t pos);
    void RaiseUsed(int64_t end);
};

// The copy routine behind Copy, CopyIn, Load, the vertex-buffer copies, HTTP replies and
// asynchronous loads. Answers the destination offset after the copy, or -1.
int IBuffer_CopyFromMemory(IBuffer* dest, const void* bytes, int length, int srcOffset, int size,
                           int destOffset, bool grow, bool destWraps, bool srcWraps);

// The same clamping, folding and piecewise copy between two plain blocks (no growth, no used
// count); answers the end offset or -1.
int CopyWrappedBytes(void* dest, int destLength, const void* src, int srcLength, int srcOffset, int size,
                     int destOffset, bool destWraps, bool srcWraps);
