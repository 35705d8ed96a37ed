// Numeric helpers of instance motion and the bounding box of a placed shape.
#include "world/motion/Motion.h"

#include "assets/Sprite.h"

#include <algorithm>
#include <climits>

bool MotionStateChanged = true;

namespace
{
bool SpriteTableShape(int spriteIndex, MotionShape* out)
{
    const CSprite* s = Sprite_Get(spriteIndex);
    if (s == nullptr) return false;
    *out = {s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom, s->xOrigin,
            s->yOrigin,  s->width,   s->height,    s->frameCount, s->precise};
    return true;
}

// The inclusive edge before an exclusive one, without leaving the 32-bit range.
int Before(int edge)
{
    return edge > INT_MIN ? edge - 1 : INT_MIN;
}
} // namespace

bool (*Motion_SpriteShape)(int spriteIndex, MotionShape* out) = SpriteTableShape;

int Motion_NearestInt(double v)
{
    if (!(v == v)) return 0;
    const double n = std::nearbyint(v);
    if (n <= double(INT_MIN)) return INT_MIN;
    if (n >= double(INT_MAX)) return INT_MAX;
    return static_cast<int>(n);
}

int Motion_TruncInt(double v)
{
    if (!(v == v)) return 0;
    if (v <= double(INT_MIN)) return INT_MIN;
    if (v >= double(INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

double Motion_Snap(double v)
{
    const double n = std::nearbyint(v);
    return std::fabs(v - n) < double(0.0001f) ? n : v;
}

double Motion_WrapDegrees(double d)
{
    // One remainder in place of repeated steps of 360, which never end for a
    // huge or infinite angle; the result is the same for every finite angle.
    // A negative multiple of 360 leaves -0 from the remainder; adding 360 until
    // the angle is no longer negative ends on +0 there, so that is what it gives.
    double r = std::fmod(d, 360.0);
    if (d < 0) r += 360.0;
    return std::fmod(r, 360.0);
}

bool Motion_GetShape(int maskIndex, int spriteIndex, MotionShape* out)
{
    if (Motion_SpriteShape == nullptr) return false;
    return Motion_SpriteShape(maskIndex >= 0 ? maskIndex : spriteIndex, out);
}

MotionBox Motion_ComputeBox(const MotionShape* s, double x, double y, double sx, double sy, double angle)
{
    MotionBox box;
    if (s == nullptr)
    {
        box.left = box.right = Motion_TruncInt(x);
        box.top = box.bottom = Motion_TruncInt(y);
        return box;
    }
    if (angle == 0)
    {
        int left = Motion_NearestInt(x + (double(s->left) - s->xorigin) * sx);
        int right = Motion_NearestInt(double(left) + (double(s->right) - s->left + 1) * sx);
        if (right < left) std::swap(left, right);
        int top = Motion_NearestInt(y + (double(s->top) - s->yorigin) * sy);
        int bottom = Motion_NearestInt(double(top) + (double(s->bottom) - s->top + 1) * sy);
        if (bottom < top) std::swap(top, bottom);
        box.left = left;
        box.right = Before(right);
        box.top = top;
        box.bottom = Before(bottom);
        return box;
    }
    const double x1 = (double(std::min(s->left, s->right)) - s->xorigin) * sx;
    const double x2 = (double(std::max(s->left, s->right)) - s->xorigin + 1) * sx;
    const double y1 = (double(std::min(s->top, s->bottom)) - s->yorigin) * sy;
    const double y2 = (double(std::max(s->top, s->bottom)) - s->yorigin + 1) * sy;
    const double a = angle * MOTION_DEG_TO_RAD;
    const double c = std::cos(a), sn = std::sin(a);
    box.left = Motion_NearestInt(x + std::min(c * x1, c * x2) + std::min(sn * y1, sn * y2));
    box.right = Before(Motion_NearestInt(x + std::max(c * x1, c * x2) + std::max(sn * y1, sn * y2)));
    box.top = Motion_NearestInt(y + std::min(c * y1, c * y2) - std::max(sn * x1, sn * x2));
    box.bottom = Before(Motion_NearestInt(y + std::max(c * y1, c * y2) - std::min(sn * x1, sn * x2)));
    return box;
}
