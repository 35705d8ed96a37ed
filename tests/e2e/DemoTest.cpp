// The package tool on the bundled demo and on broken folders, and the runner on
// what it builds.
#include "support/RunnerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace
{
int Pack(const std::string& folder, const std::string& out, std::string* messages = nullptr)
{
    std::string cmd = std::string("'") + RUNNER_PACK_PATH + "' '" + folder + "' '" + out + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        if (messages != nullptr) *messages += buf;
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(Demo, PacksAndOpensItsWindow)
{
    std::string dir = MakeTempFolder();
    std::string game = dir + "/data.win";
    ASSERT_EQ(Pack(std::string(RUNNER_SOURCE_DIR) + "/examples/demo", game), 0);
    RunnerResult r = RunRunner({"-game", game}, "Entering main loop.", 200);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Create Window\n"), std::string::npos);
    EXPECT_NE(r.out.find("Process Chunk: ROOM   "), std::string::npos);
    EXPECT_NE(r.out.find("Hello from the demo\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Tone playing\n"), std::string::npos) << r.out;
    std::filesystem::remove_all(dir);
}

TEST(Demo, BrokenManifestsAreRefusedWithTheLine)
{
    std::string dir = MakeTempFolder();
    struct Case
    {
        const char* manifest;
        const char* message;
    } cases[] = {
        {"game X\nbogus 1\n", "line 2: unknown statement \"bogus\""},
        {"object o\n    event create missing.script\n", "line 2: cannot read missing.script"},
        {"room r\n    instance nobody 1 2\n", "line 2: no object \"nobody\""},
        {"    event create x.script\n", "line 1: \"event\" does not belong here"},
    };
    for (const Case& c : cases)
    {
        std::ofstream(dir + "/manifest.txt") << c.manifest;
        std::string messages;
        EXPECT_EQ(Pack(dir, dir + "/out.win", &messages), 1) << c.manifest;
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
    std::filesystem::remove_all(dir);
}

// Ctrl-C in the terminal and a plain kill end a running game the way the close button does:
// soon after the signal and with the success status, not by the signal itself.
TEST(Demo, InterruptAndTerminateEndTheRunningGameCleanly)
{
    std::string dir = MakeTempFolder();
    std::string game = dir + "/data.win";
    ASSERT_EQ(Pack(std::string(RUNNER_SOURCE_DIR) + "/examples/demo", game), 0);
    for (int sig : {SIGINT, SIGTERM})
    {
        RunnerResult r = RunRunner({"-game", game}, "Hello from the demo\n", 300, 30000, sig);
        EXPECT_FALSE(r.timedOut) << "signal " << sig;
        EXPECT_EQ(r.signal, 0) << "signal " << sig;
        EXPECT_EQ(r.exitCode, 0) << "signal " << sig << "\n" << r.out;
        EXPECT_GE(r.msAfterStop, 0) << "signal " << sig << ": the game ended before the signal was sent";
        // Generous for a sanitizer build on a busy machine; a runner that ignores the signal
        // runs until the time limit.
        EXPECT_LT(r.msAfterStop, 10000) << "signal " << sig;
    }
    std::filesystem::remove_all(dir);
}
