#pragma once

#include <cstddef>

// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks).

// Encodes count bytes into output, which must hold at least (4 * count) / 3 + 4 bytes.
// The text is zero-terminated unless count is 0 (then nothing is written).
// Answers the number of characters written, terminator excluded.
size_t Base64Encode(const void* bytes, size_t count, char* output);

// Decodes text up to its end, a "=" or the first character outside the alphabet.
// At most capacity - 1 bytes are written; with terminate set, a zero byte follows them
// when there is room for it below capacity - 1. Answers the number of bytes written.
size_t Base64Decode(const char* text, size_t capacity, void* output, bool terminate);
