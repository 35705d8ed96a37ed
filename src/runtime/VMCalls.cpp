// Script, built-in and extension calls, returns and exits (call, ret, exit).
#include "runtime/VMInternal.h"

#include "base/Console.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Code.h"
#include "runtime/VMHandlers.h"
#include "runtime/VMLocals.h"
#include "runtime/VMStack.h"

VMValue VM_ArgumentSlots[MAX_CALL_ARGUMENTS];
int VM_ArgumentCount = 0;
int VM_ArgumentTop = 0;

namespace
{
// Copies n values (at most the 16 argument slots): calls pass few arguments, and a loop
// of 16-byte moves beats a call to memcpy for them.
[[gnu::always_inline]] inline void CopyValues(void* to, const void* from, int n)
{
    auto* d = static_cast<uint8_t*>(to);
    auto* f = static_cast<const uint8_t*>(from);
    for (int i = 0; i < n; ++i)
    {
        uint64_t low, high;
        std::memcpy(&low, f + i * 16, 8);
        std::memcpy(&high, f + i * 16 + 8, 8);
        std::memcpy(d + i * 16, &low, 8);
        std::memcpy(d + i * 16 + 8, &high, 8);
    }
}
} // namespace

// Leaves the innermost script call; value (or real 0) becomes the call's result.
uint8_t* VM_LeaveCall(VMExecState* s, uint8_t* sp, const VMValue* value)
{
    VMCallFrame& f = s->frames[size_t(s->depth - 1)];
    uint8_t* frame = s->framePointer;
    // Whatever the callee left (a with-frame, a switch value) is released.
    if (sp < frame) VM_ReleaseRegion(s, sp, frame);
    s->withTop = f.savedWithTop;
    s->self = f.self;
    s->other = f.other;
    s->pc = f.savedPc;
    s->codeBuffer = f.codeBuffer;
    s->code = f.codeBuffer ? f.codeBuffer->m_data : nullptr;
    s->codeLength = f.codeBuffer ? int32_t(f.codeBuffer->m_size) : 0;
    s->debugBuffer = f.debugBuffer;
    s->sourceText = f.sourceText;
    s->name = f.name;
    s->framePointer = s->StackEnd() - f.savedFrameOffset;
    // Most calls leave no locals behind.
    if (s->locals && s->locals->Count() > 0) s->locals->Clear();
    VM_ReleaseLocals();
    s->locals = f.locals;
    VM_ArgumentCount = f.savedArgCount;
    // The callee's slots go (only those below the mark can hold anything); the caller's
    // come back, and the slots above them are empty again.
    int argTop = VM_ArgumentTop, savedTop = f.savedArgTop;
    for (int i = 0; i < argTop; ++i)
        if (VMValue_Kind(&VM_ArgumentSlots[i]) == VALUE_STRING ||
            VMValue_Kind(&VM_ArgumentSlots[i]) == VALUE_ARRAY)
            VMValue_Free(&VM_ArgumentSlots[i]);
    CopyValues(VM_ArgumentSlots, f.savedArgs, savedTop);
    if (argTop > savedTop)
        std::memset(static_cast<void*>(VM_ArgumentSlots + savedTop), 0,
                    size_t(argTop - savedTop) * sizeof(VMValue));
    VM_ArgumentTop = savedTop;
    --s->depth;
    uint8_t* top = frame + VM_CALL_FRAME_SIZE - sizeof(VMValue);
    VM_SetTags(s, frame, VM_CALL_FRAME_SIZE - sizeof(VMValue), VMTAG_RAW);
    VM_StoreValue(s, top, value ? *value : VMValue{});
    return top;
}

namespace
{
// A value of the item at sp of type t (moved off the stack); false when it is no such item.
bool TakeItemAsValue(VMExecState* s, uint8_t* sp, int t, VMValue* out, int* size)
{
    *out = VMValue{};
    *size = VM_StackItemSize(t);
    if (!VM_CanPop(s, sp, size_t(*size))) return false;
    if (t <= VMT_BOOL && VM_HoldsValueCell(s, sp, size_t(*size))) return false;
    switch (t)
    {
    case VMT_DOUBLE:
        VMValue_SetReal(out, VM_Load<double>(sp));
        return true;
    case VMT_FLOAT:
        VMValue_SetReal(out, double(VM_Load<float>(sp)));
        return true;
    case VMT_INT:
    case VMT_BOOL:
        VMValue_SetReal(out, double(VM_Load<int32_t>(sp)));
        return true;
    case VMT_LONG:
        VMValue_SetReal(out, double(VM_Load<int64_t>(sp)));
        return true;
    case VMT_STRING:
        if (!VM_IsString(s, sp)) return false;
        out->kind = VALUE_STRING;
        out->str = s->strings.Take(VM_Load<uint32_t>(sp));
        *s->Tag(sp) = VMTAG_RAW;
        return true;
    case VMT_VARIABLE:
        if (!VM_IsValue(s, sp)) return false;
        *out = VM_TakeValue(s, sp);
        return true;
    default:
        *size = 0;
        return true;
    }
}
} // namespace

// The run ends as if it had finished, after the message the host stack overflow shows.
static void StackOverflow(VMExecState* s)
{
    ShowMessageBoxWithCaption(s->name ? s->name : "", "Stack overflow...");
    VM_EndRun(s);
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* s)
{
    if (VM_Type1(word) != VMT_INT)
    {
        VM_Error(s, "DoCall :: Execution Engine type error");
        return sp;
    }
    int n = VM_Imm16(word);
    int32_t index = VM_Load<int32_t>(operand);
    if (n < 0 || !VM_CanPop(s, sp, size_t(n) * sizeof(VMValue)))
    {
        VM_Error(s, "DoCall :: Execution Error - stack underflow (%d arguments)", n);
        return sp;
    }
    for (int i = 0; i < n; ++i)
    {
        if (!VM_IsValue(s, sp + i * 16))
        {
            VM_Error(s, "DoCall :: Execution Error - argument %d is not a value", i);
            return sp;
        }
    }
    uint8_t* top = sp + n * 16 - 16;
    bool builtin = index >= 0 && index < FIRST_SCRIPT_INDEX;
    if (builtin && (index >= BuiltinTable.count || !BuiltinTable.items[index].routine))
    {
        VM_Error(s, "DoCall :: Execution Error - function index %d is not a built-in function", index);
        return sp;
    }
    // Routines read as many values as they were registered with: byte code that passes
    // fewer would have them read the stack above the arguments.
    if (builtin && BuiltinTable.items[index].argc != BUILTIN_ARGC_ANY && n < BuiltinTable.items[index].argc)
    {
        VM_Error(s, "DoCall :: Execution Error - %s takes %d arguments, %d given", BuiltinTable.items[index].name,
                 BuiltinTable.items[index].argc, n);
        return sp;
    }
    if (builtin || index >= FIRST_EXTENSION_INDEX)
    {
        // Routines take an array of values: move the arguments to an 8-byte boundary.
        uint8_t* args = sp;
        if (reinterpret_cast<uintptr_t>(sp) & 7)
        {
            args = sp - 4;
            std::memmove(args, sp, size_t(n) * 16);
        }
        VMValue* values = reinterpret_cast<VMValue*>(args);
        VMValue result{};
        if (builtin)
        {
            const BuiltinFunction* function = &BuiltinTable.items[index];
            CurrentBuiltin = function;
            if (VM_CallTrace) DebugConsole->Output("func call = %s\n", function->name);
            function->routine(&result, s->self, s->other, n, values);
        }
        else
            RuntimeHost()->CallExtension(index - FIRST_EXTENSION_INDEX, n, values, &result);
        for (int i = 0; i < n; ++i)
            VMValue_Free(values + i);
        VM_SetTags(s, sp, size_t(n) * 16, VMTAG_RAW);
        VM_StoreValue(s, top, result);
        return top;
    }
    if (index < 0)
    {
        VM_Error(s, "DoCall :: Execution Error - function index %d is not a function", index);
        return sp;
    }
    const char* scriptName = nullptr;
    CCode* script = RuntimeHost()->ScriptCode(index - FIRST_SCRIPT_INDEX, &scriptName);
    if (!script)
    {
        VM_Error(s, "call to non-existent script\n");
        return sp;
    }
    if (!script->m_byteCode)
    {
        VM_ReleaseRegion(s, sp, sp + n * 16);
        VM_StoreValue(s, top, VMValue{});
        return top;
    }
    if (n > MAX_CALL_ARGUMENTS)
    {
        VM_Error(s, "DoCall :: Execution Error - script %s called with %d arguments, at most %d are allowed",
                 scriptName ? scriptName : "<undefined>", n, MAX_CALL_ARGUMENTS);
        return sp;
    }
    if (s->depth >= VM_MAX_CALL_DEPTH)
    {
        StackOverflow(s);
        return sp;
    }
    if (VM_CallTrace) DebugConsole->Output("script call = %s\n", scriptName ? scriptName : "");
    // Frame records are kept for reuse; frames[depth] is the one this call fills.
    if (s->frames.size() <= size_t(s->depth)) s->frames.emplace_back();
    VMCallFrame& f = s->frames[size_t(s->depth)];
    f.savedPc = s->pc;
    f.savedArgCount = VM_ArgumentCount;
    f.savedFrameOffset = int32_t(s->StackEnd() - s->framePointer);
    f.savedWithTop = s->withTop;
    f.self = s->self;
    f.other = s->other;
    f.codeBuffer = s->codeBuffer;
    f.debugBuffer = s->debugBuffer;
    f.sourceText = s->sourceText;
    f.name = s->name;
    f.locals = s->locals;
    // Only the slots below the mark can hold anything.
    int argTop = VM_ArgumentTop;
    f.savedArgTop = argTop;
    CopyValues(f.savedArgs, VM_ArgumentSlots, argTop);
    // The arguments move into the slots (the frame's tags below mark their cells as no
    // longer owning them); the other slots are empty, all bytes zero.
    static_assert(VALUE_REAL == 0 && VM_CALL_FRAME_SIZE >= MAX_CALL_ARGUMENTS * 16);
    if (argTop > n)
        std::memset(static_cast<void*>(VM_ArgumentSlots + n), 0, size_t(argTop - n) * sizeof(VMValue));
    CopyValues(VM_ArgumentSlots, sp, n);
    VM_ArgumentTop = n;
    uint8_t* frame = sp + n * 16 - VM_CALL_FRAME_SIZE;
    VM_SetTags(s, frame, VM_CALL_FRAME_SIZE, VMTAG_FRAME);
    s->pc = 0;
    s->codeBuffer = script->m_byteCode;
    s->code = script->m_byteCode->m_data;
    s->codeLength = int32_t(script->m_byteCode->m_size);
    s->debugBuffer = script->m_debugInfo;
    s->sourceText = script->m_text;
    s->name = script->m_name ? script->m_name : scriptName;
    s->framePointer = frame;
    VM_ArgumentCount = n;
    s->locals = VM_AcquireLocals();
    ++s->depth;
    return frame;
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    VMValue value;
    int size;
    if (!TakeItemAsValue(s, sp, VM_Type1(word), &value, &size))
    {
        VM_Error(s, "DoRet :: Execution Error - no %s item to return", VM_TypeSuffix(VM_Type1(word)));
        return sp;
    }
    sp += size;
    if (s->depth == 0)
    {
        VMValue_Free(&s->returnValue);
        s->returnValue = value;
        s->returned = true;
        s->pc = s->codeLength;
        return sp;
    }
    return VM_LeaveCall(s, sp, &value);
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    if (s->depth > 0) return VM_LeaveCall(s, sp, nullptr);
    s->exited = true;
    s->pc = s->codeLength;
    return sp;
}
