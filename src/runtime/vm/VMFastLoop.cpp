// The fast loop: verified code run in its VMFastCode form, the commonest instructions and
// sequences in place.
#include "runtime/vm/VMInternal.h"

#include "runtime/BuiltinVariable.h"
#include "runtime/Code.h"
#include "runtime/CodeStrings.h"
#include "runtime/Selector.h"
#include "runtime/vm/VMFastCode.h"
#include "runtime/vm/VMFrames.h"
#include "runtime/vm/VMCommonCase.h"
#include "runtime/vm/VMHandlers.h"
#include "runtime/vm/VMLean.h"
#include "runtime/vm/VMRegCode.h"
#include "runtime/vm/VMStack.h"
#include "runtime/VariableList.h"

namespace
{
// The stack as the fast loop keeps it in registers (a holder for VMStack.h); reloaded
// after anything that may move the stack or open or close a frame.
struct FastStack
{
    uint8_t* stackBase;
    uintptr_t tagOrigin; // the tag of address p is at tagOrigin + p / 4 (the base is 4-aligned)
    uint8_t* framePointer;
    void Load(const VMExecState* s)
    {
        stackBase = s->stackBase;
        tagOrigin = uintptr_t(s->tags) - (uintptr_t(s->stackBase) >> 2);
        framePointer = s->framePointer;
    }
    uint8_t* Tag(const uint8_t* p) const
    {
        return reinterpret_cast<uint8_t*>(tagOrigin + (uintptr_t(p) >> 2));
    }
};

// Whether the code word at `at` is still the one its entry was made from. Only break
// words change verified code, so until the first is written (Watch false) it always is.
template <bool Watch>
[[gnu::always_inline]] inline bool Unchanged(const VMFastOp* ops, const uint8_t* code, int32_t at)
{
    return !Watch || VM_Load<uint32_t>(code + at) == ops[at >> 2].word;
}

// The same for an operand that must hold this reference.
template <bool Watch> [[gnu::always_inline]] inline bool Holds(const uint8_t* operand, uint32_t reference)
{
    return !Watch || VM_Load<uint32_t>(operand) == reference;
}

// The k of push.e/.i k at `at`: read from the code while it may change, else as the
// entry holds it.
template <bool Watch>
[[gnu::always_inline]] inline double ConstantPushed(const VMFastOp* ops, const uint8_t* code, int32_t at)
{
    if (!Watch) return double(ops[at >> 2].arg);
    uint32_t push = VM_Load<uint32_t>(code + at);
    return VM_Type1(push) == VMT_EMPTY ? double(VM_Imm16(push)) : double(VM_Load<int32_t>(code + at + 4));
}

// Runs the pairs push.e/.i k; OP.i.v from at on (pairs of them) on the real r: the
// place where they stop, at the first pair that would not run as its lean path does.
template <bool Watch>
[[gnu::always_inline]] inline int32_t RunChain(const VMFastOp* ops, const uint8_t* code, int32_t at,
                                               int32_t pairs, double& r)
{
    for (; pairs > 0; --pairs)
    {
        if (!Unchanged<Watch>(ops, code, at)) break;
        int32_t opAt = at + ops[at >> 2].bytes;
        uint32_t word = VM_Load<uint32_t>(code + opAt);
        double k = ConstantPushed<Watch>(ops, code, at);
        if (!Unchanged<Watch>(ops, code, opAt) || !VM_RealArithmetic(VM_Opcode(word), r, k, r)) break;
        at = opAt + 4;
    }
    return at;
}

// pushenv over one instance id (the top item): the frame {0, handle, handle} in its place, as
// DoPushEnv makes it for one instance; skip when the block has no instance to visit. Null
// (nothing done) for any other selector, which DoPushEnv takes. Out of the loop, whose
// registers its other paths need.
__attribute__((noinline)) uint8_t* OpenSingleWith(VMExecState* s, uint8_t* sp, const FastStack& st,
                                                  bool& skip)
{
    if (!VM_CanPop(&st, sp, 4) || !VM_IsRaw(&st, sp, 4) ||
        !VM_OpenSingleWith(s, &st, sp - 8, VM_Load<int32_t>(sp), skip))
        return nullptr;
    return sp - 8;
}

// The end of a block over one instance, its frame on top; null (nothing done) where DoPopEnv
// must decide.
__attribute__((noinline)) uint8_t* CloseSingleWith(VMExecState* s, uint8_t* sp, const FastStack& st)
{
    if (!VM_CanPop(&st, sp, 12) || !VM_CloseSingleWith(s, &st, sp)) return nullptr;
    return sp + 12;
}

// Whether the entries of a push and of a pop made as the kinds of whole user variables
// name the same variable of the same list: the same id through the same selector (a -6
// name is a global or self's alike for both).
[[gnu::always_inline]] inline bool SameVariable(const VMFastOp& push, const VMFastOp& pop)
{
    return push.arg == pop.arg && VM_Imm16(push.word) == VM_Imm16(pop.word);
}

// The real value at p (which must be poppable), or false.
[[gnu::always_inline]] inline bool TopReal(const FastStack& st, const uint8_t* p, double& out)
{
    if (!VM_CanPop(&st, p, 16) || !VM_IsValue(&st, p) ||
        VM_Load<uint32_t>(p + offsetof(VMValue, kind)) != VALUE_REAL)
        return false;
    out = VM_Load<double>(p);
    return true;
}

// The rest of FS_ROW_INDEX from at (push.i n; mul.i.i; push.v local.y; conv.v.i;
// add.i.i) on the index x: x * n + y, wrapping at 32 bits as the integer paths do.
// False (nothing done) when it must run instruction by instruction.
template <bool Watch>
[[gnu::always_inline]] inline bool RowIndex(const VMFastOp* ops, const uint8_t* code, int32_t at,
                                            CVariableList* locals, int32_t& index)
{
    int32_t mul = at + 8, y = at + 12, conv = at + 20, add = at + 24;
    int32_t id = ops[y >> 2].arg;
    if (!Unchanged<Watch>(ops, code, at) || !Unchanged<Watch>(ops, code, mul) ||
        !Unchanged<Watch>(ops, code, y) || !Holds<Watch>(code + y + 4, uint32_t(id) | VM_DIRECT_REFERENCE) ||
        !Unchanged<Watch>(ops, code, conv) || !Unchanged<Watch>(ops, code, add))
        return false;
    VMValue* column = locals->Find(id);
    if (!column || column->kind != VALUE_REAL) return false;
    uint32_t row = uint32_t(index) * VM_Load<uint32_t>(code + at + 4);
    index = int32_t(row + uint32_t(Real_ToInt32(column->real)));
    return true;
}

// The end of FS_ARITH_INDEX at pc, once its chain made r: below OP r for the .i below,
// then that as an index in its place. False (nothing done) where either step would not run
// as its lean path does: the chain's value is left for them. Out of the loop, whose
// registers its other paths need.
template <bool Watch>
__attribute__((noinline)) bool MixedIndex(const VMFastOp* ops, const uint8_t* code, int32_t& pc, uint8_t* sp,
                                          const FastStack& st, double r)
{
    uint32_t mixed = VM_Load<uint32_t>(code + pc);
    double index;
    if (!Unchanged<Watch>(ops, code, pc) || !Unchanged<Watch>(ops, code, pc + 4) || !VM_CanPop(&st, sp, 4) ||
        !VM_IsRaw(&st, sp, 4) || !VM_RealArithmetic(VM_Opcode(mixed), double(VM_Load<int32_t>(sp)), r, index))
        return false;
    VM_StoreRaw(&st, sp, Real_ToInt32(index));
    pc += 8;
    return true;
}

// FS_TOP_ARITH and FS_STORE_VV at pc; null (nothing done) when they must run instruction
// by instruction.
template <bool Watch>
[[gnu::always_inline]] inline uint8_t*
RunTopSequence(const VMFastOp& f, const VMFastOp* ops, const uint8_t* code, int32_t& pc, uint8_t* sp,
               const VMExecState* s, CVariableList* locals, VMInstanceLists& lists, const FastStack& st)
{
    int32_t next = pc + 4;
    uint32_t word = VM_Load<uint32_t>(code + next);
    if (!Unchanged<Watch>(ops, code, next)) return nullptr;
    VMValue result{};
    if (f.sequence == FS_TOP_ARITH)
    {
        // push.e leaves its item above sp, so the value must lie wholly in the frame.
        double below;
        if (sp > st.framePointer || !TopReal(st, sp, below) ||
            !VM_RealArithmetic(VM_Opcode(word), below, double(f.arg), result.real))
            return nullptr;
        pc = RunChain<Watch>(ops, code, next + 4, f.arg2, result.real);
        std::memcpy(sp, &result, sizeof result);
        return sp;
    }
    double top, below;
    if (!Holds<Watch>(code + next + 4, uint32_t(f.arg2) | VM_DIRECT_REFERENCE) || !TopReal(st, sp, top) ||
        !TopReal(st, sp + 16, below) || !VM_RealArithmetic(VM_Opcode(f.word), below, top, result.real))
        return nullptr;
    CVariableList* into = lists.Store(ops[next >> 2], s, locals);
    if (!into) return nullptr;
    VMValue* y = into->Find(f.arg2);
    if (y && VMValue_Kind(y) == VALUE_ARRAY) return nullptr;
    y = y ? y : into->FindOrAdd(f.arg2);
    if (VMValue_Kind(y) == VALUE_STRING) VMValue_Free(y);
    *y = result;
    pc += f.seqBytes;
    return sp + 32;
}

// A sequence of VMFastSequence at pc, run as one step; null (nothing done) when it must
// run instruction by instruction. Each step is what the instruction's lean path does:
// the items the sequence pushes and takes again below sp are not written.
// x is the real the first instruction pushes; sp must not lie above the frame pointer.
template <bool Watch>
[[gnu::always_inline]] inline uint8_t*
RunSequence(const VMFastOp& f, const VMFastOp* ops, const uint8_t* code, int32_t& pc, uint8_t* sp,
            const VMExecState* s, CVariableList* locals, VMInstanceLists& lists, const FastStack& st,
            double x, VMValue* xSlot = nullptr)
{
    int32_t at = pc + f.bytes;
    if (!Unchanged<Watch>(ops, code, at)) return nullptr;
    double k = ConstantPushed<Watch>(ops, code, at);
    at += ops[at >> 2].bytes;
    uint32_t word = VM_Load<uint32_t>(code + at);
    if (!Unchanged<Watch>(ops, code, at)) return nullptr;
    uint8_t op = VM_Opcode(word);
    int32_t tailAt = at + 4;
    if (f.sequence == FS_COMPARE_JUMP)
    {
        uint32_t jump = VM_Load<uint32_t>(code + tailAt);
        if (!Unchanged<Watch>(ops, code, tailAt) || ((VM_BranchCounter + 1) & 4095) == 0) return nullptr;
        ++VM_BranchCounter;
        bool when = VM_Opcode(jump) == OP_BT;
        pc = (VM_CompareDifference(op, x - k, MathEpsilon) != 0) == when ? f.arg2 : tailAt + 4;
        return sp;
    }
    double r;
    if (!VM_RealArithmetic(op, x, k, r)) return nullptr;
    VMValue result{};
    result.real = r;
    if (f.sequence == FS_ARITH_STORE)
    {
        if (!Unchanged<Watch>(ops, code, tailAt) ||
            !Holds<Watch>(code + tailAt + 4, uint32_t(f.arg2) | VM_DIRECT_REFERENCE))
            return nullptr;
        const VMFastOp& tail = ops[tailAt >> 2];
        if (xSlot && SameVariable(f, tail))
        {
            // x = x OP k: the store finds x's slot, which holds a real.
            *xSlot = result;
            pc += f.seqBytes;
            return sp;
        }
        CVariableList* into = lists.Store(tail, s, locals);
        if (!into) return nullptr;
        VMValue* slot = into->FindOrAdd(f.arg2);
        if (VMValue_Kind(slot) == VALUE_ARRAY) return nullptr;
        if (VMValue_Kind(slot) == VALUE_STRING) VMValue_Free(slot);
        *slot = result;
        pc += f.seqBytes;
        return sp;
    }
    int32_t start = pc;
    pc = RunChain<Watch>(ops, code, tailAt, f.arg2, result.real);
    if (f.sequence == FS_ARITH_INDEX && pc == start + f.seqBytes - 8 &&
        MixedIndex<Watch>(ops, code, pc, sp, st, result.real))
        return sp;
    sp -= sizeof(VMValue);
    VM_StoreValue(&st, sp, result);
    return sp;
}

// RunSequence for a built-in variable's value, which is rare: out of the loop.
template <bool Watch>
__attribute__((noinline)) uint8_t* RunSequenceApart(const VMFastOp& f, const VMFastOp* ops,
                                                    const uint8_t* code, int32_t& pc, uint8_t* sp,
                                                    const VMExecState* s, CVariableList* locals,
                                                    VMInstanceLists& lists, const FastStack& st, double x)
{
    return RunSequence<Watch>(f, ops, code, pc, sp, s, locals, lists, st, x);
}

// FS_PAIR_STORE at pc with x the real its first push reads: x OP y (y the second push's
// real after the pairs of its FS_ARITH, when it starts one) into z. False (nothing done)
// when the sequence must run instruction by instruction.
template <bool Watch>
[[gnu::always_inline]] inline bool RunPairStore(const VMFastOp& f, const VMFastOp* ops, const uint8_t* code,
                                                int32_t& pc, const VMExecState* s, CVariableList* locals,
                                                VMInstanceLists& lists, VMValue* xSlot)
{
    double x = xSlot->real;
    int32_t at = pc + f.bytes;
    const VMFastOp& second = ops[at >> 2];
    if (!Unchanged<Watch>(ops, code, at) ||
        !Holds<Watch>(code + at + 4, uint32_t(second.arg) | VM_DIRECT_REFERENCE))
        return false;
    CVariableList* from = lists.Of(second, s, locals);
    VMValue* y = from ? from->Find(second.arg) : nullptr;
    if (!y || y->kind != VALUE_REAL) return false;
    double r = y->real;
    int32_t opAt = at + second.bytes;
    if (second.sequence == FS_ARITH)
    {
        opAt = at + second.seqBytes;
        if (RunChain<Watch>(ops, code, at + second.bytes, second.arg2 + 1, r) != opAt) return false;
    }
    int32_t popAt = opAt + 4;
    if (!Unchanged<Watch>(ops, code, opAt) || !Unchanged<Watch>(ops, code, popAt)) return false;
    const VMFastOp& pop = ops[popAt >> 2];
    VMValue result{};
    if (!Holds<Watch>(code + popAt + 4, uint32_t(pop.arg) | VM_DIRECT_REFERENCE) ||
        !VM_RealArithmetic(VM_Opcode(ops[opAt >> 2].word), x, r, result.real))
        return false;
    if (SameVariable(f, pop))
    {
        // x = x OP y: the store finds x's slot, which holds a real.
        *xSlot = result;
        pc = popAt + pop.bytes;
        return true;
    }
    CVariableList* into = lists.Store(pop, s, locals);
    if (!into) return false;
    VMValue* z = into->FindOrAdd(pop.arg);
    if (VMValue_Kind(z) == VALUE_ARRAY) return false;
    if (VMValue_Kind(z) == VALUE_STRING) VMValue_Free(z);
    *z = result;
    pc = popAt + pop.bytes;
    return true;
}

// FS_APPEND_STORE at pc with x the string that local.x holds: the text is joined to x
// and stored in y, without the copy of x that the push makes. Null (nothing done) when
// the sequence must run instruction by instruction.
template <bool Watch>
uint8_t* RunAppend(const VMFastOp& f, const VMFastOp* ops, const uint8_t* code, int32_t& pc, uint8_t* sp,
                   CVariableList* locals, const VMValue* x)
{
    int32_t at = pc + f.bytes;
    int32_t addAt = at + 8, storeAt = addAt + 4;
    if (!Unchanged<Watch>(ops, code, at) || !Unchanged<Watch>(ops, code, addAt) ||
        !Unchanged<Watch>(ops, code, storeAt) ||
        !Holds<Watch>(code + storeAt + 4, uint32_t(f.arg2) | VM_DIRECT_REFERENCE))
        return nullptr;
    const char* text = CodeStrings_Get(VM_Load<int32_t>(code + at + 4));
    VMValue* y = locals->Find(f.arg2);
    if (!text || (y && VMValue_Kind(y) == VALUE_ARRAY)) return nullptr;
    if (y == x)
    {
        // Into itself: the block is reused while it has room.
        y->str = VM_AppendString(y->str, text);
        pc += f.seqBytes;
        return sp;
    }
    VMValue joined{};
    joined.kind = VALUE_STRING;
    joined.str = VM_JoinStrings(x->str, text);
    y = locals->FindOrAdd(f.arg2);
    if (VMValue_Kind(y) == VALUE_STRING) VMValue_Free(y);
    *y = joined;
    pc += f.seqBytes;
    return sp;
}

} // namespace

// Verified code runs here, in its VMFastCode form. pc always sits on an instruction that
// lies wholly inside the code, so the fetch checks of the checked loop are not needed,
// and the commonest instructions take their lean paths in place. Everything else goes to
// its handler with the state the checked loop gives it. Returns when the code ends, when
// the debugger needs the checked loop, when a call or a return moves to code that is not
// verified, when the register form takes the frame over, or when the next instruction is for the
// checked loop alone (*exit says which).
// Kept apart from VM_Run so that its state stays in registers.
template <bool Watch>
__attribute__((noinline)) uint8_t* VM_RunVerified(VMExecState* s, uint8_t* sp, VMFastExit* exit)
{
    // The path of each VMFastKind (in its order); every path ends in its own dispatch.
    static const void* const Paths[] = {
        &&handler,
        &&push_e,
        &&push_4,
        &&push_8,
        &&push_local,
        &&push_var,
        &&push_builtin,
        &&pop_local,
        &&pop_var,
        &&add_iv,
        &&sub_iv,
        &&mul_iv,
        &&reckon_iv,
        &&reckon_iv,
        &&reckon_iv,
        &&add_vv,
        &&sub_vv,
        &&mul_vv,
        &&reckon_vv,
        &&reckon_vv,
        &&reckon_vv,
        &&arithmetic,
        &&conv,
        &&branch,
        &&branch_if,
        &&branch_if,
        &&push_element,
        &&pop_element,
        &&ret_value,
        &&call_script,
        &&push_self,
        &&push_other,
        &&pop_self,
        &&pop_other,
        &&reckon_vi,
        &&pushenv,
        &&popenv,
        &&push_e_index,
        &&push_e_const,
        &&push_e_arith,
        &&push_4_const,
        &&push_local_index,
        &&push_local_append,
        &&push_local_arith,
        &&store_vv,
        &&push_builtin_seq,
        &&push_self_arith,
        &&push_other_arith,
        &&pair_store,
        &&end,
    };
    static_assert(sizeof(Paths) / sizeof(Paths[0]) == FK_COUNT, "ORDER VMFastKind");
    const VMBuffer* unit = s->codeBuffer;
    const VMFastOp* ops = unit->FastCode()->ops.data();
    const uint8_t* code = s->code;
    int32_t length = s->codeLength;
    int32_t pc = s->pc;
    FastStack st;
    st.Load(s);
    // The frame's locals: only a handler opens or closes a frame.
    CVariableList* locals = s->locals;
    VMInstanceLists lists;
    CVariableList* list;
    const uint8_t* low = st.stackBase + VM_STACK_RESERVE;
    const VMFastOp* f;
    uint32_t word;
    uint8_t* lean;
    VMRealPair pair;

// A path reads its instruction's operand at code + pc + 4 while pc still names the
// instruction; worked out only where it is read, it costs the other steps nothing.
// Fetches the entry at pc and goes to its path, for any pc.
#define VM_NEXT_CHECKED()                                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        if (pc >= length) goto end;                                                                          \
        if (sp < low) [[unlikely]]                                                                           \
            goto grow;                                                                                       \
        f = ops + (uint32_t(pc) >> 2);                                                                       \
        word = VM_Load<uint32_t>(code + pc);                                                                 \
        /* A word written since the unit was verified (a break word), or pc inside an */                     \
        /* operand: the checked loop runs it. */                                                             \
        if (word != f->word) [[unlikely]]                                                                    \
            goto changed;                                                                                    \
        goto* Paths[f->kind];                                                                                \
    } while (0)
// The same for a pc a path set: the start of an instruction or the end (the steps advance
// by whole instructions or sequences, the branches go to verified targets). While no break
// word was ever written the code holds the words its entries were made from, and the end
// has its own entry, so neither needs a test.
#define VM_NEXT()                                                                                            \
    do                                                                                                       \
    {                                                                                                        \
        if constexpr (Watch)                                                                                 \
            VM_NEXT_CHECKED();                                                                               \
        else                                                                                                 \
        {                                                                                                    \
            if (sp < low) [[unlikely]]                                                                       \
                goto grow;                                                                                   \
            f = ops + (uint32_t(pc) >> 2);                                                                   \
            word = f->word;                                                                                  \
            goto* Paths[f->kind];                                                                            \
        }                                                                                                    \
    } while (0)
// VM_NEXT for a path that did not lower sp since the last dispatch, which found room.
#define VM_NEXT_UP()                                                                                         \
    do                                                                                                       \
    {                                                                                                        \
        if constexpr (Watch)                                                                                 \
        {                                                                                                    \
            if (pc >= length) goto end;                                                                      \
            f = ops + (uint32_t(pc) >> 2);                                                                   \
            word = VM_Load<uint32_t>(code + pc);                                                             \
            if (word != f->word) [[unlikely]]                                                                \
                goto changed;                                                                                \
        }                                                                                                    \
        else                                                                                                 \
        {                                                                                                    \
            f = ops + (uint32_t(pc) >> 2);                                                                   \
            word = f->word;                                                                                  \
        }                                                                                                    \
        goto* Paths[f->kind];                                                                                \
    } while (0)
// A lean path's outcome: the next instruction, or the handler when it did not apply.
#define VM_LEAN(expression)                                                                                  \
    do                                                                                                       \
    {                                                                                                        \
        lean = (expression);                                                                                 \
        if (!lean) goto handler;                                                                             \
        sp = lean;                                                                                           \
        pc += f->bytes;                                                                                      \
        VM_NEXT();                                                                                           \
    } while (0)
// The same for a lean path that never lowers sp.
#define VM_LEAN_UP(expression)                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        lean = (expression);                                                                                 \
        if (!lean) goto handler;                                                                             \
        sp = lean;                                                                                           \
        pc += f->bytes;                                                                                      \
        VM_NEXT_UP();                                                                                        \
    } while (0)

    VM_NEXT_CHECKED();
grow:
    sp = VM_GrowStack(s, sp, 0);
    st.Load(s);
    low = st.stackBase + VM_STACK_RESERVE;
    VM_NEXT_CHECKED();
push_e_index:
    if (locals && sp <= st.framePointer)
    {
        int32_t at = pc + 4, conv = at + 8;
        VMValue* x = locals->Find(f->arg2);
        if (x && x->kind == VALUE_REAL && Unchanged<Watch>(ops, code, at) &&
            Holds<Watch>(code + at + 4, uint32_t(f->arg2) | VM_DIRECT_REFERENCE) &&
            Unchanged<Watch>(ops, code, conv))
        {
            int32_t index = Real_ToInt32(x->real);
            if (f->sequence == FS_ROW_INDEX && !RowIndex<Watch>(ops, code, conv + 4, locals, index))
                goto push_e;
            VM_StoreRaw(&st, sp - 4, f->arg);
            sp -= 8;
            VM_StoreRaw(&st, sp, index);
            pc += f->seqBytes;
            VM_NEXT();
        }
    }
    goto push_e;
push_e_const:
    if (sp <= st.framePointer && Unchanged<Watch>(ops, code, pc + 4))
    {
        // What conv.i.v makes of the integer the push leaves (within the frame, the
        // conversion's lean path always applies to it).
        VMValue constant{};
        constant.real = double(f->arg);
        sp -= sizeof(VMValue);
        VM_StoreValue(&st, sp, constant);
        pc += f->seqBytes;
        VM_NEXT();
    }
    goto push_e;
push_e_arith:
    if (uint8_t* after = RunTopSequence<Watch>(*f, ops, code, pc, sp, s, locals, lists, st))
    {
        sp = after;
        VM_NEXT();
    }
push_e:
    sp -= 4;
    VM_StoreRaw(&st, sp, f->arg);
    pc += 4;
    VM_NEXT();
push_4_const:
    if (sp <= st.framePointer && Unchanged<Watch>(ops, code, pc + 8))
    {
        VMValue constant{};
        constant.real = double(VM_Load<int32_t>(code + pc + 4));
        sp -= sizeof(VMValue);
        VM_StoreValue(&st, sp, constant);
        pc += f->seqBytes;
        VM_NEXT();
    }
push_4:
    sp -= 4;
    VM_StoreRaw(&st, sp, VM_Load<int32_t>(code + pc + 4));
    pc += 8;
    VM_NEXT();
push_8:
    sp -= 8;
    VM_StoreRaw(&st, sp, VM_Load<int64_t>(code + pc + 4));
    pc += 12;
    VM_NEXT();
push_local_index:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    if (locals && sp <= st.framePointer)
    {
        VMValue* x = locals->Find(f->arg);
        if (x && x->kind == VALUE_REAL && Unchanged<Watch>(ops, code, pc + f->bytes))
        {
            sp -= 4;
            VM_StoreRaw(&st, sp, Real_ToInt32(x->real));
            pc += f->seqBytes;
            VM_NEXT();
        }
    }
    goto push_local_alone;
push_local_append:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    if (locals && sp <= st.framePointer)
    {
        VMValue* x = locals->Find(f->arg);
        if (x && x->kind == VALUE_STRING)
            if (uint8_t* after = RunAppend<Watch>(*f, ops, code, pc, sp, locals, x))
            {
                sp = after;
                VM_NEXT();
            }
    }
    goto push_local_alone;
push_local_arith:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    if (locals && sp <= st.framePointer)
    {
        VMValue* x = locals->Find(f->arg);
        if (x && x->kind == VALUE_REAL)
            if (uint8_t* after = RunSequence<Watch>(*f, ops, code, pc, sp, s, locals, lists, st, x->real, x))
            {
                sp = after;
                VM_NEXT();
            }
    }
    goto push_local_alone;
push_local:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
push_local_alone:
    VM_LEAN(VM_LeanPushFrom(locals, f->arg, sp, &st));
push_var:
    VM_LEAN(VM_LeanPushVariable(word, sp, code + pc + 4, s, &st));
push_builtin_seq:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE) || sp > st.framePointer)
        goto handler;
    if (int slot = BuiltinVariable_ArgumentSlot(f->arg);
        slot >= 0 && VMValue_Kind(&VM_ArgumentSlots[slot]) == VALUE_REAL)
    {
        const VMValue& argument = VM_ArgumentSlots[slot];
        ArrayIndexError.set = false;
        if (argument.kind == VALUE_REAL)
            if (uint8_t* after =
                    RunSequence<Watch>(*f, ops, code, pc, sp, s, locals, lists, st, argument.real))
            {
                sp = after;
                VM_NEXT();
            }
        goto push_argument;
    }
    s->instructionPc = pc;
    s->pc = pc + 8;
    {
        // The read may run anything, even report an error: the sequence runs only when
        // the run goes on as it was.
        VMValue value;
        bool ok = VM_ReadBuiltinVariable(f->arg, s, &value);
        lists.Forget();
        if (ok && value.kind == VALUE_REAL && s->pc == pc + 8 && !s->aborted && !VM_DebuggerActive &&
            VM_StepMode < 0 && VM_BreakWordsWritten == Watch && s->stackBase == st.stackBase &&
            s->framePointer == st.framePointer && s->locals == locals)
            if (uint8_t* after =
                    RunSequenceApart<Watch>(*f, ops, code, pc, sp, s, locals, lists, st, value.real))
            {
                s->pc = pc;
                sp = after;
                VM_NEXT();
            }
        sp = VM_PushBuiltinRead(word, sp, f->arg, s, ok, value);
    }
    goto handled;
push_builtin:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE) || sp > st.framePointer)
        goto handler;
    if (int slot = BuiltinVariable_ArgumentSlot(f->arg);
        slot < 0 || VMValue_Kind(&VM_ArgumentSlots[slot]) != VALUE_REAL)
    {
        s->instructionPc = pc;
        s->pc = pc + 8;
        sp = VM_PushBuiltinVariable(word, sp, code + pc + 4, f->arg, s);
        goto handled;
    }
    ArrayIndexError.set = false;
push_argument:
{
    // An argument holding a real: the slot is read in place of its row's getter,
    // which would copy it.
    const VMValue& argument = VM_ArgumentSlots[BuiltinVariable_ArgumentSlot(f->arg)];
    VMValue copy{};
    copy.v64 = argument.v64;
    copy.kind = argument.kind;
    sp -= sizeof(VMValue);
    VM_StoreValue(&st, sp, copy);
    pc += 8;
}
    VM_NEXT();
push_self_arith:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    list = lists.SelfOrGlobal(s, word, f->arg);
    goto push_instance_arith;
push_other_arith:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    list = lists.Other(s);
push_instance_arith:
    if (list && sp <= st.framePointer)
    {
        VMValue* x = list->Find(f->arg);
        if (x && x->kind == VALUE_REAL)
            if (uint8_t* after = RunSequence<Watch>(*f, ops, code, pc, sp, s, locals, lists, st, x->real, x))
            {
                sp = after;
                VM_NEXT();
            }
    }
    VM_LEAN(VM_LeanPushFrom(list, f->arg, sp, &st));
pair_store:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    list = lists.Of(*f, s, locals);
    if (list && sp <= st.framePointer)
    {
        VMValue* x = list->Find(f->arg);
        if (x && x->kind == VALUE_REAL && RunPairStore<Watch>(*f, ops, code, pc, s, locals, lists, x))
            VM_NEXT_UP();
    }
    VM_LEAN(VM_LeanPushFrom(list, f->arg, sp, &st));
push_self:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    VM_LEAN(VM_LeanPushFrom(lists.SelfOrGlobal(s, word, f->arg), f->arg, sp, &st));
push_other:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    VM_LEAN(VM_LeanPushFrom(lists.Other(s), f->arg, sp, &st));
pop_self:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    VM_LEAN_UP(VM_LeanPopInto(lists.SelfOrGlobal(s, word, f->arg), f->arg, VM_Type2(word), sp, &st));
pop_other:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    VM_LEAN_UP(VM_LeanPopInto(lists.Other(s), f->arg, VM_Type2(word), sp, &st));
pop_local:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    VM_LEAN_UP(VM_LeanPopInto(locals, f->arg, VM_Type2(word), sp, &st));
pop_var:
    VM_LEAN_UP(VM_LeanPop(word, sp, code + pc + 4, s, &st));
add_iv:
    if (!VM_LeanRealsOf<VMT_INT, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN_UP(VM_PlaceReal(&st, pair, pair.below + pair.top));
sub_iv:
    if (!VM_LeanRealsOf<VMT_INT, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN_UP(VM_PlaceReal(&st, pair, pair.below - pair.top));
mul_iv:
    if (!VM_LeanRealsOf<VMT_INT, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN_UP(VM_PlaceReal(&st, pair, pair.below * pair.top));
reckon_iv:
    if (!VM_LeanRealsOf<VMT_INT, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN_UP(VM_LeanReckon(VM_Opcode(word), pair, &st));
add_vv:
    if (!VM_LeanRealsOf<VMT_VARIABLE, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN_UP(VM_PlaceReal(&st, pair, pair.below + pair.top));
sub_vv:
    if (!VM_LeanRealsOf<VMT_VARIABLE, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN_UP(VM_PlaceReal(&st, pair, pair.below - pair.top));
mul_vv:
    if (!VM_LeanRealsOf<VMT_VARIABLE, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN_UP(VM_PlaceReal(&st, pair, pair.below * pair.top));
reckon_vv:
    if (!VM_LeanRealsOf<VMT_VARIABLE, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN_UP(VM_LeanReckon(VM_Opcode(word), pair, &st));
store_vv:
    if (uint8_t* after = RunTopSequence<Watch>(*f, ops, code, pc, sp, s, locals, lists, st))
    {
        sp = after;
        VM_NEXT_UP();
    }
    VM_LEAN_UP(VM_LeanArithmetic(word, sp, &st));
push_element:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg))) goto handler;
    VM_LEAN(VM_LeanPushElement(s, f->arg, sp, &st, f->arg2 != 0));
pop_element:
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg))) goto handler;
    VM_LEAN_UP(VM_LeanPopElement(s, f->arg, sp, &st, f->arg2 != 0));
ret_value:
    // A script call's value: what DoRet does with it, without its search for the item.
    if (s->depth == 0 || !VM_CanPop(&st, sp, 16) || !VM_IsValue(&st, sp)) goto handler;
    {
        s->instructionPc = pc;
        VMValue value = VM_TakeValue(&st, sp);
        sp = VM_CloseFrame(s, sp + 16, &value);
    }
    goto handled;
call_script:
    // A script call: DoCall's checks in its order, without its decoding; anything that
    // is not a call of a script with byte code goes to DoCall, which reports it.
    if (!Holds<Watch>(code + pc + 4, uint32_t(f->arg)) || s->depth >= VM_MAX_CALL_DEPTH ||
        !VM_CanPop(&st, sp, size_t(f->arg2) * sizeof(VMValue)))
        goto handler;
    for (int i = 0; i < f->arg2; ++i)
        if (!VM_IsValue(&st, sp + i * 16)) goto handler;
    {
        const char* scriptName = nullptr;
        const CCode* script = RuntimeHost()->ScriptCode(f->arg - FIRST_SCRIPT_INDEX, &scriptName);
        if (!script || !script->m_byteCode) goto handler;
        s->instructionPc = pc;
        s->pc = pc + f->bytes;
        sp = VM_OpenFrame(s, sp, f->arg2, script, scriptName);
    }
    goto handled;
reckon_vi:
    if (!VM_LeanRealsOf<VMT_VARIABLE, VMT_INT>(&st, sp, pair)) goto handler;
    VM_LEAN_UP(VM_LeanReckon(VM_Opcode(word), pair, &st));
arithmetic:
    VM_LEAN_UP(VM_LeanArithmetic(word, sp, &st));
conv:
    VM_LEAN(VM_LeanConv(word, sp, &st));
branch:
    // The branch that lets the host process messages goes through the handler.
    if (((VM_BranchCounter + 1) & 4095) == 0) goto handler;
    ++VM_BranchCounter;
    pc = f->arg;
    if (f->arg2) [[unlikely]]
        goto loop_head;
    VM_NEXT_UP();
branch_if:
    if (((VM_BranchCounter + 1) & 4095) == 0 || !VM_CanPop(&st, sp, 4) || !VM_IsRaw(&st, sp, 4)) goto handler;
    ++VM_BranchCounter;
    pc = (VM_Load<int32_t>(sp) != 0) == (f->kind == FK_BT) ? f->arg : pc + 4;
    sp += 4;
    if (f->arg2 && pc == f->arg) [[unlikely]]
        goto loop_head;
    VM_NEXT_UP();
loop_head:
    // Back at the head of a loop the register form runs whole: it takes the frame over,
    // unless it refused this unit's frames for good.
    if (unit->FastCode()->reg->reentryOff) VM_NEXT_UP();
    s->pc = pc;
    if (VM_RegisterReentry(s, sp))
    {
        *exit = VM_FAST_TO_REGISTERS;
        return sp;
    }
    VM_NEXT_UP();
pushenv:
{
    bool skip;
    if (!(lean = OpenSingleWith(s, sp, st, skip))) goto handler;
    sp = lean;
    pc = skip ? f->arg : pc + 4;
}
    VM_NEXT();
popenv:
    if (((word >> 16) & 0xff) == 0xf0 || !(lean = CloseSingleWith(s, sp, st))) goto handler;
    sp = lean;
    pc += 4;
    VM_NEXT_UP();
handler:
    s->instructionPc = pc;
    s->pc = pc + f->bytes;
    sp = VMOpTable[VM_Opcode(word) & OPCODE_SLOT_MASK](word, sp, code + pc + 4, s);
handled:
    if (VM_DebuggerActive || VM_StepMode >= 0 || s->regResume) [[unlikely]]
        return sp;
    if (VM_BreakWordsWritten != Watch) [[unlikely]]
    {
        // Back through the checked loop for one instruction, into the watching loop.
        *exit = VM_FAST_ONCE;
        return sp;
    }
    if (s->codeBuffer != unit)
    {
        unit = s->codeBuffer;
        if (!VM_VerifiedUnit(s)) return sp;
        if (VM_RegisterReady(s, sp))
        {
            *exit = VM_FAST_TO_REGISTERS;
            return sp;
        }
        ops = unit->FastCode()->ops.data();
        code = s->code;
    }
    length = s->codeLength;
    pc = s->pc;
    locals = s->locals;
    lists.Forget();
    st.Load(s);
    low = st.stackBase + VM_STACK_RESERVE;
    VM_NEXT_CHECKED();
changed:
    *exit = VM_FAST_ONCE;
end:
    s->pc = pc;
    return sp;
#undef VM_LEAN
#undef VM_LEAN_UP
#undef VM_NEXT_UP
#undef VM_NEXT
#undef VM_NEXT_CHECKED
}

template uint8_t* VM_RunVerified<false>(VMExecState* s, uint8_t* sp, VMFastExit* exit);
template uint8_t* VM_RunVerified<true>(VMExecState* s, uint8_t* sp, VMFastExit* exit);
