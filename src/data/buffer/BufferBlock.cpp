/*
 * Implements the memory block behind the buffer kinds, with typed and raw access at a moving
 * position, access at fixed offsets, and bulk work such as copying, filling, digests and file
 * transfer. Typed reads and writes first align the position, then pass through the codec, while a
 * wrapping buffer folds positions back into the block and remembers how far its alignment grid has
 * shifted. Anything that grows the block goes through SetBlockSize, which moves the data, so
 * pointers into the old block are stale afterwards. Bulk copies meet in IBuffer_CopyFromMemory,
 * which settles ranges and growth before CopyPieces moves the bytes.
 */
#include "data/buffer/BufferBlock.h"

#include "base/MemoryManager.h"
#include "data/buffer/BufferCodec.h"
#include "data/codec/Base64.h"
#include "data/codec/MD5.h"
#include "data/codec/SHA1.h"
#include "data/file/LoadSave.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Starts out null, and GetSurface does nothing until a reader is assigned.
BufferSurfaceReader Buffer_ReadSurfacePixels = nullptr;

int Buffer_TypeSize(int type)
{
    switch (type)
    {
    case eBuffer_U8:
    case eBuffer_S8:
    case eBuffer_Bool:
        return 1;
    case eBuffer_U16:
    case eBuffer_S16:
    case eBuffer_F16:
        return 2;
    case eBuffer_U32:
    case eBuffer_S32:
    case eBuffer_F32:
        return 4;
    case eBuffer_F64:
    case eBuffer_U64:
        return 8;
    // Texts have no fixed size and also end up here, so callers must handle them before relying on
    // the result, or treat 0 as a refusal.
    default:
        return 0;
    }
}

// Rounds up to a power of two, because the position and address arithmetic uses a - 1 as a bit
// mask. A request of 5 becomes 8 if the cap allows it, and zero or a negative number becomes 1.
static int RoundAlignment(int alignment)
{
    int a = 1;
    while (a < alignment && a < BUFFER_MAX_ALIGNMENT)
        a <<= 1;
    return a;
}

// Buffer blocks come from the C heap so that a request too large for the machine is a
// failure the caller can report, not the end of the process; MEM_FREE releases both kinds.
static unsigned char* AllocBlock(int64_t size)
{
    return (unsigned char*)calloc((size_t)size, 1);
}

// Needs a power of two. With alignment 16, address 0x1009 becomes 0x1018 after adding 15, and
// masking the low four bits gives 0x1010.
static unsigned char* AlignUp(unsigned char* p, int alignment)
{
    uintptr_t v = (uintptr_t)p;
    v = (v + (uintptr_t)alignment - 1) & ~((uintptr_t)alignment - 1);
    return (unsigned char*)v;
}

// A size out of range or a failed allocation leaves the block fields at their initial values, so
// callers have to look at the resulting size to notice it.
IBuffer::IBuffer(int size, int kind, int alignment)
{
    m_Kind = kind;
    m_Alignment = RoundAlignment(alignment);
    if (size > 0 && size <= BUFFER_MAX_SIZE)
    {
        // The extra bytes leave room for AlignUp to move the start forward by up to alignment - 1
        // without shortening the usable part.
        m_pRawData = AllocBlock((int64_t)size + m_Alignment);
        if (m_pRawData)
        {
            m_RawSize = size + m_Alignment;
            m_pData = AlignUp(m_pRawData, m_Alignment);
            m_Size = size;
            // The whole zeroed block counts as used from the start, not just what is written
            // later.
            m_UsedSize = size;
        }
    }
}

// Adopts the given memory without copying or aligning it; the alignment then affects positions
// only. With owns set, the destructor hands the pointer to MEM_FREE, so it must come from a
// matching allocation.
IBuffer::IBuffer(void* bytes, int size, int kind, int alignment, bool owns)
{
    m_Kind = kind;
    m_Alignment = RoundAlignment(alignment);
    m_pRawData = (unsigned char*)bytes;
    m_pData = (unsigned char*)bytes;
    m_Size = bytes && size > 0 ? size : 0;
    m_RawSize = m_Size;
    m_UsedSize = m_Size;
    m_OwnsData = owns;
}

IBuffer::~IBuffer()
{
    if (m_OwnsData && m_pRawData) MEM_FREE(m_pRawData);
}

// Allocates the new block before releasing the old one, so a failure leaves the buffer unchanged.
// Bytes beyond the kept part are zero. A borrowed block is copied and left to its owner, and the
// buffer owns its memory from then on.
bool IBuffer::SetBlockSize(int64_t newSize)
{
    if (newSize <= 0 || newSize > BUFFER_MAX_SIZE) return false;
    unsigned char* raw = AllocBlock(newSize + m_Alignment);
    if (!raw) return false;
    unsigned char* data = AlignUp(raw, m_Alignment);
    int64_t keep = newSize < m_Size ? newSize : m_Size;
    if (keep > 0 && m_pData) memcpy(data, m_pData, (size_t)keep);
    if (m_OwnsData && m_pRawData) MEM_FREE(m_pRawData);
    m_pRawData = raw;
    m_RawSize = (int)(newSize + m_Alignment);
    m_pData = data;
    m_Size = (int)newSize;
    m_OwnsData = true;
    if (m_UsedSize > m_Size) m_UsedSize = m_Size;
    return true;
}

// Doubles the size until the request fits, so a run of small writes does not reallocate each time:
// from 10 bytes, a need for 35 gives 20, then 40. If doubling passes the maximum, the exact need
// is used instead.
bool IBuffer::GrowToFit(int64_t needed)
{
    if (needed <= m_Size) return true;
    if (needed > BUFFER_MAX_SIZE) return false;
    int64_t size = m_Size > 0 ? m_Size : 1;
    while (size < needed)
        size *= 2;
    if (size > BUFFER_MAX_SIZE) size = needed;
    return SetBlockSize(size);
}

// Aligns on a grid shifted by m_AlignmentPhase. With alignment 4 and phase 0, position 5 moves to
// 8; with phase 2 it moves to 6, because 6 + 2 is a multiple of 4.
int64_t IBuffer::AlignedPosition() const
{
    int64_t pos = m_Position < 0 ? 0 : m_Position;
    int64_t a = m_Alignment;
    return ((pos + m_AlignmentPhase + a - 1) & ~(a - 1)) - m_AlignmentPhase;
}

// Brings a position into the block and adjusts the phase so that alignment continues as if the
// buffer were endless. With size 10 and alignment 4, position 13 becomes 3 and the phase rises by
// 2, so 3 + 2 and 13 leave the same remainder. An empty block returns the position as it is, which
// avoids dividing by zero.
int64_t IBuffer::FoldPosition(int64_t pos)
{
    if (m_Size <= 0) return pos;
    int64_t a = m_Alignment;
    if (pos >= m_Size)
    {
        int64_t folds = pos / m_Size;
        pos %= m_Size;
        m_AlignmentPhase = (int)((m_AlignmentPhase + (folds % a) * (m_Size % a)) % a);
    }
    else if (pos < 0)
    {
        // Rounds the number of folds up, so -3 in a block of 10 takes one fold and lands on 7.
        int64_t folds = (-pos + m_Size - 1) / m_Size;
        pos += folds * m_Size;
        int64_t shift = ((folds % a) * (m_Size % a)) % a;
        m_AlignmentPhase = (int)(((m_AlignmentPhase - shift) % a + a) % a);
    }
    return pos;
}

// The used size only rises here and stops at the block size.
void IBuffer::RaiseUsed(int64_t end)
{
    if (end > m_UsedSize) m_UsedSize = (int)(end < m_Size ? end : m_Size);
}

int IBuffer::Write(int type, const void* value)
{
    int64_t pos = AlignedPosition();
    if (m_Kind == eBuffer_Wrap) pos = FoldPosition(pos);
    // The aligned position is stored before any check, so a failed write still leaves the position
    // moved up to its alignment.
    m_Position = (int)(pos > BUFFER_MAX_SIZE ? BUFFER_MAX_SIZE : pos);
    // An empty wrap buffer also leaves here, so the byte loop below runs only on a block with
    // room.
    if (pos >= m_Size && m_Kind != eBuffer_Grow) return BUFFER_NO_ROOM;

    BufferEncoded enc;
    if (!BufferCodec_Encode(type, value, false, &enc)) return BUFFER_UNSUPPORTED_TYPE;
    const int64_t len = enc.length;

    // Outside the wrap kind a value is written whole or not at all. A two-byte value at position 9
    // of a 10-byte wrap buffer puts its bytes at 9 and 0 and leaves the position at 1.
    if (pos + len > m_Size)
    {
        if (m_Kind == eBuffer_Grow)
        {
            if (!GrowToFit(pos + len)) return BUFFER_NO_ROOM;
        }
        else if (m_Kind != eBuffer_Wrap)
            return BUFFER_NO_ROOM;
    }
    if (m_Kind == eBuffer_Wrap)
    {
        // Byte by byte across the end; the alignment grid moves on with every wrap-around.
        for (int64_t i = 0; i < len; i++)
        {
            m_pData[pos] = enc.bytes()[i];
            RaiseUsed(pos + 1);
            if (++pos >= m_Size) pos = FoldPosition(pos);
        }
    }
    else
    {
        memcpy(m_pData + pos, enc.bytes(), (size_t)len);
        pos += len;
        RaiseUsed(pos);
    }
    m_Position = (int)pos;
    return BUFFER_OK;
}

int IBuffer::Read(int type, VMValue* out)
{
    VMValue_SetReal(out, 0.0);
    int64_t pos = AlignedPosition();
    if (m_Kind == eBuffer_Wrap) pos = FoldPosition(pos);
    m_Position = (int)(pos > BUFFER_MAX_SIZE ? BUFFER_MAX_SIZE : pos);
    if (pos >= m_Size)
    {
        // Running past the end is reported through the value, while the status stays BUFFER_OK.
        out->real = BUFFER_READ_PAST_END;
        return BUFFER_OK;
    }
    // Texts do not run around the end, even in a wrap buffer.
    if (type == eBuffer_String)
    {
        // A text without its zero ends at the end of the block.
        const unsigned char* start = m_pData + pos;
        size_t n = strnlen((const char*)start, (size_t)(m_Size - pos));
        char* text = (char*)MEM_ALLOC(n + 1);
        memcpy(text, start, n);
        text[n] = '\0';
        out->kind = VALUE_STRING;
        out->str = text;
        // Steps over the terminator too. If the block ended first there is none to skip, and the
        // clamp below takes the extra step back.
        pos += (int64_t)n + 1;
        m_Position = (int)(pos > m_Size ? m_Size : pos);
        return BUFFER_OK;
    }
    int len = Buffer_TypeSize(type);
    // A 16-bit float has a size but is not decoded here, so its two bytes are still skipped. An
    // unknown type has length 0 and leaves the aligned position.
    if (len == 0 || type == eBuffer_F16)
    {
        m_Position = (int)(pos + len);
        return BUFFER_UNSUPPORTED_TYPE;
    }
    // A value that does not fit whole leaves the position at its aligned start, so nothing is
    // consumed.
    if (pos + len > m_Size && m_Kind != eBuffer_Wrap)
    {
        out->real = BUFFER_READ_PAST_END;
        return BUFFER_OK;
    }
    uint8_t bytes[8];
    if (m_Kind == eBuffer_Wrap)
    {
        for (int i = 0; i < len; i++)
        {
            bytes[i] = m_pData[pos];
            if (++pos >= m_Size) pos = FoldPosition(pos);
        }
    }
    else
    {
        memcpy(bytes, m_pData + pos, (size_t)len);
        pos += len;
    }
    m_Position = (int)pos;
    BufferCodec_Decode(type, bytes, false, out);
    return BUFFER_OK;
}

// Copies raw bytes at the position without aligning it and returns the number of bytes taken, not
// elements. The product is formed in 64 bits so that it cannot overflow before the range check.
int IBuffer::WriteBytes(const void* bytes, int elementSize, int count)
{
    int64_t n = (int64_t)elementSize * count;
    if (!bytes || elementSize <= 0 || count <= 0 || n > BUFFER_MAX_SIZE) return 0;
    const uint8_t* src = (const uint8_t*)bytes;
    int64_t pos = m_Position < 0 ? 0 : m_Position;
    if (m_Kind == eBuffer_Grow)
    {
        // Grows to exactly the size needed, unlike the doubling used by typed writes.
        if (pos + n > m_Size && !SetBlockSize(pos + n)) return 0;
        memmove(m_pData + pos, src, (size_t)n);
        pos += n;
        RaiseUsed(pos);
        m_Position = (int)pos;
        return (int)n;
    }
    if (m_Size <= 0) return 0;
    if (m_Kind == eBuffer_Wrap)
    {
        pos = FoldPosition(m_Position);
        int64_t done = 0;
        // Input longer than the block goes round and overwrites its own start: six bytes written
        // from 0 into a block of 4 leave the fifth and sixth at 0 and 1, and the position at 2.
        while (done < n)
        {
            int64_t piece = m_Size - pos;
            if (piece > n - done) piece = n - done;
            memmove(m_pData + pos, src + done, (size_t)piece);
            RaiseUsed(pos + piece);
            done += piece;
            pos = FoldPosition(pos + piece);
        }
        m_Position = (int)pos;
        return (int)n;
    }
    if (pos >= m_Size) return 0;
    if (n > m_Size - pos) n = m_Size - pos;
    memmove(m_pData + pos, src, (size_t)n);
    pos += n;
    RaiseUsed(pos);
    m_Position = (int)pos;
    return (int)n;
}

// A wrap buffer delivers the full request, repeating its content if need be. Other kinds shorten
// it at the end of the block and return 0 once the position is there.
int IBuffer::ReadBytes(void* destination, int elementSize, int count)
{
    int64_t n = (int64_t)elementSize * count;
    if (!destination || elementSize <= 0 || count <= 0 || m_Size <= 0) return 0;
    uint8_t* dst = (uint8_t*)destination;
    if (m_Kind == eBuffer_Wrap)
    {
        int64_t pos = FoldPosition(m_Position);
        int64_t done = 0;
        while (done < n)
        {
            int64_t piece = m_Size - pos;
            if (piece > n - done) piece = n - done;
            memcpy(dst + done, m_pData + pos, (size_t)piece);
            done += piece;
            pos = FoldPosition(pos + piece);
        }
        m_Position = (int)pos;
        return (int)n;
    }
    int64_t pos = m_Position < 0 ? 0 : m_Position;
    if (pos >= m_Size) return 0;
    if (n > m_Size - pos) n = m_Size - pos;
    memcpy(dst, m_pData + pos, (size_t)n);
    m_Position = (int)(pos + n);
    return (int)n;
}

int IBuffer::Seek(int base, int offset)
{
    switch (base)
    {
    case 0:
        // A position beyond the end is accepted here; later reads and writes deal with it.
        m_Position = offset < 0 ? 0 : offset;
        // An absolute seek starts the alignment grid afresh, whereas a relative one keeps the
        // phase that earlier folds built up.
        m_AlignmentPhase = 0;
        break;
    case 1:
    {
        int64_t pos = (int64_t)m_Position + offset;
        if (m_Kind == eBuffer_Wrap && m_Size > 0)
            pos = FoldPosition(pos);
        else if (pos < 0)
            pos = 0;
        m_Position = (int)(pos > BUFFER_MAX_SIZE ? BUFFER_MAX_SIZE : pos);
        break;
    }
    case 2:
    {
        // Counts backwards from the end, so offset 3 in a block of 10 gives position 7. The offset
        // is clamped to keep the result inside 0 to m_Size.
        int o = offset < 0 ? 0 : (offset > m_Size ? m_Size : offset);
        m_Position = m_Size - o;
        m_AlignmentPhase = 0;
        break;
    }
    default:
        break;
    }
    return m_Position;
}

// Takes the offset as given, without alignment, and leaves the position alone. A refused type or a
// range outside the block yields 0. Wrap buffers reduce the offset by modulo, which leaves the
// phase untouched as well.
void IBuffer::Peek(int offset, int type, VMValue* out)
{
    VMValue_SetReal(out, 0.0);
    int len = Buffer_TypeSize(type);
    if (offset < 0 || len == 0 || type == eBuffer_F16 || type == eBuffer_U64 || m_Size <= 0) return;
    int64_t pos = offset;
    uint8_t bytes[8];
    if (m_Kind == eBuffer_Wrap)
    {
        pos %= m_Size;
        for (int i = 0; i < len; i++)
            bytes[i] = m_pData[(pos + i) % m_Size];
    }
    else
    {
        if (pos + len > m_Size) return;
        memcpy(bytes, m_pData + pos, (size_t)len);
    }
    BufferCodec_Decode(type, bytes, false, out);
}

// Does not grow the block, whatever the kind: outside the wrap kind, a value that would cross the
// end is dropped whole.
void IBuffer::Poke(int offset, int type, const void* value)
{
    if (offset < 0 || m_Size <= 0 || type == eBuffer_F16 || type == eBuffer_U64) return;
    BufferEncoded enc;
    if (!BufferCodec_Encode(type, value, false, &enc)) return;
    int64_t len = enc.length;
    int64_t pos = offset;
    if (m_Kind == eBuffer_Wrap)
    {
        pos %= m_Size;
        for (int64_t i = 0; i < len; i++)
        {
            int64_t at = (pos + i) % m_Size;
            m_pData[at] = enc.bytes()[i];
            RaiseUsed(at + 1);
        }
        return;
    }
    if (pos + len > m_Size) return;
    memcpy(m_pData + pos, enc.bytes(), (size_t)len);
    RaiseUsed(pos + len);
}

// Returns a fresh block that the caller must release, or null with length 0 when there is nothing
// to copy. A negative size means up to the end. An offset past the end is pulled back to the last
// byte, so offset 12 in a block of 10 yields one byte from 9.
uint8_t* IBuffer::CopyOut(int offset, int size, int* length)
{
    *length = 0;
    if (m_Size <= 0) return nullptr;
    int64_t off = offset < 0 ? 0 : (offset >= m_Size ? m_Size - 1 : offset);
    int64_t n = (size < 0 || size > m_Size - off) ? m_Size - off : size;
    if (n <= 0) return nullptr;
    uint8_t* block = (uint8_t*)MEM_ALLOC((size_t)n);
    memcpy(block, m_pData + off, (size_t)n);
    *length = (int)n;
    return block;
}

// An empty buffer of whatever kind may grow here, so it takes its size from the first data copied
// in. Growth overrides wrapping in the callee.
int IBuffer::CopyIn(const void* bytes, int length, int srcOffset, int size, int destOffset)
{
    return IBuffer_CopyFromMemory(this, bytes, length, srcOffset, size, destOffset,
                                  m_Kind == eBuffer_Grow || m_Size == 0, m_Kind == eBuffer_Wrap, false);
}

bool IBuffer::Save(const char* name, int offset, int size)
{
    int n = 0;
    uint8_t* block = CopyOut(offset, size, &n);
    bool ok = LoadSave_WriteSaveFile(name, block, n);
    MEM_FREE(block);
    return ok;
}

// Looks in the save area before the bundle and refuses web addresses. The result tells whether a
// file was read, not how much of it was copied.
bool IBuffer::Load(const char* name, int srcOffset, int size, int destOffset)
{
    if (!name || strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0) return false;
    int n = 0;
    uint8_t* block = nullptr;
    if (LoadSave_SaveFileExists(name)) block = LoadSave_ReadSaveFile(name, &n);
    if (!block && LoadSave_BundleFileExists(name)) block = LoadSave_ReadBundleFile(name, &n);
    if (!block) return false;
    CopyIn(block, n, srcOffset, size, destOffset);
    MEM_FREE(block);
    return true;
}

void IBuffer::Base64Encode(VMValue* out, int offset, int size)
{
    int n = 0;
    uint8_t* block = CopyOut(offset, size, &n);
    // Leaves room for padding and the terminator: 4 bytes give 16 / 3 + 4 = 9, just enough for
    // eight characters and the final zero.
    char* text = (char*)MEM_ALLOC((size_t)(4 * (int64_t)n / 3) + 4);
    if (n > 0) ::Base64Encode(block, (size_t)n, text);
    out->kind = VALUE_STRING;
    out->str = text;
    MEM_FREE(block);
}

bool IBuffer::Base64Decode(const char* text, int destOffset, int size)
{
    if (!text) return false;
    size_t len = strlen(text);
    // The limit also keeps the capacity below within the int that CopyIn takes.
    if (len > (size_t)BUFFER_MAX_SIZE) return false;
    size_t capacity = 3 * len / 4 + 4;
    uint8_t* block = (uint8_t*)MEM_ALLOC(capacity);
    ::Base64Decode(text, capacity, block, false);
    CopyIn(block, (int)capacity, 0, size, destOffset);
    MEM_FREE(block);
    return true;
}

// The range a digest covers: a wrap buffer may run around its end, other kinds stop there.
template <typename Feed> static void DigestRange(const IBuffer& b, int offset, int size, Feed feed)
{
    // Expects a block that is not empty, which both digest methods check first, because the
    // offsets are taken modulo its size.
    int64_t n = size;
    if (b.m_Kind == eBuffer_Wrap)
    {
        // Adding the size before the second modulo turns a negative offset into a valid one, so -3
        // in a block of 10 becomes 7.
        int64_t off = ((int64_t)offset % b.m_Size + b.m_Size) % b.m_Size;
        if (n < 0) n = b.m_Size;
        // With offset 8 and size 5 in a block of 10, bytes 8 to 9 are fed first and then 0 to 2. A
        // size larger than the block feeds bytes again.
        while (n > 0)
        {
            int64_t piece = b.m_Size - off < n ? b.m_Size - off : n;
            feed(b.m_pData + off, (size_t)piece);
            n -= piece;
            off = 0;
        }
        return;
    }
    int64_t off = offset < 0 ? 0 : (offset >= b.m_Size ? b.m_Size - 1 : offset);
    if (n < 0 || n > b.m_Size - off) n = b.m_Size - off;
    feed(b.m_pData + off, (size_t)n);
}

void IBuffer::MD5(VMValue* out, int offset, int size)
{
    // An empty buffer leaves out untouched rather than giving the digest of no data.
    if (m_Size <= 0) return;
    MD5Context ctx;
    MD5_Init(&ctx);
    DigestRange(*this, offset, size, [&](const uint8_t* p, size_t n) { MD5_Update(&ctx, p, n); });
    MD5_Final(&ctx);
    char text[33];
    MD5_DigestText(&ctx, text);
    VMValue_SetString(out, text);
}

void IBuffer::SHA1(VMValue* out, int offset, int size)
{
    if (m_Size <= 0) return;
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    DigestRange(*this, offset, size, [&](const uint8_t* p, size_t n) { SHA1_Input(&ctx, p, n); });
    SHA1_Result(&ctx);
    char text[41];
    SHA1_DigestText(&ctx, text);
    VMValue_SetString(out, text);
}

// Returns the used size, which is unchanged if the new size is refused or cannot be allocated.
int IBuffer::Resize(int newSize)
{
    if (!SetBlockSize(newSize)) return m_UsedSize;
    // A position cut off by shrinking goes back to the start: at 60, a resize to 50 sets it to 0.
    if (m_Position >= m_Size)
    {
        m_Position = 0;
        m_AlignmentPhase = 0;
    }
    int64_t used = m_Position > m_UsedSize ? m_Position : m_UsedSize;
    m_UsedSize = (int)(used < m_Size ? used : m_Size);
    return m_UsedSize;
}

void IBuffer::Copy(int srcOffset, int size, IBuffer* dest, int destOffset)
{
    if (!dest || m_Size <= 0) return;
    bool grow = dest->m_Kind == eBuffer_Grow || dest->m_Size == 0;
    if (dest == this && grow)
    {
        // Growing the destination would move the very bytes being copied.
        int n = 0;
        // The snapshot takes the whole block, so the source offset, size and wrapping mean the
        // same as they would on the original.
        uint8_t* snapshot = CopyOut(0, -1, &n);
        IBuffer_CopyFromMemory(dest, snapshot, n, srcOffset, size, destOffset, grow, false,
                               m_Kind == eBuffer_Wrap);
        MEM_FREE(snapshot);
        return;
    }
    IBuffer_CopyFromMemory(dest, m_pData, m_Size, srcOffset, size, destOffset, grow,
                           dest->m_Kind == eBuffer_Wrap, m_Kind == eBuffer_Wrap);
}

void IBuffer::Fill(int offset, int size, int type, const void* value, int /*stride*/, bool clearGaps)
{
    if (m_Size <= 0 || type == eBuffer_F16 || type == eBuffer_U64 || type < 1 || type > eBuffer_String)
        return;
    BufferEncoded enc;
    if (!BufferCodec_Encode(type, value, false, &enc)) return;
    // A negative size covers the whole block, and the non-wrapping case then cuts it at the end.
    int64_t total = size < 0 ? m_Size : size;
    int64_t start = offset;
    const bool wrap = m_Kind == eBuffer_Wrap;
    if (wrap)
        start = ((int64_t)offset % m_Size + m_Size) % m_Size;
    else
    {
        if (offset < 0 || offset >= m_Size) return;
        if (total > m_Size - start) total = m_Size - start;
    }
    const int64_t len = enc.length;
    const int64_t a = m_Alignment;
    // Writes zeros when bytes is null, which is how gaps are cleared. Offsets stay logical until
    // here, so alignment in the loop below follows the unfolded offset even after a wrap-around.
    auto put = [&](int64_t logical, const uint8_t* bytes, int64_t n)
    {
        for (int64_t i = 0; i < n; i++)
        {
            int64_t at = wrap ? (logical + i) % m_Size : logical + i;
            m_pData[at] = bytes ? bytes[i] : 0;
            RaiseUsed(at + 1);
        }
    };
    // Alternates between a value and the gap up to the next aligned offset. Two-byte values with
    // alignment 4 over 16 bytes land at 0, 4, 8 and 12. An unaligned start begins with a gap, so
    // from offset 2 the first value lands at 4.
    int64_t done = 0;
    bool valueNext = (start % a) == 0;
    while (done < total)
    {
        int64_t at = start + done;
        if (valueNext)
        {
            if (len > total - done) break; // the rest is shorter than one value
            put(at, enc.bytes(), len);
            done += len;
            valueNext = false;
        }
        else
        {
            int64_t gap = (a - (at % a)) % a;
            if (gap > total - done) gap = total - done;
            // Without clearGaps the old bytes between the values are kept.
            if (clearGaps) put(at, nullptr, gap);
            done += gap;
            valueNext = true;
        }
    }
}

void IBuffer::GetSurface(int surfaceId, int /*mode*/, int offset, int rowGap)
{
    if (!Buffer_ReadSurfacePixels || offset < 0 || rowGap < 0) return;
    int w = 0, h = 0;
    uint32_t* pixels = Buffer_ReadSurfacePixels(surfaceId, &w, &h);
    if (!pixels) return;
    int64_t rowBytes = (int64_t)w * 4;
    // The gap falls between rows and not after the last one: 3 rows of 2 pixels with a gap of 4
    // need 24 + 8 = 32 bytes.
    int64_t needed = (int64_t)offset + (int64_t)h * rowBytes + (h > 0 ? (int64_t)(h - 1) * rowGap : 0);
    // The image is copied only if all of it fits; the pixels are released either way.
    if (w > 0 && h > 0 && needed <= m_Size)
    {
        int64_t at = offset;
        for (int y = 0; y < h; y++)
        {
            memcpy(m_pData + at, pixels + (int64_t)y * w, (size_t)rowBytes);
            at += rowBytes + rowGap;
        }
        RaiseUsed(needed);
    }
    MEM_FREE(pixels);
}

// Clamps and folds both sides, then copies in pieces that stop at whichever end is nearer.
static int CopyPieces(uint8_t* dest, int64_t destLength, int64_t destOff, const uint8_t* src,
                      int64_t srcLength, int64_t srcOff, int64_t size, bool destWraps, bool srcWraps,
                      IBuffer* usedOf)
{
    // Relies on the caller having cut the size to both ranges. memmove allows a buffer to be
    // copied onto an overlapping part of itself.
    if (!srcWraps && !destWraps)
    {
        if (size > 0) memmove(dest + destOff, src + srcOff, (size_t)size);
        destOff += size;
        if (usedOf)
            usedOf->m_UsedSize =
                (int)std::min<int64_t>(std::max<int64_t>(destOff, usedOf->m_UsedSize), destLength);
        return (int)destOff;
    }
    // Copying 6 bytes to offset 8 of a wrapping block of 10 takes pieces of 2 and 4 and returns 4,
    // the offset after the last byte written.
    while (size > 0)
    {
        int64_t piece = size;
        if (destWraps && piece > destLength - destOff) piece = destLength - destOff;
        if (srcWraps && piece > srcLength - srcOff) piece = srcLength - srcOff;
        memmove(dest + destOff, src + srcOff, (size_t)piece);
        size -= piece;
        destOff += piece;
        srcOff += piece;
        if (usedOf)
            usedOf->m_UsedSize =
                (int)std::min<int64_t>(std::max<int64_t>(destOff, usedOf->m_UsedSize), destLength);
        if (destWraps && destOff >= destLength) destOff = 0;
        if (srcWraps && srcOff >= srcLength) srcOff = 0;
    }
    return (int)destOff;
}

// The source side of a copy: folded when it wraps (and no longer wrapping if the range fits),
// else clamped and cut at the end.
static void ClampSource(int64_t length, int64_t* srcOff, int64_t* size, bool* srcWraps)
{
    // A negative size means the full length, not the rest after the offset. From offset 3 of 10, a
    // wrapping source gives all ten bytes, while a plain one is cut to 7.
    if (*size < 0) *size = length;
    if (*srcWraps)
    {
        *srcOff = (*srcOff % length + length) % length;
        if (*srcOff + *size <= length) *srcWraps = false;
    }
    else
    {
        *srcOff = *srcOff < 0 ? 0 : (*srcOff >= length ? length - 1 : *srcOff);
        if (*size > length - *srcOff) *size = length - *srcOff;
    }
}

// Returns the destination offset after the last byte, or -1 when nothing could be copied. When
// grow is set, bytes must not point into the destination's own block, because growing may release
// it.
int IBuffer_CopyFromMemory(IBuffer* dest, const void* bytes, int length, int srcOffset, int size,
                           int destOffset, bool grow, bool destWraps, bool srcWraps)
{
    if (!dest || !bytes || length <= 0) return -1;
    int64_t srcOff = srcOffset, n = size, destOff = destOffset;
    ClampSource(length, &srcOff, &n, &srcWraps);
    if (!grow)
    {
        if (dest->m_Size <= 0) return -1;
        if (destWraps)
            destOff = (destOff % dest->m_Size + dest->m_Size) % dest->m_Size;
        else
        {
            if (destOff < 0) destOff = 0;
            if (destOff >= dest->m_Size) return -1;
            if (n > dest->m_Size - destOff) n = dest->m_Size - destOff;
        }
    }
    else
    {
        destWraps = false;
        if (destOff < 0) destOff = 0;
        // Grows to the exact end of the copy. Writing 2 bytes at offset 6 of a 4-byte buffer makes
        // it 8 bytes long, with zeros at 4 and 5.
        if (destOff + n > dest->m_Size && !dest->SetBlockSize(destOff + n)) return -1;
    }
    return CopyPieces(dest->m_pData, dest->m_Size, destOff, (const uint8_t*)bytes, length, srcOff, n,
                      destWraps, srcWraps, dest);
}

// Applies the same range rules to plain memory, which cannot grow and has no used size to update.
int CopyWrappedBytes(void* dest, int destLength, const void* src, int srcLength, int srcOffset, int size,
                     int destOffset, bool destWraps, bool srcWraps)
{
    if (!dest || !src || srcLength <= 0 || destLength <= 0) return -1;
    int64_t srcOff = srcOffset, n = size, destOff = destOffset;
    ClampSource(srcLength, &srcOff, &n, &srcWraps);
    if (destWraps)
        destOff = (destOff % destLength + destLength) % destLength;
    else
    {
        if (destOff < 0) destOff = 0;
        if (destOff >= destLength) return -1;
        if (n > destLength - destOff) n = destLength - destOff;
    }
    return CopyPieces((uint8_t*)dest, destLength, destOff, (const uint8_t*)src, srcLength, srcOff, n,
                      destWraps, srcWraps, nullptr);
}
