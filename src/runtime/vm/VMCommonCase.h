// The common cases of the loops that run verified code (the fast loop, VMFastLoop.cpp, and
// the register form, VMRegLoop.cpp), written once so that the two cannot drift apart: a
// with-block over one instance, and the variable lists of self and other asked of the host
// once per instance. The comparison of reals within epsilon and the arithmetic on plain reals
// are VMLean.h's, which the handlers share as well. VM files only.
#pragma once

#include "runtime/RuntimeHost.h"
#include "runtime/Selector.h"
#include "runtime/VariableList.h"
#include "runtime/vm/VMFastCode.h"
#include "runtime/vm/VMInternal.h"
#include "runtime/vm/VMLean.h"
#include "runtime/vm/VMStack.h"

#include <cstring>
#include <vector>

// A with-frame word at p; S is the run state or a loop's copy of its stack fields.
template <class S> [[gnu::always_inline]] inline void VM_PutWithWord(const S* st, uint8_t* p, int32_t value)
{
    std::memcpy(p, &value, 4);
    *st->Tag(p) = VMTAG_WITH;
}

// pushenv over one instance: DoPushEnv's frame {0, handle, handle} at frame (its lowest
// cell) without its general choice of instances, and self and other moved as the block
// begins unless target is null (no live instance: the block is passed over). The caller has
// made sure that the with table has room (s->withTop < s->with.size()).
template <class S>
[[gnu::always_inline]] inline void VM_OpenWithOn(VMExecState* s, const S* st, uint8_t* frame,
                                                 CInstance* target)
{
    VMWithEntry& entry = s->with[size_t(s->withTop)];
    entry.ids.clear();
    int32_t handle = ++s->withTop;
    entry.savedSelf = s->self;
    entry.savedOther = s->other;
    VM_PutWithWord(st, frame + 8, handle);
    VM_PutWithWord(st, frame + 4, handle);
    VM_PutWithWord(st, frame, 0);
    if (target)
    {
        s->other = s->self;
        s->self = target;
    }
}

// pushenv over the instance id (VM_OpenWithOn); skip when no live instance has the id.
// False (nothing done) for an id below the instances' or when the with table must grow
// first, which DoPushEnv does.
template <class S>
inline bool VM_OpenSingleWith(VMExecState* s, const S* st, uint8_t* frame, int32_t id, bool& skip)
{
    if (id < FIRST_INSTANCE_ID || size_t(s->withTop) >= s->with.size()) return false;
    CInstance* target = Selector_LiveInstance(id);
    VM_OpenWithOn(s, st, frame, target);
    skip = !target;
    return true;
}

// The end of the innermost block when its frame at frame is {0, handle, handle} of a block
// over one instance: self and other back, the frame's cells plain. False (nothing done) for
// list frames, a frame with a next instance and every fault, which DoPopEnv takes.
template <class S> inline bool VM_CloseSingleWith(VMExecState* s, const S* st, uint8_t* frame)
{
    if (s->withTop <= 0) return false;
    const uint8_t* tag = st->Tag(frame);
    if (tag[0] != VMTAG_WITH || tag[1] != VMTAG_WITH || tag[2] != VMTAG_WITH ||
        VM_Load<int32_t>(frame) != 0 || VM_Load<int32_t>(frame + 4) != s->withTop ||
        VM_Load<int32_t>(frame + 8) != s->withTop)
        return false;
    const VMWithEntry& entry = s->with[size_t(--s->withTop)];
    s->other = entry.savedOther;
    s->self = entry.savedSelf;
    VM_SetTags(st, frame, 12, VMTAG_RAW);
    return true;
}

// The user-variable lists of self and other, asked of the host once for each instance
// that becomes self or other rather than at every access. They are forgotten whenever
// anything but the loop's own paths ran (a handler, a built-in variable's read), as that
// may change self or other or the instances themselves; the loop's paths change self and
// other only through s, which each use compares with the instance its list was asked for.
struct VMInstanceLists
{
    CInstance* self = nullptr; // whose list selfList is; null with a null list
    CVariableList* selfList = nullptr;
    CInstance* other = nullptr;
    CVariableList* otherList = nullptr;

    void Forget() { *this = VMInstanceLists{}; }
    // The list of an instance that becomes self, known already.
    void KnowSelf(CInstance* instance, CVariableList* list)
    {
        self = instance;
        selfList = list;
    }
    [[gnu::always_inline]] CVariableList* Self(const VMExecState* s)
    {
        if (s->self != self) [[unlikely]]
            selfList = Ask(s->self, other, otherList), self = s->self;
        return selfList;
    }
    [[gnu::always_inline]] CVariableList* Other(const VMExecState* s)
    {
        if (s->other != other) [[unlikely]]
            otherList = Ask(s->other, self, selfList), other = s->other;
        return otherList;
    }
    // A -6 reference is the global of a globalvar name, else self's. The flag test is
    // Variable_IsGlobalVar's, written out: the loop is too large for it to be inlined.
    [[gnu::always_inline]] CVariableList* SelfOrGlobal(const VMExecState* s, uint32_t word, int32_t id)
    {
        if (VM_Imm16(word) == SELECTOR_UNSPECIFIED)
        {
            uint64_t n = uint64_t(int64_t(id) - 100000);
            const std::vector<uint8_t>& flags = Variable_GlobalVarFlagBytes;
            if (n < flags.size() && flags[size_t(n)] != 0) return GlobalVariables;
        }
        return Self(s);
    }
    // The list of an entry made as FK_PUSH_LOCAL, FK_PUSH_SELF, FK_PUSH_OTHER or one of
    // their pops (the entry's kind may since have become a sequence's): by its selector.
    [[gnu::always_inline]] CVariableList* Of(const VMFastOp& f, const VMExecState* s, CVariableList* locals)
    {
        switch (VM_Imm16(f.word))
        {
        case SELECTOR_LOCAL:
            return locals;
        case SELECTOR_OTHER:
            return Other(s);
        default:
            return SelfOrGlobal(s, f.word, f.arg);
        }
    }
    // VM_DirectList of a whole user variable through the lists known (the register form's
    // variable ops).
    [[gnu::always_inline]] CVariableList* Direct(VMExecState* s, int32_t selector, int32_t id)
    {
        if (id >= VM_FIRST_USER_VARIABLE_ID)
        {
            if (selector == SELECTOR_SELF || (selector == SELECTOR_UNSPECIFIED && !Variable_IsGlobalVar(id)))
                return Self(s);
            if (selector == SELECTOR_OTHER) return Other(s);
        }
        return VM_DirectList(s, selector, id);
    }
    // The list of a pop entry a sequence ends in.
    [[gnu::always_inline]] CVariableList* Store(const VMFastOp& pop, const VMExecState* s,
                                                CVariableList* locals)
    {
        return Of(pop, s, locals);
    }

  private:
    // The list of instance, taken from the other role when that holds the same instance.
    static CVariableList* Ask(CInstance* instance, const CInstance* known, CVariableList* knownList)
    {
        if (!instance) return nullptr;
        if (instance == known) return knownList;
        return RuntimeHost()->InstanceVariables(instance);
    }
};
