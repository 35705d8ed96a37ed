// Hash table from integer keys to pointers: a power-of-two number of buckets, each a
// doubly linked chain in insertion order. Keys may repeat; lookups find the first.
#pragma once

#include "base/MemoryManager.h"

#include <cstdint>
#include <type_traits>

// What Delete and Clear do with the values they drop.
enum HashDisposeMode
{
    HASH_KEEP_VALUE = 0,
    HASH_DELETE_VALUE = 1, // deleted as an object
    HASH_FREE_VALUE = 2,   // freed as a tracked block
};

template <typename T> class HashIterator;

template <typename T> class Hash
{
  public:
    struct Node
    {
        Node* previous;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket
    {
        Node* head;
        Node* tail;
    };

    // bucketCount must be a power of two.
    explicit Hash(int bucketCount)
        : m_pBuckets(static_cast<Bucket*>(MEM_ALLOC(sizeof(Bucket) * static_cast<size_t>(bucketCount)))),
          m_Mask(bucketCount - 1)
    {
    }
    // Frees the nodes and the buckets; values are left to their owners.
    ~Hash()
    {
        Clear(HASH_KEEP_VALUE);
        MEM_FREE(m_pBuckets);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    void Insert(int32_t key, T* value)
    {
        auto* node = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
        node->key = key;
        node->value = value;
        Bucket& bucket = m_pBuckets[key & m_Mask];
        node->previous = bucket.tail;
        if (bucket.tail != nullptr)
            bucket.tail->next = node;
        else
            bucket.head = node;
        bucket.tail = node;
        ++m_Count;
    }

    T* Find(int32_t key) const
    {
        for (Node* node = m_pBuckets[key & m_Mask].head; node != nullptr; node = node->next)
        {
            if (node->key == key) return node->value;
        }
        return nullptr;
    }

    // Unlinks the first node with the key and disposes of its value; false when none.
    bool Delete(int32_t key, int mode)
    {
        Bucket& bucket = m_pBuckets[key & m_Mask];
        for (Node* node = bucket.head; node != nullptr; node = node->next)
        {
            if (node->key != key) continue;
            if (node->previous != nullptr)
                node->previous->next = node->next;
            else
                bucket.head = node->next;
            if (node->next != nullptr)
                node->next->previous = node->previous;
            else
                bucket.tail = node->previous;
            Dispose(node->value, mode);
            MEM_FREE(node);
            --m_Count;
            return true;
        }
        return false;
    }

    // Empties every bucket, from the last down to the first.
    void Clear(int mode)
    {
        if (m_pBuckets == nullptr) return;
        for (int32_t i = m_Mask; i >= 0; --i)
        {
            Node* node = m_pBuckets[i].head;
            m_pBuckets[i] = {nullptr, nullptr};
            while (node != nullptr)
            {
                Node* next = node->next;
                Dispose(node->value, mode);
                MEM_FREE(node);
                --m_Count;
                node = next;
            }
        }
    }

    int Count() const { return m_Count; }
    int BucketCount() const { return m_Mask + 1; }

  private:
    friend class HashIterator<T>;

    static void Dispose(T* value, int mode)
    {
        if (mode == HASH_DELETE_VALUE)
        {
            if constexpr (!std::is_void_v<T>) delete value;
        }
        else if (mode == HASH_FREE_VALUE)
        {
            MEM_FREE(value);
        }
    }

    Bucket* m_pBuckets;
    int32_t m_Mask;
    int m_Count = 0;
};

// Walks the entries bucket by bucket (key & mask), each chain in insertion order.
// At the end the bucket index is -1, the node null and the value null.
template <typename T> class HashIterator
{
  public:
    explicit HashIterator(const Hash<T>* hash) : m_pHash(hash) {}

    T* First()
    {
        m_Bucket = -1;
        m_pNode = nullptr;
        return Advance(0);
    }

    T* Next()
    {
        if (m_pNode == nullptr) return nullptr;
        if (m_pNode->next != nullptr)
        {
            m_pNode = m_pNode->next;
            return m_pNode->value;
        }
        return Advance(m_Bucket + 1);
    }

    int32_t Key() const { return m_pNode != nullptr ? m_pNode->key : 0; }
    T* Value() const { return m_pNode != nullptr ? m_pNode->value : nullptr; }
    int BucketIndex() const { return m_Bucket; }
    bool AtEnd() const { return m_pNode == nullptr; }

  private:
    T* Advance(int32_t from)
    {
        for (int32_t i = from; i <= m_pHash->m_Mask; ++i)
        {
            if (m_pHash->m_pBuckets[i].head != nullptr)
            {
                m_Bucket = i;
                m_pNode = m_pHash->m_pBuckets[i].head;
                return m_pNode->value;
            }
        }
        m_Bucket = -1;
        m_pNode = nullptr;
        return nullptr;
    }

    const Hash<T>* m_pHash;
    int32_t m_Bucket = -1;
    typename Hash<T>::Node* m_pNode = nullptr;
};
