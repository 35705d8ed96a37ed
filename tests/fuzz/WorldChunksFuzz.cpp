// The object, room, script and timeline chunk readers on arbitrary bytes: the
// first byte picks the reader, the byte-code flag and the format version; the
// rest is the image, whose body from offset 8 is the chunk. Every read must stay
// inside the image and a damaged record must be refused.
#include "base/MemoryManager.h"
#include "runtime/Code.h"
#include "world/ChunkImage.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "world/TimeLine.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9 || size > 1u << 22) return 0;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    const uint8_t pick = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    ChunkImage img;
    img.base = bytes.data();
    img.size = bytes.size();
    img.codePresent = (pick & 4) != 0;
    img.version = (pick >> 3) & 15;
    const uint8_t* chunk = bytes.data() + 8;
    const uint32_t chunkSize = static_cast<uint32_t>(bytes.size() - 8);
    switch (pick & 3)
    {
    case 0:
        Object_LoadChunk(chunk, chunkSize, img);
        break;
    case 1:
        Room_LoadChunk(chunk, chunkSize, img);
        break;
    case 2:
        Script_LoadChunk(chunk, chunkSize, img);
        break;
    default:
        TimeLine_LoadChunk(chunk, chunkSize, img);
        break;
    }
    Object_FreeAll();
    Room_ClearTemplates();
    Script_Clear();
    TimeLine_Clear();
    Code_FreeAll();
    return 0;
}
