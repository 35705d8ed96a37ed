/*
 * Holds the table of built-in routines, resolves function names to indices, and implements the
 * checked argument readers. Registration appends records, and a record's position is its function
 * index; scripts and extensions share the same index space from their own offsets upward.
 * Code_FindFunction produces such an index and BuiltinFunction_ArgCount splits it again by range.
 * The readers take an argument by its kind and report a wrong one under the name in
 * CurrentBuiltin.
 */
#include "runtime/BuiltinFunction.h"

#include "base/MemoryManager.h"
#include "runtime/Math.h"
#include "runtime/RuntimeError.h"

#include <cmath>
#include <cstring>

BuiltinFunctionTable BuiltinTable = {nullptr, 0, 0};
const BuiltinFunction* CurrentBuiltin = nullptr;
// These three hooks are optional: while one is null, its kind of function is not found, or has no
// argument count.
int (*Code_ScriptFind)(const char* name) = nullptr;
int (*Code_ExtensionFind)(const char* name) = nullptr;
int (*Code_ExtensionArgCount)(int id) = nullptr;

// Returns the new count, which is the new record's index plus 1. Duplicate names are not refused;
// lookups run from the front, so the earliest record wins.
int BuiltinFunction_Register(const char* name, BuiltinRoutine routine, int argc)
{
    // Growing may move the whole table, so a pointer to a record must not be kept across a
    // registration.
    if (BuiltinTable.count >= BuiltinTable.capacity)
    {
        BuiltinTable.capacity += BUILTIN_TABLE_GROWTH;
        MEM_RESIZE(BuiltinTable.items, sizeof(BuiltinFunction) * static_cast<size_t>(BuiltinTable.capacity));
    }
    BuiltinFunction& record = BuiltinTable.items[BuiltinTable.count];
    // The cleared field and the copy of at most size - 1 characters keep the name terminated. A
    // longer name is cut, and is then found only by its cut form.
    std::memset(record.name, 0, sizeof(record.name));
    if (name != nullptr) std::strncpy(record.name, name, sizeof(record.name) - 1);
    record.routine = routine;
    record.argc = argc;
    return ++BuiltinTable.count;
}

void BuiltinFunction_RegisterRows(const BuiltinRow* rows, int count)
{
    for (int i = 0; i < count; ++i)
        BuiltinFunction_Register(rows[i].name, rows[i].routine, rows[i].argc);
}

// Changes only the routine of the first record with this name; its index and argument count stay,
// and an unknown name is ignored.
void BuiltinFunction_Replace(const char* name, BuiltinRoutine routine)
{
    if (name == nullptr) return;
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        if (std::strcmp(BuiltinTable.items[i].name, name) == 0)
        {
            BuiltinTable.items[i].routine = routine;
            return;
        }
    }
}

// Scripts are asked first, then extensions, then the table, so a script hides a built-in of the
// same name. On failure the index is left at -1.
bool Code_FindFunction(const char* name, int* index)
{
    *index = -1;
    if (name == nullptr || name[0] == '\0') return false;
    if (Code_ScriptFind != nullptr)
    {
        int script = Code_ScriptFind(name);
        if (script >= 0)
        {
            *index = FUNCTION_INDEX_SCRIPT + script;
            return true;
        }
    }
    if (Code_ExtensionFind != nullptr)
    {
        int extension = Code_ExtensionFind(name);
        if (extension >= 0)
        {
            *index = FUNCTION_INDEX_EXTENSION + extension;
            return true;
        }
    }
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        if (std::strcmp(BuiltinTable.items[i].name, name) == 0)
        {
            *index = i;
            return true;
        }
    }
    return false;
}

int BuiltinFunction_ArgCount(int index)
{
    // Tested from the highest range down, since an extension's index would also pass the script
    // test below.
    if (index >= FUNCTION_INDEX_EXTENSION)
    {
        return Code_ExtensionArgCount != nullptr ? Code_ExtensionArgCount(index - FUNCTION_INDEX_EXTENSION)
                                                 : BUILTIN_ARGC_NONE;
    }
    if (index >= FUNCTION_INDEX_SCRIPT) return BUILTIN_ARGC_ANY;
    if (index < 0 || index >= BuiltinTable.count) return BUILTIN_ARGC_NONE;
    return BuiltinTable.items[index].argc;
}

// The count and capacity go back to 0 with the pointer, so a later registration starts a new
// table. The hooks and CurrentBuiltin are not touched.
void BuiltinFunction_FreeAll()
{
    MEM_FREE(BuiltinTable.items);
    BuiltinTable = {nullptr, 0, 0};
}

namespace
{
// Gives an empty name when no built-in is current, so the error message never formats a null
// pointer.
const char* CurrentName()
{
    return CurrentBuiltin != nullptr ? CurrentBuiltin->name : "";
}

void WrongKind(int i, const char* expected)
{
    FatalError("%s argument %d incorrect type expecting a %s", CurrentName(), i + 1, expected);
}
} // namespace

double Arg_GetReal(const VMValue* args, int i)
{
    const VMValue& arg = args[i];
    switch (VMValue_Kind(&arg))
    {
    case VALUE_REAL:
        return arg.real;
    // A double is exact only up to 2^53 in magnitude, so a larger int64 may be rounded.
    case VALUE_INT64:
        return static_cast<double>(arg.v64);
    case VALUE_INT32:
        return arg.v32;
    default:
        WrongKind(i, "Number");
        return 0.0;
    }
}

float Arg_GetFloat(const VMValue* args, int i)
{
    const VMValue& arg = args[i];
    switch (VMValue_Kind(&arg))
    {
    case VALUE_REAL:
        return static_cast<float>(arg.real);
    case VALUE_INT64:
        return static_cast<float>(arg.v64);
    // Single precision holds integers exactly up to 2^24: 16777217 becomes 16777216.
    case VALUE_INT32:
        return static_cast<float>(arg.v32);
    default:
        WrongKind(i, "Number");
        return 0.0f;
    }
}

int32_t Arg_GetInt32(const VMValue* args, int i)
{
    const VMValue& arg = args[i];
    switch (VMValue_Kind(&arg))
    {
    case VALUE_REAL:
        return Real_ToInt32(arg.real);
    case VALUE_INT64:
        // Drops the high half instead of saturating: 4294967301, which is 2^32 + 5, gives 5.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(arg.v64)));
    case VALUE_INT32:
        return arg.v32;
    default:
        WrongKind(i, "Number");
        return 0;
    }
}

int64_t Arg_GetInt64(const VMValue* args, int i)
{
    const VMValue& arg = args[i];
    switch (VMValue_Kind(&arg))
    {
    case VALUE_REAL:
        // 64-bit conversions of script reals saturate (NaN reads as 0).
        return Math_TruncInt64(arg.real);
    case VALUE_INT64:
        return arg.v64;
    case VALUE_INT32:
        return arg.v32;
    default:
        WrongKind(i, "Number");
        return 0;
    }
}

// Unlike the other integer readers it also takes a pointer, of which only the low 32 bits are
// returned, and its fallback is -1 instead of 0.
int32_t Arg_GetPtrOrInt(const VMValue* args, int i)
{
    const VMValue& arg = args[i];
    switch (VMValue_Kind(&arg))
    {
    case VALUE_REAL:
        return Real_ToInt32(arg.real);
    case VALUE_INT64:
    case VALUE_PTR:
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(arg.v64)));
    case VALUE_INT32:
        return arg.v32;
    default:
        WrongKind(i, "Number or Pointer");
        return -1;
    }
}

void* Arg_GetPointer(const VMValue* args, int i)
{
    const VMValue& arg = args[i];
    if (VMValue_Kind(&arg) == VALUE_PTR) return arg.ptr;
    WrongKind(i, "Pointer");
    return nullptr;
}

// No conversion is made: a number is a wrong kind here. The text still belongs to the argument, so
// it must not be freed or used after the argument is released.
const char* Arg_GetString(const VMValue* args, int i)
{
    const VMValue& arg = args[i];
    if (VMValue_Kind(&arg) == VALUE_STRING) return arg.str;
    WrongKind(i, "String");
    return nullptr;
}

int32_t Arg_GetRoundInt32(const VMValue* args, int i)
{
    const VMValue& arg = args[i];
    if (!VMValue_IsNumber(&arg))
    {
        WrongKind(i, "Number");
        return 0;
    }
    return Real_RoundInt32(VMValue_Number(&arg));
}

int32_t Arg_GetClampedInt32(const VMValue* args, int i)
{
    const VMValue& arg = args[i];
    if (!VMValue_IsNumber(&arg))
    {
        WrongKind(i, "Number");
        return 0;
    }
    // Rounded before the range tests, so that the last conversion only sees a whole number
    // strictly inside the range: 3e9 returns INT32_MAX at the first test. NaN fails both tests and
    // gets its INT32_MIN from Real_RoundInt32.
    const double r = std::nearbyint(VMValue_Number(&arg));
    if (r >= double(INT32_MAX)) return INT32_MAX;
    if (r <= double(INT32_MIN)) return INT32_MIN;
    return Real_RoundInt32(r);
}
