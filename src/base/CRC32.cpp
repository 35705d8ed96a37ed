#include "base/CRC32.h"

#include <zlib.h>

#include <cstring>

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
    return ~uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(text), strlen(text)));
}

uint32_t CRC32_Bytes(const void* data, size_t length)
{
    return ~uint32_t(crc32_z(0, static_cast<const Bytef*>(data), length));
}
