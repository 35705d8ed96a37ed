/*
 * Keeps a block of bytes with a size and a position, and moves typed values, length-prefixed
 * sub-streams, hexadecimal text, files and zlib data through it. Writes go through WriteBytes,
 * which asks Reserve for room; fixed-size reads first check that the whole value is there. One
 * position serves both directions, so a freshly filled stream has to be rewound before reading.
 * The size is that of the block, which doubling can make larger than the data, so hex encoding and
 * saving stop at the position. A borrowed stream points into another stream's block and can
 * neither grow nor free it.
 */
#include "data/buffer/Stream.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"
#include "host/HostFiles.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

// Offsets and lengths of the stream's forms are 32-bit; the block never grows past that.
static const int64_t STREAM_MAX_SIZE = INT_MAX;
static const int STREAM_ZLIB_CHUNK = 16384;

// The initial zero bytes count as content, and the position stays 0, so the first writes overwrite
// them. A failed allocation gives size 0, which keeps size and pointer in agreement.
CStream::CStream(int initialSize)
{
    if (initialSize > 0)
    {
        m_data = (uint8_t*)calloc((size_t)initialSize, 1);
        m_size = m_data ? initialSize : 0;
    }
}

CStream::~CStream()
{
    Free();
}

// The position is left alone; LoadFromFile depends on that to keep it.
void CStream::Free()
{
    if (!m_borrowed) free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_borrowed = false;
}

void CStream_Delete(CStream* stream)
{
    delete stream;
}

// The result is not clamped: a negative position makes reads and writes answer 0, and one past the
// end lets the next write grow the block. With size 10, offset -4 from origin 2 gives 6.
int64_t CStream::Seek(int64_t offset, int origin)
{
    switch (origin)
    {
    case 0:
        m_position = offset;
        break;
    case 1:
        m_position += offset;
        break;
    case 2:
        m_position = m_size + offset;
        break;
    default:
        break;
    }
    return m_position;
}

// Doubles the block, or takes the exact need when doubling is too little or passes the limit. From
// size 10, a need of 12 gives 20 and a need of 50 gives 50; from size 0, doubling stays 0, so the
// need is used.
bool CStream::Reserve(int64_t needed)
{
    if (needed <= m_size) return true;
    if (m_borrowed || needed > STREAM_MAX_SIZE) return false;
    int64_t grown = m_size * 2;
    if (grown < needed || grown > STREAM_MAX_SIZE) grown = needed;
    uint8_t* block = (uint8_t*)realloc(m_data, (size_t)grown);
    if (!block) return false;
    // Cleared because a write past the old end leaves a gap, and the spare room counts as content.
    memset(block + m_size, 0, (size_t)(grown - m_size));
    m_data = block;
    m_size = grown;
    return true;
}

int CStream::WriteBytes(const void* bytes, int n)
{
    if (!bytes || n <= 0 || m_position < 0) return 0;
    if (!Reserve(m_position + n)) return 0;
    memmove(m_data + m_position, bytes, (size_t)n);
    m_position += n;
    return n;
}

int CStream::ReadBytes(void* destination, int n)
{
    if (!destination || n <= 0 || m_position < 0 || m_position >= m_size) return 0;
    int64_t count = m_size - m_position;
    if (count > n) count = n;
    memcpy(destination, m_data + m_position, (size_t)count);
    m_position += count;
    return (int)count;
}

// The lowest byte goes first, so 258 is stored as 2, 1, 0, 0.
void CStream::WriteInteger(int value)
{
    uint8_t b[4];
    for (int i = 0; i < 4; i++)
        b[i] = (uint8_t)((uint32_t)value >> (8 * i));
    WriteBytes(b, 4);
}

void CStream::WriteReal(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; i++)
        b[i] = (uint8_t)(bits >> (8 * i));
    WriteBytes(b, 8);
}

void CStream::WriteBoolean(bool value)
{
    WriteInteger(value ? 1 : 0);
}

void CStream::WriteString(const char* text)
{
    size_t len = text ? strlen(text) : 0;
    if (len > (size_t)INT_MAX) len = 0;
    WriteInteger((int)len);
    WriteBytes(text, (int)len);
}

// A fixed-size value is read only when all of it is there; otherwise nothing moves.
static bool ReadWhole(CStream& s, uint8_t* out, int n)
{
    // At size 10 and position 8 an integer is refused and the position stays 8, where ReadBytes
    // would hand over 2 bytes.
    if (s.GetPosition() < 0 || s.GetPosition() + n > s.GetSize()) return false;
    return s.ReadBytes(out, n) == n;
}

int CStream::ReadInteger()
{
    uint8_t b[4];
    if (!ReadWhole(*this, b, 4)) return 0;
    return (int)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
}

double CStream::ReadReal()
{
    uint8_t b[8];
    if (!ReadWhole(*this, b, 8)) return 0.0;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; i--)
        bits = bits << 8 | b[i];
    double d;
    memcpy(&d, &bits, 8);
    return d;
}

bool CStream::ReadBoolean()
{
    return ReadInteger() != 0;
}

// A length field: a negative length counts as 0, and no length reaches past the end.
static int ReadLength(CStream& s)
{
    int n = s.ReadInteger();
    if (n <= 0) return 0;
    int64_t left = s.GetSize() - s.GetPosition();
    if (left < 0) left = 0;
    return n > left ? (int)left : n;
}

int CStream::ReadString(char** text)
{
    *text = nullptr;
    int n = ReadInteger();
    if (n <= 0) return 0;
    int64_t left = m_size - m_position;
    if (left <= 0) return 0;
    if (n > left) n = (int)left;
    // Widening before the + 1 keeps a length of INT_MAX from overflowing; the extra byte holds the
    // terminator.
    char* s = (char*)MEM_ALLOC((size_t)n + 1);
    if (!s) return 0;
    int got = ReadBytes(s, n);
    s[got] = '\0';
    *text = s;
    return got;
}

char* CStream::ReadNewString()
{
    char* text = nullptr;
    ReadString(&text);
    return text;
}

int CStream::EncodeHex(char** text)
{
    *text = nullptr;
    int64_t n = m_position < m_size ? m_position : m_size;
    if (n <= 0 || !m_data) return 0;
    static const char digits[] = "0123456789ABCDEF";
    char* s = (char*)MEM_ALLOC((size_t)n * 2 + 1);
    if (!s) return 0;
    for (int64_t i = 0; i < n; i++)
    {
        s[i * 2] = digits[m_data[i] >> 4];
        s[i * 2 + 1] = digits[m_data[i] & 15];
    }
    s[n * 2] = '\0';
    *text = s;
    return (int)n;
}

static int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first pass counts the valid pairs so that one Reserve is enough, and the second fills the
// block. Pairs start at even offsets: 1G2B gives the single byte 0x2B, and an odd last character
// is ignored.
void CStream::DecodeHex(const char* text)
{
    // Only valid pairs are decoded, in order; an invalid pair is passed over, so the bytes
    // always match the count.
    size_t len = text ? strlen(text) : 0;
    int64_t count = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        if (HexValue(text[i]) >= 0 && HexValue(text[i + 1]) >= 0) count++;
    // Decoding into a view would overwrite the other stream's bytes, so the view is dropped and a
    // new block started.
    if (m_borrowed)
    {
        m_data = nullptr;
        m_size = 0;
        m_borrowed = false;
    }
    if (!Reserve(count)) count = 0;
    int64_t out = 0;
    for (size_t i = 0; i + 1 < len && out < count; i += 2)
    {
        int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi >= 0 && lo >= 0) m_data[out++] = (uint8_t)(hi << 4 | lo);
    }
    m_size = count;
    m_position = 0;
}

int CStream::CopyFrom(CStream* other, int n, bool borrow)
{
    if (!other || other == this) return 0;
    int64_t left = other->m_size - other->m_position;
    if (other->m_position < 0 || left < 0) left = 0;
    if (n != 0 && borrow)
    {
        Free();
        // The view covers just the taken run, and its position is set to the run's end, so a
        // reader has to rewind it. The other stream moves on as if the run had been read.
        int64_t take = n < 0 ? 0 : (n > left ? left : n);
        m_borrowed = true;
        m_data = other->m_data ? other->m_data + other->m_position : nullptr;
        if (take == 0) m_data = nullptr;
        m_size = take;
        m_position = take;
        other->m_position += take;
        return (int)take;
    }
    if (m_borrowed) Free();
    if (n != 0)
    {
        int take = n < 0 ? 0 : (n > left ? (int)left : n);
        int done = WriteBytes(other->m_data + other->m_position, take);
        // Advancing by what was written keeps the other stream in place when the append fails.
        other->m_position += done;
        return done;
    }
    // Here the other stream's position is ignored and its block is taken from byte 0.
    int done = other->m_size > 0 ? WriteBytes(other->m_data, (int)other->m_size) : 0;
    other->m_position = other->m_size;
    return done;
}

CStream* CStream::ReadStream()
{
    int n = ReadLength(*this);
    CStream* s = new CStream(0);
    if (n > 0)
    {
        s->WriteBytes(m_data + m_position, n);
        m_position += n;
    }
    s->m_position = 0;
    return s;
}

CStream* CStream::ZDecompressStream()
{
    int n = ReadLength(*this);
    CStream view(0);
    // With n above 0 the compressed run is borrowed, not copied, which also moves this stream past
    // it whether or not inflation succeeds.
    view.CopyFrom(this, n, true);
    view.m_position = 0;
    DebugConsole->Output("ZDecompressStream %d\n", n);
    CStream* out = new CStream(0);
    int rc = Stream_Inflate(&view, out);
    DebugConsole->Output("Done ZDecompressStream\n");
    if (rc != 0)
    {
        delete out;
        return nullptr;
    }
    // The inflated length is what was appended; the block may be larger after doubling.
    out->m_size = out->m_position;
    out->m_position = 0;
    return out;
}

void CStream::ZCompressStream(CStream* source)
{
    if (!source) return;
    // Stream_Deflate starts at the source's position and moves it, so it is set to 0 for the run
    // and put back afterwards.
    int64_t saved = source->m_position;
    source->m_position = 0;
    CStream packed(0);
    Stream_Deflate(source, &packed, Z_DEFAULT_COMPRESSION);
    source->m_position = saved;
    // The length covers the whole block; inflation stops at the zlib stream end, so the
    // zero bytes that doubling left behind the data do no harm.
    WriteInteger((int)packed.m_size);
    WriteBytes(packed.m_data, (int)packed.m_size);
}

void CStream::LoadFromFile(const char* name, int skip)
{
    Free();
    int size = 0;
    uint8_t* block = LoadSave_ReadSaveFile(name, &size);
    if (!block) block = LoadSave_ReadBundleFile(name, &size);
    if (!block) return;
    if (skip < 0) skip = 0;
    if (skip > size) skip = size;
    int n = size - skip;
    if (n > 0)
    {
        // The bytes are copied into a malloc block because Reserve and Free use realloc and free
        // on it, while the loaded block is released with MEM_FREE.
        m_data = (uint8_t*)malloc((size_t)n);
        if (m_data)
        {
            memcpy(m_data, block + skip, (size_t)n);
            m_size = n;
        }
    }
    MEM_FREE(block);
}

bool CStream::SaveToFile(const char* path)
{
    if (!m_data || !path) return false;
    int64_t n = m_position < m_size ? m_position : m_size;
    if (n < 0) n = 0;
    return HostFile_WriteAtomic(HostPath_FromGame(path), m_data, (size_t)n);
}

void BuildScrambleTable(int seed, uint8_t table[256])
{
    // A seeded Fisher-Yates shuffle of the 256 byte values (a permutation, so nothing is lost).
    for (int i = 0; i < 256; i++)
        table[i] = (uint8_t)i;
    // Unsigned 32-bit wrapping makes the table depend on the seed alone; changing a constant or a
    // step changes what Descramble yields. For seed 0 the state starts at 1 and becomes
    // 1103527590, so j is 4310654 % 256 = 126 and table[255] ends as 126.
    uint32_t state = (uint32_t)seed * 2654435761u + 1;
    for (int i = 255; i > 0; i--)
    {
        state = state * 1103515245u + 12345u;
        int j = (int)((state >> 8) % (uint32_t)(i + 1));
        uint8_t t = table[i];
        table[i] = table[j];
        table[j] = t;
    }
}

void CStream::Descramble(int seed, int start, int length)
{
    if (!m_data || start < 0 || start >= m_size) return;
    // Widening the length keeps the sum from overflowing. In a 10-byte block, start 8 with length
    // 5 ends at 10.
    int64_t end = length <= 0 ? m_size : start + (int64_t)length;
    if (end > m_size) end = m_size;
    uint8_t table[256];
    BuildScrambleTable(seed, table);
    for (int64_t i = start; i < end; i++)
        m_data[i] = table[m_data[i]];
}

// Appends a piece, answering false for a short append.
static bool AppendAll(CStream* destination, const uint8_t* bytes, int n)
{
    return n <= 0 || destination->WriteBytes(bytes, n) == n;
}

// Source and destination have to be different streams, as zlib holds a pointer into the source
// block while the destination may move its own. The source position advances by whole chunks, so
// it can finish past the zlib stream's end.
int Stream_Inflate(CStream* source, CStream* destination, int64_t limit)
{
    int64_t appended = 0;
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return Z_MEM_ERROR;
    uint8_t out[STREAM_ZLIB_CHUNK];
    int rc = Z_OK;
    while (rc != Z_STREAM_END)
    {
        int64_t pos = source->GetPosition();
        int64_t left = source->GetSize() - pos;
        // Input that runs out before the stream end, an empty source included, is answered as
        // Z_DATA_ERROR by the last line.
        if (pos < 0 || left <= 0) break;
        int take = left > STREAM_ZLIB_CHUNK ? STREAM_ZLIB_CHUNK : (int)left;
        z.next_in = source->GetData() + pos;
        z.avail_in = (uInt)take;
        source->SetPosition(pos + take);
        do
        {
            z.next_out = out;
            z.avail_out = sizeof out;
            // Z_BUF_ERROR is let through: it can follow a round that filled the buffer exactly,
            // and the outer loop then brings more input.
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_NEED_DICT) rc = Z_DATA_ERROR;
            if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
            {
                inflateEnd(&z);
                return rc == Z_STREAM_ERROR ? Z_DATA_ERROR : rc;
            }
            int produced = (int)(sizeof out - z.avail_out);
            // With a limit of 20000, a full first piece of 16384 leaves 3616 wanted; a full second
            // piece is cut to 3616 and the function answers 0.
            const bool full = produced >= limit - appended;
            if (full) produced = (int)(limit - appended);
            if (!AppendAll(destination, out, produced))
            {
                inflateEnd(&z);
                return -1;
            }
            appended += produced;
            if (full)
            {
                inflateEnd(&z);
                return 0;
            }
        } while (z.avail_out == 0 && rc != Z_STREAM_END);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? 0 : Z_DATA_ERROR;
}

int Stream_Deflate(CStream* source, CStream* destination, int level)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit(&z, level) != Z_OK) return -1;
    uint8_t out[STREAM_ZLIB_CHUNK];
    for (;;)
    {
        int64_t pos = source->GetPosition();
        int64_t left = source->GetSize() - pos;
        if (pos < 0 || left < 0) left = 0;
        int take = left > STREAM_ZLIB_CHUNK ? STREAM_ZLIB_CHUNK : (int)left;
        // A source of 20000 bytes goes in as 16384 with Z_NO_FLUSH, then 3616 with Z_FINISH. An
        // empty source is last at once, and Z_FINISH still produces a complete zlib stream.
        bool last = take == left;
        z.next_in = take > 0 ? source->GetData() + pos : nullptr;
        z.avail_in = (uInt)take;
        source->SetPosition(pos + take);
        int flush = last ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do
        {
            z.next_out = out;
            z.avail_out = sizeof out;
            // A full output buffer means more may be pending, so deflate is repeated until it
            // leaves room; stopping earlier would cut the stream short.
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR || !AppendAll(destination, out, (int)(sizeof out - z.avail_out)))
            {
                deflateEnd(&z);
                return -1;
            }
        } while (z.avail_out == 0);
        if (last) break;
    }
    deflateEnd(&z);
    return 0;
}
