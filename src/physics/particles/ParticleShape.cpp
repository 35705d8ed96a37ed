/*
 * Describes a circle, box or convex polygon around its own origin and answers point-inside and
 * bounding-box queries on it. A polygon is built in order: SetPolygon empties it, AddPoint
 * collects raw points, and BuildHull turns them into the hull that Contains and Bounds read.
 * Starting over or adding a point drops the hull, so BuildHull must run again before the queries
 * mean anything.
 */
#include "physics/particles/ParticleShape.h"

#include <utility>
#include <cmath>

namespace
{
// Points closer than this are one point, as the library welds polygon points.
constexpr float WeldDistance = 0.5f * b2_linearSlop;

// Positive when o, a, b turn counter-clockwise, zero when they lie in one line; the size is twice
// the triangle's area.
float Cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}
} // namespace

void ParticleShape::SetCircle(float r)
{
    kind = PARTICLE_SHAPE_CIRCLE;
    radius = r;
}

void ParticleShape::SetBox(float hw, float hh)
{
    kind = PARTICLE_SHAPE_BOX;
    halfWidth = hw;
    halfHeight = hh;
}

void ParticleShape::SetPolygon()
{
    kind = PARTICLE_SHAPE_POLYGON;
    count = 0;
    hullCount = 0;
}

bool ParticleShape::AddPoint(float x, float y)
{
    if (kind != PARTICLE_SHAPE_POLYGON || count >= ParticlePolygonMaxPoints) return false;
    points[count++].Set(x, y);
    hullCount = 0;
    return true;
}

bool ParticleShape::BuildHull()
{
    if (kind != PARTICLE_SHAPE_POLYGON) return true;
    // Welded points first, then the monotone chain over the rest.
    b2Vec2 p[ParticlePolygonMaxPoints];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        // Compared with the kept points only, so the first of a close group stays and the order of
        // adding matters.
        bool unique = true;
        for (int j = 0; j < n && unique; ++j)
            unique = b2DistanceSquared(points[i], p[j]) > WeldDistance * WeldDistance;
        if (unique) p[n++] = points[i];
    }
    hullCount = 0;
    if (n < 3) return false;
    // At most 8 points: an insertion sort by x, then y.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && (p[j].x < p[j - 1].x || (p[j].x == p[j - 1].x && p[j].y < p[j - 1].y)); --j)
            std::swap(p[j], p[j - 1]);
    b2Vec2 h[2 * ParticlePolygonMaxPoints];
    int k = 0;
    for (int i = 0; i < n; ++i)
    {
        // Popping on zero as well drops points in the middle of a straight edge.
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The way back starts at n - 2 because the last point is already on the chain, and lower keeps
    // it from being popped. The unit square's corners leave k = 3 here, so lower is 4; k ends at
    // 5, the start counted twice.
    for (int i = n - 2, lower = k + 1; i >= 0; --i)
    {
        while (k >= lower && Cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    --k; // the first point closes the chain
    if (k < 3) return false;
    float area = 0;
    for (int i = 0; i < k; ++i)
        area += Cross(h[0], h[i], h[(i + 1) % k]);
    // The sum is twice the area; written as a negated test so that NaN is refused too.
    if (!(area > b2_epsilon)) return false;
    for (int i = 0; i < k; ++i)
        hull[i] = h[i];
    hullCount = k;
    return true;
}

bool ParticleShape::Contains(const b2Vec2& p) const
{
    switch (kind)
    {
    case PARTICLE_SHAPE_CIRCLE:
        return p.LengthSquared() <= radius * radius;
    case PARTICLE_SHAPE_BOX:
        return std::fabs(p.x) <= halfWidth && std::fabs(p.y) <= halfHeight;
    case PARTICLE_SHAPE_POLYGON:
        // Without a built hull nothing is inside.
        if (hullCount < 3) return false;
        for (int i = 0; i < hullCount; ++i)
            if (Cross(hull[i], hull[(i + 1) % hullCount], p) < 0) return false;
        return true;
    case PARTICLE_SHAPE_NONE:
        break;
    }
    return false;
}

void ParticleShape::Bounds(b2Vec2* lower, b2Vec2* upper) const
{
    switch (kind)
    {
    case PARTICLE_SHAPE_CIRCLE:
        lower->Set(-radius, -radius);
        upper->Set(radius, radius);
        return;
    case PARTICLE_SHAPE_BOX:
        lower->Set(-halfWidth, -halfHeight);
        upper->Set(halfWidth, halfHeight);
        return;
    case PARTICLE_SHAPE_POLYGON:
        if (hullCount > 0)
        {
            *lower = *upper = hull[0];
            for (int i = 1; i < hullCount; ++i)
            {
                *lower = b2Min(*lower, hull[i]);
                *upper = b2Max(*upper, hull[i]);
            }
            return;
        }
        break;
    case PARTICLE_SHAPE_NONE:
        break;
    }
    // No shape, or a polygon without a hull, gives an empty box at the origin.
    lower->SetZero();
    upper->SetZero();
}
