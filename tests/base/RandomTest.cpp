/*
 * Pins the generator to exact values so that sequences stay reproducible from a seed. The tests
 * share the global RandomState, so each one seeds it first and does not depend on the order they
 * run in.
 */
#include "base/Random.h"

#include <gtest/gtest.h>

#include <set>

TEST(Random, SeedFillsEachWordFromThePrevious15Bits)
{
    Random_Seed(0);
    // The values agree with (previous * 214013 + 2531011) >> 16: from 0 that is 38, and from 38 it
    // is 10663505 >> 16 = 162.
    EXPECT_EQ(RandomState.words[0], 38u);
    EXPECT_EQ(RandomState.words[1], 162u);
    EXPECT_EQ(RandomState.words[2], 567u);
    EXPECT_EQ(RandomState.index, 0u);
    Random_Seed(-5);
    EXPECT_EQ(Random_GetSeed(), -5);
}

TEST(Random, Well512SequenceFromKnownSeeds)
{
    struct Case
    {
        int32_t seed;
        uint32_t first[4];
    } cases[] = {
        {0, {0x27c5f82du, 0x15b1730fu, 0xb48c6b74u, 0x6de81c14u}},
        {12345, {0xd240f5c2u, 0x6fb53c88u, 0xe7913336u, 0x41100c7cu}},
    };
    for (const Case& c : cases)
    {
        Random_Seed(c.seed);
        for (uint32_t expected : c.first)
            EXPECT_EQ(Random_Next32(), expected) << "seed " << c.seed;
        // Reseeding replays the sequence.
        Random_Seed(c.seed);
        EXPECT_EQ(Random_Next32(), c.first[0]);
    }
    Random_Seed(0);
    Random_Next32();
    // From 0 the step back wraps round to 15, the last of 16 positions.
    EXPECT_EQ(RandomState.index, 15u) << "the index steps back by one";
}

TEST(Random, RangesOfRealAndInt)
{
    Random_Seed(99);
    std::set<int> positive, negative;
    for (int i = 0; i < 2000; ++i)
    {
        double real = Random_Real(1.0);
        ASSERT_GE(real, 0.0);
        ASSERT_LT(real, 1.0);
        positive.insert(Random_Int(6));
        negative.insert(Random_Int(-6));
    }
    // With 2000 draws from a fixed seed all six values turn up. The limit itself is excluded, and
    // a negative limit gives the same range as a positive one.
    EXPECT_EQ(positive, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(negative, positive);
    EXPECT_EQ(Random_Int(0), 0);
    // INT32_MIN has no positive counterpart in 32 bits, yet the result must not be negative.
    int32_t wide = Random_Int(INT32_MIN);
    EXPECT_GE(wide, 0);
}
