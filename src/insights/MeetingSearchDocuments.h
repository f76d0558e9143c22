#pragma once

#include "insights/MeetingSearch.h"

#include <vector>

namespace kavu {

class Clock;
class TaskStore;
struct Meeting;

// The search documents of these meetings (each with a transcript or
// minutes), in their order, as MeetingSearch::document makes them, on
// `threads` threads (0: one per core) while the caller waits.
std::vector<MeetingSearch::Document> makeSearchDocuments(const std::vector<const Meeting*>& meetings, const TaskStore& tasks,
                                                         const Clock& clock, int threads = 0);

// The same from sources taken on the main thread, so it may run on any
// thread; the language shown must have been decided before.
std::vector<MeetingSearch::Document> makeSearchDocuments(const std::vector<MeetingSearch::Source>& sources,
                                                         int threads = 0);

} // namespace kavu
