// The runner binary without a game.
#include "support/RunnerProcess.h"

#include <gtest/gtest.h>

TEST(RunnerBinary, WithoutAGameSaysHowToGiveOneAndFails)
{
    RunnerResult r = RunRunner({});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("usage:"), std::string::npos);
}
