// Paths: named lists of control points that instances follow, motion planning
// writes into and scripts edit. Every change recomputes the internal points along
// the curve and their cumulative lengths, so a position at a fraction of the
// length is one lookup and one interpolation.
//
// Decisions: a path scale of 0 crosses the path in one step; a smooth path read with a precision
// above 8 is refined to depth 8; an absolute path started backwards keeps its place in the room;
// a path run backwards that lands exactly on 0 has reached its start, and stopping (or an
// unknown end action) leaves it at position 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PathPoint
{
    float x, y, speed; // speed: percent of the follower's path speed (100 = plain)
};

struct PathInternalPoint
{
    float x, y, speed;
    float length; // distance along the internal points from the first one
};

struct PathPosition
{
    float x, y, speed;
};

constexpr int PATH_KIND_STRAIGHT = 0;
constexpr int PATH_KIND_SMOOTH = 1;
constexpr int PATH_PRECISION_MAX = 8;

class CPath
{
  public:
    CPath() { Compute(); }

    // The entry at offset in the loaded game image (kind, closed, precision, points).
    // False when the entry does not fit the image.
    bool LoadFromChunk(uint32_t entryOffset);
    void Assign(const CPath* source);
    void Clear();
    // Replaces the control points at once (one computation for a whole route).
    void SetPoints(const std::vector<PathPoint>& points);

    int AddPoint(float x, float y, float speed);
    void InsertPoint(int index, float x, float y, float speed);
    void ChangePoint(int index, float x, float y, float speed);
    void DeletePoint(int index);
    PathPoint GetPoint(int index) const;

    void SetKind(int kind);
    void SetClosed(bool closed);
    void SetPrecision(int precision);

    float GetLength() const { return m_Length; }
    int GetPointCount() const { return static_cast<int>(m_Points.size()); }
    int GetKind() const { return m_Kind; }
    bool GetClosed() const { return m_Closed; }
    int GetPrecision() const { return m_Precision; }
    int GetInternalCount() const { return static_cast<int>(m_Internal.size()); }
    const PathInternalPoint& GetInternal(int i) const { return m_Internal[static_cast<size_t>(i)]; }

    PathPosition GetPosition(double fraction) const;
    float GetX(double fraction) const { return GetPosition(fraction).x; }
    float GetY(double fraction) const { return GetPosition(fraction).y; }
    float GetSpeed(double fraction) const { return GetPosition(fraction).speed; }

    void Reverse();
    void Shift(float dx, float dy);
    void Append(const CPath* other);
    void GetCentre(double* cx, double* cy) const;
    // One line strip in the draw colour, a point every 4 pixels or so of length: offset by
    // (x, y) when absolute, else moved so that it starts at (x, y). Nothing for a path
    // shorter than 2 pixels.
    void Draw(float x, float y, bool absolute) const;
    void Mirror();
    void Flip();
    void Rotate(double degrees);
    void Rescale(double xscale, double yscale);

    // Internal points and lengths from the control points.
    void Compute();

  private:
    void AddInternal(double x, double y, double speed);
    void Subdivide(int depth, const double a[3], const double b[3], const double e[3]);
    void ComputeLengths();
    template <class Fn> void TransformAboutCentre(Fn fn);

    std::vector<PathPoint> m_Points;
    std::vector<PathInternalPoint> m_Internal;
    int m_Kind = PATH_KIND_STRAIGHT;
    bool m_Closed = true;
    int m_Precision = 4;
    float m_Length = 0;
};

// The path table: index -> path (null = none) with a parallel array of names.
// Entries read from the game file are bounded by its size.
bool Path_LoadChunk(uint32_t offset, uint32_t size);
void Path_ClearAll();
void Path_Init();
int Path_Count();
bool Path_Exists(int index);
CPath* Path_Get(int index);
// "<undefined>" for an index that names no path.
const char* Path_GetName(int index);
int Path_Find(const char* name);
int Path_Add();
bool Path_Delete(int index);
int Path_Duplicate(int index);
bool Path_Assign(int dest, int src);
