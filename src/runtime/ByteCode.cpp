/*
 * Describes the opcodes, holds byte code in buffers and maps a code position back to its source
 * line. Writes to a VMWriteBuffer go through Reserve, which may move the storage, and append at
 * m_used; Patch and Word reach back by byte offset. For a source position, DebugLineMap_Find picks
 * a pair of words, and the second word is a text offset that the other two DebugLineMap functions
 * turn into a line number or the line's text.
 */
#include "runtime/ByteCode.h"

#include "base/MemoryManager.h"

#include <cstdlib>
#include <cstring>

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
// This pins only the number of rows. VM_OpInfo compares the opcode field, so a row's position does
// not affect its answer.
static_assert(sizeof(VMOpInfoTable) / sizeof(VMOpInfoTable[0]) == VM_OPCODE_COUNT, "ORDER OP");

static const char* const TypeSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", "",
                                             "",   "",   "",   "",   "",   "",   "",   ".e"};

const char* VM_TypeSuffix(int type)
{
    return (type < 0 || type > 15) ? "" : TypeSuffixes[type];
}

const VMOpInfo* VM_OpInfo(int opcode)
{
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
    // A buffer that is not owned points into memory held elsewhere, such as the loaded game image,
    // and must leave it alone.
    if (m_owned && m_data) MemoryManager::Free(const_cast<uint8_t*>(m_data));
}

VMWriteBuffer::VMWriteBuffer(uint32_t capacity)
{
    m_owned = true;
    // In a write buffer m_size is the capacity and m_used the written length. The minimum matters
    // because Reserve grows by doubling, which would never get away from 0.
    m_size = capacity < 4 ? 4 : capacity;
    m_data = static_cast<uint8_t*>(MEM_ALLOC(m_size));
}

void VMWriteBuffer::Reserve(uint32_t words)
{
    // The sums are 64-bit so that a large request cannot wrap. With 12 of 16 bytes used, 3 words
    // need 12 more: 16 leaves 4, so the capacity doubles to 32, which leaves 20.
    uint64_t needed = uint64_t(words) * 4;
    if (uint64_t(m_size) - m_used >= needed) return;
    uint64_t capacity = m_size;
    while (capacity - m_used < needed)
        capacity *= 2;
    uint8_t* storage = static_cast<uint8_t*>(MEM_ALLOC(size_t(capacity)));
    std::memcpy(storage, m_data, m_used);
    // The old block goes only after its contents are copied. Pointers taken into the storage
    // before this call are stale afterwards.
    MemoryManager::Free(Storage());
    m_data = storage;
    m_size = uint32_t(capacity);
}

void VMWriteBuffer::Write(const uint32_t* words, uint32_t count)
{
    // Reserve may free the old storage before the copy, so words must not point into this buffer.
    Reserve(count);
    std::memcpy(Storage() + m_used, words, size_t(count) * 4);
    m_used += count * 4;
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
    // The low word goes first by arithmetic, not by memory layout: 0x100000002 is written as 2,
    // then 1.
    uint32_t words[2] = {uint32_t(uint64_t(value)), uint32_t(uint64_t(value) >> 32)};
    Write(words, 2);
}

void VMWriteBuffer::Patch(uint32_t byteOffset, uint32_t word)
{
    if (byteOffset + 4 <= m_used) std::memcpy(Storage() + byteOffset, &word, 4);
}

uint32_t VMWriteBuffer::Word(uint32_t byteOffset) const
{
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
    // A pair is 8 bytes, a code position and then a text offset; left-over bytes at the end are
    // ignored.
    uint32_t count = debugInfo->m_size / 8;
    const uint32_t* found = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* pair = debugInfo->m_data + size_t(i) * 8;
        // Stopping here relies on pairs sorted by rising position. With pairs at 0, 12 and 40, pc
        // 20 gives the pair at 12; a pc before the first pair gives null.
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
    // An empty text has to leave here, because length - 1 below would wrap around.
    if (length == 0) return 1;
    if (offset > length - 1) offset = length - 1;
    int lines = 0;
    // The scan starts just before offset, so an offset that lies on a newline still belongs to the
    // line which that newline ends.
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
                // The name is a fresh allocation that passes to the caller; nameOut stays null
                // when no marker is found.
                char* copy = static_cast<char*>(MEM_ALLOC(nameLength + 1));
                std::memcpy(copy, name, nameLength);
                copy[nameLength] = 0;
                *nameOut = copy;
            }
            // The line after a marker has the marker's number. With number 10 and the offset on
            // the second line below it, two newlines are passed before the marker's own, so the
            // answer is 10 + 2 - 1 = 11.
            return number + lines - 1;
        }
        ++lines;
    }
    return lines + 1;
}

const char* DebugLineMap_GetLineText(const uint32_t* pair, const char* text)
{
    // The next call overwrites this buffer, so a caller that keeps the text must copy it. Lines
    // are cut at 1023 characters.
    static char line[1024];
    if (!pair || !text) return "<unknown source line>";
    size_t length = std::strlen(text);
    size_t offset = ReadWord(pair + 1);
    // An offset past the end lands on the final NUL, which makes the walk back find the start of
    // the last line.
    if (offset > length) offset = length;
    size_t start = offset;
    while (start > 0 && text[start - 1] != '\n')
        --start;
    // Stop at either line ending: a text with bare "\n" endings would otherwise copy
    // every following line.
    size_t n = 0;
    while (text[start + n] && text[start + n] != '\r' && text[start + n] != '\n' && n < sizeof(line) - 1)
    {
        line[n] = text[start + n];
        ++n;
    }
    line[n] = 0;
    return line;
}
