/*
 * Stores values and priorities in two parallel blocks, where the same index in both makes one
 * entry. Adding appends a pair, FindEntry scans by value and ExtremeIndex scans by priority, and
 * the public queries and deletions are built on those two. Deleting fills the hole with the last
 * pair, so entry order changes and with it which of several equal entries is found first. Pointers
 * handed out point into the blocks and hold until the next change.
 */
#include "data/ds/DsPriority.h"

#include <cstring>

DsIndexTable<CDS_Priority> DsPriorityTable;

CDS_Priority::~CDS_Priority()
{
    Clear();
}

void CDS_Priority::Add(const VMValue* value, const VMValue* priority)
{
    // Both blocks grow together by 16 slots: the first Add makes room for 16 and the 17th raises
    // that to 32.
    if (m_count >= m_valueCapacity || m_count >= m_priorityCapacity)
    {
        const int capacity = m_count + 16;
        m_values = DsGrowBlock(m_values, m_valueCapacity, capacity);
        m_priorities = DsGrowBlock(m_priorities, m_priorityCapacity, capacity);
        m_valueCapacity = m_priorityCapacity = capacity;
    }
    DsStore(&m_values[m_count], value);
    DsStore(&m_priorities[m_count], priority);
    ++m_count;
}

// Equal values may be stored more than once; the lowest index wins, so changing or deleting by
// value touches one entry.
int CDS_Priority::FindEntry(const VMValue* value) const
{
    for (int i = 0; i < m_count; ++i)
        if (DsCompareValues(&m_values[i], value) == 0) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const VMValue* value, const VMValue* priority)
{
    const int i = FindEntry(value);
    if (i >= 0) DsStore(&m_priorities[i], priority);
}

VMValue* CDS_Priority::FindPriority(const VMValue* value) const
{
    const int i = FindEntry(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

// The index must name a live entry. Its payloads are released first, then the last pair is moved
// in by plain assignment and the vacated slots are zeroed, so no payload is owned by two slots.
void CDS_Priority::RemoveEntry(int index)
{
    VMValue_Free(&m_values[index]);
    VMValue_Free(&m_priorities[index]);
    const int last = m_count - 1;
    if (index != last)
    {
        m_values[index] = m_values[last];
        m_priorities[index] = m_priorities[last];
    }
    memset(static_cast<void*>(&m_values[last]), 0, sizeof(VMValue));
    memset(static_cast<void*>(&m_priorities[last]), 0, sizeof(VMValue));
    --m_count;
}

void CDS_Priority::DeleteValue(const VMValue* value)
{
    const int i = FindEntry(value);
    if (i >= 0) RemoveEntry(i);
}

// Ties do not replace the best so far: for priorities 5, 2, 2 and better -1, index 1 beats 0 and
// index 2 compares equal, so 1 is answered.
int CDS_Priority::ExtremeIndex(int better) const
{
    if (m_count == 0) return -1;
    int best = 0;
    for (int i = 1; i < m_count; ++i)
        if (DsCompareValues(&m_priorities[i], &m_priorities[best]) == better) best = i;
    return best;
}

VMValue* CDS_Priority::FindMin() const
{
    const int i = ExtremeIndex(-1);
    return i >= 0 ? &m_values[i] : nullptr;
}

VMValue* CDS_Priority::FindMax() const
{
    const int i = ExtremeIndex(1);
    return i >= 0 ? &m_values[i] : nullptr;
}

// An empty queue leaves out as real 0. Otherwise the value is copied out before RemoveEntry
// releases its slot.
void CDS_Priority::DeleteMin(VMValue* out)
{
    DsValue_SetReal(out, 0);
    const int i = ExtremeIndex(-1);
    if (i < 0) return;
    VMValue_Free(out);
    VMValue_Copy(out, &m_values[i]);
    RemoveEntry(i);
}

void CDS_Priority::DeleteMax(VMValue* out)
{
    DsValue_SetReal(out, 0);
    const int i = ExtremeIndex(1);
    if (i < 0) return;
    VMValue_Free(out);
    VMValue_Copy(out, &m_values[i]);
    RemoveEntry(i);
}

void CDS_Priority::Clear()
{
    DsFreeBlock(m_values, m_valueCapacity);
    DsFreeBlock(m_priorities, m_priorityCapacity);
    m_values = m_priorities = nullptr;
    m_valueCapacity = m_priorityCapacity = 0;
    m_count = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source)
{
    // Clear would otherwise release the very blocks to be copied.
    if (source == this) return;
    Clear();
    m_values = DsCopyBlock(source->m_values, source->m_valueCapacity);
    m_valueCapacity = source->m_valueCapacity;
    m_priorities = DsCopyBlock(source->m_priorities, source->m_priorityCapacity);
    m_priorityCapacity = source->m_priorityCapacity;
    m_count = source->m_count;
}

int DsPriority_Create()
{
    return DsPriorityTable.Add(new CDS_Priority());
}

CDS_Priority** DsPriority_GetTable(int* count)
{
    return DsPriorityTable.Data(count);
}
