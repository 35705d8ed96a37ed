// Paths and the path table.
#include "world/motion/Path.h"

#include "base/NeverDestroyed.h"
#include "base/ResourceTable.h"
#include "data/package/GameImage.h"
#include "data/package/OffsetList.h"
#include "render/Primitives.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// The static is constructed on the first call, so callers do not depend on the order in which
// source files are initialised.
CResourceTable<CPath>& Table()
{
    static NeverDestroyed<CResourceTable<CPath>> table;
    return *table;
}

// Bytes of an entry before its points: name, kind, closed, precision, count.
constexpr uint32_t ENTRY_HEADER = 20;
// Three 4-byte floats in the order of PathPoint, which lets LoadFromChunk copy a point's bytes
// straight into one.
constexpr uint32_t POINT_SIZE = 12;
} // namespace

// ---- CPath ----------------------------------------------------------------

bool CPath::LoadFromChunk(uint32_t entryOffset)
{
    CImageView img = GameData_View();
    if (!img.Has(entryOffset, ENTRY_HEADER)) return false;
    uint32_t count = img.U32At(entryOffset + 16);
    // This cannot wrap below zero, because the check above has established that the header fits.
    uint32_t room = img.size - entryOffset - ENTRY_HEADER;
    // Dividing the room instead of multiplying the count avoids a 32-bit overflow: 357913942 * 12
    // wraps round to 8 and would pass as fitting. No member is touched before this test, so a
    // refused entry leaves the path as it was.
    if (count > room / POINT_SIZE) return false;
    // A kind other than smooth loads as straight, so m_Kind holds one of the two constants.
    m_Kind = img.I32At(entryOffset + 4) == PATH_KIND_SMOOTH ? PATH_KIND_SMOOTH : PATH_KIND_STRAIGHT;
    m_Closed = img.U32At(entryOffset + 8) != 0;
    m_Precision = img.I32At(entryOffset + 12);
    m_Points.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&m_Points[i], img.base + entryOffset + ENTRY_HEADER + i * POINT_SIZE, POINT_SIZE);
    Compute();
    return true;
}

// Copies the control points and settings and derives the internal points afresh. A null source, or
// the path itself, changes nothing.
void CPath::Assign(const CPath* source)
{
    if (source == nullptr || source == this) return;
    m_Kind = source->m_Kind;
    m_Closed = source->m_Closed;
    m_Precision = source->m_Precision;
    m_Points = source->m_Points;
    Compute();
}

// Swapping with empty temporaries gives the storage back, which clear() would keep as capacity.
// Kind, closed flag and precision survive, and Compute() sets the length to 0.
void CPath::Clear()
{
    std::vector<PathPoint>().swap(m_Points);
    std::vector<PathInternalPoint>().swap(m_Internal);
    Compute();
}

void CPath::SetPoints(const std::vector<PathPoint>& points)
{
    m_Points = points;
    Compute();
}

// Each call recomputes the whole path, so a long route is cheaper to hand over through SetPoints.
int CPath::AddPoint(float x, float y, float speed)
{
    m_Points.push_back({x, y, speed});
    Compute();
    return GetPointCount() - 1;
}

// An index equal to the point count appends; a negative or larger one is ignored.
void CPath::InsertPoint(int index, float x, float y, float speed)
{
    if (index < 0 || index > GetPointCount()) return;
    m_Points.insert(m_Points.begin() + index, PathPoint{x, y, speed});
    Compute();
}

void CPath::ChangePoint(int index, float x, float y, float speed)
{
    if (index < 0 || index >= GetPointCount()) return;
    m_Points[static_cast<size_t>(index)] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int index)
{
    if (index < 0 || index >= GetPointCount()) return;
    m_Points.erase(m_Points.begin() + index);
    Compute();
}

PathPoint CPath::GetPoint(int index) const
{
    // An index out of range reads as a point at the origin with speed 0, which a caller cannot
    // tell from a real point with those values.
    if (index < 0 || index >= GetPointCount()) return {0, 0, 0};
    return m_Points[static_cast<size_t>(index)];
}

void CPath::SetKind(int kind)
{
    // The cast turns a negative kind into a huge unsigned value, so one comparison covers both
    // ends: -1 becomes 4294967295 and falls back to straight.
    m_Kind = static_cast<unsigned>(kind) <= 1 ? kind : PATH_KIND_STRAIGHT;
    Compute();
}

void CPath::SetClosed(bool closed)
{
    m_Closed = closed;
    Compute();
}

void CPath::SetPrecision(int precision)
{
    m_Precision = precision < 0 ? 0 : precision > PATH_PRECISION_MAX ? PATH_PRECISION_MAX : precision;
    Compute();
}

// The length is a placeholder until ComputeLengths() runs, once all the points are in place.
void CPath::AddInternal(double x, double y, double speed)
{
    m_Internal.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(speed), 0.0f});
}

// A quadratic curve from a to e with control point b; the end points themselves
// are not emitted.
void CPath::Subdivide(int depth, const double a[3], const double b[3], const double e[3])
{
    if (depth <= 0) return;
    double m[3], ab[3], be[3];
    for (int k = 0; k < 3; ++k)
    {
        // Splits the curve at its middle: m lies on it, and ab and be are the control points of
        // the two halves. With a = (0,0), b = (8,0) and e = (8,8), m is (6,2), ab is (4,0) and be
        // is (8,4). The third component, the speed, is blended the same way.
        m[k] = (a[k] + 2 * b[k] + e[k]) / 4;
        ab[k] = (a[k] + b[k]) / 2;
        be[k] = (b[k] + e[k]) / 2;
    }
    double dax = b[0] - a[0], day = b[1] - a[1];
    // A half is split again only while the control point lies more than 4 units from that end (16
    // is 4 squared). In the example both distances are 8, so each half adds its own middle and
    // then stops. First half, middle, second half is the order along the curve, which the
    // cumulative lengths rely on. A depth of d emits at most 2^d - 1 points, so 255 for depth 8.
    if (dax * dax + day * day > 16) Subdivide(depth - 1, a, ab, m);
    AddInternal(m[0], m[1], m[2]);
    double dex = b[0] - e[0], dey = b[1] - e[1];
    if (dex * dex + dey * dey > 16) Subdivide(depth - 1, m, be, e);
}

// Rebuilds everything derived from the control points. A method that changes points or settings
// must end with this call, or GetPosition() and GetLength() answer for the old shape.
void CPath::Compute()
{
    m_Internal.clear();
    const int n = GetPointCount();
    if (m_Kind != PATH_KIND_SMOOTH)
    {
        for (const PathPoint& p : m_Points)
            AddInternal(p.x, p.y, p.speed);
        // Repeating the first point makes the closing edge part of the length: a square with sides
        // of 10 measures 40 when closed and 30 when open.
        if (m_Closed && n > 0) AddInternal(m_Points[0].x, m_Points[0].y, m_Points[0].speed);
    }
    else if (n > 0)
    {
        // A precision read from the file is stored as it stands; the refinement
        // depth is bounded so that far-apart points cannot multiply without end.
        const int depth = m_Precision > PATH_PRECISION_MAX ? PATH_PRECISION_MAX : m_Precision;
        // An open smooth path starts and ends exactly on its outer control points, while the inner
        // ones only pull the curve towards them.
        if (!m_Closed) AddInternal(m_Points[0].x, m_Points[0].y, m_Points[0].speed);
        // One curve is built per control point when closed, and one per inner point when open. Two
        // open points therefore give no curve, just the straight line between them.
        const int last = m_Closed ? n : n - 2;
        for (int i = 1; i <= last; ++i)
        {
            // The remainders wrap round the end of a closed path: with 4 points, i = 4 uses points
            // 3, 0 and 1.
            const PathPoint& r = m_Points[static_cast<size_t>((i - 1) % n)];
            const PathPoint& c = m_Points[static_cast<size_t>(i % n)];
            const PathPoint& nx = m_Points[static_cast<size_t>((i + 1) % n)];
            // Curves run from midpoint to midpoint between neighbouring control points, so the end
            // e of one is the start a of the next and they join without a gap.
            const double a[3] = {(double(r.x) + c.x) / 2, (double(r.y) + c.y) / 2,
                                 (double(r.speed) + c.speed) / 2};
            const double b[3] = {c.x, c.y, c.speed};
            const double e[3] = {(double(c.x) + nx.x) / 2, (double(c.y) + nx.y) / 2,
                                 (double(c.speed) + nx.speed) / 2};
            Subdivide(depth, a, b, e);
        }
        if (m_Closed)
        {
            // A depth of 0 or less emits no curve points, so a closed smooth path can be empty
            // here and has no first point to repeat.
            if (!m_Internal.empty())
            {
                PathInternalPoint first = m_Internal[0];
                AddInternal(first.x, first.y, first.speed);
            }
        }
        else
        {
            const PathPoint& p = m_Points[static_cast<size_t>(n - 1)];
            AddInternal(p.x, p.y, p.speed);
        }
    }
    ComputeLengths();
}

// Stores in each internal point its distance from the first one: (0,0), (3,4), (3,10) get 0, 5 and
// 11. The last value is the path's length.
void CPath::ComputeLengths()
{
    if (m_Internal.empty())
    {
        m_Length = 0;
        return;
    }
    double total = 0;
    m_Internal[0].length = 0;
    for (size_t i = 1; i < m_Internal.size(); ++i)
    {
        double dx = double(m_Internal[i].x) - m_Internal[i - 1].x;
        double dy = double(m_Internal[i].y) - m_Internal[i - 1].y;
        total = double(m_Internal[i - 1].length) + std::sqrt(dx * dx + dy * dy);
        m_Internal[i].length = static_cast<float>(total);
    }
    m_Length = m_Internal.back().length;
}

// Turns the fraction into a distance, finds the segment holding it and interpolates position and
// speed there. With cumulative lengths 0, 5 and 11, a fraction of 0.5 is distance 5.5, which lies
// 0.5 into the second segment, so t is 0.5 / 6.
PathPosition CPath::GetPosition(double f) const
{
    const int count = GetInternalCount();
    // An empty path still reports plain speed, 100.
    if (count == 0) return {0, 0, 100};
    const PathInternalPoint& first = m_Internal[0];
    // A fraction that is not a number reads as the start.
    if (count == 1 || m_Length == 0 || !(f > 0)) return {first.x, first.y, first.speed};
    if (f >= 1)
    {
        const PathInternalPoint& last = m_Internal.back();
        return {last.x, last.y, last.speed};
    }
    const double d = double(m_Length) * f;
    int i = 0;
    // Stopping at count - 2 keeps i + 1 a valid index for the end of the segment.
    while (i < count - 2 && d >= m_Internal[static_cast<size_t>(i + 1)].length)
        ++i;
    const PathInternalPoint& p = m_Internal[static_cast<size_t>(i)];
    const PathInternalPoint& q = m_Internal[static_cast<size_t>(i + 1)];
    // Two points at the same distance would make the division below divide by zero.
    if (q.length == p.length) return {p.x, p.y, p.speed};
    const double t = (d - p.length) / (double(q.length) - p.length);
    return {static_cast<float>(p.x + (double(q.x) - p.x) * t),
            static_cast<float>(p.y + (double(q.y) - p.y) * t),
            static_cast<float>(p.speed + (double(q.speed) - p.speed) * t)};
}

void CPath::Reverse()
{
    const int n = GetPointCount();
    if (n == 0) return;
    // With an odd count the middle point is swapped with itself, which is harmless. Each point
    // takes its speed along.
    for (int i = 0; i <= (n - 1) / 2; ++i)
        std::swap(m_Points[static_cast<size_t>(i)], m_Points[static_cast<size_t>(n - 1 - i)]);
    Compute();
}

void CPath::Shift(float dx, float dy)
{
    for (PathPoint& p : m_Points)
    {
        p.x = static_cast<float>(double(p.x) + dx);
        p.y = static_cast<float>(double(p.y) + dy);
    }
    Compute();
}

void CPath::Append(const CPath* other)
{
    // Only the points are taken over; the other path's kind, closed flag and precision play no
    // part.
    if (other == nullptr || other->m_Points.empty()) return;
    const std::vector<PathPoint> copy = other->m_Points; // other may be this path
    m_Points.insert(m_Points.end(), copy.begin(), copy.end());
    Compute();
}

void CPath::Draw(float x, float y, bool absolute) const
{
    // The number of steps, not of vertices: a length of 12 gives 3 steps and 4 vertices.
    const int m = static_cast<int>(std::nearbyint(m_Length / 4.0f));
    if (m <= 0) return;
    float dx = x, dy = y;
    if (!absolute)
    {
        const PathPosition start = GetPosition(0);
        dx -= start.x;
        dy -= start.y;
    }
    constexpr int PRIMITIVE_LINE_STRIP = 3;
    GR_Draw_Primitive_Begin(PRIMITIVE_LINE_STRIP, -1);
    for (int i = 0; i <= m; ++i)
    {
        // The cast prevents integer division, and i = m gives exactly 1, so the strip reaches the
        // end of the path.
        const PathPosition p = GetPosition(static_cast<double>(i) / m);
        GR_Draw_Vertex(p.x + dx, p.y + dy);
    }
    GR_Draw_Primitive_End();
}

// The centre is the middle of the box round the control points, not their average: (0,0), (10,0),
// (10,4) give (5,2). A smooth curve may fill less than that box.
void CPath::GetCentre(double* cx, double* cy) const
{
    if (m_Points.empty())
    {
        *cx = 0;
        *cy = 0;
        return;
    }
    double minX = 100000000, minY = 100000000, maxX = -100000000, maxY = -100000000;
    for (const PathPoint& p : m_Points)
    {
        minX = std::fmin(minX, p.x);
        maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y);
        maxY = std::fmax(maxY, p.y);
    }
    *cx = (minX + maxX) / 2;
    *cy = (minY + maxY) / 2;
}

// Passes each point to fn as an offset from the centre, to be changed in place. The centre is
// taken once before the loop, since points already moved would shift it.
template <class Fn> void CPath::TransformAboutCentre(Fn fn)
{
    double cx, cy;
    GetCentre(&cx, &cy);
    for (PathPoint& p : m_Points)
    {
        double x = p.x - cx, y = p.y - cy;
        fn(x, y);
        p.x = static_cast<float>(x + cx);
        p.y = static_cast<float>(y + cy);
    }
    Compute();
}

void CPath::Mirror()
{
    TransformAboutCentre([](double& x, double&) { x = -x; });
}

void CPath::Flip()
{
    TransformAboutCentre([](double&, double& y) { y = -y; });
}

void CPath::Rotate(double degrees)
{
    const double a = degrees * kMathPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    TransformAboutCentre(
        [c, s](double& x, double& y)
        {
            // The new x waits in nx because the next line still needs the old one. At 90 degrees
            // (1,0) becomes (0,-1), counter-clockwise where y grows downwards.
            const double nx = x * c + y * s;
            y = y * c - x * s;
            x = nx;
        });
}

void CPath::Rescale(double xscale, double yscale)
{
    // A negative factor also mirrors that axis, and 0 flattens the path onto its centre line.
    TransformAboutCentre(
        [xscale, yscale](double& x, double& y)
        {
            x *= xscale;
            y *= yscale;
        });
}

// ---- the path table --------------------------------------------------------

bool Path_LoadChunk(uint32_t offset, uint32_t size)
{
    CImageView img = GameData_View();
    CResourceTable<CPath>& table = Table();
    return OffsetList_Walk(
        img, offset, size,
        {.listDamage = "The game file is damaged: the path list does not fit its chunk.\n"},
        [&](uint32_t count) { table.Reset(static_cast<int>(count)); },
        [&](uint32_t i, uint32_t entry) -> const char*
        {
            // A name offset of 0 is a path without a name; any other must name a text.
            uint32_t nameOffset;
            // An unreadable offset and a name that is no text both end as null, which the check
            // below reports as damage.
            const char* name =
                img.U32(entry, nameOffset) ? (nameOffset == 0 ? "" : img.Text(nameOffset)) : nullptr;
            auto path = std::make_unique<CPath>();
            if (name == nullptr || !path->LoadFromChunk(entry))
                return "The game file is damaged: path %u does not fit the file.\n";
            // Ownership leaves the unique_ptr only once the entry has loaded; on the return above
            // it still frees the path.
            table.Set(static_cast<int>(i), path.release(), name);
            return nullptr;
        });
}

void Path_ClearAll()
{
    Table().Clear();
}

void Path_Init()
{
    Table().Clear();
}

int Path_Count()
{
    return Table().Count();
}

bool Path_Exists(int index)
{
    return Table().Exists(index);
}

CPath* Path_Get(int index)
{
    return Table().Get(index);
}

const char* Path_GetName(int index)
{
    // A path put into a deleted slot by Path_Assign has no name.
    const char* name = Table().Name(index);
    return Path_Exists(index) && name ? name : "<undefined>";
}

int Path_Find(const char* name)
{
    return Table().Find(name);
}

int Path_Add()
{
    CResourceTable<CPath>& table = Table();
    // The count is read before Add runs, so a count of 3 names the new path "__newpath3".
    return table.Add(new CPath(), ("__newpath" + std::to_string(table.Count())).c_str());
}

bool Path_Delete(int index)
{
    return Table().Delete(index);
}

// The copy has a generated name from Path_Add, not the name of its source. An index without a path
// gives -1.
int Path_Duplicate(int index)
{
    if (!Path_Exists(index)) return -1;
    const int copy = Path_Add();
    Path_Get(copy)->Assign(Path_Get(index));
    return copy;
}

bool Path_Assign(int dest, int src)
{
    // The destination only has to be in range, as an empty slot is filled below. This test comes
    // before the one for equal indexes, so a missing path assigned to itself fails without an
    // error message.
    if (!Path_Exists(src) || !Table().InRange(dest)) return false;
    if (dest == src)
    {
        ReportRuntimeError("ERROR: Can not assign a path to itself!");
        return false;
    }
    if (!Path_Exists(dest)) Table().Set(dest, new CPath(), nullptr);
    Path_Get(dest)->Assign(Path_Get(src));
    return true;
}
