#include "base/CRC32.h"

#include <array>

namespace
{
constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? CRC32_POLYNOMIAL ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Ready from constant initialisation, so hashing works even before pre-initialisation.
constinit std::array<uint32_t, 256> s_table = MakeTable();

uint32_t Step(uint32_t crc, unsigned char byte)
{
    return (crc >> 8) ^ s_table[(crc ^ byte) & 0xff];
}
} // namespace

void CRC32_BuildTable()
{
    s_table = MakeTable();
}

uint32_t CRC32_String(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (text == nullptr) return crc;
    for (const char* p = text; *p != '\0'; ++p)
        crc = Step(crc, static_cast<unsigned char>(*p));
    return crc;
}

uint32_t CRC32_Bytes(const void* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = Step(crc, bytes[i]);
    return crc;
}
