// libFuzzer entry point for the zip reader: the bytes as an archive, every entry read whole
// and handed to a writer that keeps nothing, so no file is written.

#include "data/file/ZipArchive.h"

#include <cstddef>
#include <cstdint>

namespace
{
bool Discard(const char*, const uint8_t*, int)
{
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZipArchive_UnpackMemory(data, size, "out", Discard);
    return 0;
}
