// The motion, collision, motion-planning, saved-game, transition, sleep and
// geometry built-ins of the game module. They are registered by the game
// module's registration routine in their places of its order (MotionFunctionRows
// lists every row of that order, with null routines for the rows whose routines
// live in Function_Game.cpp).
#pragma once

#include "runtime/BuiltinFunction.h"

// One entry of the registration order. Its members stand in the same sequence as in the BuiltinRow
// tables, but here the routine may be null, so code that walks the table must test it before
// registering or calling it.
struct MotionFunctionRow
{
    // The entry holds a pointer and no copy, so the text has to live as long as the table does. A
    // string literal meets this.
    const char* name;
    BuiltinRoutine routine; // null: a row of the instance and room built-ins
    // The argument count belongs to the name as well as to the routine, so it has to be kept right
    // for an entry whose routine is null too.
    int argc;
};

// The 91 rows of the game module in registration order.
constexpr int GAME_FUNCTION_ROW_COUNT = 91;
// The extern is needed because a const array at namespace scope is otherwise private to its source
// file. The fixed bound makes a surplus row a compile error, but a missing one is not noticed:
// with 90 initialisers the last entry is zero-filled, with a null name and a null routine. Such a
// gap looks like a row that lives elsewhere, except for its name.
extern const MotionFunctionRow MotionFunctionRows[GAME_FUNCTION_ROW_COUNT];

// The declarations from here on share one signature so that their addresses fit BuiltinRoutine. A
// definition with different parameters would be a separate overload, and a use of the declared one
// would then fail at link time. The answer goes out through result, and args holds argc values.
void F_MoveRandom(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_PlaceFree(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_PlaceEmpty(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_PlaceMeeting(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_PlaceSnapped(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MoveSnap(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MoveTowardsPoint(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MoveContact(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MoveContactSolid(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MoveContactAll(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MoveOutsideSolid(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MoveOutsideAll(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MoveBounce(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MoveBounceAll(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MoveWrap(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MotionSet(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MotionAdd(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DistanceToPoint(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_DistanceToObject(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// Having these routines outside an unnamed namespace lets a table in another source file name
// them. The price is that the names must be unique across the whole program.
void F_PathStart(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_PathEnd(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpLinearStep(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpLinearPath(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// The object forms are routines of their own, not overloads, because all share one parameter list.
// What tells them apart for a script is the name in the table.
void F_MpLinearStepObject(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpLinearPathObject(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpPotentialSettings(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpPotentialStep(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpPotentialPath(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpPotentialStepObject(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpPotentialPathObject(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// The grid routines have no grid type in their signatures. Whatever identifies a grid has to come
// in through args like the other values.
void F_MpGridCreate(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridDestroy(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridClearAll(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridClearCell(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridClearRectangle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridAddCell(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridGetCell(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridAddRectangle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridAddInstances(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridPath(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridDraw(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_MpGridToDsGrid(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_CollisionPoint(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_CollisionRectangle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_CollisionCircle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_CollisionEllipse(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_CollisionLine(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_InstancePosition(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_InstancePlace(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_PositionEmpty(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_PositionMeeting(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// The sequence of these declarations has no effect on registration. Load stands before save here
// and after it in the buffer pair below, while the order that counts is that of
// MotionFunctionRows.
void F_GameLoad(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_GameSave(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_GameSaveBuffer(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_GameLoadBuffer(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_TransitionDefine(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_TransitionExists(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_Sleep(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
// The yes or no style of a name does not show in the return type. These are void as well, so a
// caller in C++ has to supply a VMValue and read the answer from it.
void F_PointInRectangle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_PointInTriangle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_PointInCircle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_RectangleInRectangle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_RectangleInTriangle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
void F_RectangleInCircle(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);
