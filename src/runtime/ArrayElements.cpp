/*
 * Answers array sizes and performs element writes for the array built-ins, with row and column
 * packed into one index that Array_SetElement takes along with its validity.
 */
#include "runtime/ArrayElements.h"

#include <cmath>

int32_t Array_Length1D(const ValueArray* array)
{
    return array != nullptr && array->rowCount > 0 ? array->rows[0].length : 0;
}

int32_t Array_Length2D(const ValueArray* array, double row)
{
    // Written as a negated comparison so that NaN fails it. trunc(-0.5) is -0.0, which is not
    // below 0, so it passes and reads row 0.
    if (array == nullptr || !(row < array->rowCount) || std::trunc(row) < 0) return 0;
    return array->rows[static_cast<int>(row)].length;
}

int32_t Array_Height2D(const ValueArray* array)
{
    return array != nullptr ? array->rowCount : 0;
}

bool Array_CombinedIndex(const ValueArray* array, int32_t i, int32_t j, int32_t* index)
{
    // (2, 5) gives 2 * 32000 + 5 = 64005.
    if (i >= 0 && i < ARRAY_ROW_STRIDE && j >= 0 && j < ARRAY_ROW_STRIDE)
    {
        *index = static_cast<int32_t>(static_cast<int64_t>(i) * ARRAY_ROW_STRIDE + j);
        return true;
    }
    ArrayIndexError_Fill(array, i, j);
    return false;
}

void Array_SetElement(VMValue* result, VMValue* arrayValue, int32_t index, bool indexValid, VMValue* value,
                      ArraySetResult answer)
{
    if (answer == ArraySetResult::OldValue && indexValid)
    {
        // Read before the write below replaces it, and into a temporary, so a failed read leaves
        // result as it was.
        VMValue old = {};
        if (VMValue_GetElement(&old, arrayValue, index)) *result = old;
    }
    if (indexValid) ValueArray_SetElement(arrayValue, value, index);
    if (answer == ArraySetResult::NewValue) VMValue_Copy(result, value);
}
