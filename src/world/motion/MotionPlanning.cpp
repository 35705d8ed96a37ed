// Motion-planning grids and their breadth-first path search.
#include "world/motion/MotionPlanning.h"

#include "base/NeverDestroyed.h"
#include "data/ds/DsGrid.h"
#include "render/Primitives.h"
#include "runtime/RuntimeError.h"
#include "world/motion/Path.h"

#include <algorithm>
#include <vector>

// Keeps a table of cell grids addressed by id, edits their cells and finds routes through them. An
// id leads through MpGrid_Get to a CGrid, whose cells hold -1 when blocked and 0 when free. A
// search borrows those same cells for its distances, BuildPath walks the distances down from the
// goal into the path, and ResetVisited then turns them back to 0. Searches share one queue and
// mark the grid itself, so two must not overlap. MpSettings also lives here, and
// Mp_PotentialSettings holds its numbers to their lower bounds.
MpPotentialSettings MpSettings;

namespace
{
// The index in this vector is the grid id. A destroyed grid leaves a null in its slot, so the ids
// of the other grids do not shift.
NeverDestroyed<std::vector<CGrid*>> Grids;

// The search queue: a ring of cell indices whose capacity is a power of two,
// grown by doubling when an insert finds it full. It lives for the whole run, so
// a search allocates nothing once the ring is large enough.
struct CellQueue
{
    std::vector<int> ring;
    size_t head = 0, count = 0;

    void Clear()
    {
        head = 0;
        count = 0;
    }
    void Push(int cell)
    {
        if (ring.empty()) ring.resize(4096);
        if (count == ring.size())
        {
            // The copy goes in queue order, so the oldest cell lands at index 0 and head restarts
            // there. Copying the slots as they lie would scramble the order whenever the contents
            // wrap round the end.
            std::vector<int> bigger(ring.size() * 2);
            for (size_t k = 0; k < count; ++k)
                bigger[k] = ring[(head + k) & (ring.size() - 1)];
            ring.swap(bigger);
            head = 0;
        }
        // The mask wraps the index: in a ring of 4096, head 4090 and count 10 give 4100 & 4095,
        // which is slot 4.
        ring[(head + count) & (ring.size() - 1)] = cell;
        ++count;
    }
    int Pop()
    {
        // The caller must have seen count above 0, as the search loop does before each pop.
        int cell = ring[head];
        head = (head + 1) & (ring.size() - 1);
        --count;
        return cell;
    }
};
NeverDestroyed<CellQueue> Queue;

void FillRectangle(int id, int x1, int y1, int x2, int y2, int value)
{
    CGrid* grid = MpGrid_Get(id);
    int i1, j1, i2, j2;
    // A bad id or a rectangle without any grid cell leaves everything as it is. The range is
    // inclusive at both ends, hence the <= in the loops.
    if (grid == nullptr || !MpGrid_CellRange(grid, x1, y1, x2, y2, &i1, &j1, &i2, &j2)) return;
    for (int i = i1; i <= i2; ++i)
        for (int j = j1; j <= j2; ++j)
            grid->Cell(i, j) = value;
}

bool InArea(const CGrid* g, int x, int y)
{
    // The far edges are exclusive: with left 0 and 10 cells of 32, x 319 is inside and 320 is not.
    // The edge is computed in 64 bits because left plus the width can exceed an int.
    return x >= g->m_Left && int64_t(x) < g->m_Left + int64_t(g->m_H) * g->m_CellWidth && y >= g->m_Top &&
           int64_t(y) < g->m_Top + int64_t(g->m_V) * g->m_CellHeight;
}

// The cell's value, or -1 outside the grid.
int At(CGrid* g, int i, int j)
{
    return g->Contains(i, j) ? g->Cell(i, j) : MP_CELL_BLOCKED;
}

float CentreX(const CGrid* g, int i)
{
    // Half the cell size is an integer division, so a cell 5 wide starting at 10 has its centre at
    // 12.
    return static_cast<float>(int64_t(g->m_Left) + int64_t(i) * g->m_CellWidth + g->m_CellWidth / 2);
}
float CentreY(const CGrid* g, int j)
{
    return static_cast<float>(int64_t(g->m_Top) + int64_t(j) * g->m_CellHeight + g->m_CellHeight / 2);
}

void ResetVisited(CGrid* g)
{
    // Marks are the positive values, so blocked cells at -1 keep their state.
    for (int k = 0; k < g->m_CellCount; ++k)
        if (g->m_Cells[k] > 0) g->m_Cells[k] = MP_CELL_FREE;
}

// From the goal cell back to the start through cells of one less distance each.
void BuildPath(CGrid* g, CPath* path, int xs, int ys, int xg, int yg, int gi, int gj, int si, int sj,
               bool diagonal)
{
    static const int orth[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    static const int diag[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    path->Clear();
    path->SetKind(PATH_KIND_STRAIGHT);
    path->SetClosed(false);
    // The ends of the route are the exact coordinates asked for, not cell centres. With the start
    // and goal in one cell the loop below does not run, and the path is just these two points.
    path->AddPoint(static_cast<float>(xg), static_cast<float>(yg), 100);
    int i = gi, j = gj;
    while (!(i == si && j == sj))
    {
        // Distances count from 1 at the start cell, so want is at least 1 here and can match
        // neither a free cell nor a blocked one. With the start at (0, 0) and the goal at (3, 0)
        // holding 4, the walk looks for 3, then 2, then 1.
        const int want = g->Cell(i, j) - 1;
        int ni = i, nj = j;
        bool found = false;
        // Straight neighbours are tried before diagonal ones, so a straight step back wins when
        // both hold the wanted distance.
        for (const auto& d : orth)
            if (At(g, i + d[0], j + d[1]) == want)
            {
                ni = i + d[0];
                nj = j + d[1];
                found = true;
                break;
            }
        if (!found && diagonal)
            for (const auto& d : diag)
                // Never back through a corner between two blocked cells.
                if (At(g, i + d[0], j + d[1]) == want && At(g, i + d[0], j) != MP_CELL_BLOCKED &&
                    At(g, i, j + d[1]) != MP_CELL_BLOCKED)
                {
                    ni = i + d[0];
                    nj = j + d[1];
                    found = true;
                    break;
                }
        if (!found) break; // cannot happen with breadth-first distances
        i = ni;
        j = nj;
        // The start cell adds no centre, since the exact start point is added after the loop.
        if (i == si && j == sj) break;
        path->AddPoint(CentreX(g, i), CentreY(g, j), 100);
    }
    path->AddPoint(static_cast<float>(xs), static_cast<float>(ys), 100);
    // The points were collected from goal to start, so they are turned round to run from the
    // start.
    path->Reverse();
}
} // namespace

// The trailing () zero-fills the array, so a new grid is all free. The int product for m_CellCount
// fits because MpGrid_Create has already refused more than MP_GRID_MAX_CELLS cells.
CGrid::CGrid(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight)
    : m_Left(left), m_Top(top), m_CellWidth(cellWidth), m_CellHeight(cellHeight), m_H(hcells), m_V(vcells),
      m_Cells(new int[size_t(hcells) * size_t(vcells)]()), m_CellCount(hcells * vcells)
{
}

CGrid::~CGrid()
{
    delete[] m_Cells;
}

int MpGrid_Create(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight)
{
    // The product is taken in 64 bits, since two large int counts could overflow and slip under
    // the limit.
    if (hcells < 1 || vcells < 1 || cellWidth < 1 || cellHeight < 1 ||
        int64_t(hcells) * vcells > MP_GRID_MAX_CELLS)
    {
        ReportRuntimeError(
            "mp_grid_create: a grid needs at least one cell, cells of at least 1 x 1 pixels and at "
            "most %lld cells",
            static_cast<long long>(MP_GRID_MAX_CELLS));
        return -1;
    }
    std::vector<CGrid*>& grids = *Grids;
    CGrid* grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    // An id can come back into use: if grid 1 of 0, 1 and 2 is destroyed, the next creation
    // returns 1, and an old copy of that id then names the new grid.
    for (size_t k = 0; k < grids.size(); ++k)
        if (grids[k] == nullptr)
        {
            grids[k] = grid;
            return static_cast<int>(k);
        }
    grids.push_back(grid);
    return static_cast<int>(grids.size() - 1);
}

CGrid* MpGrid_Get(int id)
{
    const std::vector<CGrid*>& grids = *Grids;
    return id >= 0 && static_cast<size_t>(id) < grids.size() ? grids[static_cast<size_t>(id)] : nullptr;
}

void MpGrid_Destroy(int id)
{
    CGrid* grid = MpGrid_Get(id);
    if (grid == nullptr) return;
    delete grid;
    (*Grids)[static_cast<size_t>(id)] = nullptr;
}

void MpGrid_FreeAll()
{
    for (CGrid* grid : *Grids)
        delete grid;
    // Swapping with an empty vector drops the slots as well as the dangling pointers in them, so
    // ids start again from 0.
    std::vector<CGrid*>().swap(*Grids);
}

void MpGrid_ClearAll(int id)
{
    CGrid* grid = MpGrid_Get(id);
    if (grid != nullptr) std::fill(grid->m_Cells, grid->m_Cells + grid->m_CellCount, MP_CELL_FREE);
}

void MpGrid_ClearCell(int id, int i, int j)
{
    CGrid* grid = MpGrid_Get(id);
    if (grid != nullptr && grid->Contains(i, j)) grid->Cell(i, j) = MP_CELL_FREE;
}

void MpGrid_AddCell(int id, int i, int j)
{
    CGrid* grid = MpGrid_Get(id);
    if (grid != nullptr && grid->Contains(i, j)) grid->Cell(i, j) = MP_CELL_BLOCKED;
}

int MpGrid_GetCell(int id, int i, int j)
{
    CGrid* grid = MpGrid_Get(id);
    return grid != nullptr ? At(grid, i, j) : MP_CELL_BLOCKED;
}

bool MpGrid_CellRange(const CGrid* g, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int* i1, int* j1,
                      int* i2, int* j2)
{
    // Integer division truncates towards zero, as the cell rule asks.
    int64_t a = (std::min(x1, x2) - g->m_Left) / g->m_CellWidth;
    // Truncation makes a coordinate less than one cell before the edge count as cell 0: with left
    // 0 and width 32, x -20 gives 0 while -40 gives -1.
    int64_t b = (std::max(x1, x2) - g->m_Left) / g->m_CellWidth;
    int64_t c = (std::min(y1, y2) - g->m_Top) / g->m_CellHeight;
    int64_t d = (std::max(y1, y2) - g->m_Top) / g->m_CellHeight;
    a = std::max<int64_t>(a, 0);
    c = std::max<int64_t>(c, 0);
    b = std::min<int64_t>(b, g->m_H - 1);
    d = std::min<int64_t>(d, g->m_V - 1);
    // Clamping one end on each side makes a range past the grid cross over. With 10 columns of 32
    // from 0, x 400 to 500 gives a = 12 and b = 9, so there is nothing to cover and the outputs
    // are not written.
    if (a > b || c > d) return false;
    *i1 = static_cast<int>(a);
    *i2 = static_cast<int>(b);
    *j1 = static_cast<int>(c);
    *j2 = static_cast<int>(d);
    return true;
}

void MpGrid_ClearRectangle(int id, int x1, int y1, int x2, int y2)
{
    FillRectangle(id, x1, y1, x2, y2, 0);
}

void MpGrid_AddRectangle(int id, int x1, int y1, int x2, int y2)
{
    FillRectangle(id, x1, y1, x2, y2, -1);
}

bool MpGrid_FindPath(int id, int pathIndex, int xs, int ys, int xg, int yg, bool diagonal)
{
    CGrid* g = MpGrid_Get(id);
    CPath* path = Path_Get(pathIndex);
    if (g == nullptr || path == nullptr) return false;
    CellQueue& queue = *Queue;
    queue.Clear();
    // The refusals here and below come before any cell is marked, so they can return without
    // ResetVisited.
    if (!InArea(g, xs, ys) || !InArea(g, xg, yg)) return false;
    // InArea has ruled out coordinates before the edge, so truncation picks the cell that holds
    // the point.
    const int si = static_cast<int>((int64_t(xs) - g->m_Left) / g->m_CellWidth);
    const int sj = static_cast<int>((int64_t(ys) - g->m_Top) / g->m_CellHeight);
    const int gi = static_cast<int>((int64_t(xg) - g->m_Left) / g->m_CellWidth);
    const int gj = static_cast<int>((int64_t(yg) - g->m_Top) / g->m_CellHeight);
    if (g->Cell(si, sj) < 0 || g->Cell(gi, gj) < 0) return false;

    bool found = false;
    // The start gets 1 rather than 0, because 0 means free and unvisited and the search would
    // enter the start again.
    g->Cell(si, sj) = 1;
    queue.Push(sj + si * g->m_V);
    while (queue.count > 0)
    {
        const int cell = queue.Pop();
        // Undoes the packing j + i * m_V used when the cell was pushed.
        const int i = cell / g->m_V, j = cell % g->m_V;
        const int next = g->Cell(i, j) + 1;
        if (i == gi && j == gj)
        {
            // This must run before ResetVisited, as the route is read from the distances.
            BuildPath(g, path, xs, ys, xg, yg, gi, gj, si, sj, diagonal);
            found = true;
            break;
        }
        // A value of 0 means free and not yet reached, so this one test keeps out walls, visited
        // cells and, through At, places beyond the edge.
        const bool left = At(g, i - 1, j) == 0, right = At(g, i + 1, j) == 0;
        const bool up = At(g, i, j - 1) == 0, down = At(g, i, j + 1) == 0;
        bool dl = false, ul = false, dr = false, ur = false;
        if (diagonal)
        {
            // A diagonal needs both cells beside it to be 0 as well, so a cell already reached
            // closes it just as a wall does. The flags are all read before the first visit below,
            // which would otherwise mark left or down and shut the diagonals.
            dl = At(g, i - 1, j + 1) == 0 && down && left;
            ul = At(g, i - 1, j - 1) == 0 && up && left;
            dr = At(g, i + 1, j + 1) == 0 && down && right;
            ur = At(g, i + 1, j - 1) == 0 && up && right;
        }
        auto visit = [&](bool noted, int ni, int nj)
        {
            if (!noted) return;
            // Marking at the time of the push, not of the pop, keeps a cell from being queued
            // twice.
            g->Cell(ni, nj) = next;
            queue.Push(nj + ni * g->m_V);
        };
        visit(left, i - 1, j);
        visit(right, i + 1, j);
        visit(up, i, j - 1);
        visit(down, i, j + 1);
        visit(dl, i - 1, j + 1);
        visit(ul, i - 1, j - 1);
        visit(dr, i + 1, j + 1);
        visit(ur, i + 1, j - 1);
    }
    // Found or not, the marks must go, or the next search would take them for visited cells.
    ResetVisited(g);
    return found;
}

void MpGrid_Draw(int id)
{
    const CGrid* g = MpGrid_Get(id);
    if (g == nullptr) return;
    constexpr uint32_t BLOCKED_COLOUR = 0x0000FF; // red, 0xBBGGRR
    constexpr uint32_t FREE_COLOUR = 0x008000;    // green
    for (int i = 0; i < g->m_H; ++i)
        for (int j = 0; j < g->m_V; ++j)
        {
            const uint32_t c = g->m_Cells[j + i * g->m_V] == MP_CELL_BLOCKED ? BLOCKED_COLOUR : FREE_COLOUR;
            const int64_t x = g->m_Left + static_cast<int64_t>(i) * g->m_CellWidth;
            const int64_t y = g->m_Top + static_cast<int64_t>(j) * g->m_CellHeight;
            GR_Draw_Rectangle_Colour(static_cast<float>(x), static_cast<float>(y),
                                     static_cast<float>(x + g->m_CellWidth),
                                     static_cast<float>(y + g->m_CellHeight), c, c, c, c, false);
        }
}

void MpGrid_ToDsGrid(int id, int dsGrid)
{
    CGrid* g = MpGrid_Get(id);
    CDS_Grid* ds = DsGrid_Get(dsGrid);
    if (g == nullptr || ds == nullptr)
    {
        ReportRuntimeError("Invalid source or destination grid");
        return;
    }
    // The sizes must agree exactly, since the copy below uses the same (i, j) in both grids.
    if (g->m_H != ds->Width() || g->m_V != ds->Height())
    {
        ReportRuntimeError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int j = 0; j < g->m_V; ++j)
        for (int i = 0; i < g->m_H; ++i)
        {
            VMValue value = {};
            VMValue_SetReal(&value, g->Cell(i, j));
            ds->Set(i, j, &value);
        }
}

void Mp_PotentialSettings(double maxrot, double rotstep, double ahead, bool onspot)
{
    // A value that is not a number counts as below 1.
    MpSettings.maxRotation = maxrot >= 1 ? maxrot : 1;
    // A rotation step of at least 1 also bounds the search in Mp_PotentialStep, which counts up in
    // these steps to 180.
    MpSettings.rotationStep = rotstep >= 1 ? rotstep : 1;
    MpSettings.ahead = ahead >= 1 ? ahead : 1;
    MpSettings.onSpot = onspot;
}
