#include "MeetingSearchDocuments.h"

#include "ParallelEach.h"
#include "foundation/AppLanguage.h"

namespace kavu {

std::vector<MeetingSearch::Document> makeSearchDocuments(const std::vector<const Meeting*>& meetings, const TaskStore& tasks,
                                                         const Clock& clock, int threads)
{
    // All of them at start is hundreds of milliseconds of one core: helper
    // threads share them while the caller waits, so the meetings and to-dos
    // they read cannot change meanwhile.
    std::vector<MeetingSearch::Document> documents(meetings.size());
    // The language shown is decided on first use; decide it here, not in a race.
    AppLanguage::shown();
    parallelEach(meetings.size(), threads, [&](size_t i) {
        if (auto document = MeetingSearch::document(*meetings[i], tasks, clock))
            documents[i] = std::move(*document);
    });
    return documents;
}

std::vector<MeetingSearch::Document> makeSearchDocuments(const std::vector<MeetingSearch::Source>& sources, int threads)
{
    std::vector<MeetingSearch::Document> documents(sources.size());
    parallelEach(sources.size(), threads, [&](size_t i) {
        if (auto document = MeetingSearch::document(sources[i]))
            documents[i] = std::move(*document);
    });
    return documents;
}

} // namespace kavu
