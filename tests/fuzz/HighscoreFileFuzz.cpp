// The high-score file comes from the save area, where anything may have written it: any bytes
// must read without reading past them, and the table read must write out and read back the
// same.
#include "input/Highscore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Highscore_Init();
    // An exact-size copy, so any read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    Highscore_ReadBytes(copy.data(), copy.size());
    const std::vector<uint8_t> written = Highscore_Serialise();
    Highscore_ReadBytes(written.data(), written.size());
    if (Highscore_Serialise() != written) std::abort();
    return 0;
}
