/*
 * Calls the math, string and geometry built-ins through the function table and checks their
 * registration, numeric results and error reports. The fixture rebuilds the table for each test,
 * so indices start at 0 and only the functions of Function_Math_Init are present. Numeric results
 * are compared by bit pattern, and misuse is run under a capture that records messages and an exit
 * code. MathEpsilon is the one setting the tests change, and the fixture resets it afterwards.
 */
#include "support/BuiltinCall.h"
#include "support/FatalErrorCapture.h"

#include "runtime/BuiltinFunction.h"
#include "runtime/Function_Math.h"
#include "runtime/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

class FunctionMathTest : public ::testing::Test
{
  protected:
    // Empties the table first: functions registered by another suite would shift the indices and
    // the count.
    void SetUp() override
    {
        BuiltinFunction_FreeAll();
        Function_Math_Init();
    }
    // MathEpsilon is global and would otherwise carry over into the next test. The table is left
    // empty, so other suites have to register what they need.
    void TearDown() override
    {
        BuiltinFunction_FreeAll();
        MathEpsilon = MATH_EPSILON_DEFAULT;
    }
};

// An argc of -1 means that any number of arguments is accepted.
struct NameCount
{
    const char* name;
    int argc;
};

// The position is part of what is checked: a function inserted in the middle shifts all later
// ones, and the first mismatch shows where.
TEST_F(FunctionMathTest, RegistersEveryBuiltinInItsOrder)
{
    const NameCount expected[] = {
        {"is_real", 1},
        {"is_string", 1},
        {"is_array", 1},
        {"is_undefined", 1},
        {"is_int32", 1},
        {"is_int64", 1},
        {"is_ptr", 1},
        {"is_vec3", 1},
        {"is_vec4", 1},
        {"is_matrix", 1},
        {"array_length_1d", 1},
        {"array_length_2d", 2},
        {"array_height_2d", 1},
        {"array_get", 2},
        {"array_set", 3},
        {"array_set_pre", 3},
        {"array_set_post", 3},
        {"array_get_2D", 3},
        {"array_set_2D", 4},
        {"array_set_2D_pre", 4},
        {"array_set_2D_post", 4},
        {"random", 1},
        {"random_range", 2},
        {"irandom", 1},
        {"irandom_range", 2},
        {"random_set_seed", 1},
        {"random_get_seed", 0},
        {"randomize", 0},
        {"abs", 1},
        {"round", 1},
        {"floor", 1},
        {"ceil", 1},
        {"sign", 1},
        {"frac", 1},
        {"sqrt", 1},
        {"sqr", 1},
        {"exp", 1},
        {"ln", 1},
        {"log2", 1},
        {"log10", 1},
        {"sin", 1},
        {"cos", 1},
        {"tan", 1},
        {"arcsin", 1},
        {"arccos", 1},
        {"arctan", 1},
        {"arctan2", 2},
        {"dsin", 1},
        {"dcos", 1},
        {"dtan", 1},
        {"darcsin", 1},
        {"darccos", 1},
        {"darctan", 1},
        {"darctan2", 2},
        {"degtorad", 1},
        {"radtodeg", 1},
        {"power", 2},
        {"logn", 2},
        {"min", -1},
        {"max", -1},
        {"min3", 3},
        {"max3", 3},
        {"mean", -1},
        {"median", -1},
        {"choose", -1},
        {"clamp", 3},
        {"lerp", 3},
        {"real", 1},
        {"string", 1},
        {"string_format", 3},
        {"chr", 1},
        {"ansi_char", 1},
        {"ord", 1},
        {"string_length", 1},
        {"string_byte_length", 1},
        {"string_pos", 2},
        {"string_copy", 3},
        {"string_char_at", 2},
        {"string_ord_at", 2},
        {"string_byte_at", 2},
        {"string_set_byte_at", 3},
        {"string_delete", 3},
        {"string_insert", 3},
        {"string_lower", 1},
        {"string_upper", 1},
        {"string_repeat", 2},
        {"string_letters", 1},
        {"string_digits", 1},
        {"string_lettersdigits", 1},
        {"string_replace", 3},
        {"string_replace_all", 3},
        {"string_count", 2},
        {"point_distance", 4},
        {"point_direction", 4},
        {"lengthdir_x", 2},
        {"lengthdir_y", 2},
        {"point_distance_3d", 6},
        {"dot_product", 4},
        {"dot_product_normalised", 4},
        {"dot_product_3d", 6},
        {"dot_product_3d_normalised", 6},
        {"math_set_epsilon", 1},
        {"angle_difference", 2},
    };
    // Both counts are asserted before the loop, which reads expected[i] up to the table's count.
    ASSERT_EQ(BuiltinTable.count, 103);
    ASSERT_EQ(std::size(expected), 103u);
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i].name) << "index " << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, expected[i].argc) << expected[i].name;
    }
}

// The expected value is written as a double even where the function works in single precision, so
// it shows the rounded result: abs(-0.1) gives 0.10000000149011612.
struct RealCase
{
    const char* name;
    std::vector<CArg> args;
    double expected;
};

// Every numeric result compared bit for bit, so -0 and single-precision narrowing show.
TEST_F(FunctionMathTest, NumericResultsAreBitExact)
{
    // In single precision the sine of this value is a tiny number and not 0, so the expected 0 for
    // sin depends on snapping small results to zero.
    const double pi = 3.141592653589793; // the script's pi, a double
    // Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4, and round yields -2147483648 for
    // NaN or a number beyond 32 bits. An even count has the upper middle value as its median: 3
    // for 1, 2, 3, 4. The upper bound of clamp is applied last, so clamp(5, 10, 0) rises to 10 and
    // ends at 0. Angles grow counterclockwise with y pointing down, so (0, -1) lies at 90 degrees.
    // An angle_difference of 180 comes out as -180, while 10 and 350 give 20.
    const RealCase cases[] = {
        {"round", {2.5}, 2},
        {"round", {3.5}, 4},
        {"round", {-2.5}, -2},
        {"round", {3e9}, -2147483648.0},
        {"round", {kNaN}, -2147483648.0},
        {"abs", {16777217}, 16777216},
        {"abs", {-0.1}, 0.10000000149011612},
        {"floor", {-0.5}, -1},
        {"ceil", {-0.5}, -0.0},
        {"frac", {-2.75}, -0.75},
        {"frac", {kInf}, 0},
        {"sign", {-0.0}, 0},
        {"sign", {kNaN}, -1},
        {"sign", {0.001}, 1},
        {"sqrt", {2.25}, 1.5},
        {"sqr", {-3}, 9},
        {"exp", {1}, 2.7182818284590451},
        {"ln", {0}, -kInf},
        {"log2", {8}, 3},
        {"log10", {1000}, 3},
        {"power", {2, -1}, 0.5},
        {"logn", {2, 8}, 3},
        {"degtorad", {180}, 3.1415927410125732},
        {"radtodeg", {3.1415927410125732}, 180},
        // Single-precision trigonometry snapped to 0 near zero.
        {"sin", {1}, 0.84147095680236816},
        {"sin", {pi}, 0},
        {"sin", {1e-6}, 0},
        {"cos", {1}, 0.54030227661132812},
        {"tan", {1}, 1.5574077367782593},
        {"dsin", {180}, 0},
        {"dsin", {30}, 0.5},
        {"dcos", {90}, 0},
        {"dtan", {45}, 1},
        {"arcsin", {1}, 1.5707963705062866},
        {"arccos", {1}, 0},
        {"arctan", {1}, 0.78539818525314331},
        {"arctan2", {1, 0}, 1.5707963705062866},
        {"darcsin", {1}, 90},
        {"darccos", {0}, 90},
        {"darctan", {1}, 45},
        {"darctan2", {-1, -1}, -135},
        // Aggregates.
        {"min", {}, 0},
        {"min", {3, 1, 1}, 1},
        {"max", {1, 5, 2}, 5},
        {"min3", {3, 2, 1}, 1},
        {"max3", {3, 2, 1}, 3},
        {"mean", {}, 0},
        {"mean", {1, 2, 3, 4}, 2.5},
        {"median", {}, 0},
        {"median", {1, 2, 3, 4}, 3},
        {"median", {4, 1, 3}, 3},
        {"median", {5}, 5},
        {"median", {3000000000.0, 1}, 3000000000.0},
        {"clamp", {5, 10, 0}, 0},
        {"clamp", {5, 0, 10}, 5},
        {"clamp", {}, 0},
        {"lerp", {2, 4, 0.5}, 3},
        {"lerp", {2, 4}, 0},
        // Geometry.
        {"point_distance", {0, 0, 3, 4}, 5},
        {"point_distance", {0.1, 0.2, 1.3, -2.7}, 3.1384711265563965},
        {"point_distance", {0.1, 0, 1000.5, 0.3}, 1000.4000244140625}, // differences not narrowed
        {"point_distance_3d", {0.1, 0, 0, 1000.5, 0, 0.3}, 1000.4000244140625},
        {"point_distance_3d", {0, 0, 0, 1, 2, 2}, 3},
        {"point_direction", {0, 0, 1, 0}, -0.0},
        {"point_direction", {0, 0, 0, -1}, 90},
        {"point_direction", {0, 0, -1, 0}, 180},
        {"point_direction", {0, 0, 0, 1}, 270},
        {"point_direction", {0, 0, 1, 1}, 315},
        {"point_direction", {5, 5, 5, 5}, 0},
        {"point_direction", {0, 0, 3, 1}, 341.5650634765625},
        {"lengthdir_x", {10, 90}, -0.0},
        {"lengthdir_y", {10, 90}, -10},
        {"lengthdir_x", {3.00004, 0}, 3},
        {"lengthdir_x", {-3.00004, 0}, -3},
        {"lengthdir_x", {2.99996, 0}, 2.9999599456787109},
        {"lengthdir_x", {5, 30}, 4.3301267623901367},
        {"lengthdir_y", {5, 30}, -2.5},
        {"dot_product", {1, 2, 3, 4}, 11},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
        {"dot_product_normalised", {1, 0, 0, 1}, 0},
        // Only the components and the lengths are single; the quotient is double.
        {"dot_product_normalised", {1, 1, 1, 0}, 0.70710679328816484},
        {"dot_product_3d_normalised", {1, 2, 3, 1, 2, 3}, 0.99999994188419739},
        {"angle_difference", {10, 350}, 20},
        {"angle_difference", {350, 10}, -20},
        {"angle_difference", {180, 0}, -180},
        {"angle_difference", {0.1, 359.9}, 0.20001220703125},
        // Integer kinds are read as their numbers; other kinds as 0.
        {"sqr", {CArg::Int32(-4)}, 16},
        {"floor", {CArg::Int64(int64_t(1) << 40)}, 1099511627776.0},
        {"sqr", {"12"}, 0},
    };
    // Too few arguments give 0 in these cases rather than an error: an empty min, mean, median or
    // clamp, and lerp with two values. The lengthdir cases fix a one-sided snap: 3.00004 becomes
    // 3, but 2.99996, just as close to 3, keeps its fraction.
    for (const RealCase& c : cases)
    {
        CResult r = CallBuiltin(c.name, c.args);
        // The whole kind word is compared, so a stray flag bit fails as well. It is asserted
        // because Real() is only meaningful for a real result.
        ASSERT_EQ(r.KindWord(), uint32_t(VALUE_REAL)) << c.name;
        // An ordinary comparison would treat -0 and 0 as equal. Here ceil(-0.5) must give -0,
        // while sign(-0.0) must give plain 0.
        EXPECT_EQ(RealBits(r.Real()), RealBits(c.expected))
            << c.name << " gave " << r.Real() << " expected " << c.expected;
    }
}

// A fatal case must also request an exit, which the capture records as an exit code; the others
// only print their message.
struct ErrorCase
{
    const char* name;
    std::vector<CArg> args;
    const char* message; // printed after "ERROR!!! :: "
    bool fatal;
};

TEST_F(FunctionMathTest, MisuseIsReportedAndLeavesZero)
{
    // Reports use a shared name: darcsin names arcsin(), min3 names min() and max3 names max(). A
    // single unsuitable argument spoils the whole min or max, and int32 counts as unsuitable
    // although sqr accepts it. So does a real whose kind word carries an extra flag. NaN must be
    // reported by sqrt too, which a plain "less than 0" test would miss, because comparisons with
    // NaN are false.
    const ErrorCase cases[] = {
        {"sqrt", {-1}, "Cannot apply sqrt to negative number.", false},
        {"sqrt", {kNaN}, "Cannot apply sqrt to negative number.", false},
        {"arcsin", {1.5}, "Error in function arcsin().", false},
        {"darcsin", {kNaN}, "Error in function arcsin().", false},
        {"arccos", {-2}, "Error in function arccos().", false},
        {"darccos", {2}, "Error in function arccos().", false},
        {"min", {1, "a", 0}, "Error min(): illegal argument; strings not permitted", false},
        {"min3", {1, 2, CArg::Int32(0)}, "Error min(): illegal argument; strings not permitted", false},
        {"max",
         {CArg::Kind(VALUE_REAL | VALUE_FLAG_LIST), 3},
         "Error max(): illegal argument; strings not permitted",
         false},
        {"max3", {CArg::Undefined(), 2, 3}, "Error max(): illegal argument; strings not permitted", false},
        {"math_set_epsilon", {1}, "math_set_epsilon :: value should be between 0 and 1", true},
        {"math_set_epsilon", {-0.1}, "math_set_epsilon :: value should be between 0 and 1", true},
        {"angle_difference", {"a", 1}, "angle_difference: illegal argument or argument count", true},
        {"angle_difference", {1}, "angle_difference: illegal argument or argument count", true},
    };
    for (const ErrorCase& c : cases)
    {
        // A new capture for each case keeps its messages and exit code apart from those of the
        // case before.
        CFatalErrorCapture capture;
        CResult r = CallBuiltin(c.name, c.args);
        EXPECT_EQ(capture.Messages(), std::string("ERROR!!! :: ") + c.message + "\n") << c.name;
        // Checks both directions: fatal cases must have an exit code, and the others must not.
        EXPECT_EQ(capture.ExitCode().has_value(), c.fatal) << c.name;
        EXPECT_EQ(r.KindWord(), uint32_t(VALUE_REAL)) << c.name;
        // Compared by bits, so -0 would not pass as the zero left behind.
        EXPECT_EQ(RealBits(r.Real()), RealBits(0.0)) << c.name;
    }
    // The two refused calls, with 1 and -0.1, must not have touched the setting.
    EXPECT_EQ(MathEpsilon, MATH_EPSILON_DEFAULT);
}

// Together with the refusals above, this fixes the range: 0 is accepted and 1 is not.
TEST_F(FunctionMathTest, EpsilonChangesOnlyForOneRealInRange)
{
    CallBuiltin("math_set_epsilon", {0});
    EXPECT_EQ(MathEpsilon, 0.0);
    CallBuiltin("math_set_epsilon", {0.5});
    EXPECT_EQ(MathEpsilon, 0.5);
    // Starts after the accepted calls, so it covers only the two that follow. A string or a second
    // argument is ignored without a message, unlike a real out of range, which is fatal; 0.5
    // therefore stays in force.
    CFatalErrorCapture capture;
    CallBuiltin("math_set_epsilon", {"0.1"});
    CallBuiltin("math_set_epsilon", {0.1, 0.2});
    EXPECT_EQ(MathEpsilon, 0.5);
    EXPECT_EQ(capture.Messages(), "");
}

} // namespace
