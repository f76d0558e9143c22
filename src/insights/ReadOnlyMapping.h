#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace kavu {

// A file mapped read-only, unmapped when the last reader holding it goes
// (kept in a shared pointer by what reads the bytes in place).
struct ReadOnlyMapping {
    void* address = MAP_FAILED;
    size_t size = 0;
    ReadOnlyMapping() = default;
    ReadOnlyMapping(const ReadOnlyMapping&) = delete;
    ReadOnlyMapping& operator=(const ReadOnlyMapping&) = delete;
    ~ReadOnlyMapping()
    {
        if (address != MAP_FAILED)
            ::munmap(address, size);
    }
};

// Gives `advice` (madvise) for the whole pages around `bytes` of a mapping:
// the pages they share with their neighbours included.
inline void advisePages(QByteArrayView bytes, int advice)
{
    static const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = uintptr_t(bytes.data()) / page * page;
    const uintptr_t end = (uintptr_t(bytes.data() + bytes.size()) + page - 1) / page * page;
    ::madvise(reinterpret_cast<void*>(first), size_t(end - first), advice);
}

} // namespace kavu
