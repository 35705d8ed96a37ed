// Runs the real runner binary and reads what it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

TEST(RunnerBinary, WithoutAGamePrintsUsageAndExitsZero)
{
    const char* bin = std::getenv("RUNNER_BINARY");
    ASSERT_NE(bin, nullptr);
    std::string cmd = std::string("'") + bin + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(out.find("usage:"), std::string::npos);
}
