// Where the subsystems the drag-and-drop actions need, and that this build does not have yet,
// will plug in: the high-score table, the question dialog, effects and the particle layer.
// Each is a pointer that starts at a routine doing nothing (queries answer "no", creations
// -1) and stays there until its subsystem is built: that subsystem then becomes a direct call
// from the actions and its pointers here go. Tests point them at recorders meanwhile.
//
// Everything the actions need that exists already (drawing, the window, the cursor, resource
// replacement, the room frame) they call directly.
//
// Coordinates arrive already made relative by the action; colours are 0xBBGGRR.
#pragma once

// ---- the high-score table ----

// Draws the table in the box.
extern void (*ActionDraw_Highscore)(int x1, int y1, int x2, int y2);
extern void (*ActionHighscore_Clear)();

// ---- the question dialog ----

// The modal question with an empty caption; true when the player answers yes.
extern bool (*ActionDialog_Question)(const char* text);

// Points every seam back at its do-nothing routine.
void ActionSeams_Reset();
