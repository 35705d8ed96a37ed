// The pseudo-random generator behind the script random functions and every other
// random choice: WELL512a over 16 words. Main thread only.
#pragma once

#include <cstdint>

struct WellState
{
    uint32_t words[16];
    uint32_t index;   // 0..15
    int32_t lastSeed; // what random_get_seed reports
};

// Seeded with 0 from the start of the process.
extern WellState RandomState;

void Random_Seed(int32_t seed);
int32_t Random_GetSeed();
// The next 32-bit output.
uint32_t Random_Next32();
// A real in [0, x) for positive x.
double Random_Real(double x);
// An integer in [0, |n|); 0 for n = 0.
int32_t Random_Int(int32_t n);

// ---- the draws of the script random functions ----

// A 63-bit draw modulo |n|, negated for a negative n: 0 .. n with n excluded; 0 for n = 0.
int64_t Random_Int64(int64_t n);
// low plus a draw of Random_Int64(count), held at INT64_MAX when the sum overflows.
int64_t Random_Int64From(int64_t low, int64_t count);
// A real between a and b (either order), the larger excluded.
double Random_Range(double a, double b);
// Seeds from a clock reading in microseconds and answers the seed.
int32_t Random_SeedFromClock(int64_t micros);
// Which of count items (count > 0) a random choice takes: 0 .. count - 1.
int Random_Choice(int count);
