// The script value and its reference-counted two-dimensional arrays.
//
// `VMValue` (`src/runtime/Value.h`) is 16 bytes (static_assert): payload, a spare word no value
// operation touches, and the kind word with the ds flags. A pointer value keeps all 8 bytes.
// Arrays are shared and copied on write by a non-owner; the owner link is only compared, never
// followed.
//
// The owner writes in place, so an array can hold itself (`a[0] = a`). Walks over elements
// (`CValueArrayPath`) stop at an array already on their path and below `VALUE_NESTING_LIMIT`
// levels: the text form writes "{ ... }" there, the stored and ds text forms write undefined, so
// what is written always reads back. Arrays are counted, not traced: a cycle stays allocated
// until the script breaks it. Releasing an array queues element arrays through their dead
// records instead of recursing, so any depth of nesting is freed without host stack.
//
// Blocks of rows and elements grow to at least twice their size, so writes one past the end
// reallocate only now and then; a row records how many items its block holds, so such a
// write can claim a spare item without asking the block.
#pragma once

#include "base/MemoryManager.h"
#include "runtime/Limits.h"

#include <cstddef>
#include <cmath>
#include <cstdint>

struct ValueArray;

// Kinds: the number is stored in the low 24 bits of the kind word and is what the
// is_* built-ins test.
enum VMValueKind : uint32_t
{
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_INT64 = 3,
    VALUE_INT32 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_PTR = 6,
    VALUE_VEC3 = 7,   // only tested, never produced
    VALUE_MATRIX = 8, // only tested, never produced
};

constexpr uint32_t VALUE_KIND_MASK = 0x00ffffffu;
// Mark a real that holds a ds_list id / ds_map id; they travel with copies.
constexpr uint32_t VALUE_FLAG_LIST = 1u << 30;
constexpr uint32_t VALUE_FLAG_MAP = 1u << 31;

// 16 bytes: payload, a word that no value operation reads or writes, and the kind word.
// A zero-filled value is the real 0.
struct VMValue
{
    union
    {
        double real;     // VALUE_REAL
        char* str;       // VALUE_STRING: owned tracked text; null counts as ""
        ValueArray* arr; // VALUE_ARRAY: shared, may be null
        int64_t v64;     // VALUE_INT64
        int32_t v32;     // VALUE_INT32
        void* ptr;       // VALUE_PTR: all 8 bytes
    };
    uint32_t reserved;
    uint32_t kind; // low 24 bits the kind, bits 30 and 31 the ds flags
};
static_assert(sizeof(VMValue) == 16, "byte-code stack items and arrays rely on 16-byte values");

inline uint32_t VMValue_Kind(const VMValue* value)
{
    return value->kind & VALUE_KIND_MASK;
}

// Reals and the integer kinds; the ds flags on the kind word are ignored.
inline bool VMValue_IsNumber(const VMValue* value)
{
    uint32_t kind = VMValue_Kind(value);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

inline bool VMValue_IsString(const VMValue* value)
{
    return VMValue_Kind(value) == VALUE_STRING;
}

// The text of a string value (a null text counts as empty); null for any other kind, so a
// payload is never read as a text.
inline const char* VMValue_Text(const VMValue* value)
{
    if (!VMValue_IsString(value)) return nullptr;
    return value->str != nullptr ? value->str : "";
}

// The number of a value read without a kind test: a real gives its value and the integer
// kinds their number; any other kind (a string, an array, undefined) gives 0 rather than
// the bits of its payload.
inline double VMValue_Number(const VMValue* value)
{
    switch (VMValue_Kind(value))
    {
    case VALUE_REAL:
        return value->real;
    case VALUE_INT64:
        return static_cast<double>(value->v64);
    case VALUE_INT32:
        return static_cast<double>(value->v32);
    default:
        return 0.0;
    }
}

// Stores a real / a copy of a text into a value that holds no payload (nothing is freed).
inline void VMValue_SetReal(VMValue* value, double real)
{
    value->kind = VALUE_REAL;
    value->real = real;
}
inline void VMValue_SetString(VMValue* value, const char* text)
{
    value->kind = VALUE_STRING;
    value->str = MEM_STRDUP(text);
}

// A row's block holds at least length values; the items past length are the real 0 until a
// write claims them (lengths never shrink).
struct ArrayRow
{
    int32_t length;
    // Items the block is known to hold, so a write one past the end need not ask the block;
    // 0 when not recorded (a row made outside this module), never more than the block holds.
    int32_t capacity;
    VMValue* elements; // tracked block of at least length values
};
static_assert(sizeof(ArrayRow) == 16, "the capacity fills the row's padding");

struct ValueArray
{
    int32_t refCount; // values that refer to the array; 1 at creation
    ArrayRow* rows;   // rowCount rows, null when rowCount is 0
    union
    {
        VMValue* owner;           // the value allowed to write in place while shared; only compared
        ValueArray* nextReleased; // once the last reference is gone: the next array to release
    };
    int32_t rowCount;
};

// One index carries both coordinates: i * ARRAY_ROW_STRIDE + j, each part in 0..31999.
constexpr int32_t ARRAY_ROW_STRIDE = 32000;
// No element: the whole value.
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;

// The last failed element access, read by the virtual machine for its message.
struct ArrayIndexErrorInfo
{
    bool set;
    int32_t row;
    int32_t column;
    int32_t rowCount;
    int32_t rowLength; // -1 when no row was reached
};
extern ArrayIndexErrorInfo ArrayIndexError;
// Records a failed access of (row, column) in array (may be null).
void ArrayIndexError_Fill(const ValueArray* array, int32_t row, int32_t column);

// Tolerance of real equality and of the virtual machine's comparisons.
extern double MathEpsilon;
constexpr double MATH_EPSILON_DEFAULT = 1e-5;

// Real to integer conversions truncating toward zero. A NaN or a value outside the
// target range gives the target's minimum (the processor's "integer indefinite").
// Inline: array indices and every integer operation of the VM convert through them.
inline int32_t Real_ToInt32(double real)
{
    if (!(real > -2147483649.0 && real < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(real);
}
// Nearest 32-bit integer, ties to even; NaN and out-of-range values give the minimum.
inline int32_t Real_RoundInt32(double real)
{
    return Real_ToInt32(std::nearbyint(real));
}
inline int64_t Real_ToInt64(double real)
{
    if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(real);
}

// The arrays a walk over a value's elements is inside, outermost first. A script can store
// an array in one of its own elements (a[0] = a), so a walk that met an array again below
// itself would never end: it must stop at an array already on its path, and at its depth
// limit (at most VALUE_NESTING_LIMIT).
class CValueArrayPath
{
  public:
    explicit CValueArrayPath(int limit) : m_limit(limit < VALUE_NESTING_LIMIT ? limit : VALUE_NESTING_LIMIT)
    {
    }
    // Steps into array; false, with nothing entered, when it is on the path already or the
    // path is at its limit. A null array holds nothing and is always entered.
    bool Enter(const ValueArray* array);
    void Leave() { --m_depth; }

  private:
    const ValueArray* m_arrays[VALUE_NESTING_LIMIT];
    int m_limit;
    int m_depth = 0;
};

ValueArray* ValueArray_Create(VMValue* owner);
// A copy whose elements are copied with VMValue_Copy (nested arrays shared); null gives null.
ValueArray* ValueArray_Clone(const ValueArray* array, VMValue* newOwner);

// Releases what the value holds and leaves it undefined.
void VMValue_Free(VMValue* value);
// Shallow copy: texts duplicated, arrays shared. dst's text is freed first, but an
// array it holds is not released: free dst first whenever it may hold one.
void VMValue_Copy(VMValue* dst, const VMValue* src);
// As VMValue_Copy, but arrays are cloned with dst as owner, and dst's text block is
// reused when big enough. dst is expected to hold no array.
void VMValue_DeepCopy(VMValue* dst, const VMValue* src);

// Reads the whole value (ARRAY_INDEX_NONE) or element (i, j) of src into dst, which is
// overwritten, not freed. Outside the array: dst is the real 0, ArrayIndexError is
// filled and the result is false. src may become the array's owner.
bool VMValue_GetElement(VMValue* dst, VMValue* src, int32_t index);
// Assigns the whole value or writes element (i, j) of dst, cloning a shared array that
// dst does not own first. false when a negative row or column refused the write.
bool VMValue_SetElement(VMValue* dst, VMValue* src, int32_t index);
// The element step of VMValue_SetElement: grows the array and writes.
bool ValueArray_SetElement(VMValue* arrayValue, const VMValue* src, int32_t index);

bool VMValue_Equal(const VMValue* a, const VMValue* b);

// Appends to a growing tracked text; cursor points at its NUL. All three are in-out.
void Text_Append(char** cursor, char** buffer, size_t* capacity, const char* text);
// An array that holds itself, or that lies deeper than VALUE_NESTING_LIMIT, is written
// as "{ ... }" where it is met again.
void VMValue_AppendText(char** cursor, char** buffer, size_t* capacity, const VMValue* value);
// A new tracked text with the value's text form.
char* VMValue_ToString(const VMValue* value);
