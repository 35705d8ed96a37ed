// The lean paths of the commonest instructions, shared by their handlers and by the loop
// that runs verified code. Each gives the new stack pointer, or null when the instruction
// needs its handler's general path, which does the rest and reports every error; a lean
// path never reports anything, so either way a run sees the same outcome.
#pragma once

#include "base/MemoryManager.h"
#include "runtime/RuntimeHost.h"
#include "runtime/vm/VMStack.h"
#include "runtime/VariableList.h"

#include <cmath>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Variable ids below this are built-in variables.
constexpr int32_t VM_FIRST_USER_VARIABLE_ID = 10000;
// A reference with no element index and its selector in the instruction word.
constexpr uint32_t VM_DIRECT_REFERENCE = VARREF_WHOLE | VARREF_SELECTOR_IMM;
// Divisors closer to zero than this are a division by zero for reals.
constexpr double VM_DIVISOR_EPSILON = 1e-10;

// Real_ToInt32 in one instruction where the processor's conversion is the same rule:
// truncation toward zero, the least integer for NaN and for every real out of range.
[[gnu::always_inline]] inline int32_t VM_ToInt32(double real)
{
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(real));
#else
    return Real_ToInt32(real);
#endif
}

// The list a plain user-variable access goes straight to, or null for the general path.
inline CVariableList* VM_DirectList(VMExecState* s, int32_t selector, int32_t id)
{
    if (id < VM_FIRST_USER_VARIABLE_ID) return nullptr;
    switch (selector)
    {
    case SELECTOR_LOCAL:
        return s->locals;
    case SELECTOR_GLOBAL:
        return GlobalVariables;
    case SELECTOR_UNSPECIFIED:
        if (Variable_IsGlobalVar(id)) return GlobalVariables;
        [[fallthrough]];
    case SELECTOR_SELF:
        return s->self ? RuntimeHost()->InstanceVariables(s->self) : nullptr;
    case SELECTOR_OTHER:
        return s->other ? RuntimeHost()->InstanceVariables(s->other) : nullptr;
    default:
        return nullptr;
    }
}

// push.v of a number held in a plain variable.
template <class S> inline uint8_t* VM_LeanPushFrom(CVariableList* list, int32_t id, uint8_t* sp, const S* st)
{
    if (!list) return nullptr;
    VMValue* value = list->Find(id);
    if (!value || VMValue_Kind(value) == VALUE_ARRAY || VMValue_Kind(value) == VALUE_STRING) return nullptr;
    sp -= sizeof(VMValue);
    VM_StoreValue(st, sp, *value);
    return sp;
}

template <class S>
inline uint8_t* VM_LeanPushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s,
                                    const S* st)
{
    uint32_t reference = VM_Load<uint32_t>(operand);
    if ((reference & (VM_DIRECT_REFERENCE | VARREF_INSTANCE_BIAS)) != VM_DIRECT_REFERENCE) return nullptr;
    int32_t id = int32_t(reference & VARREF_ID_MASK);
    return VM_LeanPushFrom(VM_DirectList(s, VM_Imm16(word), id), id, sp, st);
}

// Small constants and numbers held in plain variables.
template <class S>
inline uint8_t* VM_LeanPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s, const S* st)
{
    switch (VM_Type1(word))
    {
    case VMT_VARIABLE:
        return VM_LeanPushVariable(word, sp, operand, s, st);
    case VMT_EMPTY:
        sp -= 4;
        VM_StoreRaw(st, sp, VM_Imm16(word));
        return sp;
    case VMT_INT:
    case VMT_BOOL:
        sp -= 4;
        VM_StoreRaw(st, sp, VM_Load<int32_t>(operand));
        return sp;
    case VMT_DOUBLE:
    case VMT_LONG:
        sp -= 8;
        VM_StoreRaw(st, sp, VM_Load<int64_t>(operand));
        return sp;
    default:
        return nullptr;
    }
}

// A whole number or non-array value into a plain user variable that holds no array: the
// value moves straight in.
template <class S>
inline uint8_t* VM_LeanPopInto(CVariableList* list, int32_t id, int t2, uint8_t* sp, const S* st)
{
    if (!list) return nullptr;
    VMValue value{};
    int size = 0;
    switch (t2)
    {
    case VMT_VARIABLE:
        if (!VM_CanPop(st, sp, 16) || !VM_IsValue(st, sp)) return nullptr;
        value = VM_LoadValue(sp);
        if (VMValue_Kind(&value) == VALUE_ARRAY) return nullptr;
        size = 16;
        break;
    case VMT_DOUBLE:
        if (!VM_CanPop(st, sp, 8) || !VM_IsRaw(st, sp, 8)) return nullptr;
        VMValue_SetReal(&value, VM_Load<double>(sp));
        size = 8;
        break;
    case VMT_INT:
        if (!VM_CanPop(st, sp, 4) || !VM_IsRaw(st, sp, 4)) return nullptr;
        VMValue_SetReal(&value, double(VM_Load<int32_t>(sp)));
        size = 4;
        break;
    default:
        return nullptr;
    }
    VMValue* slot = list->FindOrAdd(id);
    if (VMValue_Kind(slot) == VALUE_ARRAY) return nullptr;
    if (size == 16) VM_SetTags(st, sp, 16, VMTAG_RAW);
    if (VMValue_Kind(slot) == VALUE_STRING) VMValue_Free(slot);
    *slot = value;
    return sp + size;
}

template <class S>
inline uint8_t* VM_LeanPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s, const S* st)
{
    if (VM_Type1(word) != VMT_VARIABLE) return nullptr;
    uint32_t reference = VM_Load<uint32_t>(operand);
    if ((reference & (VM_DIRECT_REFERENCE | VARREF_INSTANCE_BIAS)) != VM_DIRECT_REFERENCE) return nullptr;
    int32_t id = int32_t(reference & VARREF_ID_MASK);
    return VM_LeanPopInto(VM_DirectList(s, VM_Imm16(word), id), id, VM_Type2(word), sp, st);
}

// ---- array elements ----------------------------------------------------------------------

// The list an element access of variable id with its selector on the stack goes straight
// to: the locals or self's variables (a bare name that no globalvar declared is self's);
// null for the general path.
inline CVariableList* VM_ElementList(VMExecState* s, int32_t selector, int32_t id)
{
    if (selector == SELECTOR_LOCAL) return s->locals;
    if (selector == SELECTOR_SELF || (selector == SELECTOR_UNSPECIFIED && !Variable_IsGlobalVar(id)))
        return s->self ? RuntimeHost()->InstanceVariables(s->self) : nullptr;
    return nullptr;
}

// The element at index of the array that slot holds, when it exists; otherwise null
// (the general path grows the array or reports the index).
inline VMValue* VM_ExistingElement(VMValue* slot, int32_t index)
{
    if (VMValue_Kind(slot) != VALUE_ARRAY || slot->arr == nullptr || index < 0) return nullptr;
    ValueArray* array = slot->arr;
    // Not negative: the unsigned split is the same and shorter.
    int32_t row = int32_t(uint32_t(index) / ARRAY_ROW_STRIDE);
    int32_t column = int32_t(uint32_t(index) - uint32_t(row) * ARRAY_ROW_STRIDE);
    if (row >= array->rowCount || column >= array->rows[row].length) return nullptr;
    return &array->rows[row].elements[column];
}

// push.v of an element of a user array of the locals or self, index and selector on
// the stack, when the element exists and holds a real: what the element read does.
// indexRaw: the index and selector are known to be numbers (the instructions just before
// made them).
template <class S>
inline uint8_t* VM_LeanPushElement(VMExecState* s, int32_t id, uint8_t* sp, const S* st, bool indexRaw)
{
    if (!VM_CanPop(st, sp, 8) || (!indexRaw && !VM_IsRaw(st, sp, 8))) return nullptr;
    CVariableList* list = VM_ElementList(s, VM_Load<int32_t>(sp + 4), id);
    VMValue* slot = list ? list->Find(id) : nullptr;
    VMValue* element = slot ? VM_ExistingElement(slot, VM_Load<int32_t>(sp)) : nullptr;
    if (!element || VMValue_Kind(element) != VALUE_REAL) return nullptr;
    ArrayIndexError.set = false;
    if (slot->arr->owner == nullptr) slot->arr->owner = slot;
    VMValue value{};
    value.v64 = element->v64;
    value.kind = element->kind;
    sp -= sizeof(VMValue) - 8;
    VM_StoreValue(st, sp, value);
    return sp;
}

// Writes a real into element index (not negative) of the array slot holds, which the slot
// may write in place: in the row when the element exists or is the spare item one past its
// end (a real 0 until a write claims it, as the general write would make it), else through
// the general element write, which grows the array.
inline void VM_WriteElementAt(VMValue* slot, ValueArray* array, int32_t row, int32_t column,
                              const VMValue& value)
{
    if (row < array->rowCount)
    {
        ArrayRow& target = array->rows[row];
        if (column < target.length)
        {
            VMValue* element = &target.elements[column];
            if (VMValue_Kind(element) == VALUE_STRING || VMValue_Kind(element) == VALUE_ARRAY)
                VMValue_Free(element);
            element->v64 = value.v64;
            element->kind = value.kind;
            return;
        }
        if (column == target.length && column < target.capacity &&
            VMValue_Kind(&target.elements[column]) == VALUE_REAL)
        {
            target.length = column + 1;
            target.elements[column] = value;
            return;
        }
    }
    ValueArray_SetElement(slot, &value, row * ARRAY_ROW_STRIDE + column);
}
inline void VM_WriteElement(VMValue* slot, ValueArray* array, int32_t index, const VMValue& value)
{
    int32_t row = int32_t(uint32_t(index) / ARRAY_ROW_STRIDE);
    int32_t column = int32_t(uint32_t(index) - uint32_t(row) * ARRAY_ROW_STRIDE);
    VM_WriteElementAt(slot, array, row, column, value);
}

// pop.v.v of a real into an element of a user array of the locals or self that this
// slot may write in place (no copy on write is due): the element is set, the array
// growing as the element write makes it.
template <class S>
inline uint8_t* VM_LeanPopElement(VMExecState* s, int32_t id, uint8_t* sp, const S* st, bool indexRaw)
{
    if (!VM_CanPop(st, sp, 24) || (!indexRaw && !VM_IsRaw(st, sp, 8)) || !VM_IsValue(st, sp + 8) ||
        VM_Load<uint32_t>(sp + 8 + offsetof(VMValue, kind)) != VALUE_REAL)
        return nullptr;
    int32_t index = VM_Load<int32_t>(sp);
    CVariableList* list = VM_ElementList(s, VM_Load<int32_t>(sp + 4), id);
    VMValue* slot = list ? list->Find(id) : nullptr;
    if (!slot || VMValue_Kind(slot) != VALUE_ARRAY || slot->arr == nullptr || index < 0) return nullptr;
    ValueArray* array = slot->arr;
    if (array->owner != slot && array->refCount != 1) return nullptr;
    ArrayIndexError.set = false;
    if (array->owner == nullptr) array->owner = slot;
    VMValue value = VM_TakeValue(st, sp + 8);
    VM_WriteElement(slot, array, index, value);
    return sp + 24;
}

// ---- arithmetic on plain reals ----------------------------------------------------------

// The item at p as a plain real (a real value, a .d or an .i); size its bytes.
template <int Type, class S> inline bool VM_LeanRealOf(const S* st, const uint8_t* p, double& out, int& size)
{
    if constexpr (Type == VMT_VARIABLE)
    {
        if (!VM_CanPop(st, p, 16) || !VM_IsValue(st, p) ||
            VM_Load<uint32_t>(p + offsetof(VMValue, kind)) != VALUE_REAL)
            return false;
        out = VM_Load<double>(p);
        size = 16;
    }
    else if constexpr (Type == VMT_DOUBLE)
    {
        if (!VM_CanPop(st, p, 8) || !VM_IsRaw(st, p, 8)) return false;
        out = VM_Load<double>(p);
        size = 8;
    }
    else
    {
        static_assert(Type == VMT_INT);
        if (!VM_CanPop(st, p, 4) || !VM_IsRaw(st, p, 4)) return false;
        out = VM_Load<int32_t>(p);
        size = 4;
    }
    return true;
}

template <class S> inline bool VM_LeanReal(const S* st, const uint8_t* p, int type, double& out, int& size)
{
    switch (type)
    {
    case VMT_VARIABLE:
        return VM_LeanRealOf<VMT_VARIABLE>(st, p, out, size);
    case VMT_DOUBLE:
        return VM_LeanRealOf<VMT_DOUBLE>(st, p, out, size);
    case VMT_INT:
        return VM_LeanRealOf<VMT_INT>(st, p, out, size);
    default:
        return false;
    }
}

struct VMRealPair
{
    double below;
    double top;
    uint8_t* end; // where the two items end
    bool value;   // the result is a whole value
};

// Both operands plain reals, but not two .i (integer arithmetic).
template <class S> inline bool VM_LeanReals(const S* st, uint8_t* sp, uint32_t word, VMRealPair& f)
{
    int t1 = VM_Type1(word), t2 = VM_Type2(word);
    if (t1 == VMT_INT && t2 == VMT_INT) return false;
    int topSize, belowSize;
    if (!VM_LeanReal(st, sp, t1, f.top, topSize) || !VM_LeanReal(st, sp + topSize, t2, f.below, belowSize))
        return false;
    f.end = sp + topSize + belowSize;
    f.value = t1 == VMT_VARIABLE || t2 == VMT_VARIABLE;
    return true;
}

// The same for a type pair known when compiling (top Top, below Below).
template <int Top, int Below, class S> inline bool VM_LeanRealsOf(const S* st, uint8_t* sp, VMRealPair& f)
{
    static_assert(Top != VMT_INT || Below != VMT_INT);
    int topSize, belowSize;
    if (!VM_LeanRealOf<Top>(st, sp, f.top, topSize) ||
        !VM_LeanRealOf<Below>(st, sp + topSize, f.below, belowSize))
        return false;
    f.end = sp + topSize + belowSize;
    f.value = Top == VMT_VARIABLE || Below == VMT_VARIABLE;
    return true;
}

template <class S> inline uint8_t* VM_PlaceReal(const S* st, const VMRealPair& f, double r)
{
    if (f.value)
    {
        VMValue v{};
        v.real = r;
        uint8_t* p = f.end - sizeof(VMValue);
        VM_StoreValue(st, p, v);
        return p;
    }
    VM_StoreRaw(st, f.end - 8, r);
    return f.end - 8;
}

// fmod, with the remainder of integral operands (exact both ways) taken in integers.
[[gnu::always_inline]] inline double VM_RealRemainder(double a, double b)
{
    constexpr double EXACT = 9007199254740992.0; // 2^53
    if (std::fabs(a) < EXACT && std::fabs(b) < EXACT)
    {
        int64_t ia = int64_t(a), ib = int64_t(b);
        if (double(ia) == a && double(ib) == b && ib != 0)
        {
            // The 32-bit division is several times quicker where both fit (a divisor of -1,
            // whose remainder is 0, would overflow it for the lowest dividend).
            double r = ia == int32_t(ia) && ib == int32_t(ib) && ib != -1 ? double(int32_t(ia) % int32_t(ib))
                                                                          : double(ia % ib);
            // fmod's result carries the dividend's sign, zero included.
            return r == 0 ? std::copysign(0.0, a) : r;
        }
    }
    return std::fmod(a, b);
}

[[gnu::always_inline]] inline int32_t VM_CompareDifference(uint8_t opcode, double difference, double eps)
{
    switch (opcode)
    {
    case OP_SLT:
        return difference < -eps;
    case OP_SLE:
        return difference <= eps;
    case OP_SEQ:
        return difference > -eps && difference < eps;
    case OP_SNE:
        return difference < -eps || difference > eps;
    case OP_SGE:
        return difference >= -eps;
    case OP_SGT:
        return difference > eps;
    default:
        return 0;
    }
}

constexpr bool VM_IsComparison(uint8_t op)
{
    return op >= OP_SLT && op <= OP_SGT;
}

// below OP top for add sub mul div mod on plain reals; false for a division by zero,
// which the handler reports.
[[gnu::always_inline]] inline bool VM_RealArithmetic(uint8_t op, double below, double top, double& r)
{
    switch (op)
    {
    case OP_ADD:
        r = below + top;
        return true;
    case OP_SUB:
        r = below - top;
        return true;
    case OP_MUL:
        r = below * top;
        return true;
    case OP_DIV:
        if (std::fabs(top) < VM_DIVISOR_EPSILON) return false;
        r = below / top;
        return true;
    case OP_MOD:
        if (std::fabs(top) < VM_DIVISOR_EPSILON) return false;
        r = VM_RealRemainder(below, top);
        return true;
    default:
        return false;
    }
}

// One of add sub mul div mod and the comparisons on a pair of plain reals.
template <class S>
[[gnu::always_inline]] inline uint8_t* VM_LeanReckon(uint8_t op, const VMRealPair& f, const S* st)
{
    if (VM_IsComparison(op))
    {
        VM_StoreRaw(st, f.end - 4, VM_CompareDifference(op, f.below - f.top, MathEpsilon));
        return f.end - 4;
    }
    double r;
    if (!VM_RealArithmetic(op, f.below, f.top, r)) return nullptr;
    return VM_PlaceReal(st, f, r);
}

// Two .i: add sub mul and the comparisons, wrapping at 32 bits as the general path does.
template <class S> inline uint8_t* VM_LeanIntegers(uint32_t word, uint8_t* sp, const S* st)
{
    if (!VM_CanPop(st, sp, 8) || !VM_IsRaw(st, sp, 8)) return nullptr;
    uint32_t top = VM_Load<uint32_t>(sp), below = VM_Load<uint32_t>(sp + 4);
    int32_t r;
    uint8_t op = VM_Opcode(word);
    switch (op)
    {
    case OP_ADD:
        r = int32_t(below + top);
        break;
    case OP_SUB:
        r = int32_t(below - top);
        break;
    case OP_MUL:
        r = int32_t(below * top);
        break;
    default:
        if (!VM_IsComparison(op)) return nullptr;
        r = VM_CompareDifference(op, double(int32_t(below - top)), MathEpsilon);
        break;
    }
    VM_StoreRaw(st, sp + 4, r);
    return sp + 4;
}

template <class S> inline uint8_t* VM_LeanArithmetic(uint32_t word, uint8_t* sp, const S* st)
{
    if (VM_Type1(word) == VMT_INT && VM_Type2(word) == VMT_INT) return VM_LeanIntegers(word, sp, st);
    VMRealPair f;
    if (!VM_LeanReals(st, sp, word, f)) return nullptr;
    return VM_LeanReckon(VM_Opcode(word), f, st);
}

// The conversions the generator emits all the time: a real value to an index, and an
// integer or a boolean to a value.
template <class S> inline uint8_t* VM_LeanConv(uint32_t word, uint8_t* sp, const S* s)
{
    int from = VM_Type1(word), to = VM_Type2(word);
    if (from == VMT_VARIABLE && to == VMT_INT && VM_CanPop(s, sp, 16) && VM_IsValue(s, sp) &&
        VM_Load<uint32_t>(sp + offsetof(VMValue, kind)) == VALUE_REAL)
    {
        VM_StoreRaw(s, sp + 12, Real_ToInt32(VM_Load<double>(sp)));
        return sp + 12;
    }
    if ((from == VMT_INT || from == VMT_BOOL) && to == VMT_VARIABLE && VM_CanPop(s, sp, 4) &&
        VM_IsRaw(s, sp, 4))
    {
        int32_t i = VM_Load<int32_t>(sp);
        VMValue v{};
        v.real = from == VMT_BOOL ? (i != 0 ? 1.0 : 0.0) : double(i);
        VM_StoreValue(s, sp - 12, v);
        return sp - 12;
    }
    return nullptr;
}
