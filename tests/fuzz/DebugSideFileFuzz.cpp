// The debug side file comes beside the game file: whatever its bytes, the chunk walk keeps
// only tables that fit, every line table and source text it hands out lies inside the file,
// and the line look-ups an error report makes on them stay inside the text.
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runtime/vm/ByteCode.h"
#include "app/Options.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20) return 0;
    CConsoleCapture quiet(DebugConsole);
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? size : 1));
    if (size > 0) std::memcpy(block, data, size);
    DebugInfo_Load(block, static_cast<uint32_t>(size));
    // As many entries as a game file could name; the side file's own counts may be larger.
    for (uint32_t i = 0; i < 4096; ++i)
    {
        const uint8_t* words = nullptr;
        uint32_t count = 0;
        const bool lines = DebugInfo_LineTable(i, words, count);
        const char* text = DebugInfo_SourceText(i);
        volatile size_t sink = text != nullptr ? std::strlen(text) : 0;
        if (!lines) continue;
        for (uint32_t pair = 0; pair + 1 < count && pair < 512; pair += 2)
        {
            const uint32_t* at = reinterpret_cast<const uint32_t*>(words + 4 * pair);
            char* marker = nullptr;
            sink = sink + static_cast<size_t>(DebugLineMap_GetLine(at, text, &marker));
            if (marker != nullptr) MEM_FREE(marker);
            if (text != nullptr) sink = sink + std::strlen(DebugLineMap_GetLineText(at, text));
        }
        (void)sink;
    }
    DebugInfo_Free();
    return 0;
}
