// The loop that runs frames in register form (VMRegCode.h), and the way back and forth
// between that form and the byte-code form of a frame.
#include "runtime/vm/VMInternal.h"

#include "runtime/Code.h"
#include "runtime/CodeStrings.h"
#include "runtime/Limits.h"
#include "runtime/Selector.h"
#include "runtime/vm/VMCommonCase.h"
#include "runtime/vm/VMFastCode.h"
#include "runtime/vm/VMFrames.h"
#include "runtime/vm/VMLean.h"
#include "runtime/vm/VMLocals.h"
#include "runtime/vm/VMRegCode.h"
#include "runtime/vm/VMStack.h"
#include "runtime/VariableList.h"

#include <cmath>
#include <cstddef>
#include <cstring>

bool VM_RegisterFormOn = true;
uint64_t VM_RegisterEpoch = 1;
uint64_t VM_RegisterOpCounts[RK_COUNT] = {};
uint64_t VM_RegisterBails = 0;

void VM_SetRegisterForm(bool on)
{
    VM_RegisterFormOn = on;
}

namespace
{
constexpr uint32_t KIND_ABSENT = VM_REG_ABSENT;

// Slots are written and copied as two 8-byte words, the real and the word that holds its
// kind, never as one 16-byte access: the next op mostly reads a kind or a real just written,
// and a narrower read of a wider store (or a wide read of two narrower stores) waits for the
// store to complete instead of taking its value on the way on some processors.
struct SlotWords
{
    uint64_t low, high;
};
[[gnu::always_inline]] inline SlotWords LoadWords(const VMValue& v)
{
    SlotWords w;
    std::memcpy(&w.low, &v, 8);
    std::memcpy(&w.high, reinterpret_cast<const uint8_t*>(&v) + 8, 8);
    // Keeps the two words in general registers: merged, they would be the one wide access.
    asm("" : "+r"(w.low), "+r"(w.high));
    return w;
}
[[gnu::always_inline]] inline void StoreWords(VMValue& v, SlotWords w)
{
    // Two constant words (a zero) would be merged into one wide store otherwise.
    asm("" : "+r"(w.low), "+r"(w.high));
    std::memcpy(&v, &w.low, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&v) + 8, &w.high, 8);
}
[[gnu::always_inline]] inline void CopySlot(VMValue& to, const VMValue& from)
{
    StoreWords(to, LoadWords(from));
}
[[gnu::always_inline]] inline void SetReal(VMValue& v, double r)
{
    static_assert(offsetof(VMValue, real) == 0 && offsetof(VMValue, kind) == 12 && VALUE_REAL == 0,
                  "a real with its upper word zero");
    uint64_t bits;
    std::memcpy(&bits, &r, 8);
    StoreWords(v, SlotWords{bits, 0});
}

// Moves a value to another place; an array's owner follows it.
inline void MoveValue(VMValue* to, VMValue* from)
{
    *to = *from;
    if (VMValue_Kind(from) == VALUE_ARRAY && from->arr && from->arr->owner == from) from->arr->owner = to;
    SetReal(*from, 0);
}

// A 32-bit integer add, subtract or multiply of two whole numbers, wrapping.
[[gnu::always_inline]] inline double IntegerArithmetic(uint8_t opcode, double x, double y)
{
    uint32_t a = uint32_t(int32_t(x)), b = uint32_t(int32_t(y));
    return double(int32_t(opcode == OP_ADD ? a + b : opcode == OP_SUB ? a - b : a * b));
}

// div's quotient, without the one case that traps (the least integer by -1).
[[gnu::always_inline]] inline int64_t WholeQuotient(int64_t a, int64_t b)
{
    return b == -1 ? int64_t(0 - uint64_t(a)) : a / b;
}

// Where a jump op goes: its target is a byte distance from the op itself, so the loop
// needs no base of the ops.
[[gnu::always_inline]] inline const VMRegOp* Jumped(const VMRegOp* op)
{
    return reinterpret_cast<const VMRegOp*>(reinterpret_cast<const uint8_t*>(op) + op->target);
}

// The slot at a byte offset of an op (VMRegOp): the offsets are scaled already.
[[gnu::always_inline]] inline VMValue& Slot(VMValue* R, uint32_t offset)
{
    return *reinterpret_cast<VMValue*>(reinterpret_cast<uint8_t*>(R) + offset);
}
[[gnu::always_inline]] inline const VMValue& Slot(const VMValue* R, uint32_t offset)
{
    return *reinterpret_cast<const VMValue*>(reinterpret_cast<const uint8_t*>(R) + offset);
}

inline bool Owns(const VMValue& v)
{
    uint32_t kind = v.kind & VALUE_KIND_MASK;
    return kind == VALUE_STRING || kind == VALUE_ARRAY;
}

// Frees what an activation's slots hold.
void FreeSlots(const VMRegActivation& act)
{
    // The copies of argument slots are forgotten (only frames called from byte code, or made
    // real, come here).
    VMValue* copies = act.slots + act.code->slotCount;
    for (int32_t i = 0; i < act.code->argumentCount; ++i)
        copies[i].kind = VALUE_REAL;
    for (int32_t i = 0; i < act.code->slotCount; ++i)
        if (Owns(act.slots[i]))
        {
            VMValue_Free(&act.slots[i]);
            SetReal(act.slots[i], 0);
        }
}

const VMRegCode* RegCodeOf(const VMExecState* s)
{
    const VMFastCode* fast = s->codeBuffer ? s->codeBuffer->FastCode() : nullptr;
    return fast ? fast->reg : nullptr;
}

bool FormAllowed()
{
    return VM_RegisterFormOn && !VM_DebuggerActive && VM_StepMode < 0 && !VM_BreakWordsWritten;
}

// Opens an activation for the frame just opened: its slots start as the code's image.
__attribute__((noinline)) void GrowActivations(VMExecState* s)
{
    s->reg.emplace_back();
    s->regSlots.emplace_back();
    s->regRoom = int32_t(s->reg.size());
}

__attribute__((noinline)) void GrowSlots(VMExecState* s, VMRegActivation& act, int32_t slots)
{
    std::vector<VMValue>& storage = s->regSlots[size_t(&act - s->reg.data())];
    storage.resize(size_t(slots));
    act.slots = storage.data();
    act.capacity = slots;
}

// The next activation's place with its slots ready for code; argSlots: how many argument
// slots follow the others. Its fields are the caller's to set.
[[gnu::always_inline]] inline VMRegActivation* Claim(VMExecState* s, const VMRegCode* code, int32_t argSlots)
{
    if (s->regTop >= s->regRoom) [[unlikely]]
        GrowActivations(s);
    VMRegActivation& act = s->reg.data()[s->regTop];
    if (act.capacity < code->slotCount + argSlots) [[unlikely]]
        GrowSlots(s, act, code->slotCount + argSlots);
    // Temps need no setting: a slot whose item is gone owns nothing, and a frame that ends
    // forgets the copies of argument slots it held. The constants stay from the last frame
    // of the same code here.
    if (act.imaged == code->serial) [[likely]]
    {
        for (int32_t i = 0; i < code->localCount; ++i)
            act.slots[i].kind = KIND_ABSENT;
    }
    else
    {
        VM_CopyValues(act.slots, code->image.data(), code->localCount + int32_t(code->constants.size()));
        act.imaged = code->serial;
    }
    act.code = code;
    ++s->regTop;
    return &act;
}

// The activation of a frame just opened in byte-code form (its depth is the run's).
[[gnu::always_inline]] inline VMRegActivation* Activate(VMExecState* s, const VMRegCode* code,
                                                        int32_t argSlots)
{
    VMRegActivation* act = Claim(s, code, argSlots);
    act->unit = s->codeBuffer;
    act->depth = s->depth;
    act->light = false;
    return act;
}

// A frame called from byte code reads copies of the run's argument slots.
[[gnu::always_inline]] inline void CopyArguments(const VMRegActivation& act)
{
    VM_CopyValues(act.slots + act.code->slotCount, VM_ArgumentSlots, act.code->argumentCount);
}

// ... and forgets them when it ends, so that the storage owns nothing for the next frame.
[[gnu::always_inline]] inline void ForgetArguments(const VMRegActivation& act)
{
    VMValue* copies = act.slots + act.code->slotCount;
    for (int32_t i = 0; i < act.code->argumentCount; ++i)
        copies[i].kind = VALUE_REAL;
}

// Light frames become real ones, outermost first: each call is made as the call op of its
// caller would have made it, from the state the caller left.
__attribute__((noinline)) void Realize(VMExecState* s)
{
    // The light frames are the innermost ones; the outermost activation of a run never is.
    int32_t first = s->regTop;
    while (first > 1 && s->reg[size_t(first - 1)].light)
        --first;
    for (int32_t k = first; k < s->regTop; ++k)
    {
        VMRegActivation& caller = s->reg[size_t(k - 1)];
        VMRegActivation& callee = s->reg[size_t(k)];
        const VMRegOp& call = caller.resume[-1];
        int n = callee.argCount;
        VM_EnsureStack(s, s->framePointer, size_t(call.selector) + size_t(n) * 16 + 64);
        uint8_t* args = s->framePointer - call.selector - n * 16;
        VMValue* owned = callee.slots + callee.code->slotCount;
        for (int i = 0; i < n; ++i)
        {
            VM_StoreValue(s, args + i * 16, owned[i]);
            SetReal(owned[i], 0);
        }
        s->instructionPc = call.pc;
        s->pc = call.endPc;
        VM_OpenFrame(s, args, n, callee.site->script, callee.site->name);
        callee.light = false;
        CopyArguments(callee);
    }
}

// The items of a layout onto the value stack below the frame pointer, as the byte code
// would have them (temps move there; a constant or local still held by its own slot is
// copied); the new stack pointer.
uint8_t* WriteItems(VMExecState* s, const VMRegActivation& act, const VMRegLayout& layout)
{
    VM_EnsureStack(s, s->framePointer, size_t(layout.bytes));
    uint8_t* p = s->framePointer;
    const VMRegItem* items = act.code->items.data() + layout.first;
    for (int32_t i = 0; i < layout.count; ++i)
    {
        const VMRegItem& item = items[i];
        VMValue& v = act.slots[item.slot];
        p -= VMRegItem_Bytes(item.type);
        switch (item.type)
        {
        case VM_REG_WITH_FRAME: // on the stack already
            break;
        case VMT_VARIABLE:
            if (item.alias)
            {
                VMValue copy{};
                if (v.kind != KIND_ABSENT) VMValue_Copy(&copy, &v);
                VM_StoreValue(s, p, copy);
            }
            else
            {
                VM_StoreValue(s, p, v);
                SetReal(v, 0);
            }
            break;
        case VMT_DOUBLE:
            VM_StoreRaw(s, p, v.real);
            break;
        case VMT_STRING: // the handle, which the run's string table owns
            VM_StoreString(s, p, uint32_t(v.real));
            break;
        default: // .i and .b hold whole numbers
            VM_StoreRaw(s, p, int32_t(v.real));
            break;
        }
    }
    return p;
}

// The locals into the frame's locals list (which holds none of them, or copies).
void WriteLocals(VMExecState* s, const VMRegActivation& act)
{
    for (int32_t i = 0; i < act.code->localCount; ++i)
    {
        VMValue& v = act.slots[i];
        if (v.kind == KIND_ABSENT) continue;
        VMValue* to = s->locals->FindOrAdd(act.code->localIds[size_t(i)]);
        VMValue_Free(to);
        MoveValue(to, &v);
        v.kind = KIND_ABSENT;
    }
}

// Whether p holds the frame of a with-block over one instance, {0, handle, handle}, as the
// pushenv handler makes it for one instance, self or other (the frame of a block over
// several instances is longer, or starts with another word).
bool SingleWithFrame(VMExecState* s, const uint8_t* p)
{
    const uint8_t* tag = s->Tag(p);
    return tag[0] == VMTAG_WITH && tag[1] == VMTAG_WITH && tag[2] == VMTAG_WITH && VM_Load<int32_t>(p) == 0 &&
           VM_Load<int32_t>(p + 4) > 0 && VM_Load<int32_t>(p + 4) == VM_Load<int32_t>(p + 8);
}

// Whether the stack at sp holds the items of the layout.
bool HoldsItems(VMExecState* s, const VMRegActivation& act, const VMRegLayout& layout, const uint8_t* sp)
{
    if (s->framePointer - sp != layout.bytes) return false;
    const uint8_t* p = s->framePointer;
    const VMRegItem* items = act.code->items.data() + layout.first;
    for (int32_t i = 0; i < layout.count; ++i)
    {
        uint8_t type = items[i].type;
        p -= VMRegItem_Bytes(type);
        bool fits = type == VMT_VARIABLE        ? VM_IsValue(s, p)
                    : type == VM_REG_WITH_FRAME ? SingleWithFrame(s, p)
                    : type == VMT_STRING        ? VM_IsString(s, p)
                                                : VM_IsRaw(s, p, size_t(VM_StackItemSize(type)));
        if (!fits) return false;
    }
    return true;
}

// Takes a frame back from its byte-code form at s->pc: false (nothing taken) when the locals
// list holds a variable the register form does not know, or the stack is not as the layout
// has it.
bool TakeBack(VMExecState* s, VMRegActivation& act, uint8_t* sp)
{
    const VMRegCode* code = act.code;
    const VMRegLayout& layout = code->layouts[size_t(code->pcLayout[size_t(s->pc) / 4])];
    if (!HoldsItems(s, act, layout, sp)) return false;
    CVariableList* locals = s->locals;
    int known = 0;
    for (int32_t i = 0; i < code->localCount; ++i)
        known += locals->Contains(code->localIds[size_t(i)]);
    if (known != locals->Count()) return false;
    for (int32_t i = 0; i < code->localCount; ++i)
        if (VMValue* v = locals->Find(code->localIds[size_t(i)]))
        {
            VMValue_Free(&act.slots[i]);
            MoveValue(&act.slots[i], v);
        }
    locals->Clear();
    // A handler may have set an argument.
    CopyArguments(act);
    uint8_t* p = s->framePointer;
    const VMRegItem* items = code->items.data() + layout.first;
    for (int32_t i = 0; i < layout.count; ++i)
    {
        const VMRegItem& item = items[i];
        p -= VMRegItem_Bytes(item.type);
        if (item.type == VM_REG_WITH_FRAME) continue; // it stays where it is
        if (item.type == VMT_VARIABLE)
        {
            VMValue value = VM_TakeValue(s, p);
            // A constant or local still held by its own slot: the copy goes.
            if (item.alias)
                VMValue_Free(&value);
            else
                act.slots[item.slot] = value;
        }
        else if (item.type == VMT_STRING)
        {
            // The slot holds the handle; the stack's cell no longer does.
            SetReal(act.slots[item.slot], double(VM_Load<uint32_t>(p)));
            *s->Tag(p) = VMTAG_RAW;
        }
        else if (!item.alias)
            SetReal(act.slots[item.slot],
                    item.type == VMT_DOUBLE ? VM_Load<double>(p) : double(VM_Load<int32_t>(p)));
    }
    return true;
}

// What the locals and the items of the layout (all in temps) hold.
__attribute__((noinline)) void FreeFrame(VMExecState* s, const VMRegActivation& act, int32_t layoutIndex)
{
    const VMRegCode* code = act.code;
    for (int32_t i = 0; i < code->localCount; ++i)
        if (Owns(act.slots[i])) VMValue_Free(&act.slots[i]);
    const VMRegLayout& layout = code->layouts[size_t(layoutIndex)];
    const VMRegItem* items = code->items.data() + layout.first;
    for (int32_t i = 0; i < layout.count; ++i)
    {
        VMValue& v = act.slots[items[i].slot];
        if (items[i].type == VMT_STRING)
        {
            if (s->strings.Valid(uint32_t(v.real))) s->strings.Free(uint32_t(v.real));
            SetReal(v, 0);
        }
        else if (!items[i].alias && items[i].type != VM_REG_WITH_FRAME && Owns(v))
        {
            VMValue_Free(&v);
            SetReal(v, 0);
        }
    }
}

// The activation ends before its frame closes (op a return or the end): what its locals and
// stack items hold is freed.
[[gnu::always_inline]] inline void EndFrame(VMExecState* s, const VMRegActivation& act, const VMRegOp& op)
{
    if (op.n) FreeFrame(s, act, op.bailLayout);
    if (!act.light) ForgetArguments(act);
    --s->regTop;
}

// A call op's argument i (lowest item first) out of the caller's slots: a temp's value
// moves, that of a constant, local or argument still held by its own slot is copied.
[[gnu::always_inline]] inline VMValue TakeArgument(VMValue* R, const VMRegArg& argument)
{
    VMValue& from = Slot(R, argument.slot);
    VMValue v = from;
    if (!argument.alias)
        SetReal(from, 0);
    else if (Owns(from)) [[unlikely]]
    {
        v = VMValue{};
        VMValue_Copy(&v, &from);
    }
    return v;
}

// The kinds of a call op's arguments together: VALUE_REAL when all are plain reals, which
// need no copying and leave nothing owned behind; with every kind bit set when a local
// among them was never set (its push reports it).
[[gnu::always_inline]] inline uint32_t ArgumentKinds(const VMValue* R, const VMRegArg* args, int32_t n)
{
    switch (n)
    {
    case 0:
        return VALUE_REAL;
    case 1:
        return Slot(R, args[0].slot).kind;
    case 2:
        return Slot(R, args[0].slot).kind | Slot(R, args[1].slot).kind;
    case 3:
        return Slot(R, args[0].slot).kind | Slot(R, args[1].slot).kind | Slot(R, args[2].slot).kind;
    default:
    {
        uint32_t kinds = 0;
        for (int32_t i = 0; i < n; ++i)
            kinds |= Slot(R, args[i].slot).kind;
        return kinds;
    }
    }
}

// A light frame returns: the arguments it owns are freed.
[[gnu::always_inline]] inline void EndLight(const VMRegActivation& act)
{
    if (act.argsOwn) [[unlikely]]
    {
        VMValue* args = act.slots + act.code->slotCount;
        for (int32_t i = 0; i < act.argCount; ++i)
            if (Owns(args[i]))
            {
                VMValue_Free(&args[i]);
                SetReal(args[i], 0);
            }
    }
}

// The row and column of an element op (RK_GET_ELEMENT): false when a real they are made from
// is not a real, or the index is negative. Two indices within a row's stride are the row and
// column themselves; others are combined and split as one index, as the byte code does.
[[gnu::always_inline]] inline bool ElementPlace(const VMRegOp& op, const VMValue* R, int32_t& row,
                                                int32_t& column)
{
    int32_t index;
    switch (op.op)
    {
    case 0:
        index = int32_t(Slot(R, op.b).real);
        break;
    case 1:
        if (Slot(R, op.b).kind != VALUE_REAL) return false;
        index = VM_ToInt32(Slot(R, op.b).real);
        break;
    default:
    {
        if ((Slot(R, op.b).kind | Slot(R, op.n).kind) != VALUE_REAL) return false;
        int32_t i = VM_ToInt32(Slot(R, op.b).real), j = VM_ToInt32(Slot(R, op.n).real);
        // i * stride + j stays below 2^31 for these.
        if (op.selector == ARRAY_ROW_STRIDE && uint32_t(i) < 65536u &&
            uint32_t(j) < uint32_t(ARRAY_ROW_STRIDE)) [[likely]]
        {
            row = i;
            column = j;
            return true;
        }
        index = int32_t(uint32_t(i) * uint32_t(op.selector) + uint32_t(j));
        break;
    }
    }
    if (index < 0) return false;
    row = int32_t(uint32_t(index) / ARRAY_ROW_STRIDE);
    column = int32_t(uint32_t(index) - uint32_t(row) * ARRAY_ROW_STRIDE);
    return true;
}

// A light frame ends at a return or the end of its code (op): its caller goes on.
[[gnu::always_inline]] inline VMRegActivation* ReturnFromLight(VMExecState* s, VMRegActivation* act,
                                                               const VMRegOp& op)
{
    if (op.n) FreeFrame(s, *act, op.bailLayout);
    EndLight(*act);
    --s->regTop;
    // The caller is the activation below.
    return act - 1;
}

// The frame leaves register form for good: everything is in its byte-code form already.
uint8_t* Leave(VMExecState* s, uint8_t* sp)
{
    FreeSlots(s->reg.data()[s->regTop - 1]);
    --s->regTop;
    return sp;
}

// The frame goes on in byte-code form at pc, with the layout there.
uint8_t* LeaveAt(VMExecState* s, VMRegActivation& act, int32_t pc)
{
    const VMRegLayout& layout = act.code->layouts[size_t(act.code->pcLayout[size_t(pc) / 4])];
    uint8_t* sp = WriteItems(s, act, layout);
    WriteLocals(s, act);
    s->pc = pc;
    return Leave(s, sp);
}

// A variable op's cache (VMRegVarCache) and the instance it is kept for: other's for an op
// on other's list, else self's.
struct VarPlace
{
    VMRegVarCache& cache;
    const void* instance;
};
[[gnu::always_inline]] inline VarPlace PlaceOf(VMRegVarCache* caches, const VMRegOp* op, const VMExecState* s)
{
    return VarPlace{caches[op->b], op->n ? static_cast<const void*>(s->other) : s->self};
}
// The variable the op found last, into v, while it is still the one.
[[gnu::always_inline]] inline bool Remembered(const VarPlace& place, VMValue*& v)
{
    if (place.cache.epoch != VM_RegisterEpoch || place.cache.instance != place.instance) return false;
    v = place.cache.value;
    return true;
}
[[gnu::always_inline]] inline void Remember(const VarPlace& place, VMValue* value)
{
    place.cache = VMRegVarCache{VM_RegisterEpoch, place.instance, value};
}

// Shared by nested runs: each forgets the lists as it begins, and a run forgets them after
// every handler, which is where a nested run can begin.
VMInstanceLists InstanceLists;

} // namespace

bool VM_RegisterReady(const VMExecState* s, const uint8_t* sp)
{
    if (s->pc != 0 || s->codeLength <= 0 || sp != s->framePointer || !FormAllowed() || !s->locals ||
        s->locals->Count() != 0 || !VM_VerifiedUnit(s))
        return false;
    const VMRegCode* code = RegCodeOf(s);
    return code != nullptr && code->entry;
}

bool VM_RegisterReentry(const VMExecState* s, const uint8_t* sp)
{
    if (s->regResume || !FormAllowed() || !s->locals || sp > s->framePointer || s->pc <= 0 ||
        s->pc >= s->codeLength || s->pc % 4 != 0 || !VM_VerifiedUnit(s))
        return false;
    const VMRegCode* code = RegCodeOf(s);
    return code && !code->reentryOff && code->warmHeads[size_t(s->pc) / 4] &&
           code->pcOp[size_t(s->pc) / 4] >= 0 && code->pcLayout[size_t(s->pc) / 4] >= 0;
}

void VM_RegisterEndFrame(VMExecState* s)
{
    FreeSlots(s->reg.data()[s->regTop - 1]);
    --s->regTop;
}

void VM_RegisterEndRun(VMExecState* s, uint8_t* sp)
{
    if (s->regTop > 0 && sp < s->framePointer)
    {
        // The outermost frame waited on a call when the run ended: its cells hold nothing the
        // stack owns (the unwound call left a real), and their tags are from earlier code.
        VM_SetTags(s, sp, size_t(s->framePointer - sp), VMTAG_RAW);
    }
    while (s->regTop > 0)
        VM_RegisterEndFrame(s);
    s->regResume = false;
}

uint8_t* VM_RunRegister(VMExecState* s, uint8_t* sp)
{
    VMRegActivation* act;
    const VMRegOp* op;
    VMValue* R;
    CVariableList* list;
    VMValue* v;
    double r;
    VMInstanceLists& lists = InstanceLists;
    lists.Forget();

// Where the loop goes for each VMRegKind, in its order.
#ifdef NDEBUG
#define RK_NEXT() goto* Paths[op->kind]
#else
#define RK_NEXT()                                                                                            \
    do                                                                                                       \
    {                                                                                                        \
        ++VM_RegisterOpCounts[op->kind];                                                                     \
        goto* Paths[op->kind];                                                                               \
    } while (0)
#endif
    static const void* const Paths[] = {
        &&move,
        &&store,
        &&add,
        &&sub,
        &&mul,
        &&divide,
        &&modulo,
        &&quotient,
        &&arith_int,
        &&compare,
        &&jump_lt,
        &&jump_le,
        &&jump_eq,
        &&jump_ne,
        &&jump_ge,
        &&jump_gt,
        &&jump_not_lt,
        &&jump_not_le,
        &&jump_not_eq,
        &&jump_not_ne,
        &&jump_not_ge,
        &&jump_not_gt,
        &&to_int,
        &&bool_value,
        &&jump,
        &&jump_if,
        &&get_var,
        &&set_var,
        &&get_element,
        &&set_element,
        &&call,
        &&ret,
        &&end,
        &&pushenv,
        &&popenv,
        &&add_local,
        &&sub_local,
        &&mul_local,
        &&divide_local,
        &&modulo_local,
        &&quotient_local,
        &&arith_int_local,
        &&to_int_local,
        &&append,
        &&logic,
        &&truth,
        &&not_bool,
        &&negate,
        &&leave,
    };
    static_assert(sizeof(Paths) / sizeof(Paths[0]) == RK_COUNT, "ORDER VMRegKind");
    ++VM_RegisterEpoch;

    if (s->regResume)
    {
        s->regResume = false;
        act = &s->reg.data()[s->regTop - 1];
        op = act->resume;
        R = act->slots;
        goto returned;
    }
    {
        const VMRegCode* code = RegCodeOf(s);
        act = Activate(s, code, code->argumentCount);
        CopyArguments(*act);
        op = act->code->ops.data();
        R = act->slots;
        if (s->pc != 0)
        {
            // Taken over at the head of a loop (VM_RegisterReentry) from the byte-code form.
            if (!TakeBack(s, *act, sp))
            {
                code->reentryOff = true;
                return Leave(s, sp);
            }
            op += code->pcOp[size_t(s->pc) / 4];
        }
    }
    RK_NEXT();

move:
    if (Slot(R, op->a).kind != VALUE_REAL) goto bail;
    CopySlot(Slot(R, op->d), Slot(R, op->a));
    ++op;
    RK_NEXT();
store:
    v = &Slot(R, op->a);
    if (v->kind != VALUE_REAL && (op->flag || VMValue_Kind(v) == VALUE_ARRAY || v->kind == KIND_ABSENT))
        goto bail;
    {
        VMValue* to = &Slot(R, op->d);
        uint32_t kind = to->kind & VALUE_KIND_MASK;
        if (kind == VALUE_ARRAY) goto bail;
        if (kind == VALUE_STRING) VMValue_Free(to);
        CopySlot(*to, *v);
        if (!op->flag) SetReal(*v, 0);
    }
    ++op;
    RK_NEXT();
// An op that makes the real r from its operands, unless check finds them past its common
// case: the path into a temp, and (name_local) the path into a local, which may own
// something.
#define RK_MAKE(name, check, value)                                                                          \
    name:                                                                                                    \
    if (check) goto bail;                                                                                    \
    r = (value);                                                                                             \
    SetReal(Slot(R, op->d), r);                                                                              \
    ++op;                                                                                                    \
    RK_NEXT();                                                                                               \
    name##_local : if (check) goto bail;                                                                     \
    r = (value);                                                                                             \
    if (Slot(R, op->d).kind != VALUE_REAL) [[unlikely]]                                                      \
        goto write_local;                                                                                    \
    SetReal(Slot(R, op->d), r);                                                                              \
    ++op;                                                                                                    \
    RK_NEXT()
#define RK_A Slot(R, op->a)
#define RK_B Slot(R, op->b)
#define RK_NOT_REALS ((RK_A.kind | RK_B.kind) != VALUE_REAL)
#define RK_NO_DIVISOR (RK_NOT_REALS || std::fabs(RK_B.real) < VM_DIVISOR_EPSILON)
    RK_MAKE(add, RK_NOT_REALS, RK_A.real + RK_B.real);
    RK_MAKE(sub, RK_NOT_REALS, RK_A.real - RK_B.real);
    RK_MAKE(mul, RK_NOT_REALS, RK_A.real * RK_B.real);
    RK_MAKE(divide, RK_NO_DIVISOR, RK_A.real / RK_B.real);
    RK_MAKE(modulo, RK_NO_DIVISOR, VM_RealRemainder(RK_A.real, RK_B.real));
    RK_MAKE(quotient, RK_NOT_REALS || Real_ToInt64(RK_B.real) == 0,
            double(WholeQuotient(Real_ToInt64(RK_A.real), Real_ToInt64(RK_B.real))));
    // .i items hold whole numbers.
    RK_MAKE(arith_int, false, IntegerArithmetic(op->op, RK_A.real, RK_B.real));
    RK_MAKE(to_int, RK_A.kind != VALUE_REAL, double(VM_ToInt32(RK_A.real)));
compare:
    if (RK_NOT_REALS) goto bail;
    SetReal(Slot(R, op->d), double(VM_CompareDifference(op->op, RK_A.real - RK_B.real, MathEpsilon)));
    ++op;
    RK_NEXT();
bool_value:
    SetReal(Slot(R, op->d), RK_A.real != 0 ? 1.0 : 0.0);
    ++op;
    RK_NEXT();
#undef RK_MAKE
#undef RK_NOT_REALS
#undef RK_NO_DIVISOR
write_local:
{
    // A local may hold a string or an array.
    uint32_t kind = Slot(R, op->d).kind & VALUE_KIND_MASK;
    if (kind == VALUE_ARRAY) goto bail;
    if (kind == VALUE_STRING) VMValue_Free(&Slot(R, op->d));
}
    SetReal(Slot(R, op->d), r);
    ++op;
    RK_NEXT();
// A compare-and-jump: the comparison's test on the difference d of the two reals.
#define RK_COMPARE_JUMP(test)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        const VMValue &x = Slot(R, op->a), &y = Slot(R, op->b);                                              \
        if ((x.kind | y.kind) != VALUE_REAL || ((VM_BranchCounter + 1) & 4095) == 0) goto bail;              \
        ++VM_BranchCounter;                                                                                  \
        double d = x.real - y.real, eps = MathEpsilon;                                                       \
        op = (test) ? Jumped(op) : op + 1;                                                                   \
        RK_NEXT();                                                                                           \
    } while (0)
// The comparison rules (epsilon included) are VMLean.h's, which every loop uses.
jump_lt:
    RK_COMPARE_JUMP(VM_CompareDifference(OP_SLT, d, eps));
jump_le:
    RK_COMPARE_JUMP(VM_CompareDifference(OP_SLE, d, eps));
jump_eq:
    RK_COMPARE_JUMP(VM_CompareDifference(OP_SEQ, d, eps));
jump_ne:
    RK_COMPARE_JUMP(VM_CompareDifference(OP_SNE, d, eps));
jump_ge:
    RK_COMPARE_JUMP(VM_CompareDifference(OP_SGE, d, eps));
jump_gt:
    RK_COMPARE_JUMP(VM_CompareDifference(OP_SGT, d, eps));
jump_not_lt:
    RK_COMPARE_JUMP(!VM_CompareDifference(OP_SLT, d, eps));
jump_not_le:
    RK_COMPARE_JUMP(!VM_CompareDifference(OP_SLE, d, eps));
jump_not_eq:
    RK_COMPARE_JUMP(!VM_CompareDifference(OP_SEQ, d, eps));
jump_not_ne:
    RK_COMPARE_JUMP(!VM_CompareDifference(OP_SNE, d, eps));
jump_not_ge:
    RK_COMPARE_JUMP(!VM_CompareDifference(OP_SGE, d, eps));
jump_not_gt:
    RK_COMPARE_JUMP(!VM_CompareDifference(OP_SGT, d, eps));
#undef RK_COMPARE_JUMP
jump:
    // The branch that lets the host process messages runs in byte code.
    if (((VM_BranchCounter + 1) & 4095) == 0) goto bail;
    ++VM_BranchCounter;
    op = Jumped(op);
    RK_NEXT();
jump_if:
    if (((VM_BranchCounter + 1) & 4095) == 0) goto bail;
    ++VM_BranchCounter;
    if ((int32_t(Slot(R, op->a).real) != 0) == (op->flag != 0))
        op = Jumped(op);
    else
        ++op;
    RK_NEXT();
get_var:
{
    VarPlace place = PlaceOf(act->code->varCaches.data(), op, s);
    if (!Remembered(place, v)) [[unlikely]]
    {
        list = lists.Direct(s, op->selector, op->target);
        v = list ? list->Find(op->target) : nullptr;
        if (!v) goto bail;
        Remember(place, v);
    }
}
    if (v->kind != VALUE_REAL) goto bail;
    SetReal(Slot(R, op->d), v->real);
    ++op;
    RK_NEXT();
set_var:
    if (Slot(R, op->a).kind != VALUE_REAL) goto bail;
    {
        VarPlace place = PlaceOf(act->code->varCaches.data(), op, s);
        if (!Remembered(place, v)) [[unlikely]]
        {
            list = lists.Direct(s, op->selector, op->target);
            if (!list) goto bail;
            v = list->FindOrAdd(op->target);
            Remember(place, v);
        }
    }
    if (VMValue_Kind(v) == VALUE_ARRAY) goto bail;
    if (VMValue_Kind(v) == VALUE_STRING) VMValue_Free(v);
    SetReal(*v, Slot(R, op->a).real);
    ++op;
    RK_NEXT();
get_element:
{
    int32_t row, column;
    VMValue* slot = &Slot(R, op->a);
    if (!ElementPlace(*op, R, row, column) || VMValue_Kind(slot) != VALUE_ARRAY || slot->arr == nullptr)
        goto bail;
    ValueArray* array = slot->arr;
    if (row >= array->rowCount || column >= array->rows[row].length) goto bail;
    const VMValue& element = array->rows[row].elements[column];
    if (element.kind != VALUE_REAL) goto bail;
    ArrayIndexError.set = false;
    if (array->owner == nullptr) array->owner = slot;
    SetReal(Slot(R, op->d), element.real);
}
    ++op;
    RK_NEXT();
set_element:
{
    VMValue* slot = &Slot(R, op->a);
    int32_t row, column;
    if (!ElementPlace(*op, R, row, column) || Slot(R, op->d).kind != VALUE_REAL ||
        VMValue_Kind(slot) != VALUE_ARRAY || slot->arr == nullptr)
        goto bail;
    ValueArray* array = slot->arr;
    if (array->owner != slot && array->refCount != 1) goto bail;
    ArrayIndexError.set = false;
    if (array->owner == nullptr) array->owner = slot;
    VMValue value{};
    value.real = Slot(R, op->d).real;
    VM_WriteElementAt(slot, array, row, column, value);
}
    ++op;
    RK_NEXT();
call:
{
    // DoCall's checks that can fail for a script call; any failure runs DoCall itself
    // (after the light frames became real ones, so the depth counts them all).
    if (act->depth >= VM_MAX_CALL_DEPTH) goto bail;
    const VMRegArg* from = act->code->args.data() + op->d;
    uint32_t kinds = ArgumentKinds(R, from, op->n);
    if ((kinds & VALUE_KIND_MASK) == KIND_ABSENT) goto bail;
    VMRegCallSite& site = act->code->sites[op->b];
    const char* scriptName;
    const CCode* script;
    if (site.epoch == VM_RegisterEpoch) [[likely]]
    {
        script = site.script;
        scriptName = site.name;
    }
    else
    {
        scriptName = nullptr;
        script = RuntimeHost()->ScriptCode(op->target - FIRST_SCRIPT_INDEX, &scriptName);
        if (!script || !script->m_byteCode) goto bail;
        if (site.script != script || site.unit != script->m_byteCode)
        {
            const VMFastCode* fast = script->m_byteCode->FastCode();
            site.script = script;
            site.unit = script->m_byteCode;
            site.reg =
                fast && script->m_byteCode->m_size > 0 && fast->reg && fast->reg->entry ? fast->reg : nullptr;
            site.light = site.reg && !site.reg->withBlocks;
        }
        site.name = scriptName;
        site.epoch = VM_RegisterEpoch;
    }
    // Only a handler can turn register form off, and none ran since this frame began
    // or was taken back.
    if (site.light && !VM_CallTrace) [[likely]]
    {
        // A light frame: the arguments move into its argument slots (argument0 was
        // pushed last), those it reads beyond them are empty.
        act->resume = op + 1;
        act->resultSlot = op->a;
        int32_t depth = act->depth + 1;
        const VMRegCode* code = site.reg;
        int32_t n = op->n;
        VMValue* caller = R;
        act = Claim(s, code, std::max(n, code->argumentCount));
        VMValue* args = act->slots + code->slotCount;
        if (kinds == VALUE_REAL) [[likely]]
        {
            // A temp left holding a real owns nothing. Short calls are spelt out.
            switch (n)
            {
            case 0:
                break;
            case 1:
                CopySlot(args[0], Slot(caller, from[0].slot));
                break;
            case 2:
                CopySlot(args[0], Slot(caller, from[1].slot));
                CopySlot(args[1], Slot(caller, from[0].slot));
                break;
            case 3:
                CopySlot(args[0], Slot(caller, from[2].slot));
                CopySlot(args[1], Slot(caller, from[1].slot));
                CopySlot(args[2], Slot(caller, from[0].slot));
                break;
            default:
                for (int32_t k = 0; k < n; ++k)
                    CopySlot(args[k], Slot(caller, from[n - 1 - k].slot));
            }
        }
        else
            for (int32_t k = 0; k < n; ++k)
                args[k] = TakeArgument(caller, from[n - 1 - k]);
        for (int32_t k = n; k < code->argumentCount; ++k)
            SetReal(args[k], 0);
        act->argsOwn = kinds != VALUE_REAL;
        act->unit = script->m_byteCode;
        act->depth = depth;
        act->light = true;
        act->argCount = n;
        act->site = &site;
        op = code->ops.data();
        R = act->slots;
        RK_NEXT();
    }
    if (act->light) Realize(s);
    // The arguments go where the byte code has them (argument0 lowest), the other items
    // stay in their slots.
    int n = op->n;
    sp = VM_EnsureStack(s, s->framePointer, size_t(op->selector) + size_t(n) * 16);
    uint8_t* below = s->framePointer - op->selector;
    for (int i = 0; i < n; ++i)
        VM_StoreValue(s, below - (i + 1) * 16, TakeArgument(R, from[i]));
    s->instructionPc = op->pc;
    s->pc = op->endPc;
    act->resume = op + 1;
    act->resultSlot = op->a;
    sp = VM_OpenFrame(s, below - n * 16, n, script, scriptName);
    lists.Forget();
    ++VM_RegisterEpoch;
    // The callee's locals list is fresh from the pool, its stack empty, its pc 0.
    const VMRegCode* code = site.reg;
    if (!code || !FormAllowed() || s->codeLength <= 0) return sp;
    act = Activate(s, code, code->argumentCount);
    CopyArguments(*act);
    op = act->code->ops.data();
    R = act->slots;
}
    RK_NEXT();
ret:
{
    SlotWords words = LoadWords(Slot(R, op->a));
    SetReal(Slot(R, op->a), 0);
    if (act->light)
    {
        act = ReturnFromLight(s, act, *op);
        op = act->resume;
        R = act->slots;
        StoreWords(Slot(R, act->resultSlot), words);
        RK_NEXT();
    }
    VMValue value;
    StoreWords(value, words);
    if (act->depth == 0)
    {
        VMValue_Free(&s->returnValue);
        s->returnValue = value;
        s->returned = true;
        s->pc = s->codeLength;
        return Leave(s, s->framePointer);
    }
    s->instructionPc = op->bailPc;
    EndFrame(s, *act, *op);
    sp = VM_CloseFrame(s, s->framePointer, &value);
}
    goto closed;
end:
    if (act->light)
    {
        act = ReturnFromLight(s, act, *op);
        op = act->resume;
        R = act->slots;
        SetReal(Slot(R, act->resultSlot), 0);
        RK_NEXT();
    }
    if (act->depth == 0) return LeaveAt(s, *act, op->bailPc);
    EndFrame(s, *act, *op);
    sp = VM_CloseFrame(s, s->framePointer, nullptr);
closed:
    lists.Forget();
    // VM_CloseFrame ended this activation; the caller may be one too.
    if (!s->regResume) return sp;
    s->regResume = false;
    act = &s->reg.data()[s->regTop - 1];
    op = act->resume;
    R = act->slots;
returned:
    lists.Forget();
    // The script call's value, at sp, into its slot.
    if (!FormAllowed()) [[unlikely]]
    {
        // The debugger came in while the script ran: the frame goes on in byte code.
        Slot(R, act->resultSlot) = VM_TakeValue(s, sp);
        return LeaveAt(s, *act, op[-1].endPc);
    }
    Slot(R, act->resultSlot) = VM_TakeValue(s, sp);
    RK_NEXT();
pushenv:
{
    // DoPushEnv over one instance id, which its frame {0, saved other, saved self} visits
    // without gathering a list; every other selector, and the first block this deep, run
    // the handler.
    int32_t id;
    if (op->flag)
    {
        // The conversion to an integer that made the id is this op's (see the translator).
        if (Slot(R, op->a).kind != VALUE_REAL) goto bail;
        id = VM_ToInt32(Slot(R, op->a).real);
    }
    else
        id = int32_t(Slot(R, op->a).real);
    if (id < FIRST_INSTANCE_ID || size_t(s->withTop) >= s->with.size()) goto bail;
    if (size_t(s->framePointer - s->stackBase) < size_t(op->selector) + VM_REG_WITH_BYTES + VM_STACK_RESERVE)
        [[unlikely]]
        VM_EnsureStack(s, s->framePointer, size_t(op->selector) + VM_REG_WITH_BYTES);
    uint8_t* p = s->framePointer - op->selector - VM_REG_WITH_BYTES;
    // The checks above are the open's own. The instance, and the list its variables are in,
    // are asked of the host once an epoch for each id.
    VMRegInstanceCache& known = act->code->instances[uint32_t(id) % VM_REG_INSTANCE_CACHES];
    if (known.epoch != VM_RegisterEpoch || known.id != id) [[unlikely]]
    {
        CInstance* found = Selector_LiveInstance(id);
        known = VMRegInstanceCache{VM_RegisterEpoch, id, found,
                                   found ? RuntimeHost()->InstanceVariables(found) : nullptr};
    }
    VM_OpenWithOn(s, s, p, known.instance);
    if (known.instance)
    {
        lists.KnowSelf(known.instance, known.list);
        ++op;
    }
    else
        op = Jumped(op);
}
    RK_NEXT();
popenv:
{
    // The frame {0, handle, handle} of the innermost block closes, as DoPopEnv closes it;
    // anything else is the handler's.
    if (!VM_CloseSingleWith(s, s, s->framePointer - op->selector - VM_REG_WITH_BYTES)) goto bail;
}
    ++op;
    RK_NEXT();

logic:
{
    // As DoAnd, DoOr and DoXor combine two booleans (whole numbers in the slots).
    double x = RK_A.real, y = RK_B.real;
    bool on = op->op == OP_AND  ? (x == 1 && y == 1)
              : op->op == OP_OR ? (x == 1 || y == 1)
                                : ((x != 0) != (y != 0));
    SetReal(Slot(R, op->d), on ? 1.0 : 0.0);
    ++op;
}
    RK_NEXT();
truth:
    if (RK_A.kind != VALUE_REAL) goto bail;
    SetReal(Slot(R, op->d), RK_A.real > 0.5 ? 1.0 : 0.0);
    ++op;
    RK_NEXT();
not_bool:
    SetReal(Slot(R, op->d), RK_A.real == 0 ? 1.0 : 0.0);
    ++op;
    RK_NEXT();
negate:
    if (RK_A.kind != VALUE_REAL) goto bail;
    SetReal(Slot(R, op->d), -RK_A.real);
    ++op;
    RK_NEXT();
leave:
    // A handler's instruction: the frame goes on in the other loops from here.
    if (act->light) Realize(s);
    return LeaveAt(s, *act, op->bailPc);
append:
{
    // Joined without the copy of the string that its push makes; in place into itself.
    VMValue& x = Slot(R, op->a);
    VMValue& y = Slot(R, op->d);
    const char* text;
    if (VMValue_Kind(&x) != VALUE_STRING || VMValue_Kind(&y) == VALUE_ARRAY ||
        (text = CodeStrings_Get(op->target)) == nullptr)
        goto bail;
    if (&x == &y)
        x.str = VM_AppendString(x.str, text);
    else
    {
        char* joined = VM_JoinStrings(x.str, text);
        if (Owns(y)) VMValue_Free(&y);
        y.kind = VALUE_STRING;
        y.str = joined;
    }
    ++op;
}
    RK_NEXT();
bail:
{
    // The op's work is done again in byte code from where it began, with every check and
    // error the instructions have; the register form takes the frame back where they end.
#ifndef NDEBUG
    ++VM_RegisterBails;
#endif
    if (act->light) Realize(s);
    const VMRegCode* code = act->code;
    int32_t depth = act->depth;
    const VMBuffer* unit = act->unit;
    sp = WriteItems(s, *act, code->layouts[size_t(op->bailLayout)]);
    WriteLocals(s, *act);
    int32_t from = op->bailPc, to = op->endPc;
    s->pc = from;
    do
        sp = VM_StepChecked(s, sp);
    while (s->pc >= from && s->pc < to && s->depth == depth && !s->aborted && !s->regResume &&
           s->codeBuffer == unit);
    ++VM_RegisterEpoch;
    lists.Forget();
    if (s->depth != depth || s->codeBuffer != unit || s->aborted || s->exited || s->returned ||
        s->regResume || !FormAllowed() || uint32_t(s->pc) > uint32_t(s->codeLength) || s->pc % 4 != 0)
    {
        // A frame that closed took the activation with it.
        if (s->depth < depth || s->regTop == 0 || &s->reg.data()[s->regTop - 1] != act) return sp;
        return Leave(s, sp);
    }
    int32_t resume = code->pcOp[size_t(s->pc) / 4];
    if (resume < 0 || !TakeBack(s, *act, sp)) return Leave(s, sp);
    op = code->ops.data() + resume;
}
    RK_NEXT();
#undef RK_NEXT
#undef RK_A
#undef RK_B
}
