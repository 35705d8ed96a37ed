// Room transition settings that scripts can still see. No transition is ever drawn: room
// changes go straight to the new room. What is kept is the step count, the answer to
// "does this kind exist" and the table of script-defined kinds. Main thread only.
//
// Decisions: custom kinds are kept for kinds 1 to 999999 only; the table grows in steps of
// 1000 entries past the kind asked for. Asking whether a kind exists never consults the
// custom table (only the 21 built-in kinds exist).
#pragma once

#include <string>

// 80 at start; never below 1 after a set.
int GR_Transition_Get_Steps();
void GR_Transition_Set_Steps(int steps);
bool GR_Transition_Exists(int kind);
// Records the function of that name for the kind; the answer is whether the name was found.
bool GR_Transition_Define(int kind, const char* name);
// The function index recorded for a kind, -1 when none (name through *name when not null).
int GR_Transition_Get_Defined(int kind, std::string* name);
