#include "runtime/ProcessTables.h"

#include "base/Console.h"
#include "base/Random.h"

#include <gtest/gtest.h>

#include <cstring>

// Every test runs in a fresh process under ctest, so this sees the state the process
// starts with.
TEST(ProcessTables, RandomStateStartsAsSeedZero)
{
    WellState start = RandomState;
    Random_Seed(0);
    EXPECT_EQ(std::memcmp(&start, &RandomState, sizeof(WellState)), 0);
    EXPECT_EQ(start.lastSeed, 0);
}

TEST(ProcessTables, ConsolesExistAndReleaseThenSetUpRestoresTheStart)
{
    ASSERT_NE(DebugConsole, nullptr);
    ASSERT_NE(OutputConsole, nullptr);
    EXPECT_NE(DebugConsole, OutputConsole);

    Random_Seed(77);
    ProcessTables_Teardown();
    ProcessTables_Init();
    EXPECT_EQ(Random_GetSeed(), 0);
    EXPECT_EQ(Random_Next32(), 0x27c5f82du);
    ProcessTables_Init(); // already set up: no reseed
    EXPECT_NE(RandomState.index, 0u);
}
