// Start-up of the runner binary on built packages, and its failures.
#include "support/RunnerProcess.h"
#include "support/PackageWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// Each line must appear after the one before it.
void ExpectLinesInOrder(const std::string& out, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines)
    {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << line << "\"\n--- output:\n"
                                            << out;
        // Searching on from the end of the match means that a line listed twice must also be
        // printed twice. The assertion above leaves this function alone, so the calling test goes
        // on after a miss.
        at = found + line.size();
    }
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode writes the bytes exactly as given, which the damaged packages below depend on.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test its own folder and the path where its package goes. dir must stay declared
// before game, which is built from it. The folder is removed even when an assertion has ended the
// test early.
struct StartUp : ::testing::Test
{
    std::string dir = MakeTempFolder();
    std::string game = dir + "/data.win";
    void TearDown() override { std::filesystem::remove_all(dir); }
};
} // namespace

TEST_F(StartUp, MinimalPackageRunsThroughPreparationIntoFrames)
{
    CPackageWriter w;
    ASSERT_TRUE(w.WriteFile(game));
    // The 300 milliseconds after the text let some frames run before SIGTERM is sent. Exit code 0
    // with no signal then shows that the runner handled the request and closed down by itself.
    RunnerResult r = RunRunner({"-game", game}, "Entering main loop.", 300);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Entries without a line break at the end stop where the output goes on with something that is
    // not checked, such as a size or an address. Entries that hold several lines or steps also
    // check that nothing is printed between them.
    ExpectLinesInOrder(
        r.out,
        {
            "RunnerLoadGame: " + game + "\n",
            std::string(73, '#') + "\n####!!!!$$$$$$ pwd - " + dir + "/\n" + std::string(73, '#') + "\n",
            "RunnerLoadGame() - " + game + "\n",
            "Checking if INIFile " + dir + "/options.ini Exists\n",
            "!!!!No INI File " + dir + "/options.ini\n",
            "Reading File " + game + "\n",
            "Loaded File " + game + "(",
            "IFF wad found\n",
            "Get Resolution\n",
            "Get Header Information\n",
            "InitKWLFunctions\n",
            "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS.."
            "Sound.."
            "Physics..Gamepad..",
            // The gamepad step makes the four pads, each announcing itself.
            "GAMEPAD: 4 axis values (last) at 0x",
            "Buffers..Networking..Shaders..InitPushFunctions...Quib..Fini\n",
            "ID_STRG\n",
            "Create Window\n",
            "Init Graphics\n",
            "GR_D3D_Init()\n",
            "Background_InitTextures()\n",
            "Sprite_InitTextures()\n",
            "Font_InitTextures()\n",
            "IO Init\n",
            "Process Messages\n",
            "Start Frame\n",
            "Part Create Textures\n",
            "Debug Init Remote Interface\n",
            "VM Init\n",
            "Create Score Form\n",
            "Create Load Form\n",
            "Create Error Form\n",
            "Do The Work\n",
            "LoadGameData()\n",
            "initialise everything!\n",
            "Process Chunk: GEN8   132\n",
            "Process Chunk: OPTN   64\n",
            "Process Chunk: DAFL   0\n",
            "Process Chunk: STRG   ",
            "Process Chunk: AUDO   4\n",
            "PrepareGame()\n",
            "Extension_Prepare() \n",
            "Code_Constant_Prepare() \n",
            "Script_Prepare() \n",
            "TimeLine_Prepare() \n",
            "Object_Prepare() \n",
            "Room_Prepare() \n",
            "Sound_Prepare() \n",
            "InitGraphics() \n",
            "Finished PrepareGame() \n",
            "Run_Start\n",
            "StartGame()\n",
            "StartGame() - DONE\n",
            "**********************************.\nEntering main loop.\n**********************************.\n",
        });
    EXPECT_EQ(r.out.find("debug server"), std::string::npos);
}

// The flag in the package or the switch alone does not bring up the debug server. Each row with an
// options.ini does, even the last one, which has NewDebugger=0 and no switch.
TEST_F(StartUp, WhenTheDebugServerIsTried)
{
    struct Case
    {
        int debugFlag;
        bool debugSwitch;
        const char* ini; // null: no options.ini
        bool tried;
    } cases[] = {
        {1, false, nullptr, false},
        {0, true, nullptr, false},
        {0, true, "[DEFAULT]\nNewDebugger=1\n", true},
        {0, true, "[DEFAULT]\ndebugIP=127.0.0.1:6510\n", true},
        {0, false, "[DEFAULT]\nNewDebugger=0\n", true},
    };
    for (const Case& c : cases)
    {
        CPackageWriter w;
        w.debugFlag = c.debugFlag;
        ASSERT_TRUE(w.WriteFile(game));
        // The rows share one folder, so the file of the row before must go first.
        std::filesystem::remove(dir + "/options.ini");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the runner starts.
        if (c.ini != nullptr) std::ofstream(dir + "/options.ini") << c.ini;
        // "-debug" only counts before a game is named.
        std::vector<std::string> args;
        if (c.debugSwitch) args.push_back("-debug");
        args.push_back("-game");
        args.push_back(game);
        RunnerResult r = RunRunner(args, "Entering main loop.", 0);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        // Compares both ways: the line must be there when tried is set and missing when it is not.
        EXPECT_EQ(r.out.find("Start debug server\n") != std::string::npos, c.tried)
            << c.debugFlag << " " << c.debugSwitch << " " << (c.ini ? c.ini : "-");
    }
}

TEST_F(StartUp, BadGameFilesGiveTheirMessageAndFail)
{
    CPackageWriter w;
    // The damaged files below are made from this one valid package, so each has a single thing
    // wrong.
    std::vector<uint8_t> good = w.Build();

    // The header still gives the full size, which no longer fits half the file.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<uint8_t> wrongSize = good;
    // Flips the lowest bit of the container size, which starts at byte 4 with its low byte first,
    // so it is off by one.
    wrongSize[4] ^= 0x01;
    // The file begins with 8 bytes of container header and the first chunk's 4-letter name, which
    // puts that chunk's size at byte 12. Three bytes of 0xff make it at least 16,777,215, far more
    // than the package holds.
    std::vector<uint8_t> chunkPastEnd = good;
    chunkPastEnd[12] = 0xff; // GEN8's size
    chunkPastEnd[13] = 0xff;
    chunkPastEnd[14] = 0xff;
    // The container size has to stay the file's length less its 8-byte header. Otherwise the
    // container check would fail first and the chunk check would not be reached.
    chunkPastEnd[4] = static_cast<uint8_t>((good.size() - 8) & 0xff);
    // Three bytes do not even fill the container's 4-letter tag.
    std::vector<uint8_t> tiny = {'F', 'O', 'R'};

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"truncated", truncated, "its container size is"},
        {"wrong container size", wrongSize, "its container size is"},
        {"chunk past the end", chunkPastEnd, "runs past its end"},
        {"too short", tiny, "too short"},
    };
    for (const Case& c : cases)
    {
        WriteBytes(game, c.bytes);
        RunnerResult r = RunRunner({"-game", game});
        EXPECT_FALSE(r.timedOut) << c.name;
        // A bad file must end in an orderly failure with exit code 1, not in a crash.
        EXPECT_EQ(r.signal, 0) << c.name;
        EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find("Entering main loop."), std::string::npos) << c.name;
    }
}

TEST_F(StartUp, MissingGameFileSaysItCannotFindIt)
{
    RunnerResult r = RunRunner({"-game", dir + "/nothing.win"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Unable to find game!!: " + dir + "/nothing.win"), std::string::npos) << r.out;
}

TEST_F(StartUp, UnknownChunkStopsBeforeTheGameStarts)
{
    CPackageWriter w;
    // Goes in as the second chunk, so that known chunks follow it.
    w.chunks.insert(w.chunks.begin() + 1, "ZZZZ");
    ASSERT_TRUE(w.WriteFile(game));
    RunnerResult r = RunRunner({"-game", game});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // The number is the name read as an integer: each Z is 0x5A, and 0x5A5A5A5A is 1515870810.
    // AUDO still appears after it, so the remaining chunks are walked before the load is given up.
    ExpectLinesInOrder(r.out, {"Process Chunk: ZZZZ   4\n", "unknown Chunk ZZZZ:1515870810\n",
                               "Process Chunk: AUDO   4\n", "Failed to load the game\n"});
    EXPECT_EQ(r.out.find("PrepareGame()"), std::string::npos);
}

TEST_F(StartUp, FailedGraphicsEndsTheStartWithItsMessage)
{
    CPackageWriter w;
    ASSERT_TRUE(w.WriteFile(game));
    // The dummy video driver has no OpenGL: the window or its context cannot be made.
    std::string saved = std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The child takes its video driver from this process's environment, so the change must be in
    // place now and is undone right after.
    RunnerResult r = RunRunner({"-game", game});
    // If no driver was set before, the tests that follow in this process get "offscreen".
    setenv("SDL_VIDEODRIVER", saved.empty() ? "offscreen" : saved.c_str(), 1);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    ExpectLinesInOrder(r.out, {"Init Graphics\n", "GR_D3D_Init()\n", "Unable to start the graphics"});
    EXPECT_EQ(r.out.find("IO Init"), std::string::npos);
}

TEST_F(StartUp, DebugOutputAlsoGoesToTheNamedFile)
{
    CPackageWriter w;
    ASSERT_TRUE(w.WriteFile(game));
    std::string logFile = dir + "/debug.log";
    // The switch and its file name come before "-game", as the other switch in these tests does.
    RunnerResult r = RunRunner({"-debugoutput", logFile, "-game", game}, "Entering main loop.", 0);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::ifstream in(logFile);
    // The runner has exited, so the file is complete. The extra parentheses keep the line from
    // being read as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectLinesInOrder(text, {"RunnerLoadGame: " + game + "\n", "Get Resolution\n", "Entering main loop.\n"});
}

TEST_F(StartUp, ByteCodePackageWalksItsTablesInFileOrder)
{
    CPackageWriter w;
    // Makes the package carry compiled code instead of source text, which adds the CODE, VARI and
    // FUNC chunks expected below.
    w.byteCode = true;
    // push.v self.score; popz.v; with the variable's chain through the first word.
    w.code = {{"c", {0xC0500000u, 0, 0x9F500000u}, {{"score", 0, 4}}, {}}};
    ASSERT_TRUE(w.WriteFile(game));
    RunnerResult r = RunRunner({"-game", game}, "Entering main loop.", 0);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The code and variable tables are read before the window is made, while the chunks themselves
    // are walked after it. The one variable takes 12 bytes in VARI, and FUNC is empty as no
    // function is called.
    ExpectLinesInOrder(r.out,
                       {"Get Header Information\n", "InitKWLFunctions\n", "Fini\n", "Code_Load()\n",
                        "VARI_Load()\n", "ID_STRG\n", "Create Window\n", "Process Chunk: CODE   ",
                        "Process Chunk: VARI   12\n", "Process Chunk: FUNC   0\n", "Entering main loop.\n"});
}

TEST_F(StartUp, SideFilesBesideTheGameAreReadBeforeIt)
{
    CPackageWriter w;
    ASSERT_TRUE(w.WriteFile(game));
    // The address and the port are given as one value, and the expected line shows them split at
    // the colon.
    std::ofstream(dir + "/options.ini") << "[DEFAULT]\ndebugIP=10.0.0.2:6511\n";
    // A side file with one empty DBGI table.
    WriteBytes(dir + "/data.qbdebug",
               {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'D', 'B', 'G', 'I', 4, 0, 0, 0, 0, 0, 0, 0});
    RunnerResult r = RunRunner({"-game", game}, "Entering main loop.", 0);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // In the side file the container size 12 is 8 bytes of chunk header and 4 of content, and
    // those 4 are the size printed for DBGI. Both side files must show up before the game itself
    // is read.
    ExpectLinesInOrder(r.out, {"Checking if INIFile " + dir + "/options.ini Exists\n",
                               "debugIP=10.0.0.2 Port=6511\n", "Process Chunk: DBGI   4\n",
                               "Reading File " + game + "\n", "Entering main loop.\n"});
    EXPECT_EQ(r.out.find("!!!!No INI File"), std::string::npos);
}

TEST_F(StartUp, AtNamedFilesOfTheGameFolderAreSortedBeforeTheGameStarts)
{
    CPackageWriter w;
    ASSERT_TRUE(w.WriteFile(game));
    std::ofstream(dir + "/levels@one.txt") << "1";
    // A name that starts with a dot must stay as it is, even with an @ in it.
    std::ofstream(dir + "/.hidden@two.txt") << "2";
    RunnerResult r = RunRunner({"-game", game}, "Entering main loop.", 0);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/levels/one.txt"));
    // The file is moved, not copied, so the old name must be gone.
    EXPECT_FALSE(std::filesystem::exists(dir + "/levels@one.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/.hidden@two.txt"));
}
