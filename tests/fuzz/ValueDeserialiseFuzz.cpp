// Stored values come from saved games: any bytes must read back as a value or be
// refused, and whatever was read must survive being written, printed and freed.
#include "../support/TestBuffer.h"
#include "data/buffer/ValueSerialise.h"
#include "runtime/Value.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTestBuffer buffer(data, size);
    VMValue value{};
    if (VMValue_Deserialise(&value, &buffer))
    {
        CTestBuffer written;
        VMValue_Serialise(&value, &written);
        MEM_FREE(VMValue_ToString(&value));
    }
    VMValue_Free(&value);
    return 0;
}
