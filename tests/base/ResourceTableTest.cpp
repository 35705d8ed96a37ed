/*
 * Checks a table that owns its items and finds them by index or by name. Most rules are written as
 * data: a Case lists edits, Apply performs them on a fresh table, and the lookups and the slot
 * count are then compared. Separate tests cover empty and out-of-range slots, handing an item
 * over, stability of names, growth, a custom order among equal names, and destructors that call
 * back into the table. Item::live counts living items across tests, so a test must leave it at 0
 * for the next one.
 */
#include "base/ResourceTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Counts its living instances, so a leak or a double delete shows as a wrong number.
struct Item
{
    static int live;
    Item() { ++live; }
    ~Item() { --live; }
};
int Item::live = 0;

using Table = CResourceTable<Item>;

// One edit of a case: add a named item, put one at an index, delete, rename, or
// replace the item of a slot.
enum Op
{
    ADD,
    SET,
    DELETE,
    RENAME,
    REPLACE
};

struct Step
{
    // ADD ignores index, since the table picks it; DELETE and REPLACE ignore name.
    Op op;
    int index;
    const char* name;
};

struct Lookup
{
    const char* name;
    // The index Find must return, or -1 where the name must not be found.
    int index;
};

struct Case
{
    const char* title;
    std::vector<Step> steps;
    std::vector<Lookup> finds;
    // The number of slots, including those that edits have emptied.
    int count;
};

// Hands new items straight to the table, which takes ownership even when it turns one down. Return
// values are ignored here; the lookups afterwards show the effect.
void Apply(Table& table, const Step& step)
{
    switch (step.op)
    {
    case ADD:
        table.Add(new Item(), step.name);
        break;
    case SET:
        table.Set(step.index, new Item(), step.name);
        break;
    case DELETE:
        table.Delete(step.index);
        break;
    case RENAME:
        table.Rename(step.index, step.name);
        break;
    case REPLACE:
        // On an empty slot the new item is not kept, and the table has to delete it, or the live
        // count would stay above 0.
        table.Replace(step.index, new Item());
        break;
    }
}

// Equal names resolve to the lowest index, not the oldest entry: "x" set at 5 and then at 2 is
// found at 2. Indices are never handed out twice: after a, b, c and a delete of 1, "d" gets 3 and
// the count is 4. A null name differs from an empty one, which can be found.
const Case Cases[] = {
    {"find after add",
     {{ADD, 0, "a"}, {ADD, 0, "b"}, {ADD, 0, "c"}},
     {{"a", 0}, {"b", 1}, {"c", 2}, {"d", -1}},
     3},
    {"names are case-sensitive and whole",
     {{ADD, 0, "obj"}},
     {{"Obj", -1}, {"OBJ", -1}, {"ob", -1}, {"obj ", -1}},
     1},
    {"the first of equal names wins", {{ADD, 0, "x"}, {ADD, 0, "y"}, {ADD, 0, "x"}}, {{"x", 0}, {"y", 1}}, 3},
    {"a deleted first gives way to the next equal name",
     {{ADD, 0, "x"}, {ADD, 0, "y"}, {ADD, 0, "x"}, {DELETE, 0, nullptr}},
     {{"x", 2}},
     3},
    {"an equal name set below the first wins", {{SET, 5, "x"}, {SET, 2, "x"}}, {{"x", 2}}, 6},
    {"delete keeps the indices of the others",
     {{ADD, 0, "a"}, {ADD, 0, "b"}, {ADD, 0, "c"}, {DELETE, 1, nullptr}, {ADD, 0, "d"}},
     {{"a", 0}, {"b", -1}, {"c", 2}, {"d", 3}},
     4},
    {"a name is free again after delete",
     {{ADD, 0, "a"}, {DELETE, 0, nullptr}, {ADD, 0, "a"}},
     {{"a", 1}},
     2},
    {"replace keeps index and name",
     {{ADD, 0, "a"}, {ADD, 0, "b"}, {REPLACE, 0, nullptr}},
     {{"a", 0}, {"b", 1}},
     2},
    {"replace of an empty slot does nothing",
     {{ADD, 0, "a"}, {DELETE, 0, nullptr}, {REPLACE, 0, nullptr}},
     {{"a", -1}},
     1},
    {"set over a filled slot takes the new name", {{ADD, 0, "a"}, {SET, 0, "b"}}, {{"a", -1}, {"b", 0}}, 1},
    {"rename moves the name",
     {{ADD, 0, "a"}, {ADD, 0, "b"}, {RENAME, 0, "c"}},
     {{"a", -1}, {"b", 1}, {"c", 0}},
     2},
    {"rename to an earlier duplicate",
     {{ADD, 0, "a"}, {ADD, 0, "b"}, {RENAME, 1, "a"}},
     {{"a", 0}, {"b", -1}},
     2},
    {"rename to null hides the resource", {{ADD, 0, "a"}, {RENAME, 0, nullptr}}, {{"a", -1}, {"", -1}}, 1},
    {"rename of an empty slot does nothing", {{SET, 1, "a"}, {RENAME, 0, "b"}}, {{"b", -1}, {"a", 1}}, 2},
    {"an empty text is a name", {{ADD, 0, nullptr}, {ADD, 0, ""}}, {{"", 1}}, 2},
    {"a null name is never found", {{ADD, 0, "a"}}, {{nullptr, -1}}, 1},
    {"an empty table finds nothing", {}, {{"a", -1}, {"", -1}, {nullptr, -1}}, 0},
    {"set past the end leaves empty slots", {{SET, 3, "d"}}, {{"d", 3}}, 4},
};

TEST(ResourceTable, CasesOfEdits)
{
    for (const Case& c : Cases)
    {
        // Puts the title of the case into failure messages, since the cases share the same lines.
        SCOPED_TRACE(c.title);
        {
            // The inner scope destroys the table before the live count is checked.
            Table table;
            for (const Step& step : c.steps)
                Apply(table, step);
            EXPECT_EQ(table.Count(), c.count);
            for (const Lookup& l : c.finds)
                EXPECT_EQ(table.Find(l.name), l.index) << (l.name ? l.name : "(null)");
            // Whatever Find gives is a filled slot that bears the name.
            for (const Lookup& l : c.finds)
            {
                const int at = table.Find(l.name);
                // A miss has no slot to inspect; the expected -1 was already compared above.
                if (at < 0) continue;
                EXPECT_TRUE(table.Exists(at));
                EXPECT_STREQ(table.Name(at), l.name);
            }
        }
        EXPECT_EQ(Item::live, 0) << "the table deletes what it holds";
    }
}

TEST(ResourceTable, EmptySlotsAndOutOfRange)
{
    Table table;
    // Makes three empty slots. Only index 1 is filled next, so 0 and 2 are empty, while -1, 3 and
    // 1000 are out of range.
    table.Reset(3);
    table.Set(1, new Item(), "b");
    EXPECT_EQ(table.Count(), 3);
    for (int i : {-1, 0, 2, 3, 1000})
    {
        EXPECT_FALSE(table.Exists(i)) << i;
        EXPECT_EQ(table.Get(i), nullptr) << i;
        EXPECT_EQ(table.Name(i), nullptr) << i;
        EXPECT_FALSE(table.Delete(i)) << i;
        EXPECT_FALSE(table.Rename(i, "x")) << i;
    }
    // The refused item has no other owner, so the table must delete it. The live count of 1 below
    // is the item at index 1.
    EXPECT_FALSE(table.Set(-1, new Item(), "neg"));
    EXPECT_EQ(table.Find("neg"), -1);
    EXPECT_EQ(Item::live, 1);
    // An empty slot takes no name.
    table.Set(0, nullptr, "ghost");
    EXPECT_EQ(table.Find("ghost"), -1);
    EXPECT_EQ(table.Name(0), nullptr);
}

TEST(ResourceTable, ReleaseHandsTheItemOverAndKeepsTheIndex)
{
    Table table;
    table.Add(new Item(), "a");
    table.Add(new Item(), "b");
    // Ownership passes to the test: the item stays alive, but its name no longer leads anywhere.
    Item* item = table.Release(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Item::live, 2);
    EXPECT_EQ(table.Find("a"), -1);
    EXPECT_EQ(table.Count(), 2);
    // The released slot 0 stays empty; the new item goes to the end.
    EXPECT_EQ(table.Add(new Item(), "c"), 2);
    // The table no longer knows this item, so the caller has to delete it.
    delete item;
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Find("b"), -1);
    EXPECT_EQ(Item::live, 0);
}

TEST(ResourceTable, NamesAreCopiesThatStayPut)
{
    Table table;
    std::string name = "scr_first";
    table.Add(new Item(), name.c_str());
    // Kept as a raw pointer, to show that growth does not move the stored text.
    const char* kept = table.Name(0);
    // Changes the source after the add; a table that held the caller's pointer would now show 'X'.
    name[0] = 'X';
    // Thousands of adds grow the slots and the buckets several times.
    for (int i = 0; i < 5000; ++i)
        table.Add(new Item(), ("scr_" + std::to_string(i)).c_str());
    // Compares addresses: callers may hold on to a name while items are added.
    EXPECT_EQ(kept, table.Name(0));
    EXPECT_STREQ(kept, "scr_first");
    EXPECT_EQ(table.Find("scr_first"), 0);
}

TEST(ResourceTable, ManyNamesThroughGrowthAndDeletes)
{
    Table table;
    const int n = 3000;
    for (int i = 0; i < n; ++i)
        table.Add(new Item(), ("obj_" + std::to_string(i)).c_str());
    for (int i = 0; i < n; i += 2)
        table.Delete(i);
    // Steps through 1, 7, 13 and so on. These are odd, so their slots survived the deletes above.
    for (int i = 1; i < n; i += 6)
        table.Rename(i, ("renamed_" + std::to_string(i)).c_str());
    for (int i = 0; i < n; ++i)
    {
        const std::string name = "obj_" + std::to_string(i);
        const bool renamed = i % 2 == 1 && (i - 1) % 6 == 0;
        // Even indices were deleted and renamed ones lost the old name, so both expect -1. For
        // example 3 is still found, while 7 is found only as "renamed_7".
        const int expected = i % 2 == 0 || renamed ? -1 : i;
        ASSERT_EQ(table.Find(name.c_str()), expected) << name;
        if (renamed)
        {
            ASSERT_EQ(table.Find(("renamed_" + std::to_string(i)).c_str()), i);
        }
    }
}

// Odd indices first, then even: a kind whose table is walked out of index order.
struct OddFirst
{
    // A strict order: where the parities differ the odd index comes first, otherwise the smaller
    // one.
    static bool Before(int a, int b) { return (a % 2) != (b % 2) ? a % 2 == 1 : a < b; }
};

TEST(ResourceTable, EqualNamesFollowTheKindsOrder)
{
    CResourceTable<Item, OddFirst> table;
    for (int i = 0; i < 6; ++i)
        table.Add(new Item(), "same");
    // The order over six slots is 1, 3, 5, 0, 2, 4, so Find moves on to 3 after 1 is deleted and
    // reaches 0 once no odd slot is left.
    EXPECT_EQ(table.Find("same"), 1);
    table.Delete(1);
    EXPECT_EQ(table.Find("same"), 3);
    table.Delete(3);
    table.Delete(5);
    EXPECT_EQ(table.Find("same"), 0);
}

// An item whose destructor looks the table up, as an object does for its parents.
struct Prober;
// Global because a destructor takes no arguments. It must point to a living table whenever a
// Prober is destroyed.
CResourceTable<Prober>* ProbedTable = nullptr;
struct Prober
{
    // Records how many slots the table reports at the moment this item dies.
    ~Prober() { seen.push_back(ProbedTable->Count()); }
    static std::vector<int> seen;
};
std::vector<int> Prober::seen;

TEST(ResourceTable, ItemsGoAfterTheyLeaveTheTable)
{
    CResourceTable<Prober> table;
    ProbedTable = &table;
    table.Add(new Prober(), "a");
    table.Add(new Prober(), "b");
    table.Clear();
    // Both destructors see a count of 0: Clear empties the table first and deletes the items
    // afterwards, so a lookup from a destructor cannot reach a half-deleted item.
    EXPECT_EQ(Prober::seen, (std::vector<int>{0, 0}));
    // The table is already empty, so no destructor will follow this pointer when it goes out of
    // scope.
    ProbedTable = nullptr;
}
} // namespace
