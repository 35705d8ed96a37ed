/*
 * Turns one shared generator state into raw words, reals, bounded integers and item indices.
 * Seeding rebuilds the whole state, and each 32-bit draw then changes it, so the same seed
 * followed by the same calls in the same order gives the same results.
 */
#include "base/Random.h"

#include <algorithm>
#include <cmath>

namespace
{
// Each word comes from the previous word's 15-bit value, not from a wider state.
constexpr WellState SeededState(int32_t seed)
{
    WellState state{};
    uint32_t v = static_cast<uint32_t>(seed);
    for (uint32_t& word : state.words)
    {
        // Bit 31 of the seed never reaches the words: seeds differing only there give equal
        // sequences, though lastSeed differs.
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
    // Steps the index back by one, wrapping 0 to 15.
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
    // Negating as unsigned keeps INT32_MIN defined: its range is 2147483648.
    uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    if (range == 0) return 0;
    return static_cast<int32_t>(Random_Next32() % range);
}

int64_t Random_Int64(int64_t n)
{
    // Both words are drawn before the zero test, so n = 0 still advances the generator twice,
    // unlike Random_Int.
    uint64_t low = Random_Next32();
    uint64_t high = Random_Next32() & 0x7FFFFFFFu;
    uint64_t r = low | (high << 32);
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    if (magnitude == 0) return 0;
    uint64_t drawn = r % magnitude;
    return n < 0 ? static_cast<int64_t>(0 - drawn) : static_cast<int64_t>(drawn);
}

int64_t Random_Int64From(int64_t low, int64_t count)
{
    int64_t value;
    if (__builtin_add_overflow(low, Random_Int64(count), &value)) value = INT64_MAX;
    return value;
}

double Random_Range(double a, double b)
{
    return Random_Real(1.0) * std::fabs(b - a) + std::min(a, b);
}

int32_t Random_SeedFromClock(int64_t micros)
{
    uint32_t low = static_cast<uint32_t>(micros);
    uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(micros) >> 32);
    // For micros = 65536: 65536 ^ 1 ^ 0 = 65537.
    uint32_t seed = (high + low) ^ (static_cast<uint32_t>(micros >> 16) & 0xFFFFu) ^ (low << 16);
    Random_Seed(static_cast<int32_t>(seed));
    return static_cast<int32_t>(seed);
}

int Random_Choice(int count)
{
    // The draw passes through single precision, as the choice always has.
    int k = static_cast<int>(std::floor(static_cast<float>(Random_Int(count))));
    // Floats above 2^24 round: with count 16777220, a draw of 16777219 becomes 16777220 and is
    // pulled back to 16777219.
    return k >= count ? count - 1 : k;
}
