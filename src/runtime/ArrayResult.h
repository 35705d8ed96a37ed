// Results that are arrays of reals, shared by the built-in modules that hand back several
// numbers at once (texture rectangles, id lists, matrices).
#pragma once

#include "runtime/Value.h"

// Releases what result held and makes it a new array, owned by result, of one row holding
// the n reals of values (no rows when n is 0 or below).
void MakeRealArrayResult(VMValue* result, int n, const double* values);
