// The package writer against a dump worked out by hand from the file format, so
// that the writer and the loader cannot share one misreading.
#include "support/PackageWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char b[4];
    for (uint8_t v : bytes)
    {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}
} // namespace

TEST(PackageWriter, TinyPackageMatchesHandComputedDump)
{
    CPackageWriter w;
    w.chunks = {"GEN8", "SCPT", "STRG"};
    w.version = 8;
    w.debugFlag = 1;
    w.configName = "D";
    w.projectName = "P";
    w.gameId = 7;
    w.windowWidth = 320;
    w.windowHeight = 240;
    w.scripts = {{"s", {"x=1", -1}}};

    // clang-format off
    std::string expected =
        // FORM, body size 190
        "464f524d" "be000000"
        // GEN8, 104 bytes: debug flag 1, version 8
        "47454e38" "68000000"
        "01080000" "00000000"
        "b0000000"              // +8 config name -> "D" at 176
        "a0860100" "80969800"   // last instance id 100000, last tile id 10000000
        "07000000"              // game id
        "00000000000000000000000000000000" // +24..+39
        "b6000000"              // +40 project name -> "P" at 182
        "00000000000000000000000000000000" // +44..+59
        "40010000" "f0000000" "02000000"    // 320 x 240, info flags 2
        "00000000000000000000000000000000000000000000000000000000" // +72..+99
        "00000000"              // +100 room order: no rooms
        // SCPT, 16 bytes: one record at 136 {name "s" at 188, source "x=1" at 194}
        "53435054" "10000000"
        "01000000" "88000000"
        "bc000000" "c2000000"
        // STRG, 46 bytes: four entries at 172, 178, 184, 190
        "53545247" "2e000000"
        "04000000" "ac000000" "b2000000" "b8000000" "be000000"
        "01000000" "4400"
        "01000000" "5000"
        "01000000" "7300"
        "03000000" "783d3100";
    // clang-format on
    EXPECT_EQ(Hex(w.Build()), expected);
}
