// What the virtual machine shows the remote debugger: single values, variable lists and the
// paused run's call stack, written little-endian into a reply; and the handles that stand for
// code units and arrays on the wire.
//
// A peer never sees or sends an address: a code id is a handle of a code unit's byte code (its
// number in the high 32 bits, so that id + byte offset names a word of that unit), an array id
// the number of an array the handle table holds a reference to. Ids the peer sends back are
// looked up in those tables; an id the tables do not hold names nothing. Array handles are
// dropped when the game resumes or the debugger leaves (the arrays are released then).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CVariableList;
class VMBuffer;
struct VMExecState;
struct VMValue;
struct ValueArray;

// A reply under construction: typed little-endian writes and counts patched afterwards.
class CDebugWriter
{
  public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U32(uint32_t v);
    void S32(int32_t v) { U32(uint32_t(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void F64(double v);
    void Bytes(const void* data, size_t n);
    // u32 length + 1, the text and its NUL; a null text is written as "<null>".
    void String(const char* text);
    // u32 n, the bytes, zeros up to a multiple of 4.
    void Blob(const uint8_t* data, uint32_t n);
    // Writes a u32 0 to be patched later and answers where it is.
    size_t Placeholder();
    void Patch(size_t at, uint32_t v);
    size_t Size() const { return m_bytes.size(); }
    const uint8_t* Data() const { return m_bytes.data(); }
    void Clear() { m_bytes.clear(); }
    std::vector<uint8_t>& Vector() { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
};

// A request being read: every read is checked against what is there; a read past the end
// answers 0 and marks the reader failed, so a handler never reads beyond the request.
class CDebugReader
{
  public:
    CDebugReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t U8();
    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    double F64();
    // A request string: u32 n and n bytes (the peer counts the NUL); n above limit fails.
    std::string String(size_t limit);
    // n bytes in place, or null (and failed) when fewer are left.
    const uint8_t* Take(size_t n);
    size_t Left() const { return m_size - m_at; }
    // Whether n items of at least itemBytes each can still be there; when not, the reader
    // fails, so a count larger than the bytes left is refused before any loop.
    bool CountFits(int64_t n, size_t itemBytes);
    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_failed = false;
};

// ---- handles --------------------------------------------------------------------------

// The id of a code unit's byte code (made on first ask); 0 for null.
uint64_t VMDebug_CodeId(const VMBuffer* code);
// The byte code an id names, or null.
const VMBuffer* VMDebug_CodeById(uint64_t id);
// Forgets a unit's id (the unit is being freed).
void VMDebug_ForgetCode(const VMBuffer* code);
// The id of an array; the table keeps the array alive until the handles are dropped.
uint64_t VMDebug_ArrayId(ValueArray* array);
ValueArray* VMDebug_ArrayById(uint64_t id);
void VMDebug_DropArrayHandles();
// Both tables emptied (shutdown, tests).
void VMDebug_ClearHandles();

// Whether offset starts an instruction of the code (walked from its first word), so that a
// break word never lands on an operand.
bool VMDebug_IsInstructionStart(const VMBuffer* code, uint32_t offset);

// Records that the link was just served (the VM's periodic poll counts from here).
void VMDebug_StampPoll();

// ---- views ----------------------------------------------------------------------------

// u32 kind word, then by kind: f64 real, string, u64 array id, u64 int64, s32 int32, u64
// pointer; nothing for the other kinds.
void VMDebug_WriteValue(CDebugWriter& w, const VMValue* value);
// u32 count, then per variable u32 id and its value; the count alone (0) for a null list or
// when values are not wanted.
void VMDebug_WriteVariables(CDebugWriter& w, CVariableList* list, bool withValues);
// The argument slots of the innermost call, then its call frames from the innermost out;
// u32 0xffffffff alone when not wanted.
void VMDebug_WriteCallStack(CDebugWriter& w, const VMExecState* run, bool wanted);
// The code id, pc, self and other ids and the locals of a run.
void VMDebug_WriteRunHead(CDebugWriter& w, const VMExecState* run, bool withLocals);
// The line of a run's program counter, -1 without a debug line map.
int VMDebug_RunLine(const VMExecState* run);
