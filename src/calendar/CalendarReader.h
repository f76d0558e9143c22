#pragma once

namespace kavu {

// The reading process's work: one calendar file's request from `requestFd`,
// its occurrences and log lines to `resultFd`, where it is to `progressFd`
// (shared memory the application reads when it stopped the process). The
// exit status of kavu-calendar-reader.
int runCalendarReader(int requestFd, int resultFd, int progressFd);

} // namespace kavu
