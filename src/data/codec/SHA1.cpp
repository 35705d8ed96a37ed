#include "data/codec/SHA1.h"

#include <cstring>

namespace
{

inline uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void ProcessBlock(SHA1Context* ctx)
{
    static const uint32_t kRound[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
    {
        const uint8_t* p = ctx->block + t * 4;
        w[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    for (int t = 16; t < 80; ++t)
        w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = ctx->digest[0], b = ctx->digest[1], c = ctx->digest[2], d = ctx->digest[3],
             e = ctx->digest[4];
    for (int t = 0; t < 80; ++t)
    {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40)
            f = b ^ c ^ d;
        else if (t < 60)
            f = (b & c) | (b & d) | (c & d);
        else
            f = b ^ c ^ d;
        const uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kRound[t / 20];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    ctx->digest[0] += a;
    ctx->digest[1] += b;
    ctx->digest[2] += c;
    ctx->digest[3] += d;
    ctx->digest[4] += e;
    ctx->blockIndex = 0;
}

void PadMessage(SHA1Context* ctx)
{
    // 0x80, zeros, then the 64-bit big-endian bit length in the last 8 bytes of a block.
    ctx->block[ctx->blockIndex++] = 0x80;
    if (ctx->blockIndex > 56)
    {
        while (ctx->blockIndex < 64)
            ctx->block[ctx->blockIndex++] = 0;
        ProcessBlock(ctx);
    }
    while (ctx->blockIndex < 56)
        ctx->block[ctx->blockIndex++] = 0;
    for (int i = 0; i < 4; ++i)
    {
        ctx->block[56 + i] = uint8_t(ctx->lengthHigh >> (24 - 8 * i));
        ctx->block[60 + i] = uint8_t(ctx->lengthLow >> (24 - 8 * i));
    }
    ProcessBlock(ctx);
}

} // namespace

void SHA1_Reset(SHA1Context* ctx)
{
    ctx->digest[0] = 0x67452301;
    ctx->digest[1] = 0xEFCDAB89;
    ctx->digest[2] = 0x98BADCFE;
    ctx->digest[3] = 0x10325476;
    ctx->digest[4] = 0xC3D2E1F0;
    ctx->lengthLow = ctx->lengthHigh = 0;
    ctx->blockIndex = 0;
    memset(ctx->block, 0, sizeof ctx->block);
    ctx->computed = 0;
    ctx->corrupted = 0;
}

void SHA1_Input(SHA1Context* ctx, const void* bytes, size_t length)
{
    if (length == 0) return;
    if (ctx->computed)
    {
        ctx->corrupted = 1;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    while (length-- > 0 && !ctx->corrupted)
    {
        ctx->block[ctx->blockIndex++] = *in++;
        ctx->lengthLow += 8;
        if (ctx->lengthLow == 0)
        {
            ctx->lengthHigh++;
            if (ctx->lengthHigh == 0) ctx->corrupted = 1;
        }
        if (ctx->blockIndex == 64) ProcessBlock(ctx);
    }
}

bool SHA1_Result(SHA1Context* ctx)
{
    if (ctx->corrupted) return false;
    if (!ctx->computed)
    {
        PadMessage(ctx);
        memset(ctx->block, 0, sizeof ctx->block); // the message may be secret
        ctx->lengthLow = ctx->lengthHigh = 0;
        ctx->computed = 1;
    }
    return true;
}

void SHA1_DigestText(const SHA1Context* ctx, char out[41])
{
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 5; ++i)
        for (int n = 0; n < 8; ++n)
            out[i * 8 + n] = kHex[(ctx->digest[i] >> (28 - 4 * n)) & 15];
    out[40] = 0;
}
