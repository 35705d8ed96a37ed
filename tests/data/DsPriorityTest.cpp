/*
 * Checks through the priority queue built-ins which entry counts as smallest or largest, how ties
 * fall, and how entries are found by value. Ties and removals both depend on the order in storage,
 * where a new entry goes to the end and the last one fills a hole.
 */
#include "DsTestSupport.h"

TEST_F(DsTest, PriorityTiesGoToTheLowestIndex)
{
    const int id = CallId("ds_priority_create");
    // On an empty queue delete_min answers the real 0, while find_min answers undefined.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_priority_delete_min", {R(id)}), 0));
    EXPECT_TRUE(CallBuiltin("ds_priority_find_min", {R(id)}).IsUndefined());

    CallBuiltin("ds_priority_add", {R(id), S("a"), R(5)});
    CallBuiltin("ds_priority_add", {R(id), S("b"), R(1)});
    CallBuiltin("ds_priority_add", {R(id), S("c"), R(1)});
    EXPECT_TRUE(TextIs(CallBuiltin("ds_priority_find_min", {R(id)}), "b"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_priority_find_max", {R(id)}), "a"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_priority_delete_min", {R(id)}), "b"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_priority_delete_min", {R(id)}), "c"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_priority_delete_max", {R(id)}), "a"));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_priority_empty", {R(id)}), 1));

    // Priorities equal within the container epsilon tie.
    CallBuiltin("ds_priority_add", {R(id), S("a"), R(1)});
    // The second priority is larger by 1e-9, which the epsilon swallows, so find_max keeps a at
    // the lower index.
    CallBuiltin("ds_priority_add", {R(id), S("b"), R(1.000000001)});
    EXPECT_TRUE(TextIs(CallBuiltin("ds_priority_find_max", {R(id)}), "a"));

    // String priorities order byte-wise.
    const int text = CallId("ds_priority_create");
    CallBuiltin("ds_priority_add", {R(text), S("nine"), S("9")});
    CallBuiltin("ds_priority_add", {R(text), S("ten"), S("10")});
    // "10" sorts before "9" because '1' is the smaller byte; compared as numbers, the answer would
    // be "nine".
    EXPECT_TRUE(TextIs(CallBuiltin("ds_priority_find_min", {R(text)}), "ten"));
}

TEST_F(DsTest, PriorityByValue)
{
    const int id = CallId("ds_priority_create");
    // Value i gets priority 100 - i: value 0 has the highest, 100, and value 19 the lowest, 81.
    for (int i = 0; i < 20; ++i) // past the first growth
        CallBuiltin("ds_priority_add", {R(id), R(i), R(100 - i)});
    CallBuiltin("ds_priority_change_priority", {R(id), R(3), R(-1)});
    // Had 99 been added, its -5 would beat the -1 and find_min below would not answer 3.
    CallBuiltin("ds_priority_change_priority", {R(id), R(99), R(-5)}); // absent: nothing
    EXPECT_TRUE(RealIs(CallBuiltin("ds_priority_find_priority", {R(id), R(3)}), -1));
    EXPECT_TRUE(CallBuiltin("ds_priority_find_priority", {R(id), R(99)}).IsUndefined());
    EXPECT_TRUE(RealIs(CallBuiltin("ds_priority_find_min", {R(id)}), 3));
    CallBuiltin("ds_priority_delete_value", {R(id), R(3)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_priority_size", {R(id)}), 19));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_priority_find_min", {R(id)}), 19));
    // The last entry moved into the hole and keeps its priority.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_priority_find_priority", {R(id), R(19)}), 81));

    const int copy = CallId("ds_priority_create");
    CallBuiltin("ds_priority_copy", {R(copy), R(id)});
    CallBuiltin("ds_priority_clear", {R(id)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_priority_size", {R(copy)}), 19));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_priority_delete_max", {R(copy)}), 0));
}
