// Collision tests of one instance against a point, rectangle, ellipse, line or
// another instance. Each is a bounding-box test first; a pixel test follows only
// when asked for and the shape sprite is precise. Until sprites bring their
// masks the box decides those too.
//
// The instance primitives are templates over any record with the instance's box
// and shape members (see Motion.h); they allocate nothing, as the room searches
// call them for every candidate.
#pragma once

#include "world/motion/Motion.h"

#include <utility>

// Inside the ellipse inscribed in the integer rectangle {l, t, r, b}.
bool EllipseContainsPoint(const MotionBox& rect, double px, double py);

// Box-stage tests; boxes are inclusive, so right + 1 and bottom + 1 are the
// exclusive edges.
bool Collision_BoxPoint(const MotionBox& box, double px, double py);
bool Collision_BoxRectangle(const MotionBox& box, double x1, double y1, double x2, double y2);
// The part of the ellipse test that needs no pixels: false when the box cannot
// meet the ellipse. Callers handle an ellipse of rounded width or height 0 as
// a rectangle first.
bool Collision_BoxEllipse(const MotionBox& box, double x1, double y1, double x2, double y2);
// The segment clipped to the box's columns; false when it misses the box.
bool Collision_BoxLine(const MotionBox& box, double x1, double y1, double x2, double y2);
bool Collision_BoxesOverlap(const MotionBox& a, const MotionBox& b);

// The shape sprite exists and has at least one frame.
template <class T> bool Collision_ShapeUsable(const T& inst)
{
    MotionShape shape;
    return Motion_GetShape(inst.i_maskindex, inst.i_spriteindex, &shape) && shape.frames > 0;
}

template <class T> MotionBox Collision_Box(T& inst)
{
    if (inst.i_bboxdirty) Motion_ComputeBoundingBox(inst);
    return {inst.i_bbox.left, inst.i_bbox.top, inst.i_bbox.right, inst.i_bbox.bottom};
}

template <class T> bool Collision_Point(T& inst, double px, double py, bool precise)
{
    (void)precise; // the pixel test comes with the masks
    const MotionBox box = Collision_Box(inst);
    if (!Collision_BoxPoint(box, px, py) || inst.i_marked) return false;
    return Collision_ShapeUsable(inst);
}

template <class T> bool Collision_Rectangle(T& inst, double x1, double y1, double x2, double y2, bool precise)
{
    const MotionBox box = Collision_Box(inst);
    if (!Collision_BoxRectangle(box, x1, y1, x2, y2) || inst.i_marked) return false;
    // Without the pixel test an instance collides by its box, sprite or not.
    if (!precise || !inst.i_precise) return true;
    return Collision_ShapeUsable(inst);
}

template <class T> bool Collision_Ellipse(T& inst, double x1, double y1, double x2, double y2, bool precise)
{
    const MotionBox box = Collision_Box(inst);
    if (!Collision_BoxRectangle(box, x1, y1, x2, y2) || inst.i_marked) return false;
    if (Motion_Nearest(x1) == Motion_Nearest(x2) || Motion_Nearest(y1) == Motion_Nearest(y2))
        return Collision_Rectangle(inst, x1, y1, x2, y2, precise);
    if (!Collision_BoxEllipse(box, x1, y1, x2, y2)) return false;
    if (!precise || !inst.i_precise) return true;
    return Collision_ShapeUsable(inst);
}

template <class T> bool Collision_Line(T& inst, double x1, double y1, double x2, double y2, bool precise)
{
    const MotionBox box = Collision_Box(inst);
    if (inst.i_marked || !Collision_BoxLine(box, x1, y1, x2, y2)) return false;
    if (!precise || !inst.i_precise) return true;
    return Collision_ShapeUsable(inst);
}

// Instance against instance.
template <class T> bool Collision_Instances(T& self, T& other, bool precise)
{
    (void)precise;
    if (&self == &other || self.i_marked || other.i_marked) return false;
    const MotionBox b = Collision_Box(other);
    const MotionBox a = Collision_Box(self);
    if (!Collision_BoxesOverlap(a, b)) return false;
    return Collision_ShapeUsable(self) && Collision_ShapeUsable(other);
}
