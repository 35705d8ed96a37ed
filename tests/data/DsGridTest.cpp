/*
 * Drives the grid functions by script name and compares whole grids as rows of reals. MakeGrid
 * fills a grid cell by cell and Rows reads it back, so a test can state the cells before and after
 * a call. Script calls name a cell as x then y, while the nested vectors are indexed y first. Two
 * shared settings affect results, the choice between checked and release accessors and the random
 * seed, and tests that change them set them again before they end.
 */
#include "DsTestSupport.h"

#include "data/ds/DsGrid.h"
#include "base/Random.h"

#include <string>
#include <vector>

namespace
{

// A grid filled from rows of reals (row 0 first).
int MakeGrid(const std::vector<std::vector<double>>& rows)
{
    // The width comes from the first row, so there must be at least one row and all must be
    // equally long; a longer one would write out of bounds.
    const int id = CallId("ds_grid_create", {R(double(rows[0].size())), R(double(rows.size()))});
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            CallBuiltin("ds_grid_set", {R(id), R(double(x)), R(double(y)), R(rows[y][x])});
    return id;
}

// Reads each cell as a real, so it suits grids that hold numbers only. The size is asked from the
// grid itself, which lets a comparison catch a wrong width or height as well.
std::vector<std::vector<double>> Rows(int id)
{
    const int w = CallId("ds_grid_width", {R(id)}), h = CallId("ds_grid_height", {R(id)});
    std::vector<std::vector<double>> rows(static_cast<size_t>(h),
                                          std::vector<double>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rows[size_t(y)][size_t(x)] = CallBuiltin("ds_grid_get", {R(id), R(x), R(y)}).Real();
    return rows;
}

using Grid = std::vector<std::vector<double>>;

} // namespace

TEST_F(DsTest, GridOutOfBoundsWritesPrintAndReadsAnswerZero)
{
    // The expected messages name grid 0, so this must be the first grid in the table.
    const int id = MakeGrid({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    CConsoleCapture capture(OutputConsole);
    CallBuiltin("ds_grid_set", {R(id), R(5), R(5), R(1)});
    CallBuiltin("ds_grid_add", {R(id), R(-1), R(0), R(1)});
    // Compared before the reads below, so anything those print is not part of the check.
    EXPECT_EQ(capture.Text(), "Grid 0, index out of bounds writing [5,5] - size is [3,3]\n"
                              "Grid 0, index out of bounds writing [-1,0] - size is [3,3]\n");
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get", {R(id), R(5), R(5)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_set_post", {R(id), R(5), R(5), R(1)}), 0));
    // The post form answers the value the cell had, 5, and the pre form the value just written,
    // 60. Outside the grid the post form answers 0.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_set_post", {R(id), R(1), R(1), R(50)}), 5));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_set_pre", {R(id), R(1), R(1), R(60)}), 60));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get", {R(id), R(1), R(1)}), 60));
}

// Release accessors check only the block as a whole, using the index x + y * width. With width 2,
// (2, 0) is index 2 and lands on cell (0, 1), (3, 0) is index 3, and (-1, 1) is index 1. Indices
// -2 and 4 fall outside the four cells and are ignored.
TEST_F(DsTest, GridReleaseModeAccessorsAddressTheBlock)
{
    const int id = MakeGrid({{1, 2}, {3, 4}});
    SelectGridAccessors(false);
    CConsoleCapture capture(OutputConsole);
    CallBuiltin("ds_grid_set", {R(id), R(1), R(0), R(20)});
    CallBuiltin("ds_grid_set", {R(id), R(2), R(0), R(99)});   // past the row: cell (0, 1)
    CallBuiltin("ds_grid_set", {R(id), R(0), R(-1), R(99)});  // before the block: nothing
    CallBuiltin("ds_grid_set", {R(id), R(0), R(2), R(99)});   // after the block: nothing
    CallBuiltin("ds_grid_set", {R(7), R(0), R(0), R(99)});    // no grid
    CallBuiltin("ds_grid_set", {R(id), S("0"), R(0), R(99)}); // not a number: no cell
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get", {R(7), R(0), R(0)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get", {R(id), R(0), R(2)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get", {R(id), R(3), R(0)}), 4));   // cell (1, 1)
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get", {R(id), R(-1), R(1)}), 20)); // cell (1, 0)
    EXPECT_EQ(capture.Text(), "");                                             // release mode reports nothing
    // Switched back before Rows, so the cells are read through the checked accessors, and later
    // tests get those too.
    SelectGridAccessors(true);
    EXPECT_EQ(Rows(id), (Grid{{1, 20}, {99, 4}}));
}

TEST_F(DsTest, GridCreateAndResizeSizes)
{
    CConsoleCapture capture(OutputConsole);
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_create", {R(-1), R(3)}), -1));
    // 65536 * 65536 is 2^32 cells, which wraps to 0 in 32-bit arithmetic; the product must be
    // caught, not just each side. 1e300 does not fit an integer at all.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_create", {R(65536), R(65536)}), -1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_create", {R(1e300), R(1)}), -1));
    // A refused grid takes no slot in the table.
    EXPECT_EQ(DsGridTable.count, 0);

    // A zero dimension keeps the other one but holds no cells.
    const int flat = CallId("ds_grid_create", {R(0), R(4)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_height", {R(flat)}), 4));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get", {R(flat), R(0), R(0)}), 0));

    const int id = MakeGrid({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // Cells keep their x and y although the row width changes: the third column is dropped and the
    // new fourth row is filled with 0.
    CallBuiltin("ds_grid_resize", {R(id), R(2), R(4)});
    EXPECT_EQ(Rows(id), (Grid{{1, 2}, {4, 5}, {7, 8}, {0, 0}}));
    // Unlike creation, resizing refuses a dimension of 0 and leaves the grid as it was, so the
    // width is still 2.
    CallBuiltin("ds_grid_resize", {R(id), R(0), R(4)});
    EXPECT_NE(capture.Text().find("Error: Can not resize a grid with a dimension of 0\n"), std::string::npos);
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_width", {R(id)}), 2));
}

TEST_F(DsTest, GridRegionsAndDisks)
{
    const int id = MakeGrid({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // The corners give x from 2 to 5 and y from -3 to 1. Clipped to the grid that is column 2 in
    // rows 0 and 1, so only 3 and 6 grow by 10.
    CallBuiltin("ds_grid_add_region",
                {R(id), R(2), R(1), R(5), R(-3), R(10)}); // corners in any order, clipped
    EXPECT_EQ(Rows(id), (Grid{{1, 2, 13}, {4, 5, 16}, {7, 8, 9}}));
    // The cells are 1, 2, 4 and 5: the sum is 12 and the mean 12 / 4.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get_sum", {R(id), R(0), R(0), R(1), R(1)}), 12));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get_mean", {R(id), R(0), R(0), R(1), R(1)}), 3));
    // Corners beyond the int32 range still clip to the edges: the whole grid.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get_sum", {R(id), R(-1e10), R(0), R(1e10), R(1e10)}), 65));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get_max", {R(id), R(0), R(0), R(2), R(2)}), 16));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get_min", {R(id), R(0), R(0), R(2), R(2)}), 1));

    // Disk of radius 0 on a cell centre touches that cell, between cells none.
    CallBuiltin("ds_grid_multiply_disk", {R(id), R(1), R(1), R(0), R(10)});
    CallBuiltin("ds_grid_set_disk", {R(id), R(1.5), R(1), R(0), R(-1)});
    EXPECT_EQ(Rows(id), (Grid{{1, 2, 13}, {4, 50, 16}, {7, 8, 9}}));
    // Radius 1 takes the centre and its four direct neighbours; the corners lie about 1.41 away
    // and stay out.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get_disk_sum", {R(id), R(1), R(1), R(1)}), 2 + 4 + 50 + 16 + 8));
    // Here the radius of 1.5 does reach (1, 1), which holds 50, but not (2, 0) at distance 2.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get_disk_max", {R(id), R(0), R(0), R(1.5)}), 50));
    // The disk covers no cell, and the mean is then 0 instead of a division by a count of 0.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get_disk_mean", {R(id), R(-5), R(-5), R(1)}), 0));

    // Searches visit column by column: 13 at (2, 0) comes after 8 at (1, 2).
    CallBuiltin("ds_grid_set", {R(id), R(1), R(2), R(13)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_value_x", {R(id), R(0), R(0), R(2), R(2), R(13)}), 1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_value_y", {R(id), R(0), R(0), R(2), R(2), R(13)}), 2));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_value_exists", {R(id), R(0), R(0), R(2), R(2), R(77)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_value_x", {R(id), R(0), R(0), R(2), R(2), R(77)}), -1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_value_disk_exists", {R(id), R(2), R(0), R(0), R(13)}), 1));
    // Only the centre cell with 50 lies within 0.5; the 4 at (0, 1) is a full cell away, so the
    // position is -1.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_value_disk_y", {R(id), R(1), R(1), R(0.5), R(4)}), -1));
}

// The first cell visited decides whether reals or strings take part, and cells of the other kind
// are passed over: "max of 5 b 7" ignores "b". A mean counts strings as nothing and gives 0.
TEST_F(DsTest, GridExtremesFollowTheFirstCellsKind)
{
    struct Case
    {
        const char* name;
        std::vector<VMValue> column; // visited top to bottom
        bool maximum;
        const char* text; // nullptr: a real
        double real;
    } cases[] = {
        {"max of 5 b 7", {R(5), S("b"), R(7)}, true, nullptr, 7},
        {"max of b 5 c", {S("b"), R(5), S("c")}, true, "c", 0},
        {"min of b 5 a", {S("b"), R(5), S("a")}, false, "a", 0},
        {"equal texts keep the first", {S("b"), S("b")}, true, "b", 0},
        {"mean of strings", {S("x"), S("y")}, false, nullptr, 0},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int id = CallId("ds_grid_create", {R(1), R(double(c.column.size()))});
        for (size_t y = 0; y < c.column.size(); ++y)
            CallBuiltin("ds_grid_set", {R(id), R(0), R(double(y)), c.column[y]});
        const double bottom = double(c.column.size() - 1);
        // The row's name selects the call here. Renaming that row without this line would send it
        // to the minimum check, which would find a text where a real is expected.
        if (std::string(c.name) == "mean of strings")
        {
            EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get_mean", {R(id), R(0), R(0), R(0), R(bottom)}), 0));
            continue;
        }
        Owned got = CallBuiltin(c.maximum ? "ds_grid_get_max" : "ds_grid_get_min",
                                {R(id), R(0), R(0), R(0), R(bottom)});
        if (c.text)
            EXPECT_TRUE(TextIs(got, c.text));
        else
            EXPECT_TRUE(RealIs(got, c.real));
    }
}

// x1 to y2 bound the source region, and x, y is where its top left corner goes. Source and target
// are the same grid, so they may overlap. Moving 1, 2, 3 one to the right by a plain left-to-right
// copy would smear the 1 over the row, and moving left has the mirrored problem. Cells that land
// outside are dropped: with target x -1, the 5 is lost and 6, 7, 8 fill columns 0 to 2.
TEST_F(DsTest, GridRegionCopies)
{
    struct Case
    {
        const char* name;
        double x1, y1, x2, y2, x, y;
        Grid expected;
    } cases[] = {
        {"move right within the grid", 0, 0, 2, 0, 1, 0, {{1, 1, 2, 3}, {5, 6, 7, 8}}},
        {"move left within the grid", 1, 0, 3, 0, 0, 0, {{2, 3, 4, 4}, {5, 6, 7, 8}}},
        {"move down", 0, 0, 3, 0, 0, 1, {{1, 2, 3, 4}, {1, 2, 3, 4}}},
        {"negative x drops the first column", 0, 1, 3, 1, -1, 0, {{6, 7, 8, 4}, {5, 6, 7, 8}}},
        {"clipped at the far edge", 0, 0, 3, 1, 3, 1, {{1, 2, 3, 4}, {5, 6, 7, 1}}},
        {"a target beyond the int32 range writes nothing", 0, 0, 3, 1, 1e10, 0, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int g = MakeGrid({{1, 2, 3, 4}, {5, 6, 7, 8}});
        // The target grid comes first and the source second, which only matters for the two
        // separate grids further down.
        CallBuiltin("ds_grid_set_grid_region",
                    {R(g), R(g), R(c.x1), R(c.y1), R(c.x2), R(c.y2), R(c.x), R(c.y)});
        EXPECT_EQ(Rows(g), c.expected);
        CallBuiltin("ds_grid_destroy", {R(g)});
    }

    const int dst = MakeGrid({{1, 1}, {1, 1}});
    const int src = MakeGrid({{2, 3}, {4, 5}});
    CallBuiltin("ds_grid_multiply_grid_region", {R(dst), R(src), R(0), R(0), R(1), R(1), R(0), R(0)});
    // The product has left 2 in cell (0, 0); adding the single source cell (1, 1), a 5, makes it
    // 7.
    CallBuiltin("ds_grid_add_grid_region", {R(dst), R(src), R(1), R(1), R(1), R(1), R(0), R(0)});
    EXPECT_EQ(Rows(dst), (Grid{{7, 3}, {4, 5}}));
}

TEST_F(DsTest, GridSortRearrangesRows)
{
    // The second column shows that rows move whole: 30 has to stay with 3.
    const int id = MakeGrid({{3, 30}, {1, 10}, {2, 20}});
    CallBuiltin("ds_grid_sort", {R(id), R(0), R(0.6)});
    EXPECT_EQ(Rows(id), (Grid{{1, 10}, {2, 20}, {3, 30}}));
    // The list sort treats 0.5 as ascending, so the two thresholds must not be merged.
    CallBuiltin("ds_grid_sort", {R(id), R(1), R(0.5)}); // 0.5 is descending
    EXPECT_EQ(Rows(id), (Grid{{3, 30}, {2, 20}, {1, 10}}));
    CallBuiltin("ds_grid_sort", {R(id), S("0"), R(1)}); // not all reals: nothing
    CallBuiltin("ds_grid_sort", {R(id), R(5), R(1)});   // no such column: nothing
    EXPECT_EQ(Rows(id), (Grid{{3, 30}, {2, 20}, {1, 10}}));

    // Ascending puts strings before reals.
    const int mixed = CallId("ds_grid_create", {R(1), R(3)});
    CallBuiltin("ds_grid_set", {R(mixed), R(0), R(0), R(1)});
    CallBuiltin("ds_grid_set", {R(mixed), R(0), R(1), S("b")});
    CallBuiltin("ds_grid_set", {R(mixed), R(0), R(2), S("a")});
    CallBuiltin("ds_grid_sort", {R(mixed), R(0), R(1)});
    EXPECT_TRUE(TextIs(CallBuiltin("ds_grid_get", {R(mixed), R(0), R(0)}), "a"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_grid_get", {R(mixed), R(0), R(1)}), "b"));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get", {R(mixed), R(0), R(2)}), 1));

    // A text without characters sorts as the empty text.
    const int texts = CallId("ds_grid_create", {R(1), R(2)});
    CallBuiltin("ds_grid_set", {R(texts), R(0), R(0), S("a")});
    // Changing only the kind leaves the cell without any text, a state the sort has to handle. It
    // comes before "a", so "a" moves from row 0 to row 1.
    DsGridTable.Get(texts)->Cell(0, 1)->kind = VALUE_STRING; // the real 0 becomes an absent text
    CallBuiltin("ds_grid_sort", {R(texts), R(0), R(1)});
    EXPECT_TRUE(TextIs(CallBuiltin("ds_grid_get", {R(texts), R(0), R(1)}), "a"));
}

TEST_F(DsTest, GridShuffleCopyClear)
{
    // 48 draws of two cells; seed 1 fixes them (worked out from the generator's definition).
    const int id = MakeGrid({{1, 2, 3}, {4, 5, 6}});
    // The expected cells depend on the exact number and order of draws, so any change in how the
    // shuffle uses the generator breaks them. The 48 draws are eight for each of the 6 cells.
    Random_Seed(1);
    CallBuiltin("ds_grid_shuffle", {R(id)});
    Random_Seed(0);
    EXPECT_EQ(Rows(id), (Grid{{3, 2, 5}, {6, 4, 1}}));
    // Starts smaller than the source, so the copy has to take over the size too.
    const int copy = CallId("ds_grid_create", {R(1), R(1)});
    CallBuiltin("ds_grid_copy", {R(copy), R(id)});
    EXPECT_EQ(Rows(copy), Rows(id));
    CallBuiltin("ds_grid_clear", {R(id), S("z")});
    EXPECT_TRUE(TextIs(CallBuiltin("ds_grid_get", {R(id), R(2), R(1)}), "z"));
    // The copy keeps its numbers after the source is cleared, so the two share no cells. Shuffling
    // only moved 1 to 6 around, hence still 21.
    EXPECT_TRUE(RealIs(CallBuiltin("ds_grid_get_sum", {R(copy), R(0), R(0), R(2), R(1)}), 21));
}
