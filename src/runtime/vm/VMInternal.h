// What the virtual machine's own files share: the run loops (VMLoop.cpp, VMFastLoop.cpp),
// calls (VMCalls.cpp), with-blocks (VMWith.cpp) and the debugger hooks (VMDebug.cpp). No
// other module includes it. Helpers the loops inlined when they shared one file are
// defined here, so each loop still inlines them.
#pragma once

#include "runtime/RuntimeHost.h"
#include "runtime/vm/VM.h"

#include <chrono>
#include <cstdint>

// Branches taken by either loop; every 4096th lets the host process messages.
extern uint32_t VM_BranchCounter;
// Set when break words were first written into code, for good: from then on the fast
// loop compares every word of a sequence with the word its entry was made from.
extern bool VM_BreakWordsWritten;
// A single step has reached its stop: the checked loop breaks before the next instruction.
extern bool VM_PendingStop;
// Instructions since the debugger was last polled, and when that was (microseconds).
extern int VM_InstructionCounter;
extern int64_t VM_LastDebuggerPoll;

// Grows the stack by one block; items keep their distance from the end.
uint8_t* VM_GrowStack(VMExecState* s, uint8_t* sp, size_t atLeast);

// Leaves the innermost script call; value (or real 0) becomes the call's result.
uint8_t* VM_LeaveCall(VMExecState* s, uint8_t* sp, const VMValue* value);

class CCode;
// Opens a call of script (which has byte code) with the n values at sp as its arguments
// (argument0 lowest): the caller is saved, the arguments move into the slots and the
// script starts at 0. The caller has made every check of the call (the items are values,
// n is at most the slots, the depth leaves room); s->pc is where the caller goes on.
// Returns the callee's frame pointer, its empty stack.
uint8_t* VM_EnterScript(VMExecState* s, uint8_t* sp, int n, const CCode* script, const char* scriptName);

// Why the fast loop returned: the checked loop goes on (the code ended, a unit it cannot run,
// the debugger), the next instruction is for the checked loop alone, or the frame is ready
// for the register form (VM_RegisterReady or VM_RegisterReentry held), which runs it next.
enum VMFastExit : uint8_t
{
    VM_FAST_GO_ON,
    VM_FAST_ONCE,
    VM_FAST_TO_REGISTERS,
};
// Runs verified code in its fast form (VMFastLoop.cpp); Watch: compare each word of a
// sequence with the word its entry was made from (VM_BreakWordsWritten).
template <bool Watch> uint8_t* VM_RunVerified(VMExecState* s, uint8_t* sp, VMFastExit* exit);

// ---- register form (VMRegLoop.cpp) ----
extern bool VM_RegisterFormOn;
// The frame just opened (pc 0, nothing on its stack or in its locals) may run in register form.
bool VM_RegisterReady(const VMExecState* s, const uint8_t* sp);
// The frame, at s->pc with its items at sp, stands at the head of a loop the register form
// runs whole (VMRegCode::warmHeads) and may be taken over there.
bool VM_RegisterReentry(const VMExecState* s, const uint8_t* sp);
// Runs frames in register form: the frame VM_RegisterReady allowed, or (s->regResume) the
// innermost register frame, whose script call has returned with its value at sp. Returns
// when the run goes on in the other loops.
uint8_t* VM_RunRegister(VMExecState* s, uint8_t* sp);
// The frame at s->depth, closing, was in register form (it waited on a call when the run
// ended): what its slots hold is freed; its cells on the stack hold nothing.
void VM_RegisterEndFrame(VMExecState* s);
// The run is over (sp its stack pointer): every register frame left is freed.
void VM_RegisterEndRun(VMExecState* s, uint8_t* sp);
// Runs the one instruction at s->pc as the checked loop does (VMLoop.cpp).
uint8_t* VM_StepChecked(VMExecState* s, uint8_t* sp);

// Moves pc by a branch word's offset; false (reported) when the target is outside the code.
inline bool VM_TakeBranch(uint32_t word, VMExecState* s)
{
    int64_t target = int64_t(s->pc) + int64_t(VM_BranchOffset(word)) * 4 - 4;
    if (target < 0 || target > s->codeLength)
    {
        VM_Error(s, "Execution Error - branch at %d leaves the code (target %lld, length %d)",
                 s->instructionPc, static_cast<long long>(target), s->codeLength);
        return false;
    }
    s->pc = int32_t(target);
    return true;
}

// The running unit may go to VM_RunVerified: its bytes passed verification and the run
// reads them as the buffer holds them.
inline bool VM_VerifiedUnit(const VMExecState* s)
{
    const VMBuffer* unit = s->codeBuffer;
    return unit && s->code == unit->m_data && s->codeLength == int32_t(unit->m_size) && s->codeLength >= 0 &&
           unit->FastCode() != nullptr;
}

inline int64_t VM_NowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

inline void VM_PollDebugger()
{
    if (++VM_InstructionCounter <= 20000) return;
    VM_InstructionCounter = 0;
    int64_t now = VM_NowMicros();
    if (now - VM_LastDebuggerPoll > 500000)
    {
        VM_LastDebuggerPoll = now;
        RuntimeHost()->DebuggerTick();
    }
}

inline void VM_CheckSingleStep(VMExecState* s)
{
    const uint32_t* pair = DebugLineMap_Find(s->debugBuffer, uint32_t(s->pc));
    int line = DebugLineMap_GetLine(pair, s->sourceText, nullptr);
    if (s->sourceText == VM_StepSourceText && line == VM_StepLine) return;
    if (VM_StepMode == 0 ||
        (VM_StepMode == 2 && s->depth <= VM_StepDepth && s->sourceText != VM_StepSourceText) ||
        (VM_StepMode != 2 && s->depth <= VM_StepDepth))
        VM_PendingStop = true;
}
