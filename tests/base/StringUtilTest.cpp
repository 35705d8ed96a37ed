/*
 * Checks the string helpers that write into a buffer held by the caller: joining, trimming,
 * widening, narrowing and repeated filling. Several take the address of the buffer pointer, since
 * they may replace the block. The harder cases pass that same buffer as input, so the source must
 * stay readable until the result is complete. Results come from the tracked heap and are released
 * with MEM_FREE.
 */
#include "base/StringUtil.h"

#include "base/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(StringUtil, ConcatSkipsEmptyPartsAndMayReadItsOwnBuffer)
{
    char* buffer = nullptr;
    const char* none = nullptr;
    EXPECT_EQ(String_Concat(&buffer, none, none, none, none, none, none, none, none, none, none), nullptr);
    EXPECT_EQ(String_Concat(&buffer, "", nullptr), nullptr);
    // With nothing to join, no block is made.
    EXPECT_EQ(buffer, nullptr);

    ASSERT_NE(String_Concat(&buffer, "ab", nullptr, "", "cd"), nullptr);
    EXPECT_STREQ(buffer, "abcd");
    String_Concat(&buffer, buffer, "-tail");
    EXPECT_STREQ(buffer, "abcd-tail");
    // The buffer is read twice here, once whole as "abcd-tail" and once from offset 5 as "tail".
    // Both reads need the old text, although the result replaces it.
    String_Concat(&buffer, "head-", buffer, "-", buffer + 5);
    EXPECT_STREQ(buffer, "head-abcd-tail-tail");

    char* kept = buffer;
    EXPECT_EQ(String_Concat(&buffer, nullptr), nullptr);
    EXPECT_EQ(buffer, kept) << "nothing to join leaves the buffer alone";
    MEM_FREE(buffer);
}

TEST(StringUtil, TrimTreatsOnlyBytesUpTo32AsBlanks)
{
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"\t abc \n", "abc"},           {"   ", ""},    {"", ""},
        {"caf\xc3\xa9", "caf\xc3\xa9"}, // a trailing UTF-8 continuation byte stays
        {"\x01x\x7f", "x\x7f"},         {"a b", "a b"},
    };
    for (const Case& c : cases)
    {
        char* holder = nullptr;
        VCL_Trim(&holder, c.text);
        // Blank and empty text still give a block with an empty string, not null.
        ASSERT_NE(holder, nullptr);
        EXPECT_STREQ(holder, c.expected);
        MEM_FREE(holder);
    }
}

TEST(StringUtil, TrimReusesTheHolderAndAcceptsItAsText)
{
    char* holder = MEM_STRDUP("  a long enough text  ");
    char* block = holder;
    VCL_Trim(&holder, holder);
    // The result is shorter than the text and fits the same block, so the pointer must not change.
    EXPECT_EQ(holder, block);
    EXPECT_STREQ(holder, "a long enough text");
    VCL_Trim(&holder, nullptr);
    // Null text leaves the holder null, unlike empty text, which leaves an empty string.
    EXPECT_EQ(holder, nullptr);
}

TEST(StringUtil, WideConversionsZeroExtendAndKeepTheLowByte)
{
    uint16_t* wide = String_AsciiToWide("A\xe9");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 0x41);
    EXPECT_EQ(wide[1], 0xe9);
    EXPECT_EQ(wide[2], 0);
    // Two characters and a terminator at two bytes each.
    EXPECT_EQ(MemoryManager::GetSize(wide), 6u);

    // Only the low byte survives: 0x0141 becomes 0x41 and 0xffe9 becomes 0xe9.
    const uint16_t units[] = {0x0141, 0xffe9, 0};
    char* narrow = String_WideToAscii(units);
    EXPECT_EQ(std::string(narrow), "A\xe9");
    MEM_FREE(narrow);
    MEM_FREE(wide);
    EXPECT_EQ(String_AsciiToWide(nullptr), nullptr);
}

TEST(StringUtil, FillRepeatedWritesEveryCopyAndTheTerminator)
{
    struct Case
    {
        const char* unit;
        size_t count;
        std::string expected;
    } cases[] = {
        {"ab", 0, ""}, {"ab", 1, "ab"}, {"ab", 3, "ababab"}, {"xyz", 5, "xyzxyzxyzxyzxyz"}, {"", 7, ""},
    };
    for (const Case& c : cases)
    {
        const size_t length = std::strlen(c.unit);
        // Sized exactly for the copies and the terminator; a '#' that remains marks a byte that
        // was not written.
        std::string out(length * c.count + 1, '#');
        String_FillRepeated(out.data(), c.unit, length, c.count);
        EXPECT_EQ(std::string(out.c_str()), c.expected) << c.unit << " x " << c.count;
        EXPECT_EQ(out.back(), '\0');
    }
    std::string big(3 * 1000001 + 1, '#');
    String_FillRepeated(big.data(), "abc", 3, 1000001);
    // The last four bytes are the final copy and the terminator, so this looks at the very end of
    // the fill.
    EXPECT_EQ(big.compare(big.size() - 4, 3, "abc"), 0);
    EXPECT_EQ(big.find('#'), std::string::npos);
}
