// Translating verified byte code into register form (VMRegCode.h).
#include "runtime/vm/VMRegCode.h"

#include "runtime/BuiltinVariable.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/Limits.h"
#include "runtime/Selector.h"
#include "runtime/vm/VMLean.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

namespace
{
// Layouts deeper than this keep a unit out (slot numbers are 16 bits, and such code is rare).
constexpr int MOST_ITEMS = 256;
// Ops name slots by byte offsets of 16 bits.
constexpr int MOST_SLOTS = 65536 / int(sizeof(VMValue));

uint32_t Load32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

bool Numeric(uint8_t t)
{
    return t == VMT_INT || t == VMT_DOUBLE || t == VMT_VARIABLE;
}

bool Scalar(uint8_t t)
{
    return Numeric(t) || t == VMT_BOOL;
}

// A type whose items the register form holds in slots: scalars and string handles (which
// only handlers' instructions consume).
bool Held(uint8_t t)
{
    return Scalar(t) || t == VMT_STRING;
}

// How an instruction moves the stack, as the handlers make it: the types it pops (top
// first) and pushes, and where control goes.
struct Effect
{
    uint8_t pops[MAX_CALL_ARGUMENTS + 1];
    int popCount = 0;
    uint8_t push = 0xff; // 0xff: nothing
    bool dup = false;    // dup: see Duplicate
    uint8_t dupType = 0;
    int dupCount = 0;
    bool fallsThrough = true;
    int32_t branch = -1;      // a taken branch's target
    bool branchKeeps = false; // the branch is taken with the stack as it was before the pops
};

enum class Form
{
    Refused,
    Plain,
};

Form EffectOf(uint32_t word, const uint8_t* operand, int32_t pc, Effect& e)
{
    uint8_t op = VM_Opcode(word);
    uint8_t t1 = VM_Type1(word), t2 = VM_Type2(word);
    auto pop = [&](uint8_t t) { e.pops[e.popCount++] = t; };
    switch (op)
    {
    case OP_PUSH:
        switch (t1)
        {
        case VMT_EMPTY:
        case VMT_INT:
            e.push = VMT_INT;
            return Form::Plain;
        case VMT_DOUBLE:
            e.push = VMT_DOUBLE;
            return Form::Plain;
        case VMT_BOOL:
            e.push = VMT_BOOL;
            return Form::Plain;
        case VMT_STRING:
            e.push = VMT_STRING;
            return Form::Plain;
        case VMT_VARIABLE:
        {
            uint32_t reference = Load32(operand);
            if (!(reference & VARREF_WHOLE)) pop(VMT_INT);
            if (!(reference & VARREF_SELECTOR_IMM)) pop(VMT_INT);
            e.push = VMT_VARIABLE;
            return Form::Plain;
        }
        default:
            return Form::Refused;
        }
    case OP_POP:
    {
        if (t1 != VMT_VARIABLE || !Held(t2)) return Form::Refused;
        uint32_t reference = Load32(operand);
        if (!(reference & VARREF_WHOLE)) pop(VMT_INT);
        if (!(reference & VARREF_SELECTOR_IMM)) pop(VMT_INT);
        pop(t2);
        return Form::Plain;
    }
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
    case OP_REM:
        if (op == OP_ADD && t1 == VMT_STRING && t2 == VMT_STRING)
        {
            pop(t1), pop(t2);
            e.push = VMT_STRING;
            return Form::Plain;
        }
        // A string beside a value makes a value (or an error, which ends the run).
        if ((t1 == VMT_STRING && t2 == VMT_VARIABLE) || (t1 == VMT_VARIABLE && t2 == VMT_STRING))
        {
            pop(t1), pop(t2);
            e.push = VMT_VARIABLE;
            return Form::Plain;
        }
        if (!Numeric(t1) || !Numeric(t2)) return Form::Refused;
        pop(t1), pop(t2);
        e.push = (t1 == VMT_VARIABLE || t2 == VMT_VARIABLE) ? VMT_VARIABLE
                 : (t1 == VMT_INT && t2 == VMT_INT)         ? VMT_INT
                                                            : VMT_DOUBLE;
        return Form::Plain;
    case OP_SLT:
    case OP_SLE:
    case OP_SEQ:
    case OP_SNE:
    case OP_SGE:
    case OP_SGT:
        if (!(Numeric(t1) || t1 == VMT_STRING) || !(Numeric(t2) || t2 == VMT_STRING)) return Form::Refused;
        pop(t1), pop(t2);
        e.push = VMT_BOOL;
        return Form::Plain;
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_SHL:
    case OP_SHR:
    {
        auto plain = [](uint8_t t) { return t == VMT_INT || t == VMT_DOUBLE; };
        if (!Scalar(t1) || !Scalar(t2)) return Form::Refused;
        if (t1 == VMT_VARIABLE || t2 == VMT_VARIABLE)
            e.push = VMT_VARIABLE;
        else if (t1 == VMT_BOOL && t2 == VMT_BOOL && op != OP_SHL && op != OP_SHR)
            e.push = VMT_BOOL;
        else if (plain(t1) && plain(t2))
            e.push = t1 == VMT_INT && t2 == VMT_INT ? VMT_INT : VMT_DOUBLE;
        else
            return Form::Refused;
        pop(t1), pop(t2);
        return Form::Plain;
    }
    case OP_DUP:
    {
        // Values and strings: copies of the top item; numbers: the top bytes again.
        int count = int(VM_Imm16(word)) + 1;
        if (((word >> 16) & 0xff) > VMT_STRING || count <= 0 || count > MAX_CALL_ARGUMENTS + 1 ||
            !(Scalar(t1) || t1 == VMT_STRING) || t1 == VMT_BOOL)
            return Form::Refused;
        e.dup = true;
        e.dupType = t1;
        e.dupCount = count;
        return Form::Plain;
    }
    case OP_CONV:
        if (!Held(t1) || !Held(t2)) return Form::Refused;
        pop(t1);
        e.push = t2;
        return Form::Plain;
    case OP_NEG:
    case OP_NOT:
        if (!Scalar(t1)) return Form::Refused;
        pop(t1);
        e.push = t1;
        return Form::Plain;
    case OP_POPZ:
        if (!Held(t1) || word >= VM_BREAK_WORD_MIN) return Form::Refused;
        pop(t1);
        return Form::Plain;
    case OP_B:
        e.fallsThrough = false;
        e.branch = pc + VM_BranchOffset(word) * 4;
        return Form::Plain;
    case OP_BT:
    case OP_BF:
        pop(VMT_BOOL);
        e.branch = pc + VM_BranchOffset(word) * 4;
        return Form::Plain;
    case OP_CALL:
    {
        int32_t n = VM_Imm16(word);
        if (t1 != VMT_INT || n < 0 || n > MAX_CALL_ARGUMENTS) return Form::Refused;
        for (int i = 0; i < n; ++i)
            pop(VMT_VARIABLE);
        e.push = VMT_VARIABLE;
        return Form::Plain;
    }
    case OP_RET:
        if (t1 != VMT_VARIABLE) return Form::Refused;
        pop(VMT_VARIABLE);
        e.fallsThrough = false;
        return Form::Plain;
    case OP_EXIT:
        e.fallsThrough = false;
        return Form::Plain;
    case OP_PUSHENV:
        pop(VMT_INT);
        e.push = VM_REG_WITH_FRAME;
        e.branch = pc + VM_BranchOffset(word) * 4;
        return Form::Plain;
    case OP_POPENV:
        pop(VM_REG_WITH_FRAME);
        // The next instance's turn goes back into the block, frame and all; a popenv that
        // drops its block (break, exit) never branches.
        if (((word >> 16) & 0xff) != 0xf0)
        {
            e.branch = pc + VM_BranchOffset(word) * 4;
            e.branchKeeps = true;
        }
        return Form::Plain;
    default:
        return Form::Refused;
    }
}

// The types on the stack after a dup, as DoDup makes them: a value or string on top copied
// dupCount times, or the top dupCount number items of dupType's size again (the items they
// cover must be numbers that fill the bytes exactly). False when it cannot be known.
bool Duplicate(const Effect& e, std::vector<uint8_t>& types)
{
    if (types.empty()) return false;
    if (e.dupType == VMT_VARIABLE || e.dupType == VMT_STRING)
    {
        if (types.back() != e.dupType) return false;
        types.insert(types.end(), size_t(e.dupCount), e.dupType);
        return true;
    }
    int bytes = e.dupCount * VM_StackItemSize(e.dupType), covered = 0;
    size_t first = types.size();
    while (covered < bytes && first > 0)
    {
        uint8_t t = types[first - 1];
        if (t != VMT_INT && t != VMT_DOUBLE && t != VMT_BOOL) return false;
        covered += VM_StackItemSize(t);
        --first;
    }
    if (covered != bytes) return false;
    std::vector<uint8_t> copies(types.begin() + std::ptrdiff_t(first), types.end());
    types.insert(types.end(), copies.begin(), copies.end());
    return true;
}

enum SlotClass : uint16_t
{
    SLOT_LOCAL = 0 << 14,
    SLOT_CONSTANT = 1u << 14,
    SLOT_TEMP = 2u << 14,
    SLOT_ARGUMENT = 3u << 14,
};
constexpr uint16_t SLOT_INDEX = (1u << 14) - 1;

// An item of the stack while translating: held by its position's temp slot, or (lazy)
// still by the slot of the constant or local that was pushed, at pc.
struct VItem
{
    uint8_t type;
    bool lazy;
    uint16_t slot;
    int32_t pc;
};

class CTranslator
{
  public:
    CTranslator(const uint8_t* code, uint32_t length) : m_code(code), m_length(length) {}
    VMRegCode* Run();

  private:
    bool Analyse();
    bool Emit();
    bool EmitInstruction(int32_t pc, uint32_t word, const uint8_t* operand, int32_t bytes, const Effect& e,
                         int32_t& skip);
    void Finish(VMRegCode& reg);

    uint16_t Temp(size_t position) const { return uint16_t(SLOT_TEMP | position); }
    uint16_t Local(int32_t id)
    {
        auto found = m_localSlots.find(id);
        if (found != m_localSlots.end()) return found->second;
        uint16_t slot = uint16_t(SLOT_LOCAL | m_localIds.size());
        m_localIds.push_back(id);
        m_localSlots.emplace(id, slot);
        return slot;
    }
    uint16_t VarCache(int32_t selector, int32_t id)
    {
        uint64_t key = (uint64_t(uint32_t(selector)) << 32) | uint32_t(id);
        auto found = m_varCacheOf.find(key);
        if (found != m_varCacheOf.end()) return found->second;
        uint16_t index = uint16_t(m_varCaches++);
        m_varCacheOf.emplace(key, index);
        return index;
    }
    uint16_t Constant(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        auto found = m_constantSlots.find(bits);
        if (found != m_constantSlots.end()) return found->second;
        uint16_t slot = uint16_t(SLOT_CONSTANT | m_constants.size());
        m_constants.push_back(value);
        m_constantSlots.emplace(bits, slot);
        return slot;
    }
    int32_t Layout()
    {
        VMRegLayout layout{int32_t(m_items.size()), int32_t(m_stack.size()), 0};
        for (const VItem& item : m_stack)
        {
            m_items.push_back(VMRegItem{item.type, uint8_t(item.lazy), item.slot});
            layout.bytes += VMRegItem_Bytes(item.type);
        }
        m_layouts.push_back(layout);
        return int32_t(m_layouts.size() - 1);
    }
    // What the items below position k take on the value stack.
    int32_t BytesBelow(size_t k) const
    {
        int32_t bytes = 0;
        for (size_t i = 0; i < k; ++i)
            bytes += VMRegItem_Bytes(m_stack[i].type);
        return bytes;
    }
    bool WithOpen() const
    {
        for (const VItem& item : m_stack)
            if (item.type == VM_REG_WITH_FRAME) return true;
        return false;
    }
    // Where an op's work begins: the push of the lowest item not yet held by its own slot.
    int32_t WorkStart(int32_t pc) const
    {
        for (const VItem& item : m_stack)
            if (item.lazy) return item.pc;
        return pc;
    }
    int32_t LayoutAt(int32_t pc) const { return m_pcLayout[size_t(pc) / 4]; }
    VMRegOp& Add(uint8_t kind, int32_t endPc, int32_t start)
    {
        VMRegOp op{};
        op.kind = kind;
        op.bailPc = start;
        op.endPc = endPc;
        op.bailLayout = LayoutAt(start);
        m_ops.push_back(op);
        return m_ops.back();
    }
    // Moves every lazy item below the top `keep` into its temp slot; the moves end at pc.
    bool Flush(size_t keep, int32_t pc)
    {
        bool moved = false;
        for (size_t i = 0; i + keep < m_stack.size(); ++i)
        {
            VItem& item = m_stack[i];
            if (!item.lazy) continue;
            moved = true;
            VMRegOp& op = Add(RK_MOVE, pc, WorkStart(pc));
            op.d = Temp(i);
            op.a = item.slot;
            item.lazy = false;
            item.slot = Temp(i);
        }
        return moved;
    }
    // An element op about to be made at pc whose index (in slot) the ops just before made
    // from reals: those ops go, and the element op works the index out itself. Sets the op's
    // index form, its operands and where its work begins; false when nothing was folded.
    bool FoldIndex(int32_t pc, uint16_t slot, VMRegOp& into)
    {
        size_t n = m_ops.size();
        auto is = [&](size_t fromEnd, uint8_t kind)
        { return n >= fromEnd && m_ops[n - fromEnd].kind == kind; };
        size_t first;
        if (is(4, RK_TO_INT) && is(3, RK_ARITH_INT) && is(2, RK_TO_INT) && is(1, RK_ARITH_INT))
        {
            const VMRegOp &x = m_ops[n - 4], &mul = m_ops[n - 3], &y = m_ops[n - 2], &add = m_ops[n - 1];
            if (add.endPc != pc || add.d != slot || add.op != OP_ADD || add.a != slot || add.b != y.d ||
                mul.op != OP_MUL || mul.d != slot || mul.a != slot || x.d != slot || y.d == slot ||
                (mul.b & ~SLOT_INDEX) != SLOT_CONSTANT || y.a == slot || x.flag || y.flag || mul.flag ||
                add.flag)
                return false;
            double rows = m_constants[mul.b & SLOT_INDEX];
            into.op = 2;
            into.b = x.a;
            into.n = y.a;
            into.selector = int32_t(rows);
            first = n - 4;
        }
        else if (is(1, RK_TO_INT) && m_ops[n - 1].endPc == pc && m_ops[n - 1].d == slot && !m_ops[n - 1].flag)
        {
            into.op = 1;
            into.b = m_ops[n - 1].a;
            first = n - 1;
        }
        else
            return false;
        into.bailPc = m_ops[first].bailPc;
        into.bailLayout = m_ops[first].bailLayout;
        // Where the folded ops began the element op now runs; within them nothing can resume.
        // They were made for the instructions from where the first began up to pc.
        for (size_t w = size_t(m_ops[first].bailPc) / 4; w <= size_t(pc) / 4 && w < m_pcOp.size(); ++w)
            if (m_pcOp[w] > int32_t(first)) m_pcOp[w] = -1;
        m_ops.resize(first);
        return true;
    }
    // An element op at pc on the array local array, with the index item on top; d is the
    // result's slot (reads) or the value's (writes).
    void AddElement(uint8_t kind, int32_t pc, int32_t endPc, uint16_t array, const VItem& index, uint16_t d)
    {
        VMRegOp element{};
        element.kind = kind;
        element.a = array;
        element.b = index.slot;
        element.d = d;
        element.endPc = endPc;
        if (index.lazy || !FoldIndex(pc, index.slot, element))
        {
            element.bailPc = WorkStart(pc);
            element.bailLayout = LayoutAt(element.bailPc);
        }
        m_ops.push_back(element);
    }
    bool LazyConstant(const VItem& item, double value) const
    {
        return item.lazy && (item.slot & ~SLOT_INDEX) == SLOT_CONSTANT &&
               m_constants[item.slot & SLOT_INDEX] == value;
    }

    const uint8_t* m_code;
    uint32_t m_length;
    std::vector<std::vector<uint8_t>> m_states; // by word index: the types on entry
    std::vector<bool> m_known;
    std::vector<bool> m_target;
    std::vector<VItem> m_stack;
    std::vector<VMRegOp> m_ops;
    std::vector<VMRegItem> m_items;
    std::vector<VMRegArg> m_args;
    std::vector<VMRegLayout> m_layouts;
    std::vector<int32_t> m_pcLayout;
    std::vector<int32_t> m_pcOp;
    std::vector<uint8_t> m_warmHeads;
    std::vector<int32_t> m_localIds;
    std::vector<double> m_constants;
    std::unordered_map<int32_t, uint16_t> m_localSlots;
    std::unordered_map<uint64_t, uint16_t> m_constantSlots;
    size_t m_mostItems = 0;
    size_t m_sites = 0;
    size_t m_varCaches = 0;
    // The cache of each variable by selector and id: every op on one variable of one list
    // shares it, so that a read that found it serves the write after.
    std::unordered_map<uint64_t, uint16_t> m_varCacheOf;
    int m_argumentCount = 0;
    bool m_withBlocks = false;
};

// The types on the stack at every reachable instruction; false when a pop finds another type
// than the instruction names, or two paths meet with different stacks.
bool CTranslator::Analyse()
{
    size_t words = m_length / 4 + 1;
    m_states.assign(words, {});
    m_known.assign(words, false);
    m_target.assign(words, false);
    std::vector<int32_t> work{0};
    m_known[0] = true;
    auto reach = [&](int32_t pc, const std::vector<uint8_t>& state)
    {
        size_t at = size_t(pc) / 4;
        if (m_known[at]) return m_states[at] == state;
        m_known[at] = true;
        m_states[at] = state;
        work.push_back(pc);
        return true;
    };
    while (!work.empty())
    {
        int32_t pc = work.back();
        work.pop_back();
        if (uint32_t(pc) == m_length) continue;
        std::vector<uint8_t> state = m_states[size_t(pc) / 4];
        uint32_t word = Load32(m_code + pc);
        Effect e;
        if (EffectOf(word, m_code + pc + 4, pc, e) == Form::Refused) return false;
        std::vector<uint8_t> before = e.branchKeeps ? state : std::vector<uint8_t>{};
        if (e.dup && !Duplicate(e, state)) return false;
        for (int i = 0; i < e.popCount; ++i)
        {
            if (state.empty()) return false;
            uint8_t top = state.back();
            bool fits = top == e.pops[i] || (e.pops[i] == VMT_BOOL && top == VMT_INT);
            if (!fits) return false;
            state.pop_back();
        }
        if (e.push != 0xff) state.push_back(e.push);
        if (state.size() > size_t(MOST_ITEMS)) return false;
        m_mostItems = std::max(m_mostItems, state.size());
        if (e.branch >= 0)
        {
            if (uint32_t(e.branch) > m_length) return false;
            m_target[size_t(e.branch) / 4] = true;
            if (!reach(e.branch, e.branchKeeps ? before : state)) return false;
        }
        if (e.fallsThrough && !reach(pc + VM_InstructionBytes(word), state)) return false;
    }
    return true;
}

bool CTranslator::Emit()
{
    size_t words = m_length / 4 + 1;
    m_pcLayout.assign(words, -1);
    m_pcOp.assign(words, -1);
    bool fellThrough = false;
    for (int32_t pc = 0; uint32_t(pc) <= m_length;)
    {
        size_t at = size_t(pc) / 4;
        bool end = uint32_t(pc) == m_length;
        uint32_t word = end ? 0 : Load32(m_code + pc);
        int32_t bytes = end ? 4 : VM_InstructionBytes(word);
        if (!m_known[at])
        {
            fellThrough = false;
            pc += bytes;
            continue;
        }
        if (!fellThrough)
        {
            m_stack.clear();
            for (uint8_t type : m_states[at])
                m_stack.push_back(VItem{type, false, Temp(m_stack.size()), pc});
        }
        if (end)
        {
            if (WithOpen()) return false;
            Flush(0, pc);
            m_pcLayout[at] = Layout();
            m_pcOp[at] = int32_t(m_ops.size());
            Add(RK_END, pc, pc).n = uint16_t(!m_localIds.empty() || !m_stack.empty());
            break;
        }
        Effect e;
        EffectOf(word, m_code + pc + 4, pc, e);
        uint8_t op = VM_Opcode(word);
        // What must be held by temp slots before the instruction: everything at a branch
        // target, everything below what a store consumes, everything for the rest.
        bool plainPush = op == OP_PUSH && e.popCount == 0;
        bool fusedCompare = VM_IsComparison(op) &&
                            !(VM_Type1(word) == VMT_INT && VM_Type2(word) == VMT_INT) &&
                            uint32_t(pc + bytes) < m_length && !m_target[size_t(pc + bytes) / 4] &&
                            (VM_Opcode(Load32(m_code + pc + bytes)) == OP_BT ||
                             VM_Opcode(Load32(m_code + pc + bytes)) == OP_BF);
        // A script call takes its arguments from wherever they are held.
        bool scriptCall = op == OP_CALL && int32_t(Load32(m_code + pc + 4)) >= FIRST_SCRIPT_INDEX &&
                          int32_t(Load32(m_code + pc + 4)) < FIRST_EXTENSION_INDEX;
        bool pure =
            plainPush || VM_IsComparison(op) || op == OP_CONV || (op == OP_PUSH && e.popCount > 0) ||
            op == OP_AND || op == OP_OR || op == OP_XOR || op == OP_NOT || op == OP_NEG ||
            ((op == OP_ADD || op == OP_SUB || op == OP_MUL || op == OP_DIV || op == OP_MOD || op == OP_REM));
        if (m_target[at])
            Flush(0, pc);
        else if (fusedCompare)
            Flush(2, pc);
        else if (op == OP_POP || scriptCall)
            Flush(size_t(e.popCount), pc);
        else if (!pure)
            Flush(0, pc);
        m_pcLayout[at] = Layout();
        m_pcOp[at] = int32_t(m_ops.size());
        int32_t skip = 0;
        if (!EmitInstruction(pc, word, m_code + pc + 4, bytes, e, skip)) return false;
        fellThrough = e.fallsThrough;
        pc += bytes + skip;
    }
    // Loops the register form runs whole: a loop (a branch back, and the code from its target
    // to the branch) that no handler's instruction (RK_BYTE_CODE) interrupts. The fast loop
    // hands the frame over at such a branch.
    // handlers[w]: the handlers' instructions that begin before word w.
    m_warmHeads.assign(words, 0);
    std::vector<int32_t> handlers(words + 1, 0);
    for (const VMRegOp& op : m_ops)
        if (op.kind == RK_BYTE_CODE) ++handlers[size_t(op.bailPc) / 4 + 1];
    for (size_t w = 0; w < words; ++w)
        handlers[w + 1] += handlers[w];
    for (const VMRegOp& op : m_ops)
    {
        bool jump = op.kind == RK_JUMP || op.kind == RK_JUMP_IF ||
                    (op.kind >= RK_JUMP_LT && op.kind <= RK_JUMP_NOT_GT);
        if (!jump || op.target > op.bailPc || m_pcOp[size_t(op.target) / 4] < 0) continue;
        // Handlers' instructions that begin in [target, endPc).
        size_t from = size_t(op.target) / 4, to = std::min(size_t(op.endPc + 3) / 4, words);
        if (handlers[to] == handlers[from]) m_warmHeads[from] = 1;
    }
    // Jump targets from byte-code pcs to ops.
    for (VMRegOp& op : m_ops)
        if (op.kind == RK_JUMP || op.kind == RK_JUMP_IF ||
            (op.kind >= RK_JUMP_LT && op.kind <= RK_JUMP_NOT_GT) || op.kind == RK_PUSHENV)
        {
            int32_t to = m_pcOp[size_t(op.target) / 4];
            if (to < 0) return false;
            op.target = int32_t(to - (&op - m_ops.data())) * int32_t(sizeof(VMRegOp));
        }
    // A jump back to a loop's test whose exit is the op after the jump makes the test itself:
    // on to the body when it holds, out of the loop otherwise. Going back to byte code, the
    // op runs its branch alone, which lands on the test.
    const int32_t size = int32_t(sizeof(VMRegOp));
    for (size_t k = 0; k < m_ops.size(); ++k)
    {
        VMRegOp& jump = m_ops[k];
        if (jump.kind != RK_JUMP) continue;
        size_t h = size_t(int32_t(k) + jump.target / size);
        const VMRegOp& test = m_ops[h];
        if (test.kind < RK_JUMP_NOT_LT || test.kind > RK_JUMP_NOT_GT ||
            int32_t(h) + test.target / size != int32_t(k) + 1)
            continue;
        jump.kind = uint8_t(RK_JUMP_LT + (test.kind - RK_JUMP_NOT_LT));
        jump.op = test.op;
        jump.a = test.a;
        jump.b = test.b;
        jump.target = (int32_t(h) + 1 - int32_t(k)) * size;
    }
    return true;
}

bool CTranslator::EmitInstruction(int32_t pc, uint32_t word, const uint8_t* operand, int32_t bytes,
                                  const Effect& e, int32_t& skip)
{
    uint8_t op = VM_Opcode(word);
    uint8_t t1 = VM_Type1(word), t2 = VM_Type2(word);
    int32_t next = pc + bytes;
    size_t depth = m_stack.size();
    auto item = [&](size_t fromTop) -> VItem& { return m_stack[depth - 1 - fromTop]; };
    auto result = [&](size_t consumed, uint8_t type)
    {
        m_stack.resize(depth - consumed);
        m_stack.push_back(VItem{type, false, Temp(m_stack.size()), pc});
    };
    auto generic = [&]()
    {
        // A local the instruction reads or writes by name is one the frame's slots hold, so
        // that the frame can be taken back after the handler set it.
        if ((op == OP_PUSH || op == OP_POP) && (op == OP_POP || t1 == VMT_VARIABLE))
        {
            uint32_t reference = Load32(operand);
            int32_t id = int32_t(reference & VARREF_ID_MASK);
            if ((reference & (VM_DIRECT_REFERENCE | VARREF_INSTANCE_BIAS)) == VM_DIRECT_REFERENCE &&
                id >= VM_FIRST_USER_VARIABLE_ID && VM_Imm16(word) == SELECTOR_LOCAL)
                Local(id);
        }
        // The handler reads the whole stack from byte code: everything moves to temp slots
        // first, and the layout at pc is the one after the moves.
        if (Flush(0, pc))
        {
            m_pcLayout[size_t(pc) / 4] = Layout();
            m_pcOp[size_t(pc) / 4] = int32_t(m_ops.size());
        }
        Add(RK_BYTE_CODE, next, pc);
        m_stack.resize(depth - size_t(e.popCount));
        if (e.push != 0xff) m_stack.push_back(VItem{e.push, false, Temp(m_stack.size()), pc});
        if (e.dup)
        {
            std::vector<uint8_t> types;
            for (const VItem& held : m_stack)
                types.push_back(held.type);
            Duplicate(e, types);
            for (size_t k = m_stack.size(); k < types.size(); ++k)
                m_stack.push_back(VItem{types[k], false, Temp(k), pc});
        }
        return true;
    };
    switch (op)
    {
    case OP_PUSH:
    {
        if (t1 == VMT_EMPTY)
        {
            m_stack.push_back(VItem{VMT_INT, true, Constant(double(VM_Imm16(word))), pc});
            return true;
        }
        if (t1 == VMT_INT || t1 == VMT_BOOL)
        {
            m_stack.push_back(VItem{t1, true, Constant(double(int32_t(Load32(operand)))), pc});
            return true;
        }
        if (t1 == VMT_STRING)
        {
            // push.v local.x; push.s k; add.s.v; pop.v.v local.y: a text appended to a string.
            int32_t addAt = next, popAt = next + 4;
            if (depth > 0 && item(0).lazy && item(0).type == VMT_VARIABLE &&
                (item(0).slot & ~SLOT_INDEX) == SLOT_LOCAL && uint32_t(popAt + 8) <= m_length &&
                !m_target[size_t(addAt) / 4] && !m_target[size_t(popAt) / 4])
            {
                uint32_t add = Load32(m_code + addAt), pop = Load32(m_code + popAt);
                uint32_t reference = Load32(m_code + popAt + 4);
                int32_t id = int32_t(reference & VARREF_ID_MASK);
                if (VM_Opcode(add) == OP_ADD && VM_Type1(add) == VMT_STRING &&
                    VM_Type2(add) == VMT_VARIABLE && VM_Opcode(pop) == OP_POP &&
                    VM_Type1(pop) == VMT_VARIABLE && VM_Type2(pop) == VMT_VARIABLE &&
                    VM_Imm16(pop) == SELECTOR_LOCAL &&
                    (reference & (VM_DIRECT_REFERENCE | VARREF_INSTANCE_BIAS)) == VM_DIRECT_REFERENCE &&
                    id >= VM_FIRST_USER_VARIABLE_ID)
                {
                    VMRegOp& r = Add(RK_APPEND, popAt + 8, WorkStart(pc));
                    r.a = item(0).slot;
                    r.d = Local(id);
                    r.target = int32_t(Load32(operand));
                    m_stack.pop_back();
                    skip = 12;
                    return true;
                }
            }
            return generic();
        }
        if (t1 == VMT_DOUBLE)
        {
            double value;
            std::memcpy(&value, operand, 8);
            m_stack.push_back(VItem{VMT_DOUBLE, true, Constant(value), pc});
            return true;
        }
        uint32_t reference = Load32(operand);
        int32_t id = int32_t(reference & VARREF_ID_MASK);
        int32_t selector = VM_Imm16(word);
        if ((reference & (VM_DIRECT_REFERENCE | VARREF_INSTANCE_BIAS)) == VM_DIRECT_REFERENCE)
        {
            if (id >= VM_FIRST_USER_VARIABLE_ID && selector == SELECTOR_LOCAL)
            {
                m_stack.push_back(VItem{VMT_VARIABLE, true, Local(id), pc});
                return true;
            }
            if (id < VM_FIRST_USER_VARIABLE_ID &&
                (selector == SELECTOR_SELF || selector == SELECTOR_UNSPECIFIED) &&
                BuiltinVariable_ArgumentSlot(id) >= 0)
            {
                int k = BuiltinVariable_ArgumentSlot(id);
                m_argumentCount = std::max(m_argumentCount, k + 1);
                m_stack.push_back(VItem{VMT_VARIABLE, true, uint16_t(SLOT_ARGUMENT | k), pc});
                return true;
            }
            if (id >= VM_FIRST_USER_VARIABLE_ID &&
                (selector == SELECTOR_SELF || selector == SELECTOR_OTHER || selector == SELECTOR_GLOBAL ||
                 selector == SELECTOR_UNSPECIFIED))
            {
                VMRegOp& r = Add(RK_GET_VAR, next, WorkStart(pc));
                r.d = Temp(depth);
                r.target = id;
                r.selector = selector;
                r.b = VarCache(selector, id);
                r.n = selector == SELECTOR_OTHER;
                result(0, VMT_VARIABLE);
                return true;
            }
        }
        else if (reference == uint32_t(id) && id >= VM_FIRST_USER_VARIABLE_ID &&
                 LazyConstant(item(1), SELECTOR_LOCAL))
        {
            // An element of a local array: index on top, the local selector below.
            AddElement(RK_GET_ELEMENT, pc, next, Local(id), item(0), Temp(depth - 2));
            result(2, VMT_VARIABLE);
            return true;
        }
        return generic();
    }
    case OP_POP:
    {
        uint32_t reference = Load32(operand);
        int32_t id = int32_t(reference & VARREF_ID_MASK);
        int32_t selector = VM_Imm16(word);
        if ((reference & (VM_DIRECT_REFERENCE | VARREF_INSTANCE_BIAS)) == VM_DIRECT_REFERENCE &&
            id >= VM_FIRST_USER_VARIABLE_ID && t2 != VMT_BOOL && t2 != VMT_STRING)
        {
            if (selector == SELECTOR_LOCAL)
            {
                uint16_t local = Local(id);
                VItem& value = item(0);
                // The op just before made the value: it writes the local itself.
                if (!value.lazy && !m_ops.empty() && !m_target[size_t(pc) / 4])
                {
                    VMRegOp& last = m_ops.back();
                    if (last.d == value.slot && last.endPc == pc &&
                        ((last.kind >= RK_ADD && last.kind <= RK_REM) || last.kind == RK_ARITH_INT ||
                         last.kind == RK_TO_INT))
                    {
                        bool lazyBelow = false;
                        for (size_t i = 0; i + 1 < depth; ++i)
                            lazyBelow |= m_stack[i].lazy;
                        if (!lazyBelow)
                        {
                            last.d = local;
                            last.flag = 1;
                            last.endPc = next;
                            m_pcOp[size_t(pc) / 4] = -1;
                            m_stack.pop_back();
                            return true;
                        }
                    }
                }
                VMRegOp& r = Add(RK_STORE, next, WorkStart(pc));
                r.d = local;
                r.a = value.slot;
                r.flag = value.lazy;
                m_stack.pop_back();
                return true;
            }
            if (t2 != VMT_LONG && (selector == SELECTOR_SELF || selector == SELECTOR_OTHER ||
                                   selector == SELECTOR_GLOBAL || selector == SELECTOR_UNSPECIFIED))
            {
                VMRegOp& r = Add(RK_SET_VAR, next, WorkStart(pc));
                r.a = item(0).slot;
                r.flag = item(0).lazy;
                r.op = t2;
                r.target = id;
                r.selector = selector;
                r.b = VarCache(selector, id);
                r.n = selector == SELECTOR_OTHER;
                m_stack.pop_back();
                return true;
            }
        }
        else if (reference == uint32_t(id) && id >= VM_FIRST_USER_VARIABLE_ID && t2 == VMT_VARIABLE &&
                 LazyConstant(item(1), SELECTOR_LOCAL))
        {
            AddElement(RK_SET_ELEMENT, pc, next, Local(id), item(0), item(2).slot);
            m_stack.resize(depth - 3);
            return true;
        }
        return generic();
    }
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
    case OP_REM:
    {
        bool integers = t1 == VMT_INT && t2 == VMT_INT;
        // div of an integer by a real truncates the divisor to 32 bits first: the handler's.
        if ((integers && (op == OP_DIV || op == OP_MOD || op == OP_REM)) || t1 == VMT_STRING ||
            t2 == VMT_STRING || (op == OP_REM && t2 == VMT_INT))
        {
            return generic();
        }
        uint8_t kind = op == OP_ADD   ? RK_ADD
                       : op == OP_SUB ? RK_SUB
                       : op == OP_MUL ? RK_MUL
                       : op == OP_DIV ? RK_DIV
                       : op == OP_REM ? RK_REM
                                      : RK_MOD;
        VMRegOp& r = Add(integers ? uint8_t(RK_ARITH_INT) : kind, next, WorkStart(pc));
        r.op = op;
        r.d = Temp(depth - 2);
        r.a = item(1).slot;
        r.b = item(0).slot;
        result(2, e.push);
        return true;
    }
    case OP_CONV:
    {
        VItem& x = item(0);
        if (t1 == t2) return true;
        if ((t1 == VMT_INT && (t2 == VMT_VARIABLE || t2 == VMT_DOUBLE)) ||
            (t1 == VMT_DOUBLE && t2 == VMT_VARIABLE))
        {
            // The same number in the slot: only the item's type changes.
            x.type = t2;
            return true;
        }
        if (t1 == VMT_VARIABLE && t2 == VMT_BOOL)
        {
            VMRegOp& r = Add(RK_TRUTH, next, WorkStart(pc));
            r.d = Temp(depth - 1);
            r.a = x.slot;
            result(1, t2);
            return true;
        }
        if ((t1 == VMT_VARIABLE && t2 == VMT_INT) || (t1 == VMT_BOOL && t2 == VMT_VARIABLE) ||
            (t1 == VMT_INT && t2 == VMT_BOOL))
        {
            VMRegOp& r = Add(t1 == VMT_VARIABLE ? RK_TO_INT : RK_BOOL_VALUE, next, WorkStart(pc));
            r.d = Temp(depth - 1);
            r.a = x.slot;
            result(1, t2);
            return true;
        }
        return generic();
    }
    case OP_SLT:
    case OP_SLE:
    case OP_SEQ:
    case OP_SNE:
    case OP_SGE:
    case OP_SGT:
    {
        if ((t1 == VMT_INT && t2 == VMT_INT) || t1 == VMT_STRING || t2 == VMT_STRING)
        {
            return generic();
        }
        uint32_t jump = uint32_t(next) < m_length ? Load32(m_code + next) : 0;
        bool fused = uint32_t(next) < m_length && !m_target[size_t(next) / 4] &&
                     (VM_Opcode(jump) == OP_BT || VM_Opcode(jump) == OP_BF);
        if (fused)
        {
            VMRegOp& r = Add(VMRegKind_CompareJump(op, VM_Opcode(jump) == OP_BT), next + 4, WorkStart(pc));
            r.op = op;
            r.a = item(1).slot;
            r.b = item(0).slot;
            r.target = next + VM_BranchOffset(jump) * 4;
            m_stack.resize(depth - 2);
            // The branch's pc has no layout of its own: the pair runs as one.
            skip = 4;
            return true;
        }
        VMRegOp& r = Add(RK_COMPARE, next, WorkStart(pc));
        r.op = op;
        r.d = Temp(depth - 2);
        r.a = item(1).slot;
        r.b = item(0).slot;
        result(2, VMT_BOOL);
        return true;
    }
    case OP_B:
    {
        VMRegOp& r = Add(RK_JUMP, next, pc);
        r.target = pc + VM_BranchOffset(word) * 4;
        return true;
    }
    case OP_BT:
    case OP_BF:
    {
        VMRegOp& r = Add(RK_JUMP_IF, next, pc);
        r.a = item(0).slot;
        r.flag = op == OP_BT;
        r.target = pc + VM_BranchOffset(word) * 4;
        m_stack.pop_back();
        return true;
    }
    case OP_CALL:
    {
        int32_t index = int32_t(Load32(operand));
        int32_t n = VM_Imm16(word);
        if (index < FIRST_SCRIPT_INDEX || index >= FIRST_EXTENSION_INDEX) return generic();
        VMRegOp& r = Add(RK_CALL, next, WorkStart(pc));
        r.a = Temp(depth - size_t(n));
        r.n = uint16_t(n);
        r.target = index;
        r.pc = pc;
        if (m_args.size() + size_t(n) > 65535) return false;
        r.d = uint16_t(m_args.size());
        for (size_t i = depth - size_t(n); i < depth; ++i)
        {
            const VItem& argument = m_stack[i];
            m_args.push_back(VMRegArg{argument.slot, uint8_t(argument.lazy)});
        }
        r.selector = BytesBelow(depth - size_t(n));
        r.b = uint16_t(m_sites++);
        result(size_t(n), VMT_VARIABLE);
        return true;
    }
    case OP_PUSHENV:
    {
        // The conversion that just made the id from a number folds in: the op converts it.
        uint16_t id = item(0).slot;
        int32_t start = pc, layout = -1;
        if (!m_ops.empty() && !m_target[size_t(pc) / 4])
        {
            const VMRegOp& last = m_ops.back();
            if (last.kind == RK_TO_INT && last.endPc == pc && last.d == id && !last.flag)
            {
                id = last.a;
                start = last.bailPc;
                layout = last.bailLayout;
                m_pcOp[size_t(pc) / 4] = -1;
                m_ops.pop_back();
            }
        }
        VMRegOp& r = Add(RK_PUSHENV, next, start);
        if (layout >= 0)
        {
            r.bailLayout = layout;
            r.flag = 1;
        }
        r.a = id;
        r.selector = BytesBelow(depth - 1);
        r.target = pc + VM_BranchOffset(word) * 4;
        m_stack.back() = VItem{VM_REG_WITH_FRAME, false, Temp(depth - 1), pc};
        m_withBlocks = true;
        return true;
    }
    case OP_POPENV:
    {
        if (((word >> 16) & 0xff) == 0xf0) return generic();
        // Frames over one instance have no next one: the block ends.
        VMRegOp& r = Add(RK_POPENV, next, pc);
        r.selector = BytesBelow(depth - 1);
        m_stack.pop_back();
        return true;
    }
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    {
        if (t1 != VMT_BOOL || t2 != VMT_BOOL) return generic();
        VMRegOp& r = Add(RK_LOGIC, next, WorkStart(pc));
        r.op = op;
        r.d = Temp(depth - 2);
        r.a = item(1).slot;
        r.b = item(0).slot;
        result(2, VMT_BOOL);
        return true;
    }
    case OP_NOT:
    case OP_NEG:
    {
        bool logical = op == OP_NOT && t1 == VMT_BOOL;
        if (!logical && !(op == OP_NEG && (t1 == VMT_VARIABLE || t1 == VMT_DOUBLE))) return generic();
        VMRegOp& r = Add(logical ? RK_NOT : RK_NEGATE, next, WorkStart(pc));
        r.d = Temp(depth - 1);
        r.a = item(0).slot;
        result(1, t1);
        return true;
    }
    case OP_DUP:
    {
        // The counter of a repeat loop, and the like: one number item again.
        if (e.dupType != VMT_VARIABLE && e.dupType != VMT_STRING && e.dupCount == 1 && depth > 0 &&
            item(0).type == e.dupType)
        {
            VMRegOp& r = Add(RK_MOVE, next, WorkStart(pc));
            r.d = Temp(depth);
            r.a = item(0).slot;
            m_stack.push_back(VItem{e.dupType, false, Temp(depth), pc});
            return true;
        }
        return generic();
    }
    case OP_RET:
    {
        // A return from inside a with-block closes it as well: the handler does that.
        if (WithOpen()) return generic();
        VMRegOp& r = Add(RK_RETURN, next, pc);
        r.a = item(0).slot;
        // Locals may be added later in the unit: Finish sets n again when there are any.
        r.n = uint16_t(depth > 1);
        m_stack.pop_back();
        return true;
    }
    default:
        return generic();
    }
}

void CTranslator::Finish(VMRegCode& reg)
{
    uint16_t localCount = uint16_t(m_localIds.size());
    uint16_t constantCount = uint16_t(m_constants.size());
    auto place = [&](uint16_t slot) -> uint16_t
    {
        uint16_t index = slot & SLOT_INDEX;
        switch (slot & ~SLOT_INDEX)
        {
        case SLOT_LOCAL:
            return index;
        case SLOT_CONSTANT:
            return uint16_t(localCount + index);
        case SLOT_TEMP:
            return uint16_t(localCount + constantCount + index);
        default:
            return uint16_t(localCount + constantCount + m_mostItems + 1 + index);
        }
    };
    auto offset = [&](uint16_t slot) { return uint16_t(place(slot) * sizeof(VMValue)); };
    for (VMRegOp& op : m_ops)
    {
        if ((op.kind == RK_RETURN || op.kind == RK_END) && localCount > 0) op.n = 1;
        // An op whose result goes into a local (flag) takes the path that frees what the
        // local held.
        if (op.flag && op.kind >= RK_ADD && op.kind <= RK_ARITH_INT)
            op.kind = uint8_t(RK_ADD_LOCAL + (op.kind - RK_ADD));
        if (op.flag && op.kind == RK_TO_INT) op.kind = RK_TO_INT_LOCAL;
        if (op.kind != RK_CALL) op.d = offset(op.d);
        op.a = offset(op.a);
        if (op.kind != RK_CALL && op.kind != RK_GET_VAR && op.kind != RK_SET_VAR) op.b = offset(op.b);
        if ((op.kind == RK_GET_ELEMENT || op.kind == RK_SET_ELEMENT) && op.op == 2) op.n = offset(op.n);
    }
    for (VMRegItem& item : m_items)
        item.slot = place(item.slot);
    for (VMRegArg& argument : m_args)
        argument.slot = offset(argument.slot);
    int32_t most = 0;
    for (const VMRegLayout& layout : m_layouts)
        most = std::max(most, layout.bytes);
    reg.ops = std::move(m_ops);
    reg.items = std::move(m_items);
    reg.args = std::move(m_args);
    reg.layouts = std::move(m_layouts);
    reg.pcLayout = std::move(m_pcLayout);
    reg.pcOp = std::move(m_pcOp);
    reg.localIds = std::move(m_localIds);
    reg.constants = std::move(m_constants);
    reg.localCount = localCount;
    reg.slotCount = int32_t(localCount + constantCount + m_mostItems + 1);
    reg.argumentCount = m_argumentCount;
    reg.image.assign(size_t(reg.slotCount), VMValue{});
    for (uint16_t i = 0; i < localCount; ++i)
        reg.image[i].kind = VM_REG_ABSENT;
    for (uint16_t i = 0; i < constantCount; ++i)
        reg.image[size_t(localCount + i)].real = reg.constants[i];
    reg.sites.resize(m_sites);
    reg.varCaches.resize(m_varCaches);
    reg.mostBytes = most;
    reg.withBlocks = m_withBlocks;
    reg.warmHeads = std::move(m_warmHeads);
    reg.entry = true;
    for (const VMRegOp& op : reg.ops)
        if (op.kind == RK_BYTE_CODE) reg.entry = false;
}

VMRegCode* CTranslator::Run()
{
    if (!Analyse() || !Emit()) return nullptr;
    if (m_localIds.size() + m_constants.size() + m_mostItems + 1 + size_t(m_argumentCount) >
            size_t(MOST_SLOTS) ||
        m_sites > 65535 || m_varCaches > 65535 || m_localIds.size() > SLOT_INDEX ||
        m_constants.size() > SLOT_INDEX)
        return nullptr;
    static std::atomic<uint64_t> serials{0};
    VMRegCode* reg = new VMRegCode;
    Finish(*reg);
    reg->serial = ++serials;
    return reg;
}
} // namespace

VMRegCode* VMRegCode_Make(const uint8_t* code, uint32_t length)
{
    if (!code || length % 4 != 0) return nullptr;
    CTranslator translator(code, length);
    return translator.Run();
}

void VMRegCode_Free(VMRegCode* reg)
{
    delete reg;
}
