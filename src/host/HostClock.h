// Monotonic clock and thread sleep of the Linux layer.
#pragma once

#include <cstdint>

// Microseconds on CLOCK_MONOTONIC since an unspecified start; never goes backwards.
int64_t HostClock_MonotonicMicros();

// Gives the processor away for about that many milliseconds (0 or less: returns at once).
void HostClock_SleepMillis(int64_t ms);
