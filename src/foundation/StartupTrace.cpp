/*
 * Prints timing lines to standard error while a flag is on. begin() readies both clocks before
 * raising the flag, and step() returns at once until then.
 */
#include "StartupTrace.h"

#include <QElapsedTimer>

#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace kavu::StartupTrace {

namespace {

std::atomic<bool> on{false};
QElapsedTimer sinceMain;
// Until begin() replaces it, this id means the clock of whichever thread reads it.
clockid_t mainClock = CLOCK_THREAD_CPUTIME_ID;
std::mutex printing;

double seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

void begin()
{
    const char* value = std::getenv("KAVU_STARTUP_TRACE");
    if (!value || !*value)
        return;
    // The main thread's clock, readable from the render thread too.
    if (pthread_getcpuclockid(pthread_self(), &mainClock) != 0)
        mainClock = CLOCK_THREAD_CPUTIME_ID;
    sinceMain.start();
    // Set after both clocks, so a thread that sees true can read them.
    on = true;
    // What the program loader and static constructors took.
    step("main");
}

bool enabled()
{
    return on;
}

void step(const char* name)
{
    if (!on)
        return;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double process = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // The wall time is read under this lock too, so it never runs backwards from one line to the
    // next.
    const std::lock_guard lock(printing);
    // Linux gives ru_maxrss in KiB: 204800 prints as 200.0 MB.
    std::fprintf(stderr, "kavu-startup: %-40s wall %8.1f ms  main cpu %8.1f ms  process cpu %8.1f ms  peak %6.1f MB\n",
                 name, sinceMain.nsecsElapsed() / 1e6, seconds(mainClock) * 1e3, process * 1e3,
                 double(usage.ru_maxrss) / 1024.0);
    std::fflush(stderr);
}

} // namespace kavu::StartupTrace
