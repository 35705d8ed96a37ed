// The argument check the audio and online-service built-ins make before any work.
#pragma once

#include "runtime/Value.h"

// True when argc equals count and every argument's whole kind word (ds marks included)
// equals the expected kind, given as count further int arguments (VALUE_REAL, VALUE_STRING).
// Otherwise reports "Illegal argument count" or "Illegal argument type" (not fatal) and
// answers false.
bool CheckArguments(int argc, const VMValue* args, int count, ...);
