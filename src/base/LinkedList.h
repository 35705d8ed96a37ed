// Doubly linked list of pointers; nodes come from the tracked memory manager, values
// belong to the caller.
#pragma once

#include "base/MemoryManager.h"

template <typename T> class SLinkedList
{
  public:
    struct Node
    {
        Node* next;
        Node* previous;
        T* value;
    };

    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    // Appends after the last node.
    void Add(T* value)
    {
        auto* node = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
        node->value = value;
        node->previous = m_pLast;
        if (m_pLast != nullptr)
            m_pLast->next = node;
        else
            m_pFirst = node;
        m_pLast = node;
        ++m_Count;
    }

    // Unlinks the first node holding value; false when none does.
    bool Remove(T* value)
    {
        for (Node* node = m_pFirst; node != nullptr; node = node->next)
        {
            if (node->value != value) continue;
            if (node->previous != nullptr)
                node->previous->next = node->next;
            else
                m_pFirst = node->next;
            if (node->next != nullptr)
                node->next->previous = node->previous;
            else
                m_pLast = node->previous;
            MEM_FREE(node);
            --m_Count;
            return true;
        }
        return false;
    }

    // Frees every node; the values are left alone.
    void Clear()
    {
        Node* node = m_pFirst;
        while (node != nullptr)
        {
            Node* next = node->next;
            MEM_FREE(node);
            node = next;
        }
        m_pFirst = m_pLast = nullptr;
        m_Count = 0;
    }

    Node* First() const { return m_pFirst; }
    Node* Last() const { return m_pLast; }
    int Count() const { return m_Count; }

  private:
    Node* m_pFirst = nullptr;
    Node* m_pLast = nullptr;
    int m_Count = 0;
};
