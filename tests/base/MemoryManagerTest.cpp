/*
 * Checks the tracked heap: the header in front of a block, the running totals, growth, string
 * copies and the report. The totals are shared by the whole process, so tests compare them with a
 * value read beforehand and never with a fixed number. Blocks that did not come from the manager
 * are passed in as well, to fix how it tells them apart. The two death tests run the failing call
 * in a child process, and the parent carries on.
 */
#include "base/MemoryManager.h"

#include "base/Console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

TEST(MemoryManager, ZeroSizeAndNullChangeNothing)
{
    int64_t bytes = MemoryManager::BytesInUse();
    int64_t blocks = MemoryManager::BlocksInUse();
    // A request for nothing yields null, not an empty block, so the totals stay as they were.
    EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
    MemoryManager::Free(nullptr);
    EXPECT_EQ(MemoryManager::GetSize(nullptr), 0u);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(MemoryManager, BlockCarriesGuardHeaderAndIsCounted)
{
    int64_t bytes = MemoryManager::BytesInUse();
    int64_t blocks = MemoryManager::BlocksInUse();
    auto* p = static_cast<unsigned char*>(MEM_ALLOC(10));
    ASSERT_NE(p, nullptr);
    // The header lies directly before the address handed out, so stepping back by one header
    // reaches it.
    const auto* header = reinterpret_cast<const MemoryBlockHeader*>(p) - 1;
    EXPECT_EQ(header->size, 10u);
    EXPECT_EQ(header->guard1, 0xDEADC0DEu);
    EXPECT_EQ(header->guard2, 0xBAADB00Bu);
    EXPECT_EQ(header->sizeHigh, 0u);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    EXPECT_EQ(MemoryManager::GetSize(p), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p[i], 0);
    // The total grows by the 10 bytes asked for; the header is not counted.
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes + 10);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks + 1);
    MEM_FREE(p);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(MemoryManager, ReAllocNeverShrinksAndZeroFillsGrowth)
{
    auto* p = static_cast<unsigned char*>(MEM_ALLOC(10));
    // A non-zero fill shows later which bytes were carried over and which were cleared.
    std::memset(p, 0xAB, 10);
    // A smaller request returns the same block, and its recorded size stays 10.
    EXPECT_EQ(MEM_REALLOC(p, 8), p);
    EXPECT_EQ(MemoryManager::GetSize(p), 10u);

    // Read while the block holds 10 bytes, so the later totals are differences from that size.
    int64_t bytes = MemoryManager::BytesInUse();
    int64_t blocks = MemoryManager::BlocksInUse();
    auto* grown = static_cast<unsigned char*>(MEM_REALLOC(p, 20));
    EXPECT_EQ(MemoryManager::GetSize(grown), 20u);
    // Growing from 10 to 20 adds 10, and the block count does not move.
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes + 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(grown[i], 0xAB);
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(grown[i], 0);
    // Grown a long way (the C heap may move it or grow it in place): still one tracked block.
    auto* far = static_cast<unsigned char*>(MEM_REALLOC(grown, 1 << 20));
    EXPECT_TRUE(MemoryManager::IsAllocated(far));
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
    // The baseline already includes the first 10 bytes, so a block of 1 << 20 adds 1048576 - 10.
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes + (1 << 20) - 10);
    EXPECT_EQ(far[9], 0xAB);
    EXPECT_EQ(far[19], 0);
    EXPECT_EQ(far[(1 << 20) - 1], 0);
    MEM_FREE(far);
}

TEST(MemoryManager, ReAllocOfNullAllocatesZeroFilled)
{
    // Null with size 0 behaves like an allocation of nothing.
    EXPECT_EQ(MEM_REALLOC(nullptr, 0), nullptr);
    auto* p = static_cast<unsigned char*>(MEM_REALLOC(nullptr, 4));
    ASSERT_TRUE(MemoryManager::IsAllocated(p));
    // The OR is zero only if all four bytes are.
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);
    MEM_FREE(p);
}

TEST(MemoryManager, ForeignBlocksGoToTheCHeapUncounted)
{
    void* foreign = std::calloc(1, 32);
    EXPECT_FALSE(MemoryManager::IsAllocated(foreign));
    int64_t bytes = MemoryManager::BytesInUse();
    int64_t blocks = MemoryManager::BlocksInUse();
    // The manager passes the block on to the C heap, and the totals must not drop for something
    // they never counted.
    MemoryManager::Free(foreign);
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(MemoryManagerDeathTest, ReAllocOfForeignBlockStops)
{
    void* foreign = std::calloc(1, 32);
    EXPECT_DEATH(MEM_REALLOC(foreign, 64), "");
    // The call that stops ran in the child process, so the parent still owns its block.
    std::free(foreign);
}

TEST(MemoryManager, StrDupCopiesIntoTrackedBlock)
{
    EXPECT_EQ(MEM_STRDUP(nullptr), nullptr);
    char* copy = MEM_STRDUP("abc");
    EXPECT_STREQ(copy, "abc");
    // Three characters and the terminator.
    EXPECT_EQ(MemoryManager::GetSize(copy), 4u);
    MEM_FREE(copy);
}

TEST(MemoryManagerDeathTest, ExhaustionEndsTheProcessWithMinusOne)
{
    // An exit status keeps only the low eight bits, so -1 is seen as 255.
    EXPECT_EXIT(MEM_ALLOC(SIZE_MAX - 8), testing::ExitedWithCode(255), "Fatal Memory Error: Out of Memory!");
}

TEST(MemoryManager, UsageReportPrintsDecimalAndHex)
{
    std::string expected = "Total memory used = " + std::to_string(MemoryManager::BytesInUse()) + "(0x";
    CConsoleCapture capture(DebugConsole);
    MemoryManager::DumpUsage();
    std::string text = capture.Text();
    // rfind with position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 8), ") bytes\n");
}
