/*
 * Keeps a ds_list as a growable block in which the first m_count of m_capacity slots are in use.
 * Every slot up to the capacity must hold a valid value, because DsFreeBlock releases them all.
 * Clear, which the destructor also runs, is the one path that destroys nested containers; Set,
 * Replace and Delete release just the stored value.
 */
#include "data/ds/DsList.h"

#include "base/Random.h"
#include "runtime/Limits.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

DsIndexTable<CDS_List> DsListTable;

CDS_List::~CDS_List()
{
    Clear();
    DsFreeBlock(m_values, m_capacity);
}

void CDS_List::Grow(int extra)
{
    m_values = DsGrowBlock(m_values, m_capacity, m_capacity + extra);
    m_capacity += extra;
}

void CDS_List::Add(const VMValue* value)
{
    // Steps of 16 at first, then an eighth of the capacity: 144 full slots become 162.
    if (m_count >= m_capacity) Grow(m_capacity < 128 ? 16 : m_capacity / 8);
    DsStore(&m_values[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int position, const VMValue* value)
{
    if (position < 0 || position > m_count) return;
    VMValue copy{};
    VMValue_Copy(&copy, value); // value may live inside this block
    if (m_count >= m_capacity) Grow(16);
    VMValue_Free(&m_values[m_count]);
    memmove(static_cast<void*>(m_values + position + 1), m_values + position,
            size_t(m_count - position) * sizeof(VMValue));
    // The memmove left this slot's old bits owned by the next slot, so it is overwritten without a
    // release.
    m_values[position] = copy;
    ++m_count;
}

void CDS_List::Set(int position, const VMValue* value, VMValue* oldOut)
{
    if (position < 0 || position > DS_LIST_MAX_POSITION) return;
    // Copied before Grow, which may move the block that value lives in.
    VMValue copy{};
    VMValue_Copy(&copy, value);
    if (position >= m_count)
    {
        // One growth to the same capacity that steps of 16 would reach, instead of a
        // reallocation per step.
        if (position >= m_capacity) Grow((position - m_capacity) / 16 * 16 + 16);
        for (int i = m_count; i <= position; ++i)
            DsValue_SetReal(&m_values[i], 0);
        m_count = position + 1;
    }
    if (oldOut) VMValue_Copy(oldOut, &m_values[position]);
    VMValue_Free(&m_values[position]);
    m_values[position] = copy;
}

void CDS_List::Replace(int position, const VMValue* value)
{
    if (position >= 0 && position < m_count) DsStore(&m_values[position], value);
}

void CDS_List::Delete(int position)
{
    if (position < 0 || position >= m_count) return;
    VMValue_Free(&m_values[position]);
    memmove(static_cast<void*>(m_values + position), m_values + position + 1,
            size_t(m_count - position - 1) * sizeof(VMValue));
    --m_count;
    // The last value now also sits one slot lower; leaving its bits here would release it twice.
    memset(static_cast<void*>(&m_values[m_count]), 0, sizeof(VMValue));
}

int CDS_List::FindIndex(const VMValue* value) const
{
    for (int i = 0; i < m_count; ++i)
        if (DsCompareValues(&m_values[i], value) == 0) return i;
    return -1;
}

VMValue* CDS_List::GetItem(int position) const
{
    return position >= 0 && position < m_count ? &m_values[position] : nullptr;
}

void CDS_List::Sort(bool ascending)
{
    // Insertion sort: stable ascending; descending reverses equal runs (the predecessor
    // moves back while it does not compare greater).
    for (int i = 1; i < m_count; ++i)
        for (int j = i; j > 0; --j)
        {
            // A real compares less than a text, so ascending order puts numbers first.
            const int c = DsCompareValues(&m_values[j - 1], &m_values[j]);
            if (ascending ? c != 1 : c == 1) break;
            std::swap(m_values[j - 1], m_values[j]);
        }
}

void CDS_List::Shuffle()
{
    // An empty list runs no rounds, so Random_Int is not asked for a range of 0.
    for (int n = 0; n < m_count * 8; ++n)
    {
        const int a = int(Random_Int(m_count));
        const int b = int(Random_Int(m_count));
        std::swap(m_values[a], m_values[b]);
    }
}

void CDS_List::Clear()
{
    // The busy mark makes DsFreeNested pass over this list if a nested container leads back to it.
    // The earlier state is restored, so an inner call cannot drop an outer mark.
    const bool wasBusy = m_busy;
    m_busy = true;
    for (int i = 0; i < m_count; ++i)
    {
        DsFreeNested(&m_values[i]);
        DsValue_SetReal(&m_values[i], 0);
    }
    m_count = 0;
    m_busy = wasBusy;
}

void CDS_List::Copy(const CDS_List* source)
{
    if (source == this) return;
    DsFreeBlock(m_values, m_capacity);
    // Marks are copied too, so nested containers are shared by id rather than duplicated.
    m_values = DsCopyBlock(source->m_values, source->m_capacity);
    m_capacity = source->m_capacity;
    m_count = source->m_count;
}

int DsList_AllocIndex()
{
    // Until the slot is filled, the next request gets the same id.
    return DsListTable.AllocIndex();
}

int DsList_Create()
{
    return DsListTable.Add(new CDS_List());
}

CDS_List* DsList_Get(int id)
{
    return DsListTable.Get(id);
}

bool DsList_DestroyId(int id)
{
    if (id < 0 || id >= DsListTable.count) return false;
    // Take empties the slot first, so a list that holds itself is no longer found by its id while
    // it is destroyed.
    delete DsListTable.Take(id);
    return true;
}
