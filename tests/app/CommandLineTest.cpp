/*
 * Checks how a command line is split into tokens, which globals its switches set, how one game
 * relaunches another, and how files with "@" in their names move into folders. The parser leaves
 * its results in globals, so the CommandLineState fixture resets them before and after each of its
 * tests. The relaunch test is a chain: the arguments left by one Runner_Relaunch are parsed again
 * before the next call. The file tests work in a temporary folder of their own.
 */
#include "app/CommandLine.h"
#include "app/ProcessEntry.h"
#include "base/Console.h"
#include "runtime/CodeExecute.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VM.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace
{
// Calls NextCommandToken from the position it last returned until a call adds nothing to
// ParameterList. Watching the list rather than the text means that an empty quoted token does not
// end the loop, while a full list does.
std::vector<std::string> Tokens(const char* text)
{
    ParameterList.clear();
    int pos = 0;
    for (;;)
    {
        size_t before = ParameterList.size();
        pos = NextCommandToken(pos, text);
        if (ParameterList.size() == before) break;
    }
    return ParameterList;
}

struct CommandLineState : ::testing::Test
{
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        // The paths and their flags are cleared by hand because a parse does not clear the game
        // path: DebugActsOnlyBeforeAGameIsChosen sets it first and expects the next parse to
        // respect it. The null parse then resets the switches.
        GameFilePath.clear();
        GameFilePathSet = false;
        ExitGamePath.clear();
        ExitGamePathSet = false;
        PlayerLaunchArgs.clear();
        PlayerLaunchArgsSet = false;
        ParseCommandLine(nullptr);
    }
};
} // namespace

TEST(CommandToken, SplitsAtSeparatorsAndHonoursQuotes)
{
    // Quotes inside a word join rather than split, so a"b"c is the one token abc. An empty pair of
    // quotes is a token, while blank text gives none.
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"runner -game x", {"runner", "-game", "x"}},
        {"  \t-a\n\r-b  ", {"-a", "-b"}},
        {"-game \"C:/my games/x.win\"", {"-game", "C:/my games/x.win"}},
        {"a\"b\"c", {"abc"}},
        {"\"\"", {""}},
        {"p\xc3\xa9q", {"p", "q"}},         // bytes above 0x7F separate unquoted tokens
        {"\"p\xc3\xa9q\"", {"p\xc3\xa9q"}}, // and are kept inside quotes
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << "[" << c.text << "]";
}

TEST(CommandToken, NullTextAndEndGiveNoToken)
{
    ParameterList.clear();
    // With no text, or at its end, the position comes back unchanged.
    EXPECT_EQ(NextCommandToken(0, nullptr), 0);
    EXPECT_EQ(NextCommandToken(3, "abc"), 3);
    EXPECT_TRUE(ParameterList.empty());
}

TEST(CommandToken, OverlongTokensAndListsStayInsideTheirLimits)
{
    // One character short of the buffer size is kept. The surplus must be skipped, not returned as
    // a second token, which is why "next" has to come straight after.
    std::string longToken(COMMAND_TOKEN_SIZE + 500, 'x');
    std::vector<std::string> t = Tokens((longToken + " next").c_str());
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].size(), static_cast<size_t>(COMMAND_TOKEN_SIZE - 1));
    EXPECT_EQ(t[1], "next");

    std::string many;
    for (int i = 0; i < 150; ++i)
        many += "a ";
    EXPECT_EQ(Tokens(many.c_str()).size(), static_cast<size_t>(PARAMETER_LIST_MAX));
}

TEST(CommandLineArgs, KeepTheFirst8191Characters)
{
    // The sum below counts one separator between the arguments. With the limit of 8191, "runner"
    // and the separator use 7 characters and leave 8184 for the long argument, so nothing of
    // "-after" fits.
    std::string big(10000, 'y');
    const char* argv[] = {"runner", big.c_str(), "-after"};
    CommandLine_SetArgs(3, argv);
    ASSERT_EQ(CommandLineArgs.size(), 2u);
    EXPECT_EQ(CommandLineArgs[0].size() + 1 + CommandLineArgs[1].size(),
              static_cast<size_t>(COMMAND_LINE_MAX));
}

TEST_F(CommandLineState, SwitchesSetTheirState)
{
    ParseCommandLine("runner -trace -ext -noerrors -oldexec -noaudio -inawindow -steam -software -intel "
                     "-audiodebug -networkdebug -vanillaGFX -dir d -output o.txt -debugoutput d.txt "
                     "-profiledump p.txt 12 -record r.rec -exit e.win unknown");
    EXPECT_TRUE(VM_CallTrace);
    EXPECT_TRUE(ExtensionCallsDisabled);
    EXPECT_FALSE(ErrorDialogsEnabled);
    EXPECT_TRUE(ErrorDialogsSuppressed);
    EXPECT_FALSE(Code_ByteCodeMode);
    EXPECT_FALSE(AudioEnabled);
    EXPECT_TRUE(ForceWindowed);
    EXPECT_TRUE(SteamSwitch);
    EXPECT_TRUE(SoftwareVertexProcessing);
    EXPECT_TRUE(ManualClearWorkaround);
    EXPECT_EQ(DebugOverlayFlags, 16);
    EXPECT_TRUE(NetworkDebug);
    EXPECT_TRUE(VanillaGraphics);
    EXPECT_EQ(DirectorySwitch, "d");
    EXPECT_EQ(OutputLogFile, "o.txt");
    EXPECT_EQ(DebugOutputLogFile, "d.txt");
    EXPECT_EQ(ProfileDumpFile, "p.txt");
    EXPECT_EQ(ProfileDumpInterval, 12);
    EXPECT_TRUE(InputRecordOn);
    EXPECT_EQ(InputRecordFile, "r.rec");
    EXPECT_TRUE(ExitGamePathSet);
    EXPECT_EQ(ExitGamePath, "e.win");
    // The list keeps everything: the program name and 12 plain switches make 13, the switches with
    // values add 13 more tokens, and the unknown word is the last.
    EXPECT_EQ(ParameterList.size(), 27u);

    // Put back by hand; after the next parse the test checks only the suppressed flag.
    ErrorDialogsEnabled = true;
    Console_SetLogFile(CONSOLE_SELECTOR_OUTPUT, nullptr);
    Console_SetLogFile(CONSOLE_SELECTOR_DEBUG, nullptr);

    // The next parse resets the per-game switches; a relaunched game without
    // "-noerrors" shows its errors again.
    ParseCommandLine("runner");
    EXPECT_FALSE(ErrorDialogsSuppressed);
    EXPECT_TRUE(Code_ByteCodeMode);
    EXPECT_TRUE(AudioEnabled);
    EXPECT_FALSE(InputRecordOn);
    EXPECT_EQ(DebugOverlayFlags, 0);
}

TEST_F(CommandLineState, DebugActsOnlyBeforeAGameIsChosen)
{
    ParseCommandLine("runner -debug");
    EXPECT_TRUE(OldDebugMode);
    EXPECT_EQ(DebugOverlayFlags, 2);

    // The game comes earlier in the same line, so -debug is ignored when its turn comes.
    ParseCommandLine("runner -game x.win -debug");
    EXPECT_FALSE(OldDebugMode);
    EXPECT_EQ(GameFilePath, "x.win");

    // A data.win beside the runner counts as a chosen game.
    GameFilePath = "/opt/game/data.win";
    ParseCommandLine("runner -debug");
    EXPECT_FALSE(OldDebugMode);
}

TEST_F(CommandLineState, SwitchWithoutItsArgumentTakesTheEmptyText)
{
    ParseCommandLine("runner -game");
    // The flag tells a -game with an empty path from no -game at all.
    EXPECT_TRUE(GameFilePathSet);
    EXPECT_EQ(GameFilePath, "");
}

TEST_F(CommandLineState, PlayerLaunchArguments)
{
    // The slashes round the arguments are dropped, and a bare prefix still counts as launch
    // arguments, though empty ones.
    struct Case
    {
        const char* token;
        const char* args;
    } cases[] = {
        {"kwplayer://room/7/", "room/7"},
        {"kwplayer:abc", "abc"},
        {"kwplayer:", ""},
    };
    for (const Case& c : cases)
    {
        ParseCommandArgs({"runner", c.token});
        EXPECT_TRUE(PlayerLaunchArgsSet) << c.token;
        EXPECT_EQ(PlayerLaunchArgs, c.args) << c.token;
    }
}

TEST_F(CommandLineState, ArgumentsAreTakenAsGivenWithoutRequoting)
{
    // A path holding quotes and what looks like a switch stays one argument.
    ParseCommandArgs({"runner", "-game", "my \"odd\" -debug game.win"});
    EXPECT_EQ(GameFilePath, "my \"odd\" -debug game.win");
    EXPECT_FALSE(OldDebugMode);
}

TEST_F(CommandLineState, RelaunchPassesPathsAsSeparateArguments)
{
    PlayerRunRequest.pending = true;
    PlayerRunRequest.game = "/g/other \"game\".win";
    PlayerRunRequest.hasExit = true;
    PlayerRunRequest.exitGame = "/g/first.win";
    PlayerRunRequest.saveFolder = "/save/here/";
    // Cleared before each call, so a true value afterwards can only come from Runner_Relaunch.
    RelaunchPending = false;
    Runner_Relaunch();
    EXPECT_TRUE(RelaunchPending);
    EXPECT_TRUE(LaunchedWithExit);
    // The program name, then -game and -exit with a path each. The quotes in the game's path must
    // arrive unescaped.
    ASSERT_EQ(CommandLineArgs.size(), 5u);
    EXPECT_EQ(CommandLineArgs[1], "-game");
    EXPECT_EQ(CommandLineArgs[2], "/g/other \"game\".win");
    EXPECT_EQ(CommandLineArgs[3], "-exit");
    EXPECT_EQ(CommandLineArgs[4], "/g/first.win");
    EXPECT_STREQ(GetSaveDirectory(), "/save/here/");

    // The launched game parses its -exit; when it ends, the first game runs again
    // and computes its own save folder.
    ParseCommandArgs(CommandLineArgs);
    RelaunchPending = false;
    Runner_Relaunch();
    EXPECT_TRUE(RelaunchPending);
    EXPECT_FALSE(LaunchedWithExit);
    // No -exit is passed this time, which is what lets the chain end at the third call.
    ASSERT_EQ(CommandLineArgs.size(), 3u);
    EXPECT_EQ(CommandLineArgs[2], "/g/first.win");
    EXPECT_FALSE(SaveDirectoryCached);

    // Without a request or an exit game the loop ends.
    ParseCommandArgs(CommandLineArgs);
    RelaunchPending = false;
    Runner_Relaunch();
    EXPECT_FALSE(RelaunchPending);
    LaunchedWithExit = false;
}

namespace
{
struct AtFolder : ::testing::Test
{
    std::filesystem::path dir;
    void SetUp() override
    {
        // mkdtemp writes the folder's name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/runner-at-XXXXXX";
        dir = mkdtemp(templ);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // test goes on.
    void Touch(const std::string& name, const char* text = "x") { std::ofstream(dir / name) << text; }
    bool Exists(const std::string& rel) const { return std::filesystem::exists(dir / rel); }
};
} // namespace

TEST_F(AtFolder, NamesWithAtMoveIntoTheirFolders)
{
    // Each "@" stands for a folder boundary, so this name needs two new folders.
    Touch("a@b@c.txt");
    Touch("one@two.txt");
    Touch(".hidden@x.txt");
    Touch("locked@y.txt");
    // Without write permission the file has to stay, although its name alone would send it to
    // locked/y.txt.
    chmod((dir / "locked@y.txt").c_str(), 0444);
    MoveAtNamedFiles(dir.string());
    EXPECT_TRUE(Exists("a/b/c.txt"));
    EXPECT_FALSE(Exists("a@b@c.txt"));
    EXPECT_TRUE(Exists("one/two.txt"));
    EXPECT_TRUE(Exists(".hidden@x.txt"));
    EXPECT_TRUE(Exists("locked@y.txt"));
}

TEST_F(AtFolder, UnsafePartsAndExistingFilesAreLeftAlone)
{
    // These names hold an empty part, "." or "..", at the start, in the middle or at the end. One
    // such part is enough to refuse the whole move.
    for (const char* name : {"@x.txt", "a@@x.txt", "..@x.txt", ".@x.txt", "a@..@x.txt", "a@"})
    {
        Touch(name);
        EXPECT_FALSE(MoveAtNamedFile(dir.string(), name)) << name;
        EXPECT_TRUE(Exists(name)) << name;
    }
    std::filesystem::create_directory(dir / "k");
    Touch("k/v.txt", "old");
    // The target k/v.txt already exists, and reading "old" from it afterwards proves it was not
    // overwritten.
    Touch("k@v.txt", "new");
    EXPECT_FALSE(MoveAtNamedFile(dir.string(), "k@v.txt"));
    std::ifstream in(dir / "k/v.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

TEST_F(AtFolder, LinksDoNotLeadTheFileOutOfTheFolder)
{
    std::filesystem::path outside = dir / "outside";
    std::filesystem::create_directory(outside);
    std::filesystem::create_directory(dir / "game");
    // Here sub is a link to a folder beside the game's own. Following it would put the file at
    // outside/f.txt, so the move must be refused and the file keep its name.
    std::filesystem::create_directory_symlink(outside, dir / "game" / "sub");
    std::ofstream(dir / "game" / "sub@f.txt") << "x";
    EXPECT_FALSE(MoveAtNamedFile((dir / "game").string(), "sub@f.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside / "f.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "game" / "sub@f.txt"));
}
