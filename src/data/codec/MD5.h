#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>

// MD5 message digest (RFC 1321), computed by libcrypto. The context holds all state, so any
// thread may hash as long as it owns its context; it releases the library's state when it
// goes out of scope.
struct MD5Context
{
    MD5Context() = default;
    MD5Context(const MD5Context&) = delete;
    MD5Context& operator=(const MD5Context&) = delete;
    ~MD5Context();

    enum class Phase : uint8_t
    {
        Open,
        Done,
        Failed, // the library could not hash; the digest stays zero
    };

    EVP_MD_CTX* evp = nullptr; // made by the first MD5_Init, reused by later ones
    Phase phase = Phase::Failed;
    uint8_t digest[16]; // zero from MD5_Init, written by MD5_Final
};

void MD5_Init(MD5Context* ctx);
// Input after MD5_Final is ignored until the next MD5_Init.
void MD5_Update(MD5Context* ctx, const void* bytes, size_t length);
// Writes the digest on the first call after MD5_Init, later calls keep it; false (and the
// digest left zero) when the library failed to hash.
bool MD5_Final(MD5Context* ctx);

// The 16 digest bytes as 32 lowercase hexadecimal digits plus a terminator.
void MD5_DigestText(const MD5Context* ctx, char out[33]);
