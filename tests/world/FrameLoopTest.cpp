/*
 * Checks the microseconds a frame still has to wait: 1000000 / speed, truncated, less the elapsed
 * time, kept within 0 to 1000000, the result for speeds below 1.
 */
#include "world/FrameLoop.h"

#include <gtest/gtest.h>

TEST(FrameWait, WhatIsLeftOfThePeriodAtMostOneSecond)
{
    struct Case
    {
        int speed;
        int64_t elapsed;
        int64_t wait;
    } cases[] = {
        {30, 0, 33333},       {60, 0, 16666},      {0, 0, 1000000},   {-5, 0, 1000000},
        {50, 25000, 0},       {50, 5000, 15000},   {50, 20000, 0},    {1, -5000000, 1000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run_FrameWait(c.elapsed, c.speed), c.wait) << c.speed << " " << c.elapsed;
}
