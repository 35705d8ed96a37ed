// The one family of argument readers for built-in routines. Every built-in reads its
// arguments through these; none defines a reader of its own.
#pragma once

#include "runtime/Value.h"

#include <cstdint>

// Typed argument readers (i counted from 0). A kind a reader does not accept is a
// fatal error naming CurrentBuiltin and the argument number counted from 1; the reader
// then returns its fallback. Flags on the kind word are ignored. Reals truncate toward
// zero: out of range they give INT32_MIN for 32 bits (Real_ToInt32) and saturate for
// 64 bits (Math_TruncInt64).
double Arg_GetReal(const VMValue* args, int i);
float Arg_GetFloat(const VMValue* args, int i);
int32_t Arg_GetInt32(const VMValue* args, int i);
int64_t Arg_GetInt64(const VMValue* args, int i);
int32_t Arg_GetPtrOrInt(const VMValue* args, int i);
void* Arg_GetPointer(const VMValue* args, int i);
// The value's own text, not a copy; may be null.
const char* Arg_GetString(const VMValue* args, int i);
