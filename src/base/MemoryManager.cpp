#include "base/MemoryManager.h"

#include "base/Console.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <malloc.h>

namespace
{
std::atomic<int64_t> s_bytesInUse{0};
std::atomic<int64_t> s_blocksInUse{0};

MemoryBlockHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<MemoryBlockHeader*>(static_cast<char*>(const_cast<void*>(p)) -
                                                sizeof(MemoryBlockHeader));
}

size_t SizeOf(const MemoryBlockHeader* header)
{
    return static_cast<size_t>(header->size) | (static_cast<size_t>(header->sizeHigh) << 32);
}

// Reads the guard words in front of any pointer, including blocks of the C heap, whose
// own bookkeeping sits there: the sanitizer must not treat that read as an overflow.
__attribute__((no_sanitize_address)) bool HasGuards(const void* p)
{
    const MemoryBlockHeader* header = HeaderOf(p);
    return header->guard1 == MEMORY_GUARD_1 && header->guard2 == MEMORY_GUARD_2;
}

void NewHandler()
{
    MemoryManager::OutOfMemory();
}

// Installed before every other static table, so no table can be built without it.
// The heap keeps what a frame or a script run frees for the next one: the C heap would
// otherwise hand the free top of the heap back to the system after every large release
// (a script's array going out of scope) and take every page back, zeroed by the system,
// on the next run. It keeps up to 256 MiB free at its top, room for the arrays of a large
// game's frame. Blocks below 32 MiB come from the heap rather than from fresh mappings for
// the same reason.
struct OutOfMemoryHandlerInstaller
{
    OutOfMemoryHandlerInstaller()
    {
        std::set_new_handler(NewHandler);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
    }
};
__attribute__((init_priority(101))) OutOfMemoryHandlerInstaller s_outOfMemoryHandlerInstaller;
} // namespace

namespace MemoryManager
{
void* Alloc(size_t size, const char* /*file*/, int /*line*/, bool zero)
{
    if (size == 0) return nullptr;
    if (size > SIZE_MAX - sizeof(MemoryBlockHeader)) OutOfMemory();
    auto* header = static_cast<MemoryBlockHeader*>(std::malloc(size + sizeof(MemoryBlockHeader)));
    if (header == nullptr) OutOfMemory();
    header->size = static_cast<uint32_t>(size);
    header->guard1 = MEMORY_GUARD_1;
    header->guard2 = MEMORY_GUARD_2;
    header->sizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32);
    s_bytesInUse.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    s_blocksInUse.fetch_add(1, std::memory_order_relaxed);
    void* user = header + 1;
    if (zero) std::memset(user, 0, size);
    return user;
}

void Free(void* p)
{
    if (p == nullptr) return;
    if (!HasGuards(p))
    {
        std::free(p);
        return;
    }
    MemoryBlockHeader* header = HeaderOf(p);
    s_bytesInUse.fetch_sub(static_cast<int64_t>(SizeOf(header)), std::memory_order_relaxed);
    s_blocksInUse.fetch_sub(1, std::memory_order_relaxed);
    // A freed block must not pass for a tracked one if it is freed again.
    header->guard1 = 0;
    header->guard2 = 0;
    std::free(header);
}

void* ReAlloc(void* p, size_t size, const char* file, int line)
{
    if (p == nullptr) return Alloc(size, file, line, true);
    if (!HasGuards(p)) std::abort();
    MemoryBlockHeader* header = HeaderOf(p);
    size_t oldSize = SizeOf(header);
    if (oldSize >= size) return p;
    if (size > SIZE_MAX - sizeof(MemoryBlockHeader)) OutOfMemory();
    // The C heap grows the block in place when it can; the header moves with it.
    auto* moved = static_cast<MemoryBlockHeader*>(std::realloc(header, size + sizeof(MemoryBlockHeader)));
    if (moved == nullptr) OutOfMemory();
    moved->size = static_cast<uint32_t>(size);
    moved->sizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32);
    s_bytesInUse.fetch_add(static_cast<int64_t>(size - oldSize), std::memory_order_relaxed);
    auto* user = reinterpret_cast<char*>(moved + 1);
    // Only the new bytes need zeroing: the old ones moved with the block.
    std::memset(user + oldSize, 0, size - oldSize);
    return user;
}

size_t GetSize(const void* p)
{
    if (p == nullptr) return 0;
    return SizeOf(HeaderOf(p));
}

bool IsAllocated(const void* p)
{
    return p != nullptr && HasGuards(p);
}

char* StrDup(const char* text, const char* file, int line)
{
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(Alloc(length, file, line, false));
    std::memcpy(copy, text, length);
    return copy;
}

int64_t BytesInUse()
{
    return s_bytesInUse.load(std::memory_order_relaxed);
}

int64_t BlocksInUse()
{
    return s_blocksInUse.load(std::memory_order_relaxed);
}

void DumpUsage()
{
    long long bytes = BytesInUse();
    DebugConsole->Output("Total memory used = %lld(0x%08llx) bytes\n", bytes,
                         static_cast<unsigned long long>(bytes));
}

void OutOfMemory()
{
    ShowMessageBoxWithCaption("Out of Memory!", "Fatal Memory Error");
    std::fflush(stdout);
    std::_Exit(-1);
}
} // namespace MemoryManager
