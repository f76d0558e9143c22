#include "MeetingSearchDocuments.h"

#include "foundation/AppLanguage.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kavu {

std::vector<MeetingSearch::Document> makeSearchDocuments(const std::vector<const Meeting*>& meetings, const TaskStore& tasks,
                                                         const Clock& clock, int threads)
{
    // All of them at start is hundreds of milliseconds of one core: helper
    // threads share them while the caller waits, so the meetings and to-dos
    // they read cannot change meanwhile.
    std::vector<MeetingSearch::Document> documents(meetings.size());
    const auto makeOne = [&](size_t i) {
        if (auto document = MeetingSearch::document(*meetings[i], tasks, clock))
            documents[i] = std::move(*document);
    };
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    constexpr size_t kPerThread = 8;
    const size_t count = std::min(size_t(std::max(threads, 1)), meetings.size() / kPerThread);
    if (count <= 1) {
        for (size_t i = 0; i < meetings.size(); ++i)
            makeOne(i);
        return documents;
    }
    // The language shown is decided on first use; decide it here, not in a race.
    AppLanguage::shown();
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < meetings.size(); i = next++)
            makeOne(i);
    };
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < count; ++t)
        helpers.emplace_back(work);
    work();
    helpers.clear(); // joins
    return documents;
}

} // namespace kavu
