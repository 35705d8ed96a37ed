#include "base/CRC32.h"

#include <zlib.h>

// zlib's crc32 is the published CRC-32 (start 0xFFFFFFFF, final inversion); the hash here is
// its register before that inversion, so every result is the complement of zlib's.

void CRC32_BuildTable()
{
    // zlib's table is constant in its usual build; one built with a dynamic table makes it here,
    // at pre-initialisation, before other threads hash.
    get_crc_table();
}

uint32_t CRC32_String(const char* text)
{
    if (text == nullptr) return 0xFFFFFFFFu;
    // Map keys are short and hashed on every lookup: one pass over the text with zlib's table
    // costs less than measuring it first and calling crc32_z, whose set-up outweighs a few bytes.
    static const z_crc_t* const table = get_crc_table();
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p)
        crc = (crc >> 8) ^ static_cast<uint32_t>(table[(crc ^ *p) & 0xffu]);
    return crc;
}

uint32_t CRC32_Bytes(const void* data, size_t length)
{
    return ~uint32_t(crc32_z(0, static_cast<const Bytef*>(data), length));
}
