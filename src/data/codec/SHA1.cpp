/*
 * Computes SHA-1 through libcrypto and keeps the digest as five words beside a running bit count.
 * SHA1_Reset must come first, then any number of SHA1_Input calls, then SHA1_Result before the
 * digits are read. Two flags steer this: computed makes the finish happen once, corrupted refuses
 * everything until the next reset.
 */
#include "data/codec/SHA1.h"

#include "base/MemoryManager.h"

#include <openssl/evp.h>

#include <cstring>

SHA1Context::~SHA1Context()
{
    EVP_MD_CTX_free(evp);
}

void SHA1_Reset(SHA1Context* ctx)
{
    static const uint32_t kInitial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    memcpy(ctx->digest, kInitial, sizeof ctx->digest);
    ctx->lengthLow = ctx->lengthHigh = 0;
    ctx->computed = 0;
    if (!ctx->evp && !(ctx->evp = EVP_MD_CTX_new())) MemoryManager::OutOfMemory();
    ctx->corrupted = EVP_DigestInit_ex(ctx->evp, EVP_sha1(), nullptr) != 1;
}

void SHA1_Input(SHA1Context* ctx, const void* bytes, size_t length)
{
    if (length == 0) return;
    if (ctx->computed)
    {
        ctx->corrupted = 1;
        return;
    }
    if (ctx->corrupted) return;
    // The standard counts the message in 64 bits; a longer one cannot be hashed.
    const uint64_t bits = uint64_t(ctx->lengthHigh) << 32 | ctx->lengthLow;
    // Dividing the room left keeps the test itself from overflowing, which length * 8 could do.
    if (length > (UINT64_MAX - bits) / 8)
    {
        ctx->corrupted = 1;
        return;
    }
    const uint64_t total = bits + uint64_t(length) * 8;
    ctx->lengthLow = uint32_t(total);
    ctx->lengthHigh = uint32_t(total >> 32);
    if (EVP_DigestUpdate(ctx->evp, bytes, length) != 1) ctx->corrupted = 1;
}

bool SHA1_Result(SHA1Context* ctx)
{
    // Tested before computed, so input after a finished result turns later answers to false
    // although the digest words stay.
    if (ctx->corrupted) return false;
    if (!ctx->computed)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        if (EVP_DigestFinal_ex(ctx->evp, digest, nullptr) != 1)
        {
            ctx->corrupted = 1;
            return false;
        }
        // The library delivers the most significant byte first: 12 34 56 78 becomes 0x12345678 on
        // any host.
        for (int i = 0; i < 5; ++i)
            ctx->digest[i] = uint32_t(digest[i * 4]) << 24 | uint32_t(digest[i * 4 + 1]) << 16 |
                             uint32_t(digest[i * 4 + 2]) << 8 | uint32_t(digest[i * 4 + 3]);
        ctx->lengthLow = ctx->lengthHigh = 0;
        ctx->computed = 1;
    }
    return true;
}

void SHA1_DigestText(const SHA1Context* ctx, char out[41])
{
    static const char kHex[] = "0123456789abcdef";
    // The shift falls from 28 to 0, so each word's highest digit is written first.
    for (int i = 0; i < 5; ++i)
        for (int n = 0; n < 8; ++n)
            out[i * 8 + n] = kHex[(ctx->digest[i] >> (28 - 4 * n)) & 15];
    out[40] = 0;
}
