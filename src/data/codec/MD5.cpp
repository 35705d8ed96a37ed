/*
 * Computes MD5 through libcrypto, with a phase that decides what each call may do. MD5_Init opens
 * the context, MD5_Update feeds it while it is open, MD5_Final stores the digest and
 * MD5_DigestText spells it out. A library failure blocks input and result until the next MD5_Init.
 */
#include "data/codec/MD5.h"

#include "base/MemoryManager.h"

#include <openssl/evp.h>

#include <cstring>

MD5Context::~MD5Context()
{
    EVP_MD_CTX_free(evp);
}

void MD5_Init(MD5Context* ctx)
{
    if (!ctx->evp && !(ctx->evp = EVP_MD_CTX_new())) MemoryManager::OutOfMemory();
    ctx->phase = EVP_DigestInit_ex(ctx->evp, EVP_md5(), nullptr) == 1 ? MD5Context::Phase::Open
                                                                      : MD5Context::Phase::Failed;
    memset(ctx->digest, 0, sizeof ctx->digest);
}

void MD5_Update(MD5Context* ctx, const void* bytes, size_t length)
{
    if (ctx->phase != MD5Context::Phase::Open || length == 0) return;
    if (EVP_DigestUpdate(ctx->evp, bytes, length) != 1) ctx->phase = MD5Context::Phase::Failed;
}

bool MD5_Final(MD5Context* ctx)
{
    // The library's context can be finished only once, so a repeated call answers from the phase
    // and leaves the digest alone.
    if (ctx->phase != MD5Context::Phase::Open) return ctx->phase == MD5Context::Phase::Done;
    unsigned char digest[EVP_MAX_MD_SIZE];
    if (EVP_DigestFinal_ex(ctx->evp, digest, nullptr) != 1)
    {
        ctx->phase = MD5Context::Phase::Failed;
        return false;
    }
    memcpy(ctx->digest, digest, sizeof ctx->digest);
    ctx->phase = MD5Context::Phase::Done;
    return true;
}

void MD5_DigestText(const MD5Context* ctx, char out[33])
{
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i)
    {
        // The high half comes first: 0x4F gives "4f".
        out[i * 2] = kHex[ctx->digest[i] >> 4];
        out[i * 2 + 1] = kHex[ctx->digest[i] & 15];
    }
    out[32] = 0;
}
