// The one family of argument readers for built-in routines. Every built-in reads its
// arguments through these; none defines a reader of its own.
//
// Two rules for a kind a reader does not accept, chosen by what the module's own rules say:
// - Arg_Get*: a checked read. The wrong kind is a fatal error naming CurrentBuiltin and the
//   argument number counted from 1; the reader then returns its fallback.
// - Arg_Read*: a read without a kind test, for the modules whose built-ins take the number
//   of whatever they are given (game, maths, dates, events, files). A real or an integer
//   kind reads as its number; any other kind (a string, an array, undefined) reads as 0, or
//   as a null text, and nothing is reported, so a payload is never taken for what it is not.
// Flags on the kind word are ignored by both. Integers come from the one conversion set of
// runtime/Value.h: truncated toward zero (Real_ToInt32: NaN and out of range give INT32_MIN)
// or rounded to nearest with ties to even (Real_RoundInt32); 64-bit forms saturate
// (Math_TruncInt64, Math_RoundInt64).
#pragma once

#include "runtime/Math.h"
#include "runtime/Value.h"

#include <cmath>
#include <cstdint>

// ---- checked readers (i counted from 0) ----

double Arg_GetReal(const VMValue* args, int i);
float Arg_GetFloat(const VMValue* args, int i);
// Truncated; an int64 gives its low 32 bits.
int32_t Arg_GetInt32(const VMValue* args, int i);
int64_t Arg_GetInt64(const VMValue* args, int i);
int32_t Arg_GetPtrOrInt(const VMValue* args, int i);
void* Arg_GetPointer(const VMValue* args, int i);
// The value's own text, not a copy; may be null.
const char* Arg_GetString(const VMValue* args, int i);
// A number rounded to the nearest 32-bit integer (ties to even); fallback 0.
int32_t Arg_GetRoundInt32(const VMValue* args, int i);
// Rounded like Arg_GetRoundInt32, but a value beyond the 32-bit range is held at its end
// (NaN gives INT32_MIN), so a huge coordinate still lies past every edge; fallback 0.
int32_t Arg_GetClampedInt32(const VMValue* args, int i);

// A colour: the number rounded like Arg_GetRoundInt32, its bits taken as 0xBBGGRR (a
// negative number keeps its two's-complement bits); fallback 0.
inline uint32_t Arg_GetColour(const VMValue* args, int i)
{
    return static_cast<uint32_t>(Arg_GetRoundInt32(args, i));
}
// The drawing flags compare the number after it is narrowed to single precision, so a real
// just below 0.5 that narrows to 0.5f is set: from 0.5 up, or (the Above form) past 0.5.
inline bool Arg_GetFloatFlag(const VMValue* args, int i)
{
    return Arg_GetFloat(args, i) >= 0.5f;
}
inline bool Arg_GetFloatFlagAbove(const VMValue* args, int i)
{
    return Arg_GetFloat(args, i) > 0.5f;
}

// ---- readers without a kind test ----

inline double Arg_ReadReal(const VMValue* args, int i)
{
    return VMValue_Number(&args[i]);
}
// The number narrowed to single precision.
inline float Arg_ReadFloat(const VMValue* args, int i)
{
    return static_cast<float>(VMValue_Number(&args[i]));
}
// Truncated toward zero.
inline int32_t Arg_ReadInt32(const VMValue* args, int i)
{
    return Real_ToInt32(VMValue_Number(&args[i]));
}
// Rounded to nearest, ties to even.
inline int32_t Arg_ReadRoundInt32(const VMValue* args, int i)
{
    return Real_RoundInt32(VMValue_Number(&args[i]));
}
inline int64_t Arg_ReadInt64(const VMValue* args, int i)
{
    return Math_TruncInt64(VMValue_Number(&args[i]));
}
inline int64_t Arg_ReadRoundInt64(const VMValue* args, int i)
{
    return Math_RoundInt64(VMValue_Number(&args[i]));
}
// A flag is set from 0.5 up.
inline bool Arg_ReadFlag(const VMValue* args, int i)
{
    return VMValue_Number(&args[i]) >= 0.5;
}
// A flag set only past 0.5 (0.5 itself is clear).
inline bool Arg_ReadFlagAbove(const VMValue* args, int i)
{
    return VMValue_Number(&args[i]) > 0.5;
}
// A colour like Arg_GetColour, read like Arg_ReadRoundInt32.
inline uint32_t Arg_ReadColour(const VMValue* args, int i)
{
    return static_cast<uint32_t>(Arg_ReadRoundInt32(args, i));
}
// A number rounded to nearest (ties to even) into *out when the result lies in the 32-bit
// range; false, nothing reported and *out untouched, for any other kind, NaN or a number
// outside, so a value out of range addresses nothing rather than a clamped or wrapped slot.
inline bool Arg_TryRoundInt32(const VMValue* args, int i, int32_t* out)
{
    const VMValue* v = &args[i];
    switch (VMValue_Kind(v))
    {
    case VALUE_REAL:
    {
        const double r = std::nearbyint(v->real);
        if (!(r >= double(INT32_MIN) && r <= double(INT32_MAX))) return false;
        *out = static_cast<int32_t>(r);
        return true;
    }
    case VALUE_INT32:
        *out = v->v32;
        return true;
    case VALUE_INT64:
        if (v->v64 < INT32_MIN || v->v64 > INT32_MAX) return false;
        *out = static_cast<int32_t>(v->v64);
        return true;
    default:
        return false;
    }
}
// The text of a string (a null text reads as ""); null for any other kind.
inline const char* Arg_ReadText(const VMValue* args, int i)
{
    return VMValue_Text(&args[i]);
}
// An id read without a kind test where 0 would name a real resource: the number rounded
// like Arg_ReadRoundInt32 (or truncated like Arg_ReadInt32), fallback for any other kind.
inline int32_t Arg_ReadRoundInt32Or(const VMValue* args, int i, int32_t fallback)
{
    return VMValue_IsNumber(&args[i]) ? Real_RoundInt32(VMValue_Number(&args[i])) : fallback;
}
inline int32_t Arg_ReadInt32Or(const VMValue* args, int i, int32_t fallback)
{
    return VMValue_IsNumber(&args[i]) ? Real_ToInt32(VMValue_Number(&args[i])) : fallback;
}
// Any value as text: a string's own text (null text included), or the text form of any other
// value (VMValue_AppendText) in a new tracked block handed to *owned, which the caller frees
// with MEM_FREE; *owned is null for a string.
inline const char* Arg_ReadTextForm(const VMValue* args, int i, char** owned)
{
    *owned = nullptr;
    if (VMValue_Kind(&args[i]) == VALUE_STRING) return args[i].str;
    *owned = VMValue_ToString(&args[i]);
    return *owned;
}
// The array record of an array (may be null); null for any other kind.
inline ValueArray* Arg_ReadArray(const VMValue* args, int i)
{
    return VMValue_Kind(&args[i]) == VALUE_ARRAY ? args[i].arr : nullptr;
}

// ---- value conversions for built-in variable setters ----

// The value as a number and whether it is one (a real or an integer kind); 0 and false for
// any other kind, which a setter refuses.
inline bool Value_GetNumber(const VMValue* value, double* out)
{
    *out = VMValue_Number(value);
    return VMValue_IsNumber(value);
}
// The text of a string value, null text included; null for any other kind.
inline const char* Value_GetText(const VMValue* value)
{
    return VMValue_IsString(value) ? value->str : nullptr;
}
// A setter's flag: set when the number, rounded to nearest, is 1 or more.
inline bool Value_Flag(double number)
{
    return Real_RoundInt32(number) > 0;
}

// ---- kind tests ----
// For built-ins whose rules depend on what an argument is rather than on its number.

// Whether the kind word is exactly kind, ds flags included: a real that carries a ds marker is
// not a plain real here.
inline bool Arg_IsExactly(const VMValue* args, int i, uint32_t kind)
{
    return args[i].kind == kind;
}
// Whether the kind is kind, ds flags ignored.
inline bool Arg_IsKind(const VMValue* args, int i, uint32_t kind)
{
    return VMValue_Kind(&args[i]) == kind;
}
