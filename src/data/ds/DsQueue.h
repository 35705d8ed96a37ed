#pragma once

// ds_queue: a first-in-first-out sequence of values in one block; live values sit in
// slots head to tail - 1, and the block is compacted once the head passes the middle.

#include "data/ds/DsCommon.h"

#include <string>

class CDS_Queue
{
  public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const VMValue* value);
    // The value at the head (valid until the next change of the queue), or none.
    VMValue* Dequeue();
    VMValue* Head() const;
    VMValue* Tail() const;
    int Size() const { return m_tail - m_head; }
    bool IsEmpty() const { return m_tail == m_head; }
    void Clear();
    void Copy(const CDS_Queue* source);

    void WriteText(std::string* out) const;
    bool ReadText(const char* text, bool legacy);

    int HeadIndex() const { return m_head; }
    int TailIndex() const { return m_tail; }
    int Capacity() const { return m_capacity; }
    VMValue* Values() const { return m_values; }

  private:
    void ReleaseAll();

    int m_tail = 0;
    int m_head = 0;
    int m_capacity = 0;
    VMValue* m_values = nullptr;
};

extern DsIndexTable<CDS_Queue> DsQueueTable;

int DsQueue_Create();
CDS_Queue** DsQueue_GetTable(int* count);

// Internal queue routines for the purchase and online-service code; each goes through
// the queue built-ins, so ids are checked and reported as for scripts.
int CreateDsQueue();
void EnqueueDsValues(int queueId, int count, ...); // count pairs of (double, const char* or null)
void DequeueDsValue(int queueId, VMValue* out);
int GetDsQueueSize(int queueId);
void ClearDsQueue(int queueId);
