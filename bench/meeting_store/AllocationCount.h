#pragma once

#include <cstdint>

namespace kavu::bench {

// Counts the calls that allocate through malloc and its kin (operator new
// included) while switched on, from every thread. Off, the count costs one
// relaxed load per call.
struct Allocations {
    std::uint64_t calls = 0;
    std::uint64_t bytes = 0;
};

void countAllocations(bool on);
Allocations allocationsCounted();

} // namespace kavu::bench
