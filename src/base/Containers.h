// Growable tables. Storage comes from the tracked memory manager and grows by exactly
// the length asked for (callers choose the steps); a smaller length keeps the block.
#pragma once

#include "base/MemoryManager.h"

#include <type_traits>

namespace ContainerDetail
{
// The common part of the four array kinds; Dispose(element) runs on every element when
// the length becomes 0.
template <typename E, typename Dispose> class cARRAY_BASE
{
  public:
    constexpr cARRAY_BASE() = default;
    ~cARRAY_BASE() { SetLength(0); }
    cARRAY_BASE(const cARRAY_BASE&) = delete;
    cARRAY_BASE& operator=(const cARRAY_BASE&) = delete;

    // Growth keeps the elements and zero-fills the new slots; a smaller n only lowers
    // the length; 0 disposes of every element and frees the storage.
    void SetLength(int n)
    {
        if (n < 0) n = 0;
        if (n == length) return;
        if (n != 0)
        {
            MEM_RESIZE(items, sizeof(E) * static_cast<size_t>(n));
            length = n;
            return;
        }
        if (items != nullptr)
        {
            for (int i = 0; i < length; ++i)
                Dispose()(items[i]);
            MEM_FREE(items);
        }
        items = nullptr;
        length = 0;
    }

    int GetLength() const { return length; }
    E& operator[](int i) { return items[i]; }
    const E& operator[](int i) const { return items[i]; }

    int length = 0;
    E* items = nullptr;
};

struct DropElement
{
    template <typename E> void operator()(E&) const {}
};

struct DeleteObject
{
    template <typename T> void operator()(T*& object) const
    {
        delete object;
        object = nullptr;
    }
};

struct FreeTrackedBlock
{
    template <typename T> void operator()(T*& block) const
    {
        // Only blocks of the manager are freed: slots may hold foreign pointers.
        if (MemoryManager::IsAllocated(block)) MEM_FREE(block);
        block = nullptr;
    }
};
} // namespace ContainerDetail

// Plain records copied by value.
template <typename T>
class cARRAY_STRUCTURE : public ContainerDetail::cARRAY_BASE<T, ContainerDetail::DropElement>
{
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as raw bytes");
};

// Owned objects: deleted when the array is emptied.
template <typename T>
class cARRAY_CLASS : public ContainerDetail::cARRAY_BASE<T*, ContainerDetail::DeleteObject>
{
};

// Objects owned elsewhere: only dropped.
template <typename T>
class cARRAY_CLASS_NO_DELETE : public ContainerDetail::cARRAY_BASE<T*, ContainerDetail::DropElement>
{
};

// Tracked blocks: freed when the array is emptied.
template <typename T = void>
class cARRAY_MEMORY : public ContainerDetail::cARRAY_BASE<T*, ContainerDetail::FreeTrackedBlock>
{
};

// A set of pointers kept in insertion order, each at most once.
template <typename T> class List
{
  public:
    static constexpr int INITIAL_CAPACITY = 32;

    List() : items(static_cast<T**>(MEM_ALLOC(sizeof(T*) * INITIAL_CAPACITY))), capacity(INITIAL_CAPACITY) {}
    ~List() { Free(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // The position of p: its old one when present, else the new last. A full list
    // doubles before the search, even when p turns out to be present.
    int Add(T* p)
    {
        if (count == capacity)
        {
            capacity = capacity > 0 ? capacity * 2 : INITIAL_CAPACITY;
            MEM_RESIZE(items, sizeof(T*) * static_cast<size_t>(capacity));
        }
        for (int i = 0; i < count; ++i)
        {
            if (items[i] == p) return i;
        }
        items[count] = p;
        return count++;
    }

    // Empties the list and keeps the block.
    void Clear() { count = 0; }
    // Releases the block: capacity and count 0.
    void Free()
    {
        MEM_FREE(items);
        items = nullptr;
        capacity = 0;
        count = 0;
    }

    int Count() const { return count; }
    T* operator[](int i) const { return items[i]; }

    T** items = nullptr;
    int capacity = 0;
    int count = 0;
};
