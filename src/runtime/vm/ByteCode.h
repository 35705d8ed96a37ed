// The byte-code word format shared by the code generator, the game-data loader,
// the virtual machine and the debugger link.
//
// Byte code is a sequence of little-endian 32-bit words. Every instruction starts
// with one instruction word; some are followed by a 4- or 8-byte operand.
//
//   non-branch form   31......24 23..20 19..16 15..............0
//                     | opcode  | type2 | type1 |     imm16      |
//
//   branch form       31......24 23..............................0
//                     | opcode  |   signed offset in words         |
//
// Opcode byte: bit 0x40 = an operand follows (its size by type1), bit 0x20 = branch
// form, bit 0x80 = only type1 is meaningful; bits 4-0 index the handler table.
// A taken branch continues at (address of the branch word) + 4 * offset.
//
// The word format, opcode table (`VMOpInfoTable`, "ORDER OP" with the handler table in
// `VMLoop.cpp`) and the buffers are in `src/runtime/vm/ByteCode.h`. `tests/support/Assembler.h`
// turns a text listing into words and `Disassembler.h` lists words back in the same syntax (a
// listing reassembles to the same words), so tests and golden listings of the code generator can
// be written as text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/Selector.h"

// ORDER OP: the low five bits of each opcode are its handler slot; VMLoop.cpp's handler
// table and VMOpInfoTable below follow this list.
enum VMOpcode : uint8_t
{
    OP_CONV = 0x03,    // T1 T2  pop a T1 item, push it converted to T2
    OP_MUL = 0x04,     // T1 T2  below * top (number below, string on top: repetition)
    OP_DIV = 0x05,     // T1 T2  below / top
    OP_REM = 0x06,     // T1 T2  integer quotient of below by top (keyword div)
    OP_MOD = 0x07,     // T1 T2  remainder of below by top
    OP_ADD = 0x08,     // T1 T2  below + top; two strings are joined
    OP_SUB = 0x09,     // T1 T2  below - top
    OP_AND = 0x0a,     // T1 T2  bitwise and (logical for two booleans)
    OP_OR = 0x0b,      // T1 T2  bitwise or (logical for two booleans)
    OP_XOR = 0x0c,     // T1 T2  bitwise xor (logical for two booleans)
    OP_NEG = 0x0d,     // T1     negate the top item in place
    OP_NOT = 0x0e,     // T1     complement the top item in place (logical for .b)
    OP_SHL = 0x0f,     // T1 T2  below << top
    OP_SHR = 0x10,     // T1 T2  below >> top, sign fill
    OP_SLT = 0x11,     // T1 T2  push .b below < top
    OP_SLE = 0x12,     // T1 T2  push .b below <= top
    OP_SEQ = 0x13,     // T1 T2  push .b below == top
    OP_SNE = 0x14,     // T1 T2  push .b below != top
    OP_SGE = 0x15,     // T1 T2  push .b below >= top
    OP_SGT = 0x16,     // T1 T2  push .b below > top
    OP_POP = 0x41,     // T1 T2 ref  store a T2 value into a variable (T1 v or i; e rearranges)
    OP_DUP = 0x82,     // T1 imm  duplicate the top imm16 + 1 items
    OP_RET = 0x9d,     // T1     return the top item from a script call
    OP_EXIT = 0x9e,    // T1     leave the current script (the run at depth 0)
    OP_POPZ = 0x9f,    // T1     drop the top item, freeing what it owns
    OP_B = 0xb7,       // off    branch
    OP_BT = 0xb8,      // off    pop .b, branch when non-zero
    OP_BF = 0xb9,      // off    pop .b, branch when zero
    OP_PUSHENV = 0xbb, // off    pop a selector, open a with-block (skip it when empty)
    OP_POPENV = 0xbc,  // off    next instance of the with-block (branch back) or close it
    OP_PUSH = 0xc0,    // T1 operand  push a constant, a string or a variable
    OP_CALL = 0xda,    // T1 imm func  call a function with imm16 arguments
    OP_BREAK = 0xff,   // imm    breakpoint (0), array-index check (-1), else nothing
};

constexpr uint8_t OPCODE_HAS_OPERAND = 0x40;
constexpr uint8_t OPCODE_BRANCH_FORM = 0x20;
constexpr uint8_t OPCODE_SINGLE_TYPE = 0x80;
constexpr uint8_t OPCODE_SLOT_MASK = 0x1f;
constexpr int VM_HANDLER_SLOTS = 32;

// Words of this value or more are break words (the popz slot hands them on).
constexpr uint32_t VM_BREAK_WORD_MIN = 0xff000000u;
constexpr uint32_t VM_BREAKPOINT_WORD = 0xffff0000u;  // armed debugger breakpoint
constexpr uint32_t VM_STEP_BREAK_WORD = 0xff0f0000u;  // substituted when single-stepping
constexpr uint32_t VM_POPENV_DROP_WORD = 0xbcf00000u; // leave a with-block through break

// The 4-bit type fields.
enum VMStackType : uint8_t
{
    VMT_DOUBLE = 0,
    VMT_FLOAT = 1,
    VMT_INT = 2,
    VMT_LONG = 3,
    VMT_BOOL = 4,
    VMT_VARIABLE = 5,
    VMT_STRING = 6,
    VMT_DEBUG_STRING = 7, // operand only: the debugger's temporary string table
    VMT_EMPTY = 15,
};

// Variable reference operand of push.v / pop.v / pop.i.
constexpr uint32_t VARREF_WHOLE = 0x80000000u;         // no element index on the stack
constexpr uint32_t VARREF_INSTANCE_BIAS = 0x40000000u; // selector + 100000
constexpr uint32_t VARREF_SELECTOR_IMM = 0x20000000u;  // selector in imm16, not on the stack
constexpr uint32_t VARREF_ID_MASK = 0x1fffffffu;

// Function index space.
constexpr int32_t FIRST_SCRIPT_INDEX = 100000;
constexpr int32_t FIRST_EXTENSION_INDEX = 500000;

enum VMOpForm : uint8_t
{
    OPFORM_TWO_TYPES,
    OPFORM_ONE_TYPE,
    OPFORM_BRANCH,
};

struct VMOpInfo
{
    uint8_t opcode;
    const char* mnemonic;
    VMOpForm form;
};

// Every opcode of VMOpcode, in its order.
extern const VMOpInfo VMOpInfoTable[];
constexpr int VM_OPCODE_COUNT = 33;

// Decoding helpers.
inline uint8_t VM_Opcode(uint32_t word)
{
    return uint8_t(word >> 24);
}
inline uint8_t VM_Type1(uint32_t word)
{
    return uint8_t((word >> 16) & 0xf);
}
inline uint8_t VM_Type2(uint32_t word)
{
    return uint8_t((word >> 20) & 0xf);
}
inline int32_t VM_Imm16(uint32_t word)
{
    return int16_t(word & 0xffff);
}
inline int32_t VM_BranchOffset(uint32_t word)
{
    return int32_t(word << 8) >> 8;
}

// Encoding helpers.
inline uint32_t VM_Word1(uint8_t op, uint8_t t1, int32_t imm = 0)
{
    return uint32_t(op) << 24 | uint32_t(t1 & 0xf) << 16 | (uint32_t(imm) & 0xffff);
}
inline uint32_t VM_Word2(uint8_t op, uint8_t t1, uint8_t t2, int32_t imm = 0)
{
    return uint32_t(op) << 24 | uint32_t(t2 & 0xf) << 20 | uint32_t(t1 & 0xf) << 16 |
           (uint32_t(imm) & 0xffff);
}
inline uint32_t VM_BranchWord(uint8_t op, int32_t offset)
{
    return uint32_t(op) << 24 | (uint32_t(offset) & 0xffffff);
}

// Operand bytes after a word whose type1 is type: 8 4 4 8 4 4 4 4, 0 above.
inline constexpr int8_t VMOperandSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
// Bytes a stack item of the type takes: 8 4 4 8 4 16 4, 0 above.
inline constexpr int8_t VMStackItemSizes[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline int VM_OperandSize(int type)
{
    return (type < 0 || type > 15) ? 0 : VMOperandSizes[type];
}
inline int VM_StackItemSize(int type)
{
    return (type < 0 || type > 15) ? 0 : VMStackItemSizes[type];
}
// Mnemonic of a full opcode byte, "unknown" for any other value.
const char* VM_OpName(int opcode);
// ".d" ".f" ".i" ".l" ".b" ".v" ".s" ".e", empty for the types without a suffix.
const char* VM_TypeSuffix(int type);
// The table row of a full opcode byte, or null.
const VMOpInfo* VM_OpInfo(int opcode);
// True for the opcodes of VMOpcode (every other byte is refused by the VM).
struct VMKnownOpcodeTable
{
    bool known[256] = {};
    constexpr VMKnownOpcodeTable()
    {
        const uint8_t opcodes[] = {OP_CONV,    OP_MUL,    OP_DIV,  OP_REM,  OP_MOD,  OP_ADD, OP_SUB,
                                   OP_AND,     OP_OR,     OP_XOR,  OP_NEG,  OP_NOT,  OP_SHL, OP_SHR,
                                   OP_SLT,     OP_SLE,    OP_SEQ,  OP_SNE,  OP_SGE,  OP_SGT, OP_POP,
                                   OP_DUP,     OP_RET,    OP_EXIT, OP_POPZ, OP_B,    OP_BT,  OP_BF,
                                   OP_PUSHENV, OP_POPENV, OP_PUSH, OP_CALL, OP_BREAK};
        for (uint8_t op : opcodes)
            known[op] = true;
    }
};
inline constexpr VMKnownOpcodeTable VMKnownOpcodes{};
constexpr bool VM_IsKnownOpcode(uint8_t op)
{
    return VMKnownOpcodes.known[op];
}

// Bytes of an instruction (word and operand) by opcode and type1; 0 for an unknown opcode.
struct VMInstructionBytesTable
{
    int8_t bytes[256 * 16] = {};
    constexpr VMInstructionBytesTable()
    {
        for (int op = 0; op < 256; ++op)
            for (int type = 0; type < 16; ++type)
                if (VM_IsKnownOpcode(uint8_t(op)))
                    bytes[op * 16 + type] =
                        int8_t(4 + ((op & OPCODE_HAS_OPERAND) ? VMOperandSizes[type] : 0));
    }
};
inline constexpr VMInstructionBytesTable VMInstructionBytes{};
// One table read says whether the opcode is known (non-zero) and how long the instruction is.
inline int VM_InstructionBytes(uint32_t word)
{
    return VMInstructionBytes.bytes[(word >> 20 & 0xff0) | (word >> 16 & 0xf)];
}

// True when code can run without the per-instruction checks: every instruction has a
// known opcode and lies wholly inside the code, the last one ends where the code ends,
// and every branch that can be taken lands on an instruction or on the end. Code that
// fails still runs, through the checked loop, which reports the fault where it is met.
bool VMCode_Verify(const uint8_t* code, uint32_t length);

struct VMFastCode;
void VMFastCode_Free(VMFastCode* fast);

// A read-only view of byte code or debug pairs. A view into loaded game data does
// not own its bytes; one made from a write buffer does and frees them.
class VMBuffer
{
  public:
    VMBuffer() = default;
    VMBuffer(const uint8_t* data, uint32_t size, bool owned) : m_size(size), m_data(data), m_owned(owned) {}
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    uint32_t m_size = 0;
    const uint8_t* m_data = nullptr;
    bool m_owned = false;

    // The form the VM's fast loop runs (VMFastCode.h), made on the first ask and kept
    // while m_data and m_size stay; null when the bytes fail VMCode_Verify. After a unit
    // first runs only the debugger's break words may change its bytes (the fast loop
    // hands a changed word to the checked loop).
    const VMFastCode* FastCode() const
    {
        if (m_fastData == m_data && m_fastSize == m_size && m_fastState != 0) return m_fast;
        return MakeFastCode();
    }
    bool Verified() const { return FastCode() != nullptr; }

  protected:
    // Writing into the bytes makes the kept form stale.
    void ForgetFastCode();

  private:
    const VMFastCode* MakeFastCode() const;
    mutable VMFastCode* m_fast = nullptr;
    mutable const uint8_t* m_fastData = nullptr;
    mutable uint32_t m_fastSize = 0;
    mutable int8_t m_fastState = 0; // 0 not made yet, 1 made, -1 the code failed
};

// Growing buffer the code generator writes into. While writing, the size field holds
// the capacity; Finish turns it into the number of bytes written.
class VMWriteBuffer : public VMBuffer
{
  public:
    explicit VMWriteBuffer(uint32_t capacity);

    void Reserve(uint32_t words);
    void Write(uint32_t word);
    void Write(const uint32_t* words, uint32_t count);
    void WriteDouble(double value);
    void WriteInt64(int64_t value);
    void WriteInt(int32_t value) { Write(uint32_t(value)); }
    void WriteBool(bool value) { Write(value ? 1u : 0u); }
    // Overwrites a word already written (label fix-ups).
    void Patch(uint32_t byteOffset, uint32_t word);
    uint32_t Word(uint32_t byteOffset) const;
    uint32_t Used() const { return m_used; }
    uint32_t Capacity() const { return m_size; }
    // Ends writing: the size becomes the bytes written.
    void Finish()
    {
        m_size = m_used;
        ForgetFastCode();
    }

  private:
    uint8_t* Storage() { return const_cast<uint8_t*>(m_data); }
    uint32_t m_used = 0;
};

// Debug pairs {code offset, source text offset}, in increasing code offset.
// The last pair at or before pc, or null.
const uint32_t* DebugLineMap_Find(const VMBuffer* debugInfo, uint32_t pc);
// 1-based line of the pair's text offset (honouring "#line name n" markers), -1
// without a pair. nameOut, when given, receives a heap copy of a marker's name
// (free with MemoryManager) or null.
int DebugLineMap_GetLine(const uint32_t* pair, const char* text, char** nameOut);
// The source line that holds the pair's text offset (a static buffer).
const char* DebugLineMap_GetLineText(const uint32_t* pair, const char* text);
