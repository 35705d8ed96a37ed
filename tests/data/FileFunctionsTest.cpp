/*
 * Calls the file, folder, ini, registry and program built-ins by name through CallBuiltin and
 * checks three things: the returned value, the bytes left on disk and the captured console
 * messages. Input is placed under prog/ or save/ of a scratch root, and Saved reads back what
 * reached the save area. Slot tables, the current ini and the registry store outlive a single
 * call, so the fixture resets the first two around each test and the registry test clears its own
 * store. InitFileFunctions comes before the first CallBuiltin, and the two tests without the
 * fixture call it themselves.
 */
#include "data/Registry.h"
#include "data/file/FileSlots.h"
#include "data/file/LoadSave.h"

#include "base/Console.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"
#include "support/ErrorReportText.h"
#include "support/FatalErrorCapture.h"
#include "support/GameFolders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <unistd.h>

class FileFunctionsTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { InitFileFunctions(); }
    void SetUp() override
    {
        RuntimeError_Reset();
        // The empty file makes save/ exist before a test starts. It also turns up as ".keep" in
        // the listings of FoldersAndSearching.
        root.Write("save/.keep", "");
        LoadSave_SetWorkingDirectory(nullptr);
        File_ResetTables();
    }
    void TearDown() override
    {
        RuntimeError_Reset();
        File_ResetTables();
        // A test may end with an ini still open, as IniBuiltins does after ini_open_from_string.
        // With none open the call just returns an empty text, so it can run after each test.
        CallBuiltin("ini_close", {});
    }
    std::string Saved(const std::string& name) { return ScratchFolder::Read(root / ("save/" + name)); }
    CGameFolders folders;
    // Refers into folders and so has to be declared after it, because members are initialised in
    // the order of declaration.
    ScratchFolder& root = folders.root;
};

TEST_F(FileFunctionsTest, TextWritesCarryCrLfAndReadBackLineByLine)
{
    double f = CallBuiltin("file_text_open_write", {"out.txt"}).Real();
    // Slot numbers start at 1 and a failed open gives -1, so this stops the test before a bad slot
    // is used.
    ASSERT_GE(f, 1);
    CallBuiltin("file_text_write_string", {f, "a"});
    CallBuiltin("file_text_writeln", {f});
    // A written real is followed by one blank, which is why the expected file ends in "1.5 " while
    // the string "a" has nothing after it.
    CallBuiltin("file_text_write_real", {f, 1.5});
    CallBuiltin("file_text_close", {f});
    EXPECT_EQ(Saved("out.txt"), "a\r\n1.5 ");

    root.Write("prog/in.txt", "x\r\ny");
    f = CallBuiltin("file_text_open_read", {"in.txt"}).Real();
    ASSERT_GE(f, 1);
    // Walks "x\r\ny" one call at a time. Reading a string stops before the line end, so eoln then
    // gives 1, and readln returns the "\r\n" it consumes. After "y" the slot is at the end, where
    // further reads give empty texts instead of failing.
    struct Step
    {
        const char* builtin;
        const char* text; // null: a number
        double number;
    } steps[] = {
        {"file_text_eoln", nullptr, 0},   {"file_text_read_string", "x", 0}, {"file_text_eoln", nullptr, 1},
        {"file_text_readln", "\r\n", 0},  {"file_text_read_string", "y", 0}, {"file_text_eof", nullptr, 1},
        {"file_text_read_string", "", 0}, {"file_text_readln", "", 0},
    };
    for (const Step& s : steps)
    {
        CResult r = CallBuiltin(s.builtin, {f});
        if (s.text)
            EXPECT_EQ(r.Text(), s.text) << s.builtin;
        else
            EXPECT_EQ(r.Real(), s.number) << s.builtin;
    }
    CallBuiltin("file_text_close", {f});

    // The literal is split because a hex escape takes in all hex digits that follow it, and
    // "\xBF1" would be read as one escape. The three mark bytes are skipped, "1.5e1" gives 15, and
    // the blank after the number stays for the next read.
    root.Write("prog/bom.txt", "\xEF\xBB\xBF"
                               "1.5e1 rest\n");
    f = CallBuiltin("file_text_open_read", {"bom.txt"}).Real();
    EXPECT_EQ(CallBuiltin("file_text_read_real", {f}).Real(), 15);
    EXPECT_EQ(CallBuiltin("file_text_read_string", {f}).Text(), " rest");
}

TEST_F(FileFunctionsTest, SlotLimitsAndMisuse)
{
    root.Write("prog/r.bin", "r");
    // Binary and text files have separate tables, so both counters run from 1 to 31 side by side.
    // The 32nd open of either kind, below, gives -1.
    for (int i = 1; i <= 31; i++)
    {
        EXPECT_EQ(CallBuiltin("file_bin_open", {"r.bin", 0}).Real(), i);
        EXPECT_EQ(CallBuiltin("file_text_open_from_string", {"t"}).Real(), i);
    }
    // Starts after the tables are full, so the text holds just the messages of the misuse calls
    // that follow.
    CConsoleCapture out(OutputConsole);
    EXPECT_EQ(CallBuiltin("file_bin_open", {"r.bin", 0}).Real(), -1);
    EXPECT_EQ(CallBuiltin("file_text_open_from_string", {"t"}).Real(), -1);
    // Slot 40 lies above the 31 slots and slot 0 below the first one; both are reported rather
    // than used as an index.
    CallBuiltin("file_bin_close", {40});
    CallBuiltin("file_text_close", {0});
    CallBuiltin("file_text_read_string", {40});
    CallBuiltin("file_text_write_string", {5, "x"}); // open for reading only
    CallBuiltin("file_bin_position", {40});
    CallBuiltin("file_bin_read_byte", {0});
    // The eight messages stand in the order of the eight calls. Wording differs by function:
    // closing a bad binary slot says "unopened", closing a bad text slot says "unexisting".
    EXPECT_EQ(ErrorReport_Messages(out.Text()), "ERROR!!! :: Cannot open another file (maximum exceeded).\n"
                                                "ERROR!!! :: Cannot open another file (maximum exceeded).\n"
                                                "ERROR!!! :: Trying to close unopened file.\n"
                                                "ERROR!!! :: Trying to close unexisting text file.\n"
                                                "ERROR!!! :: File is not opened for reading.\n"
                                                "ERROR!!! :: File not opened for writing.\n"
                                                "ERROR!!! :: File is not opened.\n"
                                                "ERROR!!! :: File is not opened.\n");

    CConsoleCapture log(DebugConsole);
    // The tables are still full here. Without the reset the next open would fail for lack of a
    // slot, not because the file is missing.
    File_ResetTables();
    EXPECT_EQ(CallBuiltin("file_text_open_read", {"missing.txt"}).Real(), -1);
    // A number is no file name, and both calls give -1. The log holds a single "wrong type" line
    // for the two of them, so one of them fails without a message.
    EXPECT_EQ(CallBuiltin("file_text_open_read", {3}).Real(), -1);
    EXPECT_EQ(CallBuiltin("file_text_open_write", {CArg::Int32(1)}).Real(), -1);
    EXPECT_EQ(log.Text(),
              "ERROR!!! :: Failed to open file: missing.txt\nERROR!!! :: wrong type for filename\n");
}

TEST_F(FileFunctionsTest, BinaryFilesByMode)
{
    // Mode 1 opens for writing and creates the missing folder sub in the save area.
    double w = CallBuiltin("file_bin_open", {"sub/b.bin", 1}).Real();
    ASSERT_GE(w, 1);
    // Only the low byte of each value is stored: 258 is 256 + 2 and becomes 0x02, and -1 becomes
    // 0xFF.
    for (int v : {1, 258, -1})
        CallBuiltin("file_bin_write_byte", {w, v});
    EXPECT_EQ(CallBuiltin("file_bin_size", {w}).Real(), 3);
    CConsoleCapture out(OutputConsole);
    // Mode 1 does not allow reading. The result is 0, which a real zero byte would give too, so
    // the message is what tells the two apart.
    EXPECT_EQ(CallBuiltin("file_bin_read_byte", {w}).Real(), 0);
    EXPECT_EQ(ErrorReport_Messages(out.Text()), "ERROR!!! :: Error reading byte.\n");
    CallBuiltin("file_bin_close", {w});
    EXPECT_EQ(Saved("sub/b.bin"), std::string("\x01\x02\xff", 3));

    double r = CallBuiltin("file_bin_open", {"sub/b.bin", 0}).Real();
    // Offsets count from 0: position 1 holds the byte 2, and reading it moves the position on to
    // 2.
    CallBuiltin("file_bin_seek", {r, 1});
    EXPECT_EQ(CallBuiltin("file_bin_read_byte", {r}).Real(), 2);
    EXPECT_EQ(CallBuiltin("file_bin_position", {r}).Real(), 2);
    // Positions that don't fit an integer are given fixed results: NaN goes to 0 and 1e300 is held
    // at INT_MAX. A position may lie far beyond the three bytes of the file.
    CallBuiltin("file_bin_seek", {r, std::nan("")});
    EXPECT_EQ(CallBuiltin("file_bin_position", {r}).Real(), 0);
    CallBuiltin("file_bin_seek", {r, 1e300});
    EXPECT_EQ(CallBuiltin("file_bin_position", {r}).Real(), INT_MAX);
    CallBuiltin("file_bin_write_byte", {r, 9}); // ignored when reading
    CallBuiltin("file_bin_close", {r});

    // The old contents survive this open: after 65 is written at offset 2, offset 0 still holds 1.
    // Emptying the file takes file_bin_rewrite, after which the size is 0.
    double rw = CallBuiltin("file_bin_open", {"sub/b.bin", 7}).Real(); // any other mode: read and write
    CallBuiltin("file_bin_seek", {rw, 2});
    CallBuiltin("file_bin_write_byte", {rw, 65});
    CallBuiltin("file_bin_seek", {rw, 0});
    EXPECT_EQ(CallBuiltin("file_bin_read_byte", {rw}).Real(), 1);
    CallBuiltin("file_bin_rewrite", {rw});
    EXPECT_EQ(CallBuiltin("file_bin_size", {rw}).Real(), 0);
    CallBuiltin("file_bin_close", {rw});

    // Numbers beyond the integers convert with defined results: a huge mode is "any other
    // mode", a huge or NaN byte writes its low byte of the integer minimum, 0.
    rw = CallBuiltin("file_bin_open", {"sub/b.bin", 1e300}).Real();
    for (double v : {1e300, std::nan("")})
        CallBuiltin("file_bin_write_byte", {rw, v});
    CallBuiltin("file_bin_close", {rw});
    // The length is passed because a string built from the literal alone would end at the first
    // zero byte and be empty.
    EXPECT_EQ(Saved("sub/b.bin"), std::string("\0\0", 2));
}

TEST_F(FileFunctionsTest, ProgramFolderFilesStayUntouched)
{
    root.Write("prog/log.txt", "old\r\n");
    // Appending starts from the program folder's copy: "old\r\n" is carried into the save area and
    // "new" is added there, leaving the original as it was.
    double f = CallBuiltin("file_text_open_append", {"log.txt"}).Real();
    CallBuiltin("file_text_write_string", {f, "new"});
    CallBuiltin("file_text_close", {f});
    EXPECT_EQ(ScratchFolder::Read(root / "prog/log.txt"), "old\r\n");
    EXPECT_EQ(Saved("log.txt"), "old\r\nnew");

    // Binary slots that write take a game's file into the save area, emptied or as a copy.
    root.Write("prog/a.bin", "abc");
    root.Write("prog/b.bin", "xyz");
    // Mode 2 reads and writes, so the save area gets a copy of "abc". Seeking to 3, just past the
    // last byte, makes the write extend it to "abcd".
    double rw = CallBuiltin("file_bin_open", {"a.bin", 2}).Real();
    EXPECT_EQ(CallBuiltin("file_bin_read_byte", {rw}).Real(), 'a');
    CallBuiltin("file_bin_seek", {rw, 3});
    CallBuiltin("file_bin_write_byte", {rw, 'd'});
    CallBuiltin("file_bin_close", {rw});
    // Mode 1 starts from an empty file, so none of "xyz" is carried over and the result is "q".
    double w = CallBuiltin("file_bin_open", {"b.bin", 1}).Real();
    CallBuiltin("file_bin_write_byte", {w, 'q'});
    CallBuiltin("file_bin_close", {w});
    root.Write("prog/c.bin", "123");
    double r = CallBuiltin("file_bin_open", {"c.bin", 0}).Real(); // read from the program folder
    // Rewriting turns a slot opened for reading into one that can write: the 'z' below is stored,
    // where the same write in mode 0 without the rewrite is ignored. The new file goes to the save
    // area.
    CallBuiltin("file_bin_rewrite", {r});
    CallBuiltin("file_bin_write_byte", {r, 'z'});
    CallBuiltin("file_bin_close", {r});
    EXPECT_EQ(ScratchFolder::Read(root / "prog/a.bin"), "abc");
    EXPECT_EQ(ScratchFolder::Read(root / "prog/b.bin"), "xyz");
    EXPECT_EQ(ScratchFolder::Read(root / "prog/c.bin"), "123");
    EXPECT_EQ(Saved("a.bin"), "abcd");
    EXPECT_EQ(Saved("b.bin"), "q");
    EXPECT_EQ(Saved("c.bin"), "z");

    // The result is 0 both for a file that doesn't exist and, two lines on, for one found just in
    // the program folder. Files there can be read by the game but not deleted.
    EXPECT_EQ(CallBuiltin("file_delete", {"gamefile.dat"}).Real(), 0);
    root.Write("prog/gamefile.dat", "g");
    EXPECT_EQ(CallBuiltin("file_delete", {"gamefile.dat"}).Real(), 0);
    EXPECT_EQ(ScratchFolder::Read(root / "prog/gamefile.dat"), "g");
    EXPECT_EQ(CallBuiltin("file_exists", {"gamefile.dat"}).Real(), 1);

    // Success is 0 here and failure -1, while file_rename and file_delete give 1 for success and 0
    // for failure. The target folder copies is created on the way.
    EXPECT_EQ(CallBuiltin("file_copy", {"gamefile.dat", "copies/g.dat"}).Real(), 0);
    EXPECT_EQ(Saved("copies/g.dat"), "g");
    // The new name is not taken relative to the old file's folder: "h.dat" ends up directly in the
    // save area, not in copies.
    EXPECT_EQ(CallBuiltin("file_rename", {"copies/g.dat", "h.dat"}).Real(), 1);
    EXPECT_EQ(Saved("h.dat"), "g");
    root.Write("save/i.dat", "keep");
    EXPECT_EQ(CallBuiltin("file_rename", {"h.dat", "i.dat"}).Real(), 0)
        << "an existing file is never replaced";
    EXPECT_EQ(Saved("i.dat"), "keep");
    EXPECT_EQ(Saved("h.dat"), "g");
    EXPECT_EQ(CallBuiltin("file_delete", {"h.dat"}).Real(), 1);
    EXPECT_EQ(CallBuiltin("file_exists", {"h.dat"}).Real(), 0);
    CConsoleCapture log(DebugConsole);
    EXPECT_EQ(CallBuiltin("file_copy", {"none.dat", "x.dat"}).Real(), -1);
    EXPECT_EQ(log.Text(), "Unable to open source file none.dat\n");
}

TEST_F(FileFunctionsTest, OlderFunctionsResolveLikeTheOthers)
{
    // These older functions take no slot number; they work on one current file that the open call
    // sets.
    CallBuiltin("file_open_write", {"old.txt"});
    CallBuiltin("file_write_string", {"one"});
    CallBuiltin("file_writeln", {});
    CallBuiltin("file_write_real", {2.5});
    CallBuiltin("file_close", {});
    // The real is padded to ten characters with four decimals: four blanks and "2.5000".
    // file_text_write_real would give "2.5 " instead.
    EXPECT_EQ(Saved("old.txt"), "one\r\n    2.5000");
    EXPECT_FALSE(HostFile_IsRegular(root / "prog/old.txt"));

    CallBuiltin("file_open_read", {"old.txt"});
    // The line end is handed back as "\n" although the file holds "\r\n", unlike file_text_readln,
    // which returns both characters.
    EXPECT_EQ(CallBuiltin("file_readln", {}).Text(), "one\n");
    EXPECT_EQ(CallBuiltin("file_read_real", {}).Real(), 2.5);
    EXPECT_EQ(CallBuiltin("file_eof", {}).Real(), 1);
    // Opening again without closing first starts over at the top of the file, so "one" is read a
    // second time.
    CallBuiltin("file_open_read", {"old.txt"});
    EXPECT_EQ(CallBuiltin("file_read_string", {}).Text(), "one"); // stops before the line end
    CallBuiltin("file_close", {});

    CConsoleCapture out(OutputConsole);
    // A failed open prints nothing to this console; the failure shows at the first read after it.
    CallBuiltin("file_open_read", {"missing.txt"});
    EXPECT_EQ(out.Text(), "");
    CallBuiltin("file_read_string", {});
    EXPECT_EQ(ErrorReport_Messages(out.Text()), "ERROR!!! :: File not opened for reading.\n");
}

TEST_F(FileFunctionsTest, FoldersAndSearching)
{
    root.Write("save/a.txt", "");
    root.Write("save/dir/x", "");
    root.Write("prog/a.txt", "");
    root.Write("prog/b.txt", "");
    // Collects a whole search: file_find_first gives the first name, file_find_next the others,
    // and an empty text ends the loop. The names are sorted because a folder's entries come in no
    // fixed order.
    auto list = [](const char* mask, int attributes)
    {
        std::vector<std::string> names;
        for (std::string n = CallBuiltin("file_find_first", {mask, attributes}).Text(); !n.empty();
             n = CallBuiltin("file_find_next", {}).Text())
            names.push_back(n);
        CallBuiltin("file_find_close", {});
        std::sort(names.begin(), names.end());
        return names;
    };
    // a.txt lies in both folders but is listed once, since the search merges the save area and the
    // program folder.
    EXPECT_EQ(list("*", 0), (std::vector<std::string>{".keep", "a.txt", "b.txt"}));
    // The attribute 0x10 adds folders to the files instead of listing folders alone.
    // file_attributes below reports the same value for dir.
    EXPECT_EQ(list("*", 0x10), (std::vector<std::string>{".keep", "a.txt", "b.txt", "dir"}));
    EXPECT_EQ(list("*.txt", 0), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(CallBuiltin("file_find_next", {}).Text(), "");
    EXPECT_EQ(CallBuiltin("file_attributes", {"dir", 0}).Real(), 0x10);

    EXPECT_EQ(CallBuiltin("directory_create", {"n1/n2"}).Real(), 1);
    EXPECT_EQ(CallBuiltin("directory_exists", {"n1/n2"}).Real(), 1);
    // The folder still contains n2, so destroying it removes what is inside as well.
    EXPECT_EQ(CallBuiltin("directory_destroy", {"n1"}).Real(), 1);
    EXPECT_EQ(CallBuiltin("directory_exists", {"n1"}).Real(), 0);

    // Never the save area itself, and never through a link.
    EXPECT_EQ(CallBuiltin("directory_destroy", {"."}).Real(), 0);
    EXPECT_EQ(CallBuiltin("directory_destroy", {(root / "save").c_str()}).Real(), 0);
    root.Write("outside/keep/k.txt", "k");
    // The link gives the save area a path to a folder outside it. Both the link itself and a
    // folder reached through it must be refused, and k.txt must survive.
    ASSERT_EQ(symlink((root / "outside").c_str(), (root / "save/link").c_str()), 0);
    EXPECT_EQ(CallBuiltin("directory_destroy", {"link"}).Real(), 0);
    EXPECT_EQ(CallBuiltin("directory_destroy", {"link/keep"}).Real(), 0);
    EXPECT_EQ(ScratchFolder::Read(root / "outside/keep/k.txt"), "k");
    EXPECT_EQ(CallBuiltin("file_exists", {"a.txt"}).Real(), 1);
}

TEST_F(FileFunctionsTest, NameHelpers)
{
    // An extension is replaced from the dot on, so "a.txt" becomes "a.png". Without a dot one is
    // put in, which turns "a" and ".png" into "a..png". The whole path is searched, so in "d.x/a"
    // the dot of the folder counts and "/a" is lost. An extension that is no text gives an empty
    // result.
    struct Case
    {
        const char* builtin;
        std::vector<CArg> args;
        const char* result;
    } cases[] = {
        {"filename_change_ext", {"a.txt", ".png"}, "a.png"},
        {"filename_change_ext", {"a", "png"}, "a.png"},
        {"filename_change_ext", {"a", ".png"}, "a..png"},
        {"filename_change_ext", {"d.x/a", ".png"}, "d.png"},
        {"filename_change_ext", {"a", 3}, ""},
        {"filename_path", {"C:\\d\\f.txt"}, "C:\\d"},
        {"filename_dir", {"a/b//"}, "a/b"},
        {"filename_name", {"C:\\d\\f.txt"}, "f.txt"},
        {"filename_ext", {"C:\\d\\f.txt"}, ".txt"},
        {"filename_drive", {"C:\\d\\f.txt"}, "C:"},
        {"filename_drive", {"/d/f.txt"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallBuiltin(c.builtin, c.args).Text(), c.result) << c.builtin << " " << c.args[0].Text();
}

TEST_F(FileFunctionsTest, IniBuiltins)
{
    CConsoleCapture out(OutputConsole);
    // Even with no ini open the default is returned, along with an error message. A number given
    // as the default is cut to an integer first, so 3.7 becomes "3".
    EXPECT_EQ(CallBuiltin("ini_read_string", {"s", "k", 3.7}).Text(), "3");
    CallBuiltin("ini_key_delete", {"s", "k"});
    EXPECT_EQ(ErrorReport_Messages(out.Text()), "ERROR!!! :: Trying to read from undefined INI file\n"
                                                "ERROR!!! :: Trying to change undefined INI file\n");
    EXPECT_EQ(CallBuiltin("ini_close", {}).Text(), "");

    // game.ini doesn't exist yet. Opening it still works, and reads fall back to their defaults
    // until something is written.
    CallBuiltin("ini_open", {"game.ini"});
    EXPECT_EQ(CallBuiltin("ini_read_string", {"s", "k", 3.7}).Text(), "3");
    EXPECT_EQ(CallBuiltin("ini_read_real", {"s", "k", 2.5}).Real(), 2.5);
    CallBuiltin("ini_write_string", {"s", "k", "v"});
    CallBuiltin("ini_write_real", {"s", "r", 0.5});
    EXPECT_EQ(CallBuiltin("ini_read_real", {"s", "r", 0}).Real(), 0.5);
    EXPECT_EQ(CallBuiltin("ini_key_exists", {"s", "k"}).Real(), 1);
    EXPECT_EQ(CallBuiltin("ini_section_exists", {"S"}).Real(), 0);
    // This triple is a command, not a value: it writes the file at once and leaves no
    // SYSTEM_COMMAND section in it. In the result r stands before k because new keys go to the
    // front.
    CallBuiltin("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
    EXPECT_EQ(Saved("game.ini"), "[s]\r\nr=\"0.500000\"\r\nk=\"v\"\r\n");
    CallBuiltin("ini_key_delete", {"s", "r"});
    // Closing saves the pending deletion and also returns the full text of the ini.
    EXPECT_EQ(CallBuiltin("ini_close", {}).Text(), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(Saved("game.ini"), "[s]\r\nk=\"v\"\r\n");

    CallBuiltin("ini_open_from_string", {"[a]\nx=1\n"});
    EXPECT_EQ(CallBuiltin("ini_read_real", {"a", "x", 0}).Real(), 1);
    // A second capture starts empty, so the two messages from the top of the test are not part of
    // this comparison.
    CConsoleCapture types(OutputConsole);
    // ini_read_real needs a number as its default and ini_write_string a text as its value; the
    // wrong type is reported and the game goes on.
    CallBuiltin("ini_read_real", {"a", "x", "0"});
    CallBuiltin("ini_write_string", {"a", "x", 1});
    EXPECT_EQ(ErrorReport_Messages(types.Text()), "ERROR!!! :: ini_read_real wrong type of arguments\n"
                                                  "ERROR!!! :: Wrong argument types for ini_write_string\n");
    CFatalErrorCapture fatal;
    // A wrong type is fatal here, unlike in the two calls above: the program would exit, which the
    // capture turns into an exit code the test can check.
    CallBuiltin("ini_open", {1});
    EXPECT_TRUE(fatal.ExitCode().has_value());
    EXPECT_EQ(ErrorReport_Messages(fatal.Output()), "ERROR!!! :: invalid parameter\n");
}

TEST(RegistryBuiltins, StoreLivesInMemoryOnly)
{
    InitFileFunctions();
    // The store is shared by the whole process, so it is cleared before the test and again at its
    // end.
    Registry_Store().Clear();
    CallBuiltin("registry_write_string", {"Score", "10"});
    // Names ignore case: "Score" is found as "score" and as "SCORE".
    EXPECT_EQ(CallBuiltin("registry_read_string", {"score"}).Text(), "10");
    EXPECT_EQ(CallBuiltin("registry_exists", {"SCORE"}).Real(), 1);
    CallBuiltin("registry_write_real", {"v", 2.5});
    // Values are kept as text. The real 2.5 is stored with six decimals as "2.500000" and parsed
    // again on reading; a text such as "abc" reads as the number 0.
    EXPECT_EQ(CallBuiltin("registry_read_string", {"v"}).Text(), "2.500000");
    EXPECT_EQ(CallBuiltin("registry_read_real", {"v"}).Real(), 2.5);
    CallBuiltin("registry_write_string", {"t", "abc"});
    EXPECT_EQ(CallBuiltin("registry_read_real", {"t"}).Real(), 0);
    EXPECT_EQ(CallBuiltin("registry_read_string", {"missing"}).Text(), "");
    // The _ext functions keep nothing: right after this write the value reads as empty and does
    // not exist.
    CallBuiltin("registry_write_string_ext", {"k", "n", "v"});
    EXPECT_EQ(CallBuiltin("registry_read_string_ext", {"k", "n"}).Text(), "");
    EXPECT_EQ(CallBuiltin("registry_exists_ext", {"k", "n"}).Real(), 0);
    CallBuiltin("registry_write_string", {3, 4}); // not texts: refused
    EXPECT_EQ(CallBuiltin("registry_exists", {3}).Real(), 0);
    Registry_Store().Clear();
}

TEST(ProgramBuiltins, FailuresAreLogged)
{
    InitFileFunctions();
    CConsoleCapture log(DebugConsole);
    // A program that can't be started gives -1 and one log line. The call after it gives 0 and
    // needs just a bare name instead of a path.
    EXPECT_EQ(CallBuiltin("execute_program", {"/no/such/program", "", 1}).Real(), -1);
    EXPECT_EQ(log.Text(), "Cannot execute /no/such/program\n");
    EXPECT_EQ(CallBuiltin("execute_program", {"true", "", 1}).Real(), 0);
}
