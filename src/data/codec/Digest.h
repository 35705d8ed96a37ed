#pragma once

// The digest texts behind the md5_* and sha1_* built-ins: lowercase hexadecimal of an
// MD5 (32 digits) or SHA-1 (40 digits) digest over text bytes, 16-bit text units or a
// file found in the save area or the program folder.

#include <cstddef>
#include <string>

void Digest_MD5Text(const void* bytes, size_t length, char out[33]);
void Digest_SHA1Text(const void* bytes, size_t length, char out[41]);

// A UTF-8 text's characters as 16-bit little-endian units, no terminator; characters
// above 0xFFFF keep their low 16 bits.
std::string Digest_UnicodeUnits(const char* utf8);

// The file in the save area when it opens there, else the one in the program folder;
// false (and out empty) when neither exists.
bool Digest_MD5File(const char* name, char out[33]);
bool Digest_SHA1File(const char* name, char out[41]);
