// With-blocks (pushenv, popenv): the frames that walk the instances a block visits.
#include "runtime/vm/VMInternal.h"

#include "runtime/Selector.h"
#include "runtime/vm/VMHandlers.h"
#include "runtime/vm/VMStack.h"

namespace
{
uint8_t* PushWithWord(VMExecState* s, uint8_t* sp, int32_t value)
{
    sp -= 4;
    std::memcpy(sp, &value, 4);
    *s->Tag(sp) = VMTAG_WITH;
    return sp;
}
} // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    if (!VM_CanPop(s, sp, 4))
    {
        VM_Error(s, "DoPushEnv :: Execution Error - stack underflow");
        return sp;
    }
    if (VM_ValueReadAsNumber(s, sp, 4)) return sp;
    int32_t selector = VM_Load<int32_t>(sp);
    sp += 4;
    if (size_t(s->withTop) >= s->with.size()) s->with.emplace_back();
    VMWithEntry& entry = s->with[size_t(s->withTop)];
    WithTargets targets{&entry.ids};
    WithChoice choice = WITH_GATHERED;
    if (selector >= FIRST_INSTANCE_ID)
    {
        // One instance id, the commonest with-block: at most one instance, which a frame
        // with no id list visits, so the list is not gathered.
        entry.ids.clear();
        targets.first = targets.last = Selector_LiveInstance(selector);
        targets.count = targets.first ? 1 : 0;
    }
    else
        choice = Selector_WithTargets(selector, true, &targets);
    if (choice == WITH_LOCAL)
    {
        VM_Error(s, "Cannot use local in with statement");
        return sp;
    }
    if (choice == WITH_GLOBAL)
    {
        VM_Error(s, "Cannot use global in with statement");
        return sp;
    }
    ++s->withTop;
    entry.savedSelf = s->self;
    entry.savedOther = s->other;
    int32_t handle = s->withTop;
    sp = PushWithWord(s, sp, handle); // saved self
    sp = PushWithWord(s, sp, handle); // saved other
    CInstance* oldSelf = s->self;
    CInstance* oldOther = s->other;
    bool skip = false;
    if (choice == WITH_SELF)
        s->other = oldSelf;
    else if (choice == WITH_OTHER)
    {
        s->self = oldOther;
        s->other = oldSelf;
    }
    else if (targets.count == 0)
        skip = true;
    else
    {
        s->other = oldSelf;
        if (targets.count == 1)
            s->self = targets.first;
        else if (targets.count == 2)
        {
            // {next instance, 0, ...}
            s->self = targets.first;
            int32_t next = entry.ids[1];
            entry.ids.clear();
            sp = PushWithWord(s, sp, 0);
            return PushWithWord(s, sp, next);
        }
        else
        {
            // {0, id 1, ..., id k-1}; self is instance k, the rest are visited backwards.
            entry.ids.pop_back();
            entry.ids.insert(entry.ids.begin(), 0);
            s->self = targets.last;
            sp = PushWithWord(s, sp, handle);                    // the list
            sp = PushWithWord(s, sp, int32_t(entry.ids.size())); // end index
            sp = PushWithWord(s, sp, -1);
            return sp;
        }
    }
    sp = PushWithWord(s, sp, 0);
    if (skip) VM_TakeBranch(word, s);
    return sp;
}

namespace
{
bool IsWithWord(VMExecState* s, uint8_t* p)
{
    return *s->Tag(p) == VMTAG_WITH;
}

// Pops the saved-self / saved-other pair of the innermost with-block and restores them.
uint8_t* CloseWith(VMExecState* s, uint8_t* sp)
{
    if (!VM_CanPop(s, sp, 8) || !IsWithWord(s, sp) || !IsWithWord(s, sp + 4) ||
        VM_Load<int32_t>(sp) != s->withTop || VM_Load<int32_t>(sp + 4) != s->withTop || s->withTop <= 0)
    {
        VM_Error(s, "DoPopEnv :: Execution Error - no with-block to close");
        return sp;
    }
    VMWithEntry& entry = s->with[size_t(--s->withTop)];
    s->other = entry.savedOther;
    s->self = entry.savedSelf;
    VM_SetTags(s, sp, 8, VMTAG_RAW);
    return sp + 8;
}

bool BadWithFrame(VMExecState* s)
{

    VM_Error(s, "DoPopEnv :: Execution Error - no with-block to close");
    return false;
}
} // namespace

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    CRuntimeHost* host = RuntimeHost();
    bool drop = ((word >> 16) & 0xff) == 0xf0;
    if (!VM_CanPop(s, sp, 4) || !IsWithWord(s, sp))
    {
        BadWithFrame(s);
        return sp;
    }
    int32_t first = VM_Load<int32_t>(sp);
    if (first == -1)
    {
        // A list frame: {-1, end index, list handle, ...}.
        if (!VM_CanPop(s, sp, 12) || !IsWithWord(s, sp + 4) || !IsWithWord(s, sp + 8) ||
            VM_Load<int32_t>(sp + 8) != s->withTop || s->withTop <= 0)
        {
            BadWithFrame(s);
            return sp;
        }
        VMWithEntry& entry = s->with[size_t(s->withTop - 1)];
        int32_t end = VM_Load<int32_t>(sp + 4);
        if (!drop)
        {
            while (end > 0 && size_t(end) <= entry.ids.size())
            {
                --end;
                int32_t id = entry.ids[size_t(end)];
                if (id == 0) break;
                // An instance removed from the room since the block began is passed over.
                if (CInstance* instance = host->FindInstance(id))
                {
                    std::memcpy(sp + 4, &end, 4);
                    s->self = instance;
                    VM_TakeBranch(word, s);
                    return sp;
                }
            }
        }
        VM_SetTags(s, sp, 12, VMTAG_RAW);
        return CloseWith(s, sp + 12);
    }
    if (drop)
    {
        while (VM_CanPop(s, sp, 4) && IsWithWord(s, sp))
        {
            int32_t value = VM_Load<int32_t>(sp);
            *s->Tag(sp) = VMTAG_RAW;
            sp += 4;
            if (value == 0) return CloseWith(s, sp);
        }
        BadWithFrame(s);
        return sp;
    }
    *s->Tag(sp) = VMTAG_RAW;
    sp += 4;
    if (first != 0)
    {
        if (CInstance* instance = host->FindInstance(first))
        {
            // What remains of frame B is frame A.
            s->self = instance;
            VM_TakeBranch(word, s);
            return sp;
        }
        // Frame B's instance has gone: the frame A that remains closes.
        if (VM_CanPop(s, sp, 4) && IsWithWord(s, sp) && VM_Load<int32_t>(sp) == 0)
        {
            *s->Tag(sp) = VMTAG_RAW;
            sp += 4;
        }
    }
    return CloseWith(s, sp);
}
