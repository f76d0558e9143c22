#pragma once

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kavu {

// Calls `each(i)` for every i below `count`, on up to `threads` threads
// (0: one per core) counting the caller's, while the caller waits. Few
// items stay on the calling thread: a thread costs more than they do.
template <class Each>
void parallelEach(size_t count, int threads, Each&& each, size_t perThread = 8)
{
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    const size_t helpers = std::min(size_t(std::max(threads, 1)), count / std::max<size_t>(perThread, 1));
    if (helpers <= 1) {
        for (size_t i = 0; i < count; ++i)
            each(i);
        return;
    }
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++)
            each(i);
    };
    std::vector<std::jthread> started;
    for (size_t t = 1; t < helpers; ++t)
        started.emplace_back(work);
    work();
    started.clear(); // joins
}

} // namespace kavu
