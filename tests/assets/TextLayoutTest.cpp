// Text layout: the conversion of '#', line breaks and word wrapping, and the numbers
// string_width and string_height give, with the built-in font and a package font.
#include "FontTestSupport.h"

#include "assets/Font.h"
#include "assets/FontTable.h"
#include "assets/TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class TextLayout : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(FontTest_Load(FontTestPackage()));
        GR_Text_Set_Font(0); // every glyph advances by 6, line height 8
    }
    void TearDown() override
    {
        GR_Text_Reset();
        FontTest_Unload();
    }
    // The lines as UTF-8-free ASCII texts.
    std::vector<std::string> Lines(const char* text, int w)
    {
        TStringList list;
        GR_Text_Split_Lines(GR_Text_Active_Font(), text, w, &list);
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); ++i)
        {
            std::string line;
            for (const uint16_t* c = list.Line(i); *c != 0; ++c)
                line += *c < 128 ? static_cast<char>(*c) : '?';
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(TextLayout, LinesBreakAtHashesCarriageReturnsAndLineFeeds)
{
    using L = std::vector<std::string>;
    struct Case
    {
        const char* text;
        int w;
        L lines;
    };
    const Case cases[] = {
        {"A#B", -1, L{"A", "B"}},
        {"A\\#B", -1, L{"A#B"}},
        {"A\r\nB", -1, L{"A", "", "B"}},
        {"A\nB", -1, L{"A", "B"}},
        {"A\nB", 100, L{"A\nB"}}, // a line feed is a character when wrapping
        {"", -1, L{}},
        {"AB#", -1, L{"AB"}},
        {"\xC3\xA9#x", -1, L{"?", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.w), c.lines) << c.text << " w " << c.w;
    EXPECT_EQ(Lines(nullptr, -1), L{});
}

TEST_F(TextLayout, WrappingBreaksBetweenWordsAndKeepsLongWordsWhole)
{
    using L = std::vector<std::string>;
    struct Case
    {
        const char* text;
        int w;
        L lines;
    };
    // Every character advances by 6: a width of 24 holds four.
    const Case cases[] = {
        {"AB AB", 24, L{"AB", "AB"}},
        {"ABB  AB", 24, L{"ABB", " AB"}},       // the second space stays, unmeasured
        {"ABABABAB A", 24, L{"ABABABAB", "A"}}, // a word wider than the width, unbroken
        {"AB   ", 24, L{"AB"}},                 // trailing spaces give no line
        {"ABAB", 24, L{"ABAB"}},                // exactly the width keeps the last character
        {"AB#AB", 100, L{"AB", "AB"}},
        {"AB", 5, L{}}, // not even the first character fits
        {"AB AB", 0, L{}},
        {" ABABAB", 12, L{"ABABAB"}}, // the leading space alone gives no line
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.w), c.lines) << c.text << " w " << c.w;
}

TEST_F(TextLayout, WidthsAndHeightsFollowTheLines)
{
    struct Case
    {
        const char* text;
        int sep, w;
        int width, height;
    };
    const Case cases[] = {
        {"", -1, -1, 0, 0},          {"AB", -1, -1, 12, 8},    {"A#AB#", -1, -1, 12, 16},
        {"A#B", 20, -1, 6, 28},      {"AxB", -1, -1, 12, 8}, // 'x' has no glyph: no advance
        {"ABB  AB", -1, 24, 18, 16}, {"A\r\nB", 3, -1, 6, 14},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GR_Text_Width(c.text, c.w), c.width) << c.text;
        EXPECT_EQ(GR_Text_Height(c.text, c.sep, c.w), c.height) << c.text;
    }
}

TEST_F(TextLayout, BuiltInFontServesAMissingOrDeletedFont)
{
    GR_Text_Set_Font(1); // the package's glyphless font is a font: it measures 0
    EXPECT_EQ(GR_Text_Width("AB", -1), 0);
    GR_Text_Set_Font(57);
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    const int advance = GR_Text_Width("A", -1);
    EXPECT_GT(advance, 4);
    EXPECT_EQ(GR_Text_Width("abc", -1), 3 * advance);
    EXPECT_GT(GR_Text_Height("abc", -1, -1), 8);
    // A width below the first character's advance: no lines at all.
    EXPECT_EQ(GR_Text_Height("abc", -1, advance - 1), 0);
    GR_Text_Set_Font(0);
    Font_Delete(0);
    EXPECT_EQ(GR_Text_Width("A", -1), advance);
}

TEST_F(TextLayout, AlignmentsOutsideTheirRangeAreLeftAndTop)
{
    GR_Text_Set_Halign(2);
    GR_Text_Set_Valign(1);
    EXPECT_EQ(GR_Text_Get_Halign(), 2);
    EXPECT_EQ(GR_Text_Get_Valign(), 1);
    GR_Text_Set_Halign(3);
    GR_Text_Set_Valign(-1);
    EXPECT_EQ(GR_Text_Get_Halign(), 0);
    EXPECT_EQ(GR_Text_Get_Valign(), 0);
}
} // namespace
