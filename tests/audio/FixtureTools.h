// The audio fixtures are made by sox, oggenc and lame. A machine without them skips the
// tests that need them; CI (CI set in the environment) must have them, so there a missing
// tool fails the test instead of letting it pass unrun.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

inline bool FixtureTools_Required()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && ci[0] != '\0';
}

// Ends the test: a failure under CI, a skip elsewhere. tools names what was needed.
#define FIXTURE_TOOLS_MISSING(tools)                                                                         \
    do                                                                                                       \
    {                                                                                                        \
        if (FixtureTools_Required())                                                                         \
            FAIL() << tools << " are needed for the fixture, and CI must have them";                         \
        GTEST_SKIP() << tools << " are needed for the fixture";                                              \
    } while (0)
