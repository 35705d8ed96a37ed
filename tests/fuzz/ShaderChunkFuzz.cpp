// The shader chunk reader on arbitrary bytes: record offsets, attribute counts, texts and
// program blobs must be refused when they do not fit, and every shader read must name only
// bytes inside the image.
#include "app/GameData.h"
#include "base/MemoryManager.h"
#include "render/ShaderTable.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20) return 0;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    const uint32_t total = static_cast<uint32_t>(16 + size);
    uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(total));
    const uint32_t body = total - 8, chunkSize = static_cast<uint32_t>(size);
    std::memcpy(image, "FORM", 4);
    std::memcpy(image + 4, &body, 4);
    std::memcpy(image + 8, "SHDR", 4);
    std::memcpy(image + 12, &chunkSize, 4);
    if (size > 0) std::memcpy(image + 16, data, size);
    std::string error;
    if (GameData_SetImage(image, total, error) && Shader_Load(16, chunkSize))
        for (int i = 0; i < Shader_Count(); ++i)
        {
            const CShader* s = Shader_Get(i);
            volatile size_t sink = std::strlen(s->name);
            for (const char* t : s->texts)
                if (t != nullptr) sink = sink + std::strlen(t);
            for (const char* t : s->attributes)
                if (t != nullptr) sink = sink + std::strlen(t);
            for (const ShaderBlob& b : s->blobs)
                if (b.length > 0) sink = sink + b.data[b.length - 1];
            (void)sink;
        }
    Shader_FreeAll();
    GameData_Free();
    return 0;
}
