/*
 * Stores a ds_grid as one block of values and does its cell, area, search, shuffle and sort work.
 * Area calls take two steps: RegionArea or DiskArea clips the request to the grid, then Visit
 * passes the cells inside to a callback that writes, sums, compares or searches. A grid without
 * cells has a null m_cells, which both clipping methods turn into an empty area. Resize and Sort
 * move values bitwise into a new block, so each value must keep exactly one owner. The functions
 * at the end reach grids by id through DsGridTable.
 */
#include "data/ds/DsGrid.h"

#include "base/Console.h"
#include "base/Random.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

DsIndexTable<CDS_Grid> DsGridTable;

namespace
{

// Clamps a real coordinate into [lo, hi] before it becomes an integer (NaN gives lo).
int ClampToRange(double v, int lo, int hi)
{
    // The negated test also catches NaN. Only values already in range reach the cast, because
    // converting an out-of-range double to int is undefined.
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return int(v);
}

// The result is exactly -1, 0 or 1: Extreme tests it for equality with its own 1 or -1.
int CompareTexts(const char* a, const char* b)
{
    const int c = strcmp(a ? a : "", b ? b : ""); // strcmp compares as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

CDS_Grid::CDS_Grid(int width, int height)
{
    SetSize(width, height);
    // SetSize zeroes both dimensions when either is 0, so they are written again: a 5 x 0 grid has
    // no cells but reports width 5.
    m_width = width;
    m_height = height;
}

CDS_Grid::~CDS_Grid()
{
    Destroy();
}

void CDS_Grid::Destroy()
{
    // The slot count comes from the dimensions, so they must still describe the old block here;
    // SetSize and Resize change them only afterwards.
    DsFreeBlock(m_cells, m_cells ? m_width * m_height : 0);
    m_cells = nullptr;
}

void CDS_Grid::SetSize(int width, int height)
{
    Destroy();
    if (width > 0 && height > 0)
    {
        // The product is an int, so the caller must already have limited it as DsGrid_SizeIsValid
        // does.
        m_cells = DsGrowBlock(nullptr, 0, width * height);
        m_width = width;
        m_height = height;
    }
    else
    {
        m_width = m_height = 0;
    }
}

void CDS_Grid::Resize(int width, int height)
{
    VMValue* cells = DsGrowBlock(nullptr, 0, width * height);
    if (m_cells)
    {
        const int keepW = std::min(width, m_width), keepH = std::min(height, m_height);
        for (int y = 0; y < keepH; ++y)
            for (int x = 0; x < keepW; ++x)
            {
                // Ownership moves to the new block; the old slot is left empty.
                VMValue* from = Cell(x, y);
                // The index depends on the width: cell (1, 1) moves from slot 4 in a grid 3 wide
                // to slot 6 in one 5 wide.
                cells[size_t(x) + size_t(y) * size_t(width)] = *from;
                memset(static_cast<void*>(from), 0, sizeof(VMValue));
            }
    }
    // Releases only the cells that were cut off, since the kept ones were zeroed above.
    Destroy();
    m_cells = cells;
    m_width = width;
    m_height = height;
}

void CDS_Grid::Copy(const CDS_Grid* source)
{
    // SetSize would release the cells before they could be copied.
    if (source == this) return;
    SetSize(source->m_width, source->m_height);
    if (!m_cells || !source->m_cells) return;
    for (int i = 0; i < m_width * m_height; ++i)
        VMValue_Copy(&m_cells[i], &source->m_cells[i]);
}

void CDS_Grid::Clear(const VMValue* value)
{
    if (!m_cells) return;
    for (int i = 0; i < m_width * m_height; ++i)
        DsStore(&m_cells[i], value);
}

void CDS_Grid::Set(int x, int y, const VMValue* value)
{
    if (Contains(x, y)) DsStore(Cell(x, y), value);
}

void CDS_Grid::CellOp(int gridId, int operation, int x, int y, const VMValue* value)
{
    if (!Contains(x, y))
    {
        OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridId, x,
                              y, m_width, m_height);
        return;
    }
    DsGridCellOp(operation, Cell(x, y), value);
}

CDS_Grid::Area CDS_Grid::RegionArea(int x1, int y1, int x2, int y2) const
{
    Area a{};
    // Corners may come in either order. Off the grid the start passes the end: columns 6 to 9 of a
    // grid 4 wide give x0 = 6 and x1 = 3, an empty area.
    a.x0 = std::max(0, std::min(x1, x2));
    a.x1 = std::min(m_width - 1, std::max(x1, x2));
    a.y0 = std::max(0, std::min(y1, y2));
    a.y1 = std::min(m_height - 1, std::max(y1, y2));
    if (!m_cells) a.x1 = -1;
    return a;
}

CDS_Grid::Area CDS_Grid::DiskArea(double xm, double ym, double r) const
{
    Area a{};
    a.disk = true;
    a.xm = xm;
    a.ym = ym;
    a.r = r;
    // The start may be one past the last column and the end may be -1, so a disk beside the grid
    // stays empty instead of being clamped onto the edge column. With width 4, xm = 10 and r = 1,
    // x0 is 4 and x1 is 3.
    a.x0 = ClampToRange(std::floor(xm - r), 0, m_width);
    a.x1 = ClampToRange(std::ceil(xm + r), -1, m_width - 1);
    a.y0 = ClampToRange(std::floor(ym - r), 0, m_height);
    a.y1 = ClampToRange(std::ceil(ym + r), -1, m_height - 1);
    if (!m_cells || std::isnan(r)) a.x1 = -1;
    return a;
}

template <typename F> void CDS_Grid::Visit(const Area& area, F&& f) const
{
    for (int x = area.x0; x <= area.x1; ++x)
        for (int y = area.y0; y <= area.y1; ++y)
        {
            if (area.disk)
            {
                const double dx = x - area.xm, dy = y - area.ym;
                // Cells at exactly distance r count: around (2, 2) with r = 1, cell (3, 2) gives 1
                // and is visited, while (3, 3) gives 2 and is skipped.
                if (!(dx * dx + dy * dy <= area.r * area.r)) continue;
            }
            // False from the callback ends the whole visit, not just this column; FindIn stops at
            // its first match this way.
            if (!f(x, y, Cell(x, y))) return;
        }
}

void CDS_Grid::RegionOp(int operation, int x1, int y1, int x2, int y2, const VMValue* value)
{
    Visit(RegionArea(x1, y1, x2, y2),
          [&](int, int, VMValue* cell)
          {
              DsGridCellOp(operation, cell, value);
              return true;
          });
}

void CDS_Grid::DiskOp(int operation, double xm, double ym, double r, const VMValue* value)
{
    Visit(DiskArea(xm, ym, r),
          [&](int, int, VMValue* cell)
          {
              DsGridCellOp(operation, cell, value);
              return true;
          });
}

void CDS_Grid::GridRegionOp(int operation, const CDS_Grid* source, int x1, int y1, int x2, int y2, int x,
                            int y)
{
    if (!m_cells || !source->m_cells) return;
    // 64-bit throughout: script coordinates may be anywhere in the int32 range.
    int64_t sx0 = std::max(0, std::min(x1, x2));
    int64_t sx1 = std::min(source->m_width - 1, std::max(x1, x2));
    int64_t sy0 = std::max(0, std::min(y1, y2));
    int64_t sy1 = std::min(source->m_height - 1, std::max(y1, y2));
    int64_t dx = x, dy = y;
    if (dx < 0)
    {
        // A target left of the grid drops as many source columns: x = -2 with sx0 = 0 starts at
        // source column 2 and target column 0.
        sx0 -= dx;
        dx = 0;
    }
    if (dy < 0)
    {
        sy0 -= dy;
        dy = 0;
    }
    // Cuts the source end so that the last target stays inside. With width 4, dx = 2, sx0 = 0 and
    // sx1 = 4, the end becomes 1, and columns 0 and 1 land on 2 and 3.
    if (m_width - 1 < sx1 + dx - sx0) sx1 = m_width + sx0 - dx - 1;
    if (m_height - 1 < sy1 + dy - sy0) sy1 = m_height + sy0 - dy - 1;
    if (sx0 > sx1 || sy0 > sy1) return;

    // Within one grid, walk away from the destination so every source cell is read
    // before it is overwritten.
    const bool colsDown = sx0 < dx, rowsDown = sy0 < dy;
    for (int64_t ci = 0; ci <= sx1 - sx0; ++ci)
    {
        // Moving columns 0 to 2 one to the right handles 2, 1, 0; the other order would carry
        // column 0 into all of them.
        const int64_t i = colsDown ? sx1 - ci : sx0 + ci;
        for (int64_t cj = 0; cj <= sy1 - sy0; ++cj)
        {
            const int64_t j = rowsDown ? sy1 - cj : sy0 + cj;
            const int64_t tx = dx + i - sx0, ty = dy + j - sy0;
            if (i < 0 || i >= source->m_width || j < 0 || j >= source->m_height || tx < 0 || tx >= m_width ||
                ty < 0 || ty >= m_height)
                continue;
            DsGridCellOp(operation, Cell(int(tx), int(ty)), source->Cell(int(i), int(j)));
        }
    }
}

double CDS_Grid::Sum(const Area& area, int* realCount) const
{
    double sum = 0;
    int n = 0;
    Visit(area,
          [&](int, int, const VMValue* cell)
          {
              // Other kinds are left out of the count as well as the sum, so the mean of 2, a text
              // and 4 is 3.
              if (DsIsPlainReal(*cell))
              {
                  sum += cell->real;
                  ++n;
              }
              return true;
          });
    if (realCount) *realCount = n;
    return sum;
}

void CDS_Grid::Extreme(VMValue* out, const Area& area, int better) const
{
    const VMValue* best = nullptr;
    Visit(area,
          [&](int, int, const VMValue* cell)
          {
              // The first cell visited fixes the kind, and cells of another kind are ignored: a
              // text followed by 5 and 7 gives the text. Ties keep the earlier cell.
              if (!best)
                  best = cell;
              else if (DsKindWord(*cell) == DsKindWord(*best))
              {
                  if (DsIsPlainReal(*cell))
                  {
                      if (better > 0 ? cell->real > best->real : cell->real < best->real) best = cell;
                  }
                  else if (DsIsPlainString(*cell) && CompareTexts(cell->str, best->str) == better)
                      best = cell;
              }
              return true;
          });
    // best points into the grid, so out must not be one of its cells: it is released before the
    // copy.
    VMValue_Free(out);
    if (best)
        VMValue_Copy(out, best);
    else
        DsValue_SetReal(out, 0);
}

bool CDS_Grid::FindIn(const Area& area, const VMValue* value, int* outX, int* outY) const
{
    bool found = false;
    Visit(area,
          [&](int x, int y, const VMValue* cell)
          {
              // Matches at (0, 3) and (1, 0) answer (0, 3), as column 0 is visited first. Without
              // a match outX and outY stay unwritten.
              if (DsCompareValues(cell, value) != 0) return true;
              found = true;
              *outX = x;
              *outY = y;
              return false;
          });
    return found;
}

double CDS_Grid::RegionSum(int x1, int y1, int x2, int y2) const
{
    return Sum(RegionArea(x1, y1, x2, y2), nullptr);
}

double CDS_Grid::RegionMean(int x1, int y1, int x2, int y2) const
{
    int n = 0;
    const double sum = Sum(RegionArea(x1, y1, x2, y2), &n);
    // An area without reals gives 0 instead of a division by zero.
    return n > 0 ? sum / n : 0;
}

void CDS_Grid::RegionMax(VMValue* out, int x1, int y1, int x2, int y2) const
{
    Extreme(out, RegionArea(x1, y1, x2, y2), 1);
}

void CDS_Grid::RegionMin(VMValue* out, int x1, int y1, int x2, int y2) const
{
    Extreme(out, RegionArea(x1, y1, x2, y2), -1);
}

double CDS_Grid::DiskSum(double xm, double ym, double r) const
{
    return Sum(DiskArea(xm, ym, r), nullptr);
}

double CDS_Grid::DiskMean(double xm, double ym, double r) const
{
    int n = 0;
    const double sum = Sum(DiskArea(xm, ym, r), &n);
    return n > 0 ? sum / n : 0;
}

void CDS_Grid::DiskMax(VMValue* out, double xm, double ym, double r) const
{
    Extreme(out, DiskArea(xm, ym, r), 1);
}

void CDS_Grid::DiskMin(VMValue* out, double xm, double ym, double r) const
{
    Extreme(out, DiskArea(xm, ym, r), -1);
}

bool CDS_Grid::RegionFind(int x1, int y1, int x2, int y2, const VMValue* value, int* outX, int* outY) const
{
    return FindIn(RegionArea(x1, y1, x2, y2), value, outX, outY);
}

bool CDS_Grid::DiskFind(double xm, double ym, double r, const VMValue* value, int* outX, int* outY) const
{
    return FindIn(DiskArea(xm, ym, r), value, outX, outY);
}

void CDS_Grid::Shuffle()
{
    if (!m_cells) return;
    // Eight swaps per cell, 96 for a 4 x 3 grid, counted in 64 bits because eight times a valid
    // cell count can exceed an int.
    const int64_t rounds = int64_t(m_width) * m_height * 8;
    for (int64_t n = 0; n < rounds; ++n)
    {
        const int x1 = int(Random_Int(m_width)), x2 = int(Random_Int(m_width));
        const int y1 = int(Random_Int(m_height)), y2 = int(Random_Int(m_height));
        if (x1 != x2 || y1 != y2) std::swap(*Cell(x1, y1), *Cell(x2, y2));
    }
}

namespace
{

// Reaches CompareRows through qsort_r's context pointer, since the sorted elements are bare row
// numbers.
struct SortContext
{
    const CDS_Grid* grid;
    int column;
    int direction;
};

int CompareSortKeys(const VMValue* a, const VMValue* b)
{
    if (DsIsPlainReal(*a) && DsIsPlainReal(*b))
    {
        // Compared in double without DsEpsilon, unlike DsCompareValues, so 1 and 1.000000001 are
        // ordered here.
        const double d = a->real - b->real;
        return d == 0 ? 0 : (d < 0 ? -1 : 1);
    }
    if (DsIsPlainString(*a) && DsIsPlainString(*b)) return CompareTexts(a->str, b->str); // absent is empty
    // A real ranks above a text, so ascending order puts texts first; DsCompareValues ranks them
    // the other way round.
    return DsIsPlainReal(*a) ? 1 : -1;
}

int CompareRows(const void* pa, const void* pb, void* context)
{
    const SortContext* c = static_cast<const SortContext*>(context);
    const VMValue* a = c->grid->Cell(c->column, *static_cast<const int*>(pa));
    const VMValue* b = c->grid->Cell(c->column, *static_cast<const int*>(pb));
    return CompareSortKeys(a, b) * c->direction;
}

} // namespace

void CDS_Grid::Sort(int column, int direction)
{
    if (!m_cells || column < 0 || column >= m_width) return;
    // The C library's sort copes with the comparison not being a strict order (absent
    // texts, NaN); std::sort would not.
    std::vector<int> order(static_cast<size_t>(m_height));
    for (int y = 0; y < m_height; ++y)
        order[size_t(y)] = y;
    SortContext context{this, column, direction};
    qsort_r(order.data(), order.size(), sizeof(int), CompareRows, &context);

    // Keys 3, 1, 2 sorted ascending give the order 1, 2, 0, so new row 0 is old row 1. Rows move
    // as raw bytes, so releasing the old values as well would free their texts twice.
    VMValue* cells = DsGrowBlock(nullptr, 0, m_width * m_height);
    for (int y = 0; y < m_height; ++y)
        memcpy(static_cast<void*>(cells + size_t(y) * size_t(m_width)), Cell(0, order[size_t(y)]),
               sizeof(VMValue) * size_t(m_width));
    MEM_FREE(m_cells); // the values moved to the new block
    m_cells = cells;
}

bool DsGrid_SizeIsValid(int64_t width, int64_t height)
{
    // The limits are tested before the product, so it cannot overflow 64 bits. 46340 x 46340
    // passes; 46341 x 46341 exceeds INT_MAX.
    return width >= 0 && height >= 0 && width <= INT_MAX && height <= INT_MAX && width * height <= INT_MAX;
}

int DsGrid_Create(int width, int height)
{
    return DsGridTable.Add(new CDS_Grid(width, height));
}

CDS_Grid* DsGrid_Get(int id)
{
    return DsGridTable.Get(id);
}

CDS_Grid** DsGrid_GetTable(int* count)
{
    return DsGridTable.Data(count);
}

bool DsGrid_DestroyId(int id)
{
    if (id < 0 || id >= DsGridTable.count) return false;
    // The slot is emptied before the destructor runs. An id whose grid is already gone still
    // answers true, as deleting null does nothing.
    delete DsGridTable.Take(id);
    return true;
}
