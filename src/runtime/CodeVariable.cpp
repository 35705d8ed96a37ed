/*
 * Gives script variable names their ids and turns ids back into names, with one process-wide table
 * behind all calls. Adding looks the name up first, so a repeated name keeps its id: the first new
 * name gets 100000, the next 100001. Resolving tries the built-in variables first and adds only on
 * a miss.
 */
#include "runtime/CodeVariable.h"

#include "runtime/BuiltinVariable.h"

#include <deque>
#include <string>
#include <unordered_map>

namespace
{
struct UserVariableNames
{
    std::deque<std::string> names; // slot i has id 100000 + i; deque keeps c_str() stable
    std::unordered_map<std::string, int> slots;
};

UserVariableNames& Names()
{
    static UserVariableNames table;
    return table;
}
} // namespace

int Code_Variable_Find(const char* name)
{
    if (!name) return -1;
    const UserVariableNames& table = Names();
    auto found = table.slots.find(name);
    return found == table.slots.end() ? -1 : FIRST_USER_VARIABLE_ID + found->second;
}

int Code_Variable_Add(const char* name)
{
    if (!name) name = "";
    int id = Code_Variable_Find(name);
    if (id >= 0) return id;
    UserVariableNames& table = Names();
    // Taken before the append, so it is the new name's index in names, as slots must record it.
    int slot = int(table.names.size());
    table.names.emplace_back(name);
    table.slots.emplace(table.names.back(), slot);
    return FIRST_USER_VARIABLE_ID + slot;
}

int Code_Variable_Resolve(const char* name)
{
    int builtin = name ? BuiltinVariable_Find(name) : -1;
    return builtin >= 0 ? builtin : Code_Variable_Add(name);
}

const char* Code_Variable_GetName(int id)
{
    if (id < FIRST_USER_VARIABLE_ID) return BuiltinVariable_Name(id);
    const UserVariableNames& table = Names();
    size_t slot = size_t(id - FIRST_USER_VARIABLE_ID);
    return slot < table.names.size() ? table.names[slot].c_str() : "<unknown variable>";
}

int Code_Variable_Count()
{
    return int(Names().names.size());
}
