#pragma once

// ds_list: a growable array of values. It may hold marked references to nested lists
// and maps, which it destroys when it is cleared or destroyed.

#include "data/ds/DsCommon.h"

#include <string>

class CDS_List
{
  public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const VMValue* value);
    void Insert(int position, const VMValue* value);
    void Set(int position, const VMValue* value, VMValue* oldOut = nullptr);
    void Replace(int position, const VMValue* value);
    void Delete(int position);
    int FindIndex(const VMValue* value) const;
    VMValue* GetItem(int position) const;
    void Sort(bool ascending);
    void Shuffle();
    void Clear();
    void Copy(const CDS_List* source);
    int Size() const { return m_count; }
    int Capacity() const { return m_capacity; }
    bool IsBusy() const { return m_busy; }

    void WriteText(std::string* out) const;
    bool ReadText(const char* text, bool legacy);

  private:
    // Grows the block by `extra` zeroed slots.
    void Grow(int extra);

    int m_count = 0;
    int m_capacity = 0;
    VMValue* m_values = nullptr;
    bool m_busy = false; // clearing: nested references to this list are passed over
};

extern DsIndexTable<CDS_List> DsListTable;

int DsList_AllocIndex();
int DsList_Create();
CDS_List* DsList_Get(int id);
// Deletes the list of an id and empties its slot; false for an id out of range.
bool DsList_DestroyId(int id);
