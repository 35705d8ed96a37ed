#pragma once

// ds_priority: values with priorities in two parallel unsorted arrays; minimum and
// maximum are found by a linear scan, ties going to the lowest index.

#include "data/ds/DsCommon.h"

#include <string>

class CDS_Priority
{
  public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const VMValue* value, const VMValue* priority);
    void ChangePriority(const VMValue* value, const VMValue* priority);
    VMValue* FindPriority(const VMValue* value) const;
    void DeleteValue(const VMValue* value);
    VMValue* FindMin() const;
    VMValue* FindMax() const;
    void DeleteMin(VMValue* out);
    void DeleteMax(VMValue* out);
    int Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    void Clear();
    void Copy(const CDS_Priority* source);

    void WriteText(std::string* out) const;
    bool ReadText(const char* text, bool legacy);

    VMValue* Values() const { return m_values; }
    VMValue* Priorities() const { return m_priorities; }

  private:
    int FindEntry(const VMValue* value) const;
    int ExtremeIndex(int better) const; // -1 for the minimum, 1 for the maximum
    void RemoveEntry(int index);        // the last entry moves into the hole

    int m_count = 0;
    int m_valueCapacity = 0;
    VMValue* m_values = nullptr;
    int m_priorityCapacity = 0;
    VMValue* m_priorities = nullptr;
};

extern DsIndexTable<CDS_Priority> DsPriorityTable;

int DsPriority_Create();
CDS_Priority** DsPriority_GetTable(int* count);
