#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1 message digest (RFC 3174). The context holds all state.
struct SHA1Context
{
    uint32_t digest[5];
    uint32_t lengthLow; // message length in bits
    uint32_t lengthHigh;
    int32_t blockIndex;
    uint8_t block[64];
    int32_t computed;
    int32_t corrupted; // set by input after the result, or by a length past 2^64 bits
};

void SHA1_Reset(SHA1Context* ctx);
void SHA1_Input(SHA1Context* ctx, const void* bytes, size_t length);
// Pads once on the first call; false for a corrupted context.
bool SHA1_Result(SHA1Context* ctx);

// The five digest words as 40 lowercase hexadecimal digits plus a terminator.
void SHA1_DigestText(const SHA1Context* ctx, char out[41]);
