// Breakpoints, break words and the debugger's state: what the remote debugger link and
// single stepping change in a run.
#include "runtime/vm/VMInternal.h"

#include "runtime/vm/VMHandlers.h"
#include "runtime/vm/VMStack.h"

bool VM_CallTrace = false;
bool VM_DebuggerActive = false;
CVariableList* VM_SharedLocals = nullptr;

int VM_StepMode = -1;
const char* VM_StepSourceText = nullptr;
int VM_StepLine = -1;
int VM_StepDepth = 0;

bool VM_PendingStop = false;
bool VM_BreakWordsWritten = false;
int VM_InstructionCounter = 0;
int64_t VM_LastDebuggerPoll = 0;

namespace
{
constexpr int BREAKPOINT_SLOTS = 256;
constexpr int BREAKPOINTS_USED = 255;
struct Breakpoint
{
    uint32_t word;
    uint8_t* address;
};
Breakpoint Breakpoints[BREAKPOINT_SLOTS];

// Fetches the word at pc and runs its handler; false when the code ends badly.
inline bool Fetch(VMExecState* s, uint32_t* word, const uint8_t** operand)
{
    int32_t pc = s->pc;
    if (s->codeLength - pc < 4)
    {
        VM_Error(s, "Execution Error - instruction at %d runs past the end of the code (length %d)", pc,
                 s->codeLength);
        return false;
    }
    *word = VM_Load<uint32_t>(s->code + pc);
    s->instructionPc = pc;
    pc += 4;
    *operand = s->code + pc;
    uint8_t op = uint8_t(*word >> 24);
    // An unknown opcode byte would reach a handler by its low bits, which may read an
    // operand the word does not have.
    if (!VM_IsKnownOpcode(op))
    {
        VM_Error(s, "Execution Error - unknown instruction 0x%08x at %d", *word, s->instructionPc);
        return false;
    }
    if (op & OPCODE_HAS_OPERAND)
    {
        int size = VM_OperandSize(VM_Type1(*word));
        if (s->codeLength - pc < size)
        {
            VM_Error(s, "Execution Error - instruction at %d runs past the end of the code (length %d)",
                     s->instructionPc, s->codeLength);
            return false;
        }
        pc += size;
    }
    s->pc = pc;
    return true;
}

uint8_t* DispatchAt(VMExecState* s, uint8_t* sp)
{
    uint32_t word;
    const uint8_t* operand;
    if (!Fetch(s, &word, &operand)) return sp;
    VM_CurrentRun = s;
    s->sp = sp;
    sp = VMOpTable[(word >> 24) & OPCODE_SLOT_MASK](word, sp, operand, s);
    VM_CurrentRun = s;
    return sp;
}
} // namespace

// ---- breakpoints ----------------------------------------------------------------------

void VM_Init()
{
    for (Breakpoint& bp : Breakpoints)
        bp = Breakpoint{0, nullptr};
    VM_InstructionCounter = 0;
}

void VM_AddBreakpoint(uint8_t* address)
{
    if (!address) return;
    for (int i = 0; i < BREAKPOINTS_USED; ++i)
        if (Breakpoints[i].address == address) return;
    for (int i = 0; i < BREAKPOINTS_USED; ++i)
    {
        if (!Breakpoints[i].address)
        {
            Breakpoints[i].address = address;
            Breakpoints[i].word = VM_Load<uint32_t>(address);
            return;
        }
    }
}

void VM_RemoveBreakpoint(uint8_t* address)
{
    for (Breakpoint& bp : Breakpoints)
        if (bp.address == address && address) bp = Breakpoint{0, nullptr};
}

void VM_RemoveBreakpointsIn(const uint8_t* begin, uint32_t size)
{
    for (Breakpoint& bp : Breakpoints)
        if (bp.address && bp.address >= begin && bp.address < begin + size) bp = Breakpoint{0, nullptr};
}

void VM_SetCodeWordWatch(bool watch)
{
    VM_BreakWordsWritten = watch;
}

void VM_ArmBreakpoints()
{
    for (const Breakpoint& bp : Breakpoints)
        if (bp.address)
        {
            VM_BreakWordsWritten = true;
            std::memcpy(bp.address, &VM_BREAKPOINT_WORD, 4);
        }
}

void VM_DisarmBreakpoints()
{
    for (const Breakpoint& bp : Breakpoints)
        if (bp.address) std::memcpy(bp.address, &bp.word, 4);
}

// ---- break words ----------------------------------------------------------------------

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    int32_t kind = VM_Imm16(word);
    if (kind == -1)
    {
        if (!VM_CanPop(s, sp, 4))
        {
            VM_Error(s, "Execution Error - stack underflow at an array-index check");
            return sp;
        }
        int32_t index = VM_Load<int32_t>(sp);
        if (index < 0)
            VM_Error(s, "Array index must be +'ve");
        else if (index > ARRAY_ROW_STRIDE - 1)
            VM_Error(s, "Array index must be < %d", ARRAY_ROW_STRIDE);
        return sp;
    }
    if (kind != 0) return sp;
    s->pc = s->instructionPc;
    VM_DisarmBreakpoints();
    CRuntimeHost* host = RuntimeHost();
    if (VM_DebuggerActive && host->DebuggerRunning()) host->DebuggerBreakLoop();
    // A break word that is part of the code itself (not one we armed) is still there once
    // the armed ones are taken out: it is passed over, never dispatched again in place.
    if (VM_Load<uint32_t>(s->code + s->pc) == word)
    {
        s->pc += 4;
        VM_ArmBreakpoints();
        return sp;
    }
    sp = DispatchAt(s, sp);
    VM_ArmBreakpoints();
    return sp;
}
