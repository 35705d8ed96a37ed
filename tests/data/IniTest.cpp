/*
 * Tests CIniFile first on texts held in memory and then on files in a scratch folder. Parsing
 * fills sections and keys, the read calls look them up or return the default, and the write and
 * delete calls change memory and mark the object dirty. Serialize turns the contents back into
 * text, and for an ini opened by name it also stores them in the save area.
 */
#include "data/file/Ini.h"
#include "data/file/LoadSave.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Expect
{
    const char* section;
    const char* key;
    const char* value; // null: not present
};

struct ParseCase
{
    const char* name;
    std::string text;
    std::vector<Expect> expect;
};
} // namespace

TEST(Ini, ParserQuirks)
{
    // Some cases need a closer look. A key's name runs up to the next '=' even across a line
    // break, so "word" and "k" join to "word\nk". Blanks inside quotes are still trimmed at the
    // end, so 'a b  ' gives "a b". An empty value drops its key, and the search for a value
    // doesn't run on into the next line.
    const ParseCase cases[] = {
        {"comments and quotes",
         "[a]\r\nx = 1 ; note\r\ny=\"p;q\"  # c\r\n",
         {{"a", "x", "1"}, {"a", "y", "p;q"}}},
        {"empty value drops the key", "[s]\nk=\nm=2\n", {{"s", "k", nullptr}, {"s", "m", "2"}}},
        {"empty value then a comment line", "[s]\nk=   \n; c\nm=2", {{"s", "k", nullptr}, {"s", "m", "2"}}},
        {"empty value at the end", "[s]\nk=", {{"s", "k", nullptr}}},
        {"keys before the first section", "x=1\n[s]\ny=2\n", {{"s", "x", nullptr}, {"s", "y", "2"}}},
        {"byte-order mark", "\xEF\xBB\xBF[s]\nk=v\n", {{"s", "k", "v"}}},
        {"case-sensitive names",
         "[Sec]\nKey=v\n",
         {{"sec", "Key", nullptr}, {"Sec", "key", nullptr}, {"Sec", "Key", "v"}}},
        {"section names keep blanks", "[ a b ]\nk=v\n", {{" a b ", "k", "v"}, {"a b", "k", nullptr}}},
        {"single quotes, trailing blanks inside", "[s]\nk='a b  '  rest\n", {{"s", "k", "a b"}}},
        {"unclosed quote runs to the line end", "[s]\nk=\"abc\nm=1\n", {{"s", "k", "abc"}, {"s", "m", "1"}}},
        {"a line without '=' joins the next key's name",
         "[s]\nword\nk=v\n",
         {{"s", "word\nk", "v"}, {"s", "k", nullptr}}},
        {"unclosed section header ends the parse",
         "[s]\nk=v\n[t\nm=1\n",
         {{"s", "k", "v"}, {"t", "m", nullptr}}},
        {"later duplicate wins", "[s]\nk=1\nk=2\n", {{"s", "k", "2"}}},
        {"comment ends at CR", "[s]\n;c\rk=v\n", {{"s", "k", "v"}}},
    };
    for (const ParseCase& c : cases)
    {
        // A fresh object for each case, so keys of one text can't answer the lookups of the next.
        CIniFile ini;
        ini.OpenFromString(c.text.c_str());
        for (const Expect& e : c.expect)
        {
            const IniKey* k = ini.FindKey(e.section, e.key);
            if (e.value)
            {
                // Has to be an ASSERT, because the next line uses the pointer. A failure ends the
                // whole test, and the cases after it don't run.
                ASSERT_NE(k, nullptr) << c.name << ": " << e.key;
                EXPECT_EQ(k->value, e.value) << c.name;
            }
            else
            {
                EXPECT_EQ(k, nullptr) << c.name << ": " << e.key;
            }
        }
    }
}

TEST(Ini, ReadsWithDefaults)
{
    CIniFile ini;
    ini.OpenFromString("[s]\nn=42abc\n");
    // Leading digits are enough for an integer: "42abc" gives 42, not the default 7.
    EXPECT_EQ(ini.ReadInt("s", "n", 7), 42);
    EXPECT_EQ(ini.ReadInt("s", "missing", 7), 7);
    EXPECT_STREQ(ini.ReadString("s", "missing", "d"), "d");
    // A null section name is allowed and gives the default, even though the key exists in [s].
    EXPECT_STREQ(ini.ReadString(nullptr, "n", "d"), "d");
}

// Relative names: the current folder maps into both folders.
class IniFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        LoadSave_SetSaveDirectory((dir / "save").c_str());
        LoadSave_SetProgramDirectory((dir / "prog").c_str());
    }
    void TearDown() override
    {
        // The folders are settings outside the fixture object, so without this they would still
        // point into the scratch folder when later tests run.
        LoadSave_SetSaveDirectory(nullptr);
        LoadSave_SetProgramDirectory(nullptr);
    }
    std::string Named(const char* name) { return dir / ("save/" + std::string(name)); }
    ScratchFolder dir;
};

TEST_F(IniFileTest, WrittenValuesAreQuotedInTheFileOnly)
{
    CIniFile ini("new.ini", false);
    EXPECT_TRUE(ini.WriteString("s", "k", "v"));
    // In memory the value has no quotes; they are added when the text is built.
    EXPECT_STREQ(ini.ReadString("s", "k", ""), "v");
    bool ok = false;
    std::string text = ini.Serialize(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(ScratchFolder::Read(Named("new.ini")), text);
    // Storing the file clears the dirty mark. The refused write with a null key comes after this
    // check.
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_FALSE(ini.WriteString("s", nullptr, "v"));
}

TEST_F(IniFileTest, RewritingListsSectionsNewestFirst)
{
    dir.Write("prog/game.ini", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
    CIniFile ini("game.ini", false);
    EXPECT_STREQ(ini.ReadString("a", "x", ""), "1");
    ini.WriteString("c", "w", "4");
    ini.Serialize();
    // Read from the program folder, written into the save area; the original stays.
    EXPECT_EQ(ScratchFolder::Read(dir / "prog/game.ini"), "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
    // Sections and keys come out in the reverse of the order they were added, so the new [c] is
    // first and y stands before x. Only the value written by WriteString is quoted; values taken
    // from the file keep their bare form.
    EXPECT_EQ(ScratchFolder::Read(Named("game.ini")),
              "[c]\r\nw=\"4\"\r\n[b]\r\nz=3\r\n[a]\r\ny=2\r\nx=1\r\n");

    // The save-area copy is now the one read first.
    CIniFile again("game.ini", false);
    EXPECT_STREQ(again.ReadString("c", "w", ""), "4");
}

TEST_F(IniFileTest, FlushCommandWritesAtOnce)
{
    CIniFile ini("f.ini", false);
    ini.WriteString("s", "k", "v");
    // An unknown command is accepted too, but it writes nothing, as the empty file below shows.
    // The flush command then stores the contents without a call to Serialize.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW"));
    EXPECT_TRUE(ScratchFolder::Read(Named("f.ini")).empty());
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(ScratchFolder::Read(Named("f.ini")), "[s]\r\nk=\"v\"\r\n");
}

TEST_F(IniFileTest, DeletesMarkDirty)
{
    CIniFile ini;
    ini.OpenFromString("[a]\nk=1\nj=2\n[b]\nm=3\n");
    EXPECT_FALSE(ini.DeleteKey("a", "nope"));
    // Deleting a key that isn't there changes nothing, so the object must stay clean. The
    // successful delete that follows marks it.
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_TRUE(ini.DeleteKey("a", "k"));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_TRUE(ini.DeleteSection("b"));
    EXPECT_FALSE(ini.SectionExists("b"));
    // An ini made from a string has no file name, but its text can still be built. Just j is left
    // after k and the section b were removed.
    EXPECT_EQ(ini.Serialize(), "[a]\r\nj=2\r\n");
}
