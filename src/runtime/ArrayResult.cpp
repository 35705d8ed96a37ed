#include "runtime/ArrayResult.h"

void MakeRealArrayResult(VMValue* result, int n, const double* values)
{
    VMValue_Free(result);
    *result = {};
    result->kind = VALUE_ARRAY;
    result->arr = ValueArray_Create(result);
    // The last element first, so the row is grown once.
    for (int i = n - 1; i >= 0; --i)
    {
        VMValue element{};
        VMValue_SetReal(&element, values[i]);
        ValueArray_SetElement(result, &element, i);
    }
}
