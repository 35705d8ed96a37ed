/*
 * Exercises the sleeping clock, the path and message-text helpers, the temporary folder and the
 * running of programs against the real clock, file system and shell. The message pump and TMPDIR
 * belong to the whole process, so the tests that set them reset them at their end. Files are made
 * under a ScratchFolder.
 */
#include "data/file/FilePaths.h"
#include "base/StringUtil.h"
#include "host/Clock.h"
#include "host/HostFiles.h"

#include "host/HostProcess.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

TEST(Clock, ShortSleepsSpinAndLongOnesGiveTheThreadAway)
{
    InitTimeMicros();
    int64_t sleeps = Clock_ThreadSleepCount();
    int64_t t0 = GetTimeMicros();
    PreciseSleep(1500);
    int64_t t1 = GetTimeMicros();
    EXPECT_GE(t1 - t0, 1500);
    EXPECT_EQ(Clock_ThreadSleepCount(), sleeps); // below 2 ms only spins

    // A lambda without captures can still reach a static, and only such a lambda converts to a
    // plain function pointer. It is zeroed apart from its declaration because a static keeps its
    // value when the test is repeated in one process.
    static int pumped;
    pumped = 0;
    Clock_SetMessagePump([] { pumped++; });
    PreciseSleep(3000);
    Clock_SetMessagePump(nullptr);
    EXPECT_GE(GetTimeMicros() - t1, 3000);
    // Counted from before the first sleep, so the 3 ms sleep gives the thread away exactly once.
    EXPECT_EQ(Clock_ThreadSleepCount(), sleeps + 1);
    EXPECT_GT(pumped, 0);

    int64_t before = GetTimeMicros();
    PreciseSleep(0);
    PreciseSleep(-5);
    EXPECT_GE(GetTimeMicros(), before);
}

TEST(FileM, NameHelpers)
{
    // Both separators split a path. The dot in /x.d/noext belongs to a folder, so it gives no
    // extension, and a lone root separator gives an empty directory.
    struct Case
    {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
        const char* drive;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a", "b.txt", ".txt", "C:"},
        {"a/b/c.txt", "a/b", "c.txt", ".txt", ""},
        {"name.txt", "", "name.txt", ".txt", ""},
        {"/x.d/noext", "/x.d", "noext", "", ""},
        {"\\f", "", "f", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FileM_GetDirectory(c.path), c.dir) << c.path;
        EXPECT_EQ(FileM_GetName(c.path), c.name) << c.path;
        EXPECT_EQ(FileM_GetExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(FileM_GetDrive(c.path), c.drive) << c.path;
    }
}

TEST(FileM, ConvertMessageText)
{
    struct Case
    {
        const char* in;
        const char* out;
        // Counts characters, not bytes: the two-byte é and the converted # make 2.
        int count;
    } cases[] = {
        {"a#b", "a\rb", 3}, {"a\\#b", "a#b", 3}, {"##", "\r\r", 2}, {"\xc3\xa9#", "\xc3\xa9\r", 2},
        {"", "", 0},
    };
    for (const Case& c : cases)
    {
        // The conversion works in place, so each case is copied into writable memory.
        char buf[32];
        strcpy(buf, c.in);
        EXPECT_EQ(ConvertMessageText(buf), c.count) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(FileM, TemporaryFolderIsPrivateAndRemovedAtShutDown)
{
    ScratchFolder base;
    std::string old = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", base.Path().c_str(), 1);
    FileM_StartUp();
    std::string temp = FileM_GetTempDirectory();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.rfind(base.Path() + "/kw_ttt_", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A nested file makes shutdown remove a filled tree. Cutting off the base path and its slash
    // leaves the path relative to the scratch folder.
    base.Write(temp.substr(base.Path().size() + 1) + "/sub/f", "x");
    FileM_ShutDown();
    EXPECT_FALSE(FileM_DirectoryExists(temp.c_str()));
    EXPECT_EQ(FileM_GetTempDirectory(), "");
    if (old.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", old.c_str(), 1);
}

TEST(FileM, CreateDirectoryNeedsAFullPath)
{
    ScratchFolder dir;
    EXPECT_TRUE(FileM_CreateDirectory((dir / "a\\b\\c\\").c_str()));
    EXPECT_TRUE(FileM_DirectoryExists((dir / "a/b/c").c_str()));
    EXPECT_FALSE(FileM_CreateDirectory("relative"));
    EXPECT_FALSE(FileM_CreateDirectory(""));
    // Only the folders are made; the last component is taken as the file's name.
    EXPECT_TRUE(CreateDirectoriesForFile((dir / "x/y/file.txt").c_str()));
    EXPECT_TRUE(FileM_DirectoryExists((dir / "x/y").c_str()));
    EXPECT_FALSE(FileM_FileExists((dir / "x/y").c_str()));
}

TEST(FileM, ExecuteProgramWaitsForTheProgramWhenAsked)
{
    ScratchFolder dir;
    std::string marker = dir / "done";
    // The marker appears only after the delay, so finding it straight after the call shows that
    // the call waited.
    std::string args = "-c \"sleep 0.2; touch '" + marker + "'\"";
    ASSERT_TRUE(ExecuteProgram("/bin/sh", args.c_str(), dir.Path().c_str(), true));
    EXPECT_TRUE(FileM_FileExists(marker.c_str()));
    EXPECT_FALSE(ExecuteProgram(nullptr, "", "", false));
}
