// Collision tests of one instance against a point, rectangle, ellipse, line or
// another instance. Each is a bounding-box test first; a pixel test through the
// shape sprite's masks follows only when asked for and the shape sprite is precise.
// A shape the sprite table does not hold (the tests' own shapes) passes the pixel
// test, so the box decides for it.
//
// The instance primitives are templates over any record with the instance's box
// and shape members (see Motion.h); they allocate nothing, as the room searches
// call them for every candidate.
#pragma once

#include "assets/Sprite.h"
#include "assets/skeleton/SkeletonSprite.h"
#include "world/motion/Motion.h"

#include <algorithm>
#include <cmath>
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
// The segment clipped to the box's columns; false when it misses the box. The clipped
// end points go to the out parameters when given.
bool Collision_BoxLine(const MotionBox& box, double x1, double y1, double x2, double y2,
                       double* cx1 = nullptr, double* cy1 = nullptr, double* cx2 = nullptr,
                       double* cy2 = nullptr);
bool Collision_BoxesOverlap(const MotionBox& a, const MotionBox& b);

// The shape sprite exists and has at least one frame.
template <class T> bool Collision_ShapeUsable(const T& inst)
{
    MotionShape shape;
    return Motion_GetShape(inst.i_maskindex, inst.i_spriteindex, &shape) && shape.frames > 0;
}

// The sprite whose masks an instance collides with: its mask when 0 or more, else its sprite.
template <class T> const CSprite* Collision_ShapeSprite(const T& inst)
{
    return Sprite_Get(inst.i_maskindex >= 0 ? inst.i_maskindex : inst.i_spriteindex);
}

// The frame of the instance's image index (floored, saturated).
template <class T> int Collision_Frame(const T& inst)
{
    return Motion_TruncInt(std::floor(double(inst.i_imageindex)));
}

inline SpriteRect Collision_Rect(const MotionBox& b)
{
    return {b.left, b.top, b.right, b.bottom};
}

// The skeleton state of an instance whose sprite is a skeleton sprite; null for other
// instances and for records without skeletons (the tests' own). The state is made with the
// sprite (and again when the box is recomputed), so a test against a candidate reads it
// without looking the sprite up.
template <class T> CSkeletonInstance* Collision_Skeleton(T& inst)
{
    if constexpr (requires { inst.i_skeleton; })
        return inst.i_skeleton;
    else if constexpr (requires { inst.GetSkeleton(); })
        return inst.GetSkeleton();
    else
        return nullptr;
}

// The same, made first when the sprite has become a skeleton sprite since.
template <class T> CSkeletonInstance* Collision_MakeSkeleton(T& inst)
{
    if constexpr (requires { inst.GetSkeleton(); })
        return inst.GetSkeleton();
    else
        return nullptr;
}

// A skeleton collides by the bounding polygons of its pose at the instance's frame, position,
// scales and angle.
template <class T> int Collision_SkeletonFrame(const T& inst)
{
    return Motion_TruncInt(double(inst.i_imageindex));
}

// An instance with a skeleton state takes the box of its posed polygons (a state without
// polygons keeps the sprite's box); the pose moves without marking the box out of date, so
// every collision takes it afresh.
template <class T> void Collision_SkeletonBox(T& inst, CSkeletonInstance* sk)
{
    int l, t, r, b;
    if (sk != nullptr && sk->GetBoundingBox(&l, &t, &r, &b, Collision_SkeletonFrame(inst), inst.i_x, inst.i_y,
                                            inst.i_imagescalex, inst.i_imagescaley, inst.i_imageangle))
    {
        inst.i_bbox.left = l;
        inst.i_bbox.top = t;
        inst.i_bbox.right = r;
        inst.i_bbox.bottom = b;
    }
}

template <class T> MotionBox Collision_Box(T& inst)
{
    if (inst.i_bboxdirty)
    {
        Motion_ComputeBoundingBox(inst);
        Collision_SkeletonBox(inst, Collision_MakeSkeleton(inst));
    }
    else
        Collision_SkeletonBox(inst, Collision_Skeleton(inst));
    return {inst.i_bbox.left, inst.i_bbox.top, inst.i_bbox.right, inst.i_bbox.bottom};
}

#define SKELETON_POSE(inst)                                                                                  \
    Collision_SkeletonFrame(inst), (inst).i_x, (inst).i_y, (inst).i_imagescalex, (inst).i_imagescaley,       \
        (inst).i_imageangle

template <class T> bool Collision_Point(T& inst, double px, double py, bool precise)
{
    const MotionBox box = Collision_Box(inst);
    if (!Collision_BoxPoint(box, px, py) || inst.i_marked) return false;
    if (!Collision_ShapeUsable(inst)) return false;
    const CSprite* sprite = Collision_ShapeSprite(inst);
    if (!precise || sprite == nullptr || !sprite->precise) return true;
    if (CSkeletonInstance* sk = Collision_Skeleton(inst))
        return sk->CollidePoint(SKELETON_POSE(inst), static_cast<float>(px), static_cast<float>(py));
    return sprite->CollisionPoint(Collision_Frame(inst), Motion_NearestInt(inst.i_x),
                                  Motion_NearestInt(inst.i_y), inst.i_imagescalex, inst.i_imagescaley,
                                  inst.i_imageangle, Motion_NearestInt(px), Motion_NearestInt(py));
}

template <class T> bool Collision_Rectangle(T& inst, double x1, double y1, double x2, double y2, bool precise)
{
    const MotionBox box = Collision_Box(inst);
    if (!Collision_BoxRectangle(box, x1, y1, x2, y2) || inst.i_marked) return false;
    // Without the pixel test an instance collides by its box, sprite or not.
    if (!precise || !inst.i_precise) return true;
    if (!Collision_ShapeUsable(inst)) return false;
    const CSprite* sprite = Collision_ShapeSprite(inst);
    if (sprite == nullptr) return true;
    const SpriteRect r = {Motion_NearestInt(std::min(x1, x2)), Motion_NearestInt(std::min(y1, y2)),
                          Motion_NearestInt(std::max(x1, x2)), Motion_NearestInt(std::max(y1, y2))};
    if (CSkeletonInstance* sk = Collision_Skeleton(inst))
        return sk->CollideRectangle(SKELETON_POSE(inst), float(r.left), float(r.top), float(r.right),
                                    float(r.bottom));
    return sprite->CollisionRectangle(Collision_Frame(inst), Collision_Rect(box), Motion_NearestInt(inst.i_x),
                                      Motion_NearestInt(inst.i_y), inst.i_imagescalex, inst.i_imagescaley,
                                      inst.i_imageangle, r);
}

template <class T> bool Collision_Ellipse(T& inst, double x1, double y1, double x2, double y2, bool precise)
{
    const MotionBox box = Collision_Box(inst);
    if (!Collision_BoxRectangle(box, x1, y1, x2, y2) || inst.i_marked) return false;
    if (Motion_Nearest(x1) == Motion_Nearest(x2) || Motion_Nearest(y1) == Motion_Nearest(y2))
        return Collision_Rectangle(inst, x1, y1, x2, y2, precise);
    if (!Collision_BoxEllipse(box, x1, y1, x2, y2)) return false;
    if (!precise || !inst.i_precise) return true;
    if (!Collision_ShapeUsable(inst)) return false;
    const CSprite* sprite = Collision_ShapeSprite(inst);
    if (sprite == nullptr) return true;
    const SpriteRect e = {Motion_NearestInt(x1), Motion_NearestInt(y1), Motion_NearestInt(x2),
                          Motion_NearestInt(y2)};
    if (CSkeletonInstance* sk = Collision_Skeleton(inst))
        return sk->CollideEllipse(SKELETON_POSE(inst), e.left, e.top, e.right, e.bottom);
    return sprite->CollisionEllipse(Collision_Frame(inst), Collision_Rect(box), Motion_NearestInt(inst.i_x),
                                    Motion_NearestInt(inst.i_y), inst.i_imagescalex, inst.i_imagescaley,
                                    inst.i_imageangle, e);
}

template <class T> bool Collision_Line(T& inst, double x1, double y1, double x2, double y2, bool precise)
{
    const MotionBox box = Collision_Box(inst);
    if (inst.i_marked || !Collision_BoxLine(box, x1, y1, x2, y2, &x1, &y1, &x2, &y2)) return false;
    if (!precise || !inst.i_precise) return true;
    if (!Collision_ShapeUsable(inst)) return false;
    const CSprite* sprite = Collision_ShapeSprite(inst);
    if (sprite == nullptr) return true;
    if (CSkeletonInstance* sk = Collision_Skeleton(inst))
        return sk->CollideLine(SKELETON_POSE(inst), static_cast<float>(x1), static_cast<float>(y1),
                               static_cast<float>(x2), static_cast<float>(y2));
    return sprite->CollisionLine(Collision_Frame(inst), Collision_Rect(box), Motion_NearestInt(inst.i_x),
                                 Motion_NearestInt(inst.i_y), inst.i_imagescalex, inst.i_imagescaley,
                                 inst.i_imageangle, Motion_NearestInt(x1), Motion_NearestInt(y1),
                                 Motion_NearestInt(x2), Motion_NearestInt(y2));
}

// Instance against instance.
template <class T> bool Collision_Instances(T& self, T& other, bool precise)
{
    if (&self == &other || self.i_marked || other.i_marked) return false;
    const MotionBox b = Collision_Box(other);
    const MotionBox a = Collision_Box(self);
    if (!Collision_BoxesOverlap(a, b)) return false;
    if (!Collision_ShapeUsable(self) || !Collision_ShapeUsable(other)) return false;
    const CSprite* sa = Collision_ShapeSprite(self);
    const CSprite* sb = Collision_ShapeSprite(other);
    if (!precise || sa == nullptr || sb == nullptr || (!sa->precise && !sb->precise)) return true;
    CSkeletonInstance* ka = Collision_Skeleton(self);
    CSkeletonInstance* kb = Collision_Skeleton(other);
    if (ka != nullptr && kb != nullptr)
        return ka->CollideSkeleton(SKELETON_POSE(self), kb, SKELETON_POSE(other));
    if (ka != nullptr)
        return ka->CollideMask(SKELETON_POSE(self), sb, b.left, b.top, b.right, b.bottom,
                               SKELETON_POSE(other));
    if (kb != nullptr)
        return kb->CollideMask(SKELETON_POSE(other), sa, a.left, a.top, a.right, a.bottom,
                               SKELETON_POSE(self));
    return sa->PreciseCollision(Collision_Frame(self), Collision_Rect(a), Motion_NearestInt(self.i_x),
                                Motion_NearestInt(self.i_y), self.i_imagescalex, self.i_imagescaley,
                                self.i_imageangle, sb, Collision_Frame(other), Collision_Rect(b),
                                Motion_NearestInt(other.i_x), Motion_NearestInt(other.i_y),
                                other.i_imagescalex, other.i_imagescaley, other.i_imageangle);
}

#undef SKELETON_POSE
