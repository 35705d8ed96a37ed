// CRC-32 over the reflected polynomial 0xEDB88320 (computed by zlib), chiefly for ds_map
// keys. The register is returned without the final inversion of the usual CRC-32: the
// result is the complement of the standard checksum ("abc" gives 0xCADBBE3D).
#pragma once

#include <cstddef>
#include <cstdint>

// Readies the table; in the usual zlib build it is ready from the start of the process.
void CRC32_BuildTable();
inline void CRC32_Init()
{
    CRC32_BuildTable();
}

// A NUL-terminated text; null hashes as the empty text.
uint32_t CRC32_String(const char* text);
uint32_t CRC32_Bytes(const void* data, size_t length);
