// Buffer contents come from files, packets and saved games: whatever the bytes and whatever
// the kind, typed reads, peeks, digests and copies stay inside the block. The first bytes
// choose the kind, alignment and a few offsets; the rest is the data, which also picks
// the type of each read and is decoded as base64 text.
#include "data/buffer/Buffer.h"
#include "data/buffer/Stream.h"

#include "base/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    int kind = data[0] % 6;
    int alignment = 1 << (data[1] % 11);
    int offset = (int8_t)data[2] * 37;
    int length = (int8_t)data[3] * 53;
    data += 8;
    size -= 8;

    std::unique_ptr<IBuffer> b;
    if (kind == eBuffer_Fast)
        b = std::make_unique<Buffer_Fast>((int)size, alignment);
    else if (kind == eBuffer_Network)
        b = std::make_unique<Buffer_Network>((int)size, alignment);
    else
        b = std::make_unique<Buffer_Standard>((int)size, kind, alignment);
    b->CopyIn(data, (int)size, 0, -1, 0);
    b->Seek(0, 0);
    for (int i = 0; i < 64 && b->m_Position < b->m_Size; i++)
    {
        int type = 1 + ((size > 0 ? data[(size_t)i % size] : 0) + i) % 12;
        VMValue v{};
        b->Read(type, &v);
        VMValue_Free(&v);
        b->Peek(offset + i, type, &v);
        VMValue_Free(&v);
    }
    VMValue digest{};
    b->MD5(&digest, offset, length);
    VMValue_Free(&digest);
    b->SHA1(&digest, offset, length);
    VMValue_Free(&digest);
    std::string text(reinterpret_cast<const char*>(data), size);
    b->Base64Decode(text.c_str(), offset, length);
    b->Base64Decode(text.c_str(), 0, -1);
    Buffer_Standard other(0, eBuffer_Grow, 1);
    b->Copy(offset, length, &other, offset);
    double one = 1;
    b->Fill(offset, length, 1 + (length & 7), &one, -1, true);

    // The same bytes as a memory stream: strings, sub-streams and compressed blocks.
    CStream s(0);
    s.WriteBytes(data, (int)size);
    s.Seek(0, 0);
    MEM_FREE(s.ReadNewString());
    CStream_Delete(s.ReadStream());
    CStream_Delete(s.ZDecompressStream());
    return 0;
}
