// The locals pool and the argument slots' release.
#include "runtime/vm/VMLocals.h"

#include "runtime/vm/VM.h"

// Keeps one reusable locals list per call depth: acquiring raises the depth and releasing only
// lowers it, so releases must mirror acquires.
NeverDestroyed<std::vector<CVariableList*>> VM_LocalsPoolStorage;
int VM_LocalsDepth = 0;

namespace
{
std::vector<CVariableList*>& LocalsPool = *VM_LocalsPoolStorage;
} // namespace

CVariableList* VM_AcquireLocalsSlowly()
{
    // One push suffices because depth rises by one per acquire: with three lists at depth 3, index
    // 3 becomes valid.
    if (size_t(VM_LocalsDepth) >= LocalsPool.size()) LocalsPool.push_back(nullptr);
    // By reference, so a list created below stays in the pool.
    CVariableList*& list = LocalsPool[size_t(VM_LocalsDepth++)];
    if (!list)
        list = new CVariableList();
    else if (list->Count() > 0)
        list->Clear();
    return list;
}

void VM_FreeLocals()
{
    for (CVariableList* list : LocalsPool)
        delete list;
    LocalsPool.clear();
    // A depth left above the emptied pool would make the next acquire index past its single new
    // entry.
    VM_LocalsDepth = 0;
}

void VM_FreeArgumentSlotsBelow(int top)
{
    for (int i = 0; i < top; ++i)
        VMValue_Free(&VM_ArgumentSlots[i]);
}

void VM_FreeArgumentSlots()
{
    for (VMValue& slot : VM_ArgumentSlots)
        VMValue_Free(&slot);
    for (VMValue& slot : VM_ArgumentSlots)
        slot = VMValue{};
    VM_ArgumentTop = 0;
}
