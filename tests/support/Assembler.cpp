/*
 * Turns a text listing of VM instructions into 32-bit code words. Each line is split into tokens,
 * and AssembleTokens looks the mnemonic up in VMOpInfoTable, parses type suffixes and arguments,
 * and appends the instruction word followed by its operand words. Assembler_Assemble adds labels:
 * a branch to a label is first written with offset 0 and patched once the whole listing is read,
 * while Assembler_AssembleLine takes numeric offsets only. Variables, functions and string
 * literals go through the runtime's own tables, so a function must be known there before a listing
 * names it. Errors come back as text, with the line number for a whole listing.
 */
#include "support/Assembler.h"

#include "runtime/BuiltinFunction.h"
#include "runtime/vm/ByteCode.h"
#include "runtime/CodeStrings.h"
#include "runtime/CodeVariable.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

// Copies the words in the host's byte order. The empty case is skipped because data() may then be
// null, which memcpy does not allow even for zero bytes.
std::vector<uint8_t> AssembledCode::Bytes() const
{
    std::vector<uint8_t> bytes(words.size() * 4);
    if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

namespace
{
// Splits a line into tokens; a double-quoted text is one token (quotes kept), and a
// ';' outside quotes ends the line.
std::vector<std::string> Tokenise(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size())
    {
        char c = line[i];
        if (c == ';') break;
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',')
        {
            ++i;
            continue;
        }
        std::string token;
        if (c == '"')
        {
            token += line[i++];
            while (i < line.size() && line[i] != '"')
            {
                // Keeps the backslash and takes the next character unseen, so an escaped quote
                // does not end the text. Unquote decodes the pair later.
                if (line[i] == '\\' && i + 1 < line.size()) token += line[i++];
                token += line[i++];
            }
            if (i < line.size()) token += line[i++];
        }
        else
        {
            // A quote in the middle of such a token has no special meaning, so a text must be set
            // off from the mnemonic by a blank or comma.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ',' &&
                   line[i] != ';')
                token += line[i++];
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading zero, so "010" is 8. The whole
// text must be used up: "12x" fails.
bool ParseInt64(const std::string& text, int64_t& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return end && *end == 0;
}

bool ParseDouble(const std::string& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == 0;
}

// Returns the VM type number, or -1. A letter's position is its number, so 'd' is 0, 'i' is 2 and
// 's' is 6. Numbers 0 to 15 are accepted as well, which lets a listing write types that have no
// letter.
int ParseType(const std::string& text)
{
    static const char letters[] = "dfilbvs";
    if (text.size() == 1)
    {
        const char* at = std::strchr(letters, text[0]);
        // strchr also matches the terminator, so a token holding a zero character would otherwise
        // pass as type 7.
        if (at && *at) return int(at - letters);
        if (text[0] == 'e') return VMT_EMPTY;
    }
    int64_t number;
    if (ParseInt64(text, number) && number >= 0 && number <= 15) return int(number);
    return -1;
}

// Drops the first and last character and decodes \n, \t and \r. Any other escaped character stands
// for itself, which covers \" and \\.
std::string Unquote(const std::string& token)
{
    std::string text;
    for (size_t i = 1; i + 1 < token.size(); ++i)
    {
        char c = token[i];
        // The bound keeps the closing quote from being taken as the escaped character.
        if (c == '\\' && i + 2 < token.size())
        {
            char e = token[++i];
            c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        }
        text += c;
    }
    return text;
}

// For "stack" it returns true and leaves selector unset, so callers must look at fromStack first.
bool ParseSelector(const std::string& text, int32_t& selector, bool& fromStack)
{
    static const std::map<std::string, int32_t> names = {
        {"self", SELECTOR_SELF},   {"other", SELECTOR_OTHER},   {"all", SELECTOR_ALL},
        {"noone", SELECTOR_NOONE}, {"global", SELECTOR_GLOBAL}, {"local", SELECTOR_LOCAL},
    };
    fromStack = text == "stack";
    if (fromStack) return true;
    auto found = names.find(text);
    if (found != names.end())
    {
        selector = found->second;
        return true;
    }
    int64_t number;
    if (!ParseInt64(text, number) || number < INT32_MIN || number > INT32_MAX) return false;
    selector = int32_t(number);
    return true;
}

// "sel.var" or "sel.var[]" into the reference word and the word's imm16.
bool ParseReference(const std::string& text, uint32_t& reference, int32_t& imm, std::string& error)
{
    // The selector may be negative ("-6.x"), so split at the first '.' after a sign.
    size_t dot = text.find('.', text.size() > 0 && text[0] == '-' ? 1 : 0);
    if (dot == std::string::npos)
    {
        error = "variable reference needs selector.name: " + text;
        return false;
    }
    std::string selectorText = text.substr(0, dot);
    std::string variable = text.substr(dot + 1);
    // The size test demands a name before the brackets, so a bare "[]" is not taken as an element.
    bool element = variable.size() > 2 && variable.compare(variable.size() - 2, 2, "[]") == 0;
    if (element) variable.resize(variable.size() - 2);
    int32_t selector = 0;
    bool fromStack = false;
    if (!ParseSelector(selectorText, selector, fromStack))
    {
        error = "bad selector: " + selectorText;
        return false;
    }
    int64_t id;
    // "#12" gives the variable id directly, without resolving a name.
    if (!variable.empty() && variable[0] == '#')
    {
        if (!ParseInt64(variable.substr(1), id) || id < 0 || id > int64_t(VARREF_ID_MASK))
        {
            error = "bad variable id: " + variable;
            return false;
        }
    }
    else if (!variable.empty())
        id = Code_Variable_Resolve(variable.c_str());
    else
    {
        error = "missing variable name: " + text;
        return false;
    }
    reference = uint32_t(id) & VARREF_ID_MASK;
    // A plain name refers to the whole variable; with "[]" the flag stays off.
    if (!element) reference |= VARREF_WHOLE;
    imm = 0;
    if (!fromStack)
    {
        reference |= VARREF_SELECTOR_IMM;
        // Instance ids are stored relative to FIRST_INSTANCE_ID so that they fit into 16 bits:
        // FIRST_INSTANCE_ID + 5 becomes 5 plus the bias flag.
        if (selector >= FIRST_INSTANCE_ID)
        {
            reference |= VARREF_INSTANCE_BIAS;
            selector -= FIRST_INSTANCE_ID;
        }
        // Checked after the bias is taken off, so the highest instance that can be written is
        // FIRST_INSTANCE_ID + 32767.
        if (selector < INT16_MIN || selector > INT16_MAX)
        {
            error = "selector does not fit the immediate: " + selectorText;
            return false;
        }
        imm = selector;
    }
    return true;
}

// Takes both signed and unsigned spellings, -32768 to 65535; -1 and 0xffff share the same low 16
// bits.
bool ParseImm16(const std::string& text, int32_t& imm, std::string& error)
{
    int64_t value;
    if (!ParseInt64(text, value) || value < INT16_MIN || value > 0xffff)
    {
        error = "bad 16-bit immediate: " + text;
        return false;
    }
    imm = int32_t(value);
    return true;
}

// Assembles one instruction whose branch argument, if any, is resolved by branchTarget.
template <typename BranchResolver>
bool AssembleTokens(const std::vector<std::string>& tokens, std::vector<uint32_t>& out, std::string& error,
                    BranchResolver&& branchTarget)
{
    const std::string& head = tokens[0];
    // Emits raw words with no instruction check. Signed and unsigned spellings both work: -1 and
    // 0xffffffff give the same word.
    if (head == ".word")
    {
        for (size_t i = 1; i < tokens.size(); ++i)
        {
            int64_t value;
            if (!ParseInt64(tokens[i], value) || value < INT32_MIN || value > int64_t(UINT32_MAX))
            {
                error = "bad word: " + tokens[i];
                return false;
            }
            out.push_back(uint32_t(value));
        }
        return true;
    }
    std::vector<std::string> parts;
    // "push.i" becomes the mnemonic "push" and the suffix "i"; an instruction with two types has
    // three parts.
    std::stringstream split(head);
    for (std::string part; std::getline(split, part, '.');)
        parts.push_back(part);
    const VMOpInfo* info = nullptr;
    for (int i = 0; i < VM_OPCODE_COUNT; ++i)
        if (parts[0] == VMOpInfoTable[i].mnemonic) info = &VMOpInfoTable[i];
    if (!info)
    {
        error = "unknown mnemonic: " + parts[0];
        return false;
    }
    std::vector<std::string> args(tokens.begin() + 1, tokens.end());
    if (info->form == OPFORM_BRANCH)
    {
        if (parts.size() != 1 || args.size() != 1)
        {
            error = "a branch takes one target: " + head;
            return false;
        }
        // This form has a fixed word of its own instead of an offset, so it must be caught before
        // "drop" is taken for a label.
        if (info->opcode == OP_POPENV && args[0] == "drop")
        {
            out.push_back(VM_POPENV_DROP_WORD);
            return true;
        }
        int32_t offset;
        if (!branchTarget(args[0], offset, error)) return false;
        // The offset has 24 signed bits: -8388608 to 8388607.
        if (offset < -(1 << 23) || offset >= (1 << 23))
        {
            error = "branch offset out of range";
            return false;
        }
        out.push_back(VM_BranchWord(info->opcode, offset));
        return true;
    }
    size_t wantTypes = info->form == OPFORM_TWO_TYPES ? 2 : 1;
    if (parts.size() != wantTypes + 1)
    {
        error = std::string(info->mnemonic) + " takes " + std::to_string(wantTypes) + " type suffix(es)";
        return false;
    }
    int t1 = ParseType(parts[1]);
    int t2 = wantTypes == 2 ? ParseType(parts[2]) : 0;
    if (t1 < 0 || t2 < 0)
    {
        error = "bad type suffix: " + head;
        return false;
    }
    int32_t imm = 0;
    std::vector<uint32_t> operand;
    uint8_t op = info->opcode;
    // Sets error only on a mismatch, so in the && chains below the first failure keeps its
    // message.
    auto needArgs = [&](size_t n)
    {
        if (args.size() == n) return true;
        error = std::string(info->mnemonic) + " takes " + std::to_string(n) + " argument(s)";
        return false;
    };
    if (op == OP_PUSH)
    {
        // The value travels in the instruction word itself, and no operand follows.
        if (t1 == VMT_EMPTY)
        {
            if (!needArgs(1) || !ParseImm16(args[0], imm, error)) return false;
        }
        else if (t1 == VMT_VARIABLE)
        {
            uint32_t reference;
            if (!needArgs(1) || !ParseReference(args[0], reference, imm, error)) return false;
            operand.push_back(reference);
        }
        else if (t1 == VMT_DOUBLE || t1 == VMT_FLOAT)
        {
            double value;
            if (!needArgs(1) || !ParseDouble(args[0], value))
            {
                error = error.empty() ? "bad number: " + (args.empty() ? head : args[0]) : error;
                return false;
            }
            if (t1 == VMT_DOUBLE)
            {
                uint32_t words[2];
                // Copies the bit pattern in host order. On a little-endian machine 1.0 gives the
                // words 0x00000000 and 0x3FF00000.
                std::memcpy(words, &value, 8);
                operand.assign(words, words + 2);
            }
            else
            {
                // Rounded to single precision first, because the operand is one word.
                float f = float(value);
                uint32_t word;
                std::memcpy(&word, &f, 4);
                operand.push_back(word);
            }
        }
        else if (t1 == VMT_STRING && args.size() == 1 && !args[0].empty() && args[0][0] == '"')
            operand.push_back(uint32_t(CodeStrings_Add(Unquote(args[0]).c_str())));
        else if (VM_OperandSize(t1) > 0)
        {
            int64_t value;
            if (!needArgs(1) || !ParseInt64(args[0], value))
            {
                error = error.empty() ? "bad integer: " + args[0] : error;
                return false;
            }
            // Low word first, then the high one for 8-byte types: 0x100000002 gives 2, then 1.
            // Converting to unsigned first carries the sign, so -1 fills both words with ones.
            operand.push_back(uint32_t(uint64_t(value)));
            if (VM_OperandSize(t1) == 8) operand.push_back(uint32_t(uint64_t(value) >> 32));
        }
        else if (!needArgs(0))
            return false;
    }
    else if (op == OP_POP)
    {
        // Both types name a target variable here, so the argument is parsed as a reference. For
        // other types it is an optional immediate.
        if (t1 == VMT_VARIABLE || t1 == VMT_INT)
        {
            uint32_t reference;
            if (!needArgs(1) || !ParseReference(args[0], reference, imm, error)) return false;
            operand.push_back(reference);
        }
        else if (args.size() == 1)
        {
            if (!ParseImm16(args[0], imm, error)) return false;
        }
        else if (!needArgs(0))
            return false;
        // Types that have an operand but were given no reference still need the words the VM will
        // skip; the resize below brings this to full length.
        if (VM_OperandSize(t1) > 0 && operand.empty()) operand.push_back(0);
    }
    else if (op == OP_CALL)
    {
        if (!needArgs(2) || !ParseImm16(args[1], imm, error)) return false;
        int64_t index;
        // A number is used as the function index as it stands; anything else is looked up by name.
        if (!ParseInt64(args[0], index))
        {
            int found = -1;
            if (!Code_FindFunction(args[0].c_str(), &found))
            {
                error = "unknown function: " + args[0];
                return false;
            }
            index = found;
        }
        operand.push_back(uint32_t(index));
    }
    else
    {
        // All remaining instructions take an optional immediate, which is 0 when left out.
        if (args.size() > 1 || (args.size() == 1 && !ParseImm16(args[0], imm, error)))
        {
            if (error.empty()) error = std::string(info->mnemonic) + " takes at most an immediate";
            return false;
        }
    }
    uint32_t word =
        wantTypes == 2 ? VM_Word2(op, uint8_t(t1), uint8_t(t2), imm) : VM_Word1(op, uint8_t(t1), imm);
    // The instruction word must come first; its operand words follow directly.
    out.push_back(word);
    // The operand the VM will skip is sized by type1 whatever the listing gave.
    if (op & OPCODE_HAS_OPERAND) operand.resize(size_t(VM_OperandSize(t1) / 4), 0);
    out.insert(out.end(), operand.begin(), operand.end());
    return true;
}

// The branch resolver for single lines. With no label table at hand, whatever is not a number is
// reported as an unknown label.
bool ParseOffset(const std::string& text, int32_t& offset, std::string& error)
{
    int64_t value;
    if (!ParseInt64(text, value))
    {
        error = "unknown label: " + text;
        return false;
    }
    offset = int32_t(value);
    return true;
}
} // namespace

bool Assembler_AssembleLine(const std::string& line, std::vector<uint32_t>& out, std::string& error)
{
    std::vector<std::string> tokens = Tokenise(line);
    // A blank line or a lone comment succeeds and adds nothing.
    if (tokens.empty()) return true;
    return AssembleTokens(tokens, out, error, ParseOffset);
}

AssembledCode Assembler_Assemble(const std::string& listing)
{
    AssembledCode result;
    std::map<std::string, uint32_t> labels; // label -> word index
    // A branch to a label, kept with the index of its word to patch and its line for the error
    // message.
    struct Fixup
    {
        size_t word;
        std::string label;
        int line;
    };
    std::vector<Fixup> fixups;
    std::stringstream lines(listing);
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);)
    {
        ++lineNumber;
        std::vector<std::string> tokens = Tokenise(line);
        // Several labels may stand before one instruction, and a label alone on a line marks the
        // next word emitted. The size test keeps a lone ":" from becoming an empty label.
        while (!tokens.empty() && tokens[0].size() > 1 && tokens[0].back() == ':')
        {
            std::string label = tokens[0].substr(0, tokens[0].size() - 1);
            // emplace leaves an existing entry alone and returns false in second, which exposes
            // the duplicate.
            if (!labels.emplace(label, uint32_t(result.words.size())).second)
            {
                result.error = "line " + std::to_string(lineNumber) + ": label defined twice: " + label;
                return result;
            }
            tokens.erase(tokens.begin());
        }
        if (tokens.empty()) continue;
        std::string error;
        // Taken before the instruction is appended, so it is the index of the branch word itself.
        size_t at = result.words.size();
        // A target starting with a sign or digit is a numeric offset, so a label that starts with
        // a digit cannot be reached by name.
        auto branchTarget = [&](const std::string& text, int32_t& offset, std::string& err)
        {
            if (!text.empty() &&
                (text[0] == '+' || text[0] == '-' || std::isdigit(static_cast<unsigned char>(text[0]))))
                return ParseOffset(text, offset, err);
            // Backward branches are deferred too, although their label is known, so both
            // directions share the patching below.
            fixups.push_back({at, text, lineNumber});
            offset = 0;
            return true;
        };
        if (!AssembleTokens(tokens, result.words, error, branchTarget))
        {
            result.error = "line " + std::to_string(lineNumber) + ": " + error;
            return result;
        }
    }
    for (const Fixup& fixup : fixups)
    {
        auto found = labels.find(fixup.label);
        if (found == labels.end())
        {
            result.error = "line " + std::to_string(fixup.line) + ": unknown label: " + fixup.label;
            return result;
        }
        // Counted in words from the branch itself, not from the word after it: a branch at word 3
        // to a label at 7 gives 4, and to a label at 1 gives -2.
        int32_t offset = int32_t(found->second) - int32_t(fixup.word);
        uint32_t& word = result.words[fixup.word];
        // Only the opcode is kept from the placeholder, as the rest of that word was the offset 0.
        word = VM_BranchWord(VM_Opcode(word), offset);
    }
    // Reached only when every line and label has worked out. The early returns may leave part of
    // the code in words next to the error.
    result.ok = true;
    return result;
}
