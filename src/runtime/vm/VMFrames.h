// Opening and closing a script call's frame, inline for the two loops: the checked loop's
// call and return handlers (VMCalls.cpp) and the fast loop's script calls and returns
// (VMFastLoop.cpp) do the same work without a call in between. VMInternal.h has what each
// one does (VM_EnterScript, VM_LeaveCall); only the VM's own files include this.
#pragma once

#include "base/Console.h"
#include "runtime/Code.h"
#include "runtime/Profiler.h"
#include "runtime/vm/VMInternal.h"
#include "runtime/vm/VMLocals.h"
#include "runtime/vm/VMStack.h"

#include <cstring>

// Copies n values (at most the 16 argument slots): calls pass few arguments, and a loop
// of 16-byte moves beats a call to memcpy for them.
[[gnu::always_inline]] inline void VM_CopyValues(void* to, const void* from, int n)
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

// VM_LeaveCall's body.
[[gnu::always_inline]] inline uint8_t* VM_CloseFrame(VMExecState* s, uint8_t* sp, const VMValue* value)
{
    if (g_ProfilerActive) [[unlikely]]
        CProfiler::Pop();
    VMCallFrame& f = s->frames[size_t(s->depth - 1)];
    uint8_t* frame = s->framePointer;
    // Whatever the callee left (a with-frame, a switch value) is released. A frame still in
    // register form here waited on a call when the run ended: its slots own what it holds.
    if (s->regTop > 0 && s->reg[size_t(s->regTop - 1)].depth == s->depth) [[unlikely]]
        VM_RegisterEndFrame(s);
    else if (sp < frame)
        VM_ReleaseRegion(s, sp, frame);
    // Most calls leave no locals behind. The list is the one the call took from the pool,
    // never null, and the pool's depth counts it.
    if (s->locals->Count() > 0) s->locals->Clear();
    --VM_LocalsDepth;
    s->withTop = f.savedWithTop;
    s->pc = f.savedPc;
    s->locals = f.locals;
    s->self = f.self;
    s->other = f.other;
    s->code = f.code;
    s->codeBuffer = f.codeBuffer;
    s->name = f.name;
    s->debugBuffer = f.debugBuffer;
    s->sourceText = f.sourceText;
    s->codeLength = f.codeLength;
    s->framePointer = s->StackEnd() - f.savedFrameOffset;
    VM_ArgumentCount = f.savedArgCount;
    // The callee's slots go (only those below the mark can hold anything); the caller's
    // come back, and the slots above them are empty again.
    int argTop = VM_ArgumentTop, savedTop = f.savedArgTop;
    // Looking first and freeing out of line keeps the call (and what it costs in saved
    // registers) off the common path, where no slot owns anything.
    static_assert(VALUE_ARRAY == VALUE_STRING + 1);
    bool owning = false;
    for (int i = 0; i < argTop; ++i)
        owning |= VMValue_Kind(&VM_ArgumentSlots[i]) - VALUE_STRING <= VALUE_ARRAY - VALUE_STRING;
    if (owning) [[unlikely]]
        VM_FreeArgumentSlotsBelow(argTop);
    VM_CopyValues(VM_ArgumentSlots, f.savedArgs, savedTop);
    if (argTop > savedTop)
        std::memset(static_cast<void*>(VM_ArgumentSlots + savedTop), 0,
                    size_t(argTop - savedTop) * sizeof(VMValue));
    VM_ArgumentTop = savedTop;
    --s->depth;
    // Back into a frame in register form, which takes the value from the stack.
    if (s->regTop > 0 && s->reg[size_t(s->regTop - 1)].depth == s->depth) s->regResume = true;
    uint8_t* top = frame + VM_CALL_FRAME_SIZE - sizeof(VMValue);
    VM_SetTags(s, frame, VM_CALL_FRAME_SIZE - sizeof(VMValue), VMTAG_RAW);
    VM_StoreValue(s, top, value ? *value : VMValue{});
    return top;
}

// VM_EnterScript's body.
[[gnu::always_inline]] inline uint8_t* VM_OpenFrame(VMExecState* s, uint8_t* sp, int n, const CCode* script,
                                                    const char* scriptName)
{
    if (VM_CallTrace) DebugConsole->Output("script call = %s\n", scriptName ? scriptName : "");
    if (g_ProfilerActive) [[unlikely]]
        CProfiler::Push(ProfileKind_Code, uint32_t(script->m_index));
    // Frame records are kept for reuse; frames[depth] is the one this call fills.
    // Compared as pointers: the record count would take a division by the record size.
    VMCallFrame* record = s->frames.data() + s->depth;
    if (record == s->frames.data() + s->frames.size()) [[unlikely]]
        record = &s->frames.emplace_back();
    VMCallFrame& f = *record;
    f.savedPc = s->pc;
    f.savedArgCount = VM_ArgumentCount;
    f.savedFrameOffset = int32_t(s->StackEnd() - s->framePointer);
    f.savedWithTop = s->withTop;
    f.codeLength = s->codeLength;
    f.locals = s->locals;
    f.self = s->self;
    f.other = s->other;
    f.code = s->code;
    f.codeBuffer = s->codeBuffer;
    f.name = s->name;
    f.debugBuffer = s->debugBuffer;
    f.sourceText = s->sourceText;
    // Only the slots below the mark can hold anything.
    int argTop = VM_ArgumentTop;
    f.savedArgTop = argTop;
    VM_CopyValues(f.savedArgs, VM_ArgumentSlots, argTop);
    // The arguments move into the slots (the frame's tags below mark their cells as no
    // longer owning them); the other slots are empty, all bytes zero.
    static_assert(VALUE_REAL == 0 && VM_CALL_FRAME_SIZE >= MAX_CALL_ARGUMENTS * 16);
    if (argTop > n)
        std::memset(static_cast<void*>(VM_ArgumentSlots + n), 0, size_t(argTop - n) * sizeof(VMValue));
    VM_CopyValues(VM_ArgumentSlots, sp, n);
    VM_ArgumentTop = n;
    uint8_t* frame = sp + n * 16 - VM_CALL_FRAME_SIZE;
    VM_SetTags(s, frame, VM_CALL_FRAME_SIZE, VMTAG_FRAME);
    const VMBuffer* code = script->m_byteCode;
    s->pc = 0;
    s->codeBuffer = code;
    s->code = code->m_data;
    s->codeLength = int32_t(code->m_size);
    s->debugBuffer = script->m_debugInfo;
    s->sourceText = script->m_text;
    s->name = script->m_name ? script->m_name : scriptName;
    s->framePointer = frame;
    VM_ArgumentCount = n;
    s->locals = VM_AcquireLocals();
    ++s->depth;
    return frame;
}
