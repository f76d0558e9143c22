#include "model/ProcessingQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qcorotimer.h>

#include <gtest/gtest.h>

using namespace kavu;
using namespace std::chrono_literals;

namespace {

class ProcessingQueueTest : public ::testing::Test {
protected:
    // The steps capture this and use members declared after queue, which are not yet constructed
    // here; they may run only once the fixture is complete.
    ProcessingQueueTest()
        : queue(ProcessingQueue::Steps{
              [this](QString id) -> QCoro::Task<bool> {
                  log << QStringLiteral("t:") + id;
                  seenWhileRunning << queue.processingID().value_or(QString());
                  // Called before the first suspension, so whatever the hook enqueues arrives
                  // while this entry is still being processed.
                  if (onTranscribe)
                      onTranscribe(id);
                  const bool succeeds = !failing.contains(id);
                  co_await QCoro::sleepFor(5ms);
                  co_return succeeds;
              },
              [this](QString id) -> QCoro::Task<void> {
                  log << QStringLiteral("s:") + id;
                  co_await QCoro::sleepFor(5ms);
              },
              [this] {
                  log << QStringLiteral("release");
              }})
    {
        QObject::connect(&queue, &ProcessingQueue::drained, [this] { ++drains; });
    }

    // Runs the event loop until the queue has drained `count` times.
    void waitForDrains(int count)
    {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Connected after the constructor's counter, so drains already includes the current signal
        // when it is compared here.
        QObject::connect(&queue, &ProcessingQueue::drained, &loop, [&] {
            if (drains >= count)
                loop.quit();
        });
        guard.start(5000);
        // A count reached earlier emits no further signal, and entering the loop would then wait
        // out the guard.
        if (drains < count)
            loop.exec();
        ASSERT_GE(drains, count);
    }

    ProcessingQueue queue;
    QStringList log;
    QStringList seenWhileRunning;
    QStringList failing;
    std::function<void(const QString&)> onTranscribe;
    int drains = 0;
};

} // namespace

TEST_F(ProcessingQueueTest, TwoFullRequestsMakeOneEntryAndOneLoop)
{
    queue.enqueue(QStringLiteral("a"), false);
    queue.enqueue(QStringLiteral("a"), false);
    EXPECT_EQ(queue.entries().size(), 1u);
    EXPECT_TRUE(queue.isBusy());
    waitForDrains(1);
    // Gives a wrongly started second loop a chance to show up in drains and the log.
    QCoreApplication::processEvents();
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(log, (QStringList{"t:a", "s:a", "release"}));
    EXPECT_FALSE(queue.isProcessing());
    EXPECT_EQ(queue.processingID(), std::nullopt);
    EXPECT_EQ(seenWhileRunning, QStringList{"a"});
}

TEST_F(ProcessingQueueTest, SummaryOnlyIsUpgradedInPlaceAndFullIsNeverDowngraded)
{
    queue.enqueue(QStringLiteral("a"), true);
    queue.enqueue(QStringLiteral("b"), false);
    queue.enqueue(QStringLiteral("c"), true);
    queue.enqueue(QStringLiteral("a"), false);
    queue.enqueue(QStringLiteral("b"), true);
    // "a" turns full but keeps its first place; "b" stays full despite the later summary-only
    // request.
    EXPECT_EQ(queue.entries(), (std::vector<ProcessingQueue::Entry>{{"a", false}, {"b", false}, {"c", true}}));
    waitForDrains(1);
    EXPECT_EQ(log, (QStringList{"t:a", "s:a", "t:b", "s:b", "s:c", "release"}));
}

TEST_F(ProcessingQueueTest, MeetingsQueuedDuringARunFollowInOrderAndAFailureSkipsOnlyItsSummary)
{
    failing << QStringLiteral("b");
    onTranscribe = [this](const QString& id) {
        if (id == QStringLiteral("a")) {
            queue.enqueue(QStringLiteral("b"), false);
            queue.enqueue(QStringLiteral("c"), false);
            queue.enqueue(QStringLiteral("d"), true);
        }
    };
    queue.enqueue(QStringLiteral("a"), false);
    waitForDrains(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(drains, 1);
    // "b" has no "s:b" because its transcript step returned false, and "d" has no "t:d" because it
    // was queued summary-only.
    EXPECT_EQ(log, (QStringList{"t:a", "s:a", "t:b", "t:c", "s:c", "s:d", "release"}));
}

TEST_F(ProcessingQueueTest, CachesAreReleasedEachTimeTheQueueEmpties)
{
    queue.enqueue(QStringLiteral("a"), false);
    waitForDrains(1);
    queue.enqueue(QStringLiteral("b"), false);
    EXPECT_TRUE(queue.isBusy());
    waitForDrains(2);
    EXPECT_EQ(log, (QStringList{"t:a", "s:a", "release", "t:b", "s:b", "release"}));
}
