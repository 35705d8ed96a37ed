// libFuzzer entry point for the ds text-form readers: every container reader and the
// map reader get the same bytes, as hexadecimal and as raw text, in both value forms.

#include "data/ds/DsCommon.h"
#include "data/ds/DsGrid.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "data/ds/DsPriority.h"
#include "data/ds/DsQueue.h"
#include "data/ds/DsStack.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

template <typename T> void ReadAndWrite(const std::string& text, bool legacy)
{
    T container;
    if (container.ReadText(text.c_str(), legacy))
    {
        std::string out;
        container.WriteText(&out);
    }
}

void ReadAll(const std::string& text)
{
    for (bool legacy : {false, true})
    {
        ReadAndWrite<CDS_Stack>(text, legacy);
        ReadAndWrite<CDS_Queue>(text, legacy);
        ReadAndWrite<CDS_List>(text, legacy);
        ReadAndWrite<CDS_Priority>(text, legacy);
        CDS_Grid grid(1, 1);
        grid.ReadText(text.c_str(), legacy);
    }
    CDS_Map map(16);
    map.ReadText(text.c_str());
    std::string out;
    map.WriteText(&out);
    map.Destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Raw: the bytes as the text itself (cut at a zero byte, as a script text would be).
    std::string raw(reinterpret_cast<const char*>(data), size);
    ReadAll(raw.c_str());

    // Hexadecimal: the bytes as the decoded stream, so the fuzzer drives the headers and
    // counts directly.
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        hex.push_back(kHex[data[i] >> 4]);
        hex.push_back(kHex[data[i] & 15]);
    }
    ReadAll(hex);
    Ds_FreeAll();
    return 0;
}
