#include "data/codec/Base64.h"

#include <cstdint>

namespace
{

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
    if (count == 0) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    char* out = output;
    size_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        const uint8_t b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[(b0 & 3) << 4 | b1 >> 4];
        *out++ = kAlphabet[(b1 & 15) << 2 | b2 >> 6];
        *out++ = kAlphabet[b2 & 63];
    }
    const size_t rest = count - i;
    if (rest > 0)
    {
        const uint8_t b0 = in[i], b1 = rest == 2 ? in[i + 1] : 0;
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[(b0 & 3) << 4 | b1 >> 4];
        if (rest == 2)
            *out++ = kAlphabet[(b1 & 15) << 2];
        else
            *out++ = '=';
        *out++ = '=';
    }
    // Terminated in every case: the required block size leaves room, and callers
    // then need not hand in a zeroed block.
    *out = 0;
    return size_t(out - output);
}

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
