// Motion, collision, motion-planning, saved-game, transition, sleep and geometry
// built-ins of the game module.
#include "world/motion/Function_Motion.h"

#include "host/Clock.h"
#include "runtime/ByteCode.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"
#include "world/Instance.h"
#include "world/WorldArgs.h"
#include "world/motion/Collision.h"
#include "world/motion/CollisionSearch.h"
#include "world/motion/InstanceMotion.h"
#include "world/motion/Motion.h"
#include "world/motion/MotionPlanning.h"
#include "world/motion/MotionPlanningStep.h"
#include "world/motion/Movement.h"
#include "world/motion/Path.h"

#include <algorithm>
#include <cmath>

namespace
{
void Result(VMValue* result, double v)
{
    VMValue_SetReal(result, v);
}

double IdOf(const CInstance* inst)
{
    return inst != nullptr ? inst->i_id : SELECTOR_NOONE;
}

// -1 and -2 as the ids of self and other, for the built-ins that accept them.
int SelfOtherId(int selector, const CInstance* self, const CInstance* other)
{
    if (selector == SELECTOR_SELF) return self != nullptr ? self->i_id : SELECTOR_NOONE;
    if (selector == SELECTOR_OTHER) return other != nullptr ? other->i_id : SELECTOR_NOONE;
    return selector;
}

float F(const VMValue* args, int i)
{
    return WorldArg_Float(args, i);
}
double R(const VMValue* args, int i)
{
    return WorldArg_Real(args, i);
}
int I(const VMValue* args, int i)
{
    return WorldArg_Int(args, i);
}
int T(const VMValue* args, int i)
{
    return WorldArg_Trunc(args, i);
}
bool B(const VMValue* args, int i)
{
    return WorldArg_Flag(args, i);
}

bool PathArgumentExists(int path)
{
    if (Path_Exists(path)) return true;
    ReportRuntimeError("Trying to assign to a non-existing path.");
    return false;
}

// Barycentric inside test in single precision; the edge from the second to the
// third corner is outside.
bool InTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1, qx = px - x1, qy = py - y1;
    const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
    const float pa = qx * ax + qy * ay, pb = qx * bx + qy * by;
    const float k = 1.0f / (aa * bb - ab * ab);
    const float u = (bb * pa - ab * pb) * k, w = (aa * pb - ab * pa) * k;
    return u >= 0 && w >= 0 && u + w < 1;
}

// 1 when all four corners pass, 2 when some do, 0 when none.
template <class Test> int CornerResult(float sx1, float sy1, float sx2, float sy2, Test inside)
{
    const int n =
        int(inside(sx1, sy1)) + int(inside(sx2, sy1)) + int(inside(sx2, sy2)) + int(inside(sx1, sy2));
    return n == 4 ? 1 : n > 0 ? 2 : 0;
}
} // namespace

// ---- movement and placement ---------------------------------------------------

void F_MoveRandom(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Movement_MoveRandom(self, I(args, 0), I(args, 1));
}

void F_PlaceFree(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Result(result, Command_PlaceFree(self, F(args, 0), F(args, 1)));
}

void F_PlaceEmpty(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Result(result, Command_PlaceEmpty(self, F(args, 0), F(args, 1)));
}

void F_PlaceMeeting(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    if (self == nullptr) return;
    const int selector = SelfOtherId(I(args, 2), self, other);
    Result(result, Command_PlaceMeeting(self, selector, F(args, 0), F(args, 1)));
}

void F_PlaceSnapped(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Result(result, Movement_PlaceSnapped(self, R(args, 0), R(args, 1)));
}

void F_MoveSnap(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveSnap(self, R(args, 0), R(args, 1));
}

void F_MoveTowardsPoint(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveTowardsPoint(self, F(args, 0), F(args, 1), F(args, 2));
}

void F_MoveContact(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Movement_MoveContact(self, R(args, 0));
}

void F_MoveContactSolid(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveContact(self, R(args, 0), R(args, 1), false);
}

void F_MoveContactAll(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveContact(self, R(args, 0), R(args, 1), true);
}

void F_MoveOutsideSolid(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveOutside(self, R(args, 0), R(args, 1), false);
}

void F_MoveOutsideAll(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveOutside(self, R(args, 0), R(args, 1), true);
}

void F_MoveBounce(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveBounce(self, B(args, 0), false);
}

void F_MoveBounceAll(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveBounce(self, B(args, 0), true);
}

void F_MoveWrap(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Movement_MoveWrap(self, B(args, 0), B(args, 1), R(args, 2));
}

void F_MotionSet(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr) return;
    self->SetDirection(F(args, 0));
    self->SetSpeed(F(args, 1));
}

void F_MotionAdd(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Motion_AddMotion(*self, F(args, 0), F(args, 1));
}

void F_DistanceToPoint(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Result(result, Movement_DistanceToPoint(self, F(args, 0), F(args, 1)));
}

void F_DistanceToObject(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    Result(result, self != nullptr ? Movement_DistanceToObject(self, other, T(args, 0)) : 1000000);
}

void F_PathStart(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Motion_StartPath(*self, I(args, 0), F(args, 1), 1, 0, !B(args, 3), I(args, 2));
}

void F_PathEnd(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    if (self != nullptr) Motion_StartPath(*self, -1, 0, 1, 0, true, 0);
}

// ---- motion planning ------------------------------------------------------------

void F_MpLinearStep(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr)
        Result(result, Mp_LinearStep(self, F(args, 0), F(args, 1), F(args, 2), -3, B(args, 3)));
}

void F_MpLinearPath(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const int path = I(args, 0);
    if (self == nullptr || !PathArgumentExists(path)) return;
    Result(result, Mp_LinearPath(self, path, F(args, 1), F(args, 2), F(args, 3), -3, B(args, 4)));
}

void F_MpLinearStepObject(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr)
        Result(result, Mp_LinearStep(self, F(args, 0), F(args, 1), F(args, 2), I(args, 3), false));
}

void F_MpLinearPathObject(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const int path = I(args, 0);
    if (self == nullptr || !PathArgumentExists(path)) return;
    Result(result, Mp_LinearPath(self, path, F(args, 1), F(args, 2), F(args, 3), I(args, 4), false));
}

void F_MpPotentialSettings(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Mp_PotentialSettings(R(args, 0), R(args, 1), R(args, 2), B(args, 3));
}

void F_MpPotentialStep(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr)
        Result(result, Mp_PotentialStep(self, F(args, 0), F(args, 1), F(args, 2), -3, B(args, 3)));
}

void F_MpPotentialPath(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const int path = I(args, 0);
    if (self == nullptr || !PathArgumentExists(path)) return;
    Result(result,
           Mp_PotentialPath(self, path, F(args, 1), F(args, 2), F(args, 3), F(args, 4), -3, B(args, 5)));
}

void F_MpPotentialStepObject(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr)
        Result(result, Mp_PotentialStep(self, F(args, 0), F(args, 1), F(args, 2), I(args, 3), false));
}

void F_MpPotentialPathObject(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const int path = I(args, 0);
    if (self == nullptr || !PathArgumentExists(path)) return;
    Result(result,
           Mp_PotentialPath(self, path, F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), false));
}

void F_MpGridCreate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, MpGrid_Create(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5)));
}

void F_MpGridDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_Destroy(I(args, 0));
}

void F_MpGridClearAll(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_ClearAll(I(args, 0));
}

void F_MpGridClearCell(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_ClearCell(I(args, 0), I(args, 1), I(args, 2));
}

void F_MpGridClearRectangle(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_ClearRectangle(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4));
}

void F_MpGridAddCell(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_AddCell(I(args, 0), I(args, 1), I(args, 2));
}

void F_MpGridGetCell(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, MpGrid_GetCell(I(args, 0), I(args, 1), I(args, 2)));
}

void F_MpGridAddRectangle(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_AddRectangle(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4));
}

void F_MpGridAddInstances(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    MpGrid_AddInstances(I(args, 0), self, other, I(args, 1), B(args, 2));
}

void F_MpGridPath(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int path = I(args, 1);
    if (!PathArgumentExists(path)) return;
    Result(result,
           MpGrid_FindPath(I(args, 0), path, I(args, 2), I(args, 3), I(args, 4), I(args, 5), B(args, 6)));
}

void F_MpGridDraw(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_Draw(I(args, 0));
}

void F_MpGridToDsGrid(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_ToDsGrid(I(args, 0), I(args, 1));
}

// ---- collision queries ------------------------------------------------------------

void F_CollisionPoint(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    Result(result,
           IdOf(Command_CollisionPoint(self, F(args, 0), F(args, 1), I(args, 2), B(args, 3), B(args, 4))));
}

void F_CollisionRectangle(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    Result(result, IdOf(Command_CollisionRectangle(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                                   I(args, 4), B(args, 5), B(args, 6))));
}

void F_CollisionCircle(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    Result(result, IdOf(Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, I(args, 3), B(args, 4),
                                                 B(args, 5))));
}

void F_CollisionEllipse(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    Result(result, IdOf(Command_CollisionEllipse(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                                 I(args, 4), B(args, 5), B(args, 6))));
}

void F_CollisionLine(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    Result(result, IdOf(Command_CollisionLine(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                              I(args, 4), B(args, 5), B(args, 6))));
}

void F_InstancePosition(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, IdOf(Command_InstancePosition(F(args, 0), F(args, 1), T(args, 2))));
}

void F_InstancePlace(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    Result(result, IdOf(Command_InstancePlace(self, F(args, 0), F(args, 1), T(args, 2))));
}

void F_PositionEmpty(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, !Command_PositionMeeting(F(args, 0), F(args, 1), -3));
}

void F_PositionMeeting(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    const int selector = SelfOtherId(T(args, 2), self, other);
    Result(result, Command_PositionMeeting(F(args, 0), F(args, 1), selector));
}

// ---- saved games, transitions, sleep ----------------------------------------------

// Saved games are not kept yet: each answers -1 as it does after a save or a
// queued load.
void F_GameLoad(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Result(result, -1);
}

void F_GameSave(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Result(result, -1);
}

void F_GameSaveBuffer(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Result(result, -1);
}

void F_GameLoadBuffer(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    Result(result, -1);
}

// The renderer keeps the transition table; until then a kind is stored when it
// is in range and only the built-in kinds exist.
void F_TransitionDefine(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int kind = I(args, 0);
    Result(result, kind >= 1 && kind <= 999999);
}

void F_TransitionExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int kind = I(args, 0);
    Result(result, kind >= 1 && kind <= 21);
}

void F_Sleep(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    PreciseSleep(Math_RoundInt64(R(args, 0) * 1000));
}

// ---- geometry -----------------------------------------------------------------------

void F_PointInRectangle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const float px = F(args, 0), py = F(args, 1), x1 = F(args, 2), y1 = F(args, 3), x2 = F(args, 4),
                y2 = F(args, 5);
    Result(result, x1 <= px && px <= x2 && y1 <= py && py <= y2);
}

void F_PointInTriangle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, InTriangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                              F(args, 6), F(args, 7)));
}

void F_PointInCircle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const float dx = F(args, 0) - F(args, 2), dy = F(args, 1) - F(args, 3);
    Result(result, std::sqrt(dx * dx + dy * dy) <= F(args, 4));
}

void F_RectangleInRectangle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const float dx1 = F(args, 4), dy1 = F(args, 5), dx2 = F(args, 6), dy2 = F(args, 7);
    Result(result,
           CornerResult(F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                        [=](float x, float y) { return dx1 <= x && x <= dx2 && dy1 <= y && y <= dy2; }));
}

void F_RectangleInTriangle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const float x1 = F(args, 4), y1 = F(args, 5), x2 = F(args, 6), y2 = F(args, 7), x3 = F(args, 8),
                y3 = F(args, 9);
    Result(result, CornerResult(F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                [=](float x, float y) { return InTriangle(x, y, x1, y1, x2, y2, x3, y3); }));
}

void F_RectangleInCircle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const float sx1 = F(args, 0), sy1 = F(args, 1), sx2 = F(args, 2), sy2 = F(args, 3);
    const float cx = F(args, 4), cy = F(args, 5), r = F(args, 6);
    const float r2 = r * r;
    auto within = [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2; };
    const float nx = std::clamp(cx, std::min(sx1, sx2), std::max(sx1, sx2));
    const float ny = std::clamp(cy, std::min(sy1, sy2), std::max(sy1, sy2));
    if (!within(nx, ny))
    {
        Result(result, 0);
        return;
    }
    Result(result, CornerResult(sx1, sy1, sx2, sy2, within) == 1 ? 1 : 2);
}
