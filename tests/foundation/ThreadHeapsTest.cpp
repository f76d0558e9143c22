#include "foundation/ThreadHeaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace kavu;

namespace {

// The line of /proc/self/smaps that maps `p`, with its flags.
struct Mapping {
    std::uintptr_t start = 0, end = 0;
    std::string permissions, flags;
};

// Unused where the allocator under test is not glibc's.
[[maybe_unused]] Mapping mappingOf(const void* p)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    Mapping current;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> start >> dash >> end && dash == '-') {
            if (inside)
                return current;
            fields >> current.permissions;
            current.start = start;
            current.end = end;
            inside = at >= start && at < end;
        } else if (inside && line.starts_with("VmFlags:")) {
            current.flags = line;
        }
    }
    return inside ? current : Mapping{};
}

// Runs `work` on a thread of its own, as the store's decoding workers do.
template <class F>
void onWorker(F&& work)
{
    std::thread worker(std::forward<F>(work));
    worker.join();
}

} // namespace

// The behaviour of glibc's own allocator; AddressSanitizer brings another.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)

TEST(BulkAllocation, AWorkersHeapIsAdvisedForHugePages)
{
    const BulkAllocation bulk;
    Mapping mapping;
    onWorker([&] {
        BulkAllocation::adviseHugePages();
        void* block = std::malloc(4096);
        mapping = mappingOf(block);
        std::free(block);
    });
    ASSERT_NE(mapping.end, 0u);
    // "hg": madvise(MADV_HUGEPAGE) holds on the mapping.
    EXPECT_NE(mapping.flags.find(" hg"), std::string::npos) << mapping.flags;
}

TEST(BulkAllocation, ANewThreadHeapIsMadeWritableWhole)
{
    // More than one heap's worth in small blocks, so the worker surely starts
    // a new heap while the pad holds; without it, that heap's writable part
    // is only what has been used so far.
    const BulkAllocation bulk;
    Mapping mapping;
    onWorker([&] {
        std::vector<void*> blocks;
        constexpr size_t block = 1024;
        for (size_t total = 0; total < (std::size_t(72) << 20); total += block)
            blocks.push_back(std::malloc(block));
        mapping = mappingOf(blocks.back());
        for (void* b : blocks)
            std::free(b);
    });
    ASSERT_EQ(mapping.permissions.substr(0, 2), "rw");
    EXPECT_GE(mapping.end - mapping.start, std::uintptr_t(64) << 20);
}

#endif
