/*
 * Keeps a fixed table of named variables in which the row position is the id, and sends reads and
 * writes by id to that row's getter or setter. The two registration lists have to be installed
 * before BuiltinVariable_Init, which empties the table and then runs them. Ids above
 * BUILTIN_VARIABLE_LAST_ID bypass the table and go to the installed user hooks.
 */
#include "runtime/BuiltinVariable.h"

#include "base/Console.h"
#include "base/MemoryManager.h"

#include <cstring>

BuiltinVariableTableRecord BuiltinVariableTable = {};
bool (*BuiltinVariable_UserGet)(CInstance* self, int id, int arrayIndex, VMValue* out) = nullptr;
void (*BuiltinVariable_UserSet)(CInstance* self, int id, int arrayIndex, VMValue* value) = nullptr;

namespace
{
BuiltinVariableList s_instanceList = nullptr;
BuiltinVariableList s_globalList = nullptr;

bool IsRow(int id)
{
    return id >= 0 && id < BuiltinVariableTable.count;
}
} // namespace

void BuiltinVariable_SetLists(BuiltinVariableList instanceList, BuiltinVariableList globalList)
{
    s_instanceList = instanceList;
    s_globalList = globalList;
}

void BuiltinVariable_Free()
{
    // The walk covers the full capacity, so MEM_FREE also receives the null names of unused rows.
    // Clearing each row leaves no stale name for a second call to free again.
    for (BuiltinVariable& row : BuiltinVariableTable.rows)
    {
        MEM_FREE(row.name);
        row = {};
    }
    BuiltinVariableTable.count = 0;
}

void BuiltinVariable_Init()
{
    BuiltinVariable_Free();
    // Rows take their ids in registration order, so swapping these two calls would renumber the
    // variables of both lists.
    if (s_instanceList != nullptr) s_instanceList();
    if (s_globalList != nullptr) s_globalList();
}

void BuiltinVariable_Register(const char* name, GetVarRoutine getter, SetVarRoutine setter)
{
    if (BuiltinVariableTable.count >= BUILTIN_VARIABLE_CAPACITY)
    {
        ShowMessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    BuiltinVariable& row = BuiltinVariableTable.rows[BuiltinVariableTable.count++];
    row.name = MEM_STRDUP(name);
    row.getter = getter;
    row.setter = setter;
    // BuiltinVariable_Set tests only this flag before it calls the setter, so the two fields must
    // stay in step.
    row.canSet = setter != nullptr;
    row.argumentSlot = -1;
}

void BuiltinVariable_RegisterArgument(const char* name, int slot, GetVarRoutine getter, SetVarRoutine setter)
{
    int id = BuiltinVariableTable.count;
    BuiltinVariable_Register(name, getter, setter);
    // A full table adds nothing, so count still equals id: at 500 rows id is 500, and the first
    // test prevents a write to rows[500], past the array.
    if (id < BuiltinVariableTable.count && slot >= 0 && slot < 16)
        BuiltinVariableTable.rows[id].argumentSlot = int8_t(slot);
}

int BuiltinVariable_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < BuiltinVariableTable.count; ++i)
    {
        const char* rowName = BuiltinVariableTable.rows[i].name;
        // Names may repeat, and the scan stops at the lowest id that has the name.
        if (rowName != nullptr && std::strcmp(rowName, name) == 0) return i;
    }
    return -1;
}

const char* BuiltinVariable_Name(int index)
{
    if (!IsRow(index)) return "<unknown built-in variable>";
    return BuiltinVariableTable.rows[index].name;
}

bool BuiltinVariable_Get(CInstance* self, int id, int arrayIndex, VMValue* out)
{
    // Id 10000 is the first to reach the user hook; 9999 is still looked up as a row and fails
    // there, since the table holds 500 at most.
    if (id > BUILTIN_VARIABLE_LAST_ID)
        return BuiltinVariable_UserGet != nullptr && BuiltinVariable_UserGet(self, id, arrayIndex, out);
    // Ids come from name lookups, so an unregistered row only arrives from a bad file.
    if (!IsRow(id) || BuiltinVariableTable.rows[id].getter == nullptr) return false;
    return BuiltinVariableTable.rows[id].getter(self, arrayIndex, out);
}

bool BuiltinVariable_Set(CInstance* self, int id, int arrayIndex, VMValue* value)
{
    if (id > BUILTIN_VARIABLE_LAST_ID)
    {
        if (BuiltinVariable_UserSet != nullptr) BuiltinVariable_UserSet(self, id, arrayIndex, value);
        return true;
    }
    if (!IsRow(id) || !BuiltinVariableTable.rows[id].canSet) return false;
    return BuiltinVariableTable.rows[id].setter(self, arrayIndex, value);
}
