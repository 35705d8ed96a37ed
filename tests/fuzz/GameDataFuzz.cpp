// The game-data reader on arbitrary bytes: the container check, the header walk
// with its fix-ups and the load walk must refuse damage without reading outside
// the image. A FORM image has its container size set to the input's length, so a
// mutation that grows or shrinks a package still reaches the chunk readers; any other
// image keeps its bytes and meets the container check.
#include "app/GameData.h"
#include "base/MemoryManager.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Code.h"
#include "services/ext/Extension.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "world/TimeLine.h"
#include "world/motion/Path.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 24) return 0;
    // The loader logs every chunk; the fuzzer needs none of it.
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1));
    if (size > 0) std::memcpy(image, data, size);
    if (size >= 8 && std::memcmp(image, "FORM", 4) == 0)
    {
        const uint32_t body = static_cast<uint32_t>(size - 8);
        std::memcpy(image + 4, &body, 4);
    }
    std::string error;
    if (GameData_SetImage(image, static_cast<uint32_t>(size), error) && GetHeaderInformation())
        LoadGameChunks();
    // What the load walk made is released, so a leak report names the input that made it.
    Object_FreeAll();
    Room_ClearTemplates();
    Script_Clear();
    TimeLine_Clear();
    Path_ClearAll();
    Code_FreeAll();
    Extension_Free();
    GameData_Free();
    GameData_ResetHeader();
    BuiltinFunction_FreeAll(); // the header walk registered the built-ins
    return 0;
}
