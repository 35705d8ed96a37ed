/*
 * Pins down how lists grow, place, sort, shuffle and copy their values, and which nested
 * containers they take with them. Tests work through the script functions and look into
 * DsListTable and DsMapTable for capacities and for the ids that survive. Capacity depends on how
 * a list became long: adding one value at a time and setting a distant position follow different
 * rules. The shuffle tests seed the shared random generator first and reseed it at the end.
 */
#include "DsTestSupport.h"

#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "base/Random.h"

#include <algorithm>
#include <vector>

namespace
{

// Reads the size once and then each position as a real. Where a list also holds text, only the
// size and the numeric entries of the result are used.
std::vector<double> Reals(int list)
{
    std::vector<double> out;
    const int n = int(CallBuiltin("ds_list_size", {R(list)}).Real());
    for (int i = 0; i < n; ++i)
        out.push_back(CallBuiltin("ds_list_find_value", {R(list), R(i)}).Real());
    return out;
}

} // namespace

TEST_F(DsTest, ListGrowth)
{
    const int id = CallId("ds_list_create");
    // The pointer is kept across all the adds, so growing may move the stored values but not the
    // list object.
    CDS_List* list = DsListTable.Get(id);
    struct Step
    {
        int size;
        int capacity;
    } steps[] = {{1, 16}, {16, 16}, {17, 32}, {128, 128}, {129, 144}, {145, 162}};
    int size = 0;
    // One list passes through all the steps, each checked at or just past a full buffer. Beyond
    // 128 the capacity grows by an eighth: 128 + 16 = 144, then 144 + 18 = 162.
    for (const Step& s : steps)
    {
        while (size < s.size)
            CallBuiltin("ds_list_add", {R(id), R(size++)});
        EXPECT_EQ(list->Capacity(), s.capacity) << "at size " << s.size;
    }
    CallBuiltin("ds_list_clear", {R(id)});
    // Clearing drops the values but keeps the storage for the next adds.
    EXPECT_EQ(list->Capacity(), 162);
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_empty", {R(id)}), 1));
}

TEST_F(DsTest, ListPositions)
{
    const int id = CallId("ds_list_create");
    // Setting position 5 of an empty list makes it six long, with the gap filled by the real 0.
    CallBuiltin("ds_list_set", {R(id), R(5), S("x")});
    EXPECT_EQ(Reals(id).size(), 6u);
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(id), R(4)}), 0));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_list_find_value", {R(id), R(5)}), "x"));
    // Reading outside a list gives undefined, where a grid would answer 0.
    EXPECT_TRUE(CallBuiltin("ds_list_find_value", {R(id), R(6)}).IsUndefined());
    EXPECT_TRUE(CallBuiltin("ds_list_find_value", {R(id), R(-1)}).IsUndefined());

    CallBuiltin("ds_list_insert", {R(id), R(6), R(7)}); // at size: appends
    CallBuiltin("ds_list_insert", {R(id), R(8), R(9)}); // beyond: nothing
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_size", {R(id)}), 7));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(id), R(6)}), 7));

    // Positions round to nearest, halves to even: 0.5 is 0, 1.5 is 2.
    CallBuiltin("ds_list_replace", {R(id), R(0.5), R(100)});
    CallBuiltin("ds_list_replace", {R(id), R(1.5), R(200)});
    EXPECT_EQ(Reals(id)[0], 100);
    EXPECT_EQ(Reals(id)[2], 200);

    // The list was 100, 0, 200, 0, 0, "x", 7. Deleting the first moves the rest down by one, so
    // 200 is found at 1 and "x" at 4.
    CallBuiltin("ds_list_delete", {R(id), R(0)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_index", {R(id), R(200)}), 1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_index", {R(id), S("x")}), 4));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_index", {R(id), S("y")}), -1));

    // The post form answers the old value and the pre form the new one. A negative position stores
    // nothing to answer with, and the result is 0.
    EXPECT_TRUE(TextIs(CallBuiltin("ds_list_set_post", {R(id), R(4), R(1)}), "x"));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_set_post", {R(id), R(-1), R(1)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_set_pre", {R(id), R(0), R(3)}), 3));
}

// Setting far past the end grows to the capacity steps of 16 would reach, in one go: a step
// at a time, two million positions took over a hundred thousand reallocations.
TEST_F(DsTest, ListSetFarPastTheEndGrowsOnce)
{
    const int id = CallId("ds_list_create");
    CDS_List* list = DsListTable.Get(id);
    // The capacity is the first multiple of 16 above the position, since position p needs p + 1
    // places: 47 just fits in 48, while 2000000 is itself a multiple and needs 16 more. The
    // eighth-step growth of ds_list_add does not apply here.
    const struct
    {
        int position;
        int capacity;
    } steps[] = {{5, 16}, {16, 32}, {47, 48}, {2000000, 2000016}};
    for (const auto& s : steps)
    {
        CallBuiltin("ds_list_set", {R(id), R(s.position), R(1)});
        EXPECT_EQ(list->Capacity(), s.capacity) << "at " << s.position;
        EXPECT_TRUE(RealIs(CallBuiltin("ds_list_size", {R(id)}), s.position + 1));
    }
    // The last place before the one set belongs to the gap, so it must have been filled with 0.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(id), R(1999999)}), 0));
}

// 16777216 and 16777217 tie because values compare as floats, but they stay distinct as doubles,
// so the result shows which came first. Descending is the exact mirror of ascending, ties
// included. The flag counts as ascending from 0.5 upwards.
TEST_F(DsTest, ListSortKeepsOrMirrorsTies)
{
    struct Case
    {
        double ascending;
        std::vector<double> in;
        std::vector<double> out;
    } cases[] = {
        {0.0, {16777216, 1, 16777217}, {16777217, 16777216, 1}}, // ties reversed descending
        {1.0, {16777216, 1, 16777217}, {1, 16777216, 16777217}}, // ties kept ascending
        {0.5, {3, 1, 2}, {1, 2, 3}},                             // 0.5 is ascending
        {0.49, {3, 1, 2}, {3, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ascending);
        const int id = CallId("ds_list_create");
        for (double v : c.in)
            CallBuiltin("ds_list_add", {R(id), R(v)});
        CallBuiltin("ds_list_sort", {R(id), R(c.ascending)});
        EXPECT_EQ(Reals(id), c.out);
    }

    // Reals sort before strings.
    const int mixed = CallId("ds_list_create");
    CallBuiltin("ds_list_add", {R(mixed), S("b"), R(2), S("a"), R(1)});
    CallBuiltin("ds_list_sort", {R(mixed), R(1)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(mixed), R(0)}), 1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(mixed), R(1)}), 2));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_list_find_value", {R(mixed), R(2)}), "a"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_list_find_value", {R(mixed), R(3)}), "b"));
}

// 160 swaps of two positions drawn from the script generator: with seed 1 the order is
// fixed (worked out from the generator's definition).
TEST_F(DsTest, ListShuffleSwapsTheDrawnPositions)
{
    const int id = CallId("ds_list_create");
    for (int i = 0; i < 20; ++i)
        CallBuiltin("ds_list_add", {R(id), R(i)});
    // Seeded right before the shuffle, since any draw in between would shift the whole sequence.
    Random_Seed(1);
    CallBuiltin("ds_list_shuffle", {R(id)});
    EXPECT_EQ(Reals(id),
              (std::vector<double>{9, 2, 19, 3, 15, 4, 17, 5, 1, 7, 12, 10, 6, 13, 14, 0, 18, 16, 8, 11}));

    Random_Seed(1);
    CallBuiltin("ds_list_shuffle", {R(CallId("ds_list_create"))}); // empty: draws nothing
    EXPECT_EQ(Random_Next32(), 3908393069u);                       // seed 1's first output
    Random_Seed(0);
}

TEST_F(DsTest, ListNestedContainers)
{
    const int id = CallId("ds_list_create");
    const int kept = CallId("ds_map_create");
    const int owned = CallId("ds_map_create");
    // Two map ids and a text that looks like an id. Until an entry is marked it is a plain value
    // and the list owns nothing.
    CallBuiltin("ds_list_add", {R(id), R(kept), R(owned), S("0")});
    Owned marked = CallBuiltin("ds_list_mark_as_map", {R(id), R(0)});
    EXPECT_TRUE(RealIs(marked, kept)); // answered without its mark
    CallBuiltin("ds_list_mark_as_map", {R(id), R(1)});
    // The text "0" would name this very list if it were read as an id.
    CallBuiltin("ds_list_mark_as_list", {R(id), R(2)}); // a marked string owns nothing
    EXPECT_TRUE(CallBuiltin("ds_list_mark_as_map", {R(id), R(9)}).IsUndefined());
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(id), R(1)}), owned));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_list_set_post", {R(id), R(2), S("0")}), "0")); // old value unmarked

    // Deleting a single marked entry leaves its map alive. Only the map still marked in the list
    // goes when the list is destroyed, so kept survives both calls.
    CallBuiltin("ds_list_delete", {R(id), R(0)});
    EXPECT_TRUE(DsMapTable.IsValid(kept));
    CallBuiltin("ds_list_destroy", {R(id)});
    EXPECT_FALSE(DsMapTable.IsValid(owned));
    EXPECT_TRUE(DsMapTable.IsValid(kept));

    // A list that holds itself is cleared and destroyed once.
    const int self = CallId("ds_list_create");
    CallBuiltin("ds_list_add", {R(self), R(self)});
    CallBuiltin("ds_list_mark_as_list", {R(self), R(0)});
    // The marked entry names the list being cleared. Following it must neither recurse without end
    // nor destroy the list, which stays usable for the second round.
    CallBuiltin("ds_list_clear", {R(self)});
    EXPECT_TRUE(DsListTable.IsValid(self));
    CallBuiltin("ds_list_add", {R(self), R(self)});
    CallBuiltin("ds_list_mark_as_list", {R(self), R(0)});
    CallBuiltin("ds_list_destroy", {R(self)});
    EXPECT_FALSE(DsListTable.IsValid(self));
}

TEST_F(DsTest, ListAddWithoutValueReports)
{
    CConsoleCapture capture(OutputConsole);
    const int id = CallId("ds_list_create");
    // With no value to add, the call reports the same message as an unknown id.
    CallBuiltin("ds_list_add", {R(id)});
    EXPECT_NE(capture.Text().find(kNoSuchDs), std::string::npos);
    // Destroying an emptied slot in range is silent; ids are rounded.
    CallBuiltin("ds_list_destroy", {R(id + 0.4)});
    CallBuiltin("ds_list_destroy", {R(id)});
    const std::string text = capture.Text();
    // First and last hit are the same place, so the message appeared once, from the add without a
    // value.
    EXPECT_EQ(text.find(kNoSuchDs), text.rfind(kNoSuchDs));
}

TEST_F(DsTest, ListCopyTakesCountAndCapacity)
{
    const int src = CallId("ds_list_create");
    for (int i = 0; i < 20; ++i)
        CallBuiltin("ds_list_add", {R(src), S("v")});
    const int dst = CallId("ds_list_create");
    CallBuiltin("ds_list_add", {R(dst), S("old")});
    CallBuiltin("ds_list_copy", {R(dst), R(src)});
    // Twenty adds took the source to 32; the target, at 16 after its one value, takes over that
    // capacity and loses "old".
    EXPECT_EQ(DsListTable.Get(dst)->Capacity(), 32);
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_size", {R(dst)}), 20));
    // The text must survive clearing the source, which shows that the copy holds its own strings.
    CallBuiltin("ds_list_clear", {R(src)});
    EXPECT_TRUE(TextIs(CallBuiltin("ds_list_find_value", {R(dst), R(19)}), "v"));
}
