#include "runtime/ArrayResult.h"

#include <gtest/gtest.h>

// The result drops what it held and owns a new one-row array of exactly the given reals.
TEST(ArrayResult, ReplacesTheResultWithAnOwnedRowOfReals)
{
    VMValue result{};
    VMValue_SetString(&result, "held before");
    const double values[] = {0.125, -2, 1e300};
    MakeRealArrayResult(&result, 3, values);
    ASSERT_EQ(result.kind & VALUE_KIND_MASK, VALUE_ARRAY);
    ASSERT_NE(result.arr, nullptr);
    EXPECT_EQ(result.arr->refCount, 1);
    EXPECT_EQ(result.arr->owner, &result);
    ASSERT_EQ(result.arr->rowCount, 1);
    ASSERT_EQ(result.arr->rows[0].length, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(result.arr->rows[0].elements[i].kind & VALUE_KIND_MASK, VALUE_REAL);
        EXPECT_EQ(result.arr->rows[0].elements[i].real, values[i]);
    }
    VMValue_Free(&result);
}
