// Verified code units in the form the VM's fast loop runs: one entry per 4-byte word of
// the code, made once when a unit first runs (see VMBuffer::FastCode), with the unit's
// register form (VMRegCode.h) when it has one, which runs before the fast loop is asked. An entry at an
// instruction says which specialised path runs it; the loop runs an entry only while
// the code still holds the word it was made from, so a word written later (a debugger
// break word) goes to the checked loop, as do words inside operands.
//
// A code unit is verified once, when it first runs (`VMCode_Verify`, kept by its `VMBuffer`):
// every opcode known, every instruction wholly inside the code, the last one ending at the end,
// every branch that can be taken (b, bt, bf, pushenv, a popenv that does not drop its block)
// landing on an instruction or on the end. A verified unit runs in the fast loop
// (`VM_RunVerified` in `VMFastLoop.cpp`) from its `VMFastCode` form
// (`src/runtime/vm/VMFastCode.h`): one 16-byte entry per code word giving a specialised path and
// what it needs, made at verification. The fast loop has no fetch checks, keeps the stack base,
// tags and frame pointer in registers, dispatches by a label table with one dispatch per path,
// and runs the commonest pushes, stores, arithmetic, comparisons, conversions and branches in
// place through the lean paths of `VMLean.h`, which the handlers share. Short instruction
// sequences (a local or a built-in variable of self with a constant and an operation, then a
// store or a branch; a text appended to a string local; an operation on the value on top; a
// local as an index, or two locals as a two-dimensional index x * n + y) run as one step when
// their operands are plain reals (strings for the append); otherwise their first instruction
// runs alone. Element reads and writes of a user array of the locals or of self (index and
// selector on the stack) take a lean path when the element exists and holds a real (reads) or
// the value is a real and the slot may write the array in place (writes; growing is the element
// write's own); a shared array that must be copied first, a missing variable, a bad index and
// every other case go to the handler. A read of an argument row (registered with
// `BuiltinVariable_RegisterArgument`) whose slot holds a real reads the slot itself. A call of a
// script index whose arguments are values and whose script has byte code opens the frame in
// place (the body the call handler shares, `VMFrames.h`), as a ret.v closes it; any other call
// goes to the handler, which reports it. Whole user variables of self and other take
// their lean paths through lists the loop asks the host for once per instance that becomes
// self or other, and forgets whenever anything but its own paths ran (a handler, a built-in
// variable's read), since those may change self, other or the instances' lists. A with-block
// over one instance id opens and closes in place (the frame DoPushEnv makes for it, the
// same host queries); any other selector, list frames, a dropping popenv and every fault go
// to the handlers. Everything else goes to its handler with the state the checked loop gives
// it. A unit that fails verification runs in the checked loop, so bad byte code meets the same
// checks and errors as before. A unit's bytes must not change after it first runs, except the
// debugger's break words: the fast loop runs an entry only while the code still holds the word
// it was made from and hands any other word to the checked loop for that one instruction. Only
// `VM_ArmBreakpoints` writes break words, so until it first does, the words inside a sequence are not
// compared again
// (`VM_RunVerified<false>`); from then on, for the rest of the process, they are
// (`VM_RunVerified<true>`); the agreement tests run both ways through `VM_SetCodeWordWatch`.
// While the debugger link is active or a single step is pending, code runs in the checked loop.
// Lean paths never report errors; when one does not apply, the handler runs and reports exactly
// what it always did. The cell tags are kept as before.
#pragma once

#include "runtime/vm/ByteCode.h"

#include <cstdint>
#include <vector>

enum VMFastKind : uint8_t
{
    FK_HANDLER,      // the handler of the word's slot
    FK_PUSH_E,       // push.e imm16                   arg = the value
    FK_PUSH_4,       // push.i / push.b                operand from the code; arg = a push.i's operand
    FK_PUSH_8,       // push.d / push.l                operand from the code
    FK_PUSH_LOCAL,   // push.v local.x (whole, user)   arg = variable id
    FK_PUSH_VAR,     // push.v self.x, global.x, ...   arg = variable id
    FK_PUSH_BUILTIN, // push.v self.x, -6.x of a built-in variable  arg = variable id
    FK_POP_LOCAL,    // pop.v.T local.x                arg = variable id
    FK_POP_VAR,      // pop.v.T self.x, global.x, ...  arg = variable id
    FK_ADD_IV,       // add.i.v ... below is a value, top an .i
    FK_SUB_IV,
    FK_MUL_IV,
    FK_DIV_IV,
    FK_MOD_IV,
    FK_CMP_IV, // slt.i.v ... sgt.i.v
    FK_ADD_VV, // add.v.v ... both values
    FK_SUB_VV,
    FK_MUL_VV,
    FK_DIV_VV,
    FK_MOD_VV,
    FK_CMP_VV,
    FK_ARITH,        // the other type pairs of add sub mul div mod and the comparisons
    FK_CONV,         // conv
    FK_B,            // b                              arg = target
    FK_BT,           // bt                             arg = target
    FK_BF,           // bf                             arg = target
    FK_PUSH_ELEMENT, // push.v stack.x[] (user x)     arg = variable id; arg2 = 1 when the
    FK_POP_ELEMENT,  // pop.v.v stack.x[] (user x)    index and selector are surely numbers
    FK_RET_VALUE,    // ret.v
    FK_CALL_SCRIPT,  // call.i of a script index     arg = the index; arg2 = the argument count (0..16)
    FK_PUSH_SELF,    // push.v self.x, -6.x (user x)  arg = variable id
    FK_PUSH_OTHER,   // push.v other.x (user x)       arg = variable id
    FK_POP_SELF,     // pop.v.T self.x, -6.x          arg = variable id
    FK_POP_OTHER,    // pop.v.T other.x               arg = variable id
    FK_RECKON_VI,    // add sub mul div mod and the comparisons, top a value, below an .i
    FK_PUSHENV,      // pushenv                       arg = target
    FK_POPENV,       // popenv                        arg = target
    // The first instructions of sequences (below), each with its own path so that the
    // loop need not test the sequence: they run alone as the kind they were made from
    // when the sequence does not apply.
    FK_PUSH_E_INDEX,      // FK_PUSH_E starting FS_SELECTOR_INDEX or FS_ROW_INDEX
    FK_PUSH_E_CONST,      // FK_PUSH_E starting FS_CONST_VALUE
    FK_PUSH_E_ARITH,      // FK_PUSH_E starting FS_TOP_ARITH
    FK_PUSH_4_CONST,      // FK_PUSH_4 starting FS_CONST_VALUE
    FK_PUSH_LOCAL_INDEX,  // FK_PUSH_LOCAL starting FS_INDEX
    FK_PUSH_LOCAL_APPEND, // FK_PUSH_LOCAL starting FS_APPEND_STORE
    FK_PUSH_LOCAL_ARITH,  // FK_PUSH_LOCAL starting FS_ARITH, FS_ARITH_STORE or FS_COMPARE_JUMP
    FK_STORE_VV,          // FK_ADD_VV ... FK_MOD_VV starting FS_STORE_VV
    FK_PUSH_BUILTIN_SEQ,  // FK_PUSH_BUILTIN starting a sequence
    FK_PUSH_SELF_ARITH,   // FK_PUSH_SELF starting FS_ARITH, FS_ARITH_STORE or FS_COMPARE_JUMP
    FK_PUSH_OTHER_ARITH,  // FK_PUSH_OTHER starting one of them
    FK_PAIR_STORE,        // FK_PUSH_LOCAL, FK_PUSH_SELF or FK_PUSH_OTHER starting FS_PAIR_STORE
    FK_END,               // the entry after the last word: the code ends
    FK_COUNT
};

// Sequences that start with push.v local.x (or a user variable x of self or other, or a
// built-in variable of FK_PUSH_BUILTIN) and run as one step when their words are still in
// place and x holds a plain real (otherwise the push runs alone); V.y below is a user
// variable of the locals, self or other:
//   push.v local.x; push.e/.i k; OP.i.v                 OP one of add sub mul div mod
//   push.v local.x; push.e/.i k; OP.i.v; pop.v.v V.y
//   push.v local.x; push.e/.i k; sCC.i.v; bt/bf L       sCC one of the comparisons
//   push.v local.x; push.s k; add.s.v; pop.v.v local.y  (local x holds a string)
//   push.v V.x; push.v V.y [push.e/.i k; OP.i.v ...]; OP.v.v; pop.v.v V.z  (y a real too)
//   push.v V.x; push.e/.i k; OP.i.v [...]; OP.v.i; conv.v.i  an .i below combined, as an index
// and these:
//   push.e k; OP.i.v                   the real value on top becomes value OP k
//   OP.v.v; pop.v.v V.y                the two real values on top, into y
//   push.v local.x; conv.v.i           x as an index
//   push.e/.i k; conv.i.v              k as a value
//   push.e k; push.v local.x; conv.v.i  a selector and x as an index
//   push.e k; push.v local.x; conv.v.i; push.i n; mul.i.i; push.v local.y; conv.v.i; add.i.i
//                                      a selector and the index x * n + y (two dimensions)
// FS_ARITH, FS_ARITH_INDEX and FS_TOP_ARITH go on through the pairs push.e/.i k; OP.i.v that follow them
// (arg2 of them), stopping where a pair would not run as its lean path does.
// No instruction after the first is a branch target.
enum VMFastSequence : uint8_t
{
    FS_NONE,
    FS_ARITH,          // the result stays on the stack: arg2 = pairs that follow
    FS_ARITH_STORE,    // into local y: arg2 = y's id
    FS_COMPARE_JUMP,   // arg2 = the branch target
    FS_APPEND_STORE,   // arg2 = y's id
    FS_TOP_ARITH,      // push.e k; OP.i.v: arg2 = pairs that follow
    FS_STORE_VV,       // OP.v.v; pop.v.v local.y: arg2 = y's id
    FS_INDEX,          // push.v local.x; conv.v.i
    FS_SELECTOR_INDEX, // push.e k; push.v local.x; conv.v.i: arg2 = x's id
    FS_ROW_INDEX,      // FS_SELECTOR_INDEX, then push.i n; mul.i.i; push.v local.y; conv.v.i; add.i.i
    FS_CONST_VALUE,    // push.e/.i k; conv.i.v: the real k as a value
    FS_PAIR_STORE,     // push.v A.x; push.v B.y [FS_ARITH's pairs]; OP.v.v; pop.v.v C.z
    FS_ARITH_INDEX,    // FS_ARITH, then OP.v.i (below it an .i); conv.v.i: arg2 = its pairs that follow
};

struct VMFastOp
{
    uint32_t word;    // the instruction word; the complement of the code word inside operands
    uint8_t kind;     // VMFastKind
    uint8_t bytes;    // instruction length
    uint8_t sequence; // VMFastSequence starting here
    uint8_t seqBytes; // length of the whole sequence
    int32_t arg;
    int32_t arg2;
};
static_assert(sizeof(VMFastOp) == 16, "the fast loop finds an entry at 4 * pc");

struct VMRegCode;

struct VMFastCode
{
    std::vector<VMFastOp> ops; // by word index (byte offset / 4), and one FK_END entry at the end
    VMRegCode* reg = nullptr;  // the unit's register form, when it has one (VMRegCode.h)
};

// The entries of verified code; null when code does not pass VMCode_Verify.
VMFastCode* VMFastCode_Make(const uint8_t* code, uint32_t length);
