// Replaces malloc and its kin for the whole program with glibc's own, plus
// a count: glibc lets a program replace them, and its __libc_ entry points
// are the allocator itself, so what is counted is what the program would
// have done anyway.
#include "AllocationCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<std::uint64_t> calls{0};
std::atomic<std::uint64_t> bytes{0};

inline void note(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) {
        calls.fetch_add(1, std::memory_order_relaxed);
        bytes.fetch_add(size, std::memory_order_relaxed);
    }
}

} // namespace

namespace kavu::bench {

void countAllocations(bool on)
{
    if (on) {
        calls = 0;
        bytes = 0;
    }
    counting = on;
}

Allocations allocationsCounted()
{
    return {calls.load(), bytes.load()};
}

} // namespace kavu::bench

extern "C" {

void* malloc(std::size_t size)
{
    note(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    note(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    note(size);
    return __libc_realloc(pointer, size);
}

void free(void* pointer)
{
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    note(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    note(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    note(size);
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer && size != 0)
        return ENOMEM;
    *out = pointer;
    return 0;
}

void* valloc(std::size_t size)
{
    note(size);
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size)
{
    note(size);
    return __libc_pvalloc(size);
}

} // extern "C"
