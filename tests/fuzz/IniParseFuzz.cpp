// INI texts come from files a game reads: any bytes must parse without reading past the
// text, and whatever was parsed must write back out and parse again.
#include "data/file/Ini.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CIniFile ini;
    ini.OpenFromString(text.c_str());
    ini.WriteString("s", "k", "v");
    ini.DeleteKey("s", "missing");
    std::string written = ini.Serialize();
    CIniFile again;
    again.OpenFromString(written.c_str());
    again.ReadString("s", "k", "");
    return 0;
}
