/*
 * Turns a parsed syntax tree into stack-machine bytecode plus a map from code offsets to source
 * offsets. A single recursive walk emits each node's words as it is met, operands before the
 * instruction that uses them, while a compile-time stack of types follows the values the code will
 * have on the run-time stack and decides where conversions go. Forward jumps are written with an
 * empty offset and patched once their label is placed. One generator serves one tree: run Program
 * or Expression first, then take the bytecode, then the line map.
 */
#include "runtime/compiler/CodeGen.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/MemoryManager.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/CodeStrings.h"
#include "runtime/CodeVariable.h"
#include "runtime/compiler/Lexer.h"
#include "runtime/VariableList.h"

namespace
{

constexpr uint32_t INITIAL_BUFFER_BYTES = 16;
constexpr int TYPE_STACK_RESERVE = 1024;
// These bounds are the signed 16-bit range of the immediate inside an instruction word. Values
// outside it need operand words of their own.
constexpr int32_t IMM16_MIN = -32768;
constexpr int32_t IMM16_MAX = 32767;

// A branch target that may be used before its place is known. Until Define runs, each Branch to it
// leaves its own byte offset in fixups; afterwards branches compute their distance directly from
// position. Loops hand out raw pointers to these, so a label must outlive the compilation of the
// body that can jump to it.
struct CodeLabel
{
    const char* name; // for reading a listing while debugging the generator
    uint32_t position = 0;
    std::vector<uint32_t> fixups; // byte offsets of branch words still waiting for the position
    bool defined = false;
    int breaks = 0; // break statements that branched here

    explicit CodeLabel(const char* labelName) : name(labelName) {}
};

class CodeGenerator
{
  public:
    CodeGenerator() : m_code(INITIAL_BUFFER_BYTES) { m_types.reserve(TYPE_STACK_RESERVE); }

    // Only a block root produces code; with any other kind the buffer stays empty and TakeByteCode
    // returns null.
    void Program(const CodeNode& root)
    {
        if (root.kind == NODE_BLOCK) Block(root);
    }

    // Leaves the result on the run-time stack as a variable-typed value, whatever the expression's
    // own type. PopType only balances the compile-time stack and emits nothing. No statement is
    // compiled on this path, so an expression has no line map.
    void Expression(const CodeNode& root)
    {
        Value(root);
        ConvertTo(VMT_VARIABLE);
        PopType();
    }

    VMBuffer* TakeByteCode()
    {
        m_code.Finish();
        if (m_code.m_size == 0) return nullptr;
        // The write buffer hands its storage to a plain view owned by the code unit.
        VMBuffer* view = new VMBuffer(m_code.m_data, m_code.m_size, true);
        // Ownership moves to the view, which was created as owner just above. Both changes belong
        // together, or two buffers would claim the same storage.
        m_code.m_owned = false;
        return view;
    }

    // The line map: {code offset, source text offset} per statement, in code order; null
    // when no statement produced code.
    VMBuffer* TakeDebugInfo()
    {
        if (m_lines.empty()) return nullptr;
        const size_t bytes = m_lines.size() * 4;
        uint8_t* pairs = static_cast<uint8_t*>(MEM_ALLOC(bytes));
        std::memcpy(pairs, m_lines.data(), bytes);
        return new VMBuffer(pairs, uint32_t(bytes), true);
    }

  private:
    // ---- type stack ----
    void PushType(uint8_t type) { m_types.push_back(type); }
    // An empty stack gives VMT_EMPTY instead of failing, because node kinds that emit nothing also
    // push no type.
    uint8_t PopType()
    {
        if (m_types.empty()) return VMT_EMPTY;
        uint8_t type = m_types.back();
        m_types.pop_back();
        return type;
    }
    uint8_t TopType() const { return m_types.empty() ? uint8_t(VMT_EMPTY) : m_types.back(); }

    // ---- emission ----
    uint32_t Here() const { return m_code.Used(); }
    void Emit1(uint8_t op, uint8_t type, int32_t imm = 0) { m_code.Write(VM_Word1(op, type, imm)); }
    void Emit2(uint8_t op, uint8_t type1, uint8_t type2, int32_t imm = 0)
    {
        m_code.Write(VM_Word2(op, type1, type2, imm));
    }
    // Does not touch the type stack. A caller that keeps the value as an operand must follow with
    // PushType(VMT_INT); one whose next instruction consumes it at once, such as the counter code
    // in Repeat, leaves the type out.
    void PushInt(int32_t value)
    {
        Emit1(OP_PUSH, VMT_INT);
        m_code.WriteInt(value);
    }

    // Converts the value on top of the stack, so it has to run before anything else is pushed over
    // that value. Emits nothing when the tracked type already matches; a wrong entry on the type
    // stack would therefore silently drop a needed conversion.
    void ConvertTo(uint8_t type)
    {
        uint8_t from = PopType();
        if (from != type) Emit2(OP_CONV, from, type);
        PushType(type);
    }

    // Offsets count 4-byte words from the branch word itself, not from the word after it. For a
    // label at byte 8 and a branch at byte 20, the offset is (8 - 20) / 4 = -3.
    void Branch(uint8_t op, CodeLabel& label)
    {
        if (label.defined)
        {
            int32_t offset = (int32_t(label.position) - int32_t(Here())) / 4;
            m_code.Write(VM_BranchWord(op, offset));
        }
        else
        {
            // Here() must be recorded before the write, as Define patches the word at exactly this
            // offset. The opcode goes into the top byte and the low 24 bits stay zero until then.
            label.fixups.push_back(Here());
            m_code.Write(uint32_t(op) << 24);
        }
    }

    // Places the label at the current end of the code and completes the branches that waited for
    // it. A branch at byte 8 to a label placed at byte 24 gets offset 4. Only the low 24 bits are
    // replaced, so the same patching serves conditional, unconditional and with-block branches.
    void Define(CodeLabel& label)
    {
        label.position = Here();
        label.defined = true;
        for (uint32_t at : label.fixups)
        {
            uint32_t word = m_code.Word(at);
            int32_t offset = (int32_t(label.position) - int32_t(at)) / 4;
            m_code.Patch(at, (word & 0xff000000u) | (uint32_t(offset) & 0xffffffu));
        }
        label.fixups.clear();
    }

    // ---- expressions ----
    void Value(const CodeNode& node)
    {
        switch (node.kind)
        {
        case NODE_CONSTANT:
            Constant(node.value);
            break;
        case NODE_CALL:
            Call(node);
            break;
        case NODE_VARIABLE:
            VariableReference(node);
            Emit1(OP_PUSH, VMT_VARIABLE);
            m_code.Write(VariableOperand(node));
            PushType(VMT_VARIABLE);
            break;
        case NODE_FIXED_VARIABLE:
            FixedReference(node, OP_PUSH, VMT_VARIABLE, 0);
            PushType(VMT_VARIABLE);
            break;
        case NODE_UNARY:
            Unary(node);
            break;
        case NODE_BINARY:
            Binary(node);
            break;
        default:
            break;
        }
    }

    // Picks the shortest encoding that holds the number exactly: 100 fits in the instruction word,
    // 40000 takes a 32-bit operand, 3000000000 a 64-bit integer and 0.5 a double. The type pushed
    // matters as much as the code, since later conversions and operators are chosen from it.
    void Constant(const VMValue& value)
    {
        if (VMValue_Kind(&value) == VALUE_STRING)
        {
            // push.s reads the string table by index: enter the text and emit its index.
            Emit1(OP_PUSH, VMT_STRING);
            m_code.WriteInt(CodeStrings_Add(value.str != nullptr ? value.str : ""));
            PushType(VMT_STRING);
            return;
        }
        if (VMValue_Kind(&value) != VALUE_REAL) return;
        double d = value.real;
        // Integral when the round trip through a 64-bit integer keeps it; out of range the
        // conversion gives the minimum, so only -2^63 itself survives beyond the range.
        bool integral = d == (double)Real_ToInt64(d);
        if (integral && d >= IMM16_MIN && d <= IMM16_MAX)
        {
            // The instruction is tagged VMT_EMPTY to mark the immediate form, but the value it
            // leaves is tracked as an int, the same as with the longer PushInt form.
            Emit1(OP_PUSH, VMT_EMPTY, (int32_t)d);
            PushType(VMT_INT);
        }
        else if (integral && d >= INT32_MIN && d <= INT32_MAX)
        {
            PushInt((int32_t)d);
            PushType(VMT_INT);
        }
        else if (integral)
        {
            Emit1(OP_PUSH, VMT_LONG);
            m_code.WriteInt64((int64_t)d);
            PushType(VMT_LONG);
        }
        else
        {
            Emit1(OP_PUSH, VMT_DOUBLE);
            m_code.WriteDouble(d);
            PushType(VMT_DOUBLE);
        }
    }

    void Call(const CodeNode& node)
    {
        // Arguments are evaluated last to first, so the first one ends up on top of the stack. For
        // f(a, b) the order is b, a, then the call with count 2 followed by the function number.
        // Side effects in arguments therefore happen right to left.
        for (int i = node.Count() - 1; i >= 0; i--)
        {
            Value(node.Child(i));
            ConvertTo(VMT_VARIABLE);
        }
        // The call consumes all its arguments, so their types go before the result's type is
        // pushed.
        for (int i = 0; i < node.Count(); i++)
            PopType();
        Emit1(OP_CALL, VMT_INT, node.Count());
        m_code.WriteInt(node.op);
        PushType(VMT_VARIABLE);
    }

    // Instance and element index of a kind-7 reference onto the stack (their types popped).
    void VariableReference(const CodeNode& node)
    {
        Value(node.Child(0));
        ConvertTo(VMT_INT);
        if (node.Count() >= 2)
        {
            Value(node.Child(1));
            ConvertTo(VMT_INT);
        }
        if (node.Count() >= 3)
        {
            PushInt(ARRAY_ROW_STRIDE);
            PushType(VMT_INT);
            Emit2(OP_MUL, VMT_INT, VMT_INT);
            PopType();
            Value(node.Child(2));
            ConvertTo(VMT_INT);
            Emit2(OP_ADD, VMT_INT, VMT_INT);
            PopType();
        }
        if (node.Count() >= 2) PopType();
        PopType();
    }

    // Without an index child the operand is flagged as a whole-variable access. This must agree
    // with VariableReference, which pushes an index only when there are at least two children.
    static uint32_t VariableOperand(const CodeNode& node)
    {
        uint32_t ref = uint32_t(node.op) & VARREF_ID_MASK;
        return node.Count() < 2 ? ref | VARREF_WHOLE : ref;
    }

    // push.v (type2 0) or pop.v.T of a fixed-instance variable. The selector rides in imm16 when it fits
    // (instance ids biased by 100000); any other selector is pushed as an integer first.
    void FixedReference(const CodeNode& node, uint8_t op, uint8_t type1, uint8_t type2)
    {
        int32_t selector = node.instance;
        uint32_t ref = (uint32_t(node.op) & VARREF_ID_MASK) | VARREF_WHOLE;
        int32_t imm = selector;
        // Biasing lets low instance ids use the short form. With a first id of 100000, 100005 is
        // stored as 5 with the bias flag, and 132768 is the first id that no longer fits.
        if (selector >= FIRST_INSTANCE_ID)
        {
            imm = selector - FIRST_INSTANCE_ID;
            ref |= VARREF_INSTANCE_BIAS;
        }
        if (imm >= IMM16_MIN && imm <= IMM16_MAX)
        {
            Emit2(op, type1, type2, imm);
            m_code.Write(ref | VARREF_SELECTOR_IMM);
            return;
        }
        // The long form pushes the unbiased selector, so the operand is rebuilt without the bias
        // and immediate flags that ref may carry by now. In a store the selector lands above the
        // value being stored.
        PushInt(selector);
        Emit2(op, type1, type2);
        m_code.Write((uint32_t(node.op) & VARREF_ID_MASK) | VARREF_WHOLE);
    }

    // One operand is replaced by one result, so the type stack needs no change beyond ConvertTo.
    // Logical and bitwise not share OP_NOT and differ only by operand type: !5 converts to bool
    // first, while ~5 applies OP_NOT to the int. Without the conversion both would give the same
    // code.
    void Unary(const CodeNode& node)
    {
        Value(node.Child(0));
        uint8_t type = TopType();
        switch (node.op)
        {
        case TOKEN_NOT:
            if (type == VMT_DOUBLE || type == VMT_FLOAT || type == VMT_INT || type == VMT_LONG ||
                type == VMT_VARIABLE)
                ConvertTo(VMT_BOOL);
            Emit1(OP_NOT, TopType());
            break;
        case TOKEN_MINUS:
            Emit1(OP_NEG, type);
            break;
        case TOKEN_BIT_NOT:
            if (type == VMT_DOUBLE || type == VMT_FLOAT || type == VMT_VARIABLE) ConvertTo(VMT_INT);
            Emit1(OP_NOT, TopType());
            break;
        default:
            break;
        }
    }

    enum OperandClass
    {
        CLASS_NONE,
        CLASS_BOOL,
        CLASS_ARITHMETIC,
        CLASS_INTEGER,
    };

    // Comparisons fall through to CLASS_NONE, which leaves their operands in the types they
    // arrived with.
    static OperandClass ClassOf(int op)
    {
        switch (op)
        {
        case TOKEN_AND:
        case TOKEN_OR:
        case TOKEN_XOR:
            return CLASS_BOOL;
        case TOKEN_PLUS:
        case TOKEN_MINUS:
        case TOKEN_TIMES:
        case TOKEN_DIVIDE:
        case TOKEN_DIV:
        case TOKEN_MOD:
            return CLASS_ARITHMETIC;
        case TOKEN_BIT_OR:
        case TOKEN_BIT_AND:
        case TOKEN_BIT_XOR:
        case TOKEN_SHIFT_LEFT:
        case TOKEN_SHIFT_RIGHT:
            return CLASS_INTEGER;
        }
        return CLASS_NONE;
    }

    // Acts on the top of the stack only, which is why Binary calls it after each operand and not
    // once for both. In arithmetic only a bool is changed, to int; the other types go to the
    // instruction as they are.
    void ConvertForClass(OperandClass cls)
    {
        if (cls == CLASS_BOOL)
            ConvertTo(VMT_BOOL);
        else if (cls == CLASS_INTEGER)
            ConvertTo(VMT_INT);
        else if (cls == CLASS_ARITHMETIC && TopType() == VMT_BOOL)
            ConvertTo(VMT_INT);
    }

    // Logical and bitwise operators map to the same opcodes, and the operand types set by
    // ConvertForClass tell them apart. TOKEN_ASSIGN inside an expression means comparison; the
    // statement form goes through Assign and never gets here.
    static uint8_t InstructionOf(int op)
    {
        switch (op)
        {
        case TOKEN_AND:
        case TOKEN_BIT_AND:
            return OP_AND;
        case TOKEN_OR:
        case TOKEN_BIT_OR:
            return OP_OR;
        case TOKEN_XOR:
        case TOKEN_BIT_XOR:
            return OP_XOR;
        case TOKEN_PLUS:
            return OP_ADD;
        case TOKEN_MINUS:
            return OP_SUB;
        case TOKEN_TIMES:
            return OP_MUL;
        case TOKEN_DIVIDE:
            return OP_DIV;
        case TOKEN_DIV:
            return OP_REM;
        case TOKEN_MOD:
            return OP_MOD;
        case TOKEN_SHIFT_LEFT:
            return OP_SHL;
        case TOKEN_SHIFT_RIGHT:
            return OP_SHR;
        case TOKEN_LESS:
            return OP_SLT;
        case TOKEN_LESS_EQUAL:
            return OP_SLE;
        case TOKEN_ASSIGN:
        case TOKEN_EQUAL:
            return OP_SEQ;
        case TOKEN_NOT_EQUAL:
            return OP_SNE;
        case TOKEN_GREATER_EQUAL:
            return OP_SGE;
        case TOKEN_GREATER:
            return OP_SGT;
        }
        return 0;
    }

    // Emits op over the two typed items on top and leaves the result type.
    void Operate(uint8_t instruction)
    {
        // The right operand was pushed last, so it comes off first and is named first in the
        // instruction. Swapping the two would break operators whose order matters, such as
        // subtraction.
        uint8_t right = PopType();
        uint8_t left = PopType();
        Emit2(instruction, right, left);
        // Relies on the comparison opcodes lying together between OP_SLT and OP_SGT. For the
        // remaining operators the operand with the larger stack size gives the result type, and
        // the left one wins a tie.
        if (instruction >= OP_SLT && instruction <= OP_SGT)
            PushType(VMT_BOOL);
        else if (instruction == OP_MUL && right == VMT_STRING && (left == VMT_DOUBLE || left == VMT_INT))
            PushType(VMT_STRING); // a number times a text repeats the text
        else
            PushType(VM_StackItemSize(right) > VM_StackItemSize(left) ? right : left);
    }

    // Both operands are evaluated in every case: the logical operators do not skip the right side,
    // so its side effects happen even when the left already settles the result.
    void Binary(const CodeNode& node)
    {
        OperandClass cls = ClassOf(node.op);
        Value(node.Child(0));
        ConvertForClass(cls);
        Value(node.Child(1));
        ConvertForClass(cls);
        Operate(InstructionOf(node.op));
    }

    // ---- stores ----
    void Store(const CodeNode& target)
    {
        uint8_t type = TopType();
        if (target.kind == NODE_FIXED_VARIABLE)
        {
            FixedReference(target, OP_POP, VMT_VARIABLE, type);
            PopType();
            return;
        }
        VariableReference(target);
        Emit2(OP_POP, VMT_VARIABLE, type);
        m_code.Write(VariableOperand(target));
        PopType();
    }

    // ---- statements ----
    void Block(const CodeNode& node)
    {
        for (const CodeNode& statement : node.children)
            Statement(statement);
    }

    void Statement(const CodeNode& node)
    {
        // A statement that produced no code gives its place to the next one.
        const uint32_t at = m_code.Used();
        // The last pair's offset sits at size() - 2. A nested block and its first statement both
        // start at the same byte, so the inner source position replaces the outer one and each
        // offset appears once.
        if (!m_lines.empty() && m_lines[m_lines.size() - 2] == at)
            m_lines.back() = uint32_t(node.position);
        else
            m_lines.insert(m_lines.end(), {at, uint32_t(node.position)});
        switch (node.kind)
        {
        case NODE_CALL:
            Call(node);
            // A call leaves a result even when the script ignores it. Dropping it keeps the stack
            // level across statements, which loop counters and switch values beneath depend on.
            Emit1(OP_POPZ, PopType());
            break;
        case NODE_ASSIGN:
            Assign(node);
            break;
        case NODE_IF:
            If(node);
            break;
        case NODE_WHILE:
            While(node);
            break;
        case NODE_DO:
            Do(node);
            break;
        case NODE_FOR:
            For(node);
            break;
        case NODE_REPEAT:
            Repeat(node);
            break;
        case NODE_WITH:
            With(node);
            break;
        case NODE_SWITCH:
            Switch(node);
            break;
        case NODE_EXIT:
            Emit1(OP_EXIT, VMT_INT);
            break;
        case NODE_RETURN:
            Value(node.Child(0));
            ConvertTo(VMT_VARIABLE);
            Emit1(OP_RET, PopType());
            break;
        case NODE_BREAK:
            // Outside a loop, with-block or switch a break emits nothing. The count is kept for
            // With, which adds its clean-up code only when a break reached its end label.
            if (!m_breaks.empty())
            {
                m_breaks.back()->breaks++;
                Branch(OP_B, *m_breaks.back());
            }
            break;
        case NODE_CONTINUE:
            Continue();
            break;
        case NODE_GLOBALVAR:
            // Takes effect during compilation: the globals are declared right here and no code is
            // emitted. Built-in ids, below the first user id, are passed over.
            for (const CodeNode& name : node.children)
            {
                if (name.op >= FIRST_USER_VARIABLE_ID) Variable_DeclareGlobal(name.op);
            }
            break;
        case NODE_BLOCK:
            Block(node);
            break;
        default:
            break;
        }
    }

    // A plain assignment evaluates the value and stores it. A compound one such as x += 2 pushes
    // x, pushes 2, adds and stores a variable-typed result. Unlike the binary form, x |= 3 leaves
    // the left side as a variable and makes only the right side an integer.
    void Assign(const CodeNode& node)
    {
        const CodeNode& target = node.Child(0);
        uint8_t instruction = 0;
        bool integerValue = false;
        switch (node.op)
        {
        case TOKEN_ASSIGN:
            Value(node.Child(1));
            Store(target);
            return;
        case TOKEN_ASSIGN_PLUS:
            instruction = OP_ADD;
            break;
        case TOKEN_ASSIGN_MINUS:
            instruction = OP_SUB;
            break;
        case TOKEN_ASSIGN_TIMES:
            instruction = OP_MUL;
            break;
        case TOKEN_ASSIGN_DIVIDE:
            instruction = OP_DIV;
            break;
        case TOKEN_ASSIGN_OR:
            instruction = OP_OR;
            integerValue = true;
            break;
        case TOKEN_ASSIGN_AND:
            instruction = OP_AND;
            integerValue = true;
            break;
        case TOKEN_ASSIGN_XOR:
            instruction = OP_XOR;
            integerValue = true;
            break;
        default:
            return;
        }
        // The target's instance and indices are evaluated once for the read, once for the store.
        Value(target);
        Value(node.Child(1));
        uint8_t type = TopType();
        if (integerValue ? (type != VMT_INT && type != VMT_LONG) : type == VMT_BOOL) ConvertTo(VMT_INT);
        uint8_t valueType = PopType();
        PopType();
        Emit2(instruction, valueType, VMT_VARIABLE);
        PushType(VMT_VARIABLE);
        Store(target);
    }

    // The bool stays on the run-time stack but is already gone from the type stack, so the caller
    // must emit a conditional branch straight after.
    void Condition(const CodeNode& node)
    {
        Value(node);
        ConvertTo(VMT_BOOL);
        PopType();
    }

    // Loops and with-blocks are continue targets: switch values stacked inside an enclosing
    // target are not theirs to drop.
    struct LoopScope
    {
        CodeGenerator& g;
        size_t breaks, continues, switches;
        LoopScope(CodeGenerator& gen, CodeLabel& breakLabel, CodeLabel& continueLabel)
            : g(gen), breaks(gen.m_breaks.size()), continues(gen.m_continues.size()),
              switches(gen.m_switchTypes.size())
        {
            g.m_breaks.push_back(&breakLabel);
            g.m_continues.push_back({&continueLabel, g.m_switchTypes.size()});
        }
        ~LoopScope()
        {
            g.m_breaks.resize(breaks);
            g.m_continues.resize(continues);
            g.m_switchTypes.resize(switches);
        }
    };

    void Continue()
    {
        if (m_continues.empty()) return;
        // Values of switches between here and the loop would stay on the stack: drop them.
        const ContinueTarget& target = m_continues.back();
        // Runs from the innermost switch outwards. If the loop was entered at depth 1 and three
        // switches are now open, entries 2 and 1 are dropped and entry 0 stays. m_switchTypes
        // itself is not shortened, because code after the continue is still compiled inside those
        // switches.
        for (size_t i = m_switchTypes.size(); i-- > target.switchDepth;)
            Emit1(OP_POPZ, m_switchTypes[i]);
        Branch(OP_B, *target.label);
    }

    void If(const CodeNode& node)
    {
        CodeLabel elseLabel("Else"), end("End");
        Condition(node.Child(0));
        Branch(OP_BF, elseLabel);
        Statement(node.Child(1));
        if (node.Count() > 2)
        {
            Branch(OP_B, end);
            Define(elseLabel);
            Statement(node.Child(2));
        }
        else
            Define(elseLabel);
        Define(end);
    }

    void While(const CodeNode& node)
    {
        CodeLabel repeat("Repeat"), end("End");
        // Continue goes back to the condition, which is compiled again on no other path, so it is
        // tested before each pass.
        LoopScope scope(*this, end, repeat);
        Define(repeat);
        Condition(node.Child(0));
        Branch(OP_BF, end);
        Statement(node.Child(1));
        Branch(OP_B, repeat);
        Define(end);
    }

    void Do(const CodeNode& node)
    {
        CodeLabel repeat("Repeat"), condition("Start"), end("End");
        // Continue jumps forward to the condition and not back to the body. The loop repeats while
        // the condition is false.
        LoopScope scope(*this, end, condition);
        Define(repeat);
        Statement(node.Child(0));
        Define(condition);
        Condition(node.Child(1));
        Branch(OP_BF, repeat);
        Define(end);
    }

    void For(const CodeNode& node)
    {
        CodeLabel start("Start"), repeat("Repeat"), end("End");
        // The initial statement runs once and is compiled before the scope opens, so a break or
        // continue in it would belong to an enclosing loop. Child 3 is the body and child 2 the
        // step; continue lands on the step, so the loop still advances.
        Statement(node.Child(0));
        LoopScope scope(*this, end, repeat);
        Define(start);
        Condition(node.Child(1));
        Branch(OP_BF, end);
        Statement(node.Child(3));
        Define(repeat);
        Statement(node.Child(2));
        Branch(OP_B, start);
        Define(end);
    }

    void Repeat(const CodeNode& node)
    {
        CodeLabel repeat("Repeat"), step("Start"), end("End");
        // The counter lives on the value stack for the whole loop.
        Value(node.Child(0));
        ConvertTo(VMT_INT);
        // The test works on a copy, because the comparison consumes its operands. A count of zero
        // or less goes straight to the end. With 2, the body runs, the counter becomes 1 and
        // loops, then becomes 0 and falls through.
        Emit1(OP_DUP, VMT_INT, 0);
        PushInt(0);
        Emit2(OP_SLE, VMT_INT, VMT_INT);
        Branch(OP_BT, end);
        {
            LoopScope scope(*this, end, step);
            Define(repeat);
            Statement(node.Child(1));
            Define(step);
            PushInt(1);
            Emit2(OP_SUB, VMT_INT, VMT_INT);
            Emit1(OP_DUP, VMT_INT, 0);
            Emit2(OP_CONV, VMT_INT, VMT_BOOL);
            Branch(OP_BT, repeat);
            Define(end);
        }
        // Every way out, whether a skipped loop, a finished count or a break, arrives here with
        // the counter still on the stack, so one drop serves them all.
        Emit1(OP_POPZ, PopType());
    }

    void With(const CodeNode& node)
    {
        CodeLabel popEnv("PopEnv"), start("Start"), end("End"), cleanUp("CleanUpEnd");
        Value(node.Child(0));
        ConvertTo(VMT_INT);
        PopType();
        Branch(OP_PUSHENV, popEnv);
        {
            LoopScope scope(*this, end, popEnv);
            Define(start);
            Statement(node.Child(1));
            Define(popEnv);
            Branch(OP_POPENV, start);
        }
        // Known only after the body has been compiled. The ordinary exit has to jump over the drop
        // word, since OP_POPENV has then already ended the block.
        if (end.breaks > 0)
        {
            // A break leaves the block with its frame still open: drop it there.
            Branch(OP_B, cleanUp);
            Define(end);
            m_code.Write(VM_POPENV_DROP_WORD);
            Define(cleanUp);
        }
        else
            Define(end);
    }

    void Switch(const CodeNode& node)
    {
        CodeLabel end("End");
        Value(node.Child(0));
        // The type leaves the type stack here although the value stays on the run-time stack until
        // the final drop. From now on m_switchTypes stands for it, so that a continue inside the
        // body can discard it.
        uint8_t valueType = PopType();

        // Dispatch: cases in source order; a default branches as soon as it is reached.
        std::vector<std::unique_ptr<CodeLabel>> labels(node.Count());
        for (int i = 1; i < node.Count(); i++)
        {
            const CodeNode& child = node.Child(i);
            if (child.kind == NODE_CASE || child.kind == NODE_CONSTANT_CASE)
            {
                labels[i] = std::make_unique<CodeLabel>("Switch Clause");
                Emit1(OP_DUP, valueType, 0);
                Value(child.Child(0));
                Emit2(OP_SEQ, PopType(), valueType);
                Branch(OP_BT, *labels[i]);
            }
            else if (child.kind == NODE_DEFAULT)
            {
                labels[i] = std::make_unique<CodeLabel>("Switch Default");
                Branch(OP_B, *labels[i]);
            }
        }
        Branch(OP_B, end);

        // Only a break target is added: a continue inside a switch belongs to the enclosing loop.
        size_t breaks = m_breaks.size();
        m_breaks.push_back(&end);
        m_switchTypes.push_back(valueType);
        int pending = 1; // first label not yet defined
        // Bodies follow in source order with no jumps between them, which gives fall-through. With
        // children case 1, A, case 2, B numbered 1 to 4, reaching A defines label 1 and sets
        // pending to 3, and reaching B defines label 3. Adjacent cases get the same position.
        for (int i = 1; i < node.Count(); i++)
        {
            if (labels[i]) continue;
            for (; pending < i; pending++)
            {
                if (labels[pending]) Define(*labels[pending]);
            }
            pending = i + 1;
            Statement(node.Child(i));
        }
        Define(end);
        // Labels with no statement after them land at the same place as end, so a match there goes
        // straight to dropping the switch value.
        for (; pending < node.Count(); pending++)
        {
            if (labels[pending]) Define(*labels[pending]);
        }
        m_switchTypes.pop_back();
        m_breaks.resize(breaks);
        Emit1(OP_POPZ, valueType);
    }

    struct ContinueTarget
    {
        CodeLabel* label;
        size_t switchDepth; // switch values stacked when the target was entered
    };

    VMWriteBuffer m_code;
    std::vector<uint8_t> m_types;
    std::vector<CodeLabel*> m_breaks;
    std::vector<ContinueTarget> m_continues;
    std::vector<uint8_t> m_switchTypes; // value types of the switches being compiled
    std::vector<uint32_t> m_lines;      // the line map's pairs
};

} // namespace

// Both outputs are always written and the caller takes over the buffers. When no code was produced
// both are null, even if statements were recorded.
void CodeGen_Generate(const CodeNode& root, bool isExpression, VMBuffer** byteCode, VMBuffer** debugInfo)
{
    CodeGenerator generator;
    if (isExpression)
        generator.Expression(root);
    else
        generator.Program(root);
    *byteCode = generator.TakeByteCode();
    *debugInfo = *byteCode ? generator.TakeDebugInfo() : nullptr;
}
