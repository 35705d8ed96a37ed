/*
 * Writes tagged values, variable lists and the global variables to a buffer and reads them back. A
 * value is a kind word followed by what that kind needs; an array stores its row count, then each
 * row's length and elements in the same form, so writer and reader both recurse. Variables are
 * stored under their names, which are looked up again on loading. The reader repeats the writer's
 * order step by step, so a change to one side needs the same change on the other.
 */
#include "data/buffer/ValueSerialise.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/buffer/BufferBlock.h"
#include "runtime/CodeVariable.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "runtime/VariableList.h"

#include <cstring>

namespace
{
// Numbers are handed over as doubles, which hold 32-bit integers exactly; Serialise splits 64-bit
// ones into two halves for that reason.
void WriteNumber(IBuffer* buffer, int type, double number)
{
    buffer->Write(type, &number);
}

void WriteS32(IBuffer* buffer, int32_t number)
{
    WriteNumber(buffer, eBuffer_S32, static_cast<double>(number));
}

// The size has to be the byte width of the type, since it is compared with what remains. On
// failure out is left untouched.
bool ReadNumber(IBuffer* buffer, int type, int size, double* out)
{
    if (buffer->Remaining() < size) return false;
    VMValue value{};
    if (buffer->Read(type, &value) != 0 || value.kind != VALUE_REAL)
    {
        VMValue_Free(&value);
        return false;
    }
    *out = value.real;
    return true;
}

bool ReadS32(IBuffer* buffer, int32_t* out)
{
    double number;
    if (!ReadNumber(buffer, eBuffer_S32, 4, &number)) return false;
    *out = Real_ToInt32(number);
    return true;
}

bool ReadU32(IBuffer* buffer, uint32_t* out)
{
    double number;
    if (!ReadNumber(buffer, eBuffer_U32, 4, &number) || number < 0.0 || number > 4294967295.0) return false;
    *out = static_cast<uint32_t>(number);
    return true;
}

// Accepts kinds up to VALUE_MATRIX with the list and map flags; any other flag bit refuses the
// value.
bool ValidKindWord(uint32_t kind)
{
    uint32_t flags = kind & ~VALUE_KIND_MASK;
    return (flags & ~(VALUE_FLAG_LIST | VALUE_FLAG_MAP)) == 0 && (kind & VALUE_KIND_MASK) <= VALUE_MATRIX;
}

// Releases a value whose reading failed (a partial array) and leaves it undefined.
void Abandon(VMValue* value)
{
    // An array is the one kind whose kind word is set before its contents are read, so it alone
    // can own something after a failure.
    if (VMValue_Kind(value) == VALUE_ARRAY) VMValue_Free(value);
    value->kind = VALUE_UNDEFINED;
    value->v64 = 0;
}

bool Deserialise(VMValue* value, IBuffer* buffer, int depth)
{
    int32_t kindWord;
    // The outermost value has depth 0, so a value exactly VALUE_NESTING_LIMIT levels below it is
    // still read.
    if (depth > VALUE_NESTING_LIMIT || !ReadS32(buffer, &kindWord)) return false;
    auto kind = static_cast<uint32_t>(kindWord);
    if (!ValidKindWord(kind)) return false;
    switch (kind & VALUE_KIND_MASK)
    {
    case VALUE_REAL:
    {
        double real;
        if (!ReadNumber(buffer, eBuffer_F64, 8, &real)) return false;
        value->real = real;
        break;
    }
    case VALUE_STRING:
        if (buffer->Remaining() < 1) return false;
        value->str = buffer->ReadString();
        break;
    case VALUE_ARRAY:
    {
        // With 8 bytes left, a count of 3 is refused before anything is allocated, as three rows
        // need at least 12.
        int32_t rowCount;
        // Every row stores at least its length, every element at least its kind word.
        if (!ReadS32(buffer, &rowCount) || rowCount < 0 || rowCount > buffer->Remaining() / 4) return false;
        // Set before the rows are read, so that Abandon recognises the array and releases it if a
        // later row fails.
        value->kind = kind;
        ValueArray* array = value->arr = ValueArray_Create(value);
        if (rowCount > 0)
            array->rows = static_cast<ArrayRow*>(MEM_ALLOC(sizeof(ArrayRow) * static_cast<size_t>(rowCount)));
        array->rowCount = rowCount;
        for (int32_t i = 0; i < rowCount; ++i)
        {
            int32_t length;
            if (!ReadS32(buffer, &length) || length < 0 || length > buffer->Remaining() / 4) return false;
            ArrayRow& row = array->rows[i];
            if (length > 0)
                row.elements =
                    static_cast<VMValue*>(MEM_ALLOC(sizeof(VMValue) * static_cast<size_t>(length)));
            row.length = length;
            for (int32_t j = 0; j < length; ++j)
            {
                if (!Deserialise(&row.elements[j], buffer, depth + 1))
                {
                    // The failed element is cleaned up here; the false answer then lets the caller
                    // do the same for the array around it.
                    Abandon(&row.elements[j]);
                    return false;
                }
            }
        }
        break;
    }
    case VALUE_INT64:
    {
        uint32_t low;
        uint32_t high;
        if (!ReadU32(buffer, &low) || !ReadU32(buffer, &high)) return false;
        // For -2 the stored halves are 4294967294 and 4294967295, which join to the same 64 bits.
        // The high half is widened first, as a 32-bit shift by 32 is undefined.
        value->v64 = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
        break;
    }
    case VALUE_INT32:
    {
        int32_t number;
        if (!ReadS32(buffer, &number)) return false;
        value->v64 = 0;
        value->v32 = number;
        break;
    }
    case VALUE_PTR:
        // An address never comes from stored data.
        value->v64 = 0;
        break;
    default:
        break;
    }
    value->kind = kind;
    return true;
}
} // namespace

namespace
{
void Serialise(const VMValue* value, IBuffer* buffer, CValueArrayPath* path)
{
    // An array that the path refuses is written as undefined, a complete value without contents,
    // so the reader stays in step.
    if (VMValue_Kind(value) == VALUE_ARRAY && !path->Enter(value->arr))
    {
        WriteS32(buffer, VALUE_UNDEFINED);
        return;
    }
    WriteS32(buffer, static_cast<int32_t>(value->kind));
    switch (VMValue_Kind(value))
    {
    case VALUE_REAL:
        WriteNumber(buffer, eBuffer_F64, value->real);
        break;
    case VALUE_STRING:
        buffer->WriteString(value->str);
        break;
    case VALUE_ARRAY:
    {
        const ValueArray* array = value->arr;
        // A null array is stored with 0 rows and reads back as an empty one.
        int32_t rowCount = array != nullptr ? array->rowCount : 0;
        WriteS32(buffer, rowCount);
        for (int32_t i = 0; i < rowCount; ++i)
        {
            const ArrayRow& row = array->rows[i];
            WriteS32(buffer, row.length);
            for (int32_t j = 0; j < row.length; ++j)
                Serialise(&row.elements[j], buffer, path);
        }
        // Pairs with the Enter above, so the next sibling array starts from the same path.
        path->Leave();
        break;
    }
    case VALUE_INT64:
    {
        auto bits = static_cast<uint64_t>(value->v64);
        WriteNumber(buffer, eBuffer_U32, static_cast<double>(bits & 0xffffffffu));
        WriteNumber(buffer, eBuffer_U32, static_cast<double>(bits >> 32));
        break;
    }
    case VALUE_INT32:
        WriteS32(buffer, value->v32);
        break;
    default:
        break;
    }
}
} // namespace

void VMValue_Serialise(const VMValue* value, IBuffer* buffer)
{
    // The reader takes arrays down to VALUE_NESTING_LIMIT levels below the value itself.
    CValueArrayPath path(VALUE_NESTING_LIMIT);
    Serialise(value, buffer, &path);
}

// The old contents of value are overwritten without being freed, so it should own nothing on
// entry. After a failure it is undefined, and the buffer stays where reading stopped.
bool VMValue_Deserialise(VMValue* value, IBuffer* buffer)
{
    if (Deserialise(value, buffer, 0)) return true;
    Abandon(value);
    return false;
}

void VariableList_Serialise(CVariableList* list, IBuffer* buffer)
{
    double count = list->Count();
    buffer->Write(eBuffer_S32, &count);
    for (VariableNode* node = list->First(); node; node = list->Next(node))
    {
        buffer->WriteString(Code_Variable_GetName(node->id));
        VMValue_Serialise(&node->value, buffer);
    }
}

// The list is emptied first, and a failure part way leaves the variables read so far in it. A
// negative count reads none and succeeds.
bool VariableList_Deserialise(CVariableList* list, IBuffer* buffer)
{
    list->Clear();
    int32_t count = 0;
    if (!ReadS32(buffer, &count)) return false;
    for (int32_t i = 0; i < count; ++i)
    {
        char* name = buffer->ReadString();
        int id = name ? Code_Variable_Find(name) : -1;
        VMValue value{};
        // Read even when the name is unknown; otherwise the next name would be taken from the
        // middle of this value.
        bool ok = VMValue_Deserialise(&value, buffer);
        if (id < 0)
        {
            DebugConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name ? name : "");
            VMValue_Free(&value);
        }
        else
        {
            // The slot takes over what the value owns, so the value is not freed afterwards. A
            // repeated name replaces the earlier entry.
            VMValue* slot = list->FindOrAdd(id);
            VMValue_Free(slot);
            *slot = value;
        }
        MEM_FREE(name);
        if (!ok) return false;
    }
    return true;
}

void Variable_Global_Save(IBuffer* buffer)
{
    VariableList_Serialise(Variable_Globals(), buffer);
    double count = double(Variable_GlobalVarFlags().size());
    buffer->Write(eBuffer_S32, &count);
    // Each flag takes 4 bytes as an S32, which the count check in Variable_Global_Load relies on.
    for (uint8_t flag : Variable_GlobalVarFlags())
    {
        double value = flag;
        buffer->Write(eBuffer_S32, &value);
    }
}

bool Variable_Global_Load(IBuffer* buffer)
{
    if (!VariableList_Deserialise(Variable_Globals(), buffer)) return false;
    int32_t count = 0;
    if (!ReadS32(buffer, &count) || count < 0 || count > buffer->Remaining() / 4) return false;
    // Starting from 0 leaves the remaining flags clear if a read fails part way. Any nonzero
    // stored number becomes 1.
    Variable_GlobalVarFlags().assign(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t flag = 0;
        if (!ReadS32(buffer, &flag)) return false;
        Variable_GlobalVarFlags()[size_t(i)] = flag != 0;
    }
    return true;
}
