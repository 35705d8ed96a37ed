// Motion planning: grids of free and blocked cells with a breadth-first shortest
// path written into a path resource, and the process-wide settings of potential
// stepping. The stepping routines that move instances are in MotionPlanningStep.h.
//
// Decisions: planning routes to a goal that is not finite are refused; grids with no cell, cells
// under 1 x 1 pixels or more than 2^26 cells are refused at creation; a grid route never steps
// back across a corner between two blocked cells.
#pragma once

#include "runtime/Limits.h"

#include <cstdint>

constexpr int MP_CELL_FREE = 0;
constexpr int MP_CELL_BLOCKED = -1;

class CGrid
{
  public:
    CGrid(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    bool Contains(int i, int j) const { return i >= 0 && i < m_H && j >= 0 && j < m_V; }
    int& Cell(int i, int j) { return m_Cells[j + i * m_V]; }

    int m_Left, m_Top;
    int m_CellWidth, m_CellHeight;
    int m_H, m_V;
    int* m_Cells; // cell (i, j) at j + i * V
    int m_CellCount;
};

// A grid id names a slot; creation takes the first empty one. A size with no cell
// or a cell under 1 x 1 pixels, or more than MP_GRID_MAX_CELLS cells, is refused
// with -1.
int MpGrid_Create(int left, int top, int hcells, int vcells, int cellWidth, int cellHeight);
void MpGrid_Destroy(int id);
CGrid* MpGrid_Get(int id);
void MpGrid_ClearAll(int id);
void MpGrid_ClearCell(int id, int i, int j);
void MpGrid_AddCell(int id, int i, int j);
// -1 for a bad id or a cell outside the grid.
int MpGrid_GetCell(int id, int i, int j);
void MpGrid_ClearRectangle(int id, int x1, int y1, int x2, int y2);
void MpGrid_AddRectangle(int id, int x1, int y1, int x2, int y2);
// The inclusive cell range of a room rectangle, clamped to the grid; false when
// it lies wholly outside.
bool MpGrid_CellRange(const CGrid* grid, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int* i1, int* j1,
                      int* i2, int* j2);
// Breadth-first shortest path from (xs, ys) to (xg, yg) into the path (a CPath
// index); false leaves the path unchanged.
bool MpGrid_FindPath(int id, int path, int xs, int ys, int xg, int yg, bool diagonal);
// Fills every cell, red (0x0000FF) when blocked and green (0x008000) otherwise, in the
// drawing alpha; the drawing colour is neither used nor changed. Nothing for a bad id.
void MpGrid_Draw(int id);
void MpGrid_ToDsGrid(int id, int dsGrid);
void MpGrid_FreeAll();

// Potential-step settings, each raised to 1 when below 1.
struct MpPotentialSettings
{
    double maxRotation = 30;
    double rotationStep = 10;
    double ahead = 3;
    bool onSpot = true;
};
extern MpPotentialSettings MpSettings;
void Mp_PotentialSettings(double maxrot, double rotstep, double ahead, bool onspot);
