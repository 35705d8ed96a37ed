/*
 * Pins down what the container kinds have in common: how ids are handed out and checked, how
 * values compare and combine, and how the script functions are registered. Functions are mostly
 * called by script name through CallBuiltin or CallId, while comparison and cell arithmetic are
 * also called directly. Expected ids are written as literals counting from 0, so the container
 * tables must be empty when a test starts. Comparison reads the global DsEpsilon, which
 * ds_set_precision changes.
 */
#include "DsTestSupport.h"

#include "data/ds/DsCommon.h"

// After 0, 1 and 2 are taken, 1 is freed before 0, yet the next ids are 0, 1 and then 3. Reusing
// slots in the order they were freed would give 1 first. Each kind starts again at 0 because ids
// are counted per kind.
TEST_F(DsTest, IdsReuseTheLowestFreeSlot)
{
    const char* kinds[][2] = {{"ds_list_create", "ds_list_destroy"},
                              {"ds_map_create", "ds_map_destroy"},
                              {"ds_stack_create", "ds_stack_destroy"},
                              {"ds_queue_create", "ds_queue_destroy"},
                              {"ds_priority_create", "ds_priority_destroy"}};
    for (auto& kind : kinds)
    {
        SCOPED_TRACE(kind[0]);
        EXPECT_EQ(CallId(kind[0]), 0);
        EXPECT_EQ(CallId(kind[0]), 1);
        EXPECT_EQ(CallId(kind[0]), 2);
        CallBuiltin(kind[1], {R(1)});
        CallBuiltin(kind[1], {R(0)});
        EXPECT_EQ(CallId(kind[0]), 0);
        EXPECT_EQ(CallId(kind[0]), 1);
        EXPECT_EQ(CallId(kind[0]), 3);
    }
    // Grids stand apart from the loop because creating one takes a width and a height.
    EXPECT_EQ(CallId("ds_grid_create", {R(1), R(1)}), 0);
}

// The second argument selects the kind, 1 for maps and 2 for lists. The map and the list here both
// have id 0, so an id means nothing without its kind. Ids or kinds with nothing behind them, -1
// and 7 among them, answer 0.
TEST_F(DsTest, ExistsByType)
{
    const int map = CallId("ds_map_create");
    const int list = CallId("ds_list_create");
    EXPECT_TRUE(RealIs(CallBuiltin("ds_exists", {R(map), R(1)}), 1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_exists", {R(list), R(2)}), 1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_exists", {R(1), R(1)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_exists", {R(0), R(3)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_exists", {R(0), R(7)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_exists", {R(-1), R(1)}), 0));
}

// The result is -1, 0 or 1. Reals are narrowed to float first: 16777217 has no float of its own
// and becomes 16777216, and 1 + 1e-9 becomes 1. 1.000001 stays about 9.5e-7 above 1, which is more
// than the precision in force, so it still differs. Any real comes before any string, and strings
// compare as unsigned bytes, so C3 sorts after 'z'.
TEST_F(DsTest, CompareValuesInSinglePrecision)
{
    VMValue absent{}; // a string without text, as a text form reads an empty one back
    absent.kind = VALUE_STRING;
    struct Case
    {
        const char* name;
        VMValue a, b;
        int expected;
    } cases[] = {
        {"16777216 vs 16777217 agree in float", R(16777216), R(16777217), 0},
        {"1 vs 1 + 1e-9", R(1), R(1 + 1e-9), 0},
        {"1 vs 1.000001 differ", R(1), R(1.000001), -1},
        {"2 vs 1", R(2), R(1), 1},
        {"string after real", S("a"), R(5), 1},
        {"real before string", R(5), S("a"), -1},
        {"strings byte-wise", S("10"), S("9"), -1},
        {"equal strings", S("ab"), S("ab"), 0},
        {"unsigned bytes", S("\xC3\xA9"), S("z"), 1},
        {"an absent text is the empty text", absent, S(""), 0},
        {"an absent text sorts first", S("a"), absent, 1},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DsCompareValues(&c.a, &c.b), c.expected);
        // The rows own their values, so both are freed once compared. absent has no text, which is
        // why two rows can hold copies of it and both be freed.
        VMValue_Free(&c.a);
        VMValue_Free(&c.b);
    }

    // The container epsilon is its own: math_set_epsilon's value does not matter.
    const double savedMath = MathEpsilon;
    // At 0.5 the values 1 and 1.25 would count as equal if the comparison used this setting; the
    // answer -1 shows that it does not. The variable is global and is put back right after.
    MathEpsilon = 0.5;
    VMValue a = R(1), b = R(1.25);
    EXPECT_EQ(DsCompareValues(&a, &b), -1);
    MathEpsilon = savedMath;

    // With an epsilon of 0 nothing compares equal; a negative precision is taken as |x|.
    CallBuiltin("ds_set_precision", {R(0)});
    // Even a value against itself gives 1, because a difference of 0 is not below an epsilon of 0.
    // Code that searches or sorts cannot count on finding equality at this setting.
    EXPECT_EQ(DsCompareValues(&a, &a), 1);
    CallBuiltin("ds_set_precision", {R(-0.5)});
    EXPECT_EQ(DsEpsilon, 0.5);
    EXPECT_EQ(DsCompareValues(&a, &b), 0);
}

// The operand stays with the caller: b is used again after each operation and freed at the end, so
// the cell must hold a copy of its own. The steps build on each other, each starting from the cell
// the last one left.
TEST_F(DsTest, GridCellOperations)
{
    Owned cell(S("a"));
    VMValue b = S("b");
    DsGridCellOp(DS_GRID_ADD, cell.p(), &b);
    EXPECT_TRUE(TextIs(cell, "ab"));
    DsGridCellOp(DS_GRID_MULTIPLY, cell.p(), &b); // strings do not multiply
    EXPECT_TRUE(TextIs(cell, "ab"));
    VMValue three = R(3);
    DsGridCellOp(DS_GRID_ADD, cell.p(), &three); // mixed: the value replaces the cell
    EXPECT_TRUE(RealIs(cell, 3));
    DsGridCellOp(DS_GRID_MULTIPLY, cell.p(), &three);
    EXPECT_TRUE(RealIs(cell, 9));
    DsGridCellOp(DS_GRID_SET, cell.p(), &b);
    EXPECT_TRUE(TextIs(cell, "b"));

    // Joined texts are not cut at the work-area size.
    std::string longText(1500, 'x');
    VMValue big = S(longText.c_str());
    // The cell holds "b" at this point, so the joined length is 1 + 1500.
    DsGridCellOp(DS_GRID_ADD, cell.p(), &big);
    EXPECT_EQ(cell.Text().size(), 1501u);
    VMValue_Free(&b);
    VMValue_Free(&big);
}

// Each call must report exactly once. Id 3 has to lie beyond the tables' range: for lists, at
// least, destroying a freed id inside the range is silent, so a used id would not serve here.
TEST_F(DsTest, InvalidIdsAreReported)
{
    CConsoleCapture capture(OutputConsole);
    const char* oneIdBuiltins[] = {"ds_map_size",      "ds_list_size",     "ds_stack_size",
                                   "ds_queue_size",    "ds_priority_size", "ds_grid_width",
                                   "ds_stack_destroy", "ds_grid_destroy"};
    for (const char* name : oneIdBuiltins)
        CallBuiltin(name, {R(3)});
    std::string text = capture.Text();
    size_t n = 0;
    // Counts the messages by searching on from one character past the last hit.
    for (size_t at = text.find(kNoSuchDs); at != std::string::npos; at = text.find(kNoSuchDs, at + 1))
        ++n;
    EXPECT_EQ(n, std::size(oneIdBuiltins));
}

TEST_F(DsTest, BuiltinsRegisterInTheirFixedOrder)
{
    // ORDER DS: indices follow registration, so this list is part of the byte code.
    const char* expected =
        "ds_set_precision ds_exists "
        "ds_map_create ds_map_destroy ds_map_clear ds_map_copy ds_map_size ds_map_empty ds_map_add "
        "ds_map_set "
        "ds_map_set_pre ds_map_set_post ds_map_add_list ds_map_add_map ds_map_replace ds_map_replace_list "
        "ds_map_replace_map ds_map_delete ds_map_exists ds_map_find_value ds_map_find_previous "
        "ds_map_find_next "
        "ds_map_find_first ds_map_find_last ds_map_write ds_map_read ds_map_secure_save ds_map_secure_load "
        "ds_list_create ds_list_destroy ds_list_clear ds_list_copy ds_list_size ds_list_empty ds_list_add "
        "ds_list_insert ds_list_replace ds_list_delete ds_list_find_index ds_list_find_value "
        "ds_list_mark_as_list "
        "ds_list_mark_as_map ds_list_sort ds_list_shuffle ds_list_write ds_list_read ds_list_set "
        "ds_list_set_pre "
        "ds_list_set_post "
        "ds_stack_create ds_stack_destroy ds_stack_clear ds_stack_copy ds_stack_size ds_stack_empty "
        "ds_stack_push "
        "ds_stack_pop ds_stack_top ds_stack_write ds_stack_read "
        "ds_queue_create ds_queue_destroy ds_queue_clear ds_queue_copy ds_queue_size ds_queue_empty "
        "ds_queue_enqueue ds_queue_dequeue ds_queue_head ds_queue_tail ds_queue_write ds_queue_read "
        "ds_priority_create ds_priority_destroy ds_priority_clear ds_priority_copy ds_priority_size "
        "ds_priority_empty ds_priority_add ds_priority_change_priority ds_priority_find_priority "
        "ds_priority_delete_value ds_priority_delete_min ds_priority_find_min ds_priority_delete_max "
        "ds_priority_find_max ds_priority_write ds_priority_read "
        "ds_grid_create ds_grid_destroy ds_grid_copy ds_grid_resize ds_grid_width ds_grid_height "
        "ds_grid_clear "
        "ds_grid_set ds_grid_set_pre ds_grid_set_post ds_grid_add ds_grid_multiply ds_grid_set_region "
        "ds_grid_add_region ds_grid_multiply_region ds_grid_set_disk ds_grid_add_disk ds_grid_multiply_disk "
        "ds_grid_set_grid_region ds_grid_add_grid_region ds_grid_multiply_grid_region ds_grid_get "
        "ds_grid_get_sum ds_grid_get_max ds_grid_get_min ds_grid_get_mean ds_grid_get_disk_sum "
        "ds_grid_get_disk_max ds_grid_get_disk_min ds_grid_get_disk_mean ds_grid_value_exists "
        "ds_grid_value_x "
        "ds_grid_value_y ds_grid_value_disk_exists ds_grid_value_disk_x ds_grid_value_disk_y ds_grid_shuffle "
        "ds_grid_write ds_grid_read ds_grid_sort";
    // Passing the default precision leaves comparisons as they were. The call has to come before
    // the lookup below, which finds the name only once the module is registered.
    CallBuiltin("ds_set_precision", {R(DS_DEFAULT_EPSILON)}); // registers the module
    int first = -1;
    // Positions are taken relative to this function, since other modules may have registered
    // theirs before it.
    ASSERT_TRUE(Code_FindFunction("ds_set_precision", &first));
    std::string names, counts;
    // The second bound stops at the end of the table, so a missing function shows up as a text
    // difference and not as a read past the last item.
    for (int i = first; i < first + DS_BUILTIN_COUNT && i < BuiltinTable.count; ++i)
    {
        names += std::string(names.empty() ? "" : " ") + BuiltinTable.items[i].name;
        counts += std::string(counts.empty() ? "" : " ") + std::to_string(BuiltinTable.items[i].argc);
    }
    EXPECT_EQ(names, expected);

    // The registered counts, in the same order: the compiler checks calls against them, so
    // ds_map_create takes none and the readers two (their optional extra argument comes only
    // from compiled byte code).
    const char* expectedCounts =
        "1 2 "
        "0 1 1 2 1 1 3 3 3 3 3 3 3 3 3 2 2 2 2 2 1 1 1 2 2 1 "
        "0 1 1 2 1 1 -1 3 3 2 2 2 2 2 2 1 1 2 3 3 3 "
        "0 1 1 2 1 1 -1 1 1 1 2 "
        "0 1 1 2 1 1 -1 1 1 1 1 2 "
        "0 1 1 2 1 1 3 3 2 2 1 1 1 1 1 2 "
        "2 1 2 3 1 1 2 4 4 4 4 4 6 6 6 5 5 5 8 8 8 3 5 5 5 5 4 4 4 4 6 6 6 5 5 5 1 1 2 3";
    // A count of -1 marks a variable number of arguments, as for ds_list_add, which other tests
    // call with one, three or four values. Putting a function in the middle shifts the index of
    // every one after it, and both lists have to change together.
    EXPECT_EQ(counts, expectedCounts);
}
