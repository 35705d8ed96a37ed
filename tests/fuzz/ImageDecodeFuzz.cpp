// Image bytes through every decoder: JPEG, GIF and PNG (the decode slot and the
// whole-image path), as sprite_add and the texture pages hand them over.
#include "base/MemoryManager.h"
#include "render/ImageCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20) return 0;
    uint32_t n = static_cast<uint32_t>(size);
    int w = 0, h = 0;
    MemoryManager::Free(JPEG_Decode(data, n, &w, &h));
    MemoryManager::Free(GIF_Decode(data, n, &w, &h));
    MemoryManager::Free(Image_Decode(data, n, &w, &h));
    PNG_Decode(data, n, &w, &h, false);
    PNG_Release();
    return 0;
}
