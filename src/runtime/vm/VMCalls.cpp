// Script, built-in and extension calls, returns and exits (call, ret, exit).
#include "runtime/vm/VMInternal.h"

#include "base/Console.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/Profiler.h"
#include "runtime/Code.h"
#include "runtime/vm/VMFrames.h"
#include "runtime/vm/VMHandlers.h"
#include "runtime/vm/VMLocals.h"
#include "runtime/vm/VMStack.h"

// Carries out call, ret and exit for the dispatch loop. A call is checked in full first; then a
// built-in or extension routine runs to its end inside the handler, while a script only gets a
// frame opened for it, and its instructions follow from the run state. Ret and exit close that
// frame again, or at depth 0 end the whole run by moving pc to the end of the code. The handlers
// take the stack pointer and return the new one, and share the run state s, where an error also
// ends the run.
VMValue VM_ArgumentSlots[MAX_CALL_ARGUMENTS];
int VM_ArgumentCount = 0;
int VM_ArgumentTop = 0;

uint8_t* VM_LeaveCall(VMExecState* s, uint8_t* sp, const VMValue* value)
{
    return VM_CloseFrame(s, sp, value);
}

namespace
{
// A value of the item at sp of type t (moved off the stack); false when it is no such item.
bool TakeItemAsValue(VMExecState* s, uint8_t* sp, int t, VMValue* out, int* size)
{
    *out = VMValue{};
    *size = VM_StackItemSize(t);
    // Size and cell checks come before any read, so a refused item stays on the stack untouched.
    if (!VM_CanPop(s, sp, size_t(*size))) return false;
    // A numeric item may not overlap a value's cells: they would be read as a number and whatever
    // the value owns would be lost.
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
        // A double holds integers exactly only up to 2^53, so 9007199254740993 comes back as
        // 9007199254740992.
        VMValue_SetReal(out, double(VM_Load<int64_t>(sp)));
        return true;
    case VMT_STRING:
        if (!VM_IsString(s, sp)) return false;
        out->kind = VALUE_STRING;
        // Ownership of the string passes to out and the handle is freed, so the cell must lose its
        // string tag as well.
        out->str = s->strings.Take(VM_Load<uint32_t>(sp));
        *s->Tag(sp) = VMTAG_RAW;
        return true;
    case VMT_VARIABLE:
        if (!VM_IsValue(s, sp)) return false;
        *out = VM_TakeValue(s, sp);
        return true;
    // Any other type pops nothing and yields a default value.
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
    // The sign test comes first, as a negative n turned into size_t would be a huge count.
    if (n < 0 || !VM_CanPop(s, sp, size_t(n) * sizeof(VMValue)))
    {
        VM_Error(s, "DoCall :: Execution Error - stack underflow (%d arguments)", n);
        return sp;
    }
    // All arguments are checked before one is moved or freed, so the code below can treat each
    // 16-byte item as a value.
    for (int i = 0; i < n; ++i)
    {
        if (!VM_IsValue(s, sp + i * 16))
        {
            VM_Error(s, "DoCall :: Execution Error - argument %d is not a value", i);
            return sp;
        }
    }
    // The result takes the place of the last argument. With n = 3 it lands at sp + 32; with n = 0
    // at sp - 16, which pushes a new item.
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
        VM_Error(s, "DoCall :: Execution Error - %s takes %d arguments, %d given",
                 BuiltinTable.items[index].name, BuiltinTable.items[index].argc, n);
        return sp;
    }
    if (builtin || index >= FIRST_EXTENSION_INDEX)
    {
        // Routines take an array of values: move the arguments to an 8-byte boundary.
        uint8_t* args = sp;
        // A 4-byte item under the arguments can leave sp at 4 modulo 8. They then slide down 4
        // bytes, say from 0x1004 to 0x1000; source and target overlap, hence memmove.
        if (reinterpret_cast<uintptr_t>(sp) & 7)
        {
            args = sp - 4;
            std::memmove(args, sp, size_t(n) * 16);
        }
        VMValue* values = reinterpret_cast<VMValue*>(args);
        // Kept off the stack, because top overlaps the last argument, which must be freed before
        // the result is stored.
        VMValue result{};
        if (builtin)
        {
            const BuiltinFunction* function = &BuiltinTable.items[index];
            CurrentBuiltin = function;
            if (VM_CallTrace) DebugConsole->Output("func call = %s\n", function->name);
            if (g_ProfilerActive) CProfiler::Push(ProfileKind_Builtin, uint32_t(index));
            function->routine(&result, s->self, s->other, n, values);
            if (g_ProfilerActive) CProfiler::Pop();
        }
        else
            RuntimeHost()->CallExtension(index - FIRST_EXTENSION_INDEX, n, values, &result);
        for (int i = 0; i < n; ++i)
            VMValue_Free(values + i);
        // The tags go back to raw only after the values are freed, and before the result is
        // written over these cells.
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
    // A script without byte code opens no frame: its arguments are released and the call gives a
    // default value.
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
    // Checked before the frame opens, so the arguments are still in place on the stack when the
    // run ends.
    if (s->depth >= VM_MAX_CALL_DEPTH)
    {
        StackOverflow(s);
        return sp;
    }
    return VM_EnterScript(s, sp, n, script, scriptName);
}

uint8_t* VM_EnterScript(VMExecState* s, uint8_t* sp, int n, const CCode* script, const char* scriptName)
{
    return VM_OpenFrame(s, sp, n, script, scriptName);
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
    // The returned item is popped before the frame is closed; its value now lives in the local
    // copy.
    sp += size;
    if (s->depth == 0)
    {
        // Frees a value left from before, which the plain assignment would leak.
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
    // Inside a script, exit leaves that script alone and passes null, as there is no value to
    // return.
    if (s->depth > 0) return VM_LeaveCall(s, sp, nullptr);
    s->exited = true;
    s->pc = s->codeLength;
    return sp;
}
