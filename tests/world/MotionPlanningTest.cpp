/*
 * Builds motion planning grids, blocks cells in them and checks the routes written into a path,
 * along with cell edits, id reuse, copying to a data structure grid and shutdown. Grids and paths
 * live in global tables and are reached by id, so the fixture makes one path before each test and
 * empties both tables afterwards. A search overwrites that path when it succeeds and leaves it
 * alone when it fails, which lets one test run several searches in a row. The last test covers the
 * global potential settings and needs no fixture.
 */
#include "app/Runner.h"
#include "base/Console.h"
#include "data/ds/DsGrid.h"
#include "world/motion/MotionPlanning.h"
#include "world/motion/Path.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
struct MpGridTest : ::testing::Test
{
    void SetUp() override
    {
        // The path table has to be set up before a path can be added to it.
        Path_Init();
        path = Path_Add();
    }
    void TearDown() override
    {
        MpGrid_FreeAll();
        Path_ClearAll();
    }

    // Reads back the positions in the fixture's path and leaves out the speeds, so that a route
    // can be compared as a whole.
    std::vector<std::pair<float, float>> Points() const
    {
        std::vector<std::pair<float, float>> out;
        const CPath* p = Path_Get(path);
        for (int i = 0; i < p->GetPointCount(); ++i)
            out.emplace_back(p->GetPoint(i).x, p->GetPoint(i).y);
        return out;
    }

    // No cell is left holding a search distance.
    static void ExpectNoDistances(int id)
    {
        const CGrid* g = MpGrid_Get(id);
        // A free cell holds 0 and a blocked one -1, so a positive value would be a distance left
        // over from a search, and the next search would start from a dirty grid.
        for (int k = 0; k < g->m_CellCount; ++k)
            EXPECT_LE(g->m_Cells[k], 0) << k;
    }

    int path = -1;
};

TEST_F(MpGridTest, DetourAroundABlockedColumn)
{
    const int id = MpGrid_Create(0, 0, 3, 3, 32, 32);
    MpGrid_AddCell(id, 1, 0);
    MpGrid_AddCell(id, 1, 1);
    ASSERT_TRUE(MpGrid_FindPath(id, path, 16, 16, 80, 16, false));
    // Cell centres lie at 16 + 32 * n. Cells (1,0) and (1,1) are blocked, so the one way across is
    // row 2: down to y 80, over to x 80 and back up to y 16.
    const std::vector<std::pair<float, float>> expected = {{16, 16}, {16, 48}, {16, 80}, {48, 80},
                                                           {80, 80}, {80, 48}, {80, 16}};
    EXPECT_EQ(Points(), expected);
    EXPECT_EQ(Path_Get(path)->GetKind(), 0);
    EXPECT_FALSE(Path_Get(path)->GetClosed());
    EXPECT_EQ(Path_Get(path)->GetPoint(3).speed, 100);
    ExpectNoDistances(id);
}

TEST_F(MpGridTest, DiagonalsNeverCutABlockedCorner)
{
    // Free diagonal from (0,0) to (1,1), both orthogonal cells between blocked.
    const int id = MpGrid_Create(0, 0, 2, 2, 10, 10);
    MpGrid_AddCell(id, 1, 0);
    MpGrid_AddCell(id, 0, 1);
    EXPECT_FALSE(MpGrid_FindPath(id, path, 5, 5, 15, 15, true));
    // With one orthogonal cell free the route goes round it, not across.
    MpGrid_ClearCell(id, 1, 0);
    // The same path is used again, and the expected list shows that its old points are replaced,
    // not added to.
    ASSERT_TRUE(MpGrid_FindPath(id, path, 5, 5, 15, 15, true));
    const std::vector<std::pair<float, float>> expected = {{5, 5}, {15, 5}, {15, 15}};
    EXPECT_EQ(Points(), expected);
    // An open field takes the diagonal.
    const int open = MpGrid_Create(0, 0, 3, 3, 10, 10);
    ASSERT_TRUE(MpGrid_FindPath(open, path, 5, 5, 25, 25, true));
    const std::vector<std::pair<float, float>> straight = {{5, 5}, {15, 15}, {25, 25}};
    EXPECT_EQ(Points(), straight);
}

TEST_F(MpGridTest, SameCellAndRefusedSearches)
{
    // Covers x from 100 up to 164 and y from 50 up to 82, with the far edges outside.
    const int id = MpGrid_Create(100, 50, 4, 4, 16, 8);
    ASSERT_TRUE(MpGrid_FindPath(id, path, 101, 51, 110, 55, false));
    // Both points fall in cell (0,0), as (110 - 100) / 16 and (55 - 50) / 8 are both below 1. The
    // route is then just start and goal, without the cell centre.
    const std::vector<std::pair<float, float>> same = {{101, 51}, {110, 55}};
    EXPECT_EQ(Points(), same);

    // Blocks x 148 to 164 and y 74 to 82, where the first refused goal lies.
    MpGrid_AddCell(id, 3, 3);
    const struct
    {
        int xs, ys, xg, yg;
    } refused[] = {
        {101, 51, 160, 75}, // goal in a blocked cell
        {101, 51, 164, 51}, // goal right of the grid (100 + 4 * 16)
        {99, 51, 110, 55},  // start left of it
        {101, 51, 110, 82}, // goal below it (50 + 4 * 8)
    };
    for (const auto& r : refused)
    {
        EXPECT_FALSE(MpGrid_FindPath(id, path, r.xs, r.ys, r.xg, r.yg, true));
        EXPECT_EQ(Points(), same); // unchanged
        ExpectNoDistances(id);
    }
    // A wall with no way through.
    for (int j = 0; j < 4; ++j)
        MpGrid_AddCell(id, 2, j);
    // Start and goal are both free here (150 is in column 3), so the search really spreads before
    // it fails, and its distances have to be cleared on that way out too.
    EXPECT_FALSE(MpGrid_FindPath(id, path, 101, 51, 150, 51, true));
    ExpectNoDistances(id);
    EXPECT_FALSE(MpGrid_FindPath(id, path + 1, 101, 51, 110, 55, false)); // no such path
    EXPECT_FALSE(MpGrid_FindPath(id + 9, path, 101, 51, 110, 55, false)); // no such grid
}

TEST_F(MpGridTest, CellsRectanglesAndIds)
{
    CConsoleCapture capture(OutputConsole);
    const int a = MpGrid_Create(0, 0, 4, 3, 10, 10);
    const int b = MpGrid_Create(0, 0, 1, 1, 1, 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    MpGrid_Destroy(a);
    // Grid 1 is still alive, yet slot 0 is filled again. From here on, id 0 means this 2 by 2 grid
    // with cells of 5.
    EXPECT_EQ(MpGrid_Create(0, 0, 2, 2, 5, 5), 0); // the first empty slot

    // A missing grid and a cell outside it read as -1, the same as a blocked cell, so -1 alone
    // does not say which it is.
    EXPECT_EQ(MpGrid_GetCell(7, 0, 0), -1);
    EXPECT_EQ(MpGrid_GetCell(0, 2, 0), -1);
    EXPECT_EQ(MpGrid_GetCell(0, -1, 0), -1);
    EXPECT_EQ(MpGrid_GetCell(0, 1, 1), 0);
    MpGrid_AddCell(0, 5, 5); // outside: ignored
    // The part outside is cut off. What remains, 0 to 4, lies in cell (0,0).
    MpGrid_AddRectangle(0, -20, -20, 4, 4);
    EXPECT_EQ(MpGrid_GetCell(0, 0, 0), -1);
    EXPECT_EQ(MpGrid_GetCell(0, 1, 0), 0);
    MpGrid_AddRectangle(0, 9, 9, 5, 5); // corners in any order
    EXPECT_EQ(MpGrid_GetCell(0, 1, 1), -1);
    MpGrid_ClearRectangle(0, 0, 0, 100, 100);
    EXPECT_EQ(MpGrid_GetCell(0, 0, 0), 0);
    // Clamping these corners to the nearest cell would block (1,1) here and (0,0) with the next
    // call. The checks below show that neither happens.
    MpGrid_AddRectangle(0, 50, 50, 60, 60); // wholly outside
    MpGrid_AddRectangle(0, -50, -50, -40, -40);
    EXPECT_EQ(MpGrid_GetCell(0, 1, 1), 0);
    EXPECT_EQ(MpGrid_GetCell(0, 0, 0), 0);
    MpGrid_AddCell(0, 1, 0);
    MpGrid_ClearAll(0);
    EXPECT_EQ(MpGrid_GetCell(0, 1, 0), 0);

    // Sizes that cannot make a grid are refused.
    EXPECT_EQ(MpGrid_Create(0, 0, 0, 3, 10, 10), -1);
    EXPECT_EQ(MpGrid_Create(0, 0, 3, 3, 0, 10), -1);
    EXPECT_EQ(MpGrid_Create(0, 0, 3, -3, 10, 10), -1);
    // 2^20 by 2^20 makes 2^40 cells, more than a 32-bit count can hold.
    EXPECT_EQ(MpGrid_Create(0, 0, 1 << 20, 1 << 20, 1, 1), -1);
}

TEST_F(MpGridTest, CopiesIntoADsGrid)
{
    CConsoleCapture capture(OutputConsole);
    const int id = MpGrid_Create(0, 0, 3, 2, 10, 10);
    MpGrid_AddCell(id, 2, 1);
    const int ds = DsGrid_Create(3, 2);
    MpGrid_ToDsGrid(id, ds);
    EXPECT_EQ(DsGrid_Get(ds)->Cell(2, 1)->real, -1);
    EXPECT_EQ(DsGrid_Get(ds)->Cell(1, 1)->real, 0);
    // Two columns against three, so the copy is refused with a message. The id 999 below gives the
    // other message.
    const int small = DsGrid_Create(2, 2);
    MpGrid_ToDsGrid(id, small);
    MpGrid_ToDsGrid(id, 999);
    EXPECT_NE(capture.Text().find("Error, grid sizes do not match (mp_grid_to_ds_grid) "), std::string::npos);
    EXPECT_NE(capture.Text().find("Invalid source or destination grid"), std::string::npos);
    // The fixture does not clean up data structure grids, so they are destroyed here.
    DsGrid_DestroyId(ds);
    DsGrid_DestroyId(small);
}

TEST_F(MpGridTest, ShutdownFreesEveryGrid)
{
    const int a = MpGrid_Create(0, 0, 4, 4, 16, 16), b = MpGrid_Create(0, 0, 2, 2, 8, 8);
    // Shows that the lookup works before shutdown, so the null results below come from the
    // shutdown.
    ASSERT_NE(MpGrid_Get(b), nullptr);
    Runner_Shutdown();
    EXPECT_EQ(MpGrid_Get(a), nullptr);
    EXPECT_EQ(MpGrid_Get(b), nullptr);
    EXPECT_EQ(MpGrid_Create(0, 0, 1, 1, 1, 1), 0) << "the slots went with the grids";
}

TEST(MpSettingsTest, ValuesBelowOneAreRaised)
{
    Mp_PotentialSettings(0, 0, 0, false);
    EXPECT_EQ(MpSettings.maxRotation, 1);
    EXPECT_EQ(MpSettings.rotationStep, 1);
    EXPECT_EQ(MpSettings.ahead, 1);
    EXPECT_FALSE(MpSettings.onSpot);
    Mp_PotentialSettings(45, 5, 2, true);
    EXPECT_EQ(MpSettings.maxRotation, 45);
    EXPECT_TRUE(MpSettings.onSpot);
    // The settings are global, so they are set again to keep the values tried above out of later
    // tests.
    Mp_PotentialSettings(30, 10, 3, true);
}
} // namespace
