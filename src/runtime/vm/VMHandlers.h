// The instruction handlers (VMOpHandler form); the dispatch table is in VMLoop.cpp.
#pragma once

#include "runtime/vm/VM.h"

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* state)

// Calls (VMCalls.cpp), branches (VMLoop.cpp), with-blocks (VMWith.cpp) and break words
// (VMDebug.cpp).
VM_HANDLER(DoCall);
VM_HANDLER(DoRet);
VM_HANDLER(DoExit);
VM_HANDLER(DoBranch);
VM_HANDLER(DoBranchTrue);
VM_HANDLER(DoBranchFalse);
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPopEnv);
VM_HANDLER(DoBreak);

// Value operations (VMOperations.cpp).
VM_HANDLER(DoConv);
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);
VM_HANDLER(DoSet);

// Variable access (VMVariables.cpp).
VM_HANDLER(Push);
VM_HANDLER(Pop);
VM_HANDLER(DoDup);
VM_HANDLER(DoPopz);

// push.v of built-in variable id of self (whole, selector self or -6 in the word): the
// general path without its decoding; sp must not lie above the frame pointer.
uint8_t* VM_PushBuiltinVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, int32_t id,
                                VMExecState* s);
// The two halves of it: the read, and the push of what was read (reporting a failed read).
bool VM_ReadBuiltinVariable(int32_t id, VMExecState* s, VMValue* value);
uint8_t* VM_PushBuiltinRead(uint32_t word, uint8_t* sp, int32_t id, VMExecState* s, bool ok, VMValue& value);

#undef VM_HANDLER
