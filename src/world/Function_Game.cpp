// Game, instance and motion built-ins. The instance, motion and room built-ins of
// this module come with the world; registration keeps the module's order.
#include "runtime/BuiltinFunction.h"
#include "world/RunGlobals.h"

namespace
{
// game_end(): the game stops after the current frame.
void F_GameEnd(VMValue*, CInstance*, CInstance*, int, VMValue*) { NewRoomCode = ROOM_CODE_END; }
} // namespace

void InitGameFunctions() { BuiltinFunction_Register("game_end", F_GameEnd, 0); }
