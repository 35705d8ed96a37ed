// libFuzzer entry point for the JSON reader: the bytes as a json_decode text, the map it
// makes written back as JSON, and the same text read into an existing map.

#include "data/ds/DsCommon.h"
#include "data/ds/DsMap.h"
#include "data/codec/Json.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    VMValue value{};
    VMValue_SetString(&value, text.c_str());
    const int id = Json_Decode(&value);
    VMValue_Free(&value);
    std::string out;
    if (id >= 0) DsMapToJson(id, &out);
    JsonToDsMap(text.c_str(), DsMap_Create());
    Ds_FreeAll();
    return 0;
}
