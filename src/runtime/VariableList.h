// Variable lists: the store of script variables that are not built in, one per
// instance, one for the globals and one per running script call for its locals.
#pragma once

#include "runtime/Value.h"

#include <cstdint>
#include <vector>

class CInstance;
struct tagIConsole;

struct VariableNode
{
    VariableNode* bucketNext;
    VariableNode* chainNext; // also the free-pool link
    VMValue value;
    int32_t id;
};

constexpr int VARIABLE_BUCKETS = 64;

// A 64-bucket map from variable id to value; iteration runs bucket 0 to 63, each
// bucket newest first. Nodes come from a process-wide pool and go back to it.
class CVariableList
{
  public:
    CVariableList();
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    // Reads the whole value or an element into out (overwritten, not freed). A variable
    // never set reads as real 0 and succeeds, or, with the game's variable-errors option,
    // as 12345678.9 and fails.
    bool Get(int id, int arrayIndex, VMValue* out);
    // Writes, creating the variable when missing; false when an element write was refused.
    bool Set(int id, int arrayIndex, VMValue* value);
    // Inline, as the VM looks a variable up on every access.
    [[gnu::always_inline]] VMValue* FindOrAdd(int id)
    {
        if (VMValue* value = Find(id)) return value;
        return &Insert(id)->value;
    }
    [[gnu::always_inline]] VMValue* Find(int id)
    {
        for (VariableNode* node = m_buckets[id & (VARIABLE_BUCKETS - 1)]; node; node = node->bucketNext)
            if (node->id == id) return &node->value;
        return nullptr;
    }
    bool Contains(int id) { return Find(id) != nullptr; }
    void Clear();
    // Replaces the content by a deep copy of other's.
    void CopyFrom(CVariableList* other);
    void Dump(tagIConsole* console);
    int Count() const { return m_count; }

    // Iteration in the list's order: node = First(); node; node = Next(node).
    VariableNode* First() const;
    VariableNode* Next(const VariableNode* node) const;

  private:
    VariableNode* Insert(int id);

    VariableNode* m_buckets[VARIABLE_BUCKETS];
    VariableNode* m_chainHead;
    int m_count;
};

// The game's global variables.
extern CVariableList* GlobalVariables;
// The global variables, made on first use.
CVariableList* Variable_Globals();

void Variable_Global_Init();
bool Variable_Global_Get(int id, int arrayIndex, VMValue* out);
bool Variable_Global_Set(int id, int arrayIndex, VMValue* value);
// The global-variable flags (globalvar declarations), one byte per variable id.
std::vector<uint8_t>& Variable_GlobalVarFlags();
// Marks a user variable as declared with globalvar and creates the global; null for
// ids below 100000.
VMValue* Variable_DeclareGlobal(int id);
// Inline, as every bare variable name the VM meets asks it.
extern std::vector<uint8_t> Variable_GlobalVarFlagBytes;
inline bool Variable_IsGlobalVar(int id)
{
    int64_t n = int64_t(id) - 100000; // the first user variable id
    return n >= 0 && uint64_t(n) < Variable_GlobalVarFlagBytes.size() &&
           Variable_GlobalVarFlagBytes[size_t(n)] != 0;
}
int Variable_GlobalVarFlagCount();
// At shutdown: the built-in variable table, the globals and the globalvar flags.
void Variable_Free();

// One instance's variable, built-in (ids below 10000) or user. A null instance has no
// user variables.
bool Variable_InstanceGet(CInstance* instance, int id, int arrayIndex, VMValue* out);
bool Variable_InstanceSet(CInstance* instance, int id, int arrayIndex, VMValue* value);

// Another target's variable: -3 all, 0..99999 an object index, 100000 and up an
// instance id. Reads take the first live instance; writes go to all of them.
bool Variable_GetByTarget(int target, int id, int arrayIndex, VMValue* out);
bool Variable_SetByTarget(int target, int id, int arrayIndex, VMValue* value);

void Value_DebugPrint(tagIConsole* console, const VMValue* value);
