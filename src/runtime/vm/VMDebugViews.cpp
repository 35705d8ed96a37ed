/*
 * Turns paused VM state into little-endian bytes for a debugger and parses the requests that come
 * back. The writer appends to one growing byte vector, where a count found during a walk is
 * reserved first and patched afterwards; the reader moves a cursor through a fixed request and
 * stays failed after the first short read. Two pairs of tables, each a vector and a map that must
 * change together, trade code and array pointers for numbers starting at 1, leaving 0 for nothing.
 * The view functions use both halves: writing a value or a frame can add handles as a side effect.
 */
#include "runtime/vm/VMDebugViews.h"

#include "runtime/RuntimeHost.h"
#include "runtime/Value.h"
#include "runtime/VariableList.h"
#include "runtime/vm/VM.h"
#include "runtime/vm/VMInternal.h"

#include <cstring>
#include <unordered_map>

// ---- writer and reader ----------------------------------------------------------------

void CDebugWriter::U32(uint32_t v)
{
    // Shifts fix the byte order whatever the host's own order is: 0x01020304 goes out as 04 03 02
    // 01.
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    m_bytes.insert(m_bytes.end(), b, b + 4);
}

void CDebugWriter::U64(uint64_t v)
{
    // Low half first, the order in which CDebugReader::U64 reads the halves back.
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
}

void CDebugWriter::F32(float v)
{
    uint32_t bits;
    // Copies the bit pattern; reading the float through an integer pointer would break the
    // aliasing rules.
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void CDebugWriter::F64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U64(bits);
}

void CDebugWriter::Bytes(const void* data, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (n > 0) m_bytes.insert(m_bytes.end(), p, p + n);
}

void CDebugWriter::String(const char* text)
{
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    // The length counts the NUL, so "abc" is written as 4 and then four bytes. Unlike Blob,
    // nothing pads the text to a multiple of 4.
    U32(uint32_t(n + 1));
    Bytes(text, n + 1);
}

void CDebugWriter::Blob(const uint8_t* data, uint32_t n)
{
    U32(n);
    Bytes(data, n);
    // The length word holds n without the padding: for n = 5 the loop runs at 5, 6 and 7 and adds
    // three zeros.
    for (uint32_t pad = n; pad % 4 != 0; ++pad)
        U8(0);
}

size_t CDebugWriter::Placeholder()
{
    // An offset rather than a pointer, since later writes may reallocate the vector.
    const size_t at = m_bytes.size();
    U32(0);
    return at;
}

void CDebugWriter::Patch(size_t at, uint32_t v)
{
    // A position without four bytes behind it is ignored, so a patch never grows the reply.
    if (at + 4 > m_bytes.size()) return;
    for (int i = 0; i < 4; ++i)
        m_bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

const uint8_t* CDebugReader::Take(size_t n)
{
    // Compares with the bytes left instead of adding n to m_at, which could wrap for a huge n;
    // m_at never passes m_size, so the subtraction cannot. Once failed, even a read that would fit
    // is refused.
    if (m_failed || n > m_size - m_at)
    {
        m_failed = true;
        return nullptr;
    }
    const uint8_t* p = m_data + m_at;
    m_at += n;
    return p;
}

bool CDebugReader::CountFits(int64_t n, size_t itemBytes)
{
    // Divides rather than multiplies, so a huge n cannot overflow: with 10 bytes left and 4 per
    // item the quotient is 2, and n = 3 fails. itemBytes must not be 0.
    if (n < 0 || uint64_t(n) > Left() / itemBytes)
    {
        m_failed = true;
        return false;
    }
    return true;
}

uint8_t CDebugReader::U8()
{
    const uint8_t* p = Take(1);
    return p ? *p : 0;
}

uint32_t CDebugReader::U32()
{
    const uint8_t* p = Take(4);
    if (!p) return 0;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t CDebugReader::U64()
{
    // Separate statements fix the order of the two reads; inside one expression the compiler could
    // read the high half first.
    const uint64_t low = U32();
    const uint64_t high = U32();
    return low | high << 32;
}

double CDebugReader::F64()
{
    const uint64_t bits = U64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string CDebugReader::String(size_t limit)
{
    const uint32_t n = U32();
    // Checked before Take, so an oversized length fails without moving the cursor or allocating.
    if (n > limit)
    {
        m_failed = true;
        return std::string();
    }
    const uint8_t* p = Take(n);
    if (!p) return std::string();
    std::string text(reinterpret_cast<const char*>(p), n);
    // The peer counts the NUL; the text ends at the first one.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// ---- handles --------------------------------------------------------------------------

namespace
{
// Slots are not reused while the table lives, so the id of a freed unit cannot come to name
// another one. The pointers are borrowed.
std::vector<const VMBuffer*> CodeHandles; // handle k names CodeHandles[k - 1]; null when freed
std::unordered_map<const VMBuffer*, uint32_t> CodeNumbers;
std::vector<VMValue> ArrayHandles; // each holds a reference to its array
// Keyed by address, which stays unique because the reference in ArrayHandles keeps the array from
// being freed and its address reused.
std::unordered_map<const ValueArray*, uint32_t> ArrayNumbers;
// Far more than one pause shows; past it arrays get no id until the handles are dropped (on
// resume and on disconnect), so the table stays bounded.
constexpr size_t ARRAY_HANDLE_LIMIT = 1 << 16;
} // namespace

uint64_t VMDebug_CodeId(const VMBuffer* code)
{
    if (!code) return 0;
    auto at = CodeNumbers.find(code);
    if (at != CodeNumbers.end()) return uint64_t(at->second) << 32;
    CodeHandles.push_back(code);
    const uint32_t number = uint32_t(CodeHandles.size());
    CodeNumbers.emplace(code, number);
    // The first unit gets number 1 and so id 0x100000000; the zero low half leaves room for a byte
    // offset.
    return uint64_t(number) << 32;
}

const VMBuffer* VMDebug_CodeById(uint64_t id)
{
    const uint64_t number = id >> 32;
    // Accepts the bare id only: a caller holding id + offset must clear the low 32 bits first.
    if ((id & 0xffffffffu) != 0 || number == 0 || number > CodeHandles.size()) return nullptr;
    return CodeHandles[size_t(number - 1)];
}

// Must run while the unit's bytes still exist, because m_data and m_size are read here.
void VMDebug_ForgetCode(const VMBuffer* code)
{
    if (CodeNumbers.empty()) return;
    auto at = CodeNumbers.find(code);
    if (at == CodeNumbers.end()) return;
    // A breakpoint in it would be written into freed memory when armed.
    VM_RemoveBreakpointsIn(code->m_data, code->m_size);
    // The slot is nulled, not erased: erasing it would shift the numbers of the units after it.
    CodeHandles[at->second - 1] = nullptr;
    CodeNumbers.erase(at);
}

uint64_t VMDebug_ArrayId(ValueArray* array)
{
    if (!array) return 0;
    auto at = ArrayNumbers.find(array);
    if (at != ArrayNumbers.end()) return at->second;
    // At the limit no new id is given out: dropping the handles here could free an array a
    // reply is still walking, and would hand the ids already written to other arrays.
    if (ArrayHandles.size() >= ARRAY_HANDLE_LIMIT) return 0;
    VMValue held{};
    VMValue source{};
    source.kind = VALUE_ARRAY;
    source.arr = array;
    // source merely borrows the pointer and is not freed here; the copy in held is what the table
    // owns until VMDebug_DropArrayHandles.
    VMValue_Copy(&held, &source);
    ArrayHandles.push_back(held);
    const uint32_t number = uint32_t(ArrayHandles.size());
    ArrayNumbers.emplace(array, number);
    return number;
}

ValueArray* VMDebug_ArrayById(uint64_t id)
{
    // Numbers start again at 1 after a drop, so an id is meaningful only until then.
    if (id == 0 || id > ArrayHandles.size()) return nullptr;
    return ArrayHandles[size_t(id - 1)].arr;
}

void VMDebug_DropArrayHandles()
{
    // Releasing may free arrays whose elements hold others: take the table first.
    std::vector<VMValue> held;
    held.swap(ArrayHandles);
    ArrayNumbers.clear();
    for (VMValue& v : held)
        VMValue_Free(&v);
}

void VMDebug_ClearHandles()
{
    VMDebug_DropArrayHandles();
    CodeHandles.clear();
    CodeNumbers.clear();
}

bool VMDebug_IsInstructionStart(const VMBuffer* code, uint32_t offset)
{
    // The sum is made in 64 bits: an offset of 0xfffffffc plus 4 would wrap to 0 in 32 bits and
    // pass the size test.
    if (!code || !code->m_data || offset % 4 != 0 || uint64_t(offset) + 4 > code->m_size) return false;
    uint32_t pc = 0;
    // Instructions differ in length, so alignment alone proves nothing. With an 8-byte instruction
    // at 0, asking for offset 4 moves pc from 0 to 8, and 8 != 4 answers false.
    while (pc < offset)
    {
        uint32_t word;
        std::memcpy(&word, code->m_data + pc, 4);
        const int bytes = VM_InstructionBytes(word);
        // A length of 0 or less would keep the walk from advancing.
        if (bytes <= 0) return false;
        pc += uint32_t(bytes);
    }
    return pc == offset;
}

void VMDebug_StampPoll()
{
    VM_LastDebuggerPoll = VM_NowMicros();
}

// ---- views ----------------------------------------------------------------------------

void VMDebug_WriteValue(CDebugWriter& w, const VMValue* value)
{
    w.U32(value->kind);
    // The top four bits are masked off for the choice only; the kind word above goes out whole.
    switch (value->kind & 0x0fffffffu)
    {
    case VALUE_REAL:
        w.F64(value->real);
        break;
    case VALUE_STRING:
        // A null string is sent as empty text, where CDebugWriter::String would have written
        // "<null>".
        w.String(value->str ? value->str : "");
        break;
    case VALUE_ARRAY:
        // The id is 0 for a null array and also when the handle table is full.
        w.U64(VMDebug_ArrayId(value->arr));
        break;
    case VALUE_INT64:
        w.U64(uint64_t(value->v64));
        break;
    case VALUE_INT32:
        w.S32(value->v32);
        break;
    case VALUE_PTR:
        // Shown, never taken back: the address itself is no business of the peer.
        w.U64(value->ptr ? 1 : 0);
        break;
    default:
        break;
    }
}

void VMDebug_WriteVariables(CDebugWriter& w, CVariableList* list, bool withValues)
{
    // Reserved before the early return, so that a skipped list still leaves a count of 0 for the
    // peer.
    const size_t at = w.Placeholder();
    if (!list || !withValues) return;
    uint32_t count = 0;
    for (VariableNode* node = list->First(); node; node = list->Next(node))
    {
        w.U32(uint32_t(node->id));
        VMDebug_WriteValue(w, &node->value);
        ++count;
    }
    w.Patch(at, count);
}

namespace
{
uint32_t IdOf(const CInstance* instance)
{
    // No instance becomes 0xffffffff.
    return instance ? uint32_t(RuntimeHost()->InstanceId(instance)) : uint32_t(-1);
}
} // namespace

void VMDebug_WriteCallStack(CDebugWriter& w, const VMExecState* run, bool wanted)
{
    if (!wanted || !run)
    {
        // Stands where the argument count would be; that count is clamped to 0 or more, so the two
        // cannot be confused.
        w.U32(0xffffffffu);
        return;
    }
    const int argc = VM_ArgumentCount < 0
                         ? 0
                         : (VM_ArgumentCount > MAX_CALL_ARGUMENTS ? MAX_CALL_ARGUMENTS : VM_ArgumentCount);
    w.U32(uint32_t(argc));
    for (int i = 0; i < argc; ++i)
        VMDebug_WriteValue(w, &VM_ArgumentSlots[i]);
    const size_t at = w.Placeholder();
    uint32_t count = 0;
    // Clamped to the frames that exist, so the index below stays inside the vector.
    const int depth = run->depth < int(run->frames.size()) ? run->depth : int(run->frames.size());
    for (int i = depth - 1; i >= 0; --i)
    {
        const VMCallFrame& f = run->frames[size_t(i)];
        // Ends the walk at a frame without code; count covers just the frames written, which is
        // why it is patched in afterwards.
        if (!f.code) break;
        w.U64(VMDebug_CodeId(f.codeBuffer));
        w.U32(uint32_t(f.savedPc));
        w.U32(IdOf(f.self));
        w.U32(IdOf(f.other));
        const int saved = f.savedArgCount < 0
                              ? 0
                              : (f.savedArgCount > MAX_CALL_ARGUMENTS ? MAX_CALL_ARGUMENTS : f.savedArgCount);
        w.U32(uint32_t(saved));
        for (int k = 0; k < saved; ++k)
        {
            // Only the slots below the caller's mark were saved; the rest were empty.
            static const VMValue Empty{};
            // With savedArgCount 3 and savedArgTop 2, slots 0 and 1 are written from the frame and
            // slot 2 as the empty value, keeping the number of values equal to the count sent.
            VMDebug_WriteValue(w, k < f.savedArgTop ? &f.savedArgs[k] : &Empty);
        }
        VMDebug_WriteVariables(w, f.locals, true);
        ++count;
    }
    w.Patch(at, count);
}

// run must not be null here, unlike in VMDebug_WriteCallStack and VMDebug_RunLine.
void VMDebug_WriteRunHead(CDebugWriter& w, const VMExecState* run, bool withLocals)
{
    w.U64(VMDebug_CodeId(run->codeBuffer));
    w.U32(uint32_t(run->pc));
    w.U32(IdOf(run->self));
    w.U32(IdOf(run->other));
    VMDebug_WriteVariables(w, run->locals, withLocals);
}

int VMDebug_RunLine(const VMExecState* run)
{
    if (!run) return -1;
    const uint32_t* pair = DebugLineMap_Find(run->debugBuffer, uint32_t(run->pc));
    return DebugLineMap_GetLine(pair, run->sourceText, nullptr);
}
