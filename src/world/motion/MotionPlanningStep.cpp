// Linear and potential-field stepping.
#include "world/motion/MotionPlanningStep.h"

#include "runtime/Selector.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/motion/Collision.h"
#include "world/motion/CollisionSearch.h"
#include "world/motion/Motion.h"
#include "world/motion/MotionPlanning.h"
#include "world/motion/Path.h"

#include <cmath>
#include <vector>

namespace
{
// Moves an instance towards a goal by one straight or one turning step, repeats such steps to
// record a whole route, and blocks grid cells under instances. A step works out a candidate place,
// asks Mp_MotionFree about it and then changes position and direction. The path functions run the
// real step functions on the real instance: Route collects the places it passes and SavedPlace
// puts it back. Both do their work in destructors, so each return after their construction writes
// the path and restores the instance. Potential steps read their limits from the shared
// MpSettings.
bool AtGoal(const CInstance* inst, double x, double y)
{
    // Positions are stored as floats, so the goal is narrowed first. A goal of 0.1 as a double
    // would never equal the stored 0.1f.
    return inst->i_x == float(x) && inst->i_y == float(y);
}

double Distance(const CInstance* inst, double x, double y)
{
    const double dx = x - inst->i_x, dy = y - inst->i_y;
    return std::sqrt(dx * dx + dy * dy);
}

void MoveTo(CInstance* inst, double x, double y)
{
    // The direction is measured from the old place, so it must be set before the position changes.
    inst->SetDirection(static_cast<float>(Mp_PointDirection(inst->i_x, inst->i_y, x, y)));
    inst->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

// The shorter angle between two directions, 0..180.
double AngleBetween(double a, double b)
{
    // Going the other way round is shorter past 180: 350 and 20 differ by 330, which gives 30.
    double d = std::fabs(Motion_WrapDegrees(a) - Motion_WrapDegrees(b));
    return d > 180 ? 360 - d : d;
}

bool TryDirection(double a, CInstance* inst, double speed, int selector, bool checkAll)
{
    // The limit is measured from the instance's present direction, not from the direction of the
    // goal.
    if (AngleBetween(a, inst->i_direction) > MpSettings.maxRotation) return false;
    const double rad = a * MOTION_DEG_TO_RAD;
    const double c = std::cos(rad), s = std::sin(rad);
    const double ahead = MpSettings.ahead;
    // Looks ahead before testing the step itself: with speed 4 and ahead 3 it tests the place 12
    // away, then the one 4 away. Both must be free, and the instance is untouched until they are.
    // Sine is subtracted because y grows downwards.
    if (!Mp_MotionFree(inst, inst->i_x + c * ahead * speed, inst->i_y - s * ahead * speed, selector,
                       checkAll))
        return false;
    const double nx = inst->i_x + c * speed, ny = inst->i_y - s * speed;
    if (!Mp_MotionFree(inst, nx, ny, selector, checkAll)) return false;
    inst->SetDirection(static_cast<float>(a));
    inst->SetPosition(static_cast<float>(nx), static_cast<float>(ny));
    return true;
}

// The route recorders put the instance back where it was.
struct SavedPlace
{
    // The place is copied at construction, so this object must be made before the first step is
    // taken.
    explicit SavedPlace(CInstance* i) : inst(i), x(i->i_x), y(i->i_y), direction(i->i_direction) {}
    ~SavedPlace()
    {
        inst->SetPosition(x, y);
        inst->SetDirection(direction);
    }
    CInstance* inst;
    float x, y, direction;
};

// A route being recorded: the points of a straight open path and its length as
// the path would compute it. It is written into the path once, when recording
// ends, so a long route costs one computation of the curve, not one per step.
struct Route
{
    explicit Route(CPath* p) : path(p) {}
    // Runs on failure too, so a route that was given up still replaces the path's former points
    // with the part recorded so far.
    ~Route()
    {
        path->Clear();
        path->SetKind(PATH_KIND_STRAIGHT);
        path->SetClosed(false);
        path->SetPoints(points);
    }
    void Add(float x, float y)
    {
        if (!points.empty())
        {
            const double dx = double(x) - points.back().x, dy = double(y) - points.back().y;
            // The sum is rounded to float at each point, so a very short move on a long route may
            // leave the length unchanged.
            length = static_cast<float>(double(length) + std::sqrt(dx * dx + dy * dy));
        }
        points.push_back({x, y, 100});
    }
    CPath* path;
    std::vector<PathPoint> points;
    float length = 0;
};
} // namespace

void MpGrid_AddInstance(int id, CInstance* inst, bool precise)
{
    CGrid* g = MpGrid_Get(id);
    if (g == nullptr || inst == nullptr) return;
    const MotionBox box = Collision_Box(*inst);
    int i1, j1, i2, j2;
    if (!MpGrid_CellRange(g, box.left, box.top, box.right, box.bottom, &i1, &j1, &i2, &j2)) return;
    for (int i = i1; i <= i2; ++i)
        for (int j = j1; j <= j2; ++j)
        {
            int& cell = g->Cell(i, j);
            if (!precise)
            {
                cell = MP_CELL_BLOCKED;
                continue;
            }
            const double x1 = double(g->m_Left) + double(i) * g->m_CellWidth;
            const double y1 = double(g->m_Top) + double(j) * g->m_CellHeight;
            // Cells already blocked skip the costly precise test. The rectangle ends on the cell's
            // last pixel: a cell 16 wide at 32 is tested from 32 to 47, so it does not touch its
            // neighbour.
            if (cell == MP_CELL_FREE &&
                Collision_Rectangle(*inst, x1, y1, x1 + g->m_CellWidth - 1, y1 + g->m_CellHeight - 1, true))
                cell = MP_CELL_BLOCKED;
        }
}

void MpGrid_AddInstances(int id, CInstance* self, CInstance* other, int selector, bool precise)
{
    // Checked here once so that a bad id does not walk a whole instance list for nothing.
    if (MpGrid_Get(id) == nullptr) return;
    if (selector == -1 || selector == -2)
    {
        // Either pointer may be null, which MpGrid_AddInstance ignores.
        MpGrid_AddInstance(id, selector == -1 ? self : other, precise);
        return;
    }
    if (selector >= OBJECT_INDEX_LIMIT)
    {
        CInstance* inst = Instance_Lookup(selector);
        if (inst != nullptr && !inst->i_marked && !inst->i_deactivated) MpGrid_AddInstance(id, inst, precise);
        return;
    }
    if (selector == SELECTOR_ALL)
    {
        if (CurrentRoom != nullptr)
            for (CInstance* inst = CurrentRoom->active.first; inst != nullptr; inst = inst->i_next)
                MpGrid_AddInstance(id, inst, precise);
        return;
    }
    if (CObject* object = Object_Lookup(selector))
        for (ObjectInstanceNode* node = object->instancesAll.head; node != nullptr; node = node->next)
            MpGrid_AddInstance(id, node->instance, precise);
}

double Mp_PointDirection(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    // Straight up and down are answered exactly, without rounding from atan2. Two equal points
    // give 0.
    if (dx == 0) return dy > 0 ? 270 : dy < 0 ? 90 : 0;
    const double a = std::atan2(dy, dx) * 180.0 / MOTION_PI;
    // atan2 turns clockwise on a y-down screen, so the sign is flipped. A goal 10 right and 10
    // down gives 45 and returns 315, and one 10 right and 10 up gives -45 and returns 45.
    return a <= 0 ? -a : 360 - a;
}

bool Mp_MotionFree(CInstance* inst, double x, double y, int selector, bool checkAll)
{
    // The place is narrowed to float before the test because that is how the instance will store
    // it.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (selector != SELECTOR_ALL) return !Command_PlaceMeeting(inst, selector, fx, fy);
    return checkAll ? Command_PlaceEmpty(inst, fx, fy) : Command_PlaceFree(inst, fx, fy);
}

bool Mp_LinearStep(CInstance* inst, double x, double y, double speed, int selector, bool checkAll)
{
    if (AtGoal(inst, x, y)) return true;
    const double d = Distance(inst, x, y);
    double tx = x, ty = y;
    const bool reached = speed >= d;
    if (!reached)
    {
        // Covers the fraction speed / d of the way: from (0, 0) to (30, 40) with speed 5, d is 50
        // and the target is (3, 4).
        tx = inst->i_x + (x - inst->i_x) * speed / d;
        ty = inst->i_y + (y - inst->i_y) * speed / d;
    }
    if (Mp_MotionFree(inst, tx, ty, selector, checkAll)) MoveTo(inst, tx, ty);
    // True means the goal lay within this step, even if an obstacle kept the instance where it
    // was.
    return reached;
}

bool Mp_LinearPath(CInstance* inst, int path, double x, double y, double stepSize, int selector,
                   bool checkAll)
{
    // A goal that is not a finite point is never reached and never given up on.
    if (Path_Get(path) == nullptr || !(stepSize > 0) || !std::isfinite(x) || !std::isfinite(y)) return false;
    // The refusals above come before Route exists, so they leave the path as it was.
    SavedPlace saved(inst);
    Route route(Path_Get(path));
    for (;;)
    {
        route.Add(inst->i_x, inst->i_y);
        const float bx = inst->i_x, by = inst->i_y;
        if (Mp_LinearStep(inst, x, y, stepSize, selector, checkAll))
        {
            route.Add(static_cast<float>(x), static_cast<float>(y));
            return true;
        }
        // An instance that did not move would fare the same on the next round, so the loop would
        // not end without this test.
        if (inst->i_x == bx && inst->i_y == by) return false;
    }
}

bool Mp_PotentialStep(CInstance* inst, double x, double y, double speed, int selector, bool checkAll)
{
    if (AtGoal(inst, x, y)) return true;
    // The last step goes straight to the goal without the rotation limit or the look-ahead, and
    // counts as arrival even when the place is taken.
    if (speed >= Distance(inst, x, y))
    {
        if (Mp_MotionFree(inst, x, y, selector, checkAll)) MoveTo(inst, x, y);
        return true;
    }
    const double g = Mp_PointDirection(inst->i_x, inst->i_y, x, y);
    // Each turn is a multiple of the step, not a running sum: the sum drifts, and
    // with a step such as 3.6 it would try one more pair just short of 180.
    for (int k = 0;; ++k)
    {
        const double m = k * MpSettings.rotationStep;
        // With a step of 30 the turns are 0, 30 and so on to 150, each tried on the g - m side
        // first, so that side wins when both are free.
        if (!(m < 180)) break;
        if (TryDirection(g - m, inst, speed, selector, checkAll)) return false;
        if (TryDirection(g + m, inst, speed, selector, checkAll)) return false;
    }
    // Nothing was free within reach. Turning on the spot changes which directions lie within
    // maxRotation, so the next call can try others.
    if (MpSettings.onSpot) inst->SetDirection(static_cast<float>(inst->i_direction + MpSettings.maxRotation));
    return false;
}

bool Mp_PotentialPath(CInstance* inst, int path, double x, double y, double stepSize, double factor,
                      int selector, bool checkAll)
{
    if (Path_Get(path) == nullptr || !(factor >= 1) || !(stepSize > 0) || !std::isfinite(x) ||
        !std::isfinite(y) || !std::isfinite(factor))
        return false;
    SavedPlace saved(inst);
    Route route(Path_Get(path));
    route.Add(inst->i_x, inst->i_y);
    // Must be measured before the first step. A goal 100 away with factor 4 allows a route of 400.
    const double limit = Distance(inst, x, y) * factor;
    float length = route.length;
    int unchanged = 0;
    for (;;)
    {
        if (Mp_PotentialStep(inst, x, y, stepSize, selector, checkAll))
        {
            route.Add(static_cast<float>(x), static_cast<float>(y));
            return true;
        }
        route.Add(inst->i_x, inst->i_y);
        if (route.length > limit) return false;
        // A blocked step or a turn on the spot adds a point but no length. Such steps are
        // tolerated for a while because turning may open a way.
        unchanged = route.length == length ? unchanged + 1 : 0;
        length = route.length;
        // Together with the length limit this ends the loop: the route either grows past the limit
        // or stands still 101 times in a row.
        if (unchanged > 100) return false;
    }
}
