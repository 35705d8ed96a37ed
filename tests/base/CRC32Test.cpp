/*
 * Compares CRC-32 values, taken without the usual final inversion, through both the string and the
 * byte-range entry points.
 */
#include "base/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CRC32, CheckValuesAreTheComplementOfTheStandardChecksum)
{
    struct Case
    {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"", 0xFFFFFFFFu},
        {"abc", 0xCADBBE3Du},
        {"123456789", ~0xCBF43926u},
    };
    CRC32_BuildTable();
    for (const Case& c : cases)
    {
        EXPECT_EQ(CRC32_String(c.text), c.expected) << c.text;
        EXPECT_EQ(CRC32_Bytes(c.text, std::strlen(c.text)), c.expected) << c.text;
    }
    // The string form would stop at index 1; the byte form must go on through all three.
    const unsigned char withZero[] = {'a', 0, 'b'};
    EXPECT_NE(CRC32_Bytes(withZero, 3), CRC32_String("a")) << "bytes run past a zero";
}
