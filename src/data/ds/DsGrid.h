#pragma once

// ds_grid: a width x height array of values, cell (x, y) at x + y * width. Regions and
// disks are always visited column by column (x outer, y inner).

#include "data/ds/DsCommon.h"

#include <string>

class CDS_Grid
{
  public:
    // Callers check the size with DsGrid_SizeIsValid first.
    CDS_Grid(int width, int height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Releases every cell; with both dimensions non-zero the grid becomes width x height
    // cells of real 0, otherwise it has no cells and both dimensions become 0.
    void SetSize(int width, int height);
    // Keeps the cells inside both the old and the new size.
    void Resize(int width, int height);
    void Copy(const CDS_Grid* source);
    void Clear(const VMValue* value);
    void Destroy();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Contains(int x, int y) const { return m_cells && x >= 0 && x < m_width && y >= 0 && y < m_height; }
    // Cells inside the grid only (callers check Contains).
    VMValue* Cell(int x, int y) const { return &m_cells[size_t(x) + size_t(y) * size_t(m_width)]; }
    // The cells as one block, index x + y * width (0 when the grid holds none).
    int64_t CellCount() const { return m_cells ? int64_t(m_width) * m_height : 0; }
    VMValue* CellAt(int index) const { return &m_cells[size_t(index)]; }
    void Set(int x, int y, const VMValue* value);

    // Outside the grid: the out-of-bounds line on the output console, nothing changes.
    void CellOp(int gridId, int operation, int x, int y, const VMValue* value);
    void RegionOp(int operation, int x1, int y1, int x2, int y2, const VMValue* value);
    void DiskOp(int operation, double xm, double ym, double r, const VMValue* value);
    void GridRegionOp(int operation, const CDS_Grid* source, int x1, int y1, int x2, int y2, int x, int y);

    double RegionSum(int x1, int y1, int x2, int y2) const;
    double RegionMean(int x1, int y1, int x2, int y2) const;
    void RegionMax(VMValue* out, int x1, int y1, int x2, int y2) const;
    void RegionMin(VMValue* out, int x1, int y1, int x2, int y2) const;
    double DiskSum(double xm, double ym, double r) const;
    double DiskMean(double xm, double ym, double r) const;
    void DiskMax(VMValue* out, double xm, double ym, double r) const;
    void DiskMin(VMValue* out, double xm, double ym, double r) const;
    bool RegionFind(int x1, int y1, int x2, int y2, const VMValue* value, int* outX, int* outY) const;
    bool DiskFind(double xm, double ym, double r, const VMValue* value, int* outX, int* outY) const;

    void Shuffle();
    // direction 1 ascending, -1 descending; rows rearranged by the key cells of a column.
    void Sort(int column, int direction);

    void WriteText(std::string* out) const;
    bool ReadText(const char* text, bool legacy);

  private:
    struct Area
    {
        int x0, x1, y0, y1;
        bool disk;
        double xm, ym, r;
    };
    Area RegionArea(int x1, int y1, int x2, int y2) const;
    Area DiskArea(double xm, double ym, double r) const;
    template <typename F> void Visit(const Area& area, F&& f) const;
    double Sum(const Area& area, int* realCount) const;
    void Extreme(VMValue* out, const Area& area, int better) const;
    bool FindIn(const Area& area, const VMValue* value, int* outX, int* outY) const;

    VMValue* m_cells = nullptr;
    int m_width = 0;
    int m_height = 0;
};

extern DsIndexTable<CDS_Grid> DsGridTable;

// True when a grid of that size can be made: both dimensions at least 0 and at most
// INT_MAX cells (so every cell index fits 32 bits).
bool DsGrid_SizeIsValid(int64_t width, int64_t height);
int DsGrid_Create(int width, int height);
CDS_Grid* DsGrid_Get(int id);
CDS_Grid** DsGrid_GetTable(int* count);
bool DsGrid_DestroyId(int id);
