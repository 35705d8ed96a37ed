// The game-structure packet the debugger asks for once it is attached: every code unit with
// its byte code, the objects with their event handlers, the scripts, the names of built-in
// functions and variables, user variables and the data file's strings, the creation code of
// rooms and instances, and the timelines. Code ids in it are the handles of
// runtime/vm/VMDebugViews.h, and a code index is the unit's place in the packet's CODE list.
#pragma once

#include <cstdint>

class CDebugWriter;

void Debug_WriteGameStructure(CDebugWriter& w);
// The name of instance creation code k of the debug side file, or null; installed by the
// start-up, which holds the side file.
extern const char* (*Debug_InstanceCodeName)(uint32_t k);
