#pragma once

#include <cstddef>
#include <cstdint>

// MD5 message digest (RFC 1321). The context holds all state, so any thread may
// hash as long as it owns its context.
struct MD5Context
{
    uint32_t bitCount[2]; // message length in bits, low word first
    uint32_t state[4];
    uint8_t block[64];
    uint8_t digest[16]; // written by MD5_Final
};

void MD5_Init(MD5Context* ctx);
void MD5_Update(MD5Context* ctx, const void* bytes, size_t length);
void MD5_Final(MD5Context* ctx);

// The 16 digest bytes as 32 lowercase hexadecimal digits plus a terminator.
void MD5_DigestText(const MD5Context* ctx, char out[33]);
