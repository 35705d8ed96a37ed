#include "data/package/GameImage.h"
#include "data/package/OffsetList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Every image below: a filler word, the list from byte 4, then its records, one word each.
// A record word of 0xBAD is a damaged record.
constexpr uint32_t F = 0xAAAAAAAA;

struct WalkCase
{
    const char* name;
    std::vector<uint32_t> words;
    uint32_t listSize; // the chunk's bytes, from byte 4
    uint32_t maxCount;
    bool visitEmpty;
    bool ok;
    int started;                                     // the count start saw, -1 when it did not run
    std::vector<std::pair<uint32_t, uint32_t>> seen; // (index, offset) handed to each
    std::string damage;                              // "" when none is reported
};

int Discards = 0;
void CountDiscard()
{
    ++Discards;
}

std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

const char* const ListDamage = "The list is damaged.\n";
} // namespace

// Each case runs twice: damage reported to the game file and damage handed back as text must
// read the same, and only the path asked for may hear of it.
TEST(OffsetList, WalkChecksTheListAndHandsOverEachEntry)
{
    // clang-format off
    const WalkCase cases[] = {
        // name                                   words                              size cap         empty  ok     start seen                 damage
        {"a good list",                           {F, 2, 16, 20, 0x11, 0x22},          12, UINT32_MAX, false, true,  2,  {{0, 16}, {1, 20}},    ""},
        {"a body too short for the count",        {F, 0, 0},                            3, UINT32_MAX, false, false, -1, {},                    ListDamage},
        {"a count past the end of the chunk",     {F, 3, 16, 20, 0x11, 0x22},          12, UINT32_MAX, false, false, -1, {},                    ListDamage},
        {"a chunk past the end of the image",     {F, 1, 12, 0x11},                   100, UINT32_MAX, false, false, -1, {},                    ListDamage},
        {"a count over the reader's cap",         {F, 2, 16, 20, 0x11, 0x22},          12, 1,          false, false, -1, {},                    ListDamage},
        {"a count at the reader's cap",           {F, 2, 16, 20, 0x11, 0x22},          12, 2,          false, true,  2,  {{0, 16}, {1, 20}},    ""},
        {"an offset outside the image stops it",  {F, 3, 20, 4000, 24, 0x11, 0x22},    16, UINT32_MAX, false, false, 3,  {{0, 20}, {1, 4000}},  "Entry 1 is damaged.\n"},
        {"a damaged first record",                {F, 1, 12, 0xBAD},                    8, UINT32_MAX, false, false, 1,  {{0, 12}},             "Entry 0 is damaged.\n"},
        {"a zero offset is an empty slot",        {F, 2, 0, 16, 0x11},                 12, UINT32_MAX, false, true,  2,  {{1, 16}},             ""},
        {"a zero offset kept for a reader",       {F, 2, 0, 16, 0x11},                 12, UINT32_MAX, true,  true,  2,  {{0, 0}, {1, 16}},     ""},
        {"an empty list",                         {F, 0},                               4, UINT32_MAX, false, true,  0,  {},                    ""},
    };
    // clang-format on
    for (const WalkCase& c : cases)
        for (const bool toText : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (toText ? ", into the error text" : ", to the game file"));
            GameData_ClearImage();
            Discards = 0;
            const std::vector<uint8_t> bytes = Bytes(c.words);
            const CImageView image(bytes.data(), bytes.size());
            std::string error;
            OffsetListRules rules;
            rules.listDamage = ListDamage;
            rules.maxCount = c.maxCount;
            rules.visitEmpty = c.visitEmpty;
            rules.discard = CountDiscard;
            rules.error = toText ? &error : nullptr;
            int started = -1;
            std::vector<std::pair<uint32_t, uint32_t>> seen;
            const bool ok = OffsetList_Walk(
                image, 4, c.listSize, rules, [&](uint32_t count) { started = static_cast<int>(count); },
                [&](uint32_t index, uint32_t at) -> const char*
                {
                    seen.emplace_back(index, at);
                    uint32_t word = 0;
                    if (at != 0 && (!image.U32(at, word) || word == 0xBAD)) return "Entry %u is damaged.\n";
                    return nullptr;
                });
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(started, c.started);
            EXPECT_EQ(seen, c.seen);
            EXPECT_EQ(toText ? error : std::string(GameData_DamageText()), c.damage);
            EXPECT_EQ(toText ? GameData_IsDamaged() : !error.empty(), false);
            // Only an entry's damage drops what the reader loaded.
            const bool entryDamage = !c.ok && c.started >= 0;
            EXPECT_EQ(Discards, entryDamage ? 1 : 0);
        }
    GameData_ClearImage();
}

TEST(OffsetList, CheckGivesTheCountOrReportsTheList)
{
    const std::vector<uint8_t> bytes = Bytes({F, 2, 16, 20, 0x11, 0x22});
    const CImageView image(bytes.data(), bytes.size());
    std::string error;
    OffsetListRules rules;
    rules.listDamage = ListDamage;
    rules.error = &error;
    uint32_t count = 0;
    EXPECT_TRUE(OffsetList_Check(image, 4, 12, rules, count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(OffsetList_Check(image, 4, 11, rules, count));
    EXPECT_EQ(error, ListDamage);
}
