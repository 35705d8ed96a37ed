#include "base/Random.h"

namespace
{
// Each word comes from the previous word's 15-bit value, not from a wider state.
constexpr WellState SeededState(int32_t seed)
{
    WellState state{};
    uint32_t v = static_cast<uint32_t>(seed);
    for (uint32_t& word : state.words)
    {
        v = ((v * 214013u + 2531011u) >> 16) & 0x7fffu;
        word = v;
    }
    state.index = 0;
    state.lastSeed = seed;
    return state;
}
} // namespace

constinit WellState RandomState = SeededState(0);

void Random_Seed(int32_t seed)
{
    RandomState = SeededState(seed);
}

int32_t Random_GetSeed()
{
    return RandomState.lastSeed;
}

uint32_t Random_Next32()
{
    uint32_t* s = RandomState.words;
    uint32_t i = RandomState.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    RandomState.index = i;
    return s[i];
}

double Random_Real(double x)
{
    return x * (static_cast<double>(Random_Next32()) / 4294967296.0);
}

int32_t Random_Int(int32_t n)
{
    uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    if (range == 0) return 0;
    return static_cast<int32_t>(Random_Next32() % range);
}
