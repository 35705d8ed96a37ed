// The shader translator on arbitrary texts: the first byte picks the stage (even vertex, odd
// pixel), the rest is the source. A text either translates or gives a message; it never
// crashes, and what translates names its constants inside its block.
#include "render/ShaderCompile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1u << 16) return 0;
    bool pixel = (data[0] & 1) != 0;
    std::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    ShaderStageCode code;
    std::string error;
    if (ShaderCompile_Translate(source.c_str(), pixel, code, error))
    {
        if (code.glsl.empty()) std::abort();
        for (const ShaderConstant& c : code.constants)
            if (c.offset > code.blockBytes || c.bytes > code.blockBytes - c.offset) std::abort();
    }
    else if (error.empty())
        std::abort();
    return 0;
}
