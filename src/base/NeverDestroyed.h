// Static storage whose object is built once and never destroyed: for process-wide
// tables that must outlive every static destructor, or whose release is ordered
// explicitly (see runtime/ProcessTables.cpp) rather than left to static destruction.
#pragma once

#include <utility>

template <typename T> class NeverDestroyed
{
  public:
    template <typename... Args>
    constexpr explicit NeverDestroyed(Args&&... args) : m_Value(std::forward<Args>(args)...)
    {
    }
    ~NeverDestroyed() {}
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    constexpr T* Get() { return &m_Value; }
    T* operator->() { return &m_Value; }
    T& operator*() { return m_Value; }

  private:
    union
    {
        T m_Value;
    };
};
