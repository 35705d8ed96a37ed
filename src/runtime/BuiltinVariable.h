// The built-in variable table: x, speed, room, score and the other names that read and
// write the engine's own state through a getter and, when writable, a setter. A row's
// index is the variable's id (below 10000); ids from 10000 up are user variables.
#pragma once

#include "runtime/Value.h"

class CInstance;

// Produces the variable of an instance into out; false when it has none to give.
// arrayIndex is the combined element index, ARRAY_INDEX_NONE for a plain use.
using GetVarRoutine = bool (*)(CInstance* self, int arrayIndex, VMValue* out);
// Takes the value; false refuses it.
using SetVarRoutine = bool (*)(CInstance* self, int arrayIndex, VMValue* value);

struct BuiltinVariable
{
    char* name; // tracked copy
    GetVarRoutine getter;
    SetVarRoutine setter; // null for read-only variables
    bool canSet;
};

constexpr int BUILTIN_VARIABLE_CAPACITY = 500;
// Ids above this are user variables, held in the instance's own variable list.
constexpr int BUILTIN_VARIABLE_LAST_ID = 9999;

struct BuiltinVariableTableRecord
{
    BuiltinVariable rows[BUILTIN_VARIABLE_CAPACITY];
    int count;
};
extern BuiltinVariableTableRecord BuiltinVariableTable;

// The registration runs that BuiltinVariable_Init makes, in this order: the instance
// variables, then the game-wide ones (installed by the modules that own them).
using BuiltinVariableList = void (*)();
void BuiltinVariable_SetLists(BuiltinVariableList instanceList, BuiltinVariableList globalList);

// The instance's own variable list, reached for user variable ids; installed by the
// variable module. Without it user variables read nothing and writes are dropped.
extern bool (*BuiltinVariable_UserGet)(CInstance* self, int id, int arrayIndex, VMValue* out);
extern void (*BuiltinVariable_UserSet)(CInstance* self, int id, int arrayIndex, VMValue* value);

// Clears every row (freeing the names) and runs the registration lists.
void BuiltinVariable_Init();
// Appends a row; beyond the capacity an internal-error box is shown and nothing added.
void BuiltinVariable_Register(const char* name, GetVarRoutine getter, SetVarRoutine setter);
// The first row with exactly that name, or -1.
int BuiltinVariable_Find(const char* name);
// The row's name, or "<unknown built-in variable>" outside the table.
const char* BuiltinVariable_Name(int index);
bool BuiltinVariable_Get(CInstance* self, int id, int arrayIndex, VMValue* out);
// A read-only row refuses (false); a user variable id always answers true.
bool BuiltinVariable_Set(CInstance* self, int id, int arrayIndex, VMValue* value);
// Frees the names and empties the table (shutdown).
void BuiltinVariable_Free();
