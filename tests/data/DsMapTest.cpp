/*
 * Drives the map built-ins by name through CallBuiltin and checks what a script can see of a map:
 * walk order, the answers of the add, set and replace calls, how keys match, and when nested
 * containers are destroyed. Keys come out bucket by bucket, and in insertion order within a
 * bucket, so a map with one bucket makes the order of insertion visible. The tables are empty when
 * a test starts, so its own containers are the only live ones.
 */
#include "DsTestSupport.h"

#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"

#include <string>
#include <vector>

namespace
{

// Lists the keys in walk order, reals through std::to_string, so a key of 1 is listed as
// "1.000000". An empty map gives an empty list, because find_first is undefined.
std::vector<std::string> WalkKeys(int map)
{
    std::vector<std::string> keys;
    Owned key = CallBuiltin("ds_map_find_first", {R(map)});
    while (!key.IsUndefined())
    {
        keys.push_back(key.Kind() == VALUE_STRING ? key.Text() : std::to_string(key.Real()));
        // The key is built anew because CallBuiltin frees its arguments; passing the value that
        // key still owns would free a string twice. The assignment releases the old key only after
        // the call has used it.
        key = CallBuiltin("ds_map_find_next",
                          {R(map), key.Kind() == VALUE_STRING ? S(key.Text().c_str()) : R(key.Real())});
    }
    return keys;
}

} // namespace

TEST_F(DsTest, MapOrderFollowsTheBuckets)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> added;
        int buckets; // 0: the default
        std::vector<std::string> order;
    } cases[] = {
        // CRC buckets of a, b, c in 4096: 444, 6, 144.
        {"default map, a b c", {"a", "b", "c"}, 0, {"b", "c", "a"}},
        {"default map, c a b", {"c", "a", "b"}, 0, {"b", "c", "a"}},
        {"one bucket keeps insertion order", {"c", "a", "b"}, 1, {"c", "a", "b"}},
        // 100 buckets: mask 99 uses buckets 0, 2 and 32 for c, b and a.
        {"odd bucket count", {"a", "c", "b"}, 100, {"c", "b", "a"}},
    };
    // In the 100-bucket case the mask is applied to the same hashes: 444 & 99 = 32 for a, 6 & 99 =
    // 2 for b, 144 & 99 = 0 for c.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int map = c.buckets ? CallId("ds_map_create", {R(c.buckets)}) : CallId("ds_map_create");
        for (const char* key : c.added)
            CallBuiltin("ds_map_add", {R(map), S(key), R(1)});
        EXPECT_EQ(WalkKeys(map), c.order);
        CallBuiltin("ds_map_destroy", {R(map)});
    }
}

TEST_F(DsTest, MapAddSetReplace)
{
    const int map = CallId("ds_map_create");
    // Add stores only a missing key: it answers 1 here and 0 on the next line, where the old value
    // stays.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_add", {R(map), S("k"), R(1)}), 1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_add", {R(map), S("k"), R(2)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_find_value", {R(map), S("k")}), 1));
    CallBuiltin("ds_map_set", {R(map), S("k"), S("v")});
    EXPECT_TRUE(TextIs(CallBuiltin("ds_map_find_value", {R(map), S("k")}), "v"));
    // set_post answers the value it replaced; for an absent key, such as "new" below, it answers
    // the value just stored.
    EXPECT_TRUE(TextIs(CallBuiltin("ds_map_set_post", {R(map), S("k"), R(7)}), "v"));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_set_post", {R(map), S("new"), R(8)}), 8));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_set_pre", {R(map), S("k"), R(9)}), 9));
    // Replace answers whether the key was there but stores either way: "other" gets 0 and is still
    // added, so the size becomes 3.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_replace", {R(map), S("k"), R(10)}), 1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_replace", {R(map), S("other"), R(11)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_size", {R(map)}), 3));
    CallBuiltin("ds_map_delete", {R(map), S("other")});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_exists", {R(map), S("other")}), 0));
    EXPECT_TRUE(CallBuiltin("ds_map_find_value", {R(map), S("other")}).IsUndefined());
    // set_pre answers its value even for a bad id.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_set_pre", {R(99), S("k"), R(5)}), 5));
}

TEST_F(DsTest, MapKeysByKindAndBitPattern)
{
    const int map = CallId("ds_map_create");
    CallBuiltin("ds_map_add", {R(map), S("1"), S("text key")});
    CallBuiltin("ds_map_add", {R(map), R(1), S("real key")});
    CallBuiltin("ds_map_add", {R(map), R(0), S("zero")});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_size", {R(map)}), 3));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_map_find_value", {R(map), S("1")}), "text key"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_map_find_value", {R(map), R(1)}), "real key"));
    // -0 hashes differently from 0, so a lookup misses it, but the walk matches it.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_exists", {R(map), R(-0.0)}), 0));
    Owned viaZero = CallBuiltin("ds_map_find_next", {R(map), R(0)});
    Owned viaNegativeZero = CallBuiltin("ds_map_find_next", {R(map), R(-0.0)});
    EXPECT_EQ(viaZero.Kind(), viaNegativeZero.Kind());
    EXPECT_EQ(viaZero.Text(), viaNegativeZero.Text());
}

TEST_F(DsTest, MapWalkEnds)
{
    const int map = CallId("ds_map_create");
    EXPECT_TRUE(CallBuiltin("ds_map_find_first", {R(map)}).IsUndefined());
    for (const char* key : {"a", "b", "c"})
        CallBuiltin("ds_map_add", {R(map), S(key), R(0)});
    // The walk order is b, c, a, so a is the last key although it was added first.
    EXPECT_TRUE(TextIs(CallBuiltin("ds_map_find_last", {R(map)}), "a"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_map_find_previous", {R(map), S("a")}), "c"));
    EXPECT_TRUE(CallBuiltin("ds_map_find_previous", {R(map), S("b")}).IsUndefined());
    EXPECT_TRUE(CallBuiltin("ds_map_find_next", {R(map), S("a")}).IsUndefined());
    EXPECT_TRUE(CallBuiltin("ds_map_find_next", {R(map), S("absent")}).IsUndefined());
}

TEST_F(DsTest, MapNestedContainers)
{
    // Destroying the outer map destroys the inner one; deleting the key does not.
    const int outer = CallId("ds_map_create");
    const int inner = CallId("ds_map_create");
    const int list = CallId("ds_list_create");
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_add_map", {R(outer), S("m"), R(inner)}), 1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_add_list", {R(outer), S("l"), R(list)}), 1));
    // Values handed back carry no mark.
    EXPECT_EQ(CallBuiltin("ds_map_find_value", {R(outer), S("m")}).Kind(), uint32_t(VALUE_REAL));
    // With its key gone, the list is out of reach of the destroy below, which takes only the inner
    // map along.
    CallBuiltin("ds_map_delete", {R(outer), S("l")});
    EXPECT_TRUE(DsListTable.IsValid(list));
    CallBuiltin("ds_map_destroy", {R(outer)});
    EXPECT_FALSE(DsMapTable.IsValid(inner));
    EXPECT_TRUE(DsListTable.IsValid(list));

    // Copies keep the marks; replace_map checks its value.
    CConsoleCapture capture(OutputConsole);
    const int m = CallId("ds_map_create");
    // No map 42 or 77 exists, and a string is refused as a list index even while a list is live.
    // Nothing is stored, hence the size of 0.
    CallBuiltin("ds_map_add_map", {R(m), S("x"), R(42)});
    CallBuiltin("ds_map_add_list", {R(m), S("y"), S("0")});
    CallBuiltin("ds_map_replace_map", {R(m), S("z"), R(77)});
    EXPECT_NE(capture.Text().find("Invalid map index for value"), std::string::npos);
    EXPECT_NE(capture.Text().find("Invalid list index for value"), std::string::npos);
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_size", {R(m)}), 0));

    // The old value that set_post hands back carries no mark either.
    const int held = CallId("ds_map_create");
    CallBuiltin("ds_map_add_map", {R(m), S("h"), R(held)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_set_post", {R(m), S("h"), R(0)}), held));
}

TEST_F(DsTest, MapsHoldingThemselvesAreDestroyedOnce)
{
    // A map that holds itself, and two maps that hold each other: ASan would flag a
    // second destruction.
    const int self = CallId("ds_map_create");
    CallBuiltin("ds_map_add_map", {R(self), S("me"), R(self)});
    // Clearing meets the map's own id among its values. The map must come out of it empty but
    // alive, as the next add uses it.
    CallBuiltin("ds_map_clear", {R(self)});
    EXPECT_TRUE(DsMapTable.IsValid(self));
    CallBuiltin("ds_map_add_map", {R(self), S("me"), R(self)});
    CallBuiltin("ds_map_destroy", {R(self)});
    EXPECT_FALSE(DsMapTable.IsValid(self));

    const int a = CallId("ds_map_create");
    const int b = CallId("ds_map_create");
    const int list = CallId("ds_list_create");
    CallBuiltin("ds_map_add_map", {R(a), S("b"), R(b)});
    CallBuiltin("ds_map_add_map", {R(b), S("a"), R(a)});
    CallBuiltin("ds_map_add_list", {R(b), S("l"), R(list)});
    CallBuiltin("ds_list_add", {R(list), R(a)});
    CallBuiltin("ds_list_mark_as_map", {R(list), R(0)});
    // From a the destruction reaches b, and from b it comes back to a twice: through key "a" and
    // through the marked element of the list.
    CallBuiltin("ds_map_destroy", {R(a)});
    EXPECT_FALSE(DsMapTable.IsValid(a));
    EXPECT_FALSE(DsMapTable.IsValid(b));
    EXPECT_FALSE(DsListTable.IsValid(list));
}

TEST_F(DsTest, MapCreateRefusesBadBucketCounts)
{
    CConsoleCapture capture(OutputConsole);
    // Zero, a negative count and one too large for a 32-bit integer all answer -1, and the table
    // count shows that no map was made.
    for (double buckets : {0.0, -4.0, 1e12})
        EXPECT_TRUE(RealIs(CallBuiltin("ds_map_create", {R(buckets)}), -1)) << buckets;
    EXPECT_EQ(DsMapTable.count, 0);
    EXPECT_NE(capture.Text().find("ds_map_create"), std::string::npos);
}

TEST_F(DsTest, MapDestroyReportsOnlyOutOfRange)
{
    CConsoleCapture capture(OutputConsole);
    const int map = CallId("ds_map_create");
    CallBuiltin("ds_map_destroy", {R(map)});
    CallBuiltin("ds_map_destroy", {R(map)}); // empty slot: silent
    EXPECT_EQ(capture.Text().find(kNoSuchDs), std::string::npos);
    // Only one map was ever created here, so map + 1 is out of range, while the emptied slot above
    // is still in range.
    CallBuiltin("ds_map_destroy", {R(map + 1)});
    EXPECT_NE(capture.Text().find(kNoSuchDs), std::string::npos);
}

TEST_F(DsTest, MapCopyAppendsInSourceOrder)
{
    const int src = CallId("ds_map_create");
    for (const char* key : {"a", "b", "c"})
        CallBuiltin("ds_map_add", {R(src), S(key), S(key)});
    // One bucket keeps the order in which the copy adds keys, so the walk shows the source's b, c,
    // a. The copy also removes "old".
    const int dst = CallId("ds_map_create", {R(1)});
    CallBuiltin("ds_map_add", {R(dst), S("old"), R(0)});
    CallBuiltin("ds_map_copy", {R(dst), R(src)});
    EXPECT_EQ(WalkKeys(dst), (std::vector<std::string>{"b", "c", "a"}));
    CallBuiltin("ds_map_copy", {R(dst), R(dst)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_size", {R(dst)}), 3));
}
