/*
 * Pins down the text that the write built-ins produce and the read built-ins accept. List, stack,
 * queue, priority queue and grid use the hexadecimal digits of little-endian words and reals,
 * headed by a word for the container and its counts; a map has its own form of type:key:value
 * entries joined by commas. The tests compare exact text, feed it back into a second container,
 * and then offer damaged text. A successful read replaces the old contents and destroys what they
 * owned.
 */
#include "DsTestSupport.h"

#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "data/ds/DsText.h"

#include <string>

namespace
{

// Copies the text out of the answer, which is freed when the statement ends. An answer that is not
// a string gives "", the same as an empty map.
std::string Write(const char* builtin, int id)
{
    return CallBuiltin(builtin, {R(id)}).Text();
}

} // namespace

TEST_F(DsTest, TextFormsToTheByte)
{
    const int list = CallId("ds_list_create");
    CallBuiltin("ds_list_add", {R(list), R(1), S("a")});
    // Word by word: 0x12D for a list, count 2, kind 0 with the 8 bytes of 1.0 (3FF0000000000000,
    // lowest byte first), then kind 1 with length 1 and 61, the byte of a.
    EXPECT_EQ(Write("ds_list_write", list), "2D0100000200000000000000000000000000F03F010000000100000061");

    EXPECT_EQ(Write("ds_stack_write", CallId("ds_stack_create")), "6500000000000000");

    const int grid = CallId("ds_grid_create", {R(2), R(1)});
    CallBuiltin("ds_grid_set", {R(grid), R(0), R(0), R(1)});
    CallBuiltin("ds_grid_set", {R(grid), R(1), R(0), R(2)});
    EXPECT_EQ(Write("ds_grid_write", grid), "59020000"
                                            "02000000"
                                            "01000000"
                                            "00000000"
                                            "000000000000F03F"
                                            "00000000"
                                            "0000000000000040");

    // A marked value is written as its kind word alone.
    const int marked = CallId("ds_list_create");
    CallBuiltin("ds_list_add", {R(marked), R(list)});
    CallBuiltin("ds_list_mark_as_map", {R(marked), R(0)});
    // The word is 0x80000000, the mark on top of kind 0. The id is left out, so the text does not
    // name a live container.
    EXPECT_EQ(Write("ds_list_write", marked), "2D010000"
                                              "01000000"
                                              "00000080");

    // An integer is written as a real.
    VMValue seven{};
    seven.kind = VALUE_INT64;
    seven.v64 = 7;
    const int integers = CallId("ds_list_create");
    CallBuiltin("ds_list_add", {R(integers), seven});
    // 7 is 1.75 x 4, which as a real is 401C000000000000, written lowest byte first.
    EXPECT_EQ(Write("ds_list_write", integers), "2D010000"
                                                "01000000"
                                                "00000000"
                                                "0000000000001C40");

    const int queue = CallId("ds_queue_create");
    CallBuiltin("ds_queue_enqueue", {R(queue), R(1)});
    CallBuiltin("ds_queue_dequeue", {R(queue)});
    const std::string q = Write("ds_queue_write", queue);
    EXPECT_EQ(q.substr(0, 32), "C9000000"
                               "01000000"
                               "01000000"
                               "10000000"); // tail 1, head 1, 16 slots
    // Four words make the first 32 digits. All 16 slots follow, live or not, each a 4-byte kind
    // and an 8-byte real at two digits a byte: 16 x 12 x 2 = 384.
    EXPECT_EQ(q.size(), 32u + 2 * 16 * 12);

    const int pq = CallId("ds_priority_create");
    CallBuiltin("ds_priority_add", {R(pq), S("v"), R(2)});
    // After the count of 1 comes the priority, the real 2, and only then the value, a string of
    // length 1 whose byte is 76.
    EXPECT_EQ(Write("ds_priority_write", pq), "F5010000"
                                              "01000000"
                                              "00000000"
                                              "0000000000000040"
                                              "01000000"
                                              "01000000"
                                              "76");
}

TEST_F(DsTest, MapTextForm)
{
    const int map = CallId("ds_map_create");
    EXPECT_EQ(Write("ds_map_write", map), "");
    CallBuiltin("ds_map_add", {R(map), R(1), S("b")});
    // The type adds 1 for a text key and 2 for a text value, so 2 means a real key with a text
    // value. Reals go highest byte first with trailing zeros cut: 3FF0000000000000 becomes 3FF0.
    // An empty part is therefore 0 or an empty text, and the type tells which.
    EXPECT_EQ(Write("ds_map_write", map), "2:3FF0:62");

    VMValue int64{}, int32{}, array{};
    int64.kind = VALUE_INT64;
    int64.v64 = 5;
    int32.kind = VALUE_INT32;
    int32.v32 = -1;
    VMValue one = R(1);
    VMValue_SetElement(&array, &one, 0);
    struct Case
    {
        VMValue key, value;
        const char* text;
    } cases[] = {
        {S("a"), R(1), "1:61:3FF0"},
        {R(0), R(-1), "0::BFF0"},
        {S(""), R(0.5), "1::3FE0"},
        {R(100), S("xy"), "2:4059:7879"},
        {S("k"), S(""), "3:6B:"},
        // Integers as the reals they equal; an array has no number to write.
        {S("i"), int64, "1:69:4014"},
        {int32, S("v"), "2:BFF0:76"},
        {S("r"), array, "1:72:"},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const int m = CallId("ds_map_create");
        // The call frees the key and value, so each case can be used only once; c still holds
        // their old pointers afterwards.
        CallBuiltin("ds_map_add", {R(m), c.key, c.value});
        EXPECT_EQ(Write("ds_map_write", m), c.text);
        // And back: the same text again.
        const int back = CallId("ds_map_create");
        CallBuiltin("ds_map_read", {R(back), S(c.text)});
        EXPECT_EQ(Write("ds_map_write", back), c.text);
    }
}

TEST_F(DsTest, MapTextReadTakesWhatItFinds)
{
    const int map = CallId("ds_map_create");
    CallBuiltin("ds_map_add", {R(map), S("old"), R(1)});
    CallBuiltin("ds_map_read", {R(map), S("3:61:62,3:61:63")});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_size", {R(map)}), 2)); // the old entry went, "a" came twice
    // Both entries for "a" are kept and the lookup finds the first. ds_map_add would have refused
    // the second, so a read does not follow its rule for duplicates.
    EXPECT_TRUE(TextIs(CallBuiltin("ds_map_find_value", {R(map), S("a")}), "b"));
    EXPECT_TRUE(CallBuiltin("ds_map_find_value", {R(map), S("old")}).IsUndefined());

    // Text that does not follow the form still reads without harm.
    for (const char* junk : {"3", "3:", "1:6", "0:0123456789ABCDEF0123:zz", ",,,", "2:3FF0:6", "\x7f:\x01"})
    {
        SCOPED_TRACE(junk);
        CallBuiltin("ds_map_read", {R(map), S(junk)});
        Write("ds_map_write", map);
    }
    // A real of more than 16 digits keeps its first 8 bytes.
    CallBuiltin("ds_map_read", {R(map), S("0:3FF00000000000000000:1")});
    // The first 16 of the 20 digits, 3FF0 and twelve zeros, are 1.0; the rest is dropped.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_find_first", {R(map)}), 1));
}

TEST_F(DsTest, EveryContainerRoundTrips)
{
    // A list holding every kind the form carries, including a nested array.
    Owned array;
    VMValue one = R(1), two = S("two");
    VMValue_SetElement(array.p(), &one, 0);
    // This is row 1, column 2: the row gets length 3 although its first two elements were not set.
    VMValue_SetElement(array.p(), &two, 1 * ARRAY_ROW_STRIDE + 2);
    VMValue_Free(&two);

    const int list = CallId("ds_list_create");
    VMValue copy{};
    // The list call frees its arguments, and array frees its own value at the end of the test, so
    // the call gets a copy.
    VMValue_Copy(&copy, &array.v());
    VMValue int64{}, int32{};
    int64.kind = VALUE_INT64;
    // 2^40 does not fit in 32 bits but is exact as a real, so the check below shows that the upper
    // half survives.
    int64.v64 = int64_t(1) << 40;
    int32.kind = VALUE_INT32;
    int32.v32 = -7;
    CallBuiltin("ds_list_add", {R(list), R(-2.5), S("text"), S(""), copy, int64, int32});
    const std::string listText = Write("ds_list_write", list);
    const int list2 = CallId("ds_list_create");
    CallBuiltin("ds_list_read", {R(list2), S(listText.c_str())});
    EXPECT_EQ(Write("ds_list_write", list2), listText);
    Owned element = CallBuiltin("ds_list_find_value", {R(list2), R(3)});
    ASSERT_EQ(element.Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(element.v().arr->rowCount, 2);
    EXPECT_EQ(element.v().arr->rows[1].length, 3);
    EXPECT_STREQ(element.v().arr->rows[1].elements[2].str, "two");
    // Integers keep their number (as reals: the form has no integer payload).
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(list2), R(4)}), 1099511627776.0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(list2), R(5)}), -7));

    struct Kind
    {
        const char* create;
        const char* fill;
        const char* write;
        const char* read;
    } kinds[] = {
        {"ds_stack_create", "ds_stack_push", "ds_stack_write", "ds_stack_read"},
        {"ds_queue_create", "ds_queue_enqueue", "ds_queue_write", "ds_queue_read"},
    };
    for (const Kind& k : kinds)
    {
        SCOPED_TRACE(k.create);
        const int a = CallId(k.create);
        // Twenty values go past the queue's 16 slots; even i gives strings and odd i reals, so the
        // items differ in length.
        for (int i = 0; i < 20; ++i)
            CallBuiltin(k.fill, {R(a), i % 2 ? R(i) : S(std::to_string(i).c_str())});
        const std::string text = Write(k.write, a);
        const int b = CallId(k.create);
        CallBuiltin(k.read, {R(b), S(text.c_str())});
        EXPECT_EQ(Write(k.write, b), text);
        // An empty container's text empties a filled one.
        const std::string empty = Write(k.write, CallId(k.create));
        CallBuiltin(k.read, {R(a), S(empty.c_str())});
        // The queue's text includes its number of slots, so equal text means that the read takes
        // over the smaller size too.
        EXPECT_EQ(Write(k.write, a), empty);
    }

    const int pq = CallId("ds_priority_create");
    CallBuiltin("ds_priority_add", {R(pq), S("low"), R(1)});
    CallBuiltin("ds_priority_add", {R(pq), S("high"), S("z")});
    const std::string pqText = Write("ds_priority_write", pq);
    const int pq2 = CallId("ds_priority_create");
    CallBuiltin("ds_priority_read", {R(pq2), S(pqText.c_str())});
    EXPECT_EQ(Write("ds_priority_write", pq2), pqText);
    EXPECT_TRUE(TextIs(CallBuiltin("ds_priority_find_max", {R(pq2)}), "high"));

    const int grid = CallId("ds_grid_create", {R(3), R(2)});
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            CallBuiltin("ds_grid_set", {R(grid), R(x), R(y), R(x * 10 + y)});
    const std::string gridText = Write("ds_grid_write", grid);
    const int grid2 = CallId("ds_grid_create", {R(1), R(1)});
    // The target starts as 1 x 1, so the read has to resize it. Cell (2, 1) holding 2 x 10 + 1 =
    // 21 shows that columns and rows are not swapped.
    CallBuiltin("ds_grid_read", {R(grid2), S(gridText.c_str())});
    EXPECT_EQ(Write("ds_grid_write", grid2), gridText);
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get", {R(grid2), R(2), R(1)}), 21));

    const int map = CallId("ds_map_create");
    for (const char* key : {"a", "b", "c"})
        CallBuiltin("ds_map_add", {R(map), S(key), S(key)});
    CallBuiltin("ds_map_add", {R(map), R(3), R(4)});
    const std::string mapText = Write("ds_map_write", map);
    const int map2 = CallId("ds_map_create");
    CallBuiltin("ds_map_read", {R(map2), S(mapText.c_str())});
    EXPECT_EQ(Write("ds_map_write", map2), mapText);
    EXPECT_TRUE(RealIs(CallBuiltin("ds_map_find_value", {R(map2), R(3)}), 4));

    // Lowercase hexadecimal reads as well.
    const int lower = CallId("ds_list_create");
    CallBuiltin("ds_list_read", {R(lower), S("2d0100000100000000000000000000000000f03f")});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(lower), R(0)}), 1));
}

TEST_F(DsTest, BadTextsLeaveTheContainerUnchanged)
{
    const int list = CallId("ds_list_create");
    CallBuiltin("ds_list_add", {R(list), S("keep")});
    const std::string before = Write("ds_list_write", list);
    const char* texts[] = {
        "6500000000000000", // a stack header
        "2D010000FFFFFF7F", // a count far beyond the bytes
        "2D010000FFFFFFFF", // a negative count
        "2D01000001000000"
        "01000000"
        "F6FFFFFF", // a negative string length
        "2D01000001000000"
        "02000000"
        "FFFFFF7F", // an array with too many rows
    };
    // The last two texts pass the header and the count and fail inside the first item, so the old
    // values may be given up only after everything has been read. F6FFFFFF is -10 and FFFFFF7F is
    // 2147483647.
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        CallBuiltin("ds_list_read", {R(list), S(text)});
        EXPECT_EQ(Write("ds_list_write", list), before);
    }

    const int queue = CallId("ds_queue_create");
    CallBuiltin("ds_queue_enqueue", {R(queue), R(5)});
    const std::string queueBefore = Write("ds_queue_write", queue);
    // The words after the header are tail, head and capacity, and 0 <= head <= tail <= capacity
    // must hold. The second text has tail 2 with one slot. Neighbouring literals join, so a comma
    // ends each text.
    for (const char* text : {"C9000000"
                             "00000000"
                             "01000000"
                             "00000000", // head after tail
                             "C9000000"
                             "02000000"
                             "00000000"
                             "01000000", // tail after capacity
                             "C9000000"
                             "00000000"
                             "FFFFFFFF"
                             "00000000"}) // negative head
    {
        SCOPED_TRACE(text);
        CallBuiltin("ds_queue_read", {R(queue), S(text)});
        EXPECT_EQ(Write("ds_queue_write", queue), queueBefore);
    }

    const int grid = CallId("ds_grid_create", {R(1), R(1)});
    // 00000100 is 65536, and 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would slip
    // past a check against the bytes at hand.
    for (const char* text : {"59020000"
                             "00000100"
                             "00000100", // 65536 x 65536 overflows
                             "59020000"
                             "FFFFFFFF"
                             "01000000", // negative width
                             "59020000"
                             "10000000"
                             "10000000"}) // 256 cells, no bytes
    {
        SCOPED_TRACE(text);
        CallBuiltin("ds_grid_read", {R(grid), S(text)});
        EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_width", {R(grid)}), 1));
    }

    // A truncated text reads the missing items as zero.
    const int cut = CallId("ds_list_create");
    // The second item has its kind but only 2 of the 8 bytes of its real. Such a short end is
    // filled with zeros, while a count far beyond the bytes is refused.
    CallBuiltin("ds_list_read", {R(cut), S("2D01000002000000"
                                           "00000000"
                                           "000000000000F03F"
                                           "00000000"
                                           "0000")});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_size", {R(cut)}), 2));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(cut), R(1)}), 0));
}

TEST_F(DsTest, ArraysHeldInsideThemselvesOrTooDeepAreWrittenAsUndefined)
{
    VMValue self{};
    VMValue one = R(1);
    VMValue_SetElement(&self, &one, 0);
    VMValue_SetElement(&self, &self, 1); // the owner writes in place: self holds itself
    VMValue deep = R(2);
    for (int i = 0; i < 40; ++i)
    {
        // Each pass wraps the value in one more array and drops the old hold on the inner one, so
        // the real 2 ends up 40 arrays deep.
        VMValue next{};
        VMValue_SetElement(&next, &deep, 0);
        VMValue_Free(&deep);
        deep = next;
    }
    const int list = CallId("ds_list_create");
    // Added directly, since ds_list_add through CallBuiltin would free self and deep, which are
    // needed until the end.
    DsListTable.Get(list)->Add(&self);
    DsListTable.Get(list)->Add(&deep);
    const std::string text = Write("ds_list_write", list);
    // kind word, one row of two: 1, then the array itself again as undefined.
    EXPECT_EQ(text.substr(0, 88), "2D010000"
                                  "02000000"
                                  "02000000"
                                  "01000000"
                                  "02000000"
                                  "00000000"
                                  "000000000000F03F"
                                  "05000000"
                                  "02000000"
                                  "01000000");

    // Whatever was written reads back.
    const int copy = CallId("ds_list_create");
    CallBuiltin("ds_list_read", {R(copy), S(text.c_str())});
    EXPECT_TRUE(CallBuiltin("ds_list_size", {R(copy)}).IsReal(2));

    VMValue zero = R(0);
    // Takes the array out of itself before the frees below, so that they meet no value that
    // contains itself.
    VMValue_SetElement(&self, &zero, 1);
    CallBuiltin("ds_list_destroy", {R(list)});
    VMValue_Free(&self);
    VMValue_Free(&deep);
}

TEST_F(DsTest, ReadTextsNeverOwnContainers)
{
    // A stored kind word with the map mark comes back as a plain real 0: clearing the
    // list must not destroy map 0.
    const int map = CallId("ds_map_create");
    const int list = CallId("ds_list_create");
    CallBuiltin("ds_list_read", {R(list), S("2D010000"
                                            "02000000"
                                            "00000080"
                                            "00000040")});
    Owned first = CallBuiltin("ds_list_find_value", {R(list), R(0)});
    EXPECT_TRUE(RealIs(first, 0));
    // Looks at the stored item itself: an answer may have had its mark removed on the way out,
    // which would hide it.
    EXPECT_EQ(DsListTable.Get(list)->GetItem(0)->kind, uint32_t(VALUE_REAL));
    CallBuiltin("ds_list_destroy", {R(list)});
    EXPECT_TRUE(DsMapTable.IsValid(map));

    // Kinds no script value has read as undefined; int64 keeps its kind.
    const int kinds = CallId("ds_list_create");
    // The word 3 is VALUE_INT64, and 63 is 99, which matches no kind.
    CallBuiltin("ds_list_read", {R(kinds), S("2D010000"
                                             "02000000"
                                             "03000000"
                                             "63000000")});
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {R(kinds), R(0)}).Kind(), uint32_t(VALUE_INT64));
    EXPECT_TRUE(CallBuiltin("ds_list_find_value", {R(kinds), R(1)}).IsUndefined());

    // Reading a list destroys what its old values owned.
    const int owner = CallId("ds_list_create");
    const int inner = CallId("ds_map_create");
    CallBuiltin("ds_list_add", {R(owner), R(inner)});
    CallBuiltin("ds_list_mark_as_map", {R(owner), R(0)});
    // This text is an empty list, a header and count 0. The old marked element goes, and the inner
    // map with it.
    CallBuiltin("ds_list_read", {R(owner), S("2D01000000000000")});
    EXPECT_FALSE(DsMapTable.IsValid(inner));
}

TEST_F(DsTest, LegacyTexts)
{
    // Every legacy value carries a real and a string whatever its kind.
    DsTextWriter w;
    w.WriteInt32(DS_TEXT_LIST);
    w.WriteInt32(2);
    w.WriteInt32(VALUE_REAL);
    w.WriteReal(0.1);
    w.WriteString(nullptr);
    w.WriteInt32(VALUE_STRING);
    w.WriteReal(0);
    w.WriteString("old");
    const int list = CallId("ds_list_create");
    CallBuiltin("ds_list_read", {R(list), S(w.ToHex().c_str()), R(1)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_list_find_value", {R(list), R(0)}), 0.1));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_list_find_value", {R(list), R(1)}), "old"));

    // Without the flag (or with four arguments) the same text is the current form.
    const int current = CallId("ds_list_create");
    // In the current form a real item has no string, so the first item's string is read as the
    // start of the second, and "old" does not come out as its value.
    CallBuiltin("ds_list_read", {R(current), S(w.ToHex().c_str()), R(1), R(1)});
    EXPECT_FALSE(TextIs(CallBuiltin("ds_list_find_value", {R(current), R(1)}), "old"));
}
