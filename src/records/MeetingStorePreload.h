#pragma once

#include <QString>

namespace kavu {

// Starts reading and decoding the meeting files under `root` (the data
// folder) on other threads, so the work overlaps what the program does
// before it makes its MeetingStore. The first store made on that folder
// with the default thread count takes the result, waiting for it if need
// be; any other store loads as it always does. Call at most once, from the
// main thread, once no other copy of Kavu writes the folder.
void preloadMeetings(const QString& root);

// How many stores took a preload so far in this process.
int preloadsTaken();

} // namespace kavu
