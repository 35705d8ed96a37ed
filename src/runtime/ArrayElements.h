// Element access the array built-ins give scripts over runtime/Value.h arrays: lengths, and
// reads and writes by one combined index or by row and column.
//
// Writes go into the record the array value refers to, in place, so every variable sharing
// the array sees them.
#pragma once

#include "runtime/Value.h"

#include <cstdint>

// Row 0's length; 0 for a null array or one without rows.
int32_t Array_Length1D(const ValueArray* array);
// The length of row (truncated toward zero, so -1 < row < 0 reads row 0); 0 for a null array
// and a row it does not have, NaN included.
int32_t Array_Length2D(const ValueArray* array, double row);
// The number of rows; 0 for a null array.
int32_t Array_Height2D(const ValueArray* array);

// The combined index of (i, j), or false after filling the array-index error when either part
// is outside 0..31999: computed in 64 bits, so a column cannot spill into the next row.
bool Array_CombinedIndex(const ValueArray* array, int32_t i, int32_t j, int32_t* index);

// What an element write answers: nothing, the value written, or the element it replaced.
enum class ArraySetResult
{
    None,
    NewValue,
    OldValue
};

// Writes value at index of the array arrayValue holds when indexValid, and puts into result
// (which holds the real 0) what answer asks for; the old value is answered only for a valid
// index whose element could be read.
void Array_SetElement(VMValue* result, VMValue* arrayValue, int32_t index, bool indexValid, VMValue* value,
                      ArraySetResult answer);
