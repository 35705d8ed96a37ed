#include "data/ds/DsCommon.h"

#include "data/ds/DsGrid.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "data/ds/DsPriority.h"
#include "data/ds/DsQueue.h"
#include "data/ds/DsStack.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

double DsEpsilon = DS_DEFAULT_EPSILON;

void DsValue_SetReal(VMValue* v, double r)
{
    VMValue_Free(v);
    VMValue_SetReal(v, r);
}

void DsValue_SetString(VMValue* v, const char* text)
{
    VMValue_Free(v);
    VMValue_SetString(v, text);
}

int DsRoundToInt(double r)
{
    const double n = std::nearbyint(r); // the default rounding mode: halves to even
    if (!(n >= double(INT32_MIN) && n <= double(INT32_MAX))) return -1;
    return int(n);
}

int DsTruncToInt(double r)
{
    if (!(r > double(INT32_MIN) - 1.0 && r < double(INT32_MAX) + 1.0)) return -1;
    return int(r);
}

void DsCopyStripped(VMValue* dst, const VMValue* src)
{
    VMValue_Copy(dst, src);
    dst->kind &= ~DS_MARK_BITS;
}

void DsStore(VMValue* slot, const VMValue* src)
{
    // Copy first: src may be the slot itself or live in a block that the release frees.
    VMValue copy{};
    VMValue_Copy(&copy, src);
    VMValue_Free(slot);
    *slot = copy;
}

void DsFreeNested(VMValue* v)
{
    if (DsIsNestedRef(*v))
    {
        const int id = DsTruncToInt(v->real);
        CDS_Map* map = (v->kind & VALUE_FLAG_MAP) ? DsMapTable.Get(id) : nullptr;
        CDS_List* list = (v->kind & VALUE_FLAG_LIST) ? DsListTable.Get(id) : nullptr;
        // Clear the mark before destroying, so a cycle that comes back to this value
        // sees a plain real.
        v->kind &= ~DS_MARK_BITS;
        if (map)
        {
            if (!map->IsBusy()) DsMap_DestroyId(id);
        }
        else if (list && !list->IsBusy())
        {
            DsList_DestroyId(id);
        }
    }
    VMValue_Free(v);
}

VMValue* DsGrowBlock(VMValue* block, int oldSlots, int newSlots)
{
    if (newSlots <= oldSlots) return block;
    // The tracked allocator zero-fills what it adds, so the new slots are real 0.
    VMValue* grown = static_cast<VMValue*>(MEM_REALLOC(block, size_t(newSlots) * sizeof(VMValue)));
    memset(static_cast<void*>(grown + oldSlots), 0, size_t(newSlots - oldSlots) * sizeof(VMValue));
    return grown;
}

void DsFreeBlock(VMValue* block, int slots)
{
    if (!block) return;
    for (int i = 0; i < slots; ++i)
        VMValue_Free(&block[i]);
    MEM_FREE(block);
}

VMValue* DsCopyBlock(const VMValue* src, int slots)
{
    VMValue* block = DsGrowBlock(nullptr, 0, slots);
    for (int i = 0; i < slots; ++i)
        VMValue_Copy(&block[i], &src[i]);
    return block;
}

void DsSetPrecision(double x)
{
    DsEpsilon = std::fabs(x);
}

int DsCompareValues(const VMValue* a, const VMValue* b)
{
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL)
    {
        // Single precision on purpose: values that agree in float compare equal.
        const float fa = float(a->real), fb = float(b->real);
        const float d = fa - fb;
        if (DsEpsilon > std::fabs(d)) return 0;
        return d < 0 ? -1 : 1;
    }
    if (a->kind == VALUE_STRING && b->kind == VALUE_STRING)
    {
        // An absent text is the empty text, as everywhere else: were it greater than every
        // text in both orders, an empty text could never be found and sorting one in would
        // depend on where it stood.
        const int c = strcmp(VMValue_Text(a), VMValue_Text(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return a->kind != VALUE_REAL ? 1 : -1;
}

void DsGridCellOp(int operation, VMValue* cell, const VMValue* value)
{
    const bool reals = cell->kind == VALUE_REAL && value->kind == VALUE_REAL;
    const bool strings = cell->kind == VALUE_STRING && value->kind == VALUE_STRING;
    switch (operation)
    {
    case DS_GRID_ADD:
        if (reals)
        {
            cell->real += value->real;
            return;
        }
        if (strings)
        {
            // No cap on the joined length: a cut text would lose the player's data.
            std::string joined(cell->str ? cell->str : "");
            joined += value->str ? value->str : "";
            DsValue_SetString(cell, joined.c_str());
            return;
        }
        DsStore(cell, value);
        return;
    case DS_GRID_MULTIPLY:
        if (reals) cell->real *= value->real;
        return;
    case DS_GRID_SET:
    default:
        DsStore(cell, value);
        return;
    }
}

void Ds_FreeAll()
{
    // Maps and lists first: destroying them may destroy nested ones through their
    // marks, which the table walk then finds already gone.
    for (int i = 0; i < DsMapTable.count; ++i)
        DsMap_DestroyId(i);
    for (int i = 0; i < DsListTable.count; ++i)
        DsList_DestroyId(i);
    for (int i = 0; i < DsStackTable.count; ++i)
        delete DsStackTable.Take(i);
    for (int i = 0; i < DsQueueTable.count; ++i)
        delete DsQueueTable.Take(i);
    for (int i = 0; i < DsPriorityTable.count; ++i)
        delete DsPriorityTable.Take(i);
    for (int i = 0; i < DsGridTable.count; ++i)
        delete DsGridTable.Take(i);
    DsMapTable = {};
    DsListTable = {};
    DsStackTable = {};
    DsQueueTable = {};
    DsPriorityTable = {};
    DsGridTable = {};
    DsEpsilon = DS_DEFAULT_EPSILON;
}
