// The byte-code virtual machine: run state, dispatch, call frames and calls.
//
// A run owns a value stack that grows towards lower addresses. Items keep their
// byte-code sizes (.d/.l 8 bytes, .i/.f/.b/.s 4, .v 16); a string item is a 32-bit
// handle into the run's table of owned strings, and with-frame words are instance
// ids or handles into the run's with table, so the stack never holds a host address.
// Every 4-byte cell has a tag saying what it holds, which lets the handlers refuse an
// item of the wrong kind instead of reading a number as a value or a string.
//
// Byte code is outside input: an unknown opcode byte, an operand or branch outside the code, a
// pop past the current frame, a bad function index, more than 16 script arguments or a built-in
// called with fewer arguments than it was registered with is a run-time error; a break word of
// the code that no debugger armed is passed over. Endless recursion (65536 open calls) or
// runaway nesting through built-ins (200 runs) ends the run with "Stack overflow...". The stack
// grows geometrically in 16384-byte blocks. `tests/fuzz/ByteCodeFuzz.cpp` runs arbitrary words.
//
// The argument slots keep a high-water mark, `VM_ArgumentTop`: every slot from it up is empty
// (all-zero bytes). Whatever writes a slot outside the VM's calls (the argument rows,
// `Script_Execute`, the tree interpreter's calls) takes it through `VM_ArgumentSlotForWrite`,
// which raises the mark. A script call saves the caller's slots below the mark, moves its
// arguments in with small copies and clears only the caller's slots above them; the return frees
// the callee's slots below its mark and restores the caller's.
#pragma once

#include "runtime/vm/ByteCode.h"
#include "runtime/Limits.h"
#include "runtime/Value.h"

#include <cstdint>
#include <vector>

class CCode;
class CInstance;
class CVariableList;

constexpr int VM_STACK_TOP_GAP = 16; // the outermost frame pointer lies this far below the end
constexpr int VM_CALL_FRAME_SIZE = 300;

// Tags of the 4-byte stack cells.
enum VMCellTag : uint8_t
{
    VMTAG_RAW = 0,        // numbers: .d .f .i .l .b parts
    VMTAG_STRING = 1,     // a string handle
    VMTAG_VALUE = 2,      // first (lowest) cell of a VMValue
    VMTAG_VALUE_REST = 3, // the three other cells of a VMValue
    VMTAG_WITH = 4,       // a with-frame word
    VMTAG_FRAME = 5,      // a call frame's footprint
};

// What a script call saves of its caller; kept beside the stack (one per open call)
// while the call's 300-byte footprint stays on the stack.
struct VMCallFrame
{
    int32_t savedPc;
    int32_t savedArgCount;
    int32_t savedArgTop;      // the caller's VM_ArgumentTop: savedArgs[0 .. savedArgTop) hold its slots
    int32_t savedFrameOffset; // stack end minus the caller's frame pointer
    int32_t savedWithTop;
    int32_t codeLength;
    // In VMExecState's order, so that saving and restoring them can move pairs at once.
    CVariableList* locals;
    CInstance* self;
    CInstance* other;
    const uint8_t* code;
    const VMBuffer* codeBuffer;
    const char* name;
    const VMBuffer* debugBuffer;
    const char* sourceText;
    VMValue savedArgs[MAX_CALL_ARGUMENTS];
};

// The owned strings of a run's string items. Handle 0 is the null string.
class CVMStringTable
{
  public:
    ~CVMStringTable() { Clear(); }
    uint32_t Add(char* owned);
    bool Valid(uint32_t handle) const { return handle == 0 || (handle < m_slots.size() && m_slots[handle]); }
    const char* Get(uint32_t handle) const { return handle ? m_slots[handle] : nullptr; }
    // Hands the string to the caller and frees the handle.
    char* Take(uint32_t handle);
    void Free(uint32_t handle);
    void Clear();
    size_t Live() const { return m_slots.size() - 1 - m_free.size(); }

  private:
    std::vector<char*> m_slots{nullptr};
    std::vector<uint32_t> m_free;
};

struct VMRegCode;
struct VMRegCallSite;
struct VMRegOp;

// A frame running in register form (VMRegCode.h): its slots hold its locals, constants and
// stack items while it runs; resume and resultSlot say where it goes on when a script it
// called returns.
//
// A script called from register form into register form starts as a light frame: no call
// frame, argument slots or locals list of its own; its arguments are in its own slots. Light frames are
// always the innermost ones; before anything else may look at the run (a handler, a call into other code, an
// error) they become real frames, outermost first, as the call would have made them.
struct VMRegActivation
{
    const VMRegCode* code;
    const VMBuffer* unit;
    VMValue* slots;        // regSlots[k], kept for the next frame at this place
    int32_t capacity = 0;  // the slots it has room for
    uint64_t imaged = 0;   // the serial of the code whose constants the slots hold (no op writes them)
    int32_t depth;         // the frame's call depth
    const VMRegOp* resume; // the op after the call
    int32_t resultSlot;
    bool light;
    int32_t argCount;          // light frames: the arguments they own, in the slots after the others
    bool argsOwn;              // ... and whether any of them holds a string or an array
    const VMRegCallSite* site; // light frames: the call site that made them, whose script and name they run
};

// One open with-block: what it restores, and the ids it still has to visit.
struct VMWithEntry
{
    CInstance* savedSelf;
    CInstance* savedOther;
    std::vector<int32_t> ids; // list frames: {0, id 1, ..., id k-1}
};

struct VMExecState
{
    uint8_t* stackBase = nullptr;
    CVariableList* locals = nullptr;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    const uint8_t* code = nullptr;
    uint8_t* framePointer = nullptr;
    const VMBuffer* codeBuffer = nullptr;
    const char* name = nullptr;
    const VMBuffer* debugBuffer = nullptr;
    const char* sourceText = nullptr;
    int32_t stackSize = 0;
    int32_t pc = 0;
    int32_t depth = 0;
    int32_t codeLength = 0;

    uint8_t* sp = nullptr;           // the stack pointer between instructions
    uint8_t* tags = nullptr;         // one tag per 4-byte cell of the stack
    int32_t instructionPc = 0;       // where the running instruction starts (error reports)
    std::vector<VMCallFrame> frames; // frames[0 .. depth) are open, frames[depth - 1] innermost
    CVMStringTable strings;
    std::vector<VMWithEntry> with; // with[0 .. withTop) are open
    int32_t withTop = 0;
    bool exited = false;  // exit at depth 0: no result
    bool aborted = false; // a fatal error ended the run
    bool returned = false;
    VMValue returnValue{}; // ret at depth 0
    // Frames in register form, innermost last; regSlots[k] is the storage of reg[k].
    std::vector<VMRegActivation> reg;
    std::vector<std::vector<VMValue>> regSlots;
    int32_t regTop = 0;
    int32_t regRoom = 0;    // reg.size()
    bool regResume = false; // a script call of reg[regTop - 1] has returned

    VMExecState() = default;
    ~VMExecState();
    VMExecState(const VMExecState&) = delete;
    VMExecState& operator=(const VMExecState&) = delete;
    uint8_t* StackEnd() const { return stackBase + stackSize; }
    uint8_t* Tag(const uint8_t* p) const { return tags + ((p - stackBase) >> 2); }
};

using VMOpHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* state);

// The run in progress (innermost when runs nest), or null.
extern VMExecState* VM_CurrentRun;
// The arguments of the innermost running script (argument0 .. argument15).
extern VMValue VM_ArgumentSlots[MAX_CALL_ARGUMENTS];
extern int VM_ArgumentCount;
// The slots' high-water mark: every slot from here up is empty (all bytes zero), so a
// script call saves, clears and restores only the slots below it. Whatever writes a
// slot outside the VM's calls takes it through VM_ArgumentSlotForWrite.
extern int VM_ArgumentTop;
// Argument slot i (0 .. 15) for writing; raises the mark past it.
inline VMValue* VM_ArgumentSlotForWrite(int i)
{
    if (i >= VM_ArgumentTop) VM_ArgumentTop = i + 1;
    return &VM_ArgumentSlots[i];
}
// "-trace": log every run, built-in call and script call to the DebugConsole.
extern bool VM_CallTrace;

// The remote debugger link is running: the loop polls it.
extern bool VM_DebuggerActive;

// Single-step state, set by the debugger link: mode -1 off, 0 every line, 1 over, 2 out.
extern int VM_StepMode;
extern const char* VM_StepSourceText;
extern int VM_StepLine;
extern int VM_StepDepth;

// Runs one code unit against self and other. An expression's value, or the value a
// top-level return gives, is copied into result; otherwise result is left as it was.
void VM_Execute(const char* name, CInstance* self, CInstance* other, const VMBuffer* code, VMValue* result,
                const VMBuffer* debugInfo, const char* sourceText);
void VM_Run(VMExecState* state, VMValue* result);
// Set just before VM_Execute: the run uses this locals list (not cleared after) instead of a
// fresh one; the debugger's evaluations see the paused run's locals so. Taken by that run.
extern CVariableList* VM_SharedLocals;

// Raises a run-time error of the running code: reports it and ends the run at once.
void VM_Error(VMExecState* state, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Ends the run at once (after an error that was reported and did not end the process).
void VM_EndRun(VMExecState* state);

void VM_Init();
void VM_FreeArgumentSlots();
// Frees the pooled run states and locals lists (shutdown).
void VM_FreeStates();
void VM_AddBreakpoint(uint8_t* address);
void VM_RemoveBreakpoint(uint8_t* address);
// Forgets the breakpoints inside code that is going away (their words are not restored).
void VM_RemoveBreakpointsIn(const uint8_t* begin, uint32_t size);
void VM_ArmBreakpoints();
// Whether the fast loop compares every word of a sequence it runs with the word its entry
// was made from; turned on for good when break words are first armed. Turning it off is
// for tests, and only while no code holds a break word.
void VM_SetCodeWordWatch(bool watch);
// Whether verified code may run in register form (on unless turned off; tests compare).
void VM_SetRegisterForm(bool on);
void VM_DisarmBreakpoints();

// Handlers by slot (ORDER OP).
extern const VMOpHandler VMOpTable[VM_HANDLER_SLOTS];
