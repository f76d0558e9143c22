#pragma once

// What the benchmarks over a generated data folder share: their arguments
// (meetings, segments and one count of their own) and the measures they
// report (main-thread processor time, wall time, resident memory and the
// processor time used while idle).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace kavu::bench {

struct Arguments {
    int meetings = 1000;
    int segments = 1000;
    int count = 0; // the benchmark's own: runs, seconds idle
};

// `program [meetings=1000] [segments=1000] [<countName>=countDefault]`;
// nothing, after printing the usage, when a value is not a positive number.
inline std::optional<Arguments> arguments(int argc, char** argv, const char* countName, int countDefault)
{
    Arguments out;
    out.count = countDefault;
    int* const fields[] = {&out.meetings, &out.segments, &out.count};
    for (int i = 1; i < argc && i <= 3; ++i)
        *fields[i - 1] = std::atoi(argv[i]);
    if (argc > 4 || out.meetings <= 0 || out.segments <= 0 || out.count <= 0) {
        std::fprintf(stderr, "usage: %s [meetings=1000] [segments=1000] [%s=%d]\n", argv[0], countName, countDefault);
        return std::nullopt;
    }
    return out;
}

// Processor time of the calling thread, in seconds.
inline double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Time the calling thread has spent ready to run but waiting for a core, in
// seconds (the kernel's scheduler statistics; 0 where it keeps none).
inline double threadWaitSeconds()
{
    const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[128];
    const ssize_t n = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return 0;
    return double(waiting) / 1e9;
}

// Processor time of the whole process, user and system, in seconds.
inline double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/status given in kB, in MB.
inline double statusMB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// VmRSS in MB.
inline double residentMB()
{
    return statusMB("VmRSS");
}

// VmHWM in MB: the most the process has held resident so far.
inline double peakResidentMB()
{
    return statusMB("VmHWM");
}

struct Span {
    double cpu;  // main-thread processor seconds
    double wall; // seconds
};

template <typename F>
Span measure(F&& step)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadSeconds();
    step();
    return {threadSeconds() - cpu, wall.nsecsElapsed() / 1e9};
}

// Runs the event loop for `seconds` and gives the share of one core the
// process used meanwhile.
inline double idleShare(int seconds)
{
    const double start = processSeconds();
    QElapsedTimer idle;
    idle.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (processSeconds() - start) / (idle.nsecsElapsed() / 1e9);
}

} // namespace kavu::bench
