#include "DsTestSupport.h"

#include "data/DsCommon.h"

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
    EXPECT_EQ(CallId("ds_grid_create", {R(1), R(1)}), 0);
}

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

TEST_F(DsTest, CompareValuesInSinglePrecision)
{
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
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DsCompareValues(&c.a, &c.b), c.expected);
        VMValue_Free(&c.a);
        VMValue_Free(&c.b);
    }

    // The container epsilon is its own: math_set_epsilon's value does not matter.
    const double savedMath = MathEpsilon;
    MathEpsilon = 0.5;
    VMValue a = R(1), b = R(1.25);
    EXPECT_EQ(DsCompareValues(&a, &b), -1);
    MathEpsilon = savedMath;

    // With an epsilon of 0 nothing compares equal; a negative precision is taken as |x|.
    CallBuiltin("ds_set_precision", {R(0)});
    EXPECT_EQ(DsCompareValues(&a, &a), 1);
    CallBuiltin("ds_set_precision", {R(-0.5)});
    EXPECT_EQ(DsEpsilon, 0.5);
    EXPECT_EQ(DsCompareValues(&a, &b), 0);
}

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
    DsGridCellOp(DS_GRID_ADD, cell.p(), &big);
    EXPECT_EQ(cell.Text().size(), 1501u);
    VMValue_Free(&b);
    VMValue_Free(&big);
}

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
    for (size_t at = text.find(kNoSuchDs); at != std::string::npos; at = text.find(kNoSuchDs, at + 1))
        ++n;
    EXPECT_EQ(n, std::size(oneIdBuiltins));
}
