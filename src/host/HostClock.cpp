#include "host/HostClock.h"

#include <cerrno>
#include <ctime>

int64_t HostClock_MonotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void HostClock_SleepMillis(int64_t ms)
{
    if (ms <= 0) return;
    timespec req{};
    req.tv_sec = (time_t)(ms / 1000);
    req.tv_nsec = (long)(ms % 1000) * 1000000L;
    // Restart after signals with what remains, so a sleep is never cut short.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &req) == EINTR)
    {
    }
}
