/*
 * Turns two readings of /proc/stat and of this process's processor time into a thread count.
 * answer() puts a new reading in place of the last one and passes the difference through
 * busyElsewhere() and threadsBeside(). Each answer, whether from threads() or recheck(), so begins
 * the span that the next one measures.
 */
#include "foundation/CoreShare.h"

#include <QFile>
#include <QThread>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace kavu {

namespace {

constexpr qint64 shortestReadingMs = 250;
constexpr qint64 recheckMs = 1000;

// Empty when the call fails; parseProcessorTicks then gives no reading and answer() falls back on
// the preferred count.
std::vector<int> allowedProcessors()
{
    std::vector<int> out;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set))
                out.push_back(i);
    }
    return out;
}

double processSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

std::optional<ProcessorTicks> parseProcessorTicks(QByteArrayView stat, const std::vector<int>& processors)
{
    if (processors.empty())
        return std::nullopt;
    ProcessorTicks sum;
    std::vector<bool> seen(processors.size(), false);
    for (const QByteArray& line : stat.toByteArray().split('\n')) {
        // The digit test passes over the total line, "cpu" with no number, which would otherwise
        // fail the number below and void the whole reading.
        if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        const QList<QByteArray> words = line.simplified().split(' ');
        bool ok = false;
        const int number = words.front().mid(3).toInt(&ok);
        if (!ok)
            return std::nullopt;
        const auto at = std::find(processors.begin(), processors.end(), number);
        if (at == processors.end())
            continue;
        // user nice system idle iowait irq softirq steal; guest time is
        // already inside user and nice.
        unsigned long long fields[8] = {};
        int count = 0;
        for (qsizetype i = 1; i < words.size() && count < 8; ++i) {
            fields[count++] = words[i].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        if (count < 4)
            return std::nullopt;
        // Waiting for the disk counts as idle, since the processor is free meanwhile.
        const unsigned long long idle = fields[3] + fields[4];
        unsigned long long all = 0;
        for (unsigned long long f : fields)
            all += f;
        sum.busy += all - idle;
        sum.all += all;
        seen[std::size_t(at - processors.begin())] = true;
    }
    // A processor without a line voids the reading: sums over different sets of processors could
    // not be compared.
    if (std::find(seen.begin(), seen.end(), false) != seen.end())
        return std::nullopt;
    return sum;
}

double busyElsewhere(ProcessorTicks before, ProcessorTicks after, double ownSeconds, int processors,
                     long ticksPerSecond)
{
    // The counts are unsigned, so a difference would wrap if one went back, and a span without
    // ticks would divide by zero.
    if (processors < 1 || ticksPerSecond < 1 || after.all <= before.all || after.busy < before.busy)
        return 0;
    const double all = double(after.all - before.all);
    const double busy = double(after.busy - before.busy);
    // Wall seconds the span covered, from the processors' own count.
    const double seconds = all / double(processors) / double(ticksPerSecond);
    // With 4 processors at 100 ticks a second, 400 ticks of which 300 busy are 1 second with 3
    // processors busy; 1 second of our own leaves 2 to others.
    const double busyProcessors = busy / all * double(processors);
    return std::max(0.0, busyProcessors - ownSeconds / seconds);
}

int threadsBeside(int preferred, int processors, double busy)
{
    const int most = std::max(preferred, 1);
    // 8 processors with 5.4 busy leave 2.6, rounded to 3: a preferred 6 becomes 3, while a
    // preferred 1 stays 1.
    const int free = int(std::lround(double(processors) - busy));
    // Two even with nothing free: they take twice one thread's share of a
    // busy machine, and two wait on each other little.
    return std::clamp(free, std::min(2, most), most);
}

// read() uses m_processors, so that member must stay declared before m_last.
CoreShare::CoreShare()
    : m_processors(allowedProcessors())
    , m_last(read())
{
    m_since.start();
}

CoreShare::Reading CoreShare::read() const
{
    Reading out;
    out.ownSeconds = processSeconds();
    QFile file(QStringLiteral("/proc/stat"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        out.ticks = parseProcessorTicks(file.readAll(), m_processors);
    return out;
}

int CoreShare::answer(int preferred)
{
    const Reading now = read();
    const Reading before = std::exchange(m_last, now);
    m_since.restart();
    // The new reading is already stored, so one failed reading does not keep later calls from
    // measuring.
    if (!before.ticks || !now.ticks)
        return std::max(preferred, 1);
    const double busy = busyElsewhere(*before.ticks, *now.ticks, now.ownSeconds - before.ownSeconds,
                                      int(m_processors.size()), sysconf(_SC_CLK_TCK));
    return threadsBeside(preferred, int(m_processors.size()), busy);
}

int CoreShare::threads(int preferred)
{
    // Sleeps on the calling thread: 180 ms after the last reading it waits 70 ms more.
    if (const qint64 left = shortestReadingMs - m_since.elapsed(); left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
    return answer(preferred);
}

std::optional<int> CoreShare::recheck(int preferred)
{
    // Returning early leaves the last reading in place, so the span goes on growing until it is
    // long enough.
    if (m_since.elapsed() < recheckMs)
        return std::nullopt;
    return answer(preferred);
}

} // namespace kavu
