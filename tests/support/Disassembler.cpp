/*
 * Turns byte-code into a text listing that the test assembler can read. A first pass steps over
 * the instructions to collect branch targets, and a second writes a line for each instruction,
 * with labels named after byte offsets. Each non-branch line is assembled again and compared with
 * the source words; if they differ, the raw words are written instead. Variable names and string
 * comments come from the runtime's current tables, so the same bytes can list differently when
 * other code is loaded.
 */
#include "support/Disassembler.h"

#include "support/Assembler.h"

#include "runtime/BuiltinVariable.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/CodeStrings.h"
#include "runtime/CodeVariable.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

namespace
{
// Copies the bytes because the buffer need not be aligned for a 32-bit read. The caller must make
// sure that four bytes are available at offset.
uint32_t WordAt(const uint8_t* code, size_t offset)
{
    uint32_t word;
    std::memcpy(&word, code + offset, 4);
    return word;
}

// Accepts only names the listing can carry as one token: null, empty, a leading digit or any
// punctuation is refused. The unsigned char casts matter because the ctype functions are undefined
// for negative char values.
bool IsIdentifier(const char* name)
{
    if (!name || !*name || std::isdigit(static_cast<unsigned char>(*name))) return false;
    for (const char* p = name; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
    return true;
}

std::string VariableText(uint32_t id)
{
    const char* name = Code_Variable_GetName(int(id));
    // A name is used only if looking it up leads back to the same id, with ids below
    // FIRST_USER_VARIABLE_ID checked against the built-ins and the rest against the user
    // variables. A name that resolves to another id would change the meaning on reassembly, so the
    // id is written instead, as in #100002.
    bool resolves =
        IsIdentifier(name) && (id < uint32_t(FIRST_USER_VARIABLE_ID) ? BuiltinVariable_Find(name) == int(id)
                                                                     : Code_Variable_Find(name) == int(id));
    return resolves ? std::string(name) : std::string("#").append(std::to_string(id));
}

std::string SelectorText(int32_t selector)
{
    switch (selector)
    {
    case SELECTOR_SELF:
        return "self";
    case SELECTOR_OTHER:
        return "other";
    case SELECTOR_ALL:
        return "all";
    case SELECTOR_NOONE:
        return "noone";
    case SELECTOR_GLOBAL:
        return "global";
    case SELECTOR_LOCAL:
        return "local";
    default:
        return std::to_string(selector);
    }
}

std::string ReferenceText(uint32_t word, uint32_t reference)
{
    std::string selector = "stack";
    // Without the immediate flag the selector comes from the stack at run time. An instance id
    // does not fit in 16 bits, so the bias flag marks an immediate counted from FIRST_INSTANCE_ID:
    // with a base of 100000, an immediate of 3 is written as 100003.
    if (reference & VARREF_SELECTOR_IMM)
        selector =
            SelectorText(VM_Imm16(word) + ((reference & VARREF_INSTANCE_BIAS) ? FIRST_INSTANCE_ID : 0));
    std::string text = selector + "." + VariableText(reference & VARREF_ID_MASK);
    if (!(reference & VARREF_WHOLE)) text += "[]";
    return text;
}

// Escapes quotes and backslashes, and writes a newline as \n, since a real one would end the
// comment and leave the rest of the text as an instruction line. The result is used only in
// comments.
std::string Quote(const char* text)
{
    std::string quoted = "\"";
    for (const char* p = text; *p; ++p)
    {
        if (*p == '"' || *p == '\\') quoted += '\\';
        if (*p == '\n')
            quoted += "\\n";
        else
            quoted += *p;
    }
    return quoted + "\"";
}

std::string TypeLetters(uint32_t word, int count)
{
    // The suffix from VM_TypeSuffix already includes its dot. A type with an empty suffix is
    // written as its number, so type 12 would become ".12", a form the assembler also accepts.
    auto letter = [](int type)
    {
        const char* suffix = VM_TypeSuffix(type);
        return *suffix ? std::string(suffix) : std::string(".").append(std::to_string(type));
    };
    std::string text = letter(VM_Type1(word));
    if (count == 2) text += letter(VM_Type2(word));
    return text;
}

// The instruction line for the words at offset, without branch labels; the comment
// part goes to comment.
std::string InstructionText(const uint8_t* code, size_t offset, size_t operandBytes, std::string& comment)
{
    uint32_t word = WordAt(code, offset);
    uint8_t op = VM_Opcode(word);
    const VMOpInfo* info = VM_OpInfo(op);
    // An empty result tells the caller to write the raw words.
    if (!info) return "";
    std::string text = info->mnemonic + TypeLetters(word, info->form == OPFORM_TWO_TYPES ? 2 : 1);
    int type = VM_Type1(word);
    char number[64];
    const uint8_t* operand = code + offset + 4;
    if (op == OP_PUSH)
    {
        switch (type)
        {
        // The value sits in the low 16 bits of the instruction word itself, so there is no operand
        // to read.
        case VMT_EMPTY:
            return text + " " + std::to_string(VM_Imm16(word));
        case VMT_VARIABLE:
            return text + " " + ReferenceText(word, WordAt(code, offset + 4));
        case VMT_DOUBLE:
        {
            double value;
            std::memcpy(&value, operand, 8);
            // 17 significant digits are enough to get exactly the same double back: 0.1 is written
            // as 0.10000000000000001. For a float, 9 digits do the same.
            std::snprintf(number, sizeof number, "%.17g", value);
            return text + " " + number;
        }
        case VMT_FLOAT:
        {
            float value;
            std::memcpy(&value, operand, 4);
            std::snprintf(number, sizeof number, "%.9g", double(value));
            return text + " " + number;
        }
        case VMT_LONG:
        {
            int64_t value;
            std::memcpy(&value, operand, 8);
            return text + " " + std::to_string(value);
        }
        case VMT_STRING:
        {
            int32_t index = int32_t(WordAt(code, offset + 4));
            // The argument stays the index, so reassembly does not depend on the text; the text is
            // added as a comment only when the index has one.
            if (const char* string = CodeStrings_Get(index)) comment = Quote(string);
            return text + " " + std::to_string(index);
        }
        default:
            if (operandBytes == 4) return text + " " + std::to_string(int32_t(WordAt(code, offset + 4)));
            return text;
        }
    }
    if (op == OP_POP)
    {
        // These two types carry a variable reference after the instruction word; for the others
        // the argument is the immediate, left out when it is 0.
        if (type == VMT_VARIABLE || type == VMT_INT)
            return text + " " + ReferenceText(word, WordAt(code, offset + 4));
        return VM_Imm16(word) ? text + " " + std::to_string(VM_Imm16(word)) : text;
    }
    // The function index is in the operand and the argument count in the immediate, so "call.i 12
    // 2" calls function 12 with two arguments.
    if (op == OP_CALL)
        return text + " " + std::to_string(int32_t(WordAt(code, offset + 4))) + " " +
               std::to_string(VM_Imm16(word));
    return VM_Imm16(word) ? text + " " + std::to_string(VM_Imm16(word)) : text;
}
} // namespace

std::string Disassembler_Listing(const std::vector<uint32_t>& words)
{
    return Disassembler_Listing(reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4);
}

std::string Disassembler_Listing(const uint8_t* code, size_t bytes)
{
    // Drops a trailing partial word: 10 bytes are listed as 8.
    bytes &= ~size_t(3);
    // First pass: instruction boundaries and branch targets.
    std::set<size_t> targets;
    for (size_t offset = 0; offset < bytes;)
    {
        uint32_t word = WordAt(code, offset);
        uint8_t op = VM_Opcode(word);
        const VMOpInfo* info = VM_OpInfo(op);
        // The drop form of popenv has a fixed word and no destination, so its offset bits must not
        // create a label.
        if (info && info->form == OPFORM_BRANCH && word != VM_POPENV_DROP_WORD)
        {
            // Branch offsets count words from the branch instruction itself: at byte 8, an offset
            // of +3 leads to byte 20, label L20. A target equal to bytes, just past the last
            // instruction, is allowed.
            int64_t target = int64_t(offset) + int64_t(VM_BranchOffset(word)) * 4;
            if (target >= 0 && target <= int64_t(bytes)) targets.insert(size_t(target));
        }
        // Operands have to be stepped over here as in the second pass; otherwise operand data
        // would be decoded as instructions and could add false targets.
        offset += 4 + ((op & OPCODE_HAS_OPERAND) ? size_t(VM_OperandSize(VM_Type1(word))) : 0);
    }
    std::string listing;
    auto label = [](size_t offset) { return std::string("L").append(std::to_string(offset)); };
    for (size_t offset = 0; offset < bytes;)
    {
        if (targets.count(offset)) listing += label(offset) + ":\n";
        uint32_t word = WordAt(code, offset);
        uint8_t op = VM_Opcode(word);
        size_t operandBytes = (op & OPCODE_HAS_OPERAND) ? size_t(VM_OperandSize(VM_Type1(word))) : 0;
        size_t length = 4 + operandBytes;
        // An instruction whose operand runs past the end is cut to its first word. The fit test
        // further down still uses the full size, so it fails and the word is written raw; the
        // words after it are then decoded on their own.
        if (offset + length > bytes) length = 4, operandBytes = 0;
        const VMOpInfo* info = VM_OpInfo(op);
        std::string text, comment;
        if (info && info->form == OPFORM_BRANCH)
        {
            int64_t target = int64_t(offset) + int64_t(VM_BranchOffset(word)) * 4;
            if (word == VM_POPENV_DROP_WORD)
                text = "popenv drop";
            else if (targets.count(size_t(target)) && target >= 0)
                text = std::string(info->mnemonic) + " " + label(size_t(target));
            else
            {
                // Reached when the target lies outside the code. The plus sign is added by hand
                // because to_string gives a sign only to negative numbers, so the result reads
                // "+40" or "-3".
                int32_t offsetWords = VM_BranchOffset(word);
                text = std::string(info->mnemonic) + " " + (offsetWords >= 0 ? "+" : "") +
                       std::to_string(offsetWords);
            }
        }
        else if (offset + 4 + ((op & OPCODE_HAS_OPERAND) ? VM_OperandSize(VM_Type1(word)) : 0) <= bytes)
        {
            text = InstructionText(code, offset, operandBytes, comment);
            // Keep the line only when it reassembles to exactly these words.
            std::vector<uint32_t> again;
            std::string error;
            // Both length and bits must match. This catches bits that the text form does not show,
            // such as an unused field that is not zero, which would otherwise be lost without
            // notice.
            bool same = !text.empty() && Assembler_AssembleLine(text, again, error) &&
                        again.size() * 4 == length && std::memcmp(again.data(), code + offset, length) == 0;
            if (!same) text.clear(), comment.clear();
        }
        // Covers the whole instruction, operand included, so an 8-byte one becomes a single .word
        // line with two values.
        if (text.empty())
        {
            char hex[16];
            text = ".word";
            for (size_t i = 0; i < length; i += 4)
            {
                std::snprintf(hex, sizeof hex, " 0x%08x", WordAt(code, offset + i));
                text += hex;
            }
        }
        listing += "    " + text;
        if (!comment.empty()) listing += " ; " + comment;
        listing += "\n";
        offset += length;
    }
    // The loop stops before this offset, so a label for branches to the very end has to be written
    // here.
    if (targets.count(bytes)) listing += label(bytes) + ":\n";
    return listing;
}
