// Phase 4 of compiling script text: binds var-declared names to the locals, fixes the instance
// of simple variables, folds operators over constants and marks constant case labels.
#pragma once

#include "runtime/CodeNode.h"

class CCode;

bool Code_Phase4(CCode* code, CodeNode& root);
void Code_Phase4_Shutdown();
