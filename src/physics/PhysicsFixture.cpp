/*
 * Keeps fixture definitions in a table by id and turns them into Box2D shapes. A definition is
 * created, given a shape by one of the setters, and for polygons and chains filled point by point.
 * PhysicsFixture_BuildShapes then checks the stored values again and writes the library shapes
 * into a set the caller provides. The setters store what they are given, so a bad size shows up at
 * that later stage.
 */
#include "physics/PhysicsFixture.h"

#include "runtime/RuntimeError.h"

#include <cmath>
#include <string>
#include <map>
#include <memory>

namespace
{
// Allocated on first use and not freed, so it outlasts static destruction. The unique_ptr keeps a
// definition at one address while the map changes around it.
std::map<int, std::unique_ptr<PhysicsFixture>>& Table()
{
    static auto* table = new std::map<int, std::unique_ptr<PhysicsFixture>>();
    return *table;
}
// PhysicsFixture_DeleteAll leaves this counter alone, so an id from before the clear finds nothing
// instead of a newer definition.
int NextId = 1;

// The library welds polygon points closer than this (squared), and requires edges and chain
// segments longer than its linear slop.
constexpr float WeldDistanceSquared = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);

// Twice the signed area of the triangle o, a, b: (0,0), (1,0), (0,1) gives 1, and swapping the
// last two gives -1. With y pointing down, positive means clockwise.
float Cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull the library would compute (welding first, then gift wrapping), so a
// shape it would refuse with an abort is refused here with a report.
std::vector<b2Vec2> Hull(const std::vector<b2Vec2>& points)
{
    std::vector<b2Vec2> ps;
    // Points are compared with those already kept, so the first of a close group survives.
    for (const b2Vec2& v : points)
    {
        bool unique = true;
        for (const b2Vec2& p : ps)
            if (b2DistanceSquared(v, p) < WeldDistanceSquared)
            {
                unique = false;
                break;
            }
        if (unique) ps.push_back(v);
    }
    const int n = static_cast<int>(ps.size());
    if (n < 3) return {};
    // The rightmost point, with the smaller y on a tie, is certain to be a corner of the hull, so
    // the walk can start and end there.
    int i0 = 0;
    for (int i = 1; i < n; ++i)
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    std::vector<b2Vec2> hull;
    int ih = i0;
    // The guard limits the walk to n + 1 corners, in case rounding keeps it from coming back to
    // i0.
    for (int guard = 0; guard <= n; ++guard)
    {
        hull.push_back(ps[ih]);
        int ie = 0;
        for (int j = 1; j < n; ++j)
        {
            // The candidate must differ from the current corner, or r would be a zero vector and
            // every cross product 0.
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[ih];
            const b2Vec2 v = ps[j] - ps[ih];
            const float c = b2Cross(r, v);
            // A negative cross product puts j outside the edge tried so far, so j replaces it. On
            // a tie the farther point wins, which drops points in the middle of a side.
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ih = ie;
        if (ie == i0) break;
    }
    if (hull.size() < 3 || hull.size() > b2_maxPolygonVertices) return {};
    float area = 0;
    for (size_t i = 1; i + 1 < hull.size(); ++i)
        area += 0.5f * Cross(hull[0], hull[i], hull[i + 1]);
    // The library's centroid needs an area above its epsilon; a margin keeps rounding out.
    if (!(area > 16 * b2_epsilon)) return {};
    return hull;
}

bool FinitePoint(const b2Vec2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}
} // namespace

// The table owns the definition; the returned pointer is good until that id is deleted or the
// table is cleared.
PhysicsFixture* PhysicsFixture_Create()
{
    auto fixture = std::make_unique<PhysicsFixture>();
    fixture->id = NextId++;
    PhysicsFixture* raw = fixture.get();
    Table()[raw->id] = std::move(fixture);
    return raw;
}

PhysicsFixture* PhysicsFixture_Find(int id)
{
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : it->second.get();
}

bool PhysicsFixture_Delete(int id)
{
    return Table().erase(id) != 0;
}

void PhysicsFixture_DeleteAll()
{
    Table().clear();
}

// Clearing the points matters even for a circle: PhysicsFixture_BuildShapes rejects a definition
// with a non-finite point whatever its kind.
void PhysicsFixture::SetCircleShape(float r)
{
    shape = PhysicsShapeKind::Circle;
    radius = r;
    hasPointList = false;
    points.clear();
}

void PhysicsFixture::SetBoxShape(float hw, float hh)
{
    shape = PhysicsShapeKind::Box;
    halfWidth = hw;
    halfHeight = hh;
    hasPointList = false;
    points.clear();
}

// Kept as a two-point list, so it is later built like an open chain of one segment.
void PhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    shape = PhysicsShapeKind::Edge;
    hasPointList = true;
    points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
}

void PhysicsFixture::SetPolygonShape()
{
    shape = PhysicsShapeKind::Polygon;
    hasPointList = true;
    points.clear();
    points.reserve(b2_maxPolygonVertices);
}

void PhysicsFixture::SetChainShape(bool loop)
{
    shape = PhysicsShapeKind::Chain;
    chainLoop = loop;
    hasPointList = true;
    points.clear();
    points.reserve(8);
}

bool PhysicsFixture::AddPoint(float x, float y)
{
    switch (shape)
    {
    case PhysicsShapeKind::Polygon:
        // A full polygon returns false without storing the point, whereas a point that fails the
        // convexity check below stays in the list.
        if (!hasPointList || points.size() >= b2_maxPolygonVertices) return false;
        points.emplace_back(x, y);
        return CheckConvex();
    case PhysicsShapeKind::Chain:
        points.emplace_back(x, y);
        return true;
    default:
        return false;
    }
}

// Tests every other point against each side. This can run after each added point because the
// leading points of a convex polygon are convex too. Three points in a line give a cross product
// of 0 and are refused; a NaN passes the comparison and is caught when the shapes are built.
bool PhysicsFixture::CheckConvex() const
{
    const size_t n = points.size();
    if (n <= 2) return true;
    for (size_t i = 0; i < n; ++i)
    {
        const size_t next = (i + 1) % n;
        for (size_t j = 0; j < n; ++j)
        {
            if (j == i || j == next) continue;
            if (Cross(points[i], points[next], points[j]) <= 0.0f)
            {
                ReportRuntimeError(
                    "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                return false;
            }
        }
    }
    return true;
}

bool PhysicsFixture_CheckSettings(const PhysicsFixture& f)
{
    auto usable = [](float v) { return std::isfinite(v) && v >= 0; };
    if (usable(f.linearDamping) && usable(f.angularDamping) && usable(f.density) && usable(f.friction) &&
        std::isfinite(f.restitution))
        return true;
    ReportRuntimeError(
        "The settings of fixture %d are out of range: damping, density and friction must be finite "
        "numbers of 0 or more, restitution a finite number",
        f.id);
    return false;
}

// On success single may point into *out itself, so a copy of the set would still point at the
// original's circle or polygon.
bool PhysicsFixture_BuildShapes(const PhysicsFixture& f, const char* objectName, PhysicsShapeSet* out)
{
    out->single = nullptr;
    out->edges.clear();
    for (const b2Vec2& p : f.points)
        if (!FinitePoint(p))
        {
            ReportRuntimeError("The shape of fixture %d has a point that is not a finite number", f.id);
            return false;
        }
    switch (f.shape)
    {
    case PhysicsShapeKind::None:
        ShowError(("No fixture shape data present for " + std::string(objectName) + "\n").c_str(), true);
        return false;
    case PhysicsShapeKind::Circle:
        if (!std::isfinite(f.radius) || f.radius < 0)
        {
            ReportRuntimeError("The circle shape of fixture %d needs a finite radius of 0 or more", f.id);
            return false;
        }
        out->circle.m_radius = f.radius;
        out->circle.m_p.SetZero();
        out->single = &out->circle;
        return true;
    case PhysicsShapeKind::Box:
    {
        // A negative half size counts as its absolute value. The tests below are negated
        // comparisons, so NaN fails them as well.
        const float hw = std::fabs(f.halfWidth), hh = std::fabs(f.halfHeight);
        if (!std::isfinite(hw) || !std::isfinite(hh) || !(4 * hw * hh > 16 * b2_epsilon) ||
            !(hw > 0.5f * b2_linearSlop) || !(hh > 0.5f * b2_linearSlop))
        {
            ReportRuntimeError("The box shape of fixture %d is too small or not finite", f.id);
            return false;
        }
        out->polygon.SetAsBox(hw, hh);
        out->single = &out->polygon;
        return true;
    }
    case PhysicsShapeKind::Polygon:
    {
        if (f.points.size() < 3)
        {
            ReportRuntimeErrorAbort("Too few vertices in polygon shape fixture for %s", objectName);
            return false;
        }
        std::vector<b2Vec2> hull = Hull(f.points);
        if (hull.empty())
        {
            ReportRuntimeError("The polygon shape of fixture %d has points too close together or in one line",
                               f.id);
            return false;
        }
        out->polygon.Set(hull.data(), static_cast<int32>(hull.size()));
        out->single = &out->polygon;
        return true;
    }
    case PhysicsShapeKind::Edge:
    case PhysicsShapeKind::Chain:
    {
        const size_t n = f.points.size();
        // The kind is tested too, because chainLoop keeps its value when a looping chain is later
        // turned into an edge.
        const bool loop = f.shape == PhysicsShapeKind::Chain && f.chainLoop;
        if (n < 2 || (loop && n < 3))
        {
            ReportRuntimeError("The chain shape of fixture %d needs 2 points or more (3 when it loops)",
                               f.id);
            return false;
        }
        // Four points give 3 segments when open and 4 when looping, the last one joining point 3
        // to point 0.
        const size_t segments = loop ? n : n - 1;
        for (size_t i = 0; i < segments; ++i)
        {
            const b2Vec2& a = f.points[i];
            const b2Vec2& b = f.points[(i + 1) % n];
            if (b2DistanceSquared(a, b) <= b2_linearSlop * b2_linearSlop)
            {
                ReportRuntimeError("The points of the shape of fixture %d lie too close together", f.id);
                // Segments before the bad one are already in the list; clearing it leaves no
                // partial chain behind.
                out->edges.clear();
                return false;
            }
            b2EdgeShape edge;
            edge.SetTwoSided(a, b);
            out->edges.push_back(edge);
        }
        return true;
    }
    }
    return false;
}
