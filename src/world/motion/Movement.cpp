// Movement commands.
#include "world/motion/Movement.h"

#include "base/Random.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/motion/Collision.h"
#include "world/motion/CollisionSearch.h"

#include <cmath>

namespace
{
// Carries out movement commands on one instance: sliding to or out of contact, bouncing, snapping,
// wrapping round the room, jumping to a random place and measuring distances. Commands that depend
// on obstacles go through FreeAt, whose flag chooses which of two tests is asked, and then write
// the result back through the instance's setters. Contact moves advance in unit steps, so their
// limits are numbers of steps. Distances are gaps between collision boxes, and FAR_AWAY stands for
// finding no usable instance.
constexpr double FAR_AWAY = 1000000;

bool FreeAt(CInstance* self, double x, double y, bool all)
{
    // Tests the place as the instance would store it, since positions are floats.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return all ? Command_PlaceEmpty(self, fx, fy) : Command_PlaceFree(self, fx, fy);
}

int StepCount(double maxDistance)
{
    // Zero or a negative distance stands for 1000 steps. A step is one pixel long, so a distance
    // of 5 allows five steps.
    return maxDistance <= 0 ? 1000 : Motion_NearestInt(maxDistance);
}

// The unit step in a direction, in single precision.
void UnitStep(double direction, float* dx, float* dy)
{
    // Sine is negated because y grows downwards: direction 90 moves up.
    const double rad = direction * MOTION_DEG_TO_RAD;
    *dx = static_cast<float>(std::cos(rad));
    *dy = static_cast<float>(-std::sin(rad));
}

double BoxDistance(const MotionBox& a, const MotionBox& b)
{
    // An axis on which the boxes overlap or touch keeps a gap of 0. Gaps of 3 across and 4 down
    // give 5, and overlapping boxes give 0.
    double dx = 0, dy = 0;
    if (b.right < a.left)
        dx = double(b.right) - a.left;
    else if (a.right < b.left)
        dx = double(b.left) - a.right;
    if (b.bottom < a.top)
        dy = double(b.bottom) - a.top;
    else if (a.bottom < b.top)
        dy = double(b.top) - a.bottom;
    return std::sqrt(dx * dx + dy * dy);
}

double DistanceTo(CInstance* self, CInstance* inst)
{
    // Unusable instances count as far away rather than as an error, so callers can pass null, self
    // or marked instances without filtering.
    if (inst == nullptr || inst == self || inst->i_marked || inst->i_deactivated) return FAR_AWAY;
    const MotionBox b = Collision_Box(*inst);
    return BoxDistance(Collision_Box(*self), b);
}

// A random coordinate of [low, high), snapped down to a multiple of snap.
double RandomIn(int low, int high, int snap)
{
    // A box as wide as the room or wider leaves one place: the low end.
    double r = high > low ? double(low) + Random_Int(high - low) : double(low);
    // With snap 16 a draw of 37 becomes 32. A snap of 0 or less keeps the draw as it is.
    if (snap > 0) r = std::floor(r / snap) * snap;
    return r;
}
} // namespace

void Command_MoveContact(CInstance* self, double direction, double maxDistance, bool all)
{
    const int steps = StepCount(maxDistance);
    // An instance that already overlaps something is not moved at all; Command_MoveOutside handles
    // that case.
    if (!FreeAt(self, self->i_x, self->i_y, all)) return;
    float dx, dy;
    UnitStep(direction, &dx, &dy);
    for (int i = 0; i < steps; ++i)
    {
        const float nx = static_cast<float>(double(self->i_x) + dx),
                    ny = static_cast<float>(double(self->i_y) + dy);
        // A step too small to change a huge position would repeat for ever.
        if ((nx == self->i_x && ny == self->i_y) || !FreeAt(self, nx, ny, all)) break;
        // The place was tested before the move, so the instance ends on the last free place along
        // the line.
        self->SetPosition(nx, ny);
    }
}

bool Command_MoveOutside(CInstance* self, double direction, double maxDistance, bool all)
{
    int steps = StepCount(maxDistance);
    float dx, dy;
    UnitStep(direction, &dx, &dy);
    bool free = FreeAt(self, self->i_x, self->i_y, all);
    // Here the move comes first and the test after it. When the steps run out the instance stays
    // where it got to, and the result is false.
    while (!free && steps-- > 0)
    {
        const float nx = static_cast<float>(double(self->i_x) + dx),
                    ny = static_cast<float>(double(self->i_y) + dy);
        // A step lost in rounding would use up the remaining tries without changing anything.
        if (nx == self->i_x && ny == self->i_y) break;
        self->SetPosition(nx, ny);
        free = FreeAt(self, self->i_x, self->i_y, all);
    }
    return free;
}

void Movement_MoveContact(CInstance* self, double direction)
{
    // The distance -1 selects the default of 1000 steps in both branches.
    if (FreeAt(self, self->i_x, self->i_y, false))
        Command_MoveContact(self, direction, -1, false);
    else
        Command_MoveOutside(self, direction, -1, false);
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all)
{
    bool collided = false;
    if (!FreeAt(self, self->i_x, self->i_y, all))
    {
        // The bounce is worked out from the previous place, so x0 and y0 below must be read after
        // this move.
        self->SetPosition(self->i_xprevious, self->i_yprevious);
        collided = true;
    }
    const double x0 = self->i_x, y0 = self->i_y;
    if (!advanced)
    {
        // Both speeds are copied first, so the tests and the later reversals use the values from
        // before the bounce.
        const double hs = self->i_hspeed, vs = self->i_vspeed;
        const bool h = FreeAt(self, x0 + hs, y0, all);
        const bool v = FreeAt(self, x0, y0 + vs, all);
        const bool d = FreeAt(self, x0 + hs, y0 + vs, all);
        // Each axis is tried alone to find which one is blocked. With speeds 4 and 3 and a wall to
        // the right, h fails and v passes, so hspeed alone becomes -4.
        if (!h)
        {
            self->SetHspeed(static_cast<float>(-hs));
            if (!v) self->SetVspeed(static_cast<float>(-vs));
        }
        else if (!v)
            self->SetVspeed(static_cast<float>(-vs));
        else if (!d)
        {
            // Each axis is free alone but not both together, as at an outer corner, so the
            // instance goes back the way it came.
            self->SetHspeed(static_cast<float>(-hs));
            self->SetVspeed(static_cast<float>(-vs));
        }
        return;
    }
    const double speed = self->i_speed;
    auto freeToward = [&](double angle)
    {
        const double rad = angle * MOTION_DEG_TO_RAD;
        return FreeAt(self, x0 + std::cos(rad) * speed, y0 - std::sin(rad) * speed, all);
    };
    // The scan works in steps of 10 degrees around the rounded direction t, which is not itself
    // tested.
    const double t = Motion_Nearest(double(self->i_direction) / 10) * 10;
    double a = t;
    for (int k = 1; k <= 35; ++k)
    {
        // Turns clockwise until a direction is free. A blocked direction on the way is what shows
        // there is something to bounce off.
        a = t - 10 * k;
        if (freeToward(a)) break;
        collided = true;
    }
    double b = t;
    for (int k = 1; k <= 35; ++k)
    {
        b = t + 10 * k;
        if (freeToward(b))
        {
            // The nearest direction on both sides was free and the place was too, so there is no
            // surface and the direction stays.
            if (!collided) return;
            break;
        }
        collided = true;
    }
    // Mirrors the heading between the first free directions on both sides. Heading 320 onto a
    // floor with 180 and 360 free gives 180 + 360 + 180 - 320 = 400, which is 40. With nothing
    // free on either side, a is t - 350 and b is t + 350, and the result is t + 180, straight
    // back.
    self->SetDirection(static_cast<float>(a + b + 180 - t));
}

void Command_MoveSnap(CInstance* self, double hsnap, double vsnap)
{
    double x = self->i_x, y = self->i_y;
    // With hsnap 16, x 37 goes to 32. A snap of 0 or less leaves that axis alone.
    if (hsnap > 0) x = Motion_Nearest(x / hsnap) * hsnap;
    if (vsnap > 0) y = Motion_Nearest(y / vsnap) * vsnap;
    self->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

void Command_MoveWrapSprite(CInstance* self, bool horizontal, bool vertical)
{
    if (CurrentRoom == nullptr) return;
    MotionShape shape;
    // Without a sprite shape the size stays 0 and the wrap happens by the room size alone.
    double w = 0, h = 0;
    if (Motion_SpriteShape != nullptr && Motion_SpriteShape(self->i_spriteindex, &shape))
    {
        w = shape.width * double(self->i_imagescalex);
        h = shape.height * double(self->i_imagescaley);
    }
    double x = self->i_x, y = self->i_y;
    const double rw = CurrentRoom->width, rh = CurrentRoom->height;
    if (horizontal)
    {
        // The instance reappears a sprite width beyond the far edge: in a room 640 wide with a
        // sprite of 32, x -5 becomes 667. The speed tests matter because 667 is itself past the
        // edge, and without them the next line would throw it straight back.
        if (self->i_hspeed < 0 && x < 0) x = rw + x + w;
        if (self->i_hspeed > 0 && x >= rw) x = x - rw - w;
    }
    if (vertical)
    {
        if (self->i_vspeed < 0 && y < 0) y = rh + y + h;
        if (self->i_vspeed > 0 && y >= rh) y = y - rh - h;
    }
    self->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

void Command_MoveTowardsPoint(CInstance* self, double x, double y, double speed)
{
    // The offset to the point goes in as the speed components to give the heading. SetSpeed comes
    // last to put the wanted speed in place of the offset's length.
    self->SetHspeed(static_cast<float>(x - self->i_x));
    self->SetVspeed(static_cast<float>(y - self->i_y));
    self->SetSpeed(static_cast<float>(speed));
}

void Movement_MoveRandom(CInstance* self, int hsnap, int vsnap, int tries)
{
    if (CurrentRoom == nullptr) return;
    int xlow = 0, xhigh = CurrentRoom->width, ylow = 0, yhigh = CurrentRoom->height;
    MotionShape shape;
    // The mask is asked when the sprite has no shape. With neither, the whole room is the range
    // for the position.
    const bool named = Motion_SpriteShape != nullptr && (Motion_SpriteShape(self->i_spriteindex, &shape) ||
                                                         Motion_SpriteShape(self->i_maskindex, &shape));
    if (named)
    {
        const MotionBox box = Collision_Box(*self);
        const double x = self->i_x, y = self->i_y;
        // Shifts the range by the box's offsets from the position so that the box stays in the
        // room. With x 100, a box from 90 to 120 and a room 640 wide, the range is 10 to 620.
        xlow = Motion_NearestInt(x - box.left);
        xhigh = Motion_NearestInt(CurrentRoom->width + x - box.right);
        ylow = Motion_NearestInt(y - box.top);
        yhigh = Motion_NearestInt(CurrentRoom->height + y - box.bottom);
    }
    for (int i = 0; i < tries; ++i)
    {
        const double rx = RandomIn(xlow, xhigh, hsnap);
        const double ry = RandomIn(ylow, yhigh, vsnap);
        // Tested after snapping, on the very place that would be used. If no try finds a free
        // place the instance stays where it is.
        if (FreeAt(self, rx, ry, false))
        {
            self->SetPosition(static_cast<float>(rx), static_cast<float>(ry));
            return;
        }
    }
}

bool Movement_PlaceSnapped(const CInstance* self, double hsnap, double vsnap)
{
    const double x = self->i_x, y = self->i_y;
    // The small tolerance absorbs rounding in float positions and fractional snaps. With snap 16,
    // x 33 is off by 1 and fails. An axis with a snap of 0 or less passes.
    if (hsnap > 0 && std::fabs(x - Motion_Nearest(x / hsnap) * hsnap) >= 0.001) return false;
    return vsnap <= 0 || std::fabs(y - Motion_Nearest(y / vsnap) * vsnap) < 0.001;
}

void Movement_MoveWrap(CInstance* self, bool horizontal, bool vertical, double margin)
{
    if (CurrentRoom == nullptr) return;
    double x = self->i_x, y = self->i_y;
    const double rw = CurrentRoom->width, rh = CurrentRoom->height;
    if (horizontal)
    {
        // In a room 640 wide with margin 10, x -12 becomes 648. The result is below rw + margin,
        // so the next line cannot move it back, and no speed test is needed.
        if (x < -margin) x = rw + x + 2 * margin;
        if (x > rw + margin) x = x - rw - 2 * margin;
    }
    if (vertical)
    {
        if (y < -margin) y = rh + y + 2 * margin;
        if (y > rh + margin) y = y - rh - 2 * margin;
    }
    self->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

double Movement_DistanceToPoint(CInstance* self, double x, double y)
{
    const MotionBox box = Collision_Box(*self);
    // Inside the box's span the offset is 0. With a box from 10 to 20, x 26 gives 6; the sign does
    // not matter because it is squared.
    const double dx = x < box.left ? x - box.left : x > box.right ? x - box.right : 0;
    const double dy = y < box.top ? y - box.top : y > box.bottom ? y - box.bottom : 0;
    return std::sqrt(dx * dx + dy * dy);
}

double Movement_DistanceToObject(CInstance* self, CInstance* other, int selector)
{
    // Starting at FAR_AWAY means that the result is 1000000 when nothing usable is found, and
    // never more than that.
    double best = FAR_AWAY;
    auto consider = [&](CInstance* inst)
    {
        const double d = DistanceTo(self, inst);
        if (d < best) best = d;
    };
    // Negative selectors other than -3 and -2 match no branch and leave the result at FAR_AWAY.
    if (selector == -3)
    {
        if (CurrentRoom != nullptr)
            for (CInstance* inst = CurrentRoom->active.first; inst != nullptr; inst = inst->i_next)
                consider(inst);
    }
    else if (selector == -2)
        consider(other);
    else if (selector >= OBJECT_INDEX_LIMIT)
        consider(Instance_Lookup(selector));
    else if (selector >= 0)
    {
        if (CObject* object = Object_Lookup(selector))
            for (ObjectInstanceNode* node = object->instancesAll.head; node != nullptr; node = node->next)
                consider(node->instance);
    }
    return best;
}
