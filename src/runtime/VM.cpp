#include "runtime/VM.h"

#include "base/NeverDestroyed.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/Code.h"
#include "runtime/CodeStrings.h"
#include "runtime/RuntimeError.h"
#include "runtime/RuntimeHost.h"
#include "runtime/Selector.h"
#include "runtime/VMHandlers.h"
#include "runtime/VMFastCode.h"
#include "runtime/VMLean.h"
#include "runtime/VMStack.h"
#include "runtime/VariableList.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>

VMExecState* VM_CurrentRun = nullptr;
VMValue VM_ArgumentSlots[VM_ARGUMENT_SLOTS];
int VM_ArgumentCount = 0;
int VM_ArgumentTop = 0;
bool VM_CallTrace = false;
bool VM_DebuggerActive = false;

int VM_StepMode = -1;
const char* VM_StepSourceText = nullptr;
int VM_StepLine = -1;
int VM_StepDepth = 0;

namespace
{
bool PendingStop = false;
// Set when break words were first written into code, for good: from then on the fast
// loop compares every word of a sequence with the word its entry was made from.
bool BreakWordsWritten = false;
int InstructionCounter = 0;
uint32_t BranchCounter = 0;
int64_t LastDebuggerPoll = 0;

constexpr int BREAKPOINT_SLOTS = 256;
constexpr int BREAKPOINTS_USED = 255;
struct Breakpoint
{
    uint32_t word;
    uint8_t* address;
};
Breakpoint Breakpoints[BREAKPOINT_SLOTS];

// Run states by nesting level, kept so that event code reuses its stack.
std::vector<std::unique_ptr<VMExecState>> StatePool;
int RunNesting = 0;

// Locals lists by call depth.
// Never destroyed, so the pooled lists stay reachable after static destruction; shutdown
// releases them through VM_FreeStates.
NeverDestroyed<std::vector<CVariableList*>> LocalsPoolStorage;
std::vector<CVariableList*>& LocalsPool = *LocalsPoolStorage;
int LocalsDepth = 0;

int64_t NowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Grows the stack by one block; items keep their distance from the end.
uint8_t* GrowStack(VMExecState* s, uint8_t* sp, size_t atLeast)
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

// Leaves the innermost script call; value (or real 0) becomes the call's result.
uint8_t* LeaveCall(VMExecState* s, uint8_t* sp, const VMValue* value)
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

// The instruction at pc, dispatched as the loop does (after a breakpoint pause).
uint8_t* DispatchAt(VMExecState* s, uint8_t* sp);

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

VMExecState::~VMExecState()
{
    MEM_FREE(stackBase);
    MEM_FREE(tags);
    VMValue_Free(&returnValue);
}

// ---- strings and regions ------------------------------------------------------------

uint32_t CVMStringTable::Add(char* owned)
{
    if (!owned) return 0;
    if (!m_free.empty())
    {
        uint32_t handle = m_free.back();
        m_free.pop_back();
        m_slots[handle] = owned;
        return handle;
    }
    m_slots.push_back(owned);
    return uint32_t(m_slots.size() - 1);
}

char* CVMStringTable::Take(uint32_t handle)
{
    if (handle == 0 || handle >= m_slots.size()) return nullptr;
    char* text = m_slots[handle];
    if (text)
    {
        m_slots[handle] = nullptr;
        m_free.push_back(handle);
    }
    return text;
}

void CVMStringTable::Free(uint32_t handle)
{
    MEM_FREE(Take(handle));
}

void CVMStringTable::Clear()
{
    for (size_t i = 1; i < m_slots.size(); ++i)
        MEM_FREE(m_slots[i]);
    m_slots.assign(1, nullptr);
    m_free.clear();
}

uint32_t VM_NewString(VMExecState* s, const char* text)
{
    return s->strings.Add(text ? MEM_STRDUP(text) : nullptr);
}

void VM_ReleaseRegion(VMExecState* s, uint8_t* from, uint8_t* to)
{
    for (uint8_t* p = from; p < to;)
    {
        uint8_t tag = *s->Tag(p);
        if (tag == VMTAG_STRING)
        {
            s->strings.Free(VM_Load<uint32_t>(p));
            *s->Tag(p) = VMTAG_RAW;
            p += 4;
        }
        else if (tag == VMTAG_VALUE && to - p >= 16 && VM_IsValue(s, p))
        {
            VMValue value = VM_TakeValue(s, p);
            VMValue_Free(&value);
            p += 16;
        }
        else
        {
            *s->Tag(p) = VMTAG_RAW;
            p += 4;
        }
    }
}

bool VM_HoldsValueCell(const VMExecState* s, const uint8_t* p, size_t bytes)
{
    for (size_t i = 0; i < bytes / 4; ++i)
        if (s->Tag(p)[i] == VMTAG_VALUE || s->Tag(p)[i] == VMTAG_VALUE_REST) return true;
    return false;
}

bool VM_ValueReadAsNumber(VMExecState* s, const uint8_t* p, size_t bytes)
{
    if (!VM_HoldsValueCell(s, p, bytes)) return false;
    VM_Error(s, "Execution Error - the stack holds a value where a number is expected");
    return true;
}

uint8_t* VM_EnsureStack(VMExecState* s, uint8_t* sp, size_t bytes)
{
    size_t free = size_t(sp - s->stackBase);
    if (free >= bytes + VM_STACK_RESERVE) return sp;
    return GrowStack(s, sp, bytes + VM_STACK_RESERVE - free);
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

// ---- locals pool ----------------------------------------------------------------------

namespace
{
__attribute__((noinline)) CVariableList* AcquireLocalsSlowly()
{
    if (size_t(LocalsDepth) >= LocalsPool.size()) LocalsPool.push_back(nullptr);
    CVariableList*& list = LocalsPool[size_t(LocalsDepth++)];
    if (!list)
        list = new CVariableList();
    else if (list->Count() > 0)
        list->Clear();
    return list;
}
} // namespace

CVariableList* VM_AcquireLocals()
{
    // The common case: a warm, empty list at this depth.
    if (size_t(LocalsDepth) < LocalsPool.size())
        if (CVariableList* list = LocalsPool[size_t(LocalsDepth)]; list && list->Count() == 0)
        {
            ++LocalsDepth;
            return list;
        }
    return AcquireLocalsSlowly();
}

void VM_ReleaseLocals()
{
    if (LocalsDepth > 0) --LocalsDepth;
}

void VM_FreeArgumentSlots()
{
    for (VMValue& slot : VM_ArgumentSlots)
        VMValue_Free(&slot);
    for (VMValue& slot : VM_ArgumentSlots)
        slot = VMValue{};
    VM_ArgumentTop = 0;
}

// ---- breakpoints ----------------------------------------------------------------------

void VM_Init()
{
    for (Breakpoint& bp : Breakpoints)
        bp = Breakpoint{0, nullptr};
    InstructionCounter = 0;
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

void VM_SetCodeWordWatch(bool watch)
{
    BreakWordsWritten = watch;
}

void VM_ArmBreakpoints()
{
    for (const Breakpoint& bp : Breakpoints)
        if (bp.address)
        {
            BreakWordsWritten = true;
            std::memcpy(bp.address, &VM_BREAKPOINT_WORD, 4);
        }
}

void VM_DisarmBreakpoints()
{
    for (const Breakpoint& bp : Breakpoints)
        if (bp.address) std::memcpy(bp.address, &bp.word, 4);
}

// ---- control handlers -----------------------------------------------------------------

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
    if (n > VM_ARGUMENT_SLOTS)
    {
        VM_Error(s, "DoCall :: Execution Error - script %s called with %d arguments, at most %d are allowed",
                 scriptName ? scriptName : "<undefined>", n, VM_ARGUMENT_SLOTS);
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
    static_assert(VALUE_REAL == 0 && VM_CALL_FRAME_SIZE >= VM_ARGUMENT_SLOTS * 16);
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
    return LeaveCall(s, sp, &value);
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    if (s->depth > 0) return LeaveCall(s, sp, nullptr);
    s->exited = true;
    s->pc = s->codeLength;
    return sp;
}

// Moves pc by a branch word's offset; false (reported) when the target is outside the code.
static bool TakeBranch(uint32_t word, VMExecState* s)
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

static void CountBranch()
{
    if ((++BranchCounter & 4095) == 0) RuntimeHost()->ProcessMessages();
}

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    CountBranch();
    TakeBranch(word, s);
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
    if (condition == when) TakeBranch(word, s);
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

// ---- with-blocks ----------------------------------------------------------------------

namespace
{
uint8_t* PushWithWord(VMExecState* s, uint8_t* sp, int32_t value)
{
    sp -= 4;
    std::memcpy(sp, &value, 4);
    *s->Tag(sp) = VMTAG_WITH;
    return sp;
}
} // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    if (!VM_CanPop(s, sp, 4))
    {
        VM_Error(s, "DoPushEnv :: Execution Error - stack underflow");
        return sp;
    }
    if (VM_ValueReadAsNumber(s, sp, 4)) return sp;
    int32_t selector = VM_Load<int32_t>(sp);
    sp += 4;
    if (size_t(s->withTop) >= s->with.size()) s->with.emplace_back();
    VMWithEntry& entry = s->with[size_t(s->withTop)];
    WithTargets targets{&entry.ids};
    WithChoice choice = Selector_WithTargets(selector, true, &targets);
    if (choice == WITH_LOCAL)
    {
        VM_Error(s, "Cannot use local in with statement");
        return sp;
    }
    if (choice == WITH_GLOBAL)
    {
        VM_Error(s, "Cannot use global in with statement");
        return sp;
    }
    ++s->withTop;
    entry.savedSelf = s->self;
    entry.savedOther = s->other;
    int32_t handle = s->withTop;
    sp = PushWithWord(s, sp, handle); // saved self
    sp = PushWithWord(s, sp, handle); // saved other
    CInstance* oldSelf = s->self;
    CInstance* oldOther = s->other;
    bool skip = false;
    if (choice == WITH_SELF)
        s->other = oldSelf;
    else if (choice == WITH_OTHER)
    {
        s->self = oldOther;
        s->other = oldSelf;
    }
    else if (targets.count == 0)
        skip = true;
    else
    {
        s->other = oldSelf;
        if (targets.count == 1)
            s->self = targets.first;
        else if (targets.count == 2)
        {
            // {next instance, 0, ...}
            s->self = targets.first;
            int32_t next = entry.ids[1];
            entry.ids.clear();
            sp = PushWithWord(s, sp, 0);
            return PushWithWord(s, sp, next);
        }
        else
        {
            // {0, id 1, ..., id k-1}; self is instance k, the rest are visited backwards.
            entry.ids.pop_back();
            entry.ids.insert(entry.ids.begin(), 0);
            s->self = targets.last;
            sp = PushWithWord(s, sp, handle);                    // the list
            sp = PushWithWord(s, sp, int32_t(entry.ids.size())); // end index
            sp = PushWithWord(s, sp, -1);
            return sp;
        }
    }
    sp = PushWithWord(s, sp, 0);
    if (skip) TakeBranch(word, s);
    return sp;
}

namespace
{
bool IsWithWord(VMExecState* s, uint8_t* p)
{
    return *s->Tag(p) == VMTAG_WITH;
}

// Pops the saved-self / saved-other pair of the innermost with-block and restores them.
uint8_t* CloseWith(VMExecState* s, uint8_t* sp)
{
    if (!VM_CanPop(s, sp, 8) || !IsWithWord(s, sp) || !IsWithWord(s, sp + 4) ||
        VM_Load<int32_t>(sp) != s->withTop || VM_Load<int32_t>(sp + 4) != s->withTop || s->withTop <= 0)
    {
        VM_Error(s, "DoPopEnv :: Execution Error - no with-block to close");
        return sp;
    }
    VMWithEntry& entry = s->with[size_t(--s->withTop)];
    s->other = entry.savedOther;
    s->self = entry.savedSelf;
    VM_SetTags(s, sp, 8, VMTAG_RAW);
    return sp + 8;
}

bool BadWithFrame(VMExecState* s)
{

    VM_Error(s, "DoPopEnv :: Execution Error - no with-block to close");
    return false;
}
} // namespace

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecState* s)
{
    CRuntimeHost* host = RuntimeHost();
    bool drop = ((word >> 16) & 0xff) == 0xf0;
    if (!VM_CanPop(s, sp, 4) || !IsWithWord(s, sp))
    {
        BadWithFrame(s);
        return sp;
    }
    int32_t first = VM_Load<int32_t>(sp);
    if (first == -1)
    {
        // A list frame: {-1, end index, list handle, ...}.
        if (!VM_CanPop(s, sp, 12) || !IsWithWord(s, sp + 4) || !IsWithWord(s, sp + 8) ||
            VM_Load<int32_t>(sp + 8) != s->withTop || s->withTop <= 0)
        {
            BadWithFrame(s);
            return sp;
        }
        VMWithEntry& entry = s->with[size_t(s->withTop - 1)];
        int32_t end = VM_Load<int32_t>(sp + 4);
        if (!drop)
        {
            while (end > 0 && size_t(end) <= entry.ids.size())
            {
                --end;
                int32_t id = entry.ids[size_t(end)];
                if (id == 0) break;
                // An instance removed from the room since the block began is passed over.
                if (CInstance* instance = host->FindInstance(id))
                {
                    std::memcpy(sp + 4, &end, 4);
                    s->self = instance;
                    TakeBranch(word, s);
                    return sp;
                }
            }
        }
        VM_SetTags(s, sp, 12, VMTAG_RAW);
        return CloseWith(s, sp + 12);
    }
    if (drop)
    {
        while (VM_CanPop(s, sp, 4) && IsWithWord(s, sp))
        {
            int32_t value = VM_Load<int32_t>(sp);
            *s->Tag(sp) = VMTAG_RAW;
            sp += 4;
            if (value == 0) return CloseWith(s, sp);
        }
        BadWithFrame(s);
        return sp;
    }
    *s->Tag(sp) = VMTAG_RAW;
    sp += 4;
    if (first != 0)
    {
        if (CInstance* instance = host->FindInstance(first))
        {
            // What remains of frame B is frame A.
            s->self = instance;
            TakeBranch(word, s);
            return sp;
        }
        // Frame B's instance has gone: the frame A that remains closes.
        if (VM_CanPop(s, sp, 4) && IsWithWord(s, sp) && VM_Load<int32_t>(sp) == 0)
        {
            *s->Tag(sp) = VMTAG_RAW;
            sp += 4;
        }
    }
    return CloseWith(s, sp);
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

void PollDebugger()
{
    if (++InstructionCounter <= 20000) return;
    InstructionCounter = 0;
    int64_t now = NowMicros();
    if (now - LastDebuggerPoll > 500000)
    {
        LastDebuggerPoll = now;
        RuntimeHost()->DebuggerTick();
    }
}

// The running unit may go to RunVerified: its bytes passed verification and the run
// reads them as the buffer holds them.
bool VerifiedUnit(const VMExecState* s)
{
    const VMBuffer* unit = s->codeBuffer;
    return unit && s->code == unit->m_data && s->codeLength == int32_t(unit->m_size) &&
           s->codeLength >= 0 && unit->FastCode() != nullptr;
}

void CheckSingleStep(VMExecState* s)
{
    const uint32_t* pair = DebugLineMap_Find(s->debugBuffer, uint32_t(s->pc));
    int line = DebugLineMap_GetLine(pair, s->sourceText, nullptr);
    if (s->sourceText == VM_StepSourceText && line == VM_StepLine) return;
    if (VM_StepMode == 0 ||
        (VM_StepMode == 2 && s->depth <= VM_StepDepth && s->sourceText != VM_StepSourceText) ||
        (VM_StepMode != 2 && s->depth <= VM_StepDepth))
        PendingStop = true;
}

// The stack as the fast loop keeps it in registers (a holder for VMStack.h); reloaded
// after anything that may move the stack or open or close a frame.
struct FastStack
{
    uint8_t* stackBase;
    uint8_t* tags;
    uint8_t* framePointer;
    void Load(const VMExecState* s)
    {
        stackBase = s->stackBase;
        tags = s->tags;
        framePointer = s->framePointer;
    }
    uint8_t* Tag(const uint8_t* p) const { return tags + ((p - stackBase) >> 2); }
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

// The real value at p (which must be poppable), or false.
[[gnu::always_inline]] inline bool TopReal(const FastStack& st, const uint8_t* p, double& out)
{
    if (!VM_CanPop(&st, p, 16) || !VM_IsValue(&st, p) || VM_Load<uint32_t>(p + offsetof(VMValue, kind)) != VALUE_REAL)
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

// FS_TOP_ARITH and FS_STORE_VV at pc; null (nothing done) when they must run instruction
// by instruction.
template <bool Watch>
[[gnu::always_inline]] inline uint8_t* RunTopSequence(const VMFastOp& f, const VMFastOp* ops,
                                                      const uint8_t* code, int32_t& pc, uint8_t* sp,
                                                      CVariableList* locals, const FastStack& st)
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
    if (!locals || !Holds<Watch>(code + next + 4, uint32_t(f.arg2) | VM_DIRECT_REFERENCE) ||
        !TopReal(st, sp, top) || !TopReal(st, sp + 16, below) ||
        !VM_RealArithmetic(VM_Opcode(f.word), below, top, result.real))
        return nullptr;
    VMValue* y = locals->Find(f.arg2);
    if (y && VMValue_Kind(y) == VALUE_ARRAY) return nullptr;
    y = y ? y : locals->FindOrAdd(f.arg2);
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
[[gnu::always_inline]] inline uint8_t* RunSequence(const VMFastOp& f, const VMFastOp* ops,
                                                   const uint8_t* code, int32_t& pc, uint8_t* sp,
                                                   VMExecState* s, const FastStack& st, double x)
{
    CVariableList* locals = s->locals;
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
        if (!Unchanged<Watch>(ops, code, tailAt) || ((BranchCounter + 1) & 4095) == 0) return nullptr;
        ++BranchCounter;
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
        if (!locals || !Unchanged<Watch>(ops, code, tailAt) ||
            !Holds<Watch>(code + tailAt + 4, uint32_t(f.arg2) | VM_DIRECT_REFERENCE))
            return nullptr;
        VMValue* slot = locals->FindOrAdd(f.arg2);
        if (VMValue_Kind(slot) == VALUE_ARRAY) return nullptr;
        if (VMValue_Kind(slot) == VALUE_STRING) VMValue_Free(slot);
        *slot = result;
        pc += f.seqBytes;
        return sp;
    }
    pc = RunChain<Watch>(ops, code, tailAt, f.arg2, result.real);
    sp -= sizeof(VMValue);
    VM_StoreValue(&st, sp, result);
    return sp;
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
    VMValue joined{};
    joined.kind = VALUE_STRING;
    joined.str = VM_JoinStrings(x->str, text);
    y = locals->FindOrAdd(f.arg2);
    if (VMValue_Kind(y) == VALUE_STRING) VMValue_Free(y);
    *y = joined;
    pc += f.seqBytes;
    return sp;
}

// Verified code runs here, in its VMFastCode form. pc always sits on an instruction that
// lies wholly inside the code, so the fetch checks of the checked loop are not needed,
// and the commonest instructions take their lean paths in place. Everything else goes to
// its handler with the state the checked loop gives it. Returns when the code ends, when
// the debugger needs the checked loop, when a call or a return moves to code that is not
// verified, or (*once set) when the next instruction is for the checked loop alone.
// Kept apart from VM_Run so that its state stays in registers.
template <bool Watch> __attribute__((noinline)) uint8_t* RunVerified(VMExecState* s, uint8_t* sp, bool* once)
{
    // The path of each VMFastKind (in its order); every path ends in its own dispatch.
    static const void* const Paths[] = {
        &&handler,      &&push_e,    &&push_4,       &&push_8,      &&push_local, &&push_var,
        &&push_builtin, &&pop_local, &&pop_var,      &&add_iv,      &&sub_iv,     &&mul_iv,
        &&reckon_iv,    &&reckon_iv, &&reckon_iv,    &&add_vv,      &&sub_vv,     &&mul_vv,
        &&reckon_vv,    &&reckon_vv, &&reckon_vv,    &&arithmetic,  &&conv,       &&branch,
        &&branch_if,    &&branch_if, &&push_element, &&pop_element, &&ret_value,
    };
    static_assert(sizeof(Paths) / sizeof(Paths[0]) == FK_COUNT, "ORDER VMFastKind");
    const VMBuffer* unit = s->codeBuffer;
    const VMFastOp* ops = unit->FastCode()->ops.data();
    const uint8_t* code = s->code;
    int32_t length = s->codeLength;
    int32_t pc = s->pc;
    FastStack st;
    st.Load(s);
    const uint8_t* low = st.stackBase + VM_STACK_RESERVE;
    const VMFastOp* f;
    uint32_t word;
    const uint8_t* operand;
    uint8_t* lean;
    VMRealPair pair;

// Fetches the entry at pc and goes to its path.
#define VM_NEXT()                                                                                                 \
    do                                                                                                           \
    {                                                                                                            \
        if (pc >= length) goto end;                                                                              \
        if (sp < low) [[unlikely]]                                                                               \
            goto grow;                                                                                           \
        f = ops + (uint32_t(pc) >> 2);                                                                           \
        word = VM_Load<uint32_t>(code + pc);                                                                     \
        /* A word written since the unit was verified (a break word), or pc inside an */                         \
        /* operand: the checked loop runs it. */                                                                 \
        if (word != f->word) [[unlikely]]                                                                        \
            goto changed;                                                                                        \
        operand = code + pc + 4;                                                                                 \
        goto* Paths[f->kind];                                                                                    \
    } while (0)
// A lean path's outcome: the next instruction, or the handler when it did not apply.
#define VM_LEAN(expression)                                                                                      \
    do                                                                                                           \
    {                                                                                                            \
        lean = (expression);                                                                                     \
        if (!lean) goto handler;                                                                                 \
        sp = lean;                                                                                               \
        pc += f->bytes;                                                                                          \
        VM_NEXT();                                                                                               \
    } while (0)

    VM_NEXT();
grow:
    sp = GrowStack(s, sp, 0);
    st.Load(s);
    low = st.stackBase + VM_STACK_RESERVE;
    VM_NEXT();
push_e:
    if ((f->sequence == FS_SELECTOR_INDEX || f->sequence == FS_ROW_INDEX) && s->locals &&
        sp <= st.framePointer)
    {
        int32_t at = pc + 4, conv = at + 8;
        VMValue* x = s->locals->Find(f->arg2);
        if (x && x->kind == VALUE_REAL && Unchanged<Watch>(ops, code, at) &&
            Holds<Watch>(code + at + 4, uint32_t(f->arg2) | VM_DIRECT_REFERENCE) &&
            Unchanged<Watch>(ops, code, conv))
        {
            int32_t index = Real_ToInt32(x->real);
            if (f->sequence == FS_ROW_INDEX && !RowIndex<Watch>(ops, code, conv + 4, s->locals, index))
                goto push_e_alone;
            VM_StoreRaw(&st, sp - 4, f->arg);
            sp -= 8;
            VM_StoreRaw(&st, sp, index);
            pc += f->seqBytes;
            VM_NEXT();
        }
    }
push_e_alone:
    if (f->sequence == FS_TOP_ARITH)
        if (uint8_t* after = RunTopSequence<Watch>(*f, ops, code, pc, sp, s->locals, st))
        {
            sp = after;
            VM_NEXT();
        }
    sp -= 4;
    VM_StoreRaw(&st, sp, f->arg);
    pc += 4;
    VM_NEXT();
push_4:
    sp -= 4;
    VM_StoreRaw(&st, sp, VM_Load<int32_t>(operand));
    pc += 8;
    VM_NEXT();
push_8:
    sp -= 8;
    VM_StoreRaw(&st, sp, VM_Load<int64_t>(operand));
    pc += 12;
    VM_NEXT();
push_local:
    if (!Holds<Watch>(operand, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    if (f->sequence != FS_NONE && s->locals && sp <= st.framePointer)
    {
        VMValue* x = s->locals->Find(f->arg);
        if (f->sequence == FS_INDEX)
        {
            int32_t next = pc + f->bytes;
            if (x && x->kind == VALUE_REAL && Unchanged<Watch>(ops, code, next))
            {
                sp -= 4;
                VM_StoreRaw(&st, sp, Real_ToInt32(x->real));
                pc += f->seqBytes;
                VM_NEXT();
            }
        }
        else if (x && x->kind == VALUE_STRING && f->sequence == FS_APPEND_STORE)
        {
            if (uint8_t* after = RunAppend<Watch>(*f, ops, code, pc, sp, s->locals, x))
            {
                sp = after;
                VM_NEXT();
            }
        }
        else if (x && x->kind == VALUE_REAL && f->sequence != FS_APPEND_STORE)
            if (uint8_t* after = RunSequence<Watch>(*f, ops, code, pc, sp, s, st, x->real))
            {
                sp = after;
                VM_NEXT();
            }
    }
    VM_LEAN(VM_LeanPushFrom(s->locals, f->arg, sp, &st));
push_var:
    VM_LEAN(VM_LeanPushVariable(word, sp, operand, s, &st));
push_builtin:
    if (!Holds<Watch>(operand, uint32_t(f->arg) | VM_DIRECT_REFERENCE) || sp > st.framePointer) goto handler;
    if (int slot = BuiltinVariable_ArgumentSlot(f->arg);
        slot >= 0 && VMValue_Kind(&VM_ArgumentSlots[slot]) == VALUE_REAL)
    {
        // An argument holding a real: the slot is read in place of its row's getter,
        // which would copy it.
        const VMValue& argument = VM_ArgumentSlots[slot];
        ArrayIndexError.set = false;
        if (f->sequence != FS_NONE && argument.kind == VALUE_REAL)
            if (uint8_t* after = RunSequence<Watch>(*f, ops, code, pc, sp, s, st, argument.real))
            {
                sp = after;
                VM_NEXT();
            }
        VMValue copy{};
        copy.v64 = argument.v64;
        copy.kind = argument.kind;
        sp -= sizeof(VMValue);
        VM_StoreValue(&st, sp, copy);
        pc += 8;
        VM_NEXT();
    }
    s->instructionPc = pc;
    s->pc = pc + 8;
    if (f->sequence != FS_NONE)
    {
        // The read may run anything, even report an error: the sequence runs only when
        // the run goes on as it was.
        VMValue value;
        bool ok = VM_ReadBuiltinVariable(f->arg, s, &value);
        if (ok && value.kind == VALUE_REAL && s->pc == pc + 8 && !s->aborted && !VM_DebuggerActive &&
            VM_StepMode < 0 && s->stackBase == st.stackBase && s->framePointer == st.framePointer)
            if (uint8_t* after = RunSequence<Watch>(*f, ops, code, pc, sp, s, st, value.real))
            {
                s->pc = pc;
                sp = after;
                VM_NEXT();
            }
        sp = VM_PushBuiltinRead(word, sp, f->arg, s, ok, value);
        goto handled;
    }
    sp = VM_PushBuiltinVariable(word, sp, operand, f->arg, s);
    goto handled;
pop_local:
    if (!Holds<Watch>(operand, uint32_t(f->arg) | VM_DIRECT_REFERENCE)) goto handler;
    VM_LEAN(VM_LeanPopInto(s->locals, f->arg, VM_Type2(word), sp, &st));
pop_var:
    VM_LEAN(VM_LeanPop(word, sp, operand, s, &st));
add_iv:
    if (!VM_LeanRealsOf<VMT_INT, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN(VM_PlaceReal(&st, pair, pair.below + pair.top));
sub_iv:
    if (!VM_LeanRealsOf<VMT_INT, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN(VM_PlaceReal(&st, pair, pair.below - pair.top));
mul_iv:
    if (!VM_LeanRealsOf<VMT_INT, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN(VM_PlaceReal(&st, pair, pair.below * pair.top));
reckon_iv:
    if (!VM_LeanRealsOf<VMT_INT, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN(VM_LeanReckon(VM_Opcode(word), pair, &st));
add_vv:
    if (f->sequence == FS_STORE_VV) goto store_vv;
    if (!VM_LeanRealsOf<VMT_VARIABLE, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN(VM_PlaceReal(&st, pair, pair.below + pair.top));
sub_vv:
    if (f->sequence == FS_STORE_VV) goto store_vv;
    if (!VM_LeanRealsOf<VMT_VARIABLE, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN(VM_PlaceReal(&st, pair, pair.below - pair.top));
mul_vv:
    if (f->sequence == FS_STORE_VV) goto store_vv;
    if (!VM_LeanRealsOf<VMT_VARIABLE, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN(VM_PlaceReal(&st, pair, pair.below * pair.top));
reckon_vv:
    if (f->sequence == FS_STORE_VV) goto store_vv;
    if (!VM_LeanRealsOf<VMT_VARIABLE, VMT_VARIABLE>(&st, sp, pair)) goto handler;
    VM_LEAN(VM_LeanReckon(VM_Opcode(word), pair, &st));
store_vv:
    if (uint8_t* after = RunTopSequence<Watch>(*f, ops, code, pc, sp, s->locals, st))
    {
        sp = after;
        VM_NEXT();
    }
    VM_LEAN(VM_LeanArithmetic(word, sp, &st));
push_element:
    if (!Holds<Watch>(operand, uint32_t(f->arg))) goto handler;
    VM_LEAN(VM_LeanPushElement(s, f->arg, sp, &st, f->arg2 != 0));
pop_element:
    if (!Holds<Watch>(operand, uint32_t(f->arg))) goto handler;
    VM_LEAN(VM_LeanPopElement(s, f->arg, sp, &st, f->arg2 != 0));
ret_value:
    // A script call's value: what DoRet does with it, without its search for the item.
    if (s->depth == 0 || !VM_CanPop(&st, sp, 16) || !VM_IsValue(&st, sp)) goto handler;
    {
        s->instructionPc = pc;
        VMValue value = VM_TakeValue(&st, sp);
        sp = LeaveCall(s, sp + 16, &value);
    }
    goto handled;
arithmetic:
    VM_LEAN(VM_LeanArithmetic(word, sp, &st));
conv:
    VM_LEAN(VM_LeanConv(word, sp, &st));
branch:
    // The branch that lets the host process messages goes through the handler.
    if (((BranchCounter + 1) & 4095) == 0) goto handler;
    ++BranchCounter;
    pc = f->arg;
    VM_NEXT();
branch_if:
    if (((BranchCounter + 1) & 4095) == 0 || !VM_CanPop(&st, sp, 4) || !VM_IsRaw(&st, sp, 4)) goto handler;
    ++BranchCounter;
    pc = (VM_Load<int32_t>(sp) != 0) == (f->kind == FK_BT) ? f->arg : pc + 4;
    sp += 4;
    VM_NEXT();
handler:
    s->instructionPc = pc;
    s->pc = pc + f->bytes;
    sp = VMOpTable[VM_Opcode(word) & OPCODE_SLOT_MASK](word, sp, operand, s);
handled:
    if (VM_DebuggerActive || VM_StepMode >= 0) [[unlikely]]
        return sp;
    if (BreakWordsWritten != Watch) [[unlikely]]
    {
        // Back through the checked loop for one instruction, into the watching loop.
        *once = true;
        return sp;
    }
    if (s->codeBuffer != unit)
    {
        unit = s->codeBuffer;
        if (!VerifiedUnit(s)) return sp;
        ops = unit->FastCode()->ops.data();
        code = s->code;
    }
    length = s->codeLength;
    pc = s->pc;
    st.Load(s);
    low = st.stackBase + VM_STACK_RESERVE;
    VM_NEXT();
changed:
    *once = true;
end:
    s->pc = pc;
    return sp;
#undef VM_LEAN
#undef VM_NEXT
}
} // namespace

void VM_Run(VMExecState* s, VMValue* result)
{
    int entryArgCount = VM_ArgumentCount;
    uint8_t* sp = s->sp;
    VM_CurrentRun = s;
    const VMBuffer* checkedUnit = nullptr; // the unit last found to need this loop
    for (;;)
    {
        if (s->codeBuffer != checkedUnit) [[unlikely]]
        {
            bool once = false;
            if (!VM_DebuggerActive && VM_StepMode < 0 && VerifiedUnit(s))
                sp = BreakWordsWritten ? RunVerified<true>(s, sp, &once) : RunVerified<false>(s, sp, &once);
            checkedUnit = once ? nullptr : s->codeBuffer;
        }
        int32_t pc = s->pc;
        int32_t length = s->codeLength;
        if (length - pc < 4) [[unlikely]]
        {
            if (pc < length)
            {
                VM_Error(s, "Execution Error - instruction at %d runs past the end of the code (length %d)",
                         pc, length);
                continue;
            }
            if (s->depth > 0 && !s->aborted)
            {
                sp = LeaveCall(s, sp, nullptr);
                continue;
            }
            break;
        }
        if (sp < s->stackBase + VM_STACK_RESERVE) [[unlikely]]
            sp = GrowStack(s, sp, 0);
        bool stop = false;
        if (VM_DebuggerActive || VM_StepMode >= 0) [[unlikely]]
        {
            if (VM_DebuggerActive) PollDebugger();
            if (VM_StepMode >= 0 && s->sourceText) CheckSingleStep(s);
            stop = PendingStop;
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
            continue;
        }
        if (length - pc < bytes) [[unlikely]]
        {
            VM_Error(s, "Execution Error - instruction at %d runs past the end of the code (length %d)", pc,
                     length);
            continue;
        }
        int32_t next = pc + bytes;
        s->pc = next;
        if (stop) [[unlikely]]
        {
            PendingStop = false;
            VM_StepMode = -1;
            word = VM_STEP_BREAK_WORD;
            s->pc = pc + 4;
        }
        // Nested runs (a built-in running code) restore the current run when they end.
        sp = VMOpTable[(word >> 24) & OPCODE_SLOT_MASK](word, sp, operand, s);
    }
    // After a fatal error that did not end the process, the open calls are unwound so
    // that argument slots and locals are as they were.
    while (s->depth > 0)
        sp = LeaveCall(s, sp, nullptr);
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
    s->locals = VM_AcquireLocals();
    VM_Run(s, result);
    // Whatever is left on the stack is released with the run.
    VM_ReleaseRegion(s, s->sp, s->StackEnd() - VM_STACK_TOP_GAP);
    VMValue_Free(&s->returnValue);
    s->strings.Clear();
    s->withTop = 0;
    if (s->locals) s->locals->Clear();
    VM_ReleaseLocals();
    s->locals = nullptr;
    --RunNesting;
    VM_CurrentRun = previous;
}

void VM_FreeStates()
{
    StatePool.clear();
    for (CVariableList* list : LocalsPool)
        delete list;
    LocalsPool.clear();
    LocalsDepth = 0;
}
