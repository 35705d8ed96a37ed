// `Function_Quib.cpp` registers the module's built-ins ("Quib.." in the module table) and its 82
// constants (`InitQuibConstants`, right after `Code_Constant_Init` in `Runner_PreInit`).
#pragma once

// The service module: its built-ins, its constants and its per-step hooks.

// Registers the service module's built-ins (start-up, in the module order).
void InitQuibFunctions();
// Registers the module's constants; called right after the language's constants.
void InitQuibConstants();
// The number of constants InitQuibConstants registers (the platform adds none here).
constexpr int QUIB_CONSTANT_COUNT = 82;

// Once per step, right after input: the platform's step, then the pause event.
void Services_Step();
// First thing at shutdown.
void Services_End();
// The window lost activation to no window of the process: os_is_paused answers 1 for the
// next step.
void RegisterPauseEvent();
// 0 on this platform.
int GetPlatformType();

// The HTTP built-ins; the file module registers them after the JSON and zip built-ins.
void InitHttpFunctions();
