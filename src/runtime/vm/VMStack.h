// Reading and writing stack items with their cell tags; shared by the handlers. The
// templates take any holder of the stack with a framePointer and Tag(p): the run state,
// or the copy of those the fast loop keeps in registers.
//
// A run's value stack keeps the byte-code item sizes. String items are 32-bit handles into the
// run's table of owned strings; with-frame words are instance ids or handles into the run's with
// table; a call frame's 300 bytes stay on the stack while what it saves lives beside it
// (`VMCallFrame`). Each 4-byte cell carries a tag (number, string handle, value, with word), so
// an item of the wrong kind is a run-time error instead of a number read as an address, and the
// cells of a whole value read as a number are refused (taking them would drop the value's text
// or array reference). The lean paths read a raw item only when its cells are number cells, or
// when the instructions just before made it (an element access after a selector-and-index
// sequence). Pops never reach past the current frame; branch targets, operands and function
// indexes are checked.
#pragma once

#include "runtime/vm/VM.h"

#include <cstring>

constexpr uint32_t VMTAG_VALUE_PATTERN = VMTAG_VALUE | uint32_t(VMTAG_VALUE_REST) << 8 |
                                         uint32_t(VMTAG_VALUE_REST) << 16 | uint32_t(VMTAG_VALUE_REST) << 24;

// True when n bytes can be popped without reaching into the caller's frame.
template <class S> [[gnu::always_inline]] inline bool VM_CanPop(const S* s, const uint8_t* sp, size_t n)
{
    // One signed comparison: a pointer above the frame gives a negative distance.
    return s->framePointer - sp >= ptrdiff_t(n);
}

template <class S>
[[gnu::always_inline]] inline void VM_SetTags(const S* s, uint8_t* p, size_t bytes, uint8_t tag)
{
    std::memset(s->Tag(p), tag, bytes / 4);
}

template <typename T> [[gnu::always_inline]] inline T VM_Load(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T, class S> [[gnu::always_inline]] inline void VM_StoreRaw(const S* s, uint8_t* p, T value)
{
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    std::memcpy(p, &value, sizeof(T));
    VM_SetTags(s, p, sizeof(T), VMTAG_RAW);
}

template <class S> [[gnu::always_inline]] inline bool VM_IsValue(const S* s, const uint8_t* p)
{
    uint32_t tags;
    std::memcpy(&tags, s->Tag(p), 4);
    return tags == VMTAG_VALUE_PATTERN;
}

// Moves a value onto the stack (the stack now owns what it holds).
template <class S>
[[gnu::always_inline]] inline void VM_StoreValue(const S* s, uint8_t* p, const VMValue& value)
{
    std::memcpy(p, &value, sizeof(VMValue));
    uint32_t pattern = VMTAG_VALUE_PATTERN;
    std::memcpy(s->Tag(p), &pattern, 4);
}

[[gnu::always_inline]] inline VMValue VM_LoadValue(const uint8_t* p)
{
    VMValue value;
    std::memcpy(&value, p, sizeof(VMValue));
    return value;
}

// Takes the value at p off the stack: its cells no longer own it.
template <class S> [[gnu::always_inline]] inline VMValue VM_TakeValue(const S* s, uint8_t* p)
{
    VM_SetTags(s, p, sizeof(VMValue), VMTAG_RAW);
    return VM_LoadValue(p);
}

// True when the 4 or 8 bytes at p are all number cells. The lean paths read a raw item
// only then; any other item goes to the handler, which decides.
template <class S> [[gnu::always_inline]] inline bool VM_IsRaw(const S* s, const uint8_t* p, size_t bytes)
{
    static_assert(VMTAG_RAW == 0);
    const uint8_t* tags = s->Tag(p);
    if (bytes == 4) return __builtin_expect(tags[0] == VMTAG_RAW, 1);
    uint16_t two;
    std::memcpy(&two, tags, 2);
    return __builtin_expect(two == 0, 1);
}

// True when a cell of the bytes at p belongs to a whole value.
inline bool VM_HoldsValueCell(const VMExecState* s, const uint8_t* p, size_t bytes)
{
    for (size_t i = 0; i < bytes / 4; ++i)
        if (s->Tag(p)[i] == VMTAG_VALUE || s->Tag(p)[i] == VMTAG_VALUE_REST) return true;
    return false;
}

// Reports byte code that reads cells of a whole value as a number, which would drop what
// the value owns (its text or its array reference); true when it did.
inline bool VM_ValueReadAsNumber(VMExecState* s, const uint8_t* p, size_t bytes)
{
    if (!VM_HoldsValueCell(s, p, bytes)) return false;
    VM_Error(s, "Execution Error - the stack holds a value where a number is expected");
    return true;
}

inline void VM_StoreString(VMExecState* s, uint8_t* p, uint32_t handle)
{
    std::memcpy(p, &handle, 4);
    *s->Tag(p) = VMTAG_STRING;
}

inline bool VM_IsString(const VMExecState* s, const uint8_t* p)
{
    return *s->Tag(p) == VMTAG_STRING && s->strings.Valid(VM_Load<uint32_t>(p));
}

// Frees whatever the items in [from, to) own and marks the cells raw.
void VM_ReleaseRegion(VMExecState* s, uint8_t* from, uint8_t* to);
// A new tracked text a followed by b (a null text counts as empty).
char* VM_JoinStrings(const char* a, const char* b);
// Appends text to owned (a tracked text or null, for empty) in place when its block has room,
// else in a block grown to at least twice the size; the text's block, which replaces owned.
char* VM_AppendString(char* owned, const char* text);
// A new owned copy of text for a string item (null stays null).
uint32_t VM_NewString(VMExecState* s, const char* text);
// Makes room for bytes more below sp; may move the stack (returns the new sp).
uint8_t* VM_EnsureStack(VMExecState* s, uint8_t* sp, size_t bytes);
