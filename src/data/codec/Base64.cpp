#include "data/codec/Base64.h"

#include <openssl/evp.h>

#include <cstdint>

namespace
{

int SextetOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

size_t Base64Encode(const void* bytes, size_t count, char* output)
{
    // The library counts in int: a longer input goes in pieces of whole 3-byte groups, each
    // piece's terminator overwritten by the next one's text. With no bytes nothing is written,
    // not even the terminator the library would write.
    constexpr size_t PIECE = size_t(3) << 28;
    const auto* in = static_cast<const unsigned char*>(bytes);
    auto* out = reinterpret_cast<unsigned char*>(output);
    size_t written = 0;
    while (count > 0)
    {
        const size_t n = count < PIECE ? count : PIECE;
        // The required block size leaves room for the terminator the library always writes,
        // so callers need not hand in a zeroed block.
        written += size_t(EVP_EncodeBlock(out + written, in, int(n)));
        in += n;
        count -= n;
    }
    return written;
}

// Not the library's block decoder: that one refuses a whole text for one foreign character or
// a length that is not a multiple of 4 and decodes each "=" as a zero byte, where these texts
// decode up to the first character outside the alphabet, partial last group included.
size_t Base64Decode(const char* text, size_t capacity, void* output, bool terminate)
{
    uint8_t* out = static_cast<uint8_t*>(output);
    const size_t limit = capacity > 0 ? capacity - 1 : 0;
    size_t written = 0;
    auto put = [&](uint8_t b)
    {
        if (written < limit) out[written++] = b;
    };

    uint32_t group = 0;
    int have = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
    {
        const int v = SextetOf(*p);
        if (v < 0) break; // "=" and every foreign character end the text
        group = group << 6 | uint32_t(v);
        if (++have == 4)
        {
            put(uint8_t(group >> 16));
            put(uint8_t(group >> 8));
            put(uint8_t(group));
            group = 0;
            have = 0;
        }
    }
    if (have == 2)
        put(uint8_t(group >> 4));
    else if (have == 3)
    {
        put(uint8_t(group >> 10));
        put(uint8_t(group >> 2));
    }
    if (terminate && written < limit) out[written] = 0;
    return written;
}
