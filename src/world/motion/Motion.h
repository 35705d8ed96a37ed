// The arithmetic that moves an instance without physics: speed and direction
// coupled with the horizontal and vertical speeds, friction and gravity, path
// following with its end actions, and the bounding box from the shape sprite,
// the scale and the angle.
//
// Fields are single precision; every computation runs in double on them and
// stores back single precision. The routines are templates over any record with
// the instance's motion members (i_x, i_speed, i_pathindex, ...) and a
// SetPosition (x, y) that marks the box dirty when the position changes, so the
// same code serves the instance and the small records of the tests.
//
// Motion.h and Collision.h hold the instance arithmetic as templates over any record with the
// instance's `i_` members and a `SetPosition`: the same code runs on `CInstance` and on the
// small records of the tests (tests/world/MotionTestBody.h). Fields are single precision,
// intermediates double, snapping at 0.0001.
//
// Shapes come from `Motion_SpriteShape` (sprite index -> box, origin, size, frames, precise); it
// reads the sprite table, and tests install their own. Pixel tests read the sprite's masks
// (Collision.h); an instance with a skeleton state collides by its posed polygons there.
//
// Angles are reduced with one remainder, so huge and infinite angles cannot loop.
#pragma once

#include "world/motion/Path.h"

#include <cmath>
#include <cstdint>

// The single-precision value of pi, used in every degree conversion.
constexpr double MOTION_PI = 3.1415927410125732;
constexpr double MOTION_DEG_TO_RAD = MOTION_PI / 180.0;

constexpr int PATH_END_STOP = 0;
constexpr int PATH_END_RESTART = 1;
constexpr int PATH_END_CONTINUE = 2;
constexpr int PATH_END_REVERSE = 3;

// The integer nearest to v, ties to even, as a double (v itself when it is not
// finite).
inline double Motion_Nearest(double v)
{
    return std::nearbyint(v);
}
// The nearest integer, ties to even, saturated to the 32-bit range (NaN gives 0).
int Motion_NearestInt(double v);
// Truncation towards zero, saturated to the 32-bit range (NaN gives 0).
int Motion_TruncInt(double v);
// v, or its nearest integer when it lies within 0.0001 (single precision) of it.
double Motion_Snap(double v);
// d taken into 0 <= d < 360 (a value that is not finite stays not a number).
double Motion_WrapDegrees(double d);

// What the bounding box needs of a shape sprite.
struct MotionShape
{
    int left, top, right, bottom; // inclusive pixels of the frame
    int xorigin, yorigin;
    int width, height;
    int frames;
    bool precise;
};
// The shape of a sprite index; false when it names no sprite. Reads the sprite
// table; tests install their own.
extern bool (*Motion_SpriteShape)(int spriteIndex, MotionShape* out);
// Set wherever an instance's speed, friction, gravity or path is set: the motion stage then
// walks the instances, and clears it after a walk in which nothing moved. (A new room or a
// change of the room's instance lists also makes it walk.)
extern bool MotionStateChanged;
// The shape sprite of an instance: its mask when 0 or more, else its sprite.
bool Motion_GetShape(int maskIndex, int spriteIndex, MotionShape* out);

struct MotionBox
{
    int left, top, right, bottom;
};
// The box of a shape placed at (x, y) with scales and an angle in degrees; with
// no shape the box collapses to the position truncated.
MotionBox Motion_ComputeBox(const MotionShape* shape, double x, double y, double xscale, double yscale,
                            double angle);

template <class T> void Motion_SetComponentsFromDirectionSpeed(T& inst)
{
    const double rad = double(inst.i_direction) * MOTION_DEG_TO_RAD;
    inst.i_hspeed = static_cast<float>(Motion_Snap(double(inst.i_speed) * std::cos(rad)));
    inst.i_vspeed = static_cast<float>(Motion_Snap(-double(inst.i_speed) * std::sin(rad)));
    inst.i_bboxdirty = true;
    MotionStateChanged = true;
}

template <class T> void Motion_SetDirectionSpeedFromComponents(T& inst)
{
    const double h = inst.i_hspeed, v = inst.i_vspeed;
    double dir;
    if (h != 0)
    {
        const double a = std::atan2(v, h) * 180.0 / MOTION_PI;
        dir = a <= 0 ? -a : 360.0 - a;
    }
    else
        dir = v > 0 ? 270.0 : v < 0 ? 90.0 : 0.0;
    inst.i_direction = static_cast<float>(std::fmod(Motion_Snap(dir), 360.0));
    inst.i_speed = static_cast<float>(Motion_Snap(std::sqrt(h * h + v * v)));
    inst.i_bboxdirty = true;
    MotionStateChanged = true;
}

template <class T> void Motion_SetDirection(T& inst, double d)
{
    inst.i_direction = static_cast<float>(Motion_WrapDegrees(d));
    Motion_SetComponentsFromDirectionSpeed(inst);
}

template <class T> void Motion_SetSpeed(T& inst, float v)
{
    if (v == inst.i_speed) return;
    inst.i_speed = v;
    Motion_SetComponentsFromDirectionSpeed(inst);
}

template <class T> void Motion_SetHspeed(T& inst, float v)
{
    if (v == inst.i_hspeed) return;
    inst.i_hspeed = v;
    Motion_SetDirectionSpeedFromComponents(inst);
}

template <class T> void Motion_SetVspeed(T& inst, float v)
{
    if (v == inst.i_vspeed) return;
    inst.i_vspeed = v;
    Motion_SetDirectionSpeedFromComponents(inst);
}

template <class T> void Motion_AddMotion(T& inst, double dir, double len)
{
    const double rad = dir * MOTION_DEG_TO_RAD;
    inst.i_hspeed = static_cast<float>(double(inst.i_hspeed) + std::cos(rad) * len);
    inst.i_vspeed = static_cast<float>(double(inst.i_vspeed) - std::sin(rad) * len);
    Motion_SetDirectionSpeedFromComponents(inst);
}

template <class T> void Motion_ApplyFrictionGravity(T& inst)
{
    if (inst.i_friction != 0)
    {
        const double s = inst.i_speed;
        const double n = s > 0 ? s - inst.i_friction : s + inst.i_friction;
        bool changed = false;
        if ((s > 0 && n < 0) || (s < 0 && n > 0))
        {
            inst.i_speed = 0;
            changed = true;
        }
        else if (s != 0 && n != s)
        {
            inst.i_speed = static_cast<float>(n);
            changed = true;
        }
        if (changed) Motion_SetComponentsFromDirectionSpeed(inst);
    }
    if (inst.i_gravity != 0) Motion_AddMotion(inst, inst.i_gravitydir, inst.i_gravity);
}

// path_start and path_end (path -1).
template <class T>
void Motion_StartPath(T& inst, int path, float speed, float scale, float orientation, bool relative,
                      int endAction)
{
    inst.i_pathindex = path;
    MotionStateChanged = true;
    if (path < 0) return;
    const CPath* p = Path_Get(path);
    if (p == nullptr || !(p->GetLength() > 0))
    {
        inst.i_pathindex = -1;
        return;
    }
    inst.i_pathspeed = speed;
    inst.i_pathposition = speed >= 0 ? 0.0f : 1.0f;
    inst.i_pathpositionprevious = inst.i_pathposition;
    inst.i_pathscale = scale;
    if (scale < 0)
    {
        inst.i_pathindex = -1;
        return;
    }
    inst.i_pathorientation = orientation;
    inst.i_pathend = endAction;
    if (!relative)
    {
        const PathPosition at = p->GetPosition(speed >= 0 ? 0.0 : 1.0);
        inst.SetPosition(at.x, at.y);
        // An absolute path stays where it lies in the room, also when it is run
        // backwards from its end.
        inst.i_pathxstart = p->GetX(0);
        inst.i_pathystart = p->GetY(0);
        return;
    }
    inst.i_pathxstart = inst.i_x;
    inst.i_pathystart = inst.i_y;
}

// One step along the path; true when the path ended in this step.
template <class T> bool Motion_StepPath(T& inst)
{
    if (inst.i_pathindex < 0) return false;
    const CPath* p = Path_Get(inst.i_pathindex);
    if (p == nullptr || !(p->GetLength() > 0)) return false;
    const double length = p->GetLength();
    const double o = double(inst.i_pathorientation) * MOTION_DEG_TO_RAD;
    const double co = std::cos(o), so = std::sin(o);
    const double scale = inst.i_pathscale;
    const double f = p->GetPosition(inst.i_pathposition).speed;

    double pos = inst.i_pathposition;
    const double speed = inst.i_pathspeed;
    if (speed != 0)
    {
        // A path scaled to nothing is crossed in one step.
        const double per = scale * 100;
        if (per == 0)
            pos = speed > 0 ? 1.0 : 0.0;
        else
        {
            const double advance = speed * (f / per) / length;
            if (std::isfinite(advance)) pos += advance;
        }
    }
    inst.i_pathposition = static_cast<float>(pos);
    const double p1 = inst.i_pathposition;

    bool ended = false;
    if (p1 >= 1 || p1 <= 0)
    {
        ended = speed != 0;
        // Which end was reached. Running backwards can land on 0 exactly (a step
        // that divides the length); that is the start, or a reversed path would be
        // sent to its far end and a restarted one would end twice.
        const bool atStart = p1 < 0 || (p1 == 0 && speed < 0);
        switch (inst.i_pathend)
        {
        case PATH_END_STOP:
            // A path run backwards stops at its start, where the instance is.
            if (speed != 0)
            {
                inst.i_pathposition = atStart ? 0.0f : 1.0f;
                inst.i_pathindex = -1;
            }
            break;
        case PATH_END_RESTART:
            inst.i_pathposition = static_cast<float>(atStart ? p1 + 1 : p1 - 1);
            break;
        case PATH_END_CONTINUE:
        {
            const double dx = double(p->GetX(1)) - p->GetX(0), dy = double(p->GetY(1)) - p->GetY(0);
            const double ox = (co * dx + so * dy) * scale, oy = (co * dy - so * dx) * scale;
            if (atStart)
            {
                inst.i_pathxstart = static_cast<float>(inst.i_pathxstart - ox);
                inst.i_pathystart = static_cast<float>(inst.i_pathystart - oy);
                inst.i_pathposition = static_cast<float>(p1 + 1);
            }
            else
            {
                inst.i_pathxstart = static_cast<float>(inst.i_pathxstart + ox);
                inst.i_pathystart = static_cast<float>(inst.i_pathystart + oy);
                inst.i_pathposition = static_cast<float>(p1 - 1);
            }
            break;
        }
        case PATH_END_REVERSE:
            if (atStart)
            {
                inst.i_pathposition = static_cast<float>(0.0 - p1); // +0, not -0, from 0
                inst.i_pathspeed = std::fabs(inst.i_pathspeed);
            }
            else
            {
                inst.i_pathposition = static_cast<float>(2 - p1);
                inst.i_pathspeed = -std::fabs(inst.i_pathspeed);
            }
            break;
        default: // as stop, and also at speed 0
            inst.i_pathposition = speed != 0 && atStart ? 0.0f : 1.0f;
            inst.i_pathindex = -1;
            break;
        }
    }

    const PathPosition at = p->GetPosition(inst.i_pathposition);
    const double dx = double(at.x) - p->GetX(0), dy = double(at.y) - p->GetY(0);
    const float nx = static_cast<float>(inst.i_pathxstart + (co * dx + so * dy) * scale);
    const float ny = static_cast<float>(inst.i_pathystart + (co * dy - so * dx) * scale);
    Motion_SetHspeed(inst, static_cast<float>(double(nx) - inst.i_x));
    Motion_SetVspeed(inst, static_cast<float>(double(ny) - inst.i_y));
    if (inst.i_speed != 0)
    {
        inst.i_speed = 0;
        Motion_SetComponentsFromDirectionSpeed(inst);
    }
    if (nx != inst.i_x || ny != inst.i_y)
    {
        inst.i_x = nx;
        inst.i_y = ny;
        inst.i_bboxdirty = true;
    }
    return ended;
}

// Recomputes the box from the shape sprite and clears the dirty flag.
template <class T> void Motion_ComputeBoundingBox(T& inst)
{
    MotionShape shape;
    const bool has = Motion_GetShape(inst.i_maskindex, inst.i_spriteindex, &shape);
    const MotionBox box = Motion_ComputeBox(has ? &shape : nullptr, inst.i_x, inst.i_y, inst.i_imagescalex,
                                            inst.i_imagescaley, inst.i_imageangle);
    inst.i_bbox.left = box.left;
    inst.i_bbox.top = box.top;
    inst.i_bbox.right = box.right;
    inst.i_bbox.bottom = box.bottom;
    inst.i_precise = has && shape.precise;
    inst.i_bboxdirty = false;
}
