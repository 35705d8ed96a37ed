// Box-stage collision geometry.
#include "world/motion/Collision.h"

#include <algorithm>
#include <cmath>

bool EllipseContainsPoint(const MotionBox& rect, double px, double py)
{
    // Integer halves, truncated towards zero.
    const int64_t cx = (int64_t(rect.left) + rect.right) / 2, cy = (int64_t(rect.top) + rect.bottom) / 2;
    const int64_t rx = (int64_t(rect.right) - rect.left) / 2, ry = (int64_t(rect.bottom) - rect.top) / 2;
    // A radius of 0 leaves only the axis itself inside.
    auto term = [](double d, int64_t r)
    {
        if (r == 0) return d == 0 ? 0.0 : HUGE_VAL;
        const double q = d / double(r);
        // The square drops the sign, so corners given in reverse order, which make a radius
        // negative, test the same.
        return q * q;
    };
    return term(px - double(cx), rx) + term(py - double(cy), ry) <= 1;
}

bool Collision_BoxPoint(const MotionBox& box, double px, double py)
{
    // With right = 15, px = 15.9 is still inside and 16 is not.
    return !(px >= double(box.right) + 1 || px < box.left || py >= double(box.bottom) + 1 || py < box.top);
}

bool Collision_BoxRectangle(const MotionBox& box, double x1, double y1, double x2, double y2)
{
    const double minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const double minY = std::min(y1, y2), maxY = std::max(y1, y2);
    // The box's far edges are exclusive but the rectangle's are inclusive: a rectangle that ends
    // exactly on box.left meets the box, one that starts at right + 1 does not.
    return !(double(box.right) + 1 <= minX || box.left > maxX || double(box.bottom) + 1 <= minY ||
             box.top > maxY);
}

bool Collision_BoxEllipse(const MotionBox& box, double x1, double y1, double x2, double y2)
{
    const MotionBox e = {static_cast<int>(Motion_NearestInt(x1)), static_cast<int>(Motion_NearestInt(y1)),
                         static_cast<int>(Motion_NearestInt(x2)), static_cast<int>(Motion_NearestInt(y2))};
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const bool outsideX = cx < box.left || cx > box.right;
    const bool outsideY = cy < box.top || cy > box.bottom;
    if (outsideX && outsideY)
    {
        // Only a corner of the box can then reach into the ellipse.
        return EllipseContainsPoint(e, box.left, box.top) || EllipseContainsPoint(e, box.left, box.bottom) ||
               EllipseContainsPoint(e, box.right, box.top) || EllipseContainsPoint(e, box.right, box.bottom);
    }
    // With the centre level with the box on one axis, overlapping bounding rectangles are enough.
    // That overlap is a precondition: Collision_Ellipse tests it first, and without it a distant
    // box in line with the centre would pass.
    return true;
}

bool Collision_BoxLine(const MotionBox& box, double x1, double y1, double x2, double y2, double* cx1,
                       double* cy1, double* cx2, double* cy2)
{
    if (!Collision_BoxRectangle(box, x1, y1, x2, y2)) return false;
    // Ordered left to right so that each end is clipped against one side only; the end points
    // handed out may therefore be swapped.
    if (x2 < x1)
    {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double left = box.left, right1 = double(box.right) + 1;
    // The rejection above keeps x1 < right + 1 and x2 >= left, so a vertical
    // segment needs no clipping and the slope below is never 0 / 0.
    const double ox1 = x1, oy1 = y1, ox2 = x2, oy2 = y2;
    if (x1 < left)
    {
        y1 = oy1 + (left - ox1) * (oy2 - oy1) / (ox2 - ox1);
        x1 = left;
    }
    // The slope comes from the saved ends, as x1 and y1 may already be clipped.
    if (right1 < x2)
    {
        y2 = oy2 - (ox2 - right1) * (oy2 - oy1) / (ox2 - ox1);
        x2 = right1;
    }
    // Within the columns, a segment misses only when both ends lie on the same side of the rows.
    // For box {0, 0, 9, 9}, the line (-10, 0) to (10, 20) enters at y = 10 and leaves at 20, so it
    // misses although its rectangle overlaps.
    if (y1 < box.top && y2 < box.top) return false;
    const double bottom1 = double(box.bottom) + 1;
    if (y1 >= bottom1 && y2 >= bottom1) return false;
    if (cx1 != nullptr) *cx1 = x1;
    if (cy1 != nullptr) *cy1 = y1;
    if (cx2 != nullptr) *cx2 = x2;
    if (cy2 != nullptr) *cy2 = y2;
    return true;
}

bool Collision_BoxesOverlap(const MotionBox& a, const MotionBox& b)
{
    // Widened to 64 bits because right + 1 would overflow an int at its maximum.
    return b.left < int64_t(a.right) + 1 && a.left < int64_t(b.right) + 1 && b.top < int64_t(a.bottom) + 1 &&
           a.top < int64_t(b.bottom) + 1;
}
