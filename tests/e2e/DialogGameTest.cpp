// The runner binary with nobody at the screen (offscreen driver): every dialog is answered as
// cancelled and the game goes on; the high-score table is written at the end of one run and
// read at the start of the next.
#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
CPackageWriter OneRoom(const char* create)
{
    return OneInstanceGame("obj_main", {SourceEvent(0, 0, create)}, 30);
}

struct DataHome
{
    explicit DataHome(const std::string& dir)
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        had = old != nullptr;
        if (had) keep = old;
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    ~DataHome()
    {
        if (had)
            setenv("XDG_DATA_HOME", keep.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    bool had = false;
    std::string keep;
};
} // namespace

TEST(DialogGame, NobodyAnswersSoDialogsCancelAndTheHighScoresLastBetweenRuns)
{
    const std::string dir = MakeTempFolder();
    DataHome home(dir + "/data");
    const std::string first = dir + "/first.win", second = dir + "/second.win";
    ASSERT_TRUE(OneRoom("show_message(\"hello\");"
                        "show_debug_message(\"q \" + string(show_question(\"Quit?\")));"
                        "show_debug_message(\"n \" + string(get_integer(\"How many?\", 7)));"
                        "show_debug_message(\"s [\" + get_string(\"Name?\", \"bob\") + \"]\");"
                        "highscore_add(\"ann\", 70); game_end();")
                    .WriteFile(first));
    RunnerResult r = RunRunner({"-game", first});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    for (const char* line : {"q 0\n", "n 7\n", "s []\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;

    ASSERT_TRUE(
        OneRoom("show_debug_message(\"best \" + highscore_name(1) + \" \" + string(highscore_value(1)));"
                "game_end();")
            .WriteFile(second));
    r = RunRunner({"-game", second});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("best ann 70\n"), std::string::npos) << r.out;
    std::filesystem::remove_all(dir);
}
