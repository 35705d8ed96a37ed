// Collision geometry of a posed skeleton: its bounding polygons against a point, a segment, a
// rectangle, an ellipse, another instance's sprite mask and another skeleton. Every test poses
// the state first (without an instance, so no Animation Update event runs); a pose equal to the
// last one reuses its bounds.
//
// Containment counts as collision: a segment or rectangle lying wholly inside a polygon, a
// polygon wholly inside the rectangle, and one skeleton's polygon wholly inside the other's
// all collide, though no edge crosses.
#include "assets/skeleton/SkeletonSprite.h"

#include "assets/Sprite.h"

#include <algorithm>
#include <cmath>

namespace
{
// Converts a coordinate to int by dropping the fraction toward zero, so 2.9 gives 2 and -2.9 gives
// -2. The clamp comes before the cast because casting an infinite or out-of-range double to int is
// undefined.
int TruncInt(double v)
{
    // NaN is the one value that differs from itself. The clamp would let it through to the cast,
    // so it becomes 0 here.
    if (!(v == v)) return 0;
    return static_cast<int>(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// Points are x, y pairs. The i + 1 bound skips an odd trailing float, and an empty list gives
// false.
bool AnyPointInside(const std::vector<float>& points, const CSkBounds& bounds)
{
    for (size_t i = 0; i + 1 < points.size(); i += 2)
        if (bounds.ContainsPoint(points[i], points[i + 1]) >= 0) return true;
    return false;
}
} // namespace

// Writes the four outputs only when it returns true. Edges are rounded by adding one half and
// truncating: a right edge of 10.6 becomes 11.1 and then 11.
bool CSkeletonInstance::GetBoundingBox(int* left, int* top, int* right, int* bottom, int frame, float x,
                                       float y, float xscale, float yscale, float angle)
{
    if (skeleton == nullptr || bounds.polygons.empty()) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr);
    // Posing rebuilds the bounds, so the list is tested again before the extents are read.
    if (bounds.polygons.empty()) return false;
    *left = TruncInt(double(bounds.minX) + 0.5);
    *top = TruncInt(double(bounds.minY) + 0.5);
    *right = TruncInt(double(bounds.maxX) + 0.5);
    *bottom = TruncInt(double(bounds.maxY) + 0.5);
    return true;
}

bool CSkeletonInstance::CollidePoint(int frame, float x, float y, float xscale, float yscale, float angle,
                                     float px, float py)
{
    if (skeleton == nullptr) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr);
    // The bounds queries report a miss as a negative number, so 0 is already a hit.
    return bounds.ContainsPoint(px, py) >= 0;
}

// Testing one endpoint for containment is enough: when no edge is crossed, both ends lie on the
// same side of every polygon.
bool CSkeletonInstance::CollideLine(int frame, float x, float y, float xscale, float yscale, float angle,
                                    float x1, float y1, float x2, float y2)
{
    if (skeleton == nullptr) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr);
    // A segment crossing no edge may still lie wholly inside a polygon.
    return bounds.IntersectsSegment(x1, y1, x2, y2) >= 0 || bounds.ContainsPoint(x1, y1) >= 0;
}

// The corners (x1, y1) and (x2, y2) may come in any order. The edge tests use them as given, and
// the containment test at the end sorts them first.
bool CSkeletonInstance::CollideRectangle(int frame, float x, float y, float xscale, float yscale, float angle,
                                         float x1, float y1, float x2, float y2)
{
    if (skeleton == nullptr) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr);
    // Tests one diagonal and then the four sides. Any hit settles the answer, so the containment
    // checks below can rely on no side being crossed.
    if (bounds.IntersectsSegment(x1, y1, x2, y2) >= 0 || bounds.IntersectsSegment(x1, y1, x2, y1) >= 0 ||
        bounds.IntersectsSegment(x2, y1, x2, y2) >= 0 || bounds.IntersectsSegment(x2, y2, x1, y2) >= 0 ||
        bounds.IntersectsSegment(x1, y2, x1, y1) >= 0)
        return true;
    // No edge crosses: either shape may still hold the other whole.
    if (bounds.ContainsPoint(x1, y1) >= 0) return true;
    const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    // With no side crossed, a polygon is either wholly in the rectangle or wholly out of it, so
    // its first vertex speaks for all of them. The size test keeps an empty polygon from being
    // indexed.
    for (const std::vector<float>& p : bounds.polygons)
        if (p.size() >= 2 && p[0] >= l && p[0] <= r && p[1] >= t && p[1] <= b) return true;
    return false;
}

// Poses both skeletons, then tests each edge of the other's polygons against this one's bounds.
// Both sets of bounds are compared directly, so both placements must use the same coordinate
// space.
bool CSkeletonInstance::CollideSkeleton(int frame, float x, float y, float xscale, float yscale, float angle,
                                        CSkeletonInstance* other, int otherFrame, float otherX, float otherY,
                                        float otherXScale, float otherYScale, float otherAngle)
{
    if (skeleton == nullptr || other == nullptr || other->skeleton == nullptr) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr);
    other->UpdatePose(otherFrame, otherX, otherY, otherXScale, otherYScale, otherAngle, nullptr);
    for (const std::vector<float>& p : other->bounds.polygons)
    {
        const size_t n = p.size() / 2;
        for (size_t k = 0; k < n; ++k)
        {
            // The modulo closes the outline: with 4 points, k = 3 joins the last point to point 0.
            // An empty polygon has n = 0 and never gets here.
            const size_t next = (k + 1) % n;
            if (bounds.IntersectsSegment(p[2 * k], p[2 * k + 1], p[2 * next], p[2 * next + 1]) >= 0)
                return true;
        }
    }
    // No edges cross: one polygon may lie wholly inside the other.
    for (const std::vector<float>& p : other->bounds.polygons)
        if (AnyPointInside(p, bounds)) return true;
    // The loop above finds the other's polygon inside this one; the reverse case needs its own
    // pass.
    for (const std::vector<float>& p : bounds.polygons)
        if (AnyPointInside(p, other->bounds)) return true;
    return false;
}

// Walks the whole pixels where this skeleton's bounds overlap the given rectangle, maps each back
// to a pixel of the sprite, and collides on the first that is solid there and inside a polygon.
// The cost grows with the overlapping area.
bool CSkeletonInstance::CollideMask(int frame, float x, float y, float xscale, float yscale, float angle,
                                    const CSprite* s, int left, int top, int right, int bottom,
                                    int otherFrame, float otherX, float otherY, float otherXScale,
                                    float otherYScale, float otherAngle)
{
    if (skeleton == nullptr || s == nullptr || s->frameCount <= 0) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr);
    const SpriteMask* mask = s->MaskFor(otherFrame);
    // Degrees to radians, negated to undo the sprite's rotation. At angle 90 and scale 1, a pixel
    // with dx = 0 and dy = -10 lands about 10 to the right of the sprite's origin.
    const double phi = -double(otherAngle) * 0.017453292;
    const double sn = std::sin(phi), cs = std::cos(phi);
    const double ixs = 1.0 / double(otherXScale), iys = 1.0 / double(otherYScale);
    // Takes the tighter edge on each side. When the two boxes lie clearly apart, the start exceeds
    // the end and the loops never run.
    const int i0 = TruncInt(std::max(double(bounds.minX), double(left)));
    const int i1 = TruncInt(std::min(double(bounds.maxX), double(right)));
    const int j0 = TruncInt(std::max(double(bounds.minY), double(top)));
    const int j1 = TruncInt(std::min(double(bounds.maxY), double(bottom)));
    // The counters are 64-bit because i1 or j1 can be the largest int, which an int counter could
    // not step past without overflowing.
    for (int64_t i = i0; i <= i1; ++i)
        for (int64_t j = j0; j <= j1; ++j)
        {
            const double dx = double(i) - otherX, dy = double(j) - otherY;
            // Undoes the sprite's placement in reverse order: position, rotation, scale, then
            // origin. At angle 0 and scale 2, dx = 20 lands 10 pixels from xOrigin.
            const int mx = TruncInt((cs * dx + sn * dy) * ixs + s->xOrigin);
            const int my = TruncInt((cs * dy - sn * dx) * iys + s->yOrigin);
            if (mx < 0 || mx >= s->width || my < 0 || my >= s->height) continue;
            // Without a mask, the sprite's full width by height counts as solid.
            if (mask != nullptr)
            {
                const size_t at =
                    static_cast<size_t>(my) * static_cast<size_t>(s->width) + static_cast<size_t>(mx);
                // A pixel beyond the end of the mask's bytes counts as empty.
                if (at >= mask->bytes.size() || mask->bytes[at] == 0) continue;
            }
            if (bounds.ContainsPoint(static_cast<float>(i), static_cast<float>(j)) >= 0) return true;
        }
    return false;
}

// The ellipse is the one inscribed in the rectangle, tested at whole pixels. For 0 to 10 on both
// axes the centre is 5 and the radius 5, so pixel (9, 9) gives 0.64 + 0.64 = 1.28 and is skipped.
bool CSkeletonInstance::CollideEllipse(int frame, float x, float y, float xscale, float yscale, float angle,
                                       int left, int top, int right, int bottom)
{
    if (skeleton == nullptr) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr);
    // Widened to 64 bits first, since the sum or difference of two large ints can overflow.
    const int64_t cx = (int64_t(left) + right) / 2, cy = (int64_t(top) + bottom) / 2;
    const int64_t rx = (int64_t(right) - left) / 2, ry = (int64_t(bottom) - top) / 2;
    // A side shorter than 2 halves to a radius of 0, which would be divided by below. Left 4 and
    // right 5 give 1 / 2 = 0, so there is no collision.
    if (rx == 0 || ry == 0) return false;
    const int i0 = TruncInt(std::max(double(bounds.minX), double(left)));
    const int i1 = TruncInt(std::min(double(bounds.maxX), double(right)));
    const int j0 = TruncInt(std::max(double(bounds.minY), double(top)));
    const int j1 = TruncInt(std::min(double(bounds.maxY), double(bottom)));
    for (int64_t i = i0; i <= i1; ++i)
        for (int64_t j = j0; j <= j1; ++j)
        {
            const double ex = double(i - cx) / double(rx), ey = double(j - cy) / double(ry);
            if (ex * ex + ey * ey > 1) continue;
            if (bounds.ContainsPoint(static_cast<float>(i), static_cast<float>(j)) >= 0) return true;
        }
    return false;
}
