/*
 * Computes the numeric results behind the maths built-ins, from integer conversion and
 * trigonometry to distances, directions, normalised dot products and medians. Most geometric
 * functions narrow their inputs to single precision, do the arithmetic in double, then narrow the
 * result before widening it for return. Small helpers hold the shared narrowing, degree conversion
 * and snapping, so the order in which a function calls them decides its exact result. The code
 * keeps no state; only the inverse sine and cosine report failure, through their return value.
 */
#include "runtime/Math.h"

#include "runtime/Value.h"

#include <algorithm>
#include <cmath>

namespace
{

// Two to the 63rd, which a double holds exactly; INT64_MAX would round up to it on conversion.
constexpr double kTwoTo63 = 9223372036854775808.0;

inline float Single(double x)
{
    return static_cast<float>(x);
}

// A single-precision trigonometric result widened back, or 0 near zero.
inline double SnapTrig(float r)
{
    // NaN fails the comparison and is passed through unchanged.
    return std::fabs(r) < kMathTrigSnap ? 0.0 : static_cast<double>(r);
}

inline double ToDegrees(double radians)
{
    return radians * 180.0 / kMathPi;
}

inline float SingleRadians(double degrees)
{
    // Narrows before and after the conversion. For 180 degrees this gives single pi, whose sine is
    // about -0.00000009, so SnapTrig turns it into 0.
    return Single(static_cast<double>(Single(degrees)) * kMathPi / 180.0);
}

inline bool InUnitRange(float x)
{
    return x >= -1.0f && x <= 1.0f; // false for NaN
}

// The length of a vector of single components: a single-precision root of the squared sum,
// which is formed in double.
inline float SingleLength(double squaredSum)
{
    return std::sqrt(Single(squaredSum));
}

} // namespace

int64_t Math_TruncInt64(double x)
{
    if (std::isnan(x)) return 0;
    // The upper test includes equality because two to the 63rd does not fit in int64_t, while its
    // negative does and may reach the cast.
    if (x >= kTwoTo63) return INT64_MAX;
    if (x < -kTwoTo63) return INT64_MIN;
    return static_cast<int64_t>(x);
}

int64_t Math_RoundInt64(double x)
{
    // Under the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    return Math_TruncInt64(std::nearbyint(x));
}

double Math_Abs(double x)
{
    return std::fabs(Single(x));
}

// NaN fails both comparisons and so gives -1.
double Math_Sign(double x)
{
    if (x > 0.0) return 1.0;
    if (x == 0.0) return 0.0;
    return -1.0;
}

double Math_Frac(double x)
{
    double whole;
    // The fraction keeps the sign of x: -1.25 gives -0.25.
    return std::modf(x, &whole);
}

double Math_Log2(double x)
{
    return std::log(x) / std::log(2.0);
}

double Math_LogN(double base, double x)
{
    return std::log(x) / std::log(base);
}

double Math_DegToRad(double x)
{
    return x * kMathPi / 180.0;
}

double Math_RadToDeg(double x)
{
    return x * 180.0 / kMathPi;
}

double Math_Sin(double x)
{
    return SnapTrig(Single(std::sin(static_cast<double>(Single(x)))));
}

double Math_Cos(double x)
{
    return SnapTrig(Single(std::cos(static_cast<double>(Single(x)))));
}

double Math_Tan(double x)
{
    return SnapTrig(Single(std::tan(static_cast<double>(Single(x)))));
}

double Math_DSin(double degrees)
{
    return SnapTrig(Single(std::sin(static_cast<double>(SingleRadians(degrees)))));
}

double Math_DCos(double degrees)
{
    return SnapTrig(Single(std::cos(static_cast<double>(SingleRadians(degrees)))));
}

double Math_DTan(double degrees)
{
    return SnapTrig(Single(std::tan(static_cast<double>(SingleRadians(degrees)))));
}

bool Math_ArcSin(double x, double* out)
{
    float v = Single(x);
    // The test is made on the narrowed value, so a double just above 1 that rounds to 1.0f is
    // accepted. NaN is refused.
    if (!InUnitRange(v)) return false;
    *out = SnapTrig(Single(std::asin(static_cast<double>(v))));
    return true;
}

bool Math_ArcCos(double x, double* out)
{
    float v = Single(x);
    if (!InUnitRange(v)) return false;
    *out = SnapTrig(Single(std::acos(static_cast<double>(v))));
    return true;
}

bool Math_DArcSin(double x, double* out)
{
    float v = Single(x);
    if (!InUnitRange(v)) return false;
    // The radians are narrowed before the degree conversion and the degrees again after it;
    // merging the two steps could change the last bits.
    float r = Single(std::asin(static_cast<double>(v)));
    *out = SnapTrig(Single(ToDegrees(r)));
    return true;
}

bool Math_DArcCos(double x, double* out)
{
    float v = Single(x);
    if (!InUnitRange(v)) return false;
    float r = Single(std::acos(static_cast<double>(v)));
    *out = SnapTrig(Single(ToDegrees(r)));
    return true;
}

double Math_ArcTan(double x)
{
    return SnapTrig(Single(std::atan(static_cast<double>(Single(x)))));
}

double Math_DArcTan(double x)
{
    float r = Single(std::atan(static_cast<double>(Single(x))));
    return SnapTrig(Single(ToDegrees(r)));
}

double Math_ArcTan2(double y, double x)
{
    return SnapTrig(Single(std::atan2(static_cast<double>(Single(y)), static_cast<double>(Single(x)))));
}

double Math_DArcTan2(double y, double x)
{
    float r = Single(std::atan2(static_cast<double>(Single(y)), static_cast<double>(Single(x))));
    return SnapTrig(Single(ToDegrees(r)));
}

double Math_PointDistance(double x1, double y1, double x2, double y2)
{
    // The differences of the single coordinates stay double: only the squared sum and its root
    // are narrowed.
    double dx = static_cast<double>(Single(x2)) - Single(x1);
    double dy = static_cast<double>(Single(y2)) - Single(y1);
    return SingleLength(dx * dx + dy * dy);
}

double Math_PointDistance3D(double x1, double y1, double z1, double x2, double y2, double z2)
{
    double dx = static_cast<double>(Single(x2)) - Single(x1);
    double dy = static_cast<double>(Single(y2)) - Single(y1);
    double dz = static_cast<double>(Single(z2)) - Single(z1);
    return SingleLength(dx * dx + dy * dy + dz * dz);
}

double Math_PointDirection(double x1, double y1, double x2, double y2)
{
    float dx = Single(x2) - Single(x1);
    float dy = Single(y2) - Single(y1);
    // Vertical directions are answered exactly, without passing through atan2; coincident points
    // give 0.
    if (dx == 0.0f)
    {
        if (dy > 0.0f) return 270.0;
        if (dy < 0.0f) return 90.0;
        return 0.0;
    }
    float d = Single(ToDegrees(std::atan2(static_cast<double>(dy), static_cast<double>(dx))));
    // atan2 measures clockwise on a y-down screen, so the angle is negated or taken from 360. An
    // offset of (1, 1) gives 45 and returns 315; (1, -1) gives -45 and returns 45.
    if (d <= 0.0f) return -d;
    return Single(360.0 - d);
}

namespace
{

// Values just beyond an integer, away from zero, become that integer.
double SnapLengthDir(float r)
{
    float whole;
    float fraction = std::modf(r, &whole);
    // modf cuts toward zero, so 5.00005 becomes 5, while 4.99995 has a fraction of 0.99995 and
    // stays as it is.
    if (std::fabs(fraction) < kMathLengthDirSnap) return whole;
    return r;
}

} // namespace

double Math_LengthDirX(double length, double direction)
{
    float len = Single(length);
    float angle = SingleRadians(direction);
    float r = Single(static_cast<double>(Single(std::cos(static_cast<double>(angle)))) * len);
    return SnapLengthDir(r);
}

double Math_LengthDirY(double length, double direction)
{
    float len = Single(length);
    float angle = SingleRadians(direction);
    // Negated because y grows downward: length 10 in direction 90 gives -10.
    float r = Single(-static_cast<double>(Single(std::sin(static_cast<double>(angle)))) * len);
    return SnapLengthDir(r);
}

// Only the components and the two lengths are single; the dot product and the quotient are
// double.
double Math_DotProductNormalised(double x1, double y1, double x2, double y2)
{
    double ax = Single(x1), ay = Single(y1), bx = Single(x2), by = Single(y2);
    double dot = ax * bx + ay * by;
    double la = SingleLength(ax * ax + ay * ay);
    double lb = SingleLength(bx * bx + by * by);
    // A zero-length vector makes this 0 / 0, which is NaN.
    return dot / (la * lb);
}

double Math_DotProduct3DNormalised(double x1, double y1, double z1, double x2, double y2, double z2)
{
    double ax = Single(x1), ay = Single(y1), az = Single(z1);
    double bx = Single(x2), by = Single(y2), bz = Single(z2);
    double dot = ax * bx + ay * by + az * bz;
    double la = SingleLength(ax * ax + ay * ay + az * az);
    double lb = SingleLength(bx * bx + by * by + bz * bz);
    return dot / (la * lb);
}

double Math_AngleDifference(double a, double b)
{
    float d = Single(a) - Single(b);
    // For 10 and 350 the difference -340 stays -340 here, becomes 200 after adding 540, stays 200
    // in the second fmod and ends as 20. The 540 is 360 to make the value positive plus 180 to
    // centre the range.
    d = Single(std::fmod(static_cast<double>(d), 360.0));
    d = Single(static_cast<double>(d) + 540.0);
    d = Single(std::fmod(static_cast<double>(d), 360.0));
    return static_cast<double>(d) - 180.0;
}

double Math_Median(double* values, int n)
{
    // NaN orders above every number so the ordering stays strict and weak.
    auto less = [](double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); };
    // Only the middle element needs its sorted place, so a full sort is avoided. For 4, 1, 3, 2
    // the index is 2 and the result is 3.
    std::nth_element(values, values + n / 2, values + n, less);
    return values[n / 2];
}
