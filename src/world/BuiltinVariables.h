// The two registration runs of the built-in variable table. Their order fixes
// every variable's index, which byte code is patched against: never reorder.
#pragma once

// Run 1: the 84 instance and physics variables (x .. webgl_enabled).
void InitInstanceVariables();
// The 28 phy_ rows of run 1, registered by it in their place.
void InitPhysicsVariables();
// Run 2: the 116 game-wide variables (argument_relative .. application_surface),
// then the six system rows of InitOSVariables.
void InitGlobalVariables();

// Rows in each run; the table then holds 206 rows.
constexpr int INSTANCE_VARIABLE_COUNT = 84;
constexpr int GLOBAL_VARIABLE_COUNT = 116;
constexpr int OS_VARIABLE_COUNT = 6;
