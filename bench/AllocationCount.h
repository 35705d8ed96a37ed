// Counts every heap allocation of a benchmark process (the runner's, the C++ library's and the
// driver's alike) by standing in for malloc and friends. Include it in exactly one source of a
// benchmark executable.
#pragma once

#include <atomic>
#include <cstddef>

extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void __libc_free(void*);
}

inline std::atomic<long long> Allocations{0};

// Every allocation of the child, the runner's, the C++ library's and the driver's alike.
extern "C" void* malloc(size_t n)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
extern "C" void free(void* p)
{
    __libc_free(p);
}
