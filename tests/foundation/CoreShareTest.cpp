#include "foundation/CoreShare.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sched.h>

#include <memory>
#include <vector>

using namespace kavu;

namespace {

// Two processors of four, as /proc/stat gives them (user nice system idle
// iowait irq softirq steal guest guest_nice).
constexpr char statText[] = "cpu  400 0 100 900 20 0 10 0 0 0\n"
                        "cpu0 100 0 25 200 5 0 0 0 0 0\n"
                        "cpu1 150 10 25 300 5 0 10 0 50 0\n"
                        "cpu2 75 0 25 200 5 0 0 0 0 0\n"
                        "cpu3 75 0 25 200 5 0 0 0 0 0\n"
                        "intr 12345 0 0\n"
                        "ctxt 999\n";

} // namespace

TEST(CoreShare, ReadsTheTicksOfTheAllowedProcessorsOnly)
{
    // cpu1: busy 150+10+25+10 = 195 (guest time is inside user), idle 305.
    const auto one = parseProcessorTicks(statText, {1});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->busy, 195u);
    EXPECT_EQ(one->all, 500u);

    const auto two = parseProcessorTicks(statText, {0, 3});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->busy, 125u + 100u);
    EXPECT_EQ(two->all, 330u + 305u);

    EXPECT_FALSE(parseProcessorTicks(statText, {4})) << "a processor the file does not list";
    EXPECT_FALSE(parseProcessorTicks(statText, {}));
    EXPECT_FALSE(parseProcessorTicks("cpu0 1 2 x 4\n", {0}));
    EXPECT_FALSE(parseProcessorTicks("cpu0 1 2\n", {0}));
}

TEST(CoreShare, ThisMachinesCountersAreUnderstood)
{
    QFile file(QStringLiteral("/proc/stat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::vector<int> processors;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set))
            processors.push_back(i);
    const auto ticks = parseProcessorTicks(file.readAll(), processors);
    ASSERT_TRUE(ticks);
    EXPECT_GT(ticks->all, 0u);
    EXPECT_LE(ticks->busy, ticks->all);
}

TEST(CoreShare, OthersUseIsTheBusyTimeLessThisProcesssOwn)
{
    // Four processors over two seconds at 100 ticks a second: 800 ticks.
    const ProcessorTicks before{1000, 10000};
    struct Case {
        unsigned long long busy; // ticks busy in the span
        double ownSeconds;
        double elsewhere;
    } cases[] = {
        {0, 0, 0},         // an idle machine
        {400, 4, 0},       // two processors busy, all of it ours
        {600, 4, 1},       // three busy, two of them ours
        {800, 0, 4},       // all taken by others
        {200, 3, 0},       // our clock ahead of the ticks' coarse count
    };
    for (const Case& c : cases) {
        const ProcessorTicks after{before.busy + c.busy, before.all + 800};
        EXPECT_DOUBLE_EQ(busyElsewhere(before, after, c.ownSeconds, 4, 100), c.elsewhere)
            << c.busy << " busy ticks, " << c.ownSeconds << " s our own";
    }
    // No span, or counters that went back: nothing known, nothing taken.
    EXPECT_EQ(busyElsewhere(before, before, 0, 4, 100), 0);
    EXPECT_EQ(busyElsewhere(before, {900, 10800}, 0, 4, 100), 0);
}

TEST(CoreShare, OneThreadAFreeProcessorWithinWhatTheWorkWants)
{
    struct Case {
        int preferred;
        int processors;
        double busy;
        int threads;
    } cases[] = {
        {6, 8, 0, 6},     // an idle machine: what the work wants
        {6, 8, 1.8, 6},   // a call on two processors leaves six
        {6, 8, 3.2, 5},
        {6, 8, 6.4, 2},   // eight busy programs sharing with ours
        {6, 8, 8, 2},     // nothing free: still two
        {6, 8, 9.5, 2},
        {2, 2, 0, 2},
        {2, 2, 1.9, 2},
        {1, 8, 8, 1},     // one wanted is one
        {0, 4, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(threadsBeside(c.preferred, c.processors, c.busy), c.threads)
            << c.preferred << " wanted, " << c.busy << " of " << c.processors << " busy";
}

TEST(CoreShare, BusyProgramsElsewhereLeaveFewerThreads)
{
    // As many busy programs as this process may use processors.
    const int processors = QThread::idealThreadCount();
    if (processors < 5)
        GTEST_SKIP() << "two threads run even on a busy machine: fewer shows only beside five processors or more";
    std::vector<std::unique_ptr<QProcess>> busy;
    for (int i = 0; i < processors; ++i) {
        auto& loop = busy.emplace_back(std::make_unique<QProcess>());
        loop->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        ASSERT_TRUE(loop->waitForStarted());
    }
    CoreShare share;
    int threads = share.threads(processors);
    QDeadlineTimer deadline(30'000);
    while (threads > processors / 2 && !deadline.hasExpired())
        threads = share.threads(processors);
    for (auto& loop : busy) {
        loop->kill();
        loop->waitForFinished();
    }
    EXPECT_LE(threads, processors / 2) << processors << " processors, all taken";
    EXPECT_GE(threads, 2);
}
