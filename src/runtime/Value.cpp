/*
 * Implements script values and their shared, copy-on-write arrays. Reads and writes take one
 * packed index, split into row and column; a read copies the element out, while a write first
 * makes sure the array may be changed in place, then grows it and moves a private copy of the new
 * value in. Plain copies share an array by raising its count, and the release that drops the last
 * reference frees the whole nest with a loop. A failed element access leaves its coordinates in a
 * global record. The text form is built by appending to one growing buffer, with a path of entered
 * arrays to stop cycles.
 */
#include "runtime/Value.h"

#include "runtime/RuntimeError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

ArrayIndexErrorInfo ArrayIndexError = {false, 0, 0, 0, 0};

// Nothing here clears the set flag again after a successful access, so a caller that wants to tell
// an index failure from another one must clear it beforehand, as CVariableList::Get and Set do.
void ArrayIndexError_Fill(const ValueArray* array, int32_t row, int32_t column)
{
    ArrayIndexError.set = true;
    ArrayIndexError.row = row;
    ArrayIndexError.column = column;
    ArrayIndexError.rowCount = array != nullptr ? array->rowCount : 0;
    ArrayIndexError.rowLength =
        (array != nullptr && row >= 0 && row < array->rowCount) ? array->rows[row].length : -1;
}

double MathEpsilon = MATH_EPSILON_DEFAULT;

namespace
{
// Makes a block of rows or elements hold at least count items. The block grows to at least
// twice its size, so a script that appends one element at a time reallocates only now and
// then; counts stay exact, and the spare items are zero (the real 0, an empty row) until a
// write claims them.
// The items the block holds afterwards.
template <typename T> int32_t GrowBlock(T** block, int32_t count)
{
    // Sizes are compared in bytes. A block of 4 values (64 bytes) asked for 5 wants 80, doubles to
    // 128 and then holds 8. Doubling is capped at one full row of ARRAY_ROW_STRIDE items, but the
    // larger of the two sizes is used, so the cap can't push the result below what was asked for.
    size_t wanted = sizeof(T) * static_cast<size_t>(count);
    size_t have = MemoryManager::GetSize(*block);
    if (have < wanted)
    {
        size_t doubled = std::min(2 * have, sizeof(T) * static_cast<size_t>(ARRAY_ROW_STRIDE));
        MEM_RESIZE(*block, std::max(wanted, doubled));
        have = MemoryManager::GetSize(*block);
    }
    return static_cast<int32_t>(std::min(have / sizeof(T), static_cast<size_t>(ARRAY_ROW_STRIDE)));
}

// Index 64003 gives row 2, column 3. C++ division truncates toward zero, so -1 gives row 0, column
// -1 and -32001 gives row -1, column -1; callers therefore have to test both parts for a negative
// value.
void SplitIndex(int32_t index, int32_t* row, int32_t* column)
{
    *row = index / ARRAY_ROW_STRIDE;
    *column = index % ARRAY_ROW_STRIDE;
}

// Frees an array whose last reference is gone. An element array that loses its last
// reference with it joins a list threaded through the dead records rather than being
// released by a nested call, so a chain of arrays inside arrays, which a script can make
// as long as it likes, is freed without using host stack per level.
void ReleaseArray(ValueArray* first)
{
    // This overwrites the owner, which shares its storage with the link. That is harmless because
    // an array without references has no value left that could write to it.
    first->nextReleased = nullptr;
    ValueArray* pending = first;
    while (pending != nullptr)
    {
        ValueArray* array = pending;
        // The next record is taken off before the elements are walked, because inner arrays found
        // below are pushed onto the front of the same list.
        pending = array->nextReleased;
        for (int32_t i = 0; i < array->rowCount; ++i)
        {
            ArrayRow& row = array->rows[i];
            for (int32_t j = 0; j < row.length; ++j)
            {
                VMValue* element = &row.elements[j];
                uint32_t kind = VMValue_Kind(element);
                // Most elements are numbers, which hold nothing to release.
                if (kind != VALUE_ARRAY && kind != VALUE_STRING) continue;
                ValueArray* inner = kind == VALUE_ARRAY ? element->arr : nullptr;
                // A count of 1 means this element is the last reference. If two elements share an
                // array with count 2, the first goes through VMValue_Free and lowers it to 1, and
                // the second queues it here, so it is listed exactly once.
                if (inner != nullptr && inner->refCount <= 1)
                {
                    inner->refCount = 0;
                    inner->nextReleased = pending;
                    pending = inner;
                    element->kind = VALUE_UNDEFINED;
                    element->v64 = 0;
                }
                else
                {
                    // Arrays that get here are null or still have another reference, so
                    // VMValue_Free can't drop the count to zero and call back into ReleaseArray.
                    VMValue_Free(element);
                }
            }
            MEM_FREE(row.elements);
        }
        MEM_FREE(array->rows);
        MEM_FREE(array);
    }
}

// Moves the payload and kind of src into dst, leaving dst's spare word alone.
void MovePayload(VMValue* dst, const VMValue* src)
{
    dst->v64 = src->v64;
    dst->kind = src->kind;
}
} // namespace

// The depth test comes first because it also keeps the store below within m_arrays. A null array
// is not compared with the path but still takes up a level, so each successful Enter needs exactly
// one Leave.
bool CValueArrayPath::Enter(const ValueArray* array)
{
    if (m_depth >= m_limit) return false;
    if (array != nullptr)
        for (int i = 0; i < m_depth; ++i)
            if (m_arrays[i] == array) return false;
    m_arrays[m_depth++] = array;
    return true;
}

ValueArray* ValueArray_Create(VMValue* owner)
{
    auto* array = static_cast<ValueArray*>(MEM_ALLOC(sizeof(ValueArray)));
    // The initial count stands for the reference the caller is about to store, so storing the
    // result must not raise it again.
    array->refCount = 1;
    array->rows = nullptr;
    array->owner = owner;
    array->rowCount = 0;
    return array;
}

ValueArray* ValueArray_Clone(const ValueArray* array, VMValue* newOwner)
{
    if (array == nullptr) return nullptr;
    ValueArray* clone = ValueArray_Create(newOwner);
    clone->rowCount = array->rowCount;
    if (array->rowCount > 0)
        clone->rows =
            static_cast<ArrayRow*>(MEM_ALLOC(sizeof(ArrayRow) * static_cast<size_t>(array->rowCount)));
    for (int32_t i = 0; i < array->rowCount; ++i)
    {
        const ArrayRow& source = array->rows[i];
        // A skipped row stays as allocated and has to read as length 0 with no elements. The copy
        // below likewise needs zeroed elements, since VMValue_Copy looks at the old kind of its
        // destination to decide whether to free a text.
        if (source.length <= 0) continue;
        ArrayRow& row = clone->rows[i];
        row.length = source.length;
        row.capacity = source.length;
        row.elements = static_cast<VMValue*>(MEM_ALLOC(sizeof(VMValue) * static_cast<size_t>(source.length)));
        for (int32_t j = 0; j < source.length; ++j)
            VMValue_Copy(&row.elements[j], &source.elements[j]);
    }
    return clone;
}

void VMValue_Free(VMValue* value)
{
    switch (VMValue_Kind(value))
    {
    case VALUE_STRING:
        MEM_FREE(value->str);
        break;
    case VALUE_ARRAY:
        if (ValueArray* array = value->arr)
        {
            --array->refCount;
            // The link must go when the owner lets go. Otherwise an unrelated value later placed
            // at the same address would pass the owner test and write into an array that others
            // still share.
            if (array->owner == value) array->owner = nullptr;
            if (array->refCount < 1) ReleaseArray(array);
        }
        break;
    default:
        break;
    }
    value->kind = VALUE_UNDEFINED;
    value->v64 = 0;
}

// The whole kind word is copied, so the ds flags travel along, and the spare word of dst is kept.
// Clearing the payload first leaves the upper half zero for a 32-bit integer and the entire
// payload zero for kinds without a case.
void VMValue_Copy(VMValue* dst, const VMValue* src)
{
    if (dst == src) return;
    if (dst->kind == VALUE_STRING) MEM_FREE(dst->str);
    dst->v64 = 0;
    dst->kind = src->kind;
    switch (VMValue_Kind(src))
    {
    case VALUE_REAL:
    case VALUE_INT64:
    case VALUE_PTR:
        dst->v64 = src->v64;
        break;
    case VALUE_INT32:
        dst->v32 = src->v32;
        break;
    case VALUE_STRING:
        dst->str = MEM_STRDUP(src->str);
        break;
    case VALUE_ARRAY:
        dst->arr = src->arr;
        if (dst->arr != nullptr) ++dst->arr->refCount;
        break;
    default:
        break;
    }
}

// Only the outermost array is cloned; arrays inside it are shared through VMValue_Copy. The old
// text is held back until the new payload is in place, so that its block can be reused.
void VMValue_DeepCopy(VMValue* dst, const VMValue* src)
{
    if (dst == src) return;
    char* oldText = dst->kind == VALUE_STRING ? dst->str : nullptr;
    dst->v64 = 0;
    dst->kind = src->kind;
    switch (VMValue_Kind(src))
    {
    case VALUE_STRING:
        if (src->str != nullptr)
        {
            size_t size = std::strlen(src->str) + 1;
            // The size includes the terminator: "hello" needs 6 bytes. Clearing oldText after the
            // reuse keeps the free at the end from releasing the block dst now holds.
            if (oldText != nullptr && MemoryManager::GetSize(oldText) >= size)
            {
                std::memcpy(oldText, src->str, size);
                dst->str = oldText;
                oldText = nullptr;
            }
            else
            {
                dst->str = MEM_STRDUP(src->str);
            }
        }
        break;
    case VALUE_ARRAY:
        dst->arr = ValueArray_Clone(src->arr, dst);
        break;
    case VALUE_REAL:
    case VALUE_INT64:
    case VALUE_PTR:
        dst->v64 = src->v64;
        break;
    case VALUE_INT32:
        dst->v32 = src->v32;
        break;
    default:
        break;
    }
    MEM_FREE(oldText);
}

bool VMValue_GetElement(VMValue* dst, VMValue* src, int32_t index)
{
    if (VMValue_Kind(src) != VALUE_ARRAY)
    {
        if (index != ARRAY_INDEX_NONE) FatalError("trying to index variable that is not an array");
        VMValue_Copy(dst, src);
        return true;
    }
    ValueArray* array = src->arr;
    // The first value an unowned array is accessed through becomes its owner. Later writes through
    // that value stay in place, while other values sharing the array clone it on their first
    // write.
    if (array != nullptr && array->owner == nullptr) array->owner = src;
    if (index == ARRAY_INDEX_NONE)
    {
        VMValue_Copy(dst, src);
        return true;
    }
    int32_t row;
    int32_t column;
    SplitIndex(index, &row, &column);
    if (array != nullptr && row >= 0 && row < array->rowCount && column >= 0 &&
        column < array->rows[row].length)
    {
        VMValue_Copy(dst, &array->rows[row].elements[column]);
        return true;
    }
    ArrayIndexError_Fill(array, row, column);
    dst->kind = VALUE_REAL;
    dst->v64 = 0;
    return false;
}

bool VMValue_SetElement(VMValue* dst, VMValue* src, int32_t index)
{
    if (index == ARRAY_INDEX_NONE)
    {
        if (dst == src) return true;
        // When one array value replaces another, the source claims its unowned array before
        // sharing it. The source can then go on writing in place, and dst gets its own copy at its
        // first element write.
        if (VMValue_Kind(dst) == VALUE_ARRAY && VMValue_Kind(src) == VALUE_ARRAY && src->arr != nullptr &&
            src->arr->owner == nullptr)
            src->arr->owner = src;
        // Copied before dst is freed: src may live inside what dst holds.
        VMValue copy{};
        VMValue_Copy(&copy, src);
        VMValue_Free(dst);
        MovePayload(dst, &copy);
        return true;
    }
    // Writing an element to a value that is not an array discards the old content and starts an
    // empty array.
    if (VMValue_Kind(dst) != VALUE_ARRAY)
    {
        VMValue_Free(dst);
        dst->kind = VALUE_ARRAY;
        dst->arr = nullptr;
    }
    ValueArray* array = dst->arr;
    if (array == nullptr)
    {
        dst->arr = ValueArray_Create(dst);
    }
    else if (array->owner != dst && array->refCount != 1)
    {
        dst->arr = ValueArray_Clone(array, dst);
        --array->refCount;
    }
    if (dst->arr->owner == nullptr) dst->arr->owner = dst;
    return ValueArray_SetElement(dst, src, index);
}

// Writes in place even when the array is shared; separating a shared array is up to the caller, as
// VMValue_SetElement does.
bool ValueArray_SetElement(VMValue* arrayValue, const VMValue* src, int32_t index)
{
    ValueArray* array = arrayValue->arr;
    if (array == nullptr) array = arrayValue->arr = ValueArray_Create(arrayValue);
    int32_t row;
    int32_t column;
    SplitIndex(index, &row, &column);
    // Refusing before the copy is made means there is no temporary text or array reference to
    // release on this path.
    if (row < 0 || column < 0)
    {
        ArrayIndexError_Fill(array, row, column);
        return false;
    }
    // Copied first: src may be an element of this array, which growing can move.
    VMValue copy{};
    VMValue_Copy(&copy, src);
    // Index 64003 on an empty array makes 3 rows and gives row 2 a length of 4. Rows 0 and 1 stay
    // empty, and the three skipped elements read as the real 0.
    if (row >= array->rowCount)
    {
        array->rowCount = row + 1;
        GrowBlock(&array->rows, array->rowCount);
    }
    ArrayRow& target = array->rows[row];
    if (column >= target.length)
    {
        target.length = column + 1;
        target.capacity = GrowBlock(&target.elements, target.length);
    }
    VMValue* element = &target.elements[column];
    // The old content is released only now, when the copy already holds its own text or reference,
    // so overwriting an element with itself is harmless.
    VMValue_Free(element);
    MovePayload(element, &copy);
    return true;
}

bool VMValue_Equal(const VMValue* a, const VMValue* b)
{
    uint32_t kind = VMValue_Kind(a);
    // There is no conversion between kinds: a real 1 and a 32-bit integer 1 are unequal. The ds
    // flags are masked out and do not matter.
    if (kind != VMValue_Kind(b)) return false;
    switch (kind)
    {
    case VALUE_REAL:
        // The comparison is strict, so a difference of exactly MathEpsilon counts as unequal, and
        // a NaN equals nothing, itself included.
        return MathEpsilon > std::fabs(a->real - b->real);
    case VALUE_STRING:
        if (a->str == b->str) return true;
        return a->str != nullptr && b->str != nullptr && std::strcmp(a->str, b->str) == 0;
    case VALUE_UNDEFINED:
        return true;
    case VALUE_INT64:
    case VALUE_PTR:
        return a->v64 == b->v64;
    case VALUE_INT32:
        return a->v32 == b->v32;
    default:
        return false;
    }
}

void Text_Append(char** cursor, char** buffer, size_t* capacity, const char* text)
{
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    // The used size counts the terminator. With capacity 256 and the cursor at 250, used is 251;
    // appending 10 characters needs 261, so the buffer doubles to 512, while appending 1000 asks
    // for 1252 because doubling would not do.
    size_t used = static_cast<size_t>(*cursor - *buffer) + 1;
    if (*capacity < used + length)
    {
        size_t grown = *capacity * 2;
        if (grown < used + length + 1) grown = used + length + 1;
        char* moved = static_cast<char*>(MEM_REALLOC(*buffer, grown));
        *cursor = moved + (used - 1);
        *buffer = moved;
        *capacity = grown;
    }
    // The terminator is copied too, which keeps the cursor on a NUL for the next append.
    std::memcpy(*cursor, text, length + 1);
    *cursor += length;
}

namespace
{
void AppendScalarText(char** cursor, char** buffer, size_t* capacity, const VMValue* value)
{
    // Room enough for the longest case: the largest double printed with "%.2f" has 309 digits
    // before the point.
    char scratch[512];
    switch (VMValue_Kind(value))
    {
    case VALUE_REAL:
    {
        double real = value->real;
        if (std::isnan(real))
        {
            Text_Append(cursor, buffer, capacity, "NaN");
            break;
        }
        // The range is tested before the cast because converting an out-of-range double to an
        // integer is undefined. Whole numbers print without decimals, so 3.0 gives "3", 2.5 gives
        // "2.50" and 1e300 takes the second form.
        bool whole = real >= -9223372036854775808.0 && real < 9223372036854775808.0 &&
                     static_cast<double>(static_cast<int64_t>(real)) == real;
        if (whole)
            std::snprintf(scratch, sizeof(scratch), "%lld", static_cast<long long>(real));
        else
            std::snprintf(scratch, sizeof(scratch), "%.2f", real);
        Text_Append(cursor, buffer, capacity, scratch);
        break;
    }
    case VALUE_STRING:
        Text_Append(cursor, buffer, capacity, value->str);
        break;
    case VALUE_INT64:
        std::snprintf(scratch, sizeof(scratch), "%lld", static_cast<long long>(value->v64));
        Text_Append(cursor, buffer, capacity, scratch);
        break;
    case VALUE_INT32:
        std::snprintf(scratch, sizeof(scratch), "%d", value->v32);
        Text_Append(cursor, buffer, capacity, scratch);
        break;
    case VALUE_PTR:
        std::snprintf(scratch, sizeof(scratch), "%p", value->ptr);
        Text_Append(cursor, buffer, capacity, scratch);
        break;
    case VALUE_UNDEFINED:
        Text_Append(cursor, buffer, capacity, "undefined");
        break;
    default:
        break;
    }
}

void AppendValueText(char** cursor, char** buffer, size_t* capacity, const VMValue* value,
                     CValueArrayPath* path)
{
    if (VMValue_Kind(value) != VALUE_ARRAY)
    {
        AppendScalarText(cursor, buffer, capacity, value);
        return;
    }
    const ValueArray* array = value->arr;
    // A refused array was not entered, so this branch must return without calling Leave.
    if (!path->Enter(array))
    {
        Text_Append(cursor, buffer, capacity, "{ ... }");
        return;
    }
    Text_Append(cursor, buffer, capacity, "{ ");
    if (array != nullptr)
    {
        for (int32_t i = 0; i < array->rowCount; ++i)
        {
            const ArrayRow& row = array->rows[i];
            for (int32_t j = 0; j < row.length; ++j)
            {
                if (j > 0) Text_Append(cursor, buffer, capacity, ",");
                AppendValueText(cursor, buffer, capacity, &row.elements[j], path);
            }
        }
    }
    Text_Append(cursor, buffer, capacity, " }");
    path->Leave();
}
} // namespace

void VMValue_AppendText(char** cursor, char** buffer, size_t* capacity, const VMValue* value)
{
    CValueArrayPath path(VALUE_NESTING_LIMIT);
    AppendValueText(cursor, buffer, capacity, value, &path);
}

char* VMValue_ToString(const VMValue* value)
{
    size_t capacity = 256;
    char* buffer = static_cast<char*>(MEM_ALLOC(capacity));
    char* cursor = buffer;
    VMValue_AppendText(&cursor, &buffer, &capacity, value);
    // The buffer is read after the append because growing may have moved it. The caller owns the
    // block and releases it with MEM_FREE.
    return buffer;
}
