// Verified code units in register form: the third way a unit runs, after the checked loop
// and the fast loop. A unit whose every instruction has a stack effect known before it
// runs (item sizes follow the instructions' types and the dup counts; .l items and the rarer
// forms keep a unit out) is translated once into ops over slots: its locals, its constants,
// one slot per stack position and, last, its arguments. A string item's slot holds its
// handle (the run's string table owns the text); only handlers' instructions consume one,
// but for a text appended to a string local (RK_APPEND). An instruction the ops do not cover
// is an RK_BYTE_CODE op, where the frame goes back to the other loops (see VMRegCode::entry
// for where it comes back). Locals then live in slots instead of
// the hashed list, and pushes of locals, constants and arguments are folded into the op that
// consumes them, so `s = s + i * 3` is two ops, and a script call takes its arguments from
// wherever they are held. The argument slots of a frame called from byte code hold copies of
// the argument slots of the run (they own nothing, and are read again whenever a handler
// ran); those of a light frame (VM.h) own its arguments.
//
// A with-block's frame is a stack item of its own (VM_REG_WITH_FRAME) that stays on the value
// stack where the byte code has it: the ops open and close blocks over one instance, and a
// block whose frame is longer (several instances) sends the frame to the other loops, as the
// frame no longer matches the layout. A unit that opens blocks is never a light frame, whose
// stack is its caller's. Variable ops remember where they found their variable while only
// register ops run (VMRegVarCache), and calls the script they called (VMRegCallSite).
//
// Nothing changes for a run: an op that meets anything but its common case (an operand that
// is not a real, a local never set, a division by zero, an array that must be copied first,
// a branch that lets the host process messages) writes the run back into the byte-code form
// it stands for, as of the byte-code instruction where its work began (`bailPc`): the locals
// into the locals list, the stack items onto the value stack with their cell tags. The
// checked loop then runs the instructions up to where the op ends, with every check and error
// they always had, and the register form takes the run back if the frame goes on at an
// instruction it has a layout for; otherwise the run goes on in the other loops. A run report
// that lists the locals (a run-time error) first copies them into the list.
//
// Only runs without a debugger link, a pending single step or any break word ever written
// use it; a unit that fails verification never does.
#pragma once

#include "runtime/vm/ByteCode.h"
#include "runtime/Value.h"

#include <cstdint>
#include <vector>

class CCode;
class CInstance;
class CVariableList;
struct VMRegCode;

// The kind of a local slot that holds nothing: the variable was never set in this call.
constexpr uint32_t VM_REG_ABSENT = VALUE_KIND_MASK;

// The stack item of a with-block over one instance: its frame {0, handle, handle} stays on
// the value stack itself while the block runs, where the byte code has it. Blocks over
// several instances have longer frames and run in the other loops.
constexpr uint8_t VM_REG_WITH_FRAME = 8;
constexpr int VM_REG_WITH_BYTES = 12;

// The bytes a stack item of a layout takes.
inline int VMRegItem_Bytes(uint8_t type)
{
    return type == VM_REG_WITH_FRAME ? VM_REG_WITH_BYTES : VM_StackItemSize(type);
}

enum VMRegKind : uint8_t
{
    RK_MOVE,  // d = a (a real; a local never set, or holding anything else, bails)
    RK_STORE, // local d = a (a held no array; d's string freed)
    RK_ADD,   // d = a + b on reals
    RK_SUB,
    RK_MUL,
    RK_DIV, // d = a / b on reals (a divisor near zero bails)
    RK_MOD,
    RK_REM,       // d = a div b: the quotient of reals as whole numbers (a zero divisor bails)
    RK_ARITH_INT, // d = a OP b on 32-bit integers, wrapping (op = add sub mul)
    RK_COMPARE,   // d = a CMP b on reals, 0 or 1
    RK_JUMP_LT,   // to target when a < b, on reals; one kind per comparison, in the order of
    RK_JUMP_LE,   // the comparison opcodes
    RK_JUMP_EQ,
    RK_JUMP_NE,
    RK_JUMP_GE,
    RK_JUMP_GT,
    RK_JUMP_NOT_LT, // to target when not a < b; and so on
    RK_JUMP_NOT_LE,
    RK_JUMP_NOT_EQ,
    RK_JUMP_NOT_NE,
    RK_JUMP_NOT_GE,
    RK_JUMP_NOT_GT,
    RK_TO_INT,      // d = a truncated to a 32-bit integer
    RK_BOOL_VALUE,  // d = a != 0
    RK_JUMP,        // to target
    RK_JUMP_IF,     // to target when (a != 0) == flag
    RK_GET_VAR,     // d = variable id of the list the selector names (a real); b = its place
                    // in varCaches; n = 1 when the list is other's
    RK_SET_VAR,     // variable id of the list the selector names = a; b and n as for RK_GET_VAR
    RK_GET_ELEMENT, // d = element [index] of the array local a (a real)
    RK_SET_ELEMENT, // element [index] of the array local a = value d
                    // index (op): 0 the index slot b; 1 slot b truncated to an integer;
                    // 2 slots b and n truncated, b * selector + n wrapping at 32 bits
    RK_CALL,        // script call of n arguments, the stack items a .. a + n - 1 (argument0 at
                    // a + n - 1), held by the slots args[d ..] names; result into a; b = the call
                    // site
    RK_RETURN,      // return a; n = 1 when locals or items below a may own something
    RK_END,         // the code ends (falls off the end); n as for RK_RETURN
    RK_PUSHENV,     // a with-block over the instance id a: its frame at selector bytes below the
                    // frame pointer's items; to target when the instance is gone
    RK_POPENV,      // the end of the with-block whose frame is at selector bytes below
    RK_ADD_LOCAL,   // RK_ADD to RK_ARITH_INT and RK_TO_INT with the result into a local, which
    RK_SUB_LOCAL,   // may own something
    RK_MUL_LOCAL,
    RK_DIV_LOCAL,
    RK_MOD_LOCAL,
    RK_REM_LOCAL,
    RK_ARITH_INT_LOCAL,
    RK_TO_INT_LOCAL,
    RK_APPEND,    // local d = the string local a followed by code string target (in place when d is a)
    RK_LOGIC,     // d = a OP b on booleans (op = and or xor), as the handler combines two booleans
    RK_TRUTH,     // d = a > 0.5 for a real a (conv.v.b)
    RK_NOT,       // d = a == 0 (not.b)
    RK_NEGATE,    // d = -a on reals
    RK_BYTE_CODE, // one byte-code instruction run by its handler (through the bail path)
    RK_COUNT
};

// The compare-and-jump kind of a comparison opcode, jumping when its result is whenTrue.
inline uint8_t VMRegKind_CompareJump(uint8_t opcode, bool whenTrue)
{
    return uint8_t((whenTrue ? RK_JUMP_LT : RK_JUMP_NOT_LT) + (opcode - OP_SLT));
}

// d, a and b (and n of a two-index element op) name slots by byte offset, slot index times
// 16, so that the loop adds them to its slot base without scaling.
struct VMRegOp
{
    uint8_t kind; // VMRegKind
    uint8_t op;   // the byte-code opcode of arithmetic and comparisons
    uint8_t flag; // jumps: the condition; set/get var: the selector is local (never)
    uint8_t pad = 0;
    uint16_t d, a, b;
    uint16_t n;         // call: argument count
    int32_t target;     // jumps: bytes from this op to the op jumped to; calls: script index;
                        // vars: variable id
    int32_t selector;   // vars: the selector
    int32_t bailPc;     // byte-code pc where the op's work begins
    int32_t endPc;      // byte-code pc where it ends
    int32_t bailLayout; // the layout at bailPc
    int32_t pc = 0;     // calls: the call instruction's pc
};

// A call op's argument: the slot that holds it (a byte offset), and whether that is a constant, local or
// argument still held by its own slot (copied) rather than a temp (moved).
struct VMRegArg
{
    uint16_t slot;
    uint8_t alias;
    uint8_t pad = 0;
};

// One stack item of a layout, lowest (first pushed) first: its byte-code type and the slot
// that holds it. A constant or a local not yet consumed is held by its own slot (alias),
// every other item by the slot of its stack position.
struct VMRegItem
{
    uint8_t type;
    uint8_t alias;
    uint16_t slot;
};

struct VMRegLayout
{
    int32_t first; // into items
    int32_t count;
    int32_t bytes; // what the items take on the value stack
};

// What a call site last found: while the host gives the same script with the same code,
// its register form is known without asking the unit; and while no code but register ops
// ran since (the same epoch, VM_RegisterEpoch), the host need not be asked at all.
struct VMRegCallSite
{
    const CCode* script = nullptr;
    const void* unit = nullptr;
    const VMRegCode* reg = nullptr;
    bool light = false; // reg can run as a light frame (it opens no with-block)
    const char* name = nullptr;
    uint64_t epoch = 0;
};

// Where a variable op last found its variable: while no code but register ops ran since
// (the same epoch) and self (other, for an op on other's list) is the same instance, the
// variable is the same one, as register ops never remove variables.
struct VMRegVarCache
{
    uint64_t epoch = 0;
    const void* instance = nullptr;
    VMValue* value = nullptr;
};

// What a with-block over an instance id last found for an id: while no code but register
// ops ran since (the same epoch), the id's live instance (null when there is none) and its
// variable list are the same, as register ops never create, destroy or deactivate one.
// A unit keeps a few, by id (instance ids mostly follow each other).
struct VMRegInstanceCache
{
    uint64_t epoch = 0;
    int32_t id = 0;
    CInstance* instance = nullptr;
    CVariableList* list = nullptr;
};
constexpr uint32_t VM_REG_INSTANCE_CACHES = 16;

// Changes whenever code other than register ops may have run (entering the register loop,
// after a handler's instruction): only such code can change the host's scripts.
extern uint64_t VM_RegisterEpoch;

// Builds without NDEBUG count the ops the register loop dispatched, by kind, and the ops that
// went back to byte code for their work (bails; an RK_BYTE_CODE op is counted by its kind
// alone), so that tests can see which ops a program reached. Release builds leave them 0.
extern uint64_t VM_RegisterOpCounts[RK_COUNT];
extern uint64_t VM_RegisterBails;

struct VMRegCode
{
    std::vector<VMRegOp> ops;
    std::vector<VMRegItem> items;
    std::vector<VMRegArg> args; // of the call ops, lowest item first
    std::vector<VMRegLayout> layouts;
    std::vector<int32_t> pcLayout; // by word index: the layout at an instruction start, or -1
    std::vector<int32_t> pcOp;     // by word index: the op that resumes there, or -1
    std::vector<int32_t> localIds; // slot i (i < localCount) holds this local
    std::vector<double> constants; // slots localCount .. localCount + constants - 1
    std::vector<VMValue> image;    // every slot as a frame starts: locals absent, constants set
    mutable std::vector<VMRegCallSite> sites;
    mutable std::vector<VMRegVarCache> varCaches;
    mutable VMRegInstanceCache instances[VM_REG_INSTANCE_CACHES]; // by id modulo their count
    int32_t localCount = 0;
    int32_t slotCount = 0;     // every slot but the arguments', which follow
    int32_t argumentCount = 0; // argument slots read (the highest argument read, plus one)
    int32_t mostBytes = 0;     // the deepest layout's bytes
    uint64_t serial = 0;       // unique to this translation, never reused
    bool withBlocks = false;   // its with-frames need a frame pointer of its own: never a light frame
    // No op runs a handler's instruction: a frame of it starts in register form. A unit with
    // such ops starts in the other loops, and the register form takes the frame over where a
    // branch goes back to the head of a loop without them (warmHeads, by word index), and
    // gives it back at the first such op.
    bool entry = false;
    std::vector<uint8_t> warmHeads;
    mutable bool reentryOff = false; // a frame could not be taken over once: never again
};

// The register form of verified code, or null when the unit keeps to the other loops.
VMRegCode* VMRegCode_Make(const uint8_t* code, uint32_t length);
void VMRegCode_Free(VMRegCode* reg);
