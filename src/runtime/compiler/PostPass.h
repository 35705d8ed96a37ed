// Phase 4 of compiling script text: binds var-declared names to the locals, fixes the instance
// of simple variables, folds operators over constants and marks constant case labels.
//
// Folding repeats a text (number * text) only up to 64 KiB; a longer repetition is left for the
// run, so a short source cannot make the compiler (and the string table, which keeps every
// folded text) hold gigabytes. One beyond the interpreter's 2 GiB limit is still refused while
// compiling.
#pragma once

#include "runtime/compiler/CodeNode.h"

class CCode;

bool Code_Phase4(CCode* code, CodeNode& root);
void Code_Phase4_Shutdown();
