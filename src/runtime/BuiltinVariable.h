// The built-in variable table: x, speed, room, score and the other names that read and
// write the engine's own state through a getter and, when writable, a setter. A row's
// index is the variable's id (below 10000); ids from 10000 up are user variables.
#pragma once

#include "runtime/Value.h"

#include <cstdint>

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
    // An argument row (argument0 .. argument15): its whole-value read is a copy of this
    // argument slot, which the VM may then read itself; -1 for every other row.
    int8_t argumentSlot;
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
// Appends the row of argument slot `slot` (0 .. 15): getter must read the slot as
// VMValue_GetElement does.
void BuiltinVariable_RegisterArgument(const char* name, int slot, GetVarRoutine getter, SetVarRoutine setter);
// The argument slot a row reads, or -1.
inline int BuiltinVariable_ArgumentSlot(int id)
{
    return id >= 0 && id < BuiltinVariableTable.count ? BuiltinVariableTable.rows[id].argumentSlot : -1;
}
// The first row with exactly that name, or -1.
int BuiltinVariable_Find(const char* name);
// The row's name, or "<unknown built-in variable>" outside the table.
const char* BuiltinVariable_Name(int index);
bool BuiltinVariable_Get(CInstance* self, int id, int arrayIndex, VMValue* out);
// A read-only row refuses (false); a user variable id always answers true.
bool BuiltinVariable_Set(CInstance* self, int id, int arrayIndex, VMValue* value);
// Frees the names and empties the table (shutdown).
void BuiltinVariable_Free();
