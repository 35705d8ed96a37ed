#include "data/ds/DsQueue.h"

#include <cstring>

DsIndexTable<CDS_Queue> DsQueueTable;

CDS_Queue::~CDS_Queue()
{
    DsFreeBlock(m_values, m_capacity);
}

void CDS_Queue::Enqueue(const VMValue* value)
{
    if (m_tail >= m_capacity)
    {
        m_values = DsGrowBlock(m_values, m_capacity, m_tail + 16);
        m_capacity = m_tail + 16;
    }
    DsStore(&m_values[m_tail], value);
    ++m_tail;
}

VMValue* CDS_Queue::Dequeue()
{
    if (m_head == m_tail) return nullptr;
    VMValue* answer = &m_values[m_head++];
    if (m_head > 16 && m_head > m_tail / 2)
    {
        // Move the live values to the front. Ownership moves with them: each target slot
        // (an already dequeued value) is released first and each source slot is left
        // empty, so no text or array is held by two slots. Targets lie below the head,
        // so they never overlap a live source, and the answered slot (head - 1) lies at
        // or beyond the new tail, so it survives for the caller.
        const int live = m_tail - m_head;
        for (int i = 0; i < live; ++i)
        {
            VMValue_Free(&m_values[i]);
            m_values[i] = m_values[m_head + i];
            memset(static_cast<void*>(&m_values[m_head + i]), 0, sizeof(VMValue));
        }
        m_tail = live;
        m_head = 0;
    }
    return answer;
}

VMValue* CDS_Queue::Head() const
{
    return m_head != m_tail ? &m_values[m_head] : nullptr;
}

VMValue* CDS_Queue::Tail() const
{
    return m_head != m_tail ? &m_values[m_tail - 1] : nullptr;
}

void CDS_Queue::ReleaseAll()
{
    DsFreeBlock(m_values, m_capacity);
    m_values = nullptr;
    m_capacity = 0;
    m_head = m_tail = 0;
}

void CDS_Queue::Clear()
{
    ReleaseAll();
}

void CDS_Queue::Copy(const CDS_Queue* source)
{
    if (source == this) return;
    ReleaseAll();
    m_values = DsCopyBlock(source->m_values, source->m_capacity);
    m_capacity = source->m_capacity;
    m_head = source->m_head;
    m_tail = source->m_tail;
}

int DsQueue_Create()
{
    return DsQueueTable.Add(new CDS_Queue());
}

CDS_Queue** DsQueue_GetTable(int* count)
{
    return DsQueueTable.Data(count);
}
