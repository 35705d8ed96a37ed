// Built-ins of the game module: instances, activation, room and game requests,
// and the registration of the whole module.
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "world/Instance.h"
#include "world/InstanceCommands.h"
#include "world/Room.h"
#include "world/WorldArgs.h"
#include "world/motion/Function_Motion.h"

namespace
{
int IdOf(CInstance* inst)
{
    return inst ? inst->i_id : SELECTOR_NOONE;
}

void Result(VMValue* result, double v)
{
    VMValue_SetReal(result, v);
}

void F_InstanceFind(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, Command_InstanceFind(WorldArg_Trunc(args, 0), WorldArg_Trunc(args, 1)));
}

void F_InstanceExists(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    Result(result, Command_InstanceExists(self, other, WorldArg_Trunc(args, 0)) ? 1 : 0);
}

void F_InstanceNumber(VMValue* result, CInstance* self, CInstance* other, int, VMValue* args)
{
    int selector = WorldArg_Int(args, 0);
    if (selector == SELECTOR_SELF || selector == SELECTOR_OTHER)
    {
        CInstance* inst = selector == SELECTOR_SELF ? self : other;
        Result(result, (inst && inst->IsValid()) ? 1 : 0);
        return;
    }
    Result(result, Command_InstanceNumber(selector));
}

void F_InstanceNearest(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, IdOf(Command_InstanceNearest(WorldArg_Float(args, 0), WorldArg_Float(args, 1),
                                                WorldArg_Trunc(args, 2))));
}

void F_InstanceFurthest(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    Result(result, IdOf(Command_InstanceFurthest(WorldArg_Float(args, 0), WorldArg_Float(args, 1),
                                                 WorldArg_Trunc(args, 2))));
}

void F_InstanceCreate(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    for (int i = 0; i < argc; ++i)
        if (VMValue_Kind(&args[i]) == VALUE_STRING)
        {
            ReportRuntimeError("instance_create( ) error: Illegal type");
            Result(result, -1);
            return;
        }
    CInstance* inst =
        Command_InstanceCreate(WorldArg_Float(args, 0), WorldArg_Float(args, 1), WorldArg_Trunc(args, 2));
    Result(result, inst ? inst->i_id : -1);
}

void F_InstanceCopy(VMValue* result, CInstance* self, CInstance*, int, VMValue* args)
{
    Result(result, Command_InstanceCopy(self, WorldArg_Flag(args, 0)));
}

void F_InstanceChange(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    Command_InstanceChange(self, WorldArg_Trunc(args, 0), WorldArg_Flag(args, 1));
}

void F_InstanceDestroy(VMValue*, CInstance* self, CInstance*, int, VMValue*)
{
    Command_InstanceDestroy(self);
}

void F_InstanceSprite(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    Command_InstanceSetSprite(self, WorldArg_Trunc(args, 0));
}

void F_PositionDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Command_PositionDestroy(WorldArg_Float(args, 0), WorldArg_Float(args, 1));
}

void F_PositionChange(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Command_PositionChange(WorldArg_Float(args, 0), WorldArg_Float(args, 1), WorldArg_Trunc(args, 2),
                           WorldArg_Flag(args, 3));
}

void F_InstanceDeactivateAll(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    Command_DeactivateAll(self, WorldArg_Flag(args, 0));
}

void F_InstanceDeactivateObject(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    Command_DeactivateObject(self, other, WorldArg_Int(args, 0));
}

void F_InstanceDeactivateRegion(VMValue*, CInstance* self, CInstance*, int, VMValue* args)
{
    Command_DeactivateRegion(self, WorldArg_Float(args, 0), WorldArg_Float(args, 1), WorldArg_Float(args, 2),
                             WorldArg_Float(args, 3), WorldArg_Flag(args, 4), WorldArg_Flag(args, 5));
}

void F_InstanceActivateAll(VMValue*, CInstance*, CInstance*, int, VMValue*)
{
    Command_ActivateAll();
}

void F_InstanceActivateObject(VMValue*, CInstance* self, CInstance* other, int, VMValue* args)
{
    Command_ActivateObject(self, other, WorldArg_Int(args, 0));
}

void F_InstanceActivateRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Command_ActivateRegion(WorldArg_Float(args, 0), WorldArg_Float(args, 1), WorldArg_Float(args, 2),
                           WorldArg_Float(args, 3), WorldArg_Flag(args, 4));
}

void F_RoomGoto(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    Command_RoomGoto(WorldArg_Int(args, 0));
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
    int room = WorldArg_Int(args, 0);
    Result(result, (Room_Exists(room) && room != Room_First()) ? Room_Previous(room) : -1);
}

void F_RoomNext(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    int room = WorldArg_Int(args, 0);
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
struct GameFunctionRow
{
    const char* name;
    BuiltinRoutine routine;
    int argc;
};

// The whole module in registration order: the order fixes the function indexes,
// so the motion rows of Function_Motion.cpp stand between the instance rows.
const GameFunctionRow GameFunctionRows[] = {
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
} // namespace

void InitGameFunctions()
{
    for (const GameFunctionRow& row : GameFunctionRows)
        BuiltinFunction_Register(row.name, row.routine, row.argc);
}
