/*
 * Checks path arithmetic, file writing, reading, deletion and searching, save folders and program
 * arguments against the real system. Path and name rules run as tables of cases, while file tests
 * work in a fresh ScratchFolder and often count its entries to show that no temporary copy stays
 * behind. Some tests change process-wide state such as the file-size limit or HOME, and one forks
 * so that giving up root cannot affect the tests after it.
 */
#include "host/HostFiles.h"
#include "host/HostFolders.h"
#include "host/HostProcess.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(HostPath, FullFoldsDotsAndRepeatedSeparators)
{
    // A relative path is put after the base and then folded: ../a under /g/h becomes /g/h/../a and
    // so /g/a. Going up past the root stays at the root, an absolute path ignores the base, and an
    // empty path gives the base itself.
    struct Case
    {
        const char* path;
        const char* base;
        const char* full;
    } cases[] = {
        {"x/y.txt", "/g", "/g/x/y.txt"}, {"./x//y/", "/g", "/g/x/y"},       {"../a", "/g/h", "/g/a"},
        {"../../../a", "/g", "/a"},      {"/abs/./b/../c", "/g", "/abs/c"}, {"", "/g", "/g"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostPath_Full(c.path, c.base), c.full) << c.path;
    EXPECT_EQ(HostPath_FromGame("a\\b\\c.txt"), "a/b/c.txt");
}

TEST(HostPath, WithinComparesWholeComponents)
{
    // A shared run of characters is not enough: /tmpx starts with /tmp, but its first component
    // differs. A folder counts as within itself, with or without a closing separator.
    struct Case
    {
        const char* path;
        const char* dir;
        bool within;
    } cases[] = {
        {"/tmp/a", "/tmp", true},      {"/tmp", "/tmp/", true}, {"/tmpx/a", "/tmp", false},
        {"/tmpx", "/tmp", false},      {"/a/b", "/", true},     {"/tm", "/tmp", false},
        {"/tmp/a", "/tmp/a/b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostPath_IsWithin(c.path, c.dir), c.within) << c.path << " in " << c.dir;
    // The third argument makes the comparison ignore case.
    EXPECT_TRUE(HostPath_IsWithin("/TMP/a", "/tmp", true));
    EXPECT_FALSE(HostPath_IsWithin("/TMP/a", "/tmp", false));
    EXPECT_EQ(HostPath_RestAfter("/tmp/a/b", "/tmp/"), "a/b");
    EXPECT_EQ(HostPath_RestAfter("/tmp", "/tmp"), "");
    EXPECT_EQ(HostPath_Join("/s/", "/a"), "/s/a");
}

TEST(HostFile, AtomicWriteReplacesOnlyWithAWholeFile)
{
    ScratchFolder dir;
    std::string path = dir.Write("f.bin", "old");
    ASSERT_TRUE(HostFile_WriteAtomic(path, "new!", 4));
    EXPECT_EQ(ScratchFolder::Read(path), "new!");

    // A folder that is not there, or a folder in the file's place: failure, nothing left behind.
    EXPECT_FALSE(HostFile_WriteAtomic(dir / "missing/f.bin", "x", 1));
    mkdir((dir / "d").c_str(), 0777);
    // A folder cannot be replaced by a file, so this fails at a later step than the missing folder
    // does.
    EXPECT_FALSE(HostFile_WriteAtomic(dir / "d", "x", 1));
    int entries = 0;
    HostFile_Find(dir.Path(), "*", [&](const std::string&, int) { entries++; });
    EXPECT_EQ(entries, 2); // f.bin and d, no half-written leftovers
}

// A write that stops part-way (the disk full, a quota): the old file stays whole and the
// half-written copy goes. A file-size limit makes the write fail for root as well.
TEST(HostFile, AtomicWriteThatFailsPartWayKeepsTheOldFile)
{
    ScratchFolder dir;
    std::string path = dir.Write("f.bin", "old");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again without privileges.
    rlimit small = saved;
    small.rlim_cur = 2;
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that the code under test can handle.
    void (*savedSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Six bytes against a limit of two, so the write cannot complete. The result is kept and
    // checked only after the limit is back, because the limit also covers whatever the test
    // framework writes to files.
    const bool written = HostFile_WriteAtomic(path, "longer", 6);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(written);
    EXPECT_EQ(ScratchFolder::Read(path), "old");
    int entries = 0;
    HostFile_Find(dir.Path(), "*", [&](const std::string&, int) { entries++; });
    EXPECT_EQ(entries, 1);
}

// The write runs in a child process, which first gives up root (root writes into any
// folder, so CI, which runs as root, would otherwise never see the refusal); the exit
// status says what the child found.
enum ReadOnlyWriteResult
{
    eReadOnly_Refused = 0,
    eReadOnly_Written = 1,
    // This result and the next mean that the conditions for the test were not met, so they are
    // told apart from a write that wrongly succeeded.
    eReadOnly_CannotDropRoot = 2,
    eReadOnly_FolderWritable = 3,
};

TEST(HostFile, AtomicWriteIntoAReadOnlyFolderFails)
{
    ScratchFolder dir;
    std::string path = dir.Write("f.bin", "old");
    // Readable and searchable by everyone, writable by nobody, so the child reaches the file.
    chmod(path.c_str(), 0644);
    chmod(dir.Path().c_str(), 0555);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The groups go before the user, since a process that has given up root may no longer
        // change them. Without root to begin with, the first condition skips all three calls.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(eReadOnly_CannotDropRoot);
        // access() asks for the real user id, which setuid() changes together with the effective
        // one when root calls it.
        if (access(path.c_str(), R_OK) != 0 || access(dir.Path().c_str(), W_OK) == 0)
            _exit(eReadOnly_FolderWritable);
        // _exit skips destructors and exit handlers, so the child neither runs the parent's
        // clean-up of the scratch folder nor goes on with the remaining tests.
        _exit(HostFile_WriteAtomic(path, "zz", 2) ? eReadOnly_Written : eReadOnly_Refused);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Write permission returns before the assertions that can leave the test early, because
    // without it an ordinary user cannot remove the folder's contents.
    chmod(dir.Path().c_str(), 0700);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with status " << status;
    EXPECT_NE(WEXITSTATUS(status), eReadOnly_CannotDropRoot) << "the child could not give up root";
    EXPECT_NE(WEXITSTATUS(status), eReadOnly_FolderWritable)
        << "the child could write the folder or not read the file";
    EXPECT_EQ(WEXITSTATUS(status), eReadOnly_Refused);
    EXPECT_EQ(ScratchFolder::Read(path), "old");
}

TEST(HostFile, ReadAllStopsAtItsLimit)
{
    ScratchFolder dir;
    std::string path = dir.Write("f.bin", "abcd");
    std::vector<uint8_t> bytes;
    // The limit is inclusive: four bytes pass a limit of 4 and fail a limit of 3.
    EXPECT_TRUE(HostFile_ReadAll(path, bytes, 4));
    EXPECT_EQ(bytes.size(), 4u);
    EXPECT_FALSE(HostFile_ReadAll(path, bytes, 3));

    // Sparse, so a size far beyond the limit costs neither disk nor time unless it is read.
    std::string big = dir.Write("big.bin", "");
    // Makes the file 8 GiB long. The cast comes before the shift, as shifting a plain int by 33 is
    // undefined.
    ASSERT_EQ(truncate(big.c_str(), (off_t)1 << 33), 0);
    EXPECT_FALSE(HostFile_ReadAll(big, bytes, 1 << 20));
}

TEST(HostFile, DeleteTreeRemovesLinksButNotWhatTheyPointAt)
{
    ScratchFolder dir;
    std::string keep = dir.Write("outside/keep.txt", "k");
    dir.Write("tree/a/b.txt", "b");
    dir.Write("tree/c.txt", "c");
    // The link sits inside the tree, so a deletion that followed it would take keep.txt with it.
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/a/link").c_str()), 0);
    // Removing a file needs write permission on its folder, not on the file, so a read-only file
    // must not stop the deletion.
    chmod((dir / "tree/c.txt").c_str(), 0444);

    // The tree's own path being a link is refused.
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "alias").c_str()), 0);
    EXPECT_FALSE(HostFile_DeleteTree(dir / "alias"));
    EXPECT_TRUE(HostFile_IsRegular(keep));

    EXPECT_TRUE(HostFile_DeleteTree(dir / "tree"));
    EXPECT_FALSE(HostFile_IsDirectory(dir / "tree"));
    EXPECT_TRUE(HostFile_IsRegular(keep));
}

TEST(HostFile, TextStreamsWriteCrLfAndReadItBackAsLf)
{
    ScratchFolder dir;
    CHostFile f;
    // The last argument selects text mode, which turns each LF into CR LF: the four characters
    // written become six bytes.
    ASSERT_TRUE(f.Open(dir / "t.txt", "w", true));
    EXPECT_TRUE(f.WriteText("a\nb\n"));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ScratchFolder::Read(dir / "t.txt"), "a\r\nb\r\n");

    ASSERT_TRUE(f.Open(dir / "t.txt", "r", true));
    std::string back;
    // The result stays an int until it is checked, because a negative value marks the end and a
    // char could not tell that from a byte of 0xFF.
    for (int c; (c = f.ReadByte()) >= 0;)
        back += (char)c;
    EXPECT_EQ(back, "a\nb\n");
    // The stream is still open from the text-mode read, and opening it again must succeed. Without
    // text mode the size and the bytes are those on disk, carriage returns included.
    ASSERT_TRUE(f.Open(dir / "t.txt", "r", false));
    EXPECT_EQ(f.Size(), 6);
    EXPECT_EQ(f.ReadByte(), 'a');
    EXPECT_EQ(f.ReadByte(), '\r');
}

TEST(HostFile, ReplacingStreamsTakeTheOldFilesPlaceOnlyAtClose)
{
    ScratchFolder dir;
    std::string path = dir.Write("save.txt", "old");
    CHostFile f;
    ASSERT_TRUE(f.Open(path, "w", true));
    EXPECT_TRUE(f.WriteText("new\n"));
    EXPECT_TRUE(f.Flush());
    // Even flushed text is not visible under the file's name before Close, so a reader finds the
    // old contents whole.
    EXPECT_EQ(ScratchFolder::Read(path), "old");
    // The size is that of the new text, "new" with CR LF, and not the three bytes of the old file.
    EXPECT_EQ(f.Size(), 5);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ScratchFolder::Read(path), "new\r\n");
    int entries = 0;
    HostFile_Find(dir.Path(), "*", [&](const std::string&, int) { entries++; });
    EXPECT_EQ(entries, 1);

    ASSERT_TRUE(f.Open(path, "a", true)); // appending keeps writing in place
    EXPECT_TRUE(f.WriteText("more"));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(ScratchFolder::Read(path), "new\r\nmore");
}

TEST(HostFile, FindMatchesWildcardsWithoutCase)
{
    ScratchFolder dir;
    dir.Write("A.TXT", "");
    dir.Write("b.txt", "");
    dir.Write("c.dat", "");
    dir.Write("sub/x", "");
    std::vector<std::string> names;
    HostFile_Find(dir.Path(), "*.txt",
                  [&](const std::string& n, int a)
                  {
                      names.push_back(n);
                      // Masked, since an entry may carry other attribute bits too.
                      EXPECT_EQ(a & HOST_ATTR_ARCHIVE, HOST_ATTR_ARCHIVE);
                  });
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "b.txt"}));
    int all = 0, folders = 0;
    // This pattern also matches names without a dot: the three files and the folder sub make four.
    // The search does not go down into sub, or x would be a fifth.
    HostFile_Find(dir.Path(), "*.*",
                  [&](const std::string&, int a)
                  {
                      all++;
                      folders += (a & HOST_ATTR_DIRECTORY) != 0;
                  });
    EXPECT_EQ(all, 4);
    EXPECT_EQ(folders, 1);

    dir.Write("slot[1].sav", "");
    dir.Write("slot1.sav", "");
    names.clear();
    // As a character class, [1] would match slot1.sav instead.
    HostFile_Find(dir.Path(), "slot[1]*", [&](const std::string& n, int) { names.push_back(n); });
    EXPECT_EQ(names, (std::vector<std::string>{"slot[1].sav"})); // brackets are no wildcard
}

TEST(HostFolders, SaveDirectoryFollowsXdgAndSanitisesTheName)
{
    struct Case
    {
        // Separators become underscores and leading dots are dropped: ../../etc turns into
        // .._.._etc and then _.._etc. A name with nothing left, such as one made of dots alone,
        // becomes "game".
        const char* name;
        const char* component;
    } cases[] = {
        {"My Game", "My Game"}, {"../../etc", "_.._etc"}, {"a/b\\c", "a_b_c"},
        {"", "game"},           {"..", "game"},           {".hidden", "hidden"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostFolders_SanitiseComponent(c.name), c.component) << c.name;

    // Copied into strings, because the pointer getenv returns may not outlive a later setenv.
    std::string oldData = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/d/data", 1);
    // A relative path is not accepted here, so the configuration folder falls back to .config
    // under HOME.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(HostFolders_SaveDirectory("Game", false), "/d/data/Game/");
    EXPECT_EQ(HostFolders_SaveDirectory("Game", true), "/h/.config/Game/");
    // With the variable gone, the data folder falls back to .local/share under HOME.
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(HostFolders_SaveDirectory("Game", false), "/h/.local/share/Game/");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", oldHome.c_str(), 1);
    if (!oldData.empty()) setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

TEST(HostProcess, ArgumentsAreSplitIntoAVectorNotGivenToAShell)
{
    // Blanks separate arguments and a run of them counts once. Double quotes keep blanks together
    // and are themselves removed, a backslash keeps a quote as text, and a semicolon is an
    // ordinary character.
    struct Case
    {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\"one arg\" x", {"one arg", "x"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"a;touch x", {"a;touch", "x"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostProcess_SplitArguments(c.text), c.args) << c.text;

    ScratchFolder dir;
    // A shell would run the second command; an argument vector hands it to echo as text.
    EXPECT_TRUE(HostProcess_Start("echo", HostProcess_SplitArguments("hi;touch injected"), dir.Path(), true,
                                  nullptr));
    // The scratch folder is passed as the program's folder, so a touch run by a shell would have
    // left its file here.
    EXPECT_FALSE(HostFile_IsRegular(dir / "injected"));
    EXPECT_FALSE(HostProcess_Start(dir / "no-such-program", {}, "", true, nullptr));
}
