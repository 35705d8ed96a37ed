/*
 * Keeps script variables in lists keyed by id and gives access to them globally, per instance or
 * by target number. A node sits in a hash bucket for lookup and in a chain for clearing; cleared
 * nodes go to a pool that all lists share. Instance access sends low ids to the built-in variable
 * table and the rest to the instance's own list. Target access first works out which instances are
 * meant, then reads from the first live one or writes to every match. Element reads and writes end
 * in the value functions, which report index failures through ArrayIndexError.
 */
#include "runtime/VariableList.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/CodeVariable.h"
#include "runtime/RuntimeError.h"
#include "runtime/RuntimeHost.h"

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <vector>

CVariableList* GlobalVariables = nullptr;
// Flag n is set when user variable 100000 + n was declared with globalvar.
std::vector<uint8_t> Variable_GlobalVarFlagBytes;

namespace
{
// Free nodes of every list; nodes are never given back to the heap, so script calls
// that fill and clear their locals allocate nothing once warm.
VariableNode* NodePool = nullptr;

// Stored in the output of a failed read of a missing variable, when the host has variable errors
// switched on.
constexpr double MISSING_VARIABLE_MARKER = 12345678.9;
// Lower ids are served by the built-in variable table and never reach an instance's list.
constexpr int FIRST_USER_ID_IN_LISTS = 10000;

// Pooled nodes are linked through chainNext, so the pool head has to advance before that field is
// reset. Resetting the value matters as well: Clear leaves it undefined, but a new variable must
// start as the real 0.
VariableNode* TakeNode(int id)
{
    VariableNode* node = NodePool;
    if (node)
        NodePool = node->chainNext;
    else
        node = static_cast<VariableNode*>(MEM_ALLOC(sizeof(VariableNode)));
    node->bucketNext = nullptr;
    node->chainNext = nullptr;
    node->value = VMValue{};
    node->id = id;
    return node;
}
} // namespace

CVariableList::CVariableList() : m_buckets{}, m_chainHead(nullptr), m_count(0) {}

CVariableList::~CVariableList()
{
    Clear();
}

// Does not look for an existing node with the same id. Callers must know the id is absent, or the
// new node would hide the older one in its bucket.
VariableNode* CVariableList::Insert(int id)
{
    VariableNode* node = TakeNode(id);
    // Taking the low bits of the id as the bucket requires VARIABLE_BUCKETS to be a power of two.
    // The reference lets the assignment below update the table slot itself.
    VariableNode*& bucket = m_buckets[id & (VARIABLE_BUCKETS - 1)];
    node->bucketNext = bucket;
    bucket = node;
    node->chainNext = m_chainHead;
    m_chainHead = node;
    ++m_count;
    return node;
}

bool CVariableList::Get(int id, int arrayIndex, VMValue* out)
{
    // Cleared first so that a false result can be told apart: with the flag set the index was
    // outside the array, with it clear the variable is missing.
    ArrayIndexError.set = false;
    if (VMValue* value = Find(id)) return VMValue_GetElement(out, value, arrayIndex);
    if (RuntimeHost()->VariableErrors())
    {
        VMValue_SetReal(out, MISSING_VARIABLE_MARKER);
        return false;
    }
    *out = VMValue{};
    // With variable errors off, a missing variable reads as the real 0 and counts as success, but
    // it is not added to the list.
    return true;
}

bool CVariableList::Set(int id, int arrayIndex, VMValue* value)
{
    ArrayIndexError.set = false;
    // The variable is added before the index is looked at, so a write refused for a negative index
    // still leaves it behind, holding an empty array if it was new.
    return VMValue_SetElement(FindOrAdd(id), value, arrayIndex);
}

void CVariableList::Clear()
{
    // Every script call clears its locals on the way out, and most calls have none:
    // an empty list has every bucket empty already.
    if (!m_chainHead) return;
    VariableNode* node = m_chainHead;
    while (node)
    {
        // Saved first because chainNext is about to be reused as the pool link.
        VariableNode* next = node->chainNext;
        VMValue_Free(&node->value);
        node->chainNext = NodePool;
        NodePool = node;
        node = next;
    }
    // The buckets still point at nodes that now belong to the pool, so they must be emptied before
    // the list is used again.
    std::memset(m_buckets, 0, sizeof m_buckets);
    m_chainHead = nullptr;
    m_count = 0;
}

// First and Next walk bucket by bucket, not in order of creation. Next finds its place again from
// the node's id, so the list must not be cleared during a walk.
VariableNode* CVariableList::First() const
{
    for (int bucket = 0; bucket < VARIABLE_BUCKETS; ++bucket)
        if (m_buckets[bucket]) return m_buckets[bucket];
    return nullptr;
}

VariableNode* CVariableList::Next(const VariableNode* node) const
{
    if (node->bucketNext) return node->bucketNext;
    for (int bucket = (node->id & (VARIABLE_BUCKETS - 1)) + 1; bucket < VARIABLE_BUCKETS; ++bucket)
        if (m_buckets[bucket]) return m_buckets[bucket];
    return nullptr;
}

void CVariableList::CopyFrom(CVariableList* other)
{
    // Without this test, copying a list onto itself would clear it before anything was read. A
    // null source, in contrast, just leaves the list empty.
    if (other == this) return;
    Clear();
    if (!other) return;
    // Insert is enough here because the list is empty and the source holds each id once. Arrays
    // are cloned with the new node's value as owner, so element writes in one list do not show in
    // the other; arrays nested inside them stay shared.
    for (VariableNode* node = other->First(); node; node = other->Next(node))
        VMValue_DeepCopy(&Insert(node->id)->value, &node->value);
}

void CVariableList::Dump(tagIConsole* console)
{
    for (VariableNode* node = First(); node; node = Next(node))
    {
        console->Output("%s(%d) = ", Code_Variable_GetName(node->id), node->id);
        Value_DebugPrint(console, &node->value);
        console->Output("\n");
    }
}

namespace
{
void DebugPrint(tagIConsole* console, const VMValue* value, CValueArrayPath& path);
}

void Value_DebugPrint(tagIConsole* console, const VMValue* value)
{
    // An array may hold itself: the walk stops at one already on its path.
    CValueArrayPath path(VALUE_NESTING_LIMIT);
    DebugPrint(console, value, path);
}

namespace
{
void DebugPrint(tagIConsole* console, const VMValue* value, CValueArrayPath& path)
{
    switch (value->kind)
    {
    case VALUE_REAL:
    {
        double real = value->real;
        // NaN and values outside the 32-bit range convert to INT32_MIN, which does not compare
        // equal to them, so they fall through to "%f". 3.0 prints as "3" and 2.5 as "2.500000".
        int32_t integer = Real_ToInt32(std::nearbyint(real));
        if (double(integer) == real)
            console->Output("%d", integer);
        else
            console->Output("%f", real);
        break;
    }
    case VALUE_STRING:
        console->Output("\"%s\"", value->str ? value->str : "");
        break;
    case VALUE_ARRAY:
    {
        // Applied separately to rows and to the elements of each row, at every level of nesting: a
        // row of 31 elements shows 30 and then the ellipsis.
        constexpr int SHOWN = 30;
        const ValueArray* array = value->arr;
        if (!path.Enter(array))
        {
            console->Output("{ ... }");
            break;
        }
        console->Output("{ ");
        if (array)
        {
            for (int row = 0; row < array->rowCount && row < SHOWN; ++row)
            {
                console->Output("{ ");
                const ArrayRow& r = array->rows[row];
                for (int j = 0; j < r.length && j < SHOWN; ++j)
                {
                    if (j > 0) console->Output(" ,");
                    DebugPrint(console, &r.elements[j], path);
                }
                if (r.length > SHOWN) console->Output(" ... ");
                console->Output("},  ");
            }
            if (array->rowCount > SHOWN) console->Output(" ... ");
        }
        console->Output(" }");
        path.Leave();
        break;
    }
    case VALUE_INT64:
        console->Output("%" PRId64, value->v64);
        break;
    case VALUE_INT32:
        console->Output("%d", value->v32);
        break;
    case VALUE_PTR:
        console->Output("%p", value->ptr);
        break;
    case VALUE_UNDEFINED:
        console->Output("undefined");
        break;
    default:
        break;
    }
}
} // namespace

void Variable_Global_Init()
{
    // Deleting the old list ends the life of its values, so pointers obtained from
    // Variable_DeclareGlobal are invalid after this.
    delete GlobalVariables;
    GlobalVariables = new CVariableList();
    Variable_GlobalVarFlagBytes.assign(10000, 0);
}

// Creates the list on demand, so global access also works before Variable_Global_Init, and after
// Variable_Free it starts again with an empty list.
CVariableList* Variable_Globals()
{
    if (!GlobalVariables) GlobalVariables = new CVariableList();
    return GlobalVariables;
}

bool Variable_Global_Get(int id, int arrayIndex, VMValue* out)
{
    return Variable_Globals()->Get(id, arrayIndex, out);
}

bool Variable_Global_Set(int id, int arrayIndex, VMValue* value)
{
    return Variable_Globals()->Set(id, arrayIndex, value);
}

std::vector<uint8_t>& Variable_GlobalVarFlags()
{
    return Variable_GlobalVarFlagBytes;
}

// Returns the variable's own value, not a copy, or null for an id below the user range. Declaring
// the same id again keeps its current value.
VMValue* Variable_DeclareGlobal(int id)
{
    int n = id - FIRST_USER_VARIABLE_ID;
    if (n < 0) return nullptr;
    size_t size = Variable_GlobalVarFlagBytes.size();
    // The flags grow in steps of 1000 until n fits: with 10000 flags, n = 10500 raises the size to
    // 11000. The new flags are zero.
    while (size_t(n) >= size)
        size += 1000;
    Variable_GlobalVarFlagBytes.resize(size, 0);
    Variable_GlobalVarFlagBytes[size_t(n)] = 1;
    return Variable_Globals()->FindOrAdd(id);
}

int Variable_GlobalVarFlagCount()
{
    return int(Variable_GlobalVarFlagBytes.size());
}

void Variable_Free()
{
    BuiltinVariable_Free();
    delete GlobalVariables;
    GlobalVariables = nullptr;
    Variable_GlobalVarFlagBytes.clear();
    // Clearing alone would keep the vector's storage allocated.
    Variable_GlobalVarFlagBytes.shrink_to_fit();
}

bool Variable_InstanceGet(CInstance* instance, int id, int arrayIndex, VMValue* out)
{
    // Built-in ids are passed on before the instance is checked, so the built-in table may be
    // handed a null instance.
    if (id < FIRST_USER_ID_IN_LISTS) return BuiltinVariable_Get(instance, id, arrayIndex, out);
    CVariableList* list = instance ? RuntimeHost()->InstanceVariables(instance) : nullptr;
    if (!list)
    {
        *out = VMValue{};
        return false;
    }
    return list->Get(id, arrayIndex, out);
}

bool Variable_InstanceSet(CInstance* instance, int id, int arrayIndex, VMValue* value)
{
    if (id < FIRST_USER_ID_IN_LISTS) return BuiltinVariable_Set(instance, id, arrayIndex, value);
    CVariableList* list = instance ? RuntimeHost()->InstanceVariables(instance) : nullptr;
    // An instance without a list drops the write yet reports success; only a null instance counts
    // as a failure.
    if (!list) return instance != nullptr;
    return list->Set(id, arrayIndex, value);
}

namespace
{
// The built-in variable table reaches user variables of an instance through these.
bool UserGet(CInstance* self, int id, int arrayIndex, VMValue* out)
{
    return Variable_InstanceGet(self, id, arrayIndex, out);
}

void UserSet(CInstance* self, int id, int arrayIndex, VMValue* value)
{
    Variable_InstanceSet(self, id, arrayIndex, value);
}

// The constructor of the one static object installs both hooks during static initialisation, so no
// start-up code has to call for it.
struct InstallUserVariableAccess
{
    InstallUserVariableAccess()
    {
        BuiltinVariable_UserGet = UserGet;
        BuiltinVariable_UserSet = UserSet;
    }
} InstallUserVariables;

bool IsLive(CInstance* instance)
{
    CRuntimeHost* host = RuntimeHost();
    return !host->InstanceMarked(instance) && !host->InstanceDeactivated(instance);
}

struct FirstLive
{
    CInstance* found = nullptr;
    int objectIndex = -1; // -1: any object
};

// Returning true lets the walk continue past an unsuitable instance; false ends it at the first
// match.
bool FindFirstLive(CInstance* instance, void* context)
{
    FirstLive* search = static_cast<FirstLive*>(context);
    if (!IsLive(instance)) return true;
    if (search->objectIndex >= 0 && RuntimeHost()->InstanceObjectIndex(instance) != search->objectIndex)
        return true;
    search->found = instance;
    return false;
}

struct WriteAll
{
    int id;
    int arrayIndex;
    VMValue* value;
    int objectIndex; // -1: any object
    int written = 0;
    // Holds the outcome of the latest write only, so a refused write is masked when a later
    // instance accepts it.
    bool result = false;
};

bool WriteEach(CInstance* instance, void* context)
{
    WriteAll* write = static_cast<WriteAll*>(context);
    if (!IsLive(instance)) return true;
    if (write->objectIndex >= 0 && RuntimeHost()->InstanceObjectIndex(instance) != write->objectIndex)
        return true;
    write->result = Variable_InstanceSet(instance, write->id, write->arrayIndex, write->value);
    ++write->written;
    return true;
}
} // namespace

bool Variable_GetByTarget(int target, int id, int arrayIndex, VMValue* out)
{
    CRuntimeHost* host = RuntimeHost();
    FirstLive search;
    if (target == SELECTOR_ALL)
        host->VisitRoomInstances(FindFirstLive, &search);
    else if (target >= FIRST_INSTANCE_ID)
    {
        CInstance* instance = host->FindInstance(target);
        // An instance addressed by its own id is only refused when marked. Being deactivated does
        // not rule it out here, unlike in the walks that use IsLive.
        if (!instance || host->InstanceMarked(instance)) return false;
        search.found = instance;
    }
    else if (target >= 0)
    {
        host->VisitObjectInstances(target, FindFirstLive, &search);
        // Set after the first walk on purpose: that walk is already limited to the target, so any
        // live instance it delivers is accepted. The two further walks take no object argument and
        // need the filter, and each runs only while nothing has been found.
        search.objectIndex = target;
        if (!search.found) host->VisitObjectChanged(FindFirstLive, &search);
        if (!search.found) host->VisitActivationChanged(FindFirstLive, &search);
    }
    // Here out is left untouched, whereas a failed read on a found instance may have written to
    // it.
    if (!search.found) return false;
    return Variable_InstanceGet(search.found, id, arrayIndex, out);
}

bool Variable_SetByTarget(int target, int id, int arrayIndex, VMValue* value)
{
    CRuntimeHost* host = RuntimeHost();
    WriteAll write{id, arrayIndex, value, -1};
    if (target == SELECTOR_ALL)
        host->VisitRoomInstances(WriteEach, &write);
    else if (target < 0)
        return false;
    else if (target >= FIRST_INSTANCE_ID)
    {
        CInstance* instance = host->FindInstance(target);
        if (instance && !host->InstanceMarked(instance))
        {
            write.result = Variable_InstanceSet(instance, id, arrayIndex, value);
            write.written = 1;
        }
    }
    else
    {
        host->VisitObjectInstances(target, WriteEach, &write);
        write.objectIndex = target;
        host->VisitObjectChanged(WriteEach, &write);
    }
    // Refused writes are counted too, so this error means that no instance matched, not that a
    // write failed.
    if (write.written == 0)
    {
        FatalError("Unable to find any instance for object index '%d'", target);
        return false;
    }
    return write.result;
}
