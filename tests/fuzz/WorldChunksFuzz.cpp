// The object, room, script and timeline chunk readers on arbitrary bytes: the
// first byte picks the reader, the byte-code flag and the format version; the
// rest is the image. An image that is a whole game file (a FORM container) gives the
// reader its own chunk, so a built package is a seed that reaches every record with its
// strings and code in place; any other image is the chunk from offset 8. Every read must
// stay inside the image and a damaged record must be refused.
#include "base/MemoryManager.h"
#include "data/package/GameImage.h"
#include "runtime/Code.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "world/TimeLine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The body of the chunk tagged tag in a FORM image; false when there is none.
bool FindChunk(const std::vector<uint8_t>& bytes, const char* tag, uint32_t* offset, uint32_t* size)
{
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "FORM", 4) != 0) return false;
    for (size_t at = 8; at + 8 <= bytes.size();)
    {
        uint32_t length;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        const size_t body = at + 8;
        if (std::memcmp(bytes.data() + at, tag, 4) == 0)
        {
            *offset = static_cast<uint32_t>(body);
            *size = static_cast<uint32_t>(std::min<size_t>(length, bytes.size() - body));
            return true;
        }
        if (length > bytes.size() - body) return false;
        at = body + length;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9 || size > 1u << 22) return 0;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    const uint8_t pick = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    CImageView img;
    img.base = bytes.data();
    img.size = bytes.size();
    img.codePresent = (pick & 4) != 0;
    img.version = (pick >> 3) & 15;
    static const char* const kTags[] = {"OBJT", "ROOM", "SCPT", "TMLN"};
    uint32_t offset = 8;
    uint32_t chunkSize = static_cast<uint32_t>(bytes.size() - 8);
    FindChunk(bytes, kTags[pick & 3], &offset, &chunkSize);
    const uint8_t* chunk = bytes.data() + offset;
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
    Code_ClearChunk(); // the room reader lent this image to the code units
    return 0;
}
