// "-profiledump" on the runner binary: the report written at exit, into the save area for a
// bare name, with the engine sections, the game's code and its built-in calls.
#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
// Runs five steps and ends by itself. Each step calls a script that uses string_length and abs, so
// the report has known built-in calls to show.
CPackageWriter ScriptGame()
{
    CPackageWriter w = OneInstanceGame(
        "obj_main",
        {SourceEvent(0, 0, "n = 0;"),
         SourceEvent(3, 0,
                     "n += 1; x = scr_work(n); if (n == 5) { show_debug_message(\"done\"); game_end(); }")});
    w.scripts = {{"scr_work", {"return string_length(string(argument0)) + abs(-argument0);", -1}}};
    return w;
}

std::string FindFile(const std::string& dir, const std::string& name)
{
    // With an error code, a folder that does not exist gives an empty walk instead of an
    // exception, and the result is an empty string.
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.path().filename() == name) return e.path().string();
    return "";
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(ProfilerGame, BareDumpNameWritesTheReportIntoTheSaveAreaAtExit)
{
    const std::string dir = MakeTempFolder();
    const std::string game = dir + "/data.win";
    ASSERT_TRUE(ScriptGame().WriteFile(game));
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string keep = old != nullptr ? old : "";
    // The runner inherits this process's environment, so its save area lands inside the temporary
    // folder.
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    RunnerResult r = RunRunner({"-game", game, "-profiledump", "prof.txt", "0"});
    // A variable that was unset is removed again rather than left empty, so later tests see what
    // they would have seen.
    if (old != nullptr)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("done\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("minFPS, maxFPS, avgFPS\n"), std::string::npos) << r.out;

    // The search covers the whole data folder, so the test does not depend on where the save area
    // lies in it.
    const std::string path = FindFile(dir + "/data", "prof.txt");
    ASSERT_NE(path, "") << r.out;
    EXPECT_NE(r.out.find("Dumping profile data to " + path + "\n"), std::string::npos) << r.out;
    const std::string report = Read(path);
    // rfind from position 0 can match only at the very start, so this checks how the report
    // begins.
    EXPECT_EQ(report.rfind(game + " (Win32)\n\n", 0), 0u) << report;
    // The leading line break ties each name to the start of a line.
    for (const char* line : {"\nFrame Count:", "\nCALL ", "\n[DoAStep] ", "\n[HandleStep] ", "\n[DrawRoom] ",
                             "\nstring_length ", "\nabs ", "\nshow_debug_message "})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    // Code made from source text has no code index, so its units share one unnamed line.
    EXPECT_NE(report.find("\n<?> "), std::string::npos) << report;
    std::filesystem::remove_all(dir);
}

// The same game as above, so the switch is the one difference.
TEST(ProfilerGame, WithoutTheSwitchNothingIsCollected)
{
    const std::string dir = MakeTempFolder();
    const std::string game = dir + "/data.win";
    ASSERT_TRUE(ScriptGame().WriteFile(game));
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("Dumping profile data"), std::string::npos) << r.out;
    std::filesystem::remove_all(dir);
}
