// Argument and value conversions shared by the world's built-ins and built-in
// variables. Numbers are read from reals and the integer kinds; any other kind
// reads as 0, so a payload is never taken for a number it is not.
#pragma once

#include "runtime/Value.h"

#include <cmath>
#include <cstdint>

// The value as a number, and whether it is one.
inline bool WorldValue_Number(const VMValue* v, double* out)
{
    switch (VMValue_Kind(v))
    {
    case VALUE_REAL:
        *out = v->real;
        return true;
    case VALUE_INT32:
        *out = v->v32;
        return true;
    case VALUE_INT64:
        *out = static_cast<double>(v->v64);
        return true;
    default:
        *out = 0;
        return false;
    }
}

inline double WorldValue_Real(const VMValue* v)
{
    double d;
    WorldValue_Number(v, &d);
    return d;
}

// Nearest 32-bit integer, ties to even; out-of-range values give the minimum.
inline int32_t World_Round(double d)
{
    double r = std::nearbyint(d);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

inline int32_t World_Trunc(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

inline double WorldArg_Real(const VMValue* args, int i)
{
    return WorldValue_Real(&args[i]);
}
inline float WorldArg_Float(const VMValue* args, int i)
{
    return static_cast<float>(WorldValue_Real(&args[i]));
}
inline int32_t WorldArg_Int(const VMValue* args, int i)
{
    return World_Round(WorldValue_Real(&args[i]));
}
inline int32_t WorldArg_Trunc(const VMValue* args, int i)
{
    return World_Trunc(WorldValue_Real(&args[i]));
}
inline bool WorldArg_Flag(const VMValue* args, int i)
{
    return WorldValue_Real(&args[i]) >= 0.5;
}
