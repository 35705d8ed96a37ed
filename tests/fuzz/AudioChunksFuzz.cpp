// The sound chunk readers (SOND, AUDO, AGRP for both sound paths) over arbitrary images: the
// input is the whole file; the first word gives the chunk offset, the second its size.
#include "audio/AudioGroup.h"
#include "audio/AudioSound.h"
#include "audio/SoundLegacy.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > UINT32_MAX) return 0;
    uint32_t offset, length;
    std::memcpy(&offset, data, 4);
    std::memcpy(&length, data + 4, 4);
    uint32_t imageSize = static_cast<uint32_t>(size);
    std::string error;
    AudioGroup_Load(data, imageSize, offset, length, &error);
    Audio_Load(data, imageSize, offset, length, &error);
    Audio_WAVs(data, imageSize, offset, length, 0, &error);
    Sound_Init(data, imageSize, offset, length, &error);
    Wave_Init(data, imageSize, offset, length, &error);
    Audio_FreeSounds();
    AudioGroups_Destroy();
    Sound_FreeAll();
    return 0;
}
