/*
 * Decodes a unit's byte code once into an array with one entry per 4-byte word, so a byte offset
 * divided by 4 finds its entry. After verification each instruction start gets its word, length,
 * kind and ready arguments; operand words keep length 0. Later passes mark runs of instructions to
 * be taken as one step: first the basic sequences, then pair stores built on them, and finally the
 * kinds of the first entries are replaced. The passes share the entries and depend on that order.
 * Instructions inside a sequence keep entries of their own, and a run is refused when a branch
 * lands past its first instruction.
 */
#include "runtime/vm/VMFastCode.h"

#include "runtime/Limits.h"
#include "runtime/vm/VMLean.h"
#include "runtime/vm/VMRegCode.h"

#include <cstring>

namespace
{
// Picks a kind from the operand types and then the operation. It relies on the _IV and _VV kinds
// each standing in the order add, sub, mul, div, mod, compare: OP_MUL on an int and a variable
// gives FK_ADD_IV + 2. Reordering them in the enum would silently change the meaning of decoded
// code.
VMFastKind ArithmeticKind(uint8_t op, int t1, int t2)
{
    int base;
    // One kind serves all operations on this type pair, so its users must read the operation from
    // the word, as FindSequences does.
    if (t1 == VMT_VARIABLE && t2 == VMT_INT) return FK_RECKON_VI;
    if (t1 == VMT_INT && t2 == VMT_VARIABLE)
        base = FK_ADD_IV;
    else if (t1 == VMT_VARIABLE && t2 == VMT_VARIABLE)
        base = FK_ADD_VV;
    else
        return FK_ARITH;
    switch (op)
    {
    case OP_ADD:
        return VMFastKind(base);
    case OP_SUB:
        return VMFastKind(base + 1);
    case OP_MUL:
        return VMFastKind(base + 2);
    case OP_DIV:
        return VMFastKind(base + 3);
    case OP_MOD:
        return VMFastKind(base + 4);
    default:
        // Classify calls this for the five operations above and for comparisons, so what remains
        // is a comparison.
        return VMFastKind(base + 5);
    }
}

uint32_t Load32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// Starts from FK_HANDLER, and each form without a special kind breaks out with that value intact.
// operand points just past the instruction word and may lie beyond the code for a last one-word
// instruction, so it is read only in the cases that take an operand.
void Classify(VMFastOp& f, const uint8_t* operand)
{
    uint32_t word = f.word;
    uint8_t op = VM_Opcode(word);
    int t1 = VM_Type1(word), t2 = VM_Type2(word);
    f.kind = FK_HANDLER;
    f.arg = 0;
    switch (op)
    {
    case OP_PUSH:
    case OP_POP:
    {
        if (op == OP_PUSH && t1 == VMT_EMPTY)
            f.kind = FK_PUSH_E, f.arg = VM_Imm16(word);
        else if (op == OP_PUSH && (t1 == VMT_INT || t1 == VMT_BOOL))
            f.kind = FK_PUSH_4, f.arg = VM_Type1(word) == VMT_INT ? int32_t(Load32(operand)) : 0;
        else if (op == OP_PUSH && (t1 == VMT_DOUBLE || t1 == VMT_LONG))
            f.kind = FK_PUSH_8;
        else if (t1 == VMT_VARIABLE)
        {
            uint32_t reference;
            std::memcpy(&reference, operand, 4);
            int32_t id = int32_t(reference & VARREF_ID_MASK);
            // An element with its index and selector on the stack.
            if (reference == uint32_t(id) && id >= VM_FIRST_USER_VARIABLE_ID)
            {
                if (op == OP_PUSH)
                    f.kind = FK_PUSH_ELEMENT, f.arg = id;
                else if (t2 == VMT_VARIABLE)
                    f.kind = FK_POP_ELEMENT, f.arg = id;
                // A pop of another type leaves here as FK_HANDLER.
                break;
            }
            // Needs the direct flag set and the instance bias clear; either one differing leaves
            // the instruction to the handler.
            if ((reference & (VM_DIRECT_REFERENCE | VARREF_INSTANCE_BIAS)) != VM_DIRECT_REFERENCE) break;
            int32_t selector = VM_Imm16(word);
            if (id < VM_FIRST_USER_VARIABLE_ID)
            {
                // Built-in variables get a kind for reads through self or the unspecified selector
                // only; stores to them stay with the handler.
                if (op == OP_PUSH && (selector == SELECTOR_SELF || selector == SELECTOR_UNSPECIFIED))
                    f.kind = FK_PUSH_BUILTIN, f.arg = id;
                break;
            }
            f.arg = id;
            bool push = op == OP_PUSH;
            // arg is already set at this point, but the kind is still FK_HANDLER for such a store.
            if (!push && t2 != VMT_VARIABLE && t2 != VMT_DOUBLE && t2 != VMT_INT) break;
            switch (selector)
            {
            case SELECTOR_LOCAL:
                f.kind = push ? FK_PUSH_LOCAL : FK_POP_LOCAL;
                break;
            case SELECTOR_SELF:
            case SELECTOR_UNSPECIFIED:
                f.kind = push ? FK_PUSH_SELF : FK_POP_SELF;
                break;
            case SELECTOR_OTHER:
                f.kind = push ? FK_PUSH_OTHER : FK_POP_OTHER;
                break;
            default:
                // The selector is not copied into the entry; it remains readable from the low half
                // of f.word.
                f.kind = push ? FK_PUSH_VAR : FK_POP_VAR;
                break;
            }
        }
        break;
    }
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
        f.kind = ArithmeticKind(op, t1, t2);
        break;
    case OP_CONV:
        f.kind = FK_CONV;
        break;
    case OP_RET:
        if (t1 == VMT_VARIABLE) f.kind = FK_RET_VALUE;
        break;
    case OP_CALL:
    {
        int32_t index = int32_t(Load32(operand));
        int32_t n = VM_Imm16(word);
        // Bounds both the script index and the argument count, so FK_CALL_SCRIPT promises an arg2
        // between 0 and MAX_CALL_ARGUMENTS. Other calls keep the handler.
        if (t1 == VMT_INT && index >= FIRST_SCRIPT_INDEX && index < FIRST_EXTENSION_INDEX && n >= 0 &&
            n <= MAX_CALL_ARGUMENTS)
            f.kind = FK_CALL_SCRIPT, f.arg = index, f.arg2 = n;
        break;
    }
    case OP_B:
    case OP_BT:
    case OP_BF:
        f.kind = op == OP_B ? FK_B : op == OP_BT ? FK_BT : FK_BF;
        break;
    case OP_PUSHENV:
        f.kind = FK_PUSHENV;
        break;
    case OP_POPENV:
        f.kind = FK_POPENV;
        break;
    default:
        // Comparisons share the type pairs of arithmetic, which is how FK_CMP_IV arises.
        if (VM_IsComparison(op)) f.kind = ArithmeticKind(op, t1, t2);
        break;
    }
}
bool IsConstantPush(uint32_t word)
{
    // Bool, double and long constants are left out, although push.b shares FK_PUSH_4 with push.i.
    return VM_Opcode(word) == OP_PUSH && (VM_Type1(word) == VMT_EMPTY || VM_Type1(word) == VMT_INT);
}

bool IsIndexConversion(uint32_t word)
{
    return VM_Opcode(word) == OP_CONV && VM_Type1(word) == VMT_VARIABLE && VM_Type2(word) == VMT_INT;
}

bool IsIntegerOperation(uint32_t word, uint8_t op)
{
    return VM_Opcode(word) == op && VM_Type1(word) == VMT_INT && VM_Type2(word) == VMT_INT;
}

// pop.v.v into a local or a user variable of self or other: the stores a sequence may end in.
bool IsValueStore(const VMFastOp& f)
{
    return (f.kind == FK_POP_LOCAL || f.kind == FK_POP_SELF || f.kind == FK_POP_OTHER) &&
           VM_Type2(f.word) == VMT_VARIABLE;
}

// push.i n; mul.i.i; push.v local.y; conv.v.i; add.i.i at pc (28 bytes).
template <class Inner> bool IsRowIndex(Inner& inner, uint32_t pc)
{
    const VMFastOp* n = inner(pc);
    if (!n || VM_Opcode(n->word) != OP_PUSH || VM_Type1(n->word) != VMT_INT) return false;
    // The offsets follow from the lengths: push.i takes 8 bytes, mul 4, push.v 8, conv 4 and add
    // 4, so the parts start at 0, 8, 12, 20 and 24 and end at 28.
    const VMFastOp* mul = inner(pc + 8);
    const VMFastOp* y = inner(pc + 12);
    const VMFastOp* conv = inner(pc + 20);
    const VMFastOp* add = inner(pc + 24);
    return mul && IsIntegerOperation(mul->word, OP_MUL) && y && y->kind == FK_PUSH_LOCAL && conv &&
           IsIndexConversion(conv->word) && add && IsIntegerOperation(add->word, OP_ADD);
}

// The words a branch may land on.
std::vector<bool> BranchTargets(const VMFastCode& fast, uint32_t length)
{
    // One slot more than there are words, since a branch may go to the very end of the code.
    std::vector<bool> target(size_t(length) / 4 + 1, false);
    for (uint32_t pc = 0; pc < length; pc += fast.ops[pc / 4].bytes)
    {
        const VMFastOp& f = fast.ops[pc / 4];
        uint8_t op = VM_Opcode(f.word);
        if (op == OP_B || op == OP_BT || op == OP_BF || op == OP_PUSHENV || op == OP_POPENV)
        {
            // Offsets count words from the branch itself. At pc 40 an offset of -5 gives byte 20,
            // slot 5. The sum is signed and 64 bits wide so that a target before the code is seen
            // as negative.
            int64_t to = int64_t(pc) + int64_t(VM_BranchOffset(f.word)) * 4;
            if (to >= 0 && to <= int64_t(length)) target[size_t(to) / 4] = true;
        }
    }
    return target;
}

// Marks the sequences of VMFastSequence (their first entries).
void FindSequences(VMFastCode& fast, uint32_t length)
{
    std::vector<bool> target = BranchTargets(fast, length);
    // The instruction at pc when it starts inside the code and no branch lands on it.
    auto inner = [&](uint32_t pc) -> const VMFastOp*
    { return pc < length && !target[pc / 4] && fast.ops[pc / 4].bytes != 0 ? &fast.ops[pc / 4] : nullptr; };
    // The pairs push.e/.i k; OP.i.v from at on: their count into pairs, their bytes back.
    auto chain = [&](uint32_t at, uint32_t room, int32_t& pairs) -> uint32_t
    {
        uint32_t bytes = 0;
        pairs = 0;
        for (;;)
        {
            const VMFastOp* k = inner(at + bytes);
            if (!k || !IsConstantPush(k->word)) break;
            const VMFastOp* op = inner(at + bytes + k->bytes);
            // The kind range stops at FK_MOD_IV, which keeps comparisons out of a chain. room is
            // tested before a pair is added: with 232 bytes, 12-byte pairs of push.i and an
            // operation stop at 19, or 228 bytes.
            if (!op || op->kind < FK_ADD_IV || op->kind > FK_MOD_IV || bytes + k->bytes + op->bytes > room)
                break;
            bytes += k->bytes + op->bytes;
            ++pairs;
        }
        return bytes;
    };
    // seqBytes is a uint8_t. A chain may fill 240 bytes and FS_ARITH_INDEX adds 8 more, giving
    // 248, which still fits.
    constexpr uint32_t MOST_SEQUENCE_BYTES = 240;
    // Steps by single instructions, not by whole sequences, so an instruction inside one sequence
    // may also start its own. FindPairStores depends on this to find an FS_ARITH at its second
    // push.
    for (uint32_t pc = 0; pc < length; pc += fast.ops[pc / 4].bytes)
    {
        VMFastOp& f = fast.ops[pc / 4];
        // Tried before the other push.e forms, and continue keeps them from overwriting the mark.
        // The run is 8 bytes for push.e and 12 for push.i.
        if (f.kind == FK_PUSH_E || (f.kind == FK_PUSH_4 && VM_Type1(f.word) == VMT_INT))
        {
            const VMFastOp* conv = inner(pc + f.bytes);
            if (conv && VM_Opcode(conv->word) == OP_CONV && VM_Type1(conv->word) == VMT_INT &&
                VM_Type2(conv->word) == VMT_VARIABLE)
            {
                f.sequence = FS_CONST_VALUE, f.seqBytes = uint8_t(f.bytes + 4);
                continue;
            }
        }
        if (f.kind == FK_PUSH_E)
        {
            const VMFastOp* op = inner(pc + 4);
            // The constant meets a value already on the stack. arg2 receives the number of further
            // pairs, which may be 0.
            if (op && op->kind >= FK_ADD_IV && op->kind <= FK_MOD_IV)
            {
                f.sequence = FS_TOP_ARITH;
                f.seqBytes = uint8_t(8 + chain(pc + 8, MOST_SEQUENCE_BYTES - 8, f.arg2));
            }
            else if (op && op->kind == FK_PUSH_LOCAL)
            {
                const VMFastOp* conv = inner(pc + 4 + op->bytes);
                if (conv && IsIndexConversion(conv->word))
                {
                    // arg keeps the selector constant while arg2 takes the id of the local. With
                    // an 8-byte push.v the run is 16 bytes, or 44 when a row index follows.
                    f.sequence = FS_SELECTOR_INDEX, f.arg2 = op->arg, f.seqBytes = uint8_t(8 + op->bytes);
                    if (IsRowIndex(inner, pc + f.seqBytes)) f.sequence = FS_ROW_INDEX, f.seqBytes += 28;
                    // Run whole or step by step, the sequence leaves a selector and an index,
                    // both numbers, or an error that ends the run.
                    uint32_t at = pc + f.seqBytes;
                    // inner also proves that no branch lands on the element access. If one did, it
                    // could arrive with other things on the stack, and the flag in arg2 would be
                    // false.
                    if (inner(at) &&
                        (fast.ops[at / 4].kind == FK_PUSH_ELEMENT || fast.ops[at / 4].kind == FK_POP_ELEMENT))
                        fast.ops[at / 4].arg2 = 1;
                }
            }
            continue;
        }
        if (f.kind >= FK_ADD_VV && f.kind <= FK_MOD_VV)
        {
            const VMFastOp* store = inner(pc + 4);
            // arg2 holds the target variable's id; whether it is a local, self or other is read
            // from the store's own kind.
            if (store && IsValueStore(*store))
                f.sequence = FS_STORE_VV, f.arg2 = store->arg, f.seqBytes = uint8_t(4 + store->bytes);
            continue;
        }
        if (f.kind != FK_PUSH_LOCAL && f.kind != FK_PUSH_BUILTIN && f.kind != FK_PUSH_SELF &&
            f.kind != FK_PUSH_OTHER)
            continue;
        const VMFastOp* k = inner(pc + f.bytes);
        if (!k) continue;
        if (f.kind == FK_PUSH_LOCAL && VM_Opcode(k->word) == OP_PUSH && VM_Type1(k->word) == VMT_STRING)
        {
            // A text appended to a string variable, and stored.
            uint32_t at = pc + f.bytes + k->bytes;
            const VMFastOp* add = inner(at);
            // The appended text must be the string side and the local the variable side, and the
            // result must go back to a local. Source and target may be different locals: arg keeps
            // the one and arg2 the other.
            if (!add || VM_Opcode(add->word) != OP_ADD || VM_Type1(add->word) != VMT_STRING ||
                VM_Type2(add->word) != VMT_VARIABLE)
                continue;
            const VMFastOp* store = inner(at + add->bytes);
            if (!store || store->kind != FK_POP_LOCAL || VM_Type2(store->word) != VMT_VARIABLE) continue;
            f.sequence = FS_APPEND_STORE;
            f.arg2 = store->arg;
            f.seqBytes = uint8_t(f.bytes + k->bytes + add->bytes + store->bytes);
            continue;
        }
        if (f.kind == FK_PUSH_LOCAL && IsIndexConversion(k->word))
        {
            f.sequence = FS_INDEX, f.seqBytes = uint8_t(f.bytes + 4);
            continue;
        }
        if (!IsConstantPush(k->word)) continue;
        uint32_t at = pc + f.bytes + k->bytes;
        const VMFastOp* op = inner(at);
        // Unlike the chains, this range includes FK_CMP_IV, which the next test separates.
        if (!op || op->kind < FK_ADD_IV || op->kind > FK_CMP_IV) continue;
        const VMFastOp* tail = inner(at + op->bytes);
        if (op->kind == FK_CMP_IV)
        {
            // A comparison not followed directly by a conditional branch gets no sequence.
            if (!tail || (tail->kind != FK_BT && tail->kind != FK_BF)) continue;
            f.sequence = FS_COMPARE_JUMP;
            // Already the target's byte offset, because VMFastCode_Make resolves branches before
            // it looks for sequences.
            f.arg2 = tail->arg;
        }
        else if (tail && IsValueStore(*tail))
        {
            f.sequence = FS_ARITH_STORE;
            f.arg2 = tail->arg;
        }
        else
        {
            // For push.v, push.i and add the head is 8 + 8 + 4 = 20 bytes, so the chain may take
            // 220 more.
            uint32_t head = f.bytes + k->bytes + op->bytes;
            f.sequence = FS_ARITH;
            f.seqBytes = uint8_t(head + chain(pc + head, MOST_SEQUENCE_BYTES - head, f.arg2));
            // An .i below it to combine with, then the result as an index.
            const VMFastOp* mixed = inner(pc + f.seqBytes);
            const VMFastOp* conv = inner(pc + f.seqBytes + 4);
            // FK_RECKON_VI covers comparisons as well, so they are ruled out by opcode. Both added
            // instructions are one word long, hence the 8 bytes.
            if (mixed && mixed->kind == FK_RECKON_VI && !VM_IsComparison(VM_Opcode(mixed->word)) && conv &&
                IsIndexConversion(conv->word))
                f.sequence = FS_ARITH_INDEX, f.seqBytes = uint8_t(f.seqBytes + 8);
            continue;
        }
        // Reached by FS_COMPARE_JUMP and FS_ARITH_STORE alone: push.v, push.i, a comparison and a
        // branch make 8 + 8 + 4 + 4 = 24 bytes.
        f.seqBytes = uint8_t(f.bytes + k->bytes + op->bytes + tail->bytes);
    }
}
bool IsVariablePush(const VMFastOp& f)
{
    return f.kind == FK_PUSH_LOCAL || f.kind == FK_PUSH_SELF || f.kind == FK_PUSH_OTHER;
}

// Marks FS_PAIR_STORE, whose second push may start an FS_ARITH, once those are known.
void FindPairStores(VMFastCode& fast, uint32_t length)
{
    std::vector<bool> target = BranchTargets(fast, length);
    auto inner = [&](uint32_t pc) -> const VMFastOp*
    { return pc < length && !target[pc / 4] && fast.ops[pc / 4].bytes != 0 ? &fast.ops[pc / 4] : nullptr; };
    for (uint32_t pc = 0; pc < length; pc += fast.ops[pc / 4].bytes)
    {
        VMFastOp& f = fast.ops[pc / 4];
        // A push that already starts a sequence keeps it; a pair store is not allowed to replace
        // it.
        if (!IsVariablePush(f) || f.sequence != FS_NONE) continue;
        const VMFastOp* second = inner(pc + f.bytes);
        if (!second || !IsVariablePush(*second) ||
            (second->sequence != FS_NONE && second->sequence != FS_ARITH))
            continue;
        // The operation lies after the whole second operand: when that is an FS_ARITH, its full
        // seqBytes are skipped, otherwise one push.
        uint32_t opAt = pc + f.bytes + (second->sequence == FS_ARITH ? second->seqBytes : second->bytes);
        const VMFastOp* op = inner(opAt);
        if (!op || op->kind < FK_ADD_VV || op->kind > FK_MOD_VV) continue;
        const VMFastOp* store = inner(opAt + op->bytes);
        if (!store || !IsValueStore(*store)) continue;
        uint32_t bytes = opAt + op->bytes + store->bytes - pc;
        // An FS_ARITH of 240 bytes between an 8-byte push, a 4-byte operation and an 8-byte store
        // makes 260, which would be cut to 4 in a uint8_t. Such a run is left unmarked.
        if (bytes > 255) continue;
        f.sequence = FS_PAIR_STORE, f.seqBytes = uint8_t(bytes);
    }
}

// The kinds of the first entries of sequences, once every sequence is known (finding
// them reads the kinds they were made from).
void MarkSequenceKinds(VMFastCode& fast, uint32_t length)
{
    for (uint32_t pc = 0; pc < length; pc += fast.ops[pc / 4].bytes)
    {
        VMFastOp& f = fast.ops[pc / 4];
        switch (f.sequence)
        {
        case FS_SELECTOR_INDEX:
        case FS_ROW_INDEX:
            f.kind = FK_PUSH_E_INDEX;
            break;
        case FS_CONST_VALUE:
            // Reads the old kind before overwriting it, since the sequence value alone does not
            // tell the two constant forms apart.
            f.kind = f.kind == FK_PUSH_E ? FK_PUSH_E_CONST : FK_PUSH_4_CONST;
            break;
        case FS_TOP_ARITH:
            f.kind = FK_PUSH_E_ARITH;
            break;
        case FS_INDEX:
            f.kind = FK_PUSH_LOCAL_INDEX;
            break;
        case FS_APPEND_STORE:
            f.kind = FK_PUSH_LOCAL_APPEND;
            break;
        case FS_ARITH:
        case FS_ARITH_INDEX:
        case FS_ARITH_STORE:
        case FS_COMPARE_JUMP:
            // Four sequences share these kinds, chosen by where the first variable comes from; the
            // sequence field still tells which of the four it is. bytes is untouched, so walks
            // continue to step by single instructions.
            f.kind = f.kind == FK_PUSH_LOCAL   ? FK_PUSH_LOCAL_ARITH
                     : f.kind == FK_PUSH_SELF  ? FK_PUSH_SELF_ARITH
                     : f.kind == FK_PUSH_OTHER ? FK_PUSH_OTHER_ARITH
                                               : FK_PUSH_BUILTIN_SEQ;
            break;
        case FS_STORE_VV:
            f.kind = FK_STORE_VV;
            break;
        case FS_PAIR_STORE:
            f.kind = FK_PAIR_STORE;
            break;
        default:
            break;
        }
    }
}
} // namespace

// Answers null when the code does not verify, so callers must be ready for that. The passes below
// walk by instruction length and trust the verified layout. The result owns its register form and
// is released with VMFastCode_Free.
VMFastCode* VMFastCode_Make(const uint8_t* code, uint32_t length)
{
    if (!VMCode_Verify(code, length)) return nullptr;
    VMFastCode* fast = new VMFastCode;
    fast->ops.resize(length / 4 + 1);
    for (uint32_t i = 0; i < length / 4; ++i)
    {
        uint32_t word;
        std::memcpy(&word, code + i * 4, 4);
        // Entries begin with the inverted word and length 0. The next loop inverts the words of
        // instruction starts back; an operand entry keeps a word that can never equal the one in
        // the code.
        fast->ops[i] = VMFastOp{~word, FK_HANDLER, 0, FS_NONE, 0, 0, 0};
    }
    // Every path that reaches the end lands here, so the loop needs no test of pc against
    // the length while the code cannot change.
    fast->ops[length / 4] = VMFastOp{0, FK_END, 0, FS_NONE, 0, 0, 0};
    for (uint32_t pc = 0; pc < length;)
    {
        VMFastOp& f = fast->ops[pc / 4];
        f.word = ~f.word;
        f.bytes = uint8_t(VM_InstructionBytes(f.word));
        Classify(f, code + pc + 4);
        if (f.kind == FK_B || f.kind == FK_BT || f.kind == FK_BF || f.kind == FK_PUSHENV ||
            f.kind == FK_POPENV)
            f.arg = int32_t(pc) + VM_BranchOffset(f.word) * 4;
        pc += f.bytes;
    }
    // The order matters: FindSequences reads plain kinds and resolved targets, FindPairStores
    // reads the FS_ARITH marks, and MarkSequenceKinds destroys the plain kinds that both of them
    // test.
    FindSequences(*fast, length);
    FindPairStores(*fast, length);
    MarkSequenceKinds(*fast, length);
    fast->reg = VMRegCode_Make(code, length);
    // A branch back to the head of a loop the register form runs whole hands the frame over.
    if (fast->reg && !fast->reg->entry)
        for (uint32_t pc = 0; pc < length;)
        {
            VMFastOp& f = fast->ops[pc / 4];
            // Only branches strictly backward count, and the sign is tested before the cast so
            // that a negative target cannot wrap. Branch kinds survive MarkSequenceKinds because
            // no sequence starts with a branch. A branch that ends an FS_COMPARE_JUMP is flagged
            // in its own entry, not in the sequence's first one.
            if ((f.kind == FK_B || f.kind == FK_BT || f.kind == FK_BF) && f.arg >= 0 &&
                uint32_t(f.arg) < pc && fast->reg->warmHeads[size_t(f.arg) / 4])
                f.arg2 = 1;
            pc += f.bytes;
        }
    return fast;
}

void VMFastCode_Free(VMFastCode* fast)
{
    // The guard is for reading reg; deleting null does nothing.
    if (fast) VMRegCode_Free(fast->reg);
    delete fast;
}
