// The FONT chunk reader on arbitrary bytes: slot lists, records, glyph lists, kerning counts,
// entry offsets and the code table must be refused when they do not fit, and every font read
// must find, measure and lay out glyphs without reading outside its table or the image.
#include "app/GameData.h"
#include "assets/Font.h"
#include "assets/FontTable.h"
#include "assets/TextLayout.h"
#include "base/MemoryManager.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20) return 0;
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    // FORM container with one FONT chunk holding the input.
    const uint32_t total = static_cast<uint32_t>(16 + size);
    uint8_t* image = static_cast<uint8_t*>(MEM_ALLOC(total));
    const uint32_t body = total - 8, chunkSize = static_cast<uint32_t>(size);
    std::memcpy(image, "FORM", 4);
    std::memcpy(image + 4, &body, 4);
    std::memcpy(image + 8, "FONT", 4);
    std::memcpy(image + 12, &chunkSize, 4);
    if (size > 0) std::memcpy(image + 16, data, size);
    std::string error;
    if (GameData_SetImage(image, total, error) && Font_LoadChunk(16, chunkSize))
    {
        static const uint16_t codes[] = {0, 10, 13, 32, 35, 65, 97, 0x7F, 0x410, 0xFFFF};
        for (int i = 0; i < Font_Count(); ++i)
            if (CFontKW* f = Font_Get(i))
            {
                for (uint16_t c : codes)
                    f->FindGlyph(c);
                GR_Text_Set_Font(i);
                volatile int sink =
                    GR_Text_Width("A b#\xC3\xA9  wrap the words", 40) + GR_Text_Height("x\r\ny", -1, -1);
                (void)sink;
            }
        volatile size_t mapped = Font_CodeTableMap(250, 10).size();
        (void)mapped;
    }
    GR_Text_Reset();
    Font_Clear();
    GameData_Free();
    return 0;
}
