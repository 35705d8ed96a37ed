/*
 * Checks that the build reports its program name as exactly runner.
 */
#include "base/BuildInfo.h"

#include <gtest/gtest.h>

#include <string>

TEST(BuildInfo, NamesTheProgram)
{
    EXPECT_EQ(std::string(BuildInfo_ProgramName()), "runner");
}
