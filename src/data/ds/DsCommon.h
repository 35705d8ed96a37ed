// One `DsIndexTable` per ds kind; ids are slots, the lowest free one is reused. Engine code
// reaches containers through `DsMap_Get`, `DsList_Get`, ... and destroys them through
// `DsMap_DestroyId` / `DsList_DestroyId`, which empty the slot before the container's values are
// released, so a container that (indirectly) holds itself is destroyed once. `Ds_FreeAll` and
// `AsyncList_FreeAll` empty everything (shutdown and tests).
//
// Container searches and sorts (`DsCompareValues`, the grid sort) treat an absent text (an empty
// text read back from a text form) as the empty text, so "" finds and sorts alike wherever it
// came from.
#pragma once

// What the six ds container kinds share: the id tables, the nested-container
// marks, the comparison used by searching and sorting, and grid cell arithmetic.

#include "runtime/Value.h"

#include <cstdint>
#include <vector>

// The comparison tolerance of the containers; deliberately separate from the
// script epsilon (MathEpsilon) so math_set_epsilon does not change sorting.
extern double DsEpsilon;
constexpr double DS_DEFAULT_EPSILON = 1e-8;

// One id table per kind. Ids are slots; a destroyed container empties its slot and
// the lowest empty slot below count is handed out first. Grows by 16 entries.
template <typename T> struct DsIndexTable
{
    int capacity = 0;
    std::vector<T*> items;
    int count = 0; // ids handed out so far; never decreases

    bool IsValid(int id) const { return id >= 0 && id < count && items[size_t(id)] != nullptr; }
    T* Get(int id) const { return IsValid(id) ? items[size_t(id)] : nullptr; }

    int AllocIndex()
    {
        for (int i = 0; i < count; ++i)
            if (items[size_t(i)] == nullptr) return i;
        if (count >= capacity)
        {
            capacity += 16;
            items.resize(size_t(capacity), nullptr);
        }
        return count++;
    }

    // Places a new container in the lowest free slot and answers its id.
    int Add(T* item)
    {
        const int id = AllocIndex();
        items[size_t(id)] = item;
        return id;
    }

    // The slot array and its count, for the debugger's views (empty slots are null).
    T** Data(int* outCount)
    {
        *outCount = count;
        return items.data();
    }

    // Empties the slot and answers what it held.
    T* Take(int id)
    {
        if (id < 0 || id >= count) return nullptr;
        T* item = items[size_t(id)];
        items[size_t(id)] = nullptr;
        return item;
    }
};

// Kind-word helpers. The kind word carries the nested-container marks in its top bits.
constexpr uint32_t DS_MARK_BITS = 0xFF000000u;

inline uint32_t DsKindWord(const VMValue& v)
{
    return v.kind;
}
inline bool DsIsPlainReal(const VMValue& v)
{
    return v.kind == VALUE_REAL;
}
inline bool DsIsPlainString(const VMValue& v)
{
    return v.kind == VALUE_STRING;
}

// A stored value owns a nested container when its low 16 kind bits are 0 and a mark is set.
inline bool DsIsNestedRef(const VMValue& v)
{
    return (v.kind & 0xFFFFu) == 0 && (v.kind & (VALUE_FLAG_LIST | VALUE_FLAG_MAP)) != 0;
}

// Releases v and makes it the real r / a string value holding a copy of text.
void DsValue_SetReal(VMValue* v, double r);
void DsValue_SetString(VMValue* v, const char* text);

// Script numbers to ids and positions: rounded to nearest (halves to even) or truncated;
// NaN and values outside int32 become -1, which no table accepts.
int DsRoundToInt(double r);
int DsTruncToInt(double r);

// Copies src into dst with the top 8 kind bits cleared, so scripts never see a mark.
void DsCopyStripped(VMValue* dst, const VMValue* src);

// Stores a copy of src into slot, releasing what the slot held.
void DsStore(VMValue* slot, const VMValue* src);

// Releases a value; when it is a nested reference, destroys the list or map it names
// first (recursively). Containers that are being cleared or destroyed are passed over,
// so a container holding itself, or a cycle of containers, is destroyed once.
void DsFreeNested(VMValue* v);

// Value blocks of the containers: grown in place with zeroed (real 0) new slots, and
// released value by value (tracked blocks of the memory manager).
VMValue* DsGrowBlock(VMValue* block, int oldSlots, int newSlots);
void DsFreeBlock(VMValue* block, int slots);
// A new block holding copies (VMValue_Copy, marks included) of every slot of src.
VMValue* DsCopyBlock(const VMValue* src, int slots);

// Sets the epsilon to |x|.
void DsSetPrecision(double x);

// -1, 0 or 1 under the containers' rules (reals compared in single precision).
int DsCompareValues(const VMValue* a, const VMValue* b);

enum DsGridOperation
{
    DS_GRID_SET = 1,
    DS_GRID_ADD = 2,
    DS_GRID_MULTIPLY = 3,
};
void DsGridCellOp(int operation, VMValue* cell, const VMValue* value);

// Destroys every container of every kind and empties the tables (shutdown, tests).
void Ds_FreeAll();

// The ds_* built-ins, registered in their fixed order (ds_grid_set and ds_grid_get
// start as the checking variants).
constexpr int DS_BUILTIN_COUNT = 128;
void InitDSFunctions();
// Points ds_grid_set and ds_grid_get at the checking (true) or the release-mode variants.
void SelectGridAccessors(bool checked);
