// The path chunk reader on arbitrary bytes: entry offsets, point counts and
// names must be refused when they do not fit, and every path read must compute
// its curve and positions without reading outside the image.
#include "app/GameData.h"
#include "base/MemoryManager.h"
#include "world/motion/Path.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20) return 0;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    // FORM container with one PATH chunk holding the input.
    const uint32_t total = static_cast<uint32_t>(16 + size);
    uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(total));
    const uint32_t body = total - 8, chunkSize = static_cast<uint32_t>(size);
    std::memcpy(image, "FORM", 4);
    std::memcpy(image + 4, &body, 4);
    std::memcpy(image + 8, "PATH", 4);
    std::memcpy(image + 12, &chunkSize, 4);
    if (size > 0) std::memcpy(image + 16, data, size);
    std::string error;
    if (GameData_SetImage(image, total, error) && Path_LoadChunk(16, chunkSize))
        for (int i = 0; i < Path_Count(); ++i)
            if (CPath* p = Path_Get(i))
            {
                volatile float sink = p->GetX(0.5) + p->GetY(0.25) + p->GetLength();
                (void)sink;
            }
    Path_ClearAll();
    GameData_Free();
    return 0;
}
