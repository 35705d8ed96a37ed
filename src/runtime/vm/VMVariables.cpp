// Variable access: push of constants, strings and variables, pop into variables, dup
// and popz.
#include "base/MemoryManager.h"
#include "runtime/CodeStrings.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/CodeVariable.h"
#include "runtime/RuntimeError.h"
#include "runtime/RuntimeHost.h"
#include "runtime/vm/VMHandlers.h"
#include "runtime/vm/VMLean.h"
#include "runtime/vm/VMStack.h"
#include "runtime/VariableList.h"

#include <algorithm>
#include <cstring>

namespace
{

struct Reference
{
    int32_t id;
    int32_t index; // element index, ARRAY_INDEX_NONE for the whole value
    int32_t selector;
    int size; // bytes of index and selector items on the stack
};

// Reads the element index and the selector a reference takes from the stack at p.
bool ReadReference(VMExecState* s, uint8_t* p, uint32_t word, uint32_t reference, Reference& r,
                   const char* who)
{
    r.id = int32_t(reference & VARREF_ID_MASK);
    r.index = ARRAY_INDEX_NONE;
    r.size = 0;
    if (!(reference & VARREF_WHOLE)) r.size += 4;
    if (!(reference & VARREF_SELECTOR_IMM)) r.size += 4;
    if (!VM_CanPop(s, p, size_t(r.size)))
    {
        VM_Error(s, "%s :: Execution Error - stack underflow", who);
        return false;
    }
    if (VM_ValueReadAsNumber(s, p, size_t(r.size))) return false;
    uint8_t* q = p;
    if (!(reference & VARREF_WHOLE))
    {
        r.index = VM_Load<int32_t>(q);
        q += 4;
    }
    if (reference & VARREF_SELECTOR_IMM)
        r.selector = VM_Imm16(word);
    else
        r.selector = VM_Load<int32_t>(q);
    // A selector from the stack may be anything: one whose instance id would lie past the
    // int32 range names no instance, and reads as the highest id, which none has.
    if (reference & VARREF_INSTANCE_BIAS)
        r.selector = int32_t(std::min<int64_t>(int64_t(r.selector) + FIRST_INSTANCE_ID, INT32_MAX));
    return true;
}

bool ReadVariable(VMExecState* s, const Reference& r, VMValue* out)
{
    ArrayIndexError.set = false;
    switch (r.selector)
    {
    case SELECTOR_SELF:
        return Variable_InstanceGet(s->self, r.id, r.index, out);
    case SELECTOR_OTHER:
        return Variable_InstanceGet(s->other, r.id, r.index, out);
    case SELECTOR_NOONE:
        return true;
    case SELECTOR_GLOBAL:
        return Variable_Global_Get(r.id, r.index, out);
    case SELECTOR_UNSPECIFIED:
        if (Variable_IsGlobalVar(r.id)) return Variable_Global_Get(r.id, r.index, out);
        return Variable_InstanceGet(s->self, r.id, r.index, out);
    case SELECTOR_LOCAL:
        return s->locals && s->locals->Get(r.id, r.index, out);
    case SELECTOR_LOCALVAR:
        // A name that is no local is self's.
        if (s->locals && s->locals->Contains(r.id)) return s->locals->Get(r.id, r.index, out);
        return Variable_InstanceGet(s->self, r.id, r.index, out);
    default:
        return Variable_GetByTarget(r.selector, r.id, r.index, out);
    }
}

// The store; *invalid is set for selectors that name nothing to store into.
bool WriteVariable(VMExecState* s, const Reference& r, VMValue* value, bool* invalid)
{
    *invalid = false;
    ArrayIndexError.set = false;
    switch (r.selector)
    {
    case SELECTOR_SELF:
        return Variable_InstanceSet(s->self, r.id, r.index, value);
    case SELECTOR_OTHER:
        return Variable_InstanceSet(s->other, r.id, r.index, value);
    case SELECTOR_GLOBAL:
        return Variable_Global_Set(r.id, r.index, value);
    case SELECTOR_UNSPECIFIED:
        if (Variable_IsGlobalVar(r.id)) return Variable_Global_Set(r.id, r.index, value);
        return Variable_InstanceSet(s->self, r.id, r.index, value);
    case SELECTOR_LOCAL:
        return s->locals && s->locals->Set(r.id, r.index, value);
    case SELECTOR_LOCALVAR:
        if (s->locals && s->locals->Contains(r.id)) return s->locals->Set(r.id, r.index, value);
        return s->self ? Variable_InstanceSet(s->self, r.id, r.index, value) : true;
    default:
        if (r.selector >= 0) return Variable_SetByTarget(r.selector, r.id, r.index, value);
        *invalid = true;
        return false;
    }
}
constexpr uint32_t DIRECT_REFERENCE = VM_DIRECT_REFERENCE;
} // namespace

namespace
{
uint8_t* PushRead(VMExecState* s, uint8_t* sp, const Reference& r, bool ok, VMValue& value);

__attribute__((noinline)) uint8_t* PushGeneral(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                               VMExecState* s)
{
    int type = VM_Type1(word);
    switch (type)
    {
    case VMT_DOUBLE:
    case VMT_LONG:
        sp -= 8;
        std::memcpy(sp, operand, 8);
        VM_SetTags(s, sp, 8, VMTAG_RAW);
        return sp;
    case VMT_INT:
    case VMT_BOOL:
    case VMT_FLOAT:
        // A float operand is 4 bytes and so is its item.
        sp -= 4;
        std::memcpy(sp, operand, 4);
        *s->Tag(sp) = VMTAG_RAW;
        return sp;
    case VMT_EMPTY:
        sp -= 4;
        VM_StoreRaw(s, sp, VM_Imm16(word));
        return sp;
    case VMT_STRING:
    case VMT_DEBUG_STRING:
    {
        int32_t index = VM_Load<int32_t>(operand);
        const char* text = type == VMT_STRING ? CodeStrings_Get(index) : RuntimeHost()->DebuggerString(index);
        if (!text)
        {
            VM_Error(s, "Push :: Execution Error - no string with index %d", index);
            return sp;
        }
        sp -= 4;
        VM_StoreString(s, sp, VM_NewString(s, text));
        return sp;
    }
    case VMT_VARIABLE:
    {
        uint32_t reference = VM_Load<uint32_t>(operand);
        if ((reference & (DIRECT_REFERENCE | VARREF_INSTANCE_BIAS)) == DIRECT_REFERENCE)
        {
            // A string of self, other, the locals or the globals is copied straight
            // onto the stack (numbers took the lean path).
            if (CVariableList* list = VM_DirectList(s, VM_Imm16(word), int32_t(reference & VARREF_ID_MASK)))
            {
                VMValue* value = list->Find(int32_t(reference & VARREF_ID_MASK));
                if (value && VMValue_Kind(value) != VALUE_ARRAY)
                {
                    VMValue copy{};
                    VMValue_Copy(&copy, value);
                    sp -= sizeof(VMValue);
                    VM_StoreValue(s, sp, copy);
                    return sp;
                }
            }
        }
        Reference r;
        if (!ReadReference(s, sp, word, reference, r, "Push")) return sp;
        sp += r.size;
        VMValue value{};
        bool ok = ReadVariable(s, r, &value);
        return PushRead(s, sp, r, ok, value);
    }
    default:
        return sp;
    }
}

} // namespace

bool VM_ReadBuiltinVariable(int32_t id, VMExecState* s, VMValue* value)
{
    // What the general path does for these references: the built-in variable of self
    // (a globalvar declaration never names a built-in variable).
    *value = VMValue{};
    ArrayIndexError.set = false;
    return BuiltinVariable_Get(s->self, id, ARRAY_INDEX_NONE, value);
}

uint8_t* VM_PushBuiltinRead(uint32_t word, uint8_t* sp, int32_t id, VMExecState* s, bool ok, VMValue& value)
{
    Reference r{id, ARRAY_INDEX_NONE, VM_Imm16(word), 0};
    return PushRead(s, sp, r, ok, value);
}

uint8_t* VM_PushBuiltinVariable(uint32_t word, uint8_t* sp, const uint8_t*, int32_t id, VMExecState* s)
{
    VMValue value;
    bool ok = VM_ReadBuiltinVariable(id, s, &value);
    return VM_PushBuiltinRead(word, sp, id, s, ok, value);
}

namespace
{
// The end of a push.v: a failed read is reported, and the value is pushed either way.
uint8_t* PushRead(VMExecState* s, uint8_t* sp, const Reference& r, bool ok, VMValue& value)
{
    if (!ok && r.selector != SELECTOR_NOONE)
    {
        const char* name = Code_Variable_GetName(r.id);
        if (ArrayIndexError.set)
            VM_Error(s,
                     "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                     ArrayIndexError.row, ArrayIndexError.column, ArrayIndexError.rowCount,
                     ArrayIndexError.rowLength, r.selector, name, r.id, r.index);
        else if (r.selector >= 0 || r.selector == SELECTOR_ALL)
            VM_Error(s, "Unable to find any instance for object index '%d'", r.selector);
        else
            VM_Error(s, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.selector, name, r.id,
                     r.index);
    }
    sp -= sizeof(VMValue);
    VM_StoreValue(s, sp, value);
    return sp;
}

} // namespace

// The lean path of the commonest pushes (small constants, numbers held in plain
// variables); everything else goes the general way, kept apart so that this stays a
// small function.
uint8_t* Push(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s)
{
    if (uint8_t* lean = VM_LeanPush(word, sp, operand, s, s)) return lean;
    return PushGeneral(word, sp, operand, s);
}

namespace
{
// What a failed store reports (the same for every path that stores).
void ReportStore(VMExecState* s, int32_t selector, int32_t id, bool invalid, bool stored)
{
    if (invalid)
        VM_Error(s, "Pop :: Execution Error - Variable references invalid object (%d).%s", selector,
                 Code_Variable_GetName(id));
    else if (ArrayIndexError.set)
        VM_Error(s, "Pop :: Execution Error - Variable index out of range %s", Code_Variable_GetName(id));
    else if (!stored)
        VM_Error(s, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                 Code_Variable_GetName(id));
}

__attribute__((noinline)) uint8_t* PopGeneral(uint32_t word, uint8_t* sp, const uint8_t* operand,
                                              VMExecState* s)
{
    int t1 = VM_Type1(word);
    int t2 = VM_Type2(word);
    if (t1 == VMT_EMPTY)
    {
        // A stack rearrangement: the top n bytes move below the m bytes under them,
        // then k bytes are dropped. Cell tags move with their bytes.
        int n = VM_StackItemSize(t2);
        int m = int(int8_t(word & 0xff)) * 4;
        int k = int(int8_t((word >> 8) & 0xff)) * 4;
        // The moved pieces and the dropped bytes must hold whole values: a value cut in
        // two could never be released.
        auto inValue = [s](const uint8_t* p) { return *s->Tag(p) == VMTAG_VALUE_REST; };
        if (m < 0 || !VM_CanPop(s, sp, size_t(n + m)) || (k > 0 && !VM_CanPop(s, sp, size_t(k))) ||
            -k > VM_STACK_RESERVE / 2 || inValue(sp + n) || inValue(sp + n + m) || (k > 0 && inValue(sp + k)))
        {
            VM_Error(s, "Pop :: Execution Error - Instruction malformed");
            return sp;
        }
        uint8_t saved[16];
        uint8_t savedTags[4];
        std::memcpy(saved, sp, size_t(n));
        std::memcpy(savedTags, s->Tag(sp), size_t(n / 4));
        std::memmove(sp, sp + n, size_t(m));
        std::memmove(s->Tag(sp), s->Tag(sp + n), size_t(m / 4));
        std::memcpy(sp + m, saved, size_t(n));
        std::memcpy(s->Tag(sp + m), savedTags, size_t(n / 4));
        if (k > 0)
            VM_ReleaseRegion(s, sp, sp + k);
        else if (k < 0)
            VM_SetTags(s, sp + k, size_t(-k), VMTAG_RAW);
        return sp + k;
    }
    if (t1 != VMT_VARIABLE && t1 != VMT_INT)
    {
        VM_Error(s, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    uint32_t reference = VM_Load<uint32_t>(operand);
    int valueSize = VM_StackItemSize(t2);
    if (t2 == VMT_FLOAT || valueSize == 0)
    {
        VM_Error(s, "Pop :: Execution Engine");
        return sp;
    }
    // pop.v: reference items on top, the value below; pop.i: the value on top.
    uint8_t* referenceAt = t1 == VMT_VARIABLE ? sp : sp + valueSize;
    uint8_t* valueAt = sp;
    Reference r;
    if (!ReadReference(s, referenceAt, word, reference, r, "Pop")) return sp;
    if (t1 == VMT_VARIABLE) valueAt = sp + r.size;
    if (!VM_CanPop(s, valueAt, size_t(valueSize)))
    {
        VM_Error(s, "Pop :: Execution Error - stack underflow");
        return sp;
    }
    if (t2 <= VMT_BOOL && VM_ValueReadAsNumber(s, valueAt, size_t(valueSize))) return sp;
    VMValue value{};
    switch (t2)
    {
    case VMT_DOUBLE:
        VMValue_SetReal(&value, VM_Load<double>(valueAt));
        break;
    case VMT_INT:
        VMValue_SetReal(&value, double(VM_Load<int32_t>(valueAt)));
        break;
    case VMT_LONG:
        VMValue_SetReal(&value, double(VM_Load<int64_t>(valueAt)));
        break;
    case VMT_BOOL:
        VMValue_SetReal(&value, VM_Load<int32_t>(valueAt) != 0 ? 1.0 : 0.0);
        break;
    case VMT_STRING:
        if (!VM_IsString(s, valueAt))
        {
            VM_Error(s, "Pop :: Execution Error - the stack holds no string here");
            return sp;
        }
        value.kind = VALUE_STRING;
        value.str = s->strings.Take(VM_Load<uint32_t>(valueAt));
        *s->Tag(valueAt) = VMTAG_RAW;
        break;
    case VMT_VARIABLE:
        if (!VM_IsValue(s, valueAt))
        {
            VM_Error(s, "Pop :: Execution Error - the stack holds no value here");
            return sp;
        }
        value = VM_TakeValue(s, valueAt);
        break;
    default:
        break;
    }
    sp += r.size + valueSize;
    if ((reference & (DIRECT_REFERENCE | VARREF_INSTANCE_BIAS)) == DIRECT_REFERENCE &&
        VMValue_Kind(&value) != VALUE_ARRAY)
    {
        // A whole value into a user variable that holds no array: the value moves in.
        if (CVariableList* list = VM_DirectList(s, r.selector, r.id))
        {
            VMValue* slot = list->FindOrAdd(r.id);
            if (VMValue_Kind(slot) != VALUE_ARRAY)
            {
                if (VMValue_Kind(slot) == VALUE_STRING) VMValue_Free(slot);
                *slot = value;
                return sp;
            }
        }
    }
    bool invalid;
    bool stored = WriteVariable(s, r, &value, &invalid);
    ReportStore(s, r.selector, r.id, invalid, stored);
    VMValue_Free(&value);
    return sp;
}

// pop.v.v of a real into a built-in variable of self that has a setter, named by the
// instruction: PopGeneral's store without its decoding, its checks made in the same order,
// and what the setter refuses reported as it reports it; null for every other case.
uint8_t* PopBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s)
{
    if (VM_Type1(word) != VMT_VARIABLE || VM_Type2(word) != VMT_VARIABLE) return nullptr;
    uint32_t reference = VM_Load<uint32_t>(operand);
    if ((reference & (DIRECT_REFERENCE | VARREF_INSTANCE_BIAS)) != DIRECT_REFERENCE) return nullptr;
    int32_t id = int32_t(reference & VARREF_ID_MASK);
    int32_t selector = VM_Imm16(word);
    if (id >= BuiltinVariableTable.count || id > BUILTIN_VARIABLE_LAST_ID || !s->self) return nullptr;
    if (selector != SELECTOR_SELF && (selector != SELECTOR_UNSPECIFIED || Variable_IsGlobalVar(id)))
        return nullptr;
    const BuiltinVariable& row = BuiltinVariableTable.rows[id];
    if (!row.canSet || !row.setter || !VM_CanPop(s, sp, 16) || !VM_IsValue(s, sp) ||
        VM_Load<uint32_t>(sp + offsetof(VMValue, kind)) != VALUE_REAL)
        return nullptr;
    VMValue value = VM_TakeValue(s, sp);
    ArrayIndexError.set = false;
    bool stored = row.setter(s->self, ARRAY_INDEX_NONE, &value);
    ReportStore(s, selector, id, false, stored);
    VMValue_Free(&value);
    return sp + 16;
}

} // namespace

// The lean path of the commonest stores; the rest goes the general way.
uint8_t* Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s)
{
    if (uint8_t* lean = VM_LeanPop(word, sp, operand, s, s)) return lean;
    if (uint8_t* lean = PopBuiltin(word, sp, operand, s)) return lean;
    return PopGeneral(word, sp, operand, s);
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    if (((word >> 16) & 0xff) > VMT_STRING) return sp;
    int type = VM_Type1(word);
    int count = int(VM_Imm16(word)) + 1;
    if (count <= 0) return sp;
    int size = VM_StackItemSize(type);
    if (type == VMT_VARIABLE || type == VMT_STRING)
    {
        if (!(type == VMT_VARIABLE ? VM_IsValue(s, sp) : VM_IsString(s, sp)) ||
            !VM_CanPop(s, sp, size_t(size)))
        {
            VM_Error(s, "DoDup :: Execution Error - nothing to duplicate");
            return sp;
        }
        sp = VM_EnsureStack(s, sp, size_t(count) * size_t(size));
        for (int i = 0; i < count; ++i)
        {
            uint8_t* source = sp;
            sp -= size;
            if (type == VMT_VARIABLE)
            {
                VMValue original = VM_LoadValue(source);
                VMValue copy{};
                VMValue_Copy(&copy, &original);
                VM_StoreValue(s, sp, copy);
            }
            else
                VM_StoreString(s, sp, VM_NewString(s, s->strings.Get(VM_Load<uint32_t>(source))));
        }
        return sp;
    }
    size_t bytes = size_t(count) * size_t(size);
    if (!VM_CanPop(s, sp, bytes))
    {
        VM_Error(s, "DoDup :: Execution Error - nothing to duplicate");
        return sp;
    }
    sp = VM_EnsureStack(s, sp, bytes);
    // Copies of numbers are numbers: a copied value or string cell owns nothing.
    std::memcpy(sp - bytes, sp, bytes);
    sp -= bytes;
    VM_SetTags(s, sp, bytes, VMTAG_RAW);
    return sp;
}

uint8_t* DoPopz(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s)
{
    if (word >= VM_BREAK_WORD_MIN) return DoBreak(word, sp, operand, s);
    int type = VM_Type1(word);
    int size = VM_StackItemSize(type);
    if (size == 0) return sp;
    if (!VM_CanPop(s, sp, size_t(size)))
    {
        VM_Error(s, "DoPopz :: Execution Error - stack underflow");
        return sp;
    }
    if (type == VMT_VARIABLE || type == VMT_STRING)
    {
        if (!(type == VMT_VARIABLE ? VM_IsValue(s, sp) : VM_IsString(s, sp)))
        {
            VM_Error(s, "DoPopz :: Execution Error - the stack holds no %s here",
                     type == VMT_VARIABLE ? "value" : "string");
            return sp;
        }
        VM_ReleaseRegion(s, sp, sp + size);
    }
    else if (VM_ValueReadAsNumber(s, sp, size_t(size)))
        return sp;
    return sp + size;
}
