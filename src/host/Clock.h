// The runner's microsecond clock and the precise sleep that paces frames.
#pragma once

#include <cstdint>

// Records the start of the clock; called once while the runner pre-initialises.
void InitTimeMicros();

// Microseconds since InitTimeMicros (since the first call when it was never called).
int64_t GetTimeMicros();

// Waits us microseconds, at most 3 seconds: the thread sleeps for all but about the last
// millisecond and spins for the rest, pumping window messages while it spins.
void PreciseSleep(int64_t us);

// Forwards to PreciseSleep; used by frame pacing.
void SleepMicros(int64_t us);

// The routine that drains the window messages during a sleep (null: none). Set by the
// window layer once it exists.
void Clock_SetMessagePump(void (*pump)());
void (*Clock_GetMessagePump())();

// How many times PreciseSleep gave the thread away since start (for tests of the spin path).
int64_t Clock_ThreadSleepCount();
