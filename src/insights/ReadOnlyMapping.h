#pragma once

#include <cstddef>

#include <sys/mman.h>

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

} // namespace kavu
