// The font rows of the resource module and the text rows of the graphic module: their order
// and counts, their messages for missing fonts and sprites, and text given as any value.
#include "FontTestSupport.h"

#include "assets/FontTable.h"
#include "assets/TextLayout.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Checks the font and text built-ins at two levels: the rows that the two init functions add to
// BuiltinTable, and the results of calling those rows by name. Each test starts with an empty
// table and the two fonts of the test package, then calls the init function it needs before any
// CallBuiltin. Failures are read from ErrorLastText, and the selected font is shared text state,
// so it is reset after each test.
void InitFontResourceFunctions();
void InitTextFunctions();

namespace
{
class FontBuiltins : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // fonts.
        ASSERT_TRUE(FontTest_Load(FontTestPackage()));
    }
    void TearDown() override
    {
        // The test's own rows are freed while they are still the current table; after the next
        // line the call would hit the saved one.
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
        GR_Text_Reset();
        FontTest_Unload();
    }
    // ErrorLastText can be null, and a std::string must not be built from a null pointer.
    std::string LastError() const { return ErrorLastText != nullptr ? ErrorLastText : ""; }
    void ExpectRows(const std::vector<std::pair<const char*, int>>& rows)
    {
        // The count is checked first and ends the helper on a mismatch, so the loop can't index
        // past the registered rows.
        ASSERT_EQ(BuiltinTable.count, static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_STREQ(BuiltinTable.items[i].name, rows[i].first);
            EXPECT_EQ(BuiltinTable.items[i].argc, rows[i].second) << rows[i].first;
        }
    }
    BuiltinFunctionTable saved{};
};

TEST_F(FontBuiltins, ResourceRowsRegisterInOrder)
{
    InitFontResourceFunctions();
    ExpectRows({{"font_name", 1},
                {"font_exists", 1},
                {"font_get_name", 1},
                {"font_get_fontname", 1},
                {"font_get_size", 1},
                {"font_get_bold", 1},
                {"font_get_italic", 1},
                {"font_get_first", 1},
                {"font_get_last", 1},
                {"font_add", 6},
                {"font_replace", 7},
                {"font_add_sprite", 4},
                {"font_add_sprite_ext", 4},
                {"font_replace_sprite", 5},
                {"font_replace_sprite_ext", 5},
                {"font_delete", 1}});
    // Rows 0 and 2, font_name and font_get_name, are two names for one routine.
    EXPECT_EQ(BuiltinTable.items[0].routine, BuiltinTable.items[2].routine);
}

TEST_F(FontBuiltins, TextRowsRegisterInOrder)
{
    InitTextFunctions();
    // Each colour row is registered under both spellings, one after the other with equal argument
    // counts.
    ExpectRows({{"draw_set_font", 1},
                {"draw_set_halign", 1},
                {"draw_set_valign", 1},
                {"string_width", 1},
                {"string_height", 1},
                {"string_width_ext", 3},
                {"string_height_ext", 3},
                {"draw_text", 3},
                {"draw_text_ext", 5},
                {"draw_text_transformed", 6},
                {"draw_text_ext_transformed", 8},
                {"draw_text_colour", 8},
                {"draw_text_color", 8},
                {"draw_text_transformed_colour", 11},
                {"draw_text_transformed_color", 11},
                {"draw_text_ext_colour", 10},
                {"draw_text_ext_color", 10},
                {"draw_text_ext_transformed_colour", 13},
                {"draw_text_ext_transformed_color", 13}});
}

TEST_F(FontBuiltins, QueriesAndMessagesOfMissingFontsAndSprites)
{
    InitFontResourceFunctions();
    // The index is made whole first, so 0.4 means font 0.
    EXPECT_EQ(CallBuiltin("font_exists", {0.4}).Real(), 1);
    EXPECT_EQ(CallBuiltin("font_exists", {5}).Real(), 0);
    EXPECT_EQ(CallBuiltin("font_get_name", {0}).Text(), "fnt_test");
    EXPECT_EQ(CallBuiltin("font_name", {-5}).Text(), "<undefined>");
    EXPECT_EQ(CallBuiltin("font_get_fontname", {0}).Text(), "Test Face");
    EXPECT_EQ(CallBuiltin("font_get_fontname", {1}).Text(), "");
    EXPECT_EQ(CallBuiltin("font_get_size", {0}).Real(), 9);
    EXPECT_EQ(CallBuiltin("font_get_bold", {0}).Real(), 1);
    EXPECT_EQ(CallBuiltin("font_get_italic", {0}).Real(), 0);
    EXPECT_EQ(CallBuiltin("font_get_first", {0}).Real(), 32);
    // Font 9 does not exist, and a numeric query then answers -1 instead of a code.
    EXPECT_EQ(CallBuiltin("font_get_last", {9}).Real(), -1);
    // Added fonts go to the end and keep their index after a delete.
    EXPECT_EQ(CallBuiltin("font_add", {"missing.ttf", 12, 0, 0, 32, 127}).Real(), 2);
    // A missing file still yields a font. The package holds fonts 0 and 1, so the new one gets
    // index 2, which also appears in its name.
    EXPECT_EQ(CallBuiltin("font_get_name", {2}).Text(), "__newfont2");
    EXPECT_EQ(CallBuiltin("font_delete", {2}).Real(), 1);
    struct Case
    {
        const char* name;
        std::vector<CArg> args;
        const char* message;
    };
    // The first case relies on font 2 having been deleted just above. Where font 7 and the sprite
    // are both missing, the message names the font, so the font is checked first.
    const std::vector<Case> cases = {
        {"font_delete", {2}, "Trying to delete non-existing font."},
        {"font_replace", {7, "x.ttf", 12, 0, 0, 32, 127}, "Trying to replace non-existing font."},
        {"font_add_sprite", {0, 32, 1, 0}, "Trying to create font from non-existing sprite."},
        {"font_add_sprite_ext", {0, "abc", 1, 0}, "Trying to create font from non-existing sprite."},
        {"font_replace_sprite", {7, 0, 32, 1, 0}, "Trying to replace non-existing font."},
        {"font_replace_sprite", {0, 0, 32, 1, 0}, "Trying to replace font from non-existing sprite."},
        {"font_replace_sprite_ext", {0, 0, "abc", 1, 0}, "Trying to replace font from non-existing sprite."},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so a message left by the previous one can't satisfy the search.
        RuntimeError_Reset();
        EXPECT_EQ(CallBuiltin(c.name, c.args).Real(), 0) << c.name;
        EXPECT_NE(LastError().find(c.message), std::string::npos) << c.name << ": " << LastError();
    }
    // The deleted slot 2 is not used again, so the next font gets 3.
    EXPECT_EQ(CallBuiltin("font_add", {"missing.ttf", 12, 0, 0, 32, 127}).Real(), 3);
}

TEST_F(FontBuiltins, MeasuresTakeAnyValueAsText)
{
    InitTextFunctions();
    CallBuiltin("draw_set_font", {0});
    // The package font: every character 6 wide, 8 high; digits have no glyphs there.
    EXPECT_EQ(CallBuiltin("string_width", {"AB"}).Real(), 12);
    // Empty text has no lines, so its height is 0 and not the 8 of one line.
    EXPECT_EQ(CallBuiltin("string_height", {""}).Real(), 0);
    // The # breaks the line, so there are two: a separation of 20 plus the last line's height of 8
    // gives 28.
    EXPECT_EQ(CallBuiltin("string_height_ext", {"A#B", 20, -1}).Real(), 28);
    // Five characters need 5 * 6 = 30, more than the limit of 24, so the text wraps at the space.
    // The wider line is "AB", 2 * 6 = 12; the separation of 99 does not affect the width.
    EXPECT_EQ(CallBuiltin("string_width_ext", {"AB AB", 99, 24}).Real(), 12);
    CallBuiltin("draw_set_font", {-1});
    // With no package font selected, widths are compared with that of one letter instead of a
    // fixed number. The number 12 becomes two characters and 0.5 becomes four.
    const double advance = CallBuiltin("string_width", {"A"}).Real();
    EXPECT_EQ(CallBuiltin("string_width", {12}).Real(), 2 * advance);
    EXPECT_EQ(CallBuiltin("string_width", {0.5}).Real(), 4 * advance); // "0.50"
    // A null string is measured as empty text.
    EXPECT_EQ(CallBuiltin("string_width", {CArg::NullString()}).Real(), 0);
}
} // namespace
