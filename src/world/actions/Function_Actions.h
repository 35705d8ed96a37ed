// The drag-and-drop action module: the 136 "action_" built-ins that visual-editor games compile
// into calls. Its rows live in two files: motion, paths, instances, sprites, sounds, rooms,
// alarms, timelines, questions and code in world/actions/Function_Actions.cpp (registered first by
// InitActionControlRows), and game, resources, score, drawing, particles, CD audio, cursor and
// web page in world/actions/Function_ActionsGame.cpp, whose `InitActionFunctions` resets the action
// particle state, registers the first file's rows and then its own.
//
// Decisions:
// - Arguments are read as stored, without kind checks. A text argument that holds no text
//   reads as null: captions then count as empty, file names and directions as missing.
// - The relative flag adds in double precision and the sum is narrowed to single precision
//   where the instance keeps single precision.
// - A failure the action defers to a built-in (a missing sprite in action_set_sprite) stops the
//   action after the built-in's message.
// - Particle slot numbers outside 0..15 make the action do nothing.
// - Captions with the score or lives are cut at 1023 bytes.
// - The actions call drawing, the window, the resource tables, the question dialog, the
//   high-score table, particles and effects directly.
#pragma once

// The first 64 rows of the module.
void InitActionControlRows();
