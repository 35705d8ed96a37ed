// The byte forms of the buffer data types: little-endian for the standard kinds, network
// byte order (most significant byte first) for network buffers.
#pragma once

#include "runtime/Value.h"

#include <cstdint>

struct BufferEncoded
{
    uint8_t small[8];
    const uint8_t* text = nullptr; // strings: the caller's text and its zero, not copied
    int64_t length = 0;
    const uint8_t* bytes() const { return text ? text : small; }
};

// Encodes a value as the type's bytes. value points to a double for the numeric types (and,
// outside network buffers, to 8 raw bytes for u64), or is the text for strings. False for
// f16, unknown types and a null value.
bool BufferCodec_Encode(int type, const void* value, bool network, BufferEncoded* out);

// Decodes the type's bytes (Buffer_TypeSize of them) into a real.
void BufferCodec_Decode(int type, const uint8_t* bytes, bool network, VMValue* out);
