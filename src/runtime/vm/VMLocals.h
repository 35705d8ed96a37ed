// The pool of locals lists, one per call depth, that script calls and runs take from: the
// fast path is inline, as calls take a list each.
//
// Run states and locals lists are pooled, so event code and script calls allocate nothing once
// warm. `bench/VMDispatch.cpp` measures dispatch, variable access and calls;
// `bench/script_speed.cpp` runs seven programs beside Lua 5.4.
#pragma once

#include "base/NeverDestroyed.h"
#include "runtime/VariableList.h"

#include <vector>

// Locals lists by call depth.
// Never destroyed, so the pooled lists stay reachable after static destruction; shutdown
// releases them through VM_FreeStates.
extern NeverDestroyed<std::vector<CVariableList*>> VM_LocalsPoolStorage;
extern int VM_LocalsDepth;

__attribute__((noinline)) CVariableList* VM_AcquireLocalsSlowly();

// Frees what the argument slots [0, top) own; they are overwritten or cleared next.
__attribute__((noinline)) void VM_FreeArgumentSlotsBelow(int top);

// The locals list of the next call depth.
inline CVariableList* VM_AcquireLocals()
{
    std::vector<CVariableList*>& LocalsPool = *VM_LocalsPoolStorage;
    // The common case: a warm, empty list at this depth.
    if (size_t(VM_LocalsDepth) < LocalsPool.size())
        if (CVariableList* list = LocalsPool[size_t(VM_LocalsDepth)]; list && list->Count() == 0)
        {
            ++VM_LocalsDepth;
            return list;
        }
    return VM_AcquireLocalsSlowly();
}

inline void VM_ReleaseLocals()
{
    if (VM_LocalsDepth > 0) --VM_LocalsDepth;
}

// Deletes the pooled lists (shutdown).
void VM_FreeLocals();
