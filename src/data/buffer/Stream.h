// CStream: a growable little-endian byte stream in memory, the runner's serialisation
// workhorse (older resource formats, ds text forms, model files, zlib sub-streams).
//
// Binary forms: integer = 4 bytes signed; real = 8-byte IEEE double; boolean = integer 1/0;
// string = integer length n, then n bytes (no zero; a null or empty text is length 0 alone);
// sub-stream = integer length n, then n bytes; compressed sub-stream = the same with a zlib
// stream as its bytes. Every length read from the data is checked against what is there.
//
// Texts answered as new blocks are MEM_ALLOC blocks, freed by the caller with MEM_FREE.
#pragma once

#include <cstdint>

class CStream
{
  public:
    explicit CStream(int initialSize = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    void SetPosition(int64_t position) { m_position = position; }
    int64_t GetPosition() const { return m_position; }
    int64_t GetSize() const { return m_size; }
    uint8_t* GetData() const { return m_data; }
    bool IsBorrowed() const { return m_borrowed; }

    // origin 0: from the start; 1: from the position; 2: size + offset. Answers the position.
    int64_t Seek(int64_t offset, int origin);

    // Copies n bytes at the position, growing the block as needed; answers n, or 0 for a null
    // pointer, n of 0 or less, or a failed growth (the stream is then unchanged).
    int WriteBytes(const void* bytes, int n);
    int WriteData(const void* bytes, int n) { return WriteBytes(bytes, n); }
    // Copies up to n bytes from the position; answers the count (0 when nothing is left).
    int ReadBytes(void* destination, int n);
    int ReadData(void* destination, int n) { return ReadBytes(destination, n); }

    void WriteInteger(int value);
    void WriteReal(double value);
    void WriteBoolean(bool value);
    void WriteString(const char* text);

    int ReadInteger(); // 0 when not there (the position then stays)
    double ReadReal();
    bool ReadBoolean();
    // Reads a string into a new zero-terminated text (null for length 0); answers the bytes read.
    int ReadString(char** text);
    char* ReadNewString();

    // Bytes 0 .. position-1 as uppercase hexadecimal pairs; null when the position is 0.
    // Answers the byte count.
    int EncodeHex(char** text);
    // Replaces the contents by the bytes of the valid hexadecimal pairs of the text; position 0.
    void DecodeHex(const char* text);

    // Takes n bytes at other's position: a view into other's block when borrowing (this stream
    // must then not outlive other), else a copy appended here; n = 0 appends all of other.
    int CopyFrom(CStream* other, int n, bool borrow);
    int CopyBytesFrom(CStream* other, int n) { return CopyFrom(other, n, false); }

    // A new stream (position 0) with a copy of the next length-prefixed run of bytes.
    CStream* ReadStream();
    // A new stream with the inflated bytes of the next compressed sub-stream; null on a zlib error.
    CStream* ZDecompressStream();
    // Appends source (from 0 to its size) as a compressed sub-stream.
    void ZCompressStream(CStream* source);

    // Replaces the contents by the file (save area first, then program folder) minus its first
    // skip bytes; the position is kept. A missing file leaves an owned stream empty.
    void LoadFromFile(const char* name, int skip);
    // Writes bytes 0 .. position-1 to a final path. False when it cannot be written whole.
    bool SaveToFile(const char* path);

    void Free();

    // Replaces every byte of a range (length 0 or less: to the end) by its entry in the
    // substitution table built from seed.
    void Descramble(int seed, int start, int length);

  private:
    bool Reserve(int64_t needed);

    bool m_borrowed = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_data = nullptr;
};

void CStream_Delete(CStream* stream);

// zlib-inflates the rest of source into destination: 0 when the zlib stream end was
// reached (or, with a limit, once that many bytes were appended: the rest is not wanted), a
// zlib error code (-3 data, -4 memory) or -1 for a failed append.
int Stream_Inflate(CStream* source, CStream* destination, int64_t limit = INT64_MAX);
// zlib-deflates the rest of source into destination at a level: 0, or -1 on failure.
int Stream_Deflate(CStream* source, CStream* destination, int level);

// The 256-entry byte substitution table of the older scrambled script texts.
void BuildScrambleTable(int seed, uint8_t table[256]);
