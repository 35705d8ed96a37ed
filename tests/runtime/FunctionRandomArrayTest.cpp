/*
 * Runs the scripts' random, array, type-test and choose functions by name through CallBuiltin and
 * checks what they return, along with the ArrayIndexError record and captured fatal output. The
 * fixture rebuilds the function table for each test and clears the index error. MakeArray prepares
 * array arguments with predictable contents, and ExpectCovers repeats integer draws until a whole
 * range should have appeared. The draws share one generator, so tests that expect exact numbers
 * seed it first.
 */
#include "support/BuiltinCall.h"
#include "support/FatalErrorCapture.h"

#include "base/Random.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Function_Math.h"
#include "runtime/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr double kInf = std::numeric_limits<double>::infinity();

class FunctionRandomArrayTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        BuiltinFunction_FreeAll();
        Function_Math_Init();
        // The record is global and stays set after a bad index, so a test could otherwise see the
        // error of an earlier one.
        ArrayIndexError = {};
    }
    void TearDown() override
    {
        BuiltinFunction_FreeAll();
        // Seed 0 is the state the process starts with, so a test that seeded the generator does
        // not change the draws of the next one.
        Random_Seed(0);
    }
};

TEST_F(FunctionRandomArrayTest, TypeTestsCompareTheWholeKindWord)
{
    struct Case
    {
        const char* name;
        CArg arg;
        double want;
    };
    CArg array(0);
    CArg one(1);
    VMValue_SetElement(&array.Value(), &one.Value(), 0);
    // The kind is compared for equality, not by bits: a real that also carries VALUE_FLAG_LIST no
    // longer passes is_real, and an int64 does not pass is_int32.
    const Case cases[] = {
        {"is_real", 1, 1},
        {"is_real", CArg::Kind(VALUE_REAL | VALUE_FLAG_LIST), 0},
        {"is_real", "1", 0},
        {"is_string", "a", 1},
        {"is_string", CArg::Int32(1), 0},
        {"is_array", array, 1},
        {"is_array", 1, 0},
        {"is_int64", CArg::Int64(1), 1},
        {"is_int32", CArg::Int32(1), 1},
        {"is_int32", CArg::Int64(1), 0},
        {"is_undefined", CArg::Undefined(), 1},
        {"is_ptr", CArg::Kind(VALUE_PTR), 1},
        {"is_vec3", CArg::Kind(VALUE_VEC3), 1},
        {"is_vec4", CArg::Kind(VALUE_VEC3), 0},
        {"is_vec4", 1, 0},
        {"is_matrix", CArg::Kind(VALUE_MATRIX), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallBuiltin(c.name, {c.arg}).Real(), c.want) << c.name << " kind " << c.arg.KindWord();
}

// An array value with element (i, j) = 10 * i + j for each (i, j) given.
CArg MakeArray(std::initializer_list<std::pair<int, int>> elements)
{
    CArg array(0);
    for (auto [i, j] : elements)
    {
        CArg value(10 * i + j);
        // Elements have one flat index, row * ARRAY_ROW_STRIDE + column. With a stride of 32000,
        // (3, 1) is stored at 96001 with the value 31, and gaps before it count towards the row's
        // length.
        VMValue_SetElement(&array.Value(), &value.Value(), i * ARRAY_ROW_STRIDE + j);
    }
    return array;
}

TEST_F(FunctionRandomArrayTest, ArrayReadsTableOfCases)
{
    CArg a = MakeArray({{0, 4}, {1, 0}, {3, 1}}); // rows 0 (5 long), 1 (1), 2 (empty), 3 (2)
    struct Case
    {
        const char* name;
        std::vector<CArg> args;
        double want;
        bool indexError;
    };
    // A row of -0.5 selects row 0, while -1, NaN and an int32 give length 0. The flat index 32000
    // reads row 1, column 0, which holds 10. Reading from a value that is not an array gives 0
    // without an index error. Row 70000 would need the flat index 2240000000, above the signed
    // 32-bit limit of 2147483647.
    const Case cases[] = {
        {"array_length_1d", {a}, 5, false},
        {"array_length_1d", {7}, 0, false},
        {"array_height_2d", {a}, 4, false},
        {"array_height_2d", {"a"}, 0, false},
        {"array_length_2d", {a, 3}, 2, false},
        {"array_length_2d", {a, 2}, 0, false},
        {"array_length_2d", {a, 4}, 0, false},
        {"array_length_2d", {a, -0.5}, 5, false},
        {"array_length_2d", {a, -1}, 0, false},
        {"array_length_2d", {a, std::nan("")}, 0, false},
        {"array_length_2d", {a, CArg::Int32(1)}, 0, false},
        {"array_get", {a, 4}, 4, false},
        {"array_get", {a, 32000}, 10, false},
        {"array_get", {a, 5}, 0, true},
        {"array_get", {a, -1}, 0, true},
        {"array_get", {1, 0}, 0, false},
        {"array_get_2D", {a, 3, 1}, 31, false},
        {"array_get_2D", {a, 0, 32000}, 0, true}, // would alias row 1 in 32 bits
        {"array_get_2D", {a, 70000, 0}, 0, true}, // would overflow 32 bits
        {"array_get_2D", {a, -1, 0}, 0, true},
    };
    for (const Case& c : cases)
    {
        ArrayIndexError = {};
        CResult r = CallBuiltin(c.name, c.args);
        // A refused read still returns a real 0, so the error record is what tells it from a
        // stored 0.
        EXPECT_EQ(r.KindWord(), uint32_t(VALUE_REAL)) << c.name;
        EXPECT_EQ(r.Real(), c.want) << c.name;
        EXPECT_EQ(ArrayIndexError.set, c.indexError) << c.name;
    }
}

TEST_F(FunctionRandomArrayTest, CheckedTwoDimensionalIndexReportsItsParts)
{
    CArg a = MakeArray({{0, 0}, {1, 2}});
    CallBuiltin("array_get_2D", {a, 1, 32000});
    EXPECT_TRUE(ArrayIndexError.set);
    EXPECT_EQ(ArrayIndexError.row, 1);
    EXPECT_EQ(ArrayIndexError.column, 32000);
    EXPECT_EQ(ArrayIndexError.rowCount, 2);
    EXPECT_EQ(ArrayIndexError.rowLength, 3);
}

TEST_F(FunctionRandomArrayTest, SettersWriteIntoTheSharedArray)
{
    CArg a = MakeArray({{0, 2}});
    CArg b = a; // shares the record, as b = a does in a script
    CallBuiltin("array_set", {a, 0, 9});
    CResult b0 = CallBuiltin("array_get", {b, 0});
    EXPECT_EQ(b0.Real(), 9);

    CResult post = CallBuiltin("array_set_post", {a, 2, 7});
    EXPECT_EQ(post.Real(), 2);
    // The post form returns the old value. Index 5 lies past the end, so the row grows, and an
    // element that did not exist counts as a real 0 even when a string is stored.
    CResult postNew = CallBuiltin("array_set_post", {a, 5, "x"});
    EXPECT_EQ(postNew.KindWord(), uint32_t(VALUE_REAL));
    EXPECT_EQ(postNew.Real(), 0);
    CResult pre = CallBuiltin("array_set_pre", {a, 1, "y"});
    EXPECT_EQ(pre.Text(), "y");
    EXPECT_EQ(CallBuiltin("array_get", {b, 2}).Real(), 7);
    EXPECT_EQ(CallBuiltin("array_get", {b, 5}).Text(), "x");

    CResult pre2 = CallBuiltin("array_set_2D_pre", {a, 2, 1, 4});
    EXPECT_EQ(pre2.Real(), 4);
    EXPECT_EQ(CallBuiltin("array_get_2D", {b, 2, 1}).Real(), 4);
    CResult post2 = CallBuiltin("array_set_2D_post", {a, 2, 1, 6});
    EXPECT_EQ(post2.Real(), 4);
    CallBuiltin("array_set_2D", {a, 2, 0, 8});
    // Row 2 starts at flat index 2 * 32000 = 64000, so the one-index getter sees what the
    // two-index setters wrote.
    EXPECT_EQ(CallBuiltin("array_get", {b, 64000}).Real(), 8);
    EXPECT_EQ(CallBuiltin("array_get", {b, 64001}).Real(), 6);
}

TEST_F(FunctionRandomArrayTest, SettersRefuseBadIndicesAndArguments)
{
    CArg a = MakeArray({{0, 0}});
    CallBuiltin("array_set_2D", {a, 0, 32000, 1});
    EXPECT_TRUE(ArrayIndexError.set);
    CallBuiltin("array_set_2D", {a, 2147483647, 0, 1});
    CallBuiltin("array_set", {a, -1, 1});
    CResult pre = CallBuiltin("array_set_2D_pre", {a, -1, 0, 5});
    EXPECT_EQ(pre.Real(), 5);
    CallBuiltin("array_set", {7, 0, 1});
    CallBuiltin("array_set", {a, 0});
    // The array is still one row of one element, so none of the refused calls grew it.
    EXPECT_EQ(CallBuiltin("array_height_2d", {a}).Real(), 1);
    EXPECT_EQ(CallBuiltin("array_length_1d", {a}).Real(), 1);
}

TEST_F(FunctionRandomArrayTest, NonNumberIndexIsTheReadersFatalError)
{
    CArg a = MakeArray({{0, 0}});
    CFatalErrorCapture capture;
    CallBuiltin("array_get", {a, "0"});
    EXPECT_EQ(capture.Messages(), "ERROR!!! :: array_get argument 2 incorrect type expecting a Number\n");
    EXPECT_TRUE(capture.ExitCode().has_value());
}

// Every value of the draws lies in lo..hi and each of them turns up.
void ExpectCovers(const char* name, std::vector<CArg> args, int lo, int hi)
{
    std::set<double> seen;
    for (int i = 0; i < 400; ++i)
    {
        // 400 draws make a missed value practically impossible: for six values the chance is about
        // 6 * (5/6)^400, below 1e-30. A failed ASSERT leaves only this helper, not the test that
        // called it.
        double x = CallBuiltin(name, args).Real();
        ASSERT_GE(x, lo) << name;
        ASSERT_LE(x, hi) << name;
        ASSERT_EQ(x, std::floor(x)) << name;
        seen.insert(x);
    }
    EXPECT_EQ(seen.size(), size_t(hi - lo + 1)) << name;
}

TEST_F(FunctionRandomArrayTest, IntegerDrawsCoverTheirRanges)
{
    ExpectCovers("irandom", {5}, 0, 5);
    ExpectCovers("irandom", {-5}, -5, 0);
    ExpectCovers("irandom", {0}, 0, 0);
    ExpectCovers("irandom", {0.5}, 0, 0);
    ExpectCovers("irandom", {5.9}, 0, 5);
    ExpectCovers("irandom_range", {1, 3}, 1, 3);
    ExpectCovers("irandom_range", {3, 1}, 1, 3);
    // The range ends at 3, not 4, which fits a start cut to 1 plus a span of 2.5 cut to 2. In the
    // same way -2.5 to 2 is -2 plus 4.
    ExpectCovers("irandom_range", {1.5, 4}, 1, 3);
    ExpectCovers("irandom_range", {-2.5, 2}, -2, 2);
}

// The numbers below are worked out from the generator's definition (the published WELL512a
// over the seeded words), not read back from this code.
TEST_F(FunctionRandomArrayTest, SixtyThreeBitDrawTakesTheFirstOutputAsLowBits)
{
    // Seed 7 gives 0xEED8F4A1 then 0x1B355F88: bits 32 to 39 are 0x88, so 0x88EED8F4A1.
    CallBuiltin("random_set_seed", {7});
    // The bound is 2^40 - 1, so 40 bits are kept: 0x88 * 2^32 + 0xEED8F4A1 = 584115552256 +
    // 4007195809.
    EXPECT_EQ(CallBuiltin("irandom", {1099511627775.0}).Real(), 588122748065.0);
}

TEST_F(FunctionRandomArrayTest, RealDrawsAndSeeds)
{
    EXPECT_EQ(CallBuiltin("random", {0}).Real(), 0);
    for (int i = 0; i < 100; ++i)
    {
        // The fraction drawn can be 0 but not 1, so 0 is a possible result here and -10 is not.
        // random_range puts reversed bounds in order, and there the lower one can occur.
        double x = CallBuiltin("random", {-10}).Real();
        EXPECT_TRUE(x > -10 && x <= 0) << x;
        double y = CallBuiltin("random_range", {5, 2}).Real();
        EXPECT_TRUE(y >= 2 && y < 5) << y;
    }
    // Seed 5's first output is 387465348, so random(1) is 387465348 / 2^32.
    CallBuiltin("random_set_seed", {5});
    EXPECT_EQ(CallBuiltin("random", {1}).Real(), 387465348.0 / 4294967296.0);
    CallBuiltin("random_set_seed", {5});
    EXPECT_EQ(CallBuiltin("random", {1}).Real(), 387465348.0 / 4294967296.0);

    struct SeedCase
    {
        double seed;
        double reported;
    };
    // Seeds are cut to whole numbers and wrap to 32 bits: 4294967301 is 2^32 + 5 and reports 5,
    // and -1 reports 2^32 - 1. Infinities go to the ends of the range instead, and NaN to 0.
    const SeedCase seeds[] = {{-1, 4294967295.0},   {2.9, 2},  {4294967301.0, 5}, {std::nan(""), 0},
                              {kInf, 4294967295.0}, {-kInf, 0}};
    for (const SeedCase& s : seeds)
    {
        CallBuiltin("random_set_seed", {s.seed});
        EXPECT_EQ(CallBuiltin("random_get_seed", {}).Real(), s.reported) << s.seed;
    }

    double signedSeed = CallBuiltin("randomize", {}).Real();
    // randomize returns the seed as a signed number and random_get_seed as an unsigned one, so -1
    // and 4294967295 would be the same seed. The cast goes through int32_t because converting a
    // negative double straight to uint32_t is undefined.
    EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(signedSeed)),
              CallBuiltin("random_get_seed", {}).Real());
    EXPECT_GE(signedSeed, -2147483648.0);
    EXPECT_LE(signedSeed, 2147483647.0);
}

TEST_F(FunctionRandomArrayTest, OutOfDomainArgumentsGiveDefinedResults)
{
    EXPECT_EQ(CallBuiltin("irandom", {std::nan("")}).Real(), 0);
    EXPECT_EQ(CallBuiltin("irandom_range", {std::nan(""), 3}).Real(), 0);
    double huge = CallBuiltin("irandom", {1e300}).Real();
    EXPECT_TRUE(huge >= 0 && huge <= 9.3e18) << huge;
    double wide = CallBuiltin("irandom_range", {-kInf, kInf}).Real();
    EXPECT_TRUE(std::isfinite(wide)) << wide;
    // The bounds lie on either side of 2^63, about 9.223e18, where a signed 64-bit number ends.
    double top = CallBuiltin("irandom_range", {9.2e18, 9.3e18}).Real();
    EXPECT_TRUE(top >= 9.2e18 && top <= 9.3e18) << top;
}

TEST_F(FunctionRandomArrayTest, ChooseCopiesOneArgumentOfAnyKind)
{
    CallBuiltin("random_set_seed", {3});
    EXPECT_EQ(CallBuiltin("choose", {}).Real(), 0);
    double afterEmpty = CallBuiltin("random", {1}).Real();
    CallBuiltin("random_set_seed", {3});
    EXPECT_EQ(CallBuiltin("random", {1}).Real(), afterEmpty); // choose() did not draw

    EXPECT_EQ(CallBuiltin("choose", {"only"}).Text(), "only");

    // Seed 3 draws Random_Int(3) as 2, 1, 2, 1, 0, 2, 1, 0.
    CallBuiltin("random_set_seed", {3});
    std::vector<double> picks;
    for (int i = 0; i < 8; ++i)
        picks.push_back(CallBuiltin("choose", {10, 11, 12}).Real());
    // Each argument is 10 plus its index, so the drawn indices 2, 1, 2, 1, 0 show up as 12, 11,
    // 12, 11, 10.
    EXPECT_EQ(picks, (std::vector<double>{12, 11, 12, 11, 10, 12, 11, 10}));

    std::set<uint32_t> kinds;
    for (int i = 0; i < 100; ++i)
        kinds.insert(CallBuiltin("choose", {1, "a", CArg::Undefined()}).KindWord());
    EXPECT_EQ(kinds, (std::set<uint32_t>{VALUE_REAL, VALUE_STRING, VALUE_UNDEFINED}));
}

} // namespace
