#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>

#include <optional>
#include <vector>

namespace kavu {

// Busy and total clock ticks of some processors, as /proc/stat counts them.
struct ProcessorTicks {
    unsigned long long busy = 0;
    unsigned long long all = 0;
};

// The sum of the "cpuN" lines of /proc/stat's text for the processors in
// `processors`; none when one of them is missing or a line is not understood.
std::optional<ProcessorTicks> parseProcessorTicks(QByteArrayView stat, const std::vector<int>& processors);

// Processors that other programs kept busy between two readings, given the
// processor seconds this process used meanwhile.
double busyElsewhere(ProcessorTicks before, ProcessorTicks after, double ownSeconds, int processors,
                     long ticksPerSecond);

// Threads for work that would take `preferred` of them beside `busy` of
// `processors` kept busy by others: one a free processor, at least two (or
// the one preferred).
int threadsBeside(int preferred, int processors, double busy);

// Matches the models' threads to the processors other programs leave free.
// ggml's threads wait for one another at every step of a model, so a thread
// that shares its processor with a busy program holds up all the others: a
// local-model reply beside eight busy processors took nine times its idle
// time with six threads, two and a half times with two, four to six times
// with one. What others use is measured as the
// processors' busy time less this process's own, so the threads' own work
// does not count against them.
class CoreShare {
public:
    CoreShare();

    // Threads for the next stretch of work, from what others used since the
    // last reading; waits out the rest of a quarter second when the last
    // reading is nearer than that, as shorter spans are too coarse to read.
    int threads(int preferred);
    // The same a second or more after the last reading; none before.
    std::optional<int> recheck(int preferred);

private:
    struct Reading {
        std::optional<ProcessorTicks> ticks;
        double ownSeconds = 0;
    };
    Reading read() const;
    int answer(int preferred);

    std::vector<int> m_processors;
    Reading m_last;
    QElapsedTimer m_since;
};

} // namespace kavu
