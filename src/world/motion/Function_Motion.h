// The movement, path, motion-planning and collision rows of the game module, registered by
// InitGameFunctions before the module's other rows.
//
// The game module's 91 built-ins live in two files, each with its own rows: the first 48
// (movement, paths, planning, collision) in world/motion/Function_Motion.cpp, the other 43
// (instance and position queries, instances, rooms, saved games, geometry) in
// world/Function_Game.cpp, whose `InitGameFunctions` registers the motion rows first and then
// its own.
#pragma once

void InitMotionFunctions();
