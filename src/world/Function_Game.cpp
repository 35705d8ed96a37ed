// Built-ins of the game module after its motion rows: instance and position queries, instances,
// activation, room and game requests, saved games, transitions, sleep and geometry tests; and the
// registration of the whole module.
#include "host/Clock.h"
#include "render/Transition.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"
#include "world/Instance.h"
#include "world/InstanceCommands.h"
#include "world/Room.h"
#include "world/SavedGame.h"
#include "world/motion/CollisionSearch.h"
#include "world/motion/Function_Motion.h"

#include <algorithm>
#include <iterator>

namespace
{
// Gives scripts the instance, room, saved game and geometry functions. The routines mostly convert
// arguments, hand them to a command of the world, and store the answer as a real; an instance is
// returned as its id, with SELECTOR_NOONE for null. The geometry tests are worked out here from
// their arguments alone, in single precision, sharing InTriangle and CornerResult. Scripts reach
// the routines through the row table, which InitGameFunctions registers after the motion rows.
int IdOf(const CInstance* inst)
{
    return inst ? inst->i_id : SELECTOR_NOONE;
}

// -1 and -2 as the ids of self and other, for the built-ins that accept them.
int SelfOtherId(int selector, const CInstance* self, const CInstance* other)
{
    // A missing instance becomes SELECTOR_NOONE, so the command that follows does not receive a
    // self or other selector it has no instance for.
    if (selector == SELECTOR_SELF) return self != nullptr ? self->i_id : SELECTOR_NOONE;
    if (selector == SELECTOR_OTHER) return other != nullptr ? other->i_id : SELECTOR_NOONE;
    // Anything else, such as an object index or an instance id, passes through unchanged.
    return selector;
}

// Barycentric inside test in single precision; the edge from the second to the
// third corner is outside.
bool InTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    // Both edges and the point are taken relative to the first corner, which makes that corner the
    // origin of the weights below.
    const float ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1, qx = px - x1, qy = py - y1;
    const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
    const float pa = qx * ax + qy * ay, pb = qx * bx + qy * by;
    // The divisor is zero when the triangle has no area. The weights then become infinite or NaN,
    // and the test at the end answers false, so no separate check is needed.
    const float k = 1.0f / (aa * bb - ab * ab);
    // The share of each edge needed to reach the point. With corners 0,0 and 4,0 and 0,4, the
    // point 1,1 gives 64/256 = 0.25 for both.
    const float u = (bb * pa - ab * pb) * k, w = (aa * pb - ab * pa) * k;
    // The point 2,2 in that triangle gives 0.5 and 0.5; their sum of 1 puts it on the far edge and
    // so outside. The two edges at the first corner count as inside, and the corners may run in
    // either direction.
    return u >= 0 && w >= 0 && u + w < 1;
}

// 1 when all four corners pass, 2 when some do, 0 when none.
template <class Test> int CornerResult(float sx1, float sy1, float sx2, float sy2, Test inside)
{
    // Only the corners are looked at, so an overlap that contains none of them counts as 0.
    // F_RectangleInCircle finds such overlaps with a test of its own.
    const int n =
        int(inside(sx1, sy1)) + int(inside(sx2, sy1)) + int(inside(sx2, sy2)) + int(inside(sx1, sy2));
    return n == 4 ? 1 : n > 0 ? 2 : 0;
}

// Takes bools and ints as well, which widen to a double: true is stored as 1 and false as 0.
void Result(VMValue* result, double v)
{
    VMValue_SetReal(result, v);
}

void F_InstanceFind(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, Command_InstanceFind(Arg_ReadInt32(args, 0), Arg_ReadInt32(args, 1)));
}

void F_InstanceExists(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    Result(result, Command_InstanceExists(self, other, Arg_ReadInt32(args, 0)) ? 1 : 0);
}

void F_InstanceNumber(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    int selector = Arg_ReadRoundInt32(args, 0);
    // Handled here because Command_InstanceNumber is given neither self nor other and could not
    // tell which instance is meant.
    if (selector == SELECTOR_SELF || selector == SELECTOR_OTHER)
    {
        CInstance* inst = selector == SELECTOR_SELF ? self : other;
        // The count is at most 1, and 0 when the instance is missing or no longer valid.
        Result(result, (inst && inst->IsValid()) ? 1 : 0);
        return;
    }
    Result(result, Command_InstanceNumber(selector));
}

void F_InstanceNearest(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // When no instance is found the null becomes SELECTOR_NOONE through IdOf, so scripts can test
    // for it.
    Result(result, IdOf(Command_InstanceNearest(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                                Arg_ReadInt32(args, 2))));
}

void F_InstanceFurthest(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, IdOf(Command_InstanceFurthest(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                                 Arg_ReadInt32(args, 2))));
}

void F_InstanceCreate(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // All arguments are checked before any is converted, so a string in any place creates nothing.
    // The script gets an error report and -1.
    for (int i = 0; i < argc; ++i)
        if (VMValue_Kind(&args[i]) == VALUE_STRING)
        {
            ReportRuntimeError("instance_create( ) error: Illegal type");
            Result(result, -1);
            return;
        }
    CInstance* inst =
        Command_InstanceCreate(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), Arg_ReadInt32(args, 2));
    // Failure is -1 here, the same as for a wrong argument kind, and not the SELECTOR_NOONE that
    // the searches return.
    Result(result, inst ? inst->i_id : -1);
}

void F_InstanceCopy(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    Result(result, Command_InstanceCopy(self, Arg_ReadFlag(args, 0)));
}

void F_InstanceChange(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // Acts on the calling instance; the other instance of an event is not passed on.
    Command_InstanceChange(self, Arg_ReadInt32(args, 0), Arg_ReadFlag(args, 1));
}

void F_InstanceDestroy(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    Command_InstanceDestroy(self);
}

void F_InstanceSprite(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    Command_InstanceSetSprite(self, Arg_ReadInt32(args, 0));
}

void F_PositionDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Command_PositionDestroy(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1));
}

void F_PositionChange(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Works on a place rather than on the caller, which is why self is not handed over here or in
    // position_destroy.
    Command_PositionChange(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), Arg_ReadInt32(args, 2),
                           Arg_ReadFlag(args, 3));
}

void F_InstanceDeactivateAll(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    Command_DeactivateAll(self, Arg_ReadFlag(args, 0));
}

void F_InstanceDeactivateObject(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    // Both instances go along, unlike in the region and all variants, so that the command can make
    // sense of a selector naming self or other.
    Command_DeactivateObject(self, other, Arg_ReadRoundInt32(args, 0));
}

void F_InstanceDeactivateRegion(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    Command_DeactivateRegion(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                             Arg_ReadFloat(args, 3), Arg_ReadFlag(args, 4), Arg_ReadFlag(args, 5));
}

void F_InstanceActivateAll(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_ActivateAll();
}

void F_InstanceActivateObject(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    Command_ActivateObject(self, other, Arg_ReadRoundInt32(args, 0));
}

void F_InstanceActivateRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Command_ActivateRegion(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                           Arg_ReadFloat(args, 3), Arg_ReadFlag(args, 4));
}

void F_RoomGoto(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Command_RoomGoto(Arg_ReadRoundInt32(args, 0));
}
void F_RoomGotoPrevious(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_RoomGotoPrevious();
}
void F_RoomGotoNext(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_RoomGotoNext();
}

void F_RoomPrevious(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int room = Arg_ReadRoundInt32(args, 0);
    // The existence test comes first, so Room_Previous is asked only about a known room that is
    // not the first. Both other cases give -1.
    Result(result, (Room_Exists(room) && room != Room_First()) ? Room_Previous(room) : -1);
}

void F_RoomNext(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int room = Arg_ReadRoundInt32(args, 0);
    // The mirror image of room_previous: the last room and an unknown room give -1.
    Result(result, (Room_Exists(room) && room != Room_Last()) ? Room_Next(room) : -1);
}

void F_RoomRestart(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_RoomRestart();
}
void F_GameEnd(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_GameEnd();
}
void F_GameRestart(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_GameRestart();
}

void F_InstancePosition(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, IdOf(Command_InstancePosition(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                                 Arg_ReadInt32(args, 2))));
}

void F_InstancePlace(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // Unlike instance_position this passes self, because the search is made for the calling
    // instance and not for a bare point.
    Result(result, IdOf(Command_InstancePlace(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                              Arg_ReadInt32(args, 2))));
}

void F_PositionEmpty(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The answer is inverted: a meeting at the point gives 0 and none gives 1.
    Result(result, !Command_PositionMeeting(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), -3));
}

void F_PositionMeeting(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    // Self and other are resolved to ids first because the command receives only the point and the
    // selector.
    const int selector = SelfOtherId(Arg_ReadInt32(args, 2), self, other);
    Result(result, Command_PositionMeeting(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), selector));
}

// ---- saved games, transitions, sleep ----------------------------------------------

// Saved games are not kept yet: each answers -1 as it does after a save or a
// queued load.
// Only one argument of the named kind asks for anything; the answer is -1 either way.
bool OneArgumentOfKind(int argc, const VMValue* args, uint32_t kind)
{
    // Checked before reading, so a wrong count or kind skips the request without an error.
    return argc == 1 && VMValue_Kind(&args[0]) == kind;
}

void F_GameLoad(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The load has no say in the result, so a script cannot tell from the -1 whether anything was
    // loaded.
    if (OneArgumentOfKind(argc, args, VALUE_STRING)) SavedGame_LoadFile(Arg_ReadText(args, 0));
    Result(result, -1);
}

void F_GameSave(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (OneArgumentOfKind(argc, args, VALUE_STRING)) SavedGame_SaveFile(Arg_ReadText(args, 0));
    Result(result, -1);
}

void F_GameSaveBuffer(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The buffer variants want a real where the file variants want a string; a number of another
    // kind is ignored.
    if (OneArgumentOfKind(argc, args, VALUE_REAL)) SavedGame_SaveBuffer(Arg_ReadRoundInt32(args, 0));
    Result(result, -1);
}

void F_GameLoadBuffer(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (OneArgumentOfKind(argc, args, VALUE_REAL)) SavedGame_QueueLoad(Arg_ReadRoundInt32(args, 0));
    Result(result, -1);
}

// The renderer keeps the transition table; until then a kind is stored when it
// is in range and only the built-in kinds exist.
void F_TransitionDefine(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int kind = Arg_ReadRoundInt32(args, 0);
    Result(result, GR_Transition_Define(kind, Arg_ReadText(args, 1)));
}

void F_TransitionExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, GR_Transition_Exists(Arg_ReadRoundInt32(args, 0)));
}

void F_Sleep(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Scaling comes before rounding so that fractions count: 0.25 becomes 250, where rounding
    // first would lose it.
    PreciseSleep(Math_RoundInt64(Arg_ReadReal(args, 0) * 1000));
}

// ---- geometry -----------------------------------------------------------------------

void F_PointInRectangle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const float px = Arg_ReadFloat(args, 0), py = Arg_ReadFloat(args, 1), x1 = Arg_ReadFloat(args, 2),
                y1 = Arg_ReadFloat(args, 3), x2 = Arg_ReadFloat(args, 4), y2 = Arg_ReadFloat(args, 5);
    // All four edges belong to the rectangle. The corners must be given in rising order, because
    // with x1 above x2 no point can pass.
    Result(result, x1 <= px && px <= x2 && y1 <= py && py <= y2);
}

void F_PointInTriangle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, InTriangle(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                              Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4), Arg_ReadFloat(args, 5),
                              Arg_ReadFloat(args, 6), Arg_ReadFloat(args, 7)));
}

void F_PointInCircle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const float dx = Arg_ReadFloat(args, 0) - Arg_ReadFloat(args, 2),
                dy = Arg_ReadFloat(args, 1) - Arg_ReadFloat(args, 3);
    // A point exactly on the circle is inside. A negative radius matches nothing, as a distance is
    // at least 0.
    Result(result, std::sqrt(dx * dx + dy * dy) <= Arg_ReadFloat(args, 4));
}

void F_RectangleInRectangle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const float dx1 = Arg_ReadFloat(args, 4), dy1 = Arg_ReadFloat(args, 5), dx2 = Arg_ReadFloat(args, 6),
                dy2 = Arg_ReadFloat(args, 7);
    // The first four arguments are the rectangle being tested and the last four the one it is
    // tested against. 0,0 to 10,10 against 5,5 to 20,20 has only the corner 10,10 inside and gives
    // 2.
    Result(result,
           CornerResult(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                        Arg_ReadFloat(args, 3),
                        [=](float x, float y) { return dx1 <= x && x <= dx2 && dy1 <= y && y <= dy2; }));
}

void F_RectangleInTriangle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const float x1 = Arg_ReadFloat(args, 4), y1 = Arg_ReadFloat(args, 5), x2 = Arg_ReadFloat(args, 6),
                y2 = Arg_ReadFloat(args, 7), x3 = Arg_ReadFloat(args, 8), y3 = Arg_ReadFloat(args, 9);
    // The open edge of InTriangle applies here too. The square 0,0 to 2,2 in the triangle 0,0 and
    // 4,0 and 0,4 has its corner 2,2 on that edge, so three corners pass and the answer is 2.
    Result(result, CornerResult(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                                Arg_ReadFloat(args, 3),
                                [=](float x, float y) { return InTriangle(x, y, x1, y1, x2, y2, x3, y3); }));
}

void F_RectangleInCircle(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const float sx1 = Arg_ReadFloat(args, 0), sy1 = Arg_ReadFloat(args, 1), sx2 = Arg_ReadFloat(args, 2),
                sy2 = Arg_ReadFloat(args, 3);
    const float cx = Arg_ReadFloat(args, 4), cy = Arg_ReadFloat(args, 5), r = Arg_ReadFloat(args, 6);
    const float r2 = r * r;
    // Comparing squares gives the same boundary rule as a distance test, with the circle itself
    // included, and needs no square root.
    auto within = [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2; };
    // Finds the point of the rectangle nearest the centre. The min and max let the corners come in
    // any order and keep the bounds of std::clamp from being reversed, which is undefined.
    const float nx = std::clamp(cx, std::min(sx1, sx2), std::max(sx1, sx2));
    const float ny = std::clamp(cy, std::min(sy1, sy2), std::max(sy1, sy2));
    // If even the nearest point is out of reach, the two shapes do not touch.
    if (!within(nx, ny))
    {
        Result(result, 0);
        return;
    }
    // An overlap is certain by now, so a corner count of 0 also means 2. A circle at 5,-2 with
    // radius 3 reaches 5,0 on the rectangle 0,0 to 10,10 but holds none of its corners.
    Result(result, CornerResult(sx1, sy1, sx2, sy2, within) == 1 ? 1 : 2);
}

// The rows after the motion rows, in the module's order: the order fixes the function indexes.
const BuiltinRow GameRows[] = {
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_position", F_InstancePosition, 3},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_create", F_InstanceCreate, 3},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, 0},
    {"instance_sprite", F_InstanceSprite, 1},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
    {"transition_define", F_TransitionDefine, 2},
    {"transition_exists", F_TransitionExists, 1},
    {"sleep", F_Sleep, 1},
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};
// Stops the build when the number of rows changes, since a row added in the middle would renumber
// those after it.
static_assert(std::size(GameRows) == 43);
} // namespace

// The whole module: the motion rows first, then these.
void InitGameFunctions()
{
    // Indexes follow the order of registration, so swapping these two calls would renumber the
    // module's functions.
    InitMotionFunctions();
    BuiltinFunction_RegisterRows(GameRows);
}
