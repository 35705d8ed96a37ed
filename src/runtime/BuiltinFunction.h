// The built-in function table: every module registers its script-callable functions
// here at start-up, in a fixed order, so a function's index is the same on every run.
#pragma once

#include "runtime/BuiltinArgs.h"
#include "runtime/Value.h"

#include <cstdint>

class CInstance;

// Every built-in: the caller clears result to the real 0 before the call and frees
// every argument after it.
using BuiltinRoutine = void (*)(VMValue* result, CInstance* self, CInstance* other, int argc, VMValue* args);

constexpr int BUILTIN_NAME_SIZE = 64; // 63 characters and the NUL
constexpr int BUILTIN_ARGC_ANY = -1;
// Argument count of an index that names no function.
constexpr int BUILTIN_ARGC_NONE = -100;

// The shared function index space.
constexpr int FUNCTION_INDEX_SCRIPT = 100000;    // 100000 + script index
constexpr int FUNCTION_INDEX_EXTENSION = 500000; // 500000 + extension function id

struct BuiltinFunction
{
    char name[BUILTIN_NAME_SIZE];
    BuiltinRoutine routine;
    int argc; // enforced by the compiler; BUILTIN_ARGC_ANY accepts any count
};

struct BuiltinFunctionTable
{
    BuiltinFunction* items;
    int count;
    int capacity;
};

// Registration order is index order.
extern BuiltinFunctionTable BuiltinTable;
constexpr int BUILTIN_TABLE_GROWTH = 500;

// The built-in being called; the virtual machine sets it before each call and the
// argument readers name it in their messages.
extern const BuiltinFunction* CurrentBuiltin;

// One row of a module's registration table, in the module's fixed order.
struct BuiltinRow
{
    const char* name;
    BuiltinRoutine routine;
    int argc; // BUILTIN_ARGC_ANY for any count
};

// Registers a module's rows in order. A module whose order is fixed pins its size next to
// its table: static_assert(std::size(MathRows) == 94).
void BuiltinFunction_RegisterRows(const BuiltinRow* rows, int count);
template <int N> inline void BuiltinFunction_RegisterRows(const BuiltinRow (&rows)[N])
{
    BuiltinFunction_RegisterRows(rows, N);
}

// Appends a record (names may repeat; lookups reach the first); returns the new count.
int BuiltinFunction_Register(const char* name, BuiltinRoutine routine, int argc);
// Points the first record named exactly name at another routine; nothing when none.
void BuiltinFunction_Replace(const char* name, BuiltinRoutine routine);
// Scripts first, then extension functions, then built-ins (case matters). index is -1
// when nothing has the name.
bool Code_FindFunction(const char* name, int* index);
// The argument count of any function index; scripts take any count (-1); an index that
// names nothing gives BUILTIN_ARGC_NONE.
int BuiltinFunction_ArgCount(int index);
// Empties the table at shutdown.
void BuiltinFunction_FreeAll();

// Lookups into the script and extension tables, installed by those modules; null while
// none are loaded. A find answers the script index / extension id or -1.
extern int (*Code_ScriptFind)(const char* name);
extern int (*Code_ExtensionFind)(const char* name);
extern int (*Code_ExtensionArgCount)(int id);
