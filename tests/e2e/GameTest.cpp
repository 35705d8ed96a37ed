// Whole games on the runner binary: they print with show_debug_message and end
// with game_end, or fail to start with their message.
#include "support/RunnerProcess.h"
#include "support/PackageWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// A new folder for each test, removed afterwards even when an assertion ends the test early. game
// is built from dir, so dir must be declared first.
struct Game : ::testing::Test
{
    std::string dir = MakeTempFolder();
    std::string game = dir + "/data.win";
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The pairs used below are 0, 0 for create, 3, 0 for step, 7, 3 for game end and 8, 0 for
    // draw.
    static PackageEvent Event(int type, int subtype, const char* source)
    {
        return SourceEvent(type, subtype, source);
    }
    // One room with one instance of one object.
    static CPackageWriter OneRoom(std::vector<PackageEvent> events, const char* roomCode = "")
    {
        // The instance and its room come from OneInstanceGame; the room's creation code is then
        // set on that one room, and stays empty unless a test passes some.
        CPackageWriter w = OneInstanceGame("obj_main", std::move(events));
        w.rooms[0].creation.source = roomCode;
        return w;
    }
};
} // namespace

TEST_F(Game, PrintsItsLinesAndEndsByItself)
{
    // n starts at 0 and grows by one each step, so game_end is called in the third step and the
    // game end event prints after it.
    CPackageWriter w = OneRoom({Event(0, 0, "n = 0; show_debug_message(\"created\");"),
                                Event(3, 0,
                                      "n += 1; show_debug_message(\"step \" + string(n)); "
                                      "if (n == 3) game_end();"),
                                Event(7, 3, "show_debug_message(\"game end\");")},
                               "show_debug_message(\"room code\");");
    ASSERT_TRUE(w.WriteFile(game));
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The search position only moves forward, so the lines must appear in this order: the
    // instance's create event before the room's code, and both before the start is reported done.
    // The newline in "StartGame()\n" keeps it from matching the "StartGame() - DONE" line.
    size_t at = 0;
    for (const char* line : {"StartGame()\n", "created\n", "room code\n", "StartGame() - DONE\n",
                             "Entering main loop.\n", "step 1\n", "step 2\n", "step 3\n", "game end\n"})
    {
        size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << r.out;
        at = found;
    }
    EXPECT_EQ(r.out.find("step 4"), std::string::npos);
}

TEST_F(Game, ScriptThatDoesNotCompileStopsTheStartWithoutAFrame)
{
    CPackageWriter w = OneRoom({Event(3, 0, "show_debug_message(\"never\");")});
    // Nothing calls this script, yet its doubled equals sign must stop the start: scripts are
    // compiled up front, not at their first call.
    w.scripts = {{"broken", {"x = = 1;", -1}}};
    ASSERT_TRUE(w.WriteFile(game));
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("Failed to compile the scripts."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Entering main loop."), std::string::npos);
    EXPECT_EQ(r.out.find("never"), std::string::npos);
}

TEST_F(Game, UnknownFunctionOfTheByteCodeEndsTheStart)
{
    // No objects or rooms are needed, because the name is looked up while the code loads. The
    // single entry is a call whose function is named only in the list beside it.
    CPackageWriter w;
    w.byteCode = true;
    w.code = {{"c", {0xDA020000u, 0}, {}, {{"no_such_function", 0}}}};
    ASSERT_TRUE(w.WriteFile(game));
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("Error on load\nUnable to find function no_such_function\n"), std::string::npos)
        << r.out;
}

TEST_F(Game, ExitGameRunsWhenTheFirstEnds)
{
    // The space in the name checks that the path reaches the runner as one argument and is logged
    // whole.
    std::string other = dir + "/other game.win";
    ASSERT_TRUE(OneRoom({Event(0, 0, "show_debug_message(\"first game\"); game_end();")}).WriteFile(game));
    ASSERT_TRUE(OneRoom({Event(0, 0, "show_debug_message(\"exit game\"); game_end();")}).WriteFile(other));
    RunnerResult r = RunRunner({"-game", game, "-exit", other});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    size_t first = r.out.find("first game\n"), second = r.out.find("exit game\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    ASSERT_NE(second, std::string::npos) << r.out;
    // Both games print and end by themselves, so the order of their lines shows that the second
    // starts after the first.
    EXPECT_LT(first, second);
    EXPECT_NE(r.out.find("RunnerLoadGame: " + other + "\n"), std::string::npos);
    // The exit game was named without -exit, so the loop ends after it.
    EXPECT_EQ(r.out.find("first game\n", first + 1), std::string::npos);
}

TEST_F(Game, EachGameOfARelaunchHasTheWorkingDirectoryOfItsOwnFile)
{
    std::filesystem::create_directory(dir + "/exit");
    std::string other = dir + "/exit/data.win";
    // Both packages hold the same code, so a difference in the output can only come from where
    // each file lies.
    const char* code = "show_debug_message(\"wd=\" + working_directory); game_end();";
    ASSERT_TRUE(OneRoom({Event(0, 0, code)}).WriteFile(game));
    ASSERT_TRUE(OneRoom({Event(0, 0, code)}).WriteFile(other));
    RunnerResult r = RunRunner({"-game", game, "-exit", other});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The newline right after the slash keeps this from matching the exit game's longer path. The
    // next search starts here, so the exit game's line must come later.
    size_t first = r.out.find("wd=" + dir + "/\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wd=" + dir + "/exit/\n", first), std::string::npos) << r.out;
}

TEST_F(Game, AnErrorThatEndsTheGameFailsTheRunAndTheExitGameStillReportsItsOwn)
{
    // The first game makes every error fatal: its error stops it without game_end.
    std::string other = dir + "/exit game.win";
    // List 12345 was never created, so adding to it raises the error. The event still runs to its
    // end and prints "first after"; the game stops after that step, which is why the line may
    // appear only once.
    CPackageWriter first =
        OneRoom({Event(3, 0, "ds_list_add(12345, 1); show_debug_message(\"first after\");")});
    first.optionFlags |= 0x200000;
    ASSERT_TRUE(first.WriteFile(game));
    // This package lacks the flag, so its error is reported and the script carries on to its own
    // game_end.
    ASSERT_TRUE(
        OneRoom({Event(3, 0, "ds_list_add(54321, 1); show_debug_message(\"exit after\"); game_end();")})
            .WriteFile(other));
    RunnerResult r = RunRunner({"-game", game, "-exit", other});
    EXPECT_FALSE(r.timedOut) << r.out;
    // The exit game ends normally, but that does not clear the failure of the first: the status of
    // the whole run stays 1.
    EXPECT_EQ(r.exitCode, 1) << r.out;
    size_t stopped = r.out.find("first after\n");
    ASSERT_NE(stopped, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("first after\n", stopped + 1), std::string::npos) << "one step only\n" << r.out;
    size_t second = r.out.find("RunnerLoadGame: " + other + "\n", stopped);
    ASSERT_NE(second, std::string::npos) << r.out;
    // Searching from the second load onwards keeps the first game's own error report from being
    // taken for this one.
    size_t report = r.out.find("ERROR!!! :: ", second);
    ASSERT_NE(report, std::string::npos) << r.out;
    EXPECT_LT(report, r.out.find("exit after\n", second)) << r.out;
}

TEST_F(Game, FreezeWhenInactiveStillStepsTheOnlyWindowHeadless)
{
    CPackageWriter w = OneRoom({Event(3, 0, "show_debug_message(\"stepped\"); game_end();")});
    // This flag asks for the freeze when the window is inactive. Offscreen no window gains focus
    // from a user, so a game that froze here would never reach its game_end.
    w.optionFlags |= 0x8000;
    ASSERT_TRUE(w.WriteFile(game));
    // No stop text is given, so the game has to end by itself; a frozen one is cut off after ten
    // seconds and shows up as timedOut.
    RunnerResult r = RunRunner({"-game", game}, "", 0, 10000);
    EXPECT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("stepped\n"), std::string::npos) << r.out;
}

TEST_F(Game, VertexBuffersAreBuiltDrawnAndCopiedByAGame)
{
    // The vertices have to be written in the order of the format, position and then colour. Three
    // of them make one triangle, which the draw event submits without a texture. The copy waits
    // for the second step, so that the buffer can be drawn before it is read back.
    CPackageWriter w =
        OneRoom({Event(0, 0,
                       "vertex_format_begin(); vertex_format_add_position(); "
                       "vertex_format_add_colour(); fmt = vertex_format_end(); "
                       "vb = vertex_create_buffer(); vertex_begin(vb, fmt); "
                       "vertex_position(vb, 0, 0); vertex_colour(vb, c_red, 1); "
                       "vertex_position(vb, 20, 0); vertex_colour(vb, c_red, 1); "
                       "vertex_position(vb, 0, 20); vertex_colour(vb, c_red, 1); "
                       "vertex_end(vb); n = 0;"),
                 Event(8, 0, "vertex_submit(vb, pr_trianglelist, -1);"),
                 Event(3, 0,
                       "n += 1; if (n == 2) { b = buffer_create_from_vertex_buffer(vb, buffer_fixed, 1); "
                       "show_debug_message(\"vertices \" + string(vertex_get_number(vb)) + "
                       "\" bytes \" + string(buffer_get_size(b))); game_end(); }")});
    ASSERT_TRUE(w.WriteFile(game));
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Each vertex takes 12 bytes, two 4-byte floats for the position and 4 bytes for the colour,
    // so three vertices make 36.
    EXPECT_NE(r.out.find("vertices 3 bytes 36\n"), std::string::npos) << r.out;
}
