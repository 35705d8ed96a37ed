// Numeric core of the maths built-ins, free of script values.
//
// Many results are deliberately computed in single precision and snapped near zero: games
// compare them against exact values (dsin(180) == 0, point_direction to the right == 0), so
// every narrowing below is part of the behaviour. Never build this with -ffast-math.
//
// The numeric core of the maths built-ins (`src/runtime/Math.h`) is free of script values; its
// single-precision narrowings and snaps are behaviour, so no translation unit may use -ffast-
// math or contract into FMA. Rounding to integers is `nearbyint` (ties to even); conversions of
// script reals to 64-bit integers saturate (`Math_TruncInt64`), so NaN, infinite and huge
// arguments have defined results.
#pragma once

#include <cstdint>

// The single-precision value of pi, used by every degree conversion.
constexpr double kMathPi = 3.1415927410125732;
// Trigonometric results whose magnitude is below this become 0 (single-precision 0.00001).
constexpr double kMathTrigSnap = 9.999999747378752e-06;
// lengthdir results within this of an integer, away from zero, snap to it (single 0.0001).
constexpr double kMathLengthDirSnap = 9.999999747378752e-05;

// Truncation toward zero that is defined everywhere: NaN gives 0, values beyond the 64-bit
// range give the nearest end.
int64_t Math_TruncInt64(double x);
// Nearest integer with ties to even, saturating like Math_TruncInt64.
int64_t Math_RoundInt64(double x);

double Math_Abs(double x);
double Math_Sign(double x);
double Math_Frac(double x);
double Math_Log2(double x);
double Math_LogN(double base, double x);
double Math_DegToRad(double x);
double Math_RadToDeg(double x);

// Trigonometry on single(x) with a single-precision, snapped result.
double Math_Sin(double x);
double Math_Cos(double x);
double Math_Tan(double x);
double Math_DSin(double degrees);
double Math_DCos(double degrees);
double Math_DTan(double degrees);
// The inverse sine and cosine return false (and leave *out alone) for arguments outside -1..1.
bool Math_ArcSin(double x, double* out);
bool Math_ArcCos(double x, double* out);
bool Math_DArcSin(double x, double* out);
bool Math_DArcCos(double x, double* out);
double Math_ArcTan(double x);
double Math_DArcTan(double x);
double Math_ArcTan2(double y, double x);
double Math_DArcTan2(double y, double x);

double Math_PointDistance(double x1, double y1, double x2, double y2);
double Math_PointDistance3D(double x1, double y1, double z1, double x2, double y2, double z2);
// Degrees 0..360 counter-clockwise on a y-down screen; straight right gives -0.
double Math_PointDirection(double x1, double y1, double x2, double y2);
double Math_LengthDirX(double length, double direction);
double Math_LengthDirY(double length, double direction);
double Math_DotProductNormalised(double x1, double y1, double x2, double y2);
double Math_DotProduct3DNormalised(double x1, double y1, double z1, double x2, double y2, double z2);
// a - b wrapped into -180 (inclusive) .. 180 (exclusive).
double Math_AngleDifference(double a, double b);

// The upper middle of n values (n > 0); reorders the values in place.
double Math_Median(double* values, int n);
