/*
 * Exercises the arrays that own or borrow their items, the bucketed hash and its iterator, the
 * linked list and the pointer list. Disposal is made visible in two ways: Tracked counts
 * destructor calls in a counter the test owns, and MemoryManager::BlocksInUse is compared before
 * and after for raw blocks. A test that expects an unchanged block count must therefore release
 * what it allocates before it compares.
 */
#include "base/Containers.h"
#include "base/Hash.h"
#include "base/LinkedList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Counts its destructions so the tests can see which arrays delete their objects.
struct Tracked
{
    explicit Tracked(int* deaths) : m_pDeaths(deaths) {}
    ~Tracked() { ++*m_pDeaths; }
    // Borrowed from the test, so the counter must outlive the object.
    int* m_pDeaths;
};

struct Point
{
    int x;
    int y;
};
} // namespace

TEST(Containers, GrowthKeepsAndZeroFillsShrinkKeepsTheBlock)
{
    cARRAY_STRUCTURE<Point> points;
    points.SetLength(2);
    points[1] = {3, 4};
    points.SetLength(5);
    EXPECT_EQ(points.length, 5);
    EXPECT_EQ(points[1].x, 3);
    // The three added elements read as zero, while index 1 keeps its {3, 4}.
    EXPECT_EQ(points[4].x, 0);
    Point* block = points.items;
    points.SetLength(1);
    EXPECT_EQ(points.length, 1);
    // Shrinking to one element keeps the allocation, so the pointer is unchanged; only length 0
    // gives it up.
    EXPECT_EQ(points.items, block);
    points.SetLength(0);
    EXPECT_EQ(points.items, nullptr);
}

TEST(Containers, EmptyingDisposesByKind)
{
    int deaths = 0;
    {
        cARRAY_CLASS<Tracked> owned;
        owned.SetLength(3);
        owned[0] = new Tracked(&deaths);
        owned[2] = new Tracked(&deaths);
        // Slot 1 was never filled and is still null, so emptying has to cope with gaps: three
        // slots, two deaths.
        owned.SetLength(0);
        EXPECT_EQ(deaths, 2);
    }

    deaths = 0;
    // These live on the stack. An array that deleted them would destroy them a second time at the
    // end of the test.
    Tracked a(&deaths), b(&deaths);
    {
        cARRAY_CLASS_NO_DELETE<Tracked> borrowed;
        borrowed.SetLength(2);
        borrowed[0] = &a;
        borrowed[1] = &b;
        borrowed.SetLength(0);
    }
    EXPECT_EQ(deaths, 0);

    int64_t blocks = MemoryManager::BlocksInUse();
    {
        cARRAY_MEMORY<char> texts;
        texts.SetLength(2);
        texts[0] = MEM_STRDUP("tracked");
        static char foreign[] = "not ours";
        texts[1] = foreign; // left alone: not a tracked block
        texts.SetLength(0);
    }
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(Containers, HashChainsKeepInsertionOrderAndRepeatedKeys)
{
    Hash<int> hash(512);
    int five = 5, other = 517, again = 5000;
    hash.Insert(5, &five);
    hash.Insert(517, &other); // same bucket as 5
    hash.Insert(5, &again);
    EXPECT_EQ(hash.Count(), 3);
    EXPECT_EQ(hash.Find(517), &other);
    // Of two values under key 5 the older is found; deleting the key once uncovers the newer one.
    EXPECT_EQ(hash.Find(5), &five);
    EXPECT_EQ(hash.Find(6), nullptr);

    EXPECT_TRUE(hash.Delete(5, HASH_KEEP_VALUE));
    EXPECT_EQ(hash.Find(5), &again);
    EXPECT_FALSE(hash.Delete(6, HASH_KEEP_VALUE));
    EXPECT_EQ(hash.Count(), 2);
}

TEST(Containers, HashIteratesByBucketThenInsertionAndDisposes)
{
    Hash<int> hash(4);
    std::vector<int> values = {0, 1, 2, 3, 4};
    // With 4 buckets, keys 1, 5 and 9 fall in bucket 1 and keys 6 and 2 in bucket 2, each in
    // insertion order. That gives the walk 1, 5, 9, 6, 2.
    for (int key : {6, 1, 2, 5, 9})
        hash.Insert(key, &values[key % 5]);

    HashIterator<int> it(&hash);
    std::vector<int> keys;
    // A null value ends the loop, so the stored pointers must be non-null.
    for (int* value = it.First(); value != nullptr; value = it.Next())
        keys.push_back(it.Key());
    EXPECT_EQ(keys, (std::vector<int>{1, 5, 9, 6, 2}));
    EXPECT_EQ(it.BucketIndex(), -1);
    EXPECT_TRUE(it.AtEnd());

    int deaths = 0;
    Hash<Tracked> owning(8);
    owning.Insert(1, new Tracked(&deaths));
    // Keys 1 and 9 share bucket 1 of 8, so Delete has to unlink one and leave the other for Clear.
    owning.Insert(9, new Tracked(&deaths));
    EXPECT_TRUE(owning.Delete(1, HASH_DELETE_VALUE));
    owning.Clear(HASH_DELETE_VALUE);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(owning.Count(), 0);

    Hash<char> blocks(8);
    int64_t before = MemoryManager::BlocksInUse();
    blocks.Insert(3, MEM_STRDUP("x"));
    blocks.Clear(HASH_FREE_VALUE);
    EXPECT_EQ(MemoryManager::BlocksInUse(), before);
}

TEST(Containers, LinkedListAddsAtTheEndAndRemovesTheFirstMatch)
{
    SLinkedList<int> list;
    int a = 1, b = 2;
    list.Add(&a);
    list.Add(&b);
    list.Add(&a);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Remove(&a));
    // Only the first of the two entries for a goes, which leaves b, a.
    ASSERT_EQ(list.First()->value, &b);
    EXPECT_EQ(list.Last()->value, &a);
    EXPECT_EQ(list.First()->previous, nullptr);
    // An address that was never added; it is only compared, not read.
    EXPECT_FALSE(list.Remove(reinterpret_cast<int*>(&list)));
    EXPECT_EQ(list.Count(), 2);
}

TEST(Containers, ListKeepsEachPointerOnceAndDoublesWhenFull)
{
    List<int> list;
    EXPECT_EQ(list.capacity, 32);
    std::vector<int> values(32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(list.Add(&values[i]), i);
    EXPECT_EQ(list.capacity, 32);
    EXPECT_EQ(list.Add(&values[7]), 7) << "a present pointer keeps its position";
    EXPECT_EQ(list.capacity, 64) << "the full list doubles even so";
    EXPECT_EQ(list.Count(), 32);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.capacity, 64);
    list.Free();
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.Add(&values[0]), 0) << "usable again after Free";
}
