#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>

// SHA-1 message digest (RFC 3174), computed by libcrypto. The context holds all state and
// releases the library's part of it when it goes out of scope.
struct SHA1Context
{
    SHA1Context() = default;
    SHA1Context(const SHA1Context&) = delete;
    SHA1Context& operator=(const SHA1Context&) = delete;
    ~SHA1Context();

    uint32_t digest[5]; // the standard's initial values until SHA1_Result
    uint32_t lengthLow; // message length in bits
    uint32_t lengthHigh;
    int32_t computed;
    int32_t corrupted;         // set by input after the result, a length past 2^64 bits, or a library failure
    EVP_MD_CTX* evp = nullptr; // made by the first SHA1_Reset, reused by later ones
};

void SHA1_Reset(SHA1Context* ctx);
void SHA1_Input(SHA1Context* ctx, const void* bytes, size_t length);
// Pads once on the first call; false for a corrupted context.
bool SHA1_Result(SHA1Context* ctx);

// The five digest words as 40 lowercase hexadecimal digits plus a terminator.
void SHA1_DigestText(const SHA1Context* ctx, char out[41]);
