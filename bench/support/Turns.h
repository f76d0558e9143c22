#pragma once

// The event-loop watchdog of the benchmarks that act as a user would: a
// millisecond timer passes between every two turns of the main thread, so
// the longest gap between its passes is the longest time the interface was
// kept from answering (wall), with the main thread's processor time in it.
// Not a zero timer: that keeps the main thread spinning on a core, which on
// two cores takes half the machine from the work the interface waits for.
#include "support/Measures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace kavu::bench {

struct Turns {
    double longestWallMs = 0;
    double longestCpuMs = 0;
    double waitInLongestMs = 0; // of the longest turn, waiting for a core
    double wholeMs = 0; // from the start to `done`
    bool done = false;
};

// Runs `start` as one turn, then the event loop until `done`, timing every
// turn between two passes of the timer; gives up after ten minutes.
inline Turns turns(const std::function<void()>& start, const std::function<bool()>& done)
{
    Turns out;
    QElapsedTimer since;
    double tickCpu = 0;
    double tickWait = 0;
    const auto turnEnds = [&] {
        const double wallMs = since.nsecsElapsed() / 1e6;
        const double wait = threadWaitSeconds();
        if (wallMs > out.longestWallMs) {
            out.longestWallMs = wallMs;
            out.waitInLongestMs = (wait - tickWait) * 1e3;
        }
        const double cpu = threadSeconds();
        out.longestCpuMs = std::max(out.longestCpuMs, (cpu - tickCpu) * 1e3);
        tickCpu = cpu;
        tickWait = wait;
        since.restart();
    };
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, turnEnds);
    QElapsedTimer whole;
    whole.start();
    since.start();
    tickCpu = threadSeconds();
    tickWait = threadWaitSeconds();
    start();
    turnEnds();
    ticks.start(1);
    while (!(out.done = done()) && whole.elapsed() < 600'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ticks.stop();
    out.wholeMs = whole.nsecsElapsed() / 1e6;
    return out;
}

// Runs the event loop for half a second, so the work a step left behind
// (derivations on the pool, their frames) is done before the next one.
inline void settle()
{
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
}

// The best (shortest longest turn) of `runs`.
inline Turns best(int runs, const std::function<Turns()>& run)
{
    Turns out = run();
    for (int i = 1; i < runs; ++i) {
        const Turns next = run();
        if (next.longestCpuMs < out.longestCpuMs)
            out = next;
    }
    return out;
}

// One row: the page, the step, the longest turn against its goal, and when
// the change was shown (wall only: the watchdog's own passes keep the main
// thread busy while it waits).
inline void report(const char* page, const char* step, const Turns& t)
{
    std::printf("%-12s %-24s longest turn %7.1f ms wall (%5.1f waiting for a core), %7.1f ms main-thread CPU "
                "(goal <= 100 ms); shown after %8.1f ms%s\n",
                page, step, t.longestWallMs, t.waitInLongestMs, t.longestCpuMs, t.wholeMs,
                t.done ? "" : " NOT SHOWN");
}

} // namespace kavu::bench
