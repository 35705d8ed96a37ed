// The run: its state and stack, errors, branches, the dispatch table and the checked loop
// that runs any code (and hands verified code to the fast loop, VMFastLoop.cpp).
#include "runtime/vm/VMInternal.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runtime/RuntimeError.h"
#include "runtime/vm/VMHandlers.h"
#include "runtime/vm/VMLocals.h"
#include "runtime/vm/VMStack.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

VMExecState* VM_CurrentRun = nullptr;
uint32_t VM_BranchCounter = 0;

namespace
{
// Run states by nesting level, kept so that event code reuses its stack.
std::vector<std::unique_ptr<VMExecState>> StatePool;
int RunNesting = 0;

VMExecState* AcquireState()
{
    if (size_t(RunNesting) >= StatePool.size()) StatePool.push_back(std::make_unique<VMExecState>());
    VMExecState* s = StatePool[size_t(RunNesting++)].get();
    if (!s->stackBase)
    {
        s->stackSize = VM_STACK_BLOCK;
        s->stackBase = static_cast<uint8_t*>(MEM_ALLOC(VM_STACK_BLOCK));
        s->tags = static_cast<uint8_t*>(MEM_ALLOC(VM_STACK_BLOCK / 4));
    }
    return s;
}
} // namespace

// Grows the stack by one block; items keep their distance from the end.
uint8_t* VM_GrowStack(VMExecState* s, uint8_t* sp, size_t atLeast)
{
    // Whole blocks, at least as many as the stack has: deep recursion then copies the
    // stack a logarithmic number of times instead of once per block.
    int32_t grow = s->stackSize > VM_STACK_BLOCK ? s->stackSize : VM_STACK_BLOCK;
    while (size_t(grow) < atLeast)
        grow += VM_STACK_BLOCK;
    int32_t newSize = s->stackSize + grow;
    uint8_t* base = static_cast<uint8_t*>(MEM_ALLOC(size_t(newSize)));
    uint8_t* tags = static_cast<uint8_t*>(MEM_ALLOC(size_t(newSize) / 4));
    std::memcpy(base + grow, s->stackBase, size_t(s->stackSize));
    std::memcpy(tags + grow / 4, s->tags, size_t(s->stackSize) / 4);
    ptrdiff_t shift = (base + grow) - s->stackBase;
    MEM_FREE(s->stackBase);
    MEM_FREE(s->tags);
    s->stackBase = base;
    s->tags = tags;
    s->stackSize = newSize;
    s->framePointer += shift;
    return sp + shift;
}

VMExecState::~VMExecState()
{
    MEM_FREE(stackBase);
    MEM_FREE(tags);
    VMValue_Free(&returnValue);
}

uint8_t* VM_EnsureStack(VMExecState* s, uint8_t* sp, size_t bytes)
{
    size_t free = size_t(sp - s->stackBase);
    if (free >= bytes + VM_STACK_RESERVE) return sp;
    return VM_GrowStack(s, sp, bytes + VM_STACK_RESERVE - free);
}

// ---- errors -------------------------------------------------------------------------

void VM_EndRun(VMExecState* s)
{
    if (!s) return;
    s->aborted = true;
    s->pc = s->codeLength;
}

void VM_Error(VMExecState* s, const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    VM_FatalError("%s", text);
    // Still here: the error did not end the process (debugger evaluation, tests).
    VM_EndRun(s);
}

// ---- branches -------------------------------------------------------------------------

static void CountBranch()
{
    if ((++VM_BranchCounter & 4095) == 0) RuntimeHost()->ProcessMessages();
}

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    CountBranch();
    VM_TakeBranch(word, s);
    return sp;
}

static uint8_t* ConditionalBranch(uint32_t word, uint8_t* sp, VMExecState* s, bool when)
{
    CountBranch();
    if (!VM_CanPop(s, sp, 4))
    {
        VM_Error(s, "Execution Error - stack underflow at a conditional branch");
        return sp;
    }
    if (VM_ValueReadAsNumber(s, sp, 4)) return sp;
    bool condition = VM_Load<int32_t>(sp) != 0;
    sp += 4;
    if (condition == when) VM_TakeBranch(word, s);
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return ConditionalBranch(word, sp, s, true);
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    return ConditionalBranch(word, sp, s, false);
}

// ---- dispatch -------------------------------------------------------------------------

// ORDER OP: slot = opcode & 0x1f.
const VMOpHandler VMOpTable[VM_HANDLER_SLOTS] = {
    Push,          // 0x00 push
    Pop,           // 0x01 pop
    DoDup,         // 0x02 dup
    DoConv,        // 0x03 conv
    DoMul,         // 0x04 mul
    DoDiv,         // 0x05 div
    DoRem,         // 0x06 rem
    DoMod,         // 0x07 mod
    DoAdd,         // 0x08 add
    DoSub,         // 0x09 sub
    DoAnd,         // 0x0a and
    DoOr,          // 0x0b or
    DoXor,         // 0x0c xor
    DoNeg,         // 0x0d neg
    DoNot,         // 0x0e not
    DoShl,         // 0x0f shl
    DoShr,         // 0x10 shr
    DoSet,         // 0x11 slt
    DoSet,         // 0x12 sle
    DoSet,         // 0x13 seq
    DoSet,         // 0x14 sne
    DoSet,         // 0x15 sge
    DoSet,         // 0x16 sgt
    DoBranch,      // 0x17 b
    DoBranchTrue,  // 0x18 bt
    DoBranchFalse, // 0x19 bf
    DoCall,        // 0x1a call
    DoPushEnv,     // 0x1b pushenv
    DoPopEnv,      // 0x1c popenv
    DoRet,         // 0x1d ret
    DoExit,        // 0x1e exit
    DoPopz,        // 0x1f popz, break
};

namespace
{
// One instruction of the checked loop at s->pc (the end of the code included); false when
// the run is over.
[[gnu::always_inline]] inline bool CheckedStep(VMExecState* s, uint8_t*& sp)
{
    int32_t pc = s->pc;
    int32_t length = s->codeLength;
    if (length - pc < 4) [[unlikely]]
    {
        if (pc < length)
        {
            VM_Error(s, "Execution Error - instruction at %d runs past the end of the code (length %d)", pc,
                     length);
            return true;
        }
        if (s->depth > 0 && !s->aborted)
        {
            sp = VM_LeaveCall(s, sp, nullptr);
            return true;
        }
        return false;
    }
    if (sp < s->stackBase + VM_STACK_RESERVE) [[unlikely]]
        sp = VM_GrowStack(s, sp, 0);
    bool stop = false;
    if (VM_DebuggerActive || VM_StepMode >= 0) [[unlikely]]
    {
        if (VM_DebuggerActive) VM_PollDebugger();
        if (VM_StepMode >= 0 && s->sourceText) VM_CheckSingleStep(s);
        stop = VM_PendingStop;
    }
    // The fetch (Fetch's checks, with pc and length at hand): one table read gives
    // both whether the opcode is known and how long the instruction is.
    const uint8_t* code = s->code;
    uint32_t word = VM_Load<uint32_t>(code + pc);
    const uint8_t* operand = code + pc + 4;
    s->instructionPc = pc;
    int32_t bytes = VM_InstructionBytes(word);
    if (bytes == 0) [[unlikely]]
    {
        VM_Error(s, "Execution Error - unknown instruction 0x%08x at %d", word, pc);
        return true;
    }
    if (length - pc < bytes) [[unlikely]]
    {
        VM_Error(s, "Execution Error - instruction at %d runs past the end of the code (length %d)", pc,
                 length);
        return true;
    }
    int32_t next = pc + bytes;
    s->pc = next;
    if (stop) [[unlikely]]
    {
        VM_PendingStop = false;
        VM_StepMode = -1;
        word = VM_STEP_BREAK_WORD;
        s->pc = pc + 4;
    }
    // Nested runs (a built-in running code) restore the current run when they end.
    sp = VMOpTable[(word >> 24) & OPCODE_SLOT_MASK](word, sp, operand, s);
    return true;
}
} // namespace

uint8_t* VM_StepChecked(VMExecState* s, uint8_t* sp)
{
    CheckedStep(s, sp);
    return sp;
}

void VM_Run(VMExecState* s, VMValue* result)
{
    int entryArgCount = VM_ArgumentCount;
    uint8_t* sp = s->sp;
    VM_CurrentRun = s;
    const VMBuffer* checkedUnit = nullptr; // the unit last found to need this loop
    for (;;)
    {
        if (s->regResume) [[unlikely]]
        {
            sp = VM_RunRegister(s, sp);
            checkedUnit = nullptr;
            continue;
        }
        if (s->codeBuffer != checkedUnit) [[unlikely]]
        {
            // A frame is taken at its start (pc 0) or at the head of a loop, never both.
            if (s->pc == 0 ? VM_RegisterReady(s, sp) : VM_RegisterReentry(s, sp))
            {
                sp = VM_RunRegister(s, sp);
                checkedUnit = nullptr;
                continue;
            }
            VMFastExit exit = VM_FAST_GO_ON;
            if (!VM_DebuggerActive && VM_StepMode < 0 && VM_VerifiedUnit(s))
                sp = VM_BreakWordsWritten ? VM_RunVerified<true>(s, sp, &exit)
                                          : VM_RunVerified<false>(s, sp, &exit);
            if (exit == VM_FAST_TO_REGISTERS)
            {
                // The fast loop found the frame ready: no second asking.
                sp = VM_RunRegister(s, sp);
                checkedUnit = nullptr;
                continue;
            }
            checkedUnit = exit == VM_FAST_ONCE ? nullptr : s->codeBuffer;
            if (s->regResume)
            {
                checkedUnit = nullptr;
                continue;
            }
        }
        if (!CheckedStep(s, sp)) break;
    }
    // After a fatal error that did not end the process, the open calls are unwound so
    // that argument slots and locals are as they were.
    while (s->depth > 0)
        sp = VM_LeaveCall(s, sp, nullptr);
    VM_RegisterEndRun(s, sp);
    s->sp = sp;
    VM_ArgumentCount = entryArgCount;
    if (!result || s->aborted || s->exited) return;
    if (s->returned)
    {
        *result = s->returnValue;
        s->returnValue = VMValue{};
        s->returned = false;
    }
    else if (sp <= s->StackEnd() - 32 && VM_IsValue(s, sp))
    {
        // Only a real expression result is handed out, never a with-frame or counter.
        *result = VM_TakeValue(s, sp);
        sp += 16;
        s->sp = sp;
    }
}

void VM_Execute(const char* name, CInstance* self, CInstance* other, const VMBuffer* code, VMValue* result,
                const VMBuffer* debugInfo, const char* sourceText)
{
    if (VM_CallTrace) DebugConsole->Output("script = %s\n", name ? name : "");
    if (RunNesting >= VM_MAX_NESTED_RUNS)
    {
        ShowMessageBoxWithCaption(name ? name : "", "Stack overflow...");
        return;
    }
    VMExecState* previous = VM_CurrentRun;
    VMExecState* s = AcquireState();
    s->self = self;
    s->other = other;
    s->codeBuffer = code;
    s->code = code ? code->m_data : nullptr;
    s->codeLength = code && code->m_data ? int32_t(code->m_size) : 0;
    s->debugBuffer = debugInfo;
    s->sourceText = sourceText;
    s->name = name;
    s->pc = 0;
    s->depth = 0;
    s->instructionPc = 0;
    s->framePointer = s->StackEnd() - VM_STACK_TOP_GAP;
    s->sp = s->framePointer;
    s->withTop = 0;
    s->exited = false;
    s->aborted = false;
    s->returned = false;
    s->returnValue = VMValue{};
    VM_CurrentRun = s;
    // Only the run about to start takes the shared list; runs it makes get their own.
    CVariableList* shared = VM_SharedLocals;
    VM_SharedLocals = nullptr;
    s->locals = shared ? shared : VM_AcquireLocals();
    VM_Run(s, result);
    // Whatever is left on the stack is released with the run.
    VM_ReleaseRegion(s, s->sp, s->StackEnd() - VM_STACK_TOP_GAP);
    // A real owns nothing (the commonest case: no value was returned).
    if (s->returnValue.kind != VALUE_REAL) VMValue_Free(&s->returnValue);
    s->strings.Clear();
    s->withTop = 0;
    if (!shared)
    {
        if (s->locals) s->locals->Clear();
        VM_ReleaseLocals();
    }
    s->locals = nullptr;
    --RunNesting;
    VM_CurrentRun = previous;
}

void VM_FreeStates()
{
    StatePool.clear();
    VM_FreeLocals();
}
