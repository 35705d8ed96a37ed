#pragma once

// ds_stack: a last-in-first-out sequence of values.

#include "data/ds/DsCommon.h"

#include <string>

class CDS_Stack
{
  public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const VMValue* value);
    // The top value (the slot stays until a later push overwrites it), or none.
    VMValue* Pop();
    VMValue* Top() const;
    bool IsEmpty() const { return m_count == 0; }
    int Size() const { return m_count; }
    void Clear();
    void Copy(const CDS_Stack* source);

    void WriteText(std::string* out) const;
    bool ReadText(const char* text, bool legacy);

    // The slots, bottom first, for the debugger's views and edits.
    VMValue* Values() const { return m_values; }

  private:
    void ReleaseAll();

    int m_count = 0;
    int m_capacity = 0;
    VMValue* m_values = nullptr;
};

extern DsIndexTable<CDS_Stack> DsStackTable;

int DsStack_Create();
CDS_Stack** DsStack_GetTable(int* count);
