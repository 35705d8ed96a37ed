/*
 * Exercises the stream layer on its own: LoadSave_fopen or LoadSave_fopenFromText yields a stream,
 * the other calls move through it, and LoadSave_fclose releases it and tells whether written data
 * could be stored. Reads take files from the program folder, while writes end up in the save area.
 * The tests follow the position closely, since skipping a byte-order mark, parsing a number and
 * reading past the end all change it.
 */
#include "data/buffer/BufferBlock.h"
#include "data/file/FileStream.h"
#include "data/file/LoadSave.h"

#include "support/GameFolders.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

// The current folder and the program folder are <root>/prog, the save area <root>/save.
class FileStreamTest : public ::testing::Test
{
  protected:
    CGameFolders folders;
    ScratchFolder& root = folders.root;
};

TEST_F(FileStreamTest, ReadingPrefersTheProgramFolderAndSkipsTheMark)
{
    root.Write("prog/both.txt", "prog");
    root.Write("save/both.txt", "save");
    // Both folders hold the name; the first byte 'p' shows that the program folder's copy was
    // opened, where the save copy would give 's'.
    LoadSaveFile* f = LoadSave_fopen("both.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave_fgetc(f), 'p');
    LoadSave_fclose(f);

    // A complete three-byte mark is skipped on opening, so the position starts at 3, and a file
    // with nothing else is at its end at once. Two of the three bytes are no mark and stay as data
    // at position 0.
    struct Case
    {
        std::string bytes;
        int position;
        bool atEnd;
    } cases[] = {
        {"\xEF\xBB\xBFx", 3, false},
        {"\xEF\xBB\xBF", 3, true},
        {"\xEF\xBB", 0, false},
    };
    for (const Case& c : cases)
    {
        root.Write("prog/m.txt", c.bytes);
        f = LoadSave_fopen("m.txt", "rt");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(LoadSave_ftell(f), c.position) << c.bytes.size();
        EXPECT_EQ(LoadSave_feof(f), c.atEnd) << c.bytes.size();
        LoadSave_fclose(f);
    }
    f = LoadSave_fopen("m.txt", "rb"); // binary mode keeps the mark
    EXPECT_EQ(LoadSave_ftell(f), 0);
    LoadSave_fclose(f);
    EXPECT_EQ(LoadSave_fopen("missing.txt", "r"), nullptr);
}

TEST_F(FileStreamTest, WritesReachTheSaveAreaAtClose)
{
    root.Write("prog/f.txt", "0123456789");
    LoadSaveFile* w = LoadSave_fopen("f.txt", "w");
    // The new stream is empty although the program folder's file has ten bytes: "w" takes over
    // none of them.
    EXPECT_EQ(LoadSave_fsize(w), 0);
    EXPECT_TRUE(LoadSave_fclose(w));
    EXPECT_EQ(ScratchFolder::Read(root / "save/f.txt"), "");
    EXPECT_EQ(ScratchFolder::Read(root / "prog/f.txt"), "0123456789");

    root.Write("prog/g.txt", "old");
    LoadSaveFile* a = LoadSave_fopen("g.txt", "a");
    EXPECT_EQ(LoadSave_ftell(a), 3);
    LoadSave_fwrite("new", 1, 3, a);
    EXPECT_TRUE(LoadSave_fclose(a));
    EXPECT_EQ(ScratchFolder::Read(root / "save/g.txt"), "oldnew");

    // The name lies outside both folders. Opening and writing give no sign of that, so callers
    // must check the result of LoadSave_fclose.
    LoadSaveFile* refused = LoadSave_fopen((root / "elsewhere.txt").c_str(), "w");
    ASSERT_NE(refused, nullptr); // a stream opened for writing always exists
    LoadSave_fwrite("x", 1, 1, refused);
    EXPECT_FALSE(LoadSave_fclose(refused));
}

TEST_F(FileStreamTest, SeekingReadingNumbersAndLineEnds)
{
    root.Write("prog/n.txt", "  -1.5e2x\r\n.5e+\n");
    LoadSaveFile* f = LoadSave_fopen("n.txt", "r");
    double d = 0;
    // Returns the number of characters in the number, without the blanks before it: "-1.5e2" has
    // 6. The 'x' stays for the next read.
    EXPECT_EQ(LoadSave_ReadReal(f, &d), 6);
    EXPECT_EQ(d, -150);
    EXPECT_EQ(LoadSave_fgetc(f), 'x');
    EXPECT_TRUE(LoadSave_feoln(f));
    // The line end before ".5" is skipped like a blank. The 'e' has no digits after its sign, so
    // the number ends in front of it.
    EXPECT_EQ(LoadSave_ReadReal(f, &d), 2); // ".5"; the bare exponent mark is not taken
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(LoadSave_fgetc(f), 'e');
    EXPECT_EQ(LoadSave_ReadReal(f, &d), 0); // "+" then a line end: no number
    EXPECT_EQ(d, 0);

    // The file has 16 bytes. Origin 2 counts back from the end, 16 - 3 = 13, origin 1 adds to the
    // position, 13 + 2 = 15, and the unknown origin 7 leaves it unchanged.
    EXPECT_EQ(LoadSave_fseek(f, 3, 2), 13);
    EXPECT_EQ(LoadSave_fseek(f, 2, 1), 15);
    EXPECT_EQ(LoadSave_fseek(f, 4, 7), 15);
    EXPECT_EQ(LoadSave_fseek(f, 16, 0), 16);
    EXPECT_EQ(LoadSave_fgetc(f), 0xFF); // past the end
    // A read past the end still moves the position, from 16 to 17.
    EXPECT_EQ(LoadSave_ftell(f), 17);
    EXPECT_TRUE(LoadSave_feof(f));
    EXPECT_EQ(LoadSave_ReadReal(f, &d), 0);
    LoadSave_fclose(f);

    LoadSaveFile* t = LoadSave_fopenFromText("7 8");
    EXPECT_EQ(LoadSave_ReadReal(t, &d), 1);
    EXPECT_EQ(LoadSave_ReadReal(t, &d), 1);
    EXPECT_EQ(d, 8); // stops at the end of the data
    LoadSave_fclose(t);
}
