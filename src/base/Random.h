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
