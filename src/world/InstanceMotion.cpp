// The speed/direction coupling, friction and gravity, and the bounding box of
// an instance.
#include "world/Instance.h"
#include "world/InstanceMotion.h"
#include "world/WorldStandIns.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double PI_SINGLE = 3.1415927410125732;

// Removes the noise the trigonometry leaves: the cosine of 90 degrees comes out near -4e-8 and
// becomes 0, while 2.5 stays 2.5.
float Snap(double v)
{
    double n = std::nearbyint(v);
    return std::fabs(v - n) < static_cast<double>(0.0001f) ? static_cast<float>(n) : static_cast<float>(v);
}

int Nearest(double v)
{
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

// y grows downward, so the sine is negated: direction 90 at speed 4 gives hspeed 0 and vspeed -4.
void Instance_SetComponentsFromDirectionSpeed(CInstance* inst)
{
    double rad = static_cast<double>(inst->i_direction) * PI_SINGLE / 180.0;
    inst->i_hspeed = Snap(inst->i_speed * std::cos(rad));
    inst->i_vspeed = Snap(-inst->i_speed * std::sin(rad));
    inst->i_bboxdirty = true;
}

// The inverse: hspeed 3 and vspeed 3 give an atan2 of 45 and a direction of 315. The speed comes
// out non-negative, and a standstill resets the direction to 0.
void Instance_SetDirectionSpeedFromComponents(CInstance* inst)
{
    double h = inst->i_hspeed, v = inst->i_vspeed, dir;
    if (h != 0)
    {
        double a = std::atan2(v, h) * 180.0 / PI_SINGLE;
        dir = a <= 0 ? -a : 360.0 - a;
    }
    else
        dir = v > 0 ? 270.0 : v < 0 ? 90.0 : 0.0;
    float d = Snap(dir);
    // Snap can lift 359.99995 to 360, which must read as 0.
    inst->i_direction = std::fmod(d, 360.0f);
    inst->i_speed = Snap(std::sqrt(h * h + v * v));
    inst->i_bboxdirty = true;
}

void CInstance::SetDirection(float d)
{
    double v = d;
    while (v < 0)
        v += 360;
    while (v > 360)
        v -= 360;
    // The loops leave exactly 360 alone; fmod turns it into 0.
    i_direction = static_cast<float>(std::fmod(v, 360.0));
    Instance_SetComponentsFromDirectionSpeed(this);
}

void CInstance::SetSpeed(float v)
{
    if (v == i_speed) return;
    i_speed = v;
    Instance_SetComponentsFromDirectionSpeed(this);
}

void CInstance::SetHspeed(float v)
{
    // An unchanged value must not reach the conversion: setting 0 on a resting instance would
    // reset its direction to 0.
    if (v == i_hspeed) return;
    i_hspeed = v;
    Instance_SetDirectionSpeedFromComponents(this);
}

void CInstance::SetVspeed(float v)
{
    if (v == i_vspeed) return;
    i_vspeed = v;
    Instance_SetDirectionSpeedFromComponents(this);
}

void Instance_AddMotion(CInstance* inst, float dir, float len)
{
    double rad = static_cast<double>(dir) * PI_SINGLE / 180.0;
    inst->i_hspeed = static_cast<float>(inst->i_hspeed + std::cos(rad) * len);
    inst->i_vspeed = static_cast<float>(inst->i_vspeed - std::sin(rad) * len);
    Instance_SetDirectionSpeedFromComponents(inst);
}

// Friction pulls the speed toward 0 from either side and stops there: 3 with friction 0.5 becomes
// 2.5, while 0.3 would become -0.2 and is set to 0. Gravity is added afterwards and is not slowed
// in the same call.
void Instance_ApplyFrictionGravity(CInstance* inst)
{
    if (inst->i_friction != 0)
    {
        double s = inst->i_speed;
        double n = s > 0 ? s - inst->i_friction : s + inst->i_friction;
        bool changed = false;
        if ((s > 0 && n < 0) || (s < 0 && n > 0))
        {
            inst->i_speed = 0;
            changed = true;
        }
        else if (s != 0 && n != s)
        {
            inst->i_speed = static_cast<float>(n);
            changed = true;
        }
        if (changed) Instance_SetComponentsFromDirectionSpeed(inst);
    }
    if (inst->i_gravity != 0) Instance_AddMotion(inst, inst->i_gravitydir, inst->i_gravity);
}

void CInstance::ComputeBoundingBox()
{
    SpriteShape s;
    int shapeIndex = i_maskindex >= 0 ? i_maskindex : i_spriteindex;
    if (!Sprite_GetShape(shapeIndex, &s))
    {
        i_bbox.left = i_bbox.right = static_cast<int>(i_x);
        i_bbox.top = i_bbox.bottom = static_cast<int>(i_y);
        i_precise = false;
        i_bboxdirty = false;
        return;
    }
    double sx = i_imagescalex, sy = i_imagescaley;
    if (i_imageangle == 0)
    {
        // The right edge is worked out exclusive, then made inclusive. At x 100 with left 0, right
        // 15 and origin 8, l is 92 and r 108, stored as 92..107. A scale of -1 gives 108 and 92,
        // and the swap restores the same box.
        int l = Nearest(i_x + (s.left - s.xorigin) * sx);
        int r = Nearest(l + (s.right - s.left + 1) * sx);
        if (r < l) std::swap(l, r);
        int t = Nearest(i_y + (s.top - s.yorigin) * sy);
        int b = Nearest(t + (s.bottom - s.top + 1) * sy);
        if (b < t) std::swap(t, b);
        i_bbox = {l, t, r - 1, b - 1};
    }
    else
    {
        // Taking the smaller or larger product per axis covers all four corners, mirrored or not.
        // A 16 by 8 shape with origin 0 turned 90 degrees spans 0..7 across and -16..-1 down.
        double x1 = (std::min(s.left, s.right) - s.xorigin) * sx;
        double x2 = (std::max(s.left, s.right) - s.xorigin + 1) * sx;
        double y1 = (std::min(s.top, s.bottom) - s.yorigin) * sy;
        double y2 = (std::max(s.top, s.bottom) - s.yorigin + 1) * sy;
        double a = static_cast<double>(i_imageangle) * PI_SINGLE / 180.0;
        double c = std::cos(a), sn = std::sin(a);
        i_bbox.left = Nearest(i_x + std::min(c * x1, c * x2) + std::min(sn * y1, sn * y2));
        i_bbox.right = Nearest(i_x + std::max(c * x1, c * x2) + std::max(sn * y1, sn * y2)) - 1;
        i_bbox.top = Nearest(i_y + std::min(c * y1, c * y2) - std::max(sn * x1, sn * x2));
        i_bbox.bottom = Nearest(i_y + std::max(c * y1, c * y2) - std::min(sn * x1, sn * x2)) - 1;
    }
    i_precise = s.precise;
    i_bboxdirty = false;
}

bool Instance_HasShape(const CInstance* inst)
{
    return Sprite_Exists(inst->i_spriteindex) || Sprite_Exists(inst->i_maskindex);
}

bool Instance_StepPath(CInstance*)
{
    // Path following comes with the path table.
    return false;
}

bool Instance_CollisionPoint(CInstance* inst, float x, float y)
{
    const InstanceBBox& b = inst->GetBBox();
    // right and bottom are inclusive pixels, so the far edge lies one further: 92..107 takes x up
    // to 108.
    return x >= b.left && x <= b.right + 1 && y >= b.top && y <= b.bottom + 1 && Instance_HasShape(inst);
}

bool Instance_Collision(CInstance* a, CInstance* b)
{
    if (!Instance_HasShape(a) || !Instance_HasShape(b)) return false;
    const InstanceBBox& p = a->GetBBox();
    const InstanceBBox& q = b->GetBBox();
    // Edges are inclusive: 0..15 meets 15..30 but not 16..30.
    return p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom;
}
