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
    return Real_RoundInt32(WorldValue_Real(&args[i]));
}
inline int32_t WorldArg_Trunc(const VMValue* args, int i)
{
    return Real_ToInt32(WorldValue_Real(&args[i]));
}
inline bool WorldArg_Flag(const VMValue* args, int i)
{
    return WorldValue_Real(&args[i]) >= 0.5;
}
