/*
 * Keeps a stack in one block that grows by 16 slots when full, with the count marking the top.
 */
#include "data/ds/DsStack.h"

DsIndexTable<CDS_Stack> DsStackTable;

CDS_Stack::~CDS_Stack()
{
    DsFreeBlock(m_values, m_capacity);
}

void CDS_Stack::Push(const VMValue* value)
{
    if (m_count >= m_capacity)
    {
        m_values = DsGrowBlock(m_values, m_capacity, m_count + 16);
        m_capacity = m_count + 16;
    }
    DsStore(&m_values[m_count], value);
    ++m_count;
}

// Lowers the count without releasing the value, so the returned pointer stays usable until a later
// change to the stack.
VMValue* CDS_Stack::Pop()
{
    if (m_count == 0) return nullptr;
    return &m_values[--m_count];
}

VMValue* CDS_Stack::Top() const
{
    return m_count > 0 ? &m_values[m_count - 1] : nullptr;
}

// Releases the full capacity rather than the count, because popped slots can still hold payloads.
void CDS_Stack::ReleaseAll()
{
    DsFreeBlock(m_values, m_capacity);
    m_values = nullptr;
    m_capacity = 0;
    m_count = 0;
}

void CDS_Stack::Clear()
{
    ReleaseAll();
}

void CDS_Stack::Copy(const CDS_Stack* source)
{
    if (source == this) return;
    ReleaseAll();
    m_values = DsCopyBlock(source->m_values, source->m_capacity);
    m_capacity = source->m_capacity;
    m_count = source->m_count;
}

int DsStack_Create()
{
    return DsStackTable.Add(new CDS_Stack());
}

CDS_Stack** DsStack_GetTable(int* count)
{
    return DsStackTable.Data(count);
}
