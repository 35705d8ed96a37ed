// The table of one kind of named resource: slots by index, each empty or holding an
// owned item and an optional name, with the names hashed so that a find costs one
// chain walk instead of a comparison per resource (packages name thousands of
// scripts, and the compiler asks for names at every identifier).
//
// Indices are the resource ids scripts hold, so they never move: deleting empties
// the slot in place, and a later add goes past the end. Names are matched byte for
// byte (case matters); an empty slot or a slot without a name is never found; an
// empty text is a name like any other. Among equal names the first in the kind's
// iteration order wins (Order::Before; index order unless the kind walks its table
// otherwise).
//
// The table owns its items (deleted on replace, delete and clear) and keeps its own
// copy of every name: a name pointer stays valid until that slot is renamed,
// replaced with a new name, deleted or cleared, however many slots are added.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

struct ResourceIndexOrder
{
    static bool Before(int a, int b) { return a < b; }
};

template <typename T, typename Order = ResourceIndexOrder> class CResourceTable
{
  public:
    CResourceTable() = default;
    ~CResourceTable() { Clear(); }
    CResourceTable(const CResourceTable&) = delete;
    CResourceTable& operator=(const CResourceTable&) = delete;

    int Count() const { return static_cast<int>(m_Slots.size()); }
    bool InRange(int index) const { return index >= 0 && index < Count(); }
    bool Exists(int index) const { return Get(index) != nullptr; }
    // Null out of range and for an empty slot.
    T* Get(int index) const { return InRange(index) ? m_Slots[static_cast<size_t>(index)].item : nullptr; }
    // Null out of range, for an empty slot and for a resource without a name.
    const char* Name(int index) const
    {
        return InRange(index) ? m_Slots[static_cast<size_t>(index)].name : nullptr;
    }

    // The index of the first resource named exactly name; -1 for none and for null.
    int Find(const char* name) const
    {
        if (name == nullptr || m_Buckets.empty()) return -1;
        const uint32_t hash = HashName(name);
        int found = -1;
        for (int32_t i = m_Buckets[hash & Mask()]; i >= 0; i = m_Slots[static_cast<size_t>(i)].next)
        {
            const Slot& s = m_Slots[static_cast<size_t>(i)];
            if (s.hash == hash && std::strcmp(s.name, name) == 0 && (found < 0 || Order::Before(i, found)))
                found = i;
        }
        return found;
    }

    // Empties the table, then makes count empty slots (a loader fills them with Set).
    void Reset(int count)
    {
        Clear();
        m_Slots.resize(count > 0 ? static_cast<size_t>(count) : 0);
    }

    // Puts item (owned from now on) and a copy of name (null: none) at index, growing
    // the table with empty slots when index is past the end. What the slot held is
    // deleted. False for a negative index (the item is then deleted too).
    bool Set(int index, T* item, const char* name)
    {
        if (index < 0)
        {
            delete item;
            return false;
        }
        if (index >= Count()) m_Slots.resize(static_cast<size_t>(index) + 1);
        Empty(index);
        Slot& s = m_Slots[static_cast<size_t>(index)];
        s.item = item;
        if (item != nullptr) Link(index, name);
        return true;
    }

    // Appends a slot; the new index.
    int Add(T* item, const char* name)
    {
        const int index = Count();
        Set(index, item, name);
        return index;
    }

    // Puts item in place of a filled slot's item (deleted), keeping the name. False
    // when the slot is empty or out of range (item is then deleted).
    bool Replace(int index, T* item)
    {
        if (!Exists(index) || item == nullptr)
        {
            delete item;
            return false;
        }
        Slot& s = m_Slots[static_cast<size_t>(index)];
        T* old = s.item;
        s.item = item;
        delete old;
        return true;
    }

    // Gives a filled slot a new name (a copy; null: none). False when the slot is empty.
    bool Rename(int index, const char* name)
    {
        if (!Exists(index)) return false;
        Unlink(index);
        Link(index, name);
        return true;
    }

    // Empties the slot and hands its item to the caller; the index stays taken.
    T* Release(int index)
    {
        if (!InRange(index)) return nullptr;
        Slot& s = m_Slots[static_cast<size_t>(index)];
        T* item = s.item;
        Unlink(index);
        s.item = nullptr;
        return item;
    }

    // Deletes the item and its name; the index stays taken. False when already empty.
    bool Delete(int index)
    {
        T* item = Release(index);
        delete item;
        return item != nullptr;
    }

    // Undoes the last append: deletes the last slot's item and gives its index back. False
    // when the table is empty.
    bool RemoveLast()
    {
        if (m_Slots.empty()) return false;
        Empty(Count() - 1);
        m_Slots.pop_back();
        return true;
    }

    // Deletes every item and releases the storage. The table is empty before the
    // first item goes, so a destructor that looks resources up finds none.
    void Clear()
    {
        std::vector<Slot> slots;
        slots.swap(m_Slots);
        std::vector<int32_t>().swap(m_Buckets);
        m_Named = 0;
        for (Slot& s : slots)
        {
            delete s.item;
            std::free(s.name);
        }
    }

  private:
    struct Slot
    {
        T* item = nullptr;
        char* name = nullptr; // owned copy; set only while item is
        uint32_t hash = 0;
        int32_t next = -1; // next slot in the same bucket
    };

    // FNV-1a: names are short, and this spreads the common prefixes (scr_, obj_) well.
    static uint32_t HashName(const char* name)
    {
        uint32_t h = 2166136261u;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
            h = (h ^ *p) * 16777619u;
        return h;
    }

    uint32_t Mask() const { return static_cast<uint32_t>(m_Buckets.size()) - 1; }

    // The slot is empty before its item goes (see Clear).
    void Empty(int index) { delete Release(index); }

    void Link(int index, const char* name)
    {
        if (name == nullptr) return;
        Slot& s = m_Slots[static_cast<size_t>(index)];
        const size_t length = std::strlen(name) + 1;
        s.name = static_cast<char*>(std::malloc(length));
        if (s.name == nullptr) return; // out of memory: the resource stays, without a name
        std::memcpy(s.name, name, length);
        s.hash = HashName(name);
        ++m_Named;
        if (static_cast<size_t>(m_Named) > m_Buckets.size())
            Rehash(m_Buckets.empty() ? 64 : m_Buckets.size() * 2);
        else
            Push(index);
    }

    void Unlink(int index)
    {
        Slot& s = m_Slots[static_cast<size_t>(index)];
        if (s.name == nullptr) return;
        int32_t* link = &m_Buckets[s.hash & Mask()];
        while (*link != index)
            link = &m_Slots[static_cast<size_t>(*link)].next;
        *link = s.next;
        s.next = -1;
        std::free(s.name);
        s.name = nullptr;
        --m_Named;
    }

    void Push(int index)
    {
        Slot& s = m_Slots[static_cast<size_t>(index)];
        int32_t& head = m_Buckets[s.hash & Mask()];
        s.next = head;
        head = index;
    }

    // Every chain rebuilt for a new power-of-two bucket count.
    void Rehash(size_t buckets)
    {
        m_Buckets.assign(buckets, -1);
        for (int i = 0; i < Count(); ++i)
            if (m_Slots[static_cast<size_t>(i)].name != nullptr) Push(i);
    }

    std::vector<Slot> m_Slots;
    std::vector<int32_t> m_Buckets; // first slot of each chain, -1 when empty
    int m_Named = 0;
};
