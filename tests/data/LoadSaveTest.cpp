/*
 * Checks how a file name given by a game turns into a real path: writes land in the save area,
 * bundle reads in the program folder, and a refused name gives an empty text. The fixture points
 * all the folders into one scratch root, and the tests write that root as "R" both in names and in
 * expected results. Folder settings and allow lists are shared by the whole process, so each test
 * starts from cleared ones and puts them back afterwards. The last test goes on to the helpers
 * that read and write whole files through these paths.
 */
#include "data/file/FilePaths.h"
#include "data/file/LoadSave.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <unistd.h>

// The current folder is <root>/g, the save area <root>/u/p/, the program folder <root>/game/.
class SaveAreaTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char buf[PATH_MAX];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldCwd = buf;
        // Writing a placeholder file brings the folder g into being, which the chdir on the next
        // line needs.
        root.Write("g/.keep", "");
        ASSERT_EQ(chdir((root / "g").c_str()), 0);
        LoadSave_SetSaveDirectory((root / "u/p/").c_str());
        LoadSave_SetProgramDirectory((root / "game").c_str());
        LoadSave_SetWorkingDirectory(nullptr);
        LoadSave_ClearAllowLists();
    }
    // Leaves the scratch folder before the members are destroyed, and resets the shared settings
    // so that later tests do not resolve names against a folder that is gone.
    void TearDown() override
    {
        LoadSave_ClearAllowLists();
        LoadSave_SetSaveDirectory(nullptr);
        LoadSave_SetProgramDirectory(nullptr);
        LoadSave_SetWorkingDirectory(nullptr);
        ASSERT_EQ(chdir(oldCwd.c_str()), 0);
    }
    // The resolved name with <root> shown as "R", and what the debug console printed.
    std::string Save(const std::string& name, std::string* printed = nullptr)
    {
        // The capture has to exist before the name is resolved, because the messages are printed
        // during that call.
        CConsoleCapture capture(DebugConsole);
        std::string r = Short(LoadSave_SavePath(Expand(name).c_str()));
        if (printed) *printed = Short(capture.Text());
        return r;
    }
    std::string Bundle(const std::string& name) { return Short(LoadSave_BundlePath(Expand(name).c_str())); }
    // Turns "R/" into the real root wherever it occurs, so a test name must not contain "R/" for
    // another purpose. With a root of /tmp/xR, "R/a" becomes "/tmp/xR/a", and the search resumes
    // after the inserted "/tmp/xR"; from the start it would match that R again and never end.
    std::string Expand(std::string s)
    {
        // Search on after each insertion: the inserted folder name may itself end in 'R'.
        for (size_t p = 0; (p = s.find("R/", p)) != std::string::npos; p += root.Path().size())
            s.replace(p, 1, root.Path());
        return s;
    }
    std::string Short(std::string s)
    {
        for (size_t p; (p = s.find(root.Path())) != std::string::npos;)
            s.replace(p, root.Path().size(), "R");
        return s;
    }
    ScratchFolder root;
    std::string oldCwd;
};

TEST_F(SaveAreaTest, WriteResolution)
{
    // An empty result means refused. "R/g/a.txt" lies in the current folder, so that prefix is
    // dropped and the rest is placed in the save area. Dots are resolved before the folder is
    // judged, and a folder matches only up to a separator: R/u/px begins with the letters of R/u/p
    // but is a different folder.
    struct Case
    {
        const char* name;
        const char* result;
    } cases[] = {
        {"x/y.txt", "R/u/p/x/y.txt"},
        {"x\\y.txt", "R/u/p/x/y.txt"},
        {"R/g/a.txt", "R/u/p/a.txt"},
        {"R/u/p/a.txt", "R/u/p/a.txt"}, // already in the save area
        {"R/u/p/../p/b.txt", "R/u/p/b.txt"},
        {"R/g2/a.txt", ""}, // a sibling of the current folder is not inside it
        {"../escape.txt", ""},
        {"R/elsewhere/a.txt", ""},
        {"R/u/px/a.txt", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Save(c.name), c.result) << c.name;

    std::string printed;
    Save("R/elsewhere/a.txt", &printed);
    EXPECT_EQ(printed, "Error! not allowing save with filename 'R/elsewhere/a.txt'\n");
    Save("a.txt", &printed);
    EXPECT_EQ(printed, "");
}

TEST_F(SaveAreaTest, AllowListsAdmitPickedNames)
{
    std::string printed;
    LoadSave_AllowWrite(Expand("R/elsewhere/Picked.txt").c_str());
    EXPECT_EQ(Save("R/elsewhere/Picked.txt", &printed), "R/elsewhere/Picked.txt");
    EXPECT_EQ(printed, "");
    // The result keeps the caller's spelling, not that of the list entry.
    EXPECT_EQ(Save("R/elsewhere/picked.TXT"), "R/elsewhere/picked.TXT"); // letter case ignored
    EXPECT_EQ(Save("R/elsewhere/other.txt"), "");

    // Allowed and in a known folder: redirected, with the warning.
    LoadSave_AllowWrite(Expand("R/g/w.txt").c_str());
    // The relative name stands for R/g/w.txt, the entry just allowed. Being listed does not exempt
    // it from redirection; it only adds the warning, which the plain "a.txt" of the previous test
    // did not get.
    EXPECT_EQ(Save("w.txt", &printed), "R/u/p/w.txt");
    EXPECT_EQ(printed, "Warning! Save location - redirected to: 'R/u/p/w.txt'\n");

    // A read entry admits exactly its own name.
    LoadSave_AllowRead(Expand("R/elsewhere/f.txt").c_str());
    EXPECT_EQ(Bundle("R/elsewhere/f.txt"), "R/elsewhere/f.txt");
    EXPECT_EQ(Bundle("R/elsewhere/F.TXT"), "R/elsewhere/F.TXT");
    // An entry stands for a file, not for a folder, so a name below it is refused.
    EXPECT_EQ(Bundle("R/elsewhere/f.txt/x"), "");
    EXPECT_EQ(Bundle("R/elsewhere/g.txt"), "");
}

TEST_F(SaveAreaTest, FoldersBelowWhichWritingIsAllowed)
{
    ScratchFolder tmp;
    std::string oldTmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    // Set before FileM_StartUp so that the temp folder comes from the scratch folder and not from
    // the machine's real one.
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    FileM_StartUp();
    std::string temp = FileM_GetTempDirectory();

    // Only folders in the temp folder or the save area can be opened up in this test. A refused
    // call adds nothing, so the write below it stays refused.
    EXPECT_FALSE(LoadSave_AllowWriteBelow(Expand("R/elsewhere").c_str()));
    EXPECT_EQ(Save("R/elsewhere/a.txt"), "");
    // If the temp folder is /t/run, this reads /t/runx/.., which starts with the same letters yet
    // resolves to /t.
    EXPECT_FALSE(LoadSave_AllowWriteBelow((temp + "x/..").c_str())); // resolves beside it
    EXPECT_TRUE(LoadSave_AllowWriteBelow((temp + "/Slots").c_str()));
    // SavePath is called directly because these names lie outside the fixture's root. The path
    // comes back unredirected, and letter case is ignored here as well.
    EXPECT_EQ(LoadSave_SavePath((temp + "/slots/1.sav").c_str()), temp + "/slots/1.sav");
    EXPECT_EQ(LoadSave_SavePath((temp + "/Slotsx/1.sav").c_str()), "");
    EXPECT_TRUE(LoadSave_AllowWriteBelow(Expand("R/u/p/sub").c_str()));

    // Shut down while the scratch folder and its TMPDIR are still in place. An unset and an empty
    // TMPDIR both read as empty above, and both end up unset.
    FileM_ShutDown();
    if (oldTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.c_str(), 1);
}

TEST_F(SaveAreaTest, SaveAreaBelowTheCurrentFolderIsNotRerooted)
{
    // The save area now lies inside the current folder, so R/u/p/a.txt belongs to both. Treating
    // it as a current-folder name would give R/u/p/u/p/a.txt; the save area has to win.
    ASSERT_EQ(chdir(root.Path().c_str()), 0);
    EXPECT_EQ(Save("R/u/p/a.txt"), "R/u/p/a.txt");
    EXPECT_EQ(Save("u/p/a.txt"), "R/u/p/a.txt");
    EXPECT_EQ(Save("b.txt"), "R/u/p/b.txt");
}

TEST_F(SaveAreaTest, WorkingDirectoryMapsIntoBothFolders)
{
    // One prefix leads to two places: the part after R/work goes to the save area for writing and
    // to the program folder for reading.
    LoadSave_SetWorkingDirectory(Expand("R/work/").c_str());
    EXPECT_EQ(Save("R/work/s/a.txt"), "R/u/p/s/a.txt");
    EXPECT_EQ(Bundle("R/work/s/a.txt"), "R/game/s/a.txt");
    EXPECT_EQ(Bundle("R/workx/a.txt"), "");
}

TEST_F(SaveAreaTest, BundleResolution)
{
    struct Case
    {
        const char* name;
        const char* result;
    } cases[] = {
        {"a.txt", "R/game/a.txt"}, {"d\\a.txt", "R/game/d/a.txt"}, {"R/game/a.txt", "R/game/a.txt"},
        {"R/gamex/a.txt", ""},     {"../../etc/passwd", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bundle(c.name), c.result) << c.name;

    // A path that does not fit is refused and leaves an empty string, since a cut path could name
    // some other file.
    char small[8];
    EXPECT_FALSE(LoadSave_GetBundlePath(small, sizeof small, "a.txt")); // does not fit: refused
    EXPECT_STREQ(small, "");
    std::string longName(3000, 'n');
    EXPECT_EQ(LoadSave_SavePath(longName.c_str()), "");
}

TEST_F(SaveAreaTest, WholeFileHelpers)
{
    int size = -1;
    EXPECT_EQ(LoadSave_ReadSaveFile("missing.txt", &size), nullptr);
    EXPECT_EQ(LoadSave_SaveFileSize("missing.txt"), -1);

    root.Write("game/empty.txt", "");
    uint8_t* block = LoadSave_ReadBundleFile("empty.txt", &size);
    // An empty file gives a real block holding just the closing zero, so a null block can be taken
    // as failure. The caller frees the block.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(block[0], 0);
    MEM_FREE(block);

    // Missing folders on the way are created, unlike with _WriteFile below.
    EXPECT_TRUE(LoadSave_WriteSaveFile("deep/er/f.bin", "abc", 3));
    EXPECT_EQ(ScratchFolder::Read(root / "u/p/deep/er/f.bin"), "abc");
    EXPECT_TRUE(LoadSave_SaveFileExists("deep/er/f.bin"));
    EXPECT_FALSE(LoadSave_BundleFileExists("deep/er/f.bin"));
    EXPECT_EQ(LoadSave_SaveFileSize("deep/er/f.bin"), 3);
    block = LoadSave_ReadSaveFile("deep/er/f.bin", &size);
    EXPECT_EQ(size, 3);
    // Reads one byte past the three of the file: the block ends in a zero that the size does not
    // count.
    EXPECT_EQ(std::string((char*)block, 4), std::string("abc\0", 4));
    MEM_FREE(block);

    // A file past the 32-bit sizes (sparse, so it costs no disk) is refused without being read.
    ASSERT_EQ(truncate(root.Write("game/big.bin", "").c_str(), (off_t)INT_MAX + 1), 0);
    // Reset to -1 so that the 0 below must come from the refused call.
    size = -1;
    EXPECT_EQ(LoadSave_ReadBundleFile("big.bin", &size), nullptr);
    EXPECT_EQ(size, 0);

    EXPECT_FALSE(LoadSave_WriteSaveFile(Expand("R/elsewhere/f.bin").c_str(), "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("deep", "x", 1)); // a folder is in the way
    // _WriteFile takes the path as it stands: it neither creates folders nor moves the file into
    // the save area.
    EXPECT_FALSE(_WriteFile((root / "nofolder/x").c_str(), "x", 1));
    EXPECT_TRUE(_WriteFile((root / "x").c_str(), "xy", 2));
}
