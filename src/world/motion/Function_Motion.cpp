// Movement, path, motion-planning and collision built-ins: the first rows of the game module.
#include "world/motion/Function_Motion.h"

#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"
#include "world/Instance.h"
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
#include <iterator>

namespace
{
// Stores a number in the script's result slot as a real. Each built-in here that returns a value
// comes through this helper, so flags, counts and instance ids all reach the script as doubles.
void Result(VMValue* result, double v)
{
    VMValue_SetReal(result, v);
}

// Turns a search result into a script value. Null means nothing was found and becomes
// SELECTOR_NOONE, so the collision queries can wrap their search directly without testing the
// pointer first.
double IdOf(const CInstance* inst)
{
    return inst != nullptr ? inst->i_id : SELECTOR_NOONE;
}

// -1 and -2 as the ids of self and other, for the built-ins that accept them.
int SelfOtherId(int selector, const CInstance* self, const CInstance* other)
{
    // An absent self or other becomes SELECTOR_NOONE instead of staying -1 or -2, so the routine
    // that receives the id never has to resolve those two selectors itself.
    if (selector == SELECTOR_SELF) return self != nullptr ? self->i_id : SELECTOR_NOONE;
    if (selector == SELECTOR_OTHER) return other != nullptr ? other->i_id : SELECTOR_NOONE;
    // Other values, whether ids, object indexes or further selectors, pass through unchanged and
    // are left to the routine called.
    return selector;
}

// Guards the planners that write into a path. On a missing path it reports the error and returns
// false, and the callers then leave before planning anything, with their result slot unwritten.
bool PathArgumentExists(int path)
{
    if (Path_Exists(path)) return true;
    ReportRuntimeError("Trying to assign to a non-existing path.");
    return false;
}

// ---- movement and placement ---------------------------------------------------

void F_MoveRandom(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Movement_MoveRandom(self, Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

void F_PlaceFree(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // Without a self instance nothing is computed and the result slot keeps what the caller put
    // there. The other instance-bound built-ins below follow the same rule, except
    // distance_to_object, which has a fallback value.
    if (self != nullptr)
        Result(result, Command_PlaceFree(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1)));
}

void F_PlaceEmpty(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr)
        Result(result, Command_PlaceEmpty(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1)));
}

void F_PlaceMeeting(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    if (self == nullptr) return;
    // The script passes x, y, object, while the command takes the object first. The selector is
    // resolved here because the command receives self but not other, and so could not work out -2.
    const int selector = SelfOtherId(Arg_ReadRoundInt32(args, 2), self, other);
    Result(result, Command_PlaceMeeting(self, selector, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1)));
}

void F_PlaceSnapped(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // Coordinates are read as doubles here, unlike the single-precision reads of the place tests
    // above.
    if (self != nullptr)
        Result(result, Movement_PlaceSnapped(self, Arg_ReadReal(args, 0), Arg_ReadReal(args, 1)));
}

void F_MoveSnap(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveSnap(self, Arg_ReadReal(args, 0), Arg_ReadReal(args, 1));
}

void F_MoveTowardsPoint(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr)
        Command_MoveTowardsPoint(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                 Arg_ReadFloat(args, 2));
}

void F_MoveContact(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // This one-argument form has a routine of its own and does not share Command_MoveContact with
    // the two variants below.
    if (self != nullptr) Movement_MoveContact(self, Arg_ReadReal(args, 0));
}

void F_MoveContactSolid(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // The closing false is the only difference from move_contact_all, which passes true; both read
    // the same two arguments in the same order.
    if (self != nullptr) Command_MoveContact(self, Arg_ReadReal(args, 0), Arg_ReadReal(args, 1), false);
}

void F_MoveContactAll(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveContact(self, Arg_ReadReal(args, 0), Arg_ReadReal(args, 1), true);
}

void F_MoveOutsideSolid(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // As with the contact pair, one command serves both variants and the last argument selects
    // between them.
    if (self != nullptr) Command_MoveOutside(self, Arg_ReadReal(args, 0), Arg_ReadReal(args, 1), false);
}

void F_MoveOutsideAll(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveOutside(self, Arg_ReadReal(args, 0), Arg_ReadReal(args, 1), true);
}

// Registered under two names, move_bounce and move_bounce_solid, so a change here alters both
// script functions.
void F_MoveBounce(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveBounce(self, Arg_ReadFlag(args, 0), false);
}

void F_MoveBounceAll(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Command_MoveBounce(self, Arg_ReadFlag(args, 0), true);
}

void F_MoveWrap(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // The first two arguments are flags and the third is a real number, so the reader used has to
    // match each position.
    if (self != nullptr)
        Movement_MoveWrap(self, Arg_ReadFlag(args, 0), Arg_ReadFlag(args, 1), Arg_ReadReal(args, 2));
}

void F_MotionSet(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self == nullptr) return;
    // Rebuilds hspeed and vspeed from the new direction and the speed the instance still has.
    self->SetDirection(Arg_ReadFloat(args, 0));
    // SetSpeed returns at once when the speed is unchanged, which works because the line above has
    // already refreshed the components. From rest, direction 90 and speed 4 first give components
    // of 0, then hspeed 0 and vspeed -4, since y grows downwards.
    self->SetSpeed(Arg_ReadFloat(args, 1));
}

// Adds a vector to the current motion, then derives direction and speed from the sum. With hspeed
// 3 and vspeed 0, adding length 4 at direction 90 gives vspeed -4, hence speed 5 and a direction
// of about 53.13.
void F_MotionAdd(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr) Motion_AddMotion(*self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1));
}

void F_DistanceToPoint(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    if (self != nullptr)
        Result(result, Movement_DistanceToPoint(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1)));
}

void F_DistanceToObject(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    // A missing self answers 1000000, a large distance, so a script comparing against a range sees
    // the object as far away. The selector is not passed through SelfOtherId; other is handed over
    // with it instead.
    Result(result,
           self != nullptr ? Movement_DistanceToObject(self, other, Arg_ReadInt32(args, 0)) : 1000000);
}

void F_PathStart(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    // Scale is fixed at 1 and orientation at 0. The script's fourth argument means absolute, so it
    // is inverted for the relative parameter, and the end action moves from third place to last.
    // No path check is needed: Motion_StartPath resets the path index to -1 when the path is
    // missing or has no length. A negative speed starts at the path's far end.
    if (self != nullptr)
        Motion_StartPath(*self, Arg_ReadRoundInt32(args, 0), Arg_ReadFloat(args, 1), 1, 0,
                         !Arg_ReadFlag(args, 3), Arg_ReadRoundInt32(args, 2));
}

void F_PathEnd(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    // Path -1 makes Motion_StartPath store the index and return, so the remaining arguments are
    // unused and the instance keeps its position, path speed and path position.
    if (self != nullptr) Motion_StartPath(*self, -1, 0, 1, 0, true, 0);
}

// ---- motion planning ------------------------------------------------------------

void F_MpLinearStep(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // The plain and the object variants share one planner. This one fixes the selector at -3 and
    // lets the script set the flag; the object variant takes the selector from the script and
    // fixes the flag at false.
    if (self != nullptr)
        Result(result, Mp_LinearStep(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                     Arg_ReadFloat(args, 2), -3, Arg_ReadFlag(args, 3)));
}

void F_MpLinearPath(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const int path = Arg_ReadRoundInt32(args, 0);
    // Self is tested first, so a call without an instance returns quietly and does not report a
    // missing path.
    if (self == nullptr || !PathArgumentExists(path)) return;
    Result(result, Mp_LinearPath(self, path, Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                                 Arg_ReadFloat(args, 3), -3, Arg_ReadFlag(args, 4)));
}

void F_MpLinearStepObject(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // The fourth argument is an object selector here, where mp_linear_step reads a flag in the
    // same position.
    if (self != nullptr)
        Result(result, Mp_LinearStep(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                     Arg_ReadFloat(args, 2), Arg_ReadRoundInt32(args, 3), false));
}

void F_MpLinearPathObject(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const int path = Arg_ReadRoundInt32(args, 0);
    if (self == nullptr || !PathArgumentExists(path)) return;
    // The path id comes first in the script call, so the goal and step arguments sit one place
    // later than in the step variant.
    Result(result, Mp_LinearPath(self, path, Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                                 Arg_ReadFloat(args, 3), Arg_ReadRoundInt32(args, 4), false));
}

void F_MpPotentialSettings(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // No instance is passed on, so these settings are not given per caller. They are three reals
    // followed by a flag.
    Mp_PotentialSettings(Arg_ReadReal(args, 0), Arg_ReadReal(args, 1), Arg_ReadReal(args, 2),
                         Arg_ReadFlag(args, 3));
}

void F_MpPotentialStep(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // Takes its arguments in the same layout as mp_linear_step, only with the potential planner
    // behind it.
    if (self != nullptr)
        Result(result, Mp_PotentialStep(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                        Arg_ReadFloat(args, 2), -3, Arg_ReadFlag(args, 3)));
}

void F_MpPotentialPath(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const int path = Arg_ReadRoundInt32(args, 0);
    if (self == nullptr || !PathArgumentExists(path)) return;
    // Has one number more than the linear path version, at index 4, which pushes the flag to index
    // 5. The row's argument count of 6 has to agree with that.
    Result(result,
           Mp_PotentialPath(self, path, Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                            Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4), -3, Arg_ReadFlag(args, 5)));
}

void F_MpPotentialStepObject(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // Passing false for the flag leaves the script's selector as the only choice of obstacles made
    // here.
    if (self != nullptr)
        Result(result, Mp_PotentialStep(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                        Arg_ReadFloat(args, 2), Arg_ReadRoundInt32(args, 3), false));
}

void F_MpPotentialPathObject(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    const int path = Arg_ReadRoundInt32(args, 0);
    if (self == nullptr || !PathArgumentExists(path)) return;
    // Index 5 holds the selector here and the flag in mp_potential_path; the first five arguments
    // are the same.
    Result(result, Mp_PotentialPath(self, path, Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2),
                                    Arg_ReadFloat(args, 3), Arg_ReadFloat(args, 4),
                                    Arg_ReadRoundInt32(args, 5), false));
}

void F_MpGridCreate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The grid built-ins read ids, cells and sizes with the rounding reader, so fractional script
    // numbers become whole before they reach the grid. The returned value is the id that the other
    // grid calls take as their first argument.
    Result(result, MpGrid_Create(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                                 Arg_ReadRoundInt32(args, 2), Arg_ReadRoundInt32(args, 3),
                                 Arg_ReadRoundInt32(args, 4), Arg_ReadRoundInt32(args, 5)));
}

void F_MpGridDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Grid calls work on the grid named by the id and need no self, so they also run when there is
    // no current instance.
    MpGrid_Destroy(Arg_ReadRoundInt32(args, 0));
}

void F_MpGridClearAll(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_ClearAll(Arg_ReadRoundInt32(args, 0));
}

void F_MpGridClearCell(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_ClearCell(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2));
}

void F_MpGridClearRectangle(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The grid id is followed by four integers, the same layout as mp_grid_add_rectangle, so the
    // two calls can be paired with identical arguments.
    MpGrid_ClearRectangle(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                          Arg_ReadRoundInt32(args, 2), Arg_ReadRoundInt32(args, 3),
                          Arg_ReadRoundInt32(args, 4));
}

void F_MpGridAddCell(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_AddCell(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2));
}

void F_MpGridGetCell(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, MpGrid_GetCell(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1),
                                  Arg_ReadRoundInt32(args, 2)));
}

void F_MpGridAddRectangle(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_AddRectangle(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1), Arg_ReadRoundInt32(args, 2),
                        Arg_ReadRoundInt32(args, 3), Arg_ReadRoundInt32(args, 4));
}

void F_MpGridAddInstances(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    // Unlike the other grid calls, this one forwards self and other, even when they are null,
    // because the selector is passed on raw and -1 or -2 still has to be resolved against them.
    MpGrid_AddInstances(Arg_ReadRoundInt32(args, 0), self, other, Arg_ReadRoundInt32(args, 1),
                        Arg_ReadFlag(args, 2));
}

void F_MpGridPath(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const int path = Arg_ReadRoundInt32(args, 1);
    // The path is the second argument here, after the grid. Only the path is checked at this
    // point; the grid id goes to the search as given.
    if (!PathArgumentExists(path)) return;
    Result(result, MpGrid_FindPath(Arg_ReadRoundInt32(args, 0), path, Arg_ReadRoundInt32(args, 2),
                                   Arg_ReadRoundInt32(args, 3), Arg_ReadRoundInt32(args, 4),
                                   Arg_ReadRoundInt32(args, 5), Arg_ReadFlag(args, 6)));
}

void F_MpGridDraw(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    MpGrid_Draw(Arg_ReadRoundInt32(args, 0));
}

void F_MpGridToDsGrid(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Takes two ids of different kinds, the planning grid first and the data structure grid
    // second.
    MpGrid_ToDsGrid(Arg_ReadRoundInt32(args, 0), Arg_ReadRoundInt32(args, 1));
}

// ---- collision queries ------------------------------------------------------------

void F_CollisionPoint(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // Self is passed without a null test, so the search also runs when there is no current
    // instance. The object selector comes after the coordinates and is followed by two flags, an
    // order the other collision queries keep.
    Result(result, IdOf(Command_CollisionPoint(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                               Arg_ReadRoundInt32(args, 2), Arg_ReadFlag(args, 3),
                                               Arg_ReadFlag(args, 4))));
}

void F_CollisionRectangle(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // Two corner points take four places, so the selector moves to index 4 and the flags to 5 and
    // 6.
    Result(result, IdOf(Command_CollisionRectangle(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                                   Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                                                   Arg_ReadRoundInt32(args, 4), Arg_ReadFlag(args, 5),
                                                   Arg_ReadFlag(args, 6))));
}

void F_CollisionCircle(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // Each value is needed twice for the enclosing box, so it is read once into a local. A circle
    // at (100, 50) with radius 8 becomes an ellipse with corners (92, 42) and (108, 58).
    const float x = Arg_ReadFloat(args, 0), y = Arg_ReadFloat(args, 1), r = Arg_ReadFloat(args, 2);
    Result(result,
           IdOf(Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, Arg_ReadRoundInt32(args, 3),
                                         Arg_ReadFlag(args, 4), Arg_ReadFlag(args, 5))));
}

void F_CollisionEllipse(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // The script gives the bounding corners itself, so they go straight to the search that
    // collision_circle also uses.
    Result(result, IdOf(Command_CollisionEllipse(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                                 Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                                                 Arg_ReadRoundInt32(args, 4), Arg_ReadFlag(args, 5),
                                                 Arg_ReadFlag(args, 6))));
}

void F_CollisionLine(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    // The four coordinates are the two end points of the line, with the selector and flags placed
    // as for the rectangle.
    Result(result, IdOf(Command_CollisionLine(self, Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                              Arg_ReadFloat(args, 2), Arg_ReadFloat(args, 3),
                                              Arg_ReadRoundInt32(args, 4), Arg_ReadFlag(args, 5),
                                              Arg_ReadFlag(args, 6))));
}

// The module's first rows, in the module's order: the order fixes the function indexes.
const BuiltinRow MotionRows[] = {
    {"move_random", F_MoveRandom, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact", F_MoveContact, 1},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_bounce", F_MoveBounce, 1},
    {"move_bounce_solid", F_MoveBounce, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    {"mp_linear_step", F_MpLinearStep, 4},
    {"mp_linear_path", F_MpLinearPath, 5},
    {"mp_linear_step_object", F_MpLinearStepObject, 4},
    {"mp_linear_path_object", F_MpLinearPathObject, 5},
    {"mp_potential_settings", F_MpPotentialSettings, 4},
    {"mp_potential_step", F_MpPotentialStep, 4},
    {"mp_potential_path", F_MpPotentialPath, 6},
    {"mp_potential_step_object", F_MpPotentialStepObject, 4},
    {"mp_potential_path_object", F_MpPotentialPathObject, 6},
    {"mp_grid_create", F_MpGridCreate, 6},
    {"mp_grid_destroy", F_MpGridDestroy, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
    {"mp_grid_add_cell", F_MpGridAddCell, 3},
    {"mp_grid_get_cell", F_MpGridGetCell, 3},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3},
    {"mp_grid_path", F_MpGridPath, 7},
    {"mp_grid_draw", F_MpGridDraw, 1},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2},
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_line", F_CollisionLine, 7},
};
// Stops the build when a row is added or dropped without updating the count. It cannot notice two
// swapped rows, which would silently exchange their function indexes.
static_assert(std::size(MotionRows) == 48);
} // namespace

// Hands over the whole table in one call. It must run before the game module's other rows are
// registered, since each index follows from registration order and a later call would shift them
// all.
void InitMotionFunctions()
{
    BuiltinFunction_RegisterRows(MotionRows);
}
