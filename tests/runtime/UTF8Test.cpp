/*
 * Checks the text helpers at the edges where bytes and characters differ: cut sequences, size
 * boundaries, empty and null input. Decoding and encoding advance the caller's pointer, so the
 * tests check how far it moved as well as the value. Lengths, positions and ranges count
 * characters, not bytes. Strings the helpers return are released with MEM_FREE.
 */
#include "base/MemoryManager.h"
#include "runtime/UTF8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

struct DecodeCase
{
    const char* name;
    const char* text;
    uint16_t codepoint;
    int bytes; // how far the cursor moves
};

TEST(UTF8Test, DecodeReadsOneToThreeBytesAndStopsAtTheEnd)
{
    // Each lead or continuation byte adds its payload bits, and missing bytes count as zero: E2 82
    // gives 0x2000 + 0x80 = 0x2080. The cursor never passes the terminator, so a loop over cut
    // text still ends.
    const DecodeCase cases[] = {
        {"ascii", "A", 0x41, 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        // The fourth byte of a four-byte sequence is a character of its own.
        {"four-byte lead reads three", "\xF0\x9F\x98\x80", 0x07D8, 3},
        {"continuation bytes not validated", "\xC3\x29", 0xE9, 2},
        {"two-byte lead at the end", "\xC3", 0xC0, 1},
        {"three-byte lead at the end", "\xE2", 0x2000, 1},
        {"three-byte cut after one", "\xE2\x82", 0x2080, 2},
        {"terminator", "", 0, 0},
    };
    for (const DecodeCase& c : cases)
    {
        const char* cursor = c.text;
        EXPECT_EQ(UTF8DecodeChar(cursor), c.codepoint) << c.name;
        EXPECT_EQ(cursor - c.text, c.bytes) << c.name;
    }
}

TEST(UTF8Test, EncodeRoundTripsAtEverySizeBoundary)
{
    // Pairs on each side of a size change: 0x7F and 0x80, 0x7FF and 0x800. Zero is left out
    // because it reads as the end of the text.
    for (uint16_t cp :
         {uint16_t(1), uint16_t(0x7F), uint16_t(0x80), uint16_t(0x7FF), uint16_t(0x800), uint16_t(0xFFFF)})
    {
        // Room for the longest encoding, three bytes, plus a zero that ends the text.
        char buffer[4] = {};
        char* cursor = buffer;
        UTF8EncodeChar(cursor, cp);
        EXPECT_EQ(cursor - buffer, UTF8CharSize(cp)) << cp;
        const char* read = buffer;
        EXPECT_EQ(UTF8DecodeChar(read), cp);
        EXPECT_EQ(read, cursor);
    }
}

TEST(UTF8Test, LengthCountsCharactersNotBytes)
{
    EXPECT_EQ(UTF8Length("\xC3\xA9\xE2\x82\xAC"), 2);
    EXPECT_EQ(UTF8Length(nullptr), 0);
    EXPECT_EQ(UTF8Length("ab\xE2"), 3); // a cut sequence still counts once and ends the text
}

TEST(UTF8Test, CompareGivesTheCodePointDifference)
{
    EXPECT_EQ(UTF8Compare("abc", "abc"), 0);
    EXPECT_EQ(UTF8Compare("abd", "abc"), 1);
    // The end of the shorter text compares as code point 0, hence 0 - 'c'.
    EXPECT_EQ(UTF8Compare("ab", "abc"), -'c');
    EXPECT_EQ(UTF8Compare("\xE2\x82\xAC", "\xC3\xA9"), 0x20AC - 0xE9);
    EXPECT_EQ(UTF8CompareN("abX", "abY", 2), 0);
    EXPECT_EQ(UTF8CompareN("a", "ab", 2), -'b');
}

TEST(UTF8Test, FindPosCountsCharacters)
{
    EXPECT_EQ(String_FindPos("lo", "hello"), 3);
    // The match starts at byte 3 but is character 2.
    EXPECT_EQ(String_FindPos("\xE2\x82\xAC", "\xC3\xA9x\xE2\x82\xAC"), 2);
    EXPECT_EQ(String_FindPos("L", "hello"), -1);
    EXPECT_EQ(String_FindPos("", "hello"), -1);
    EXPECT_EQ(String_FindPos("a", ""), -1);
    EXPECT_EQ(String_FindPos(nullptr, "a"), -1);
    EXPECT_EQ(String_FindPos("hello!", "hello"), -1);
}

TEST(UTF8Test, SubStringClampsAndFreesTheOldBlock)
{
    // The first call frees what out points to, so it must start as a heap block.
    char* out = static_cast<char*>(MEM_ALLOC(8));
    String_SubString(&out, "h\xC3\xA9llo", 1, 3);
    EXPECT_STREQ(out, "\xC3\xA9ll");
    // Only two characters remain after position 3, so the count of 100 is cut to 2.
    String_SubString(&out, "hello", 3, 100);
    EXPECT_STREQ(out, "lo");
    String_SubString(&out, "hello", 9, 1);
    EXPECT_STREQ(out, "");
    MEM_FREE(out);
}

TEST(UTF8Test, StripNonAsciiDropsWholeCharacters)
{
    char* out = String_StripNonAscii(" 3\xC3\xA9.5\xE2\x82\xAC ");
    EXPECT_STREQ(out, " 3.5 ");
    MEM_FREE(out);
    // Empty input gives null, not an empty block, so callers must check before reading the result.
    EXPECT_EQ(String_StripNonAscii(""), nullptr);
    EXPECT_EQ(String_StripNonAscii(nullptr), nullptr);
}

} // namespace
