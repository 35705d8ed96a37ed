/*
 * Describes the opcodes, holds and checks byte code, and maps code positions back to source lines.
 * A VMWriteBuffer grows while words are appended or patched, and each change drops the fast form
 * that VMBuffer keeps, so the next request builds it again from the current bytes. The line
 * functions work in two steps: DebugLineMap_Find picks a pair for a code offset, then the other
 * two turn that pair's text offset into a line number or the line's text.
 */
#include "runtime/vm/ByteCode.h"

#include "base/MemoryManager.h"
#include "runtime/vm/VMDebugViews.h"
#include "runtime/vm/VMFastCode.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// ORDER OP
const VMOpInfo VMOpInfoTable[] = {
    {OP_CONV, "conv", OPFORM_TWO_TYPES},    {OP_MUL, "mul", OPFORM_TWO_TYPES},
    {OP_DIV, "div", OPFORM_TWO_TYPES},      {OP_REM, "rem", OPFORM_TWO_TYPES},
    {OP_MOD, "mod", OPFORM_TWO_TYPES},      {OP_ADD, "add", OPFORM_TWO_TYPES},
    {OP_SUB, "sub", OPFORM_TWO_TYPES},      {OP_AND, "and", OPFORM_TWO_TYPES},
    {OP_OR, "or", OPFORM_TWO_TYPES},        {OP_XOR, "xor", OPFORM_TWO_TYPES},
    {OP_NEG, "neg", OPFORM_ONE_TYPE},       {OP_NOT, "not", OPFORM_ONE_TYPE},
    {OP_SHL, "shl", OPFORM_TWO_TYPES},      {OP_SHR, "shr", OPFORM_TWO_TYPES},
    {OP_SLT, "slt", OPFORM_TWO_TYPES},      {OP_SLE, "sle", OPFORM_TWO_TYPES},
    {OP_SEQ, "seq", OPFORM_TWO_TYPES},      {OP_SNE, "sne", OPFORM_TWO_TYPES},
    {OP_SGE, "sge", OPFORM_TWO_TYPES},      {OP_SGT, "sgt", OPFORM_TWO_TYPES},
    {OP_POP, "pop", OPFORM_TWO_TYPES},      {OP_DUP, "dup", OPFORM_ONE_TYPE},
    {OP_RET, "ret", OPFORM_ONE_TYPE},       {OP_EXIT, "exit", OPFORM_ONE_TYPE},
    {OP_POPZ, "popz", OPFORM_ONE_TYPE},     {OP_B, "b", OPFORM_BRANCH},
    {OP_BT, "bt", OPFORM_BRANCH},           {OP_BF, "bf", OPFORM_BRANCH},
    {OP_PUSHENV, "pushenv", OPFORM_BRANCH}, {OP_POPENV, "popenv", OPFORM_BRANCH},
    {OP_PUSH, "push", OPFORM_ONE_TYPE},     {OP_CALL, "call", OPFORM_ONE_TYPE},
    {OP_BREAK, "break", OPFORM_ONE_TYPE},
};
// This checks only the number of rows; a wrong order would still compile.
static_assert(sizeof(VMOpInfoTable) / sizeof(VMOpInfoTable[0]) == VM_OPCODE_COUNT, "ORDER OP");

static const char* const TypeSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", "",
                                             "",   "",   "",   "",   "",   "",   "",   ".e"};

const char* VM_TypeSuffix(int type)
{
    return (type < 0 || type > 15) ? "" : TypeSuffixes[type];
}

const VMOpInfo* VM_OpInfo(int opcode)
{
    // The whole byte is compared, since the low five bits are not unique: popz (0x9f) and break
    // (0xff) share slot 0x1f.
    for (const VMOpInfo& info : VMOpInfoTable)
        if (info.opcode == opcode) return &info;
    return nullptr;
}

const char* VM_OpName(int opcode)
{
    const VMOpInfo* info = VM_OpInfo(opcode);
    return info ? info->mnemonic : "unknown";
}

VMBuffer::~VMBuffer()
{
    VMDebug_ForgetCode(this);
    VMFastCode_Free(m_fast);
    if (m_owned && m_data) MemoryManager::Free(const_cast<uint8_t*>(m_data));
}

// Runs on a const buffer, so the kept form lives in mutable fields. A failure is stored as -1,
// which keeps FastCode from trying the same bytes again on every call.
const VMFastCode* VMBuffer::MakeFastCode() const
{
    VMFastCode_Free(m_fast);
    m_fast = m_data ? VMFastCode_Make(m_data, m_size) : nullptr;
    m_fastData = m_data;
    m_fastSize = m_size;
    m_fastState = m_fast ? 1 : -1;
    return m_fast;
}

// State 0 forces a rebuild even when pointer and size are unchanged, as after a Patch.
void VMBuffer::ForgetFastCode()
{
    VMFastCode_Free(m_fast);
    m_fast = nullptr;
    m_fastState = 0;
}

// Two passes are needed because a forward branch can be judged only once all instruction starts
// are known. Empty code with a non-null pointer passes.
bool VMCode_Verify(const uint8_t* code, uint32_t length)
{
    if (code == nullptr) return false;
    // starts[k]: an instruction starts at byte 4k (the end counts as one).
    std::vector<bool> starts(size_t(length) / 4 + 1, false);
    for (uint32_t pc = 0; pc < length;)
    {
        // pc is below length here, so the subtraction cannot wrap. A length of 6 fails on the
        // second round with 2 bytes left.
        if (length - pc < 4) return false;
        uint32_t word;
        std::memcpy(&word, code + pc, 4);
        int bytes = VM_InstructionBytes(word);
        if (bytes == 0 || length - pc < uint32_t(bytes)) return false;
        starts[pc / 4] = true;
        pc += uint32_t(bytes);
    }
    starts[length / 4] = true;
    for (uint32_t pc = 0; pc < length;)
    {
        uint32_t word;
        std::memcpy(&word, code + pc, 4);
        uint8_t op = VM_Opcode(word);
        // A popenv that drops its block never branches; break words are not branches.
        bool branches = op == OP_B || op == OP_BT || op == OP_BF || op == OP_PUSHENV ||
                        (op == OP_POPENV && ((word >> 16) & 0xff) != 0xf0);
        if (branches)
        {
            // Signed 64-bit arithmetic keeps a backward branch from wrapping: at pc 8, offset -2
            // gives 0 and offset -3 gives -4, which is refused before starts is indexed.
            int64_t target = int64_t(pc) + int64_t(VM_BranchOffset(word)) * 4;
            if (target < 0 || target > int64_t(length) || !starts[size_t(target) / 4]) return false;
        }
        pc += uint32_t(VM_InstructionBytes(word));
    }
    return true;
}

VMWriteBuffer::VMWriteBuffer(uint32_t capacity)
{
    m_owned = true;
    // Reserve grows by doubling, so the capacity must not start at zero.
    m_size = capacity < 4 ? 4 : capacity;
    m_data = static_cast<uint8_t*>(MEM_ALLOC(m_size));
}

// Makes room for more words by doubling: with 4 bytes of capacity, all used, a request for 2 words
// moves to 16. The old storage is freed, so pointers into the buffer do not survive a call that
// grows it.
void VMWriteBuffer::Reserve(uint32_t words)
{
    uint64_t needed = uint64_t(words) * 4;
    if (uint64_t(m_size) - m_used >= needed) return;
    uint64_t capacity = m_size;
    while (capacity - m_used < needed)
        capacity *= 2;
    uint8_t* storage = static_cast<uint8_t*>(MEM_ALLOC(size_t(capacity)));
    std::memcpy(storage, m_data, m_used);
    MemoryManager::Free(Storage());
    m_data = storage;
    m_size = uint32_t(capacity);
}

// The other writers end up here. The words must not lie in this buffer, as Reserve may free them
// before the copy.
void VMWriteBuffer::Write(const uint32_t* words, uint32_t count)
{
    Reserve(count);
    std::memcpy(Storage() + m_used, words, size_t(count) * 4);
    m_used += count * 4;
    ForgetFastCode();
}

void VMWriteBuffer::Write(uint32_t word)
{
    Write(&word, 1);
}

void VMWriteBuffer::WriteDouble(double value)
{
    uint32_t words[2];
    std::memcpy(words, &value, 8);
    Write(words, 2);
}

void VMWriteBuffer::WriteInt64(int64_t value)
{
    // The low word goes first, so 0x0000000100000002 is written as 2, then 1.
    uint32_t words[2] = {uint32_t(uint64_t(value)), uint32_t(uint64_t(value) >> 32)};
    Write(words, 2);
}

void VMWriteBuffer::Patch(uint32_t byteOffset, uint32_t word)
{
    // Only words already written can be replaced: with 8 bytes used, offset 4 is patched and
    // offset 8 is ignored.
    if (byteOffset + 4 <= m_used) std::memcpy(Storage() + byteOffset, &word, 4);
    ForgetFastCode();
}

uint32_t VMWriteBuffer::Word(uint32_t byteOffset) const
{
    // An offset just past the written bytes reads as 0, which looks the same as a stored zero
    // word.
    uint32_t word = 0;
    if (byteOffset + 4 <= m_used) std::memcpy(&word, m_data + byteOffset, 4);
    return word;
}

// Pairs may lie at any alignment inside loaded game data.
static uint32_t ReadWord(const void* p)
{
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

const uint32_t* DebugLineMap_Find(const VMBuffer* debugInfo, uint32_t pc)
{
    if (!debugInfo || !debugInfo->m_data) return nullptr;
    uint32_t count = debugInfo->m_size / 8;
    const uint32_t* found = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* pair = debugInfo->m_data + size_t(i) * 8;
        // Stopping here relies on the increasing order. With pairs at 0, 12 and 20, pc 16 yields
        // the pair at 12; a pc before the first pair yields null. The result points into the
        // buffer and may be unaligned, so read it through ReadWord.
        if (ReadWord(pair) > pc) break;
        found = reinterpret_cast<const uint32_t*>(pair);
    }
    return found;
}

// A "#line " marker starts at p: its name and number.
static bool ParseLineMarker(const char* p, const char** nameStart, size_t* nameLength, int* number)
{
    if (std::strncmp(p, "#line ", 6) != 0) return false;
    p += 6;
    const char* name = p;
    // The name ends at the first blank, so it cannot contain spaces.
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    *nameStart = name;
    *nameLength = size_t(p - name);
    while (*p == ' ' || *p == '\t')
        ++p;
    *number = std::atoi(p);
    return true;
}

int DebugLineMap_GetLine(const uint32_t* pair, const char* text, char** nameOut)
{
    if (nameOut) *nameOut = nullptr;
    if (!pair || !text) return -1;
    size_t length = std::strlen(text);
    size_t offset = ReadWord(pair + 1);
    if (length == 0) return 1;
    if (offset > length - 1) offset = length - 1;
    int lines = 0;
    // Walks back from the offset, counting line ends until one is followed by a marker. The
    // marker's number belongs to the line after it: in "a\n#line s 10\nb\nc", an offset at c
    // passes two line ends before the marker, giving 10 + 2 - 1 = 11.
    for (size_t i = offset; i-- > 0;)
    {
        if (text[i] != '\n') continue;
        const char* name;
        size_t nameLength;
        int number;
        if (ParseLineMarker(text + i + 1, &name, &nameLength, &number))
        {
            if (nameOut)
            {
                char* copy = static_cast<char*>(MEM_ALLOC(nameLength + 1));
                std::memcpy(copy, name, nameLength);
                copy[nameLength] = 0;
                *nameOut = copy;
            }
            return number + lines - 1;
        }
        ++lines;
    }
    return lines + 1;
}

const char* DebugLineMap_GetLineText(const uint32_t* pair, const char* text)
{
    static char line[1024];
    if (!pair || !text) return "<unknown source line>";
    size_t length = std::strlen(text);
    size_t offset = ReadWord(pair + 1);
    // Unlike in DebugLineMap_GetLine, the offset may rest on the terminator; a text ending in "\n"
    // then gives an empty line.
    if (offset > length) offset = length;
    size_t start = offset;
    while (start > 0 && text[start - 1] != '\n')
        --start;
    // Stop at either line ending: a text with bare "\n" endings would otherwise copy
    // every following line.
    size_t n = 0;
    // Longer lines are cut at 1023 characters to leave room for the terminator. The next call
    // overwrites the result.
    while (text[start + n] && text[start + n] != '\r' && text[start + n] != '\n' && n < sizeof(line) - 1)
    {
        line[n] = text[start + n];
        ++n;
    }
    line[n] = 0;
    return line;
}
