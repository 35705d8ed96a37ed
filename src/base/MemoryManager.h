// Tracked heap: every block carries a 16-byte guard header and is counted, so the
// runner can report its usage and tell its own blocks from foreign ones.
//
// Every heap block comes from `MemoryManager` (`src/base/MemoryManager.h`): a 16-byte header
// with two guard words before the user bytes, running totals of bytes and blocks (64-bit
// atomics). Blocks never shrink and grow zero-filled. Exhaustion shows "Out of Memory!" and ends
// the process with -1. A size above 4 GiB keeps its high half in the header's last word.
#pragma once

#include <cstddef>
#include <cstdint>

// The 16 bytes placed just before every pointer handed out. The size is split over the
// first and the last word so that blocks above 4 GiB keep their exact size; for every
// smaller block the last word is 0.
struct MemoryBlockHeader
{
    uint32_t size;     // low 32 bits of the user size
    uint32_t guard1;   // MEMORY_GUARD_1
    uint32_t guard2;   // MEMORY_GUARD_2
    uint32_t sizeHigh; // high 32 bits of the user size
};
static_assert(sizeof(MemoryBlockHeader) == 16);

constexpr uint32_t MEMORY_GUARD_1 = 0xDEADC0DEu;
constexpr uint32_t MEMORY_GUARD_2 = 0xBAADB00Bu;

namespace MemoryManager
{
// A tracked block of size bytes, zero-filled when zero is set; size 0 gives null.
// Never returns null for lack of memory: exhaustion ends the process (exit code -1).
// file and line name the requesting source place; nothing stores them.
void* Alloc(size_t size, const char* file, int line, bool zero);

// null is ignored; a tracked block is released; any other pointer goes to the C heap.
void Free(void* p);

// A block of at least size bytes holding p's bytes. Blocks never shrink: when p is
// already big enough it is returned. A grown block's new bytes are zero. null p
// allocates. A p that is not a tracked block is a programming error: the process aborts.
void* ReAlloc(void* p, size_t size, const char* file, int line);

// p = ReAlloc(p, size); every growable table grows through it.
template <typename T> inline void Resize(T*& p, size_t size, const char* file, int line)
{
    p = static_cast<T*>(ReAlloc(p, size, file, line));
}

// The user size of a tracked block (as asked at allocation or growth); 0 for null.
size_t GetSize(const void* p);

// True when p is a tracked block (its guard words sit just before it).
bool IsAllocated(const void* p);

// A tracked copy of a NUL-terminated text; null gives null.
char* StrDup(const char* text, const char* file, int line);

// Running totals over all threads.
int64_t BytesInUse();
int64_t BlocksInUse();

// Prints the bytes in use to the DebugConsole (once when a game starts).
void DumpUsage();

// Shows "Out of Memory!" and ends the process with exit code -1.
[[noreturn]] void OutOfMemory();
} // namespace MemoryManager

#define MEM_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEM_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__)
#define MEM_RESIZE(p, size) MemoryManager::Resize((p), (size), __FILE__, __LINE__)
#define MEM_STRDUP(text) MemoryManager::StrDup((text), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager::Free(p)
