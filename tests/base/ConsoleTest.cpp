/*
 * Drives the consoles and checks what comes out: captured text, log files, the debugger hook, the
 * growing error stream and the message box handler. Log tests write to a temporary file and read
 * it back after logging is switched off. The log file setting, the hook and the handler outlive a
 * single test, so a test that changes one puts it back before it ends.
 */
#include "base/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process id keeps test processes that run at the same time out of one another's files.
std::string TempPath(const char* name)
{
    return testing::TempDir() + name + std::to_string(getpid());
}
} // namespace

TEST(Console, LineReachesCaptureAndLogFileCutAt4095Bytes)
{
    std::string path = TempPath("debug_log");
    // Text left by an earlier run must not mix with what is read back.
    std::remove(path.c_str());
    Console_SetLogFile(CONSOLE_SELECTOR_DEBUG, path.c_str());
    std::string line(5000, 'x');
    std::string captured;
    {
        CConsoleCapture capture(DebugConsole);
        DebugConsole->Output("%s", line.c_str());
        DebugConsole->Output("second\n");
        // A null format adds nothing: the expected text ends with the second line.
        DebugConsole->Output(nullptr);
        captured = capture.Text();
    }
    Console_SetLogFile(CONSOLE_SELECTOR_DEBUG, nullptr);
    EXPECT_EQ(captured, line + "second\n");
    // The cut also drops nothing from the next line, which follows directly after the 4095 bytes.
    EXPECT_EQ(ReadFile(path), line.substr(0, 4095) + "second\n");
    std::remove(path.c_str());
}

TEST(Console, EachConsoleWritesOnlyItsOwnLogFile)
{
    std::string path = TempPath("output_log");
    std::remove(path.c_str());
    Console_SetLogFile(CONSOLE_SELECTOR_OUTPUT, path.c_str());
    DebugConsole->Output("debug line\n");
    OutputConsole->Output("error %d\n", 7);
    Console_SetLogFile(CONSOLE_SELECTOR_OUTPUT, nullptr);
    OutputConsole->Output("after\n");
    EXPECT_EQ(ReadFile(path), "error 7\n");
    std::remove(path.c_str());
}

TEST(Console, DebuggerCaptureReceivesTheLine)
{
    // Static, so that the lambda can reach it without a capture; cleared because it outlives one
    // run of the test.
    static std::string received;
    received.clear();
    Console_DebugCapture = [](const char* text) { received += text; };
    DebugConsole->Output("to the debugger %s\n", "too");
    Console_DebugCapture = nullptr;
    EXPECT_EQ(received, "to the debugger too\n");
}

TEST(Console, ErrorStreamGrowsPastItsFirstCapacity)
{
    TErrStreamConsole stream;
    EXPECT_EQ(stream.GetCapacity(), 102400);
    EXPECT_STREQ(stream.GetText(), "");
    std::string chunk(10000, 'y');
    for (int i = 0; i < 12; ++i)
        stream.Output("%s", chunk.c_str());
    stream.Output("%s-%d", "end", 1);
    // 12 * 10000 + 5 characters. The eleventh chunk brings the text to 110000 and so past the
    // first capacity of 102400.
    EXPECT_EQ(std::string(stream.GetText()).size(), 120005u);
    EXPECT_GT(stream.GetCapacity(), 102400);
    EXPECT_EQ(std::string(stream.GetText()).substr(120000), "end-1");
}

TEST(Console, MessageBoxGoesThroughTheInstalledHandler)
{
    static std::string shown;
    MessageBoxHandler previous = MessageBox_SetHandler(
        [](const char* text, const char* caption)
        {
            shown = std::string(caption != nullptr ? caption : "(window)") + "|" + text;
            return 6;
        });
    EXPECT_EQ(ShowMessageBox("INTERNAL ERROR"), 6);
    EXPECT_EQ(shown, "(window)|INTERNAL ERROR");
    MessageBox_SetHandler(previous);
    EXPECT_EQ(ShowMessageBox("to standard error"), 1);
}
