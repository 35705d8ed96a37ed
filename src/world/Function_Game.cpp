// Built-ins of the game module: instances, activation, room and game requests.
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "world/Instance.h"
#include "world/InstanceCommands.h"
#include "world/Room.h"
#include "world/WorldArgs.h"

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
} // namespace

// The order fixes the function indexes; the motion and collision built-ins of
// this module take their places between these rows.
void InitGameFunctions()
{
    BuiltinFunction_Register("instance_find", F_InstanceFind, 2);
    BuiltinFunction_Register("instance_exists", F_InstanceExists, 1);
    BuiltinFunction_Register("instance_number", F_InstanceNumber, 1);
    BuiltinFunction_Register("instance_nearest", F_InstanceNearest, 3);
    BuiltinFunction_Register("instance_furthest", F_InstanceFurthest, 3);
    BuiltinFunction_Register("instance_create", F_InstanceCreate, 3);
    BuiltinFunction_Register("instance_copy", F_InstanceCopy, 1);
    BuiltinFunction_Register("instance_change", F_InstanceChange, 2);
    BuiltinFunction_Register("instance_destroy", F_InstanceDestroy, 0);
    BuiltinFunction_Register("instance_sprite", F_InstanceSprite, 1);
    BuiltinFunction_Register("position_destroy", F_PositionDestroy, 2);
    BuiltinFunction_Register("position_change", F_PositionChange, 4);
    BuiltinFunction_Register("instance_deactivate_all", F_InstanceDeactivateAll, 1);
    BuiltinFunction_Register("instance_deactivate_object", F_InstanceDeactivateObject, 1);
    BuiltinFunction_Register("instance_deactivate_region", F_InstanceDeactivateRegion, 6);
    BuiltinFunction_Register("instance_activate_all", F_InstanceActivateAll, 0);
    BuiltinFunction_Register("instance_activate_object", F_InstanceActivateObject, 1);
    BuiltinFunction_Register("instance_activate_region", F_InstanceActivateRegion, 5);
    BuiltinFunction_Register("room_goto", F_RoomGoto, 1);
    BuiltinFunction_Register("room_goto_previous", F_RoomGotoPrevious, 0);
    BuiltinFunction_Register("room_goto_next", F_RoomGotoNext, 0);
    BuiltinFunction_Register("room_previous", F_RoomPrevious, 1);
    BuiltinFunction_Register("room_next", F_RoomNext, 1);
    BuiltinFunction_Register("room_restart", F_RoomRestart, 0);
    BuiltinFunction_Register("game_end", F_GameEnd, 0);
    BuiltinFunction_Register("game_restart", F_GameRestart, 0);
}
