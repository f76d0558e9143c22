#include "ThreadHeaps.h"

#include <mutex>

// Under AddressSanitizer the allocator is its own, not glibc's.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define KAVU_GLIBC_HEAPS 1
#endif

#if KAVU_GLIBC_HEAPS
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>
#endif

namespace kavu {

#if KAVU_GLIBC_HEAPS
namespace {

// glibc keeps each thread heap in a mapping of its own, 64 MiB long and
// aligned to its length, on 64-bit systems.
constexpr std::uintptr_t kHeapSize = std::uintptr_t(64) << 20;
// A pad of a whole heap has a new heap made writable in one step.
constexpr int kWholeHeapPad = int(kHeapSize);
// glibc's documented default.
constexpr int kDefaultPad = 128 * 1024;

std::mutex holdersLock;
int holders = 0;

// True when every page of the range is mapped, as a thread heap's are; the
// main heap, grown with brk, usually leaves holes in such a range.
bool wholeRangeMapped(std::uintptr_t base)
{
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return false;
    thread_local std::vector<unsigned char> residency;
    residency.resize(size_t(kHeapSize / std::uintptr_t(page)));
    return mincore(reinterpret_cast<void*>(base), kHeapSize, residency.data()) == 0;
}

} // namespace
#endif

BulkAllocation::BulkAllocation()
{
#if KAVU_GLIBC_HEAPS
    const std::lock_guard lock(holdersLock);
    if (holders++ == 0)
        mallopt(M_TOP_PAD, kWholeHeapPad);
#endif
}

BulkAllocation::~BulkAllocation()
{
#if KAVU_GLIBC_HEAPS
    // Back to the default, so memory freed later goes back to the system as
    // before.
    const std::lock_guard lock(holdersLock);
    if (--holders == 0)
        mallopt(M_TOP_PAD, kDefaultPad);
#endif
}

void BulkAllocation::adviseHugePages()
{
#if KAVU_GLIBC_HEAPS
    thread_local std::uintptr_t advised = 0;
    // Where this thread's next small allocation comes from.
    void* probe = std::malloc(1);
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    const std::uintptr_t base = at & ~(kHeapSize - 1);
    if (at == 0 || base == advised)
        return;
    advised = base;
    if (wholeRangeMapped(base))
        madvise(reinterpret_cast<void*>(base), kHeapSize, MADV_HUGEPAGE);
#endif
}

void releaseFreedMemory()
{
#if KAVU_GLIBC_HEAPS
    malloc_trim(0);
#endif
}

} // namespace kavu
