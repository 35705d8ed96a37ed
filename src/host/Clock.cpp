/*
 * Measures microseconds from a start taken on first use, and waits by a coarse thread sleep
 * followed by a spin on that same clock.
 */
#include "host/Clock.h"

#include "host/HostClock.h"

static int64_t s_start = -1;
static void (*s_pump)() = nullptr;
static int64_t s_sleeps = 0;

void InitTimeMicros()
{
    s_start = HostClock_MonotonicMicros();
}

int64_t GetTimeMicros()
{
    if (s_start < 0) InitTimeMicros();
    return HostClock_MonotonicMicros() - s_start;
}

void Clock_SetMessagePump(void (*pump)())
{
    s_pump = pump;
}

void (*Clock_GetMessagePump())()
{
    return s_pump;
}

int64_t Clock_ThreadSleepCount()
{
    return s_sleeps;
}

void PreciseSleep(int64_t us)
{
    if (us <= 0) return;
    if (us > 3000000) us = 3000000;
    int64_t start = GetTimeMicros();
    if (us >= 2000)
    {
        s_sleeps++;
        // Leaves at least a millisecond to the spin: 16667 gives 15667 / 1000 = 15 ms asleep.
        HostClock_SleepMillis((us - 1000) / 1000);
    }
    for (;;)
    {
        if (s_pump) s_pump();
        int64_t now = GetTimeMicros();
        // A reading before start means the clock was restarted meanwhile.
        if (now < start || now >= start + us) break;
    }
}

void SleepMicros(int64_t us)
{
    PreciseSleep(us);
}
