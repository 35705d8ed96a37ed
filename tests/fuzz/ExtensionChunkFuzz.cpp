// The EXTN chunk reader on arbitrary bytes: package, file and function lists, texts and
// argument kinds must be refused when they do not fit, shared offsets must not multiply what is
// read, and every package read must answer the lookups by name and id. Nothing is bound: the
// libraries a damaged chunk names are never opened.
#include "app/GameData.h"
#include "base/MemoryManager.h"
#include "services/ext/Extension.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20) return 0;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    // FORM container with one EXTN chunk holding the input.
    const uint32_t total = static_cast<uint32_t>(16 + size);
    uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(total));
    const uint32_t body = total - 8, chunkSize = static_cast<uint32_t>(size);
    std::memcpy(image, "FORM", 4);
    std::memcpy(image + 4, &body, 4);
    std::memcpy(image + 8, "EXTN", 4);
    std::memcpy(image + 12, &chunkSize, 4);
    if (size > 0) std::memcpy(image + 16, data, size);
    std::string error;
    if (GameData_SetImage(image, total, error) && Extension_LoadChunk(16, chunkSize))
    {
        for (const auto& p : ExtensionPackages)
        {
            if (!p) continue;
            for (const CExtensionFile& file : p->files)
                for (const CExtensionFunction& f : file.functions)
                {
                    volatile int sink = Extension_Find(f.name.c_str()) + Extension_GetArgCount(f.id) +
                                        f.ArgKind(f.argCount) + (Extension_GetName(f.id) != nullptr);
                    (void)sink;
                }
        }
    }
    Extension_Free();
    GameData_Free();
    return 0;
}
