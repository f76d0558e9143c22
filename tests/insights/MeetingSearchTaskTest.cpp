/*
 * Checks that MeetingSearchTask hands its results back on the thread that asked for them, and
 * drops them once the requesting object is gone. The callbacks arrive through the Qt event loop,
 * so the tests have to keep it running while they wait.
 */
#include "insights/MeetingSearchTask.h"

#include "SearchFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace kavu;
using test::document;
using test::local;

namespace {

std::vector<MeetingSearch::Document> fixture()
{
    return {document(QStringLiteral("a"), local(2025, 5, 1), QStringLiteral("presupuesto")),
            document(QStringLiteral("b"), local(2025, 5, 2), QStringLiteral("ventas"))};
}

// Runs the event loop until the condition holds or ten seconds have passed, and returns whether it
// held. Blocking the thread instead would keep the callbacks from being delivered.
template <class Predicate>
bool waitFor(Predicate done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(MeetingSearchTask, ResultsComeBackOnTheRequesterThread)
{
    QObject requester;
    std::optional<QStringList> ranked;
    std::optional<MeetingSearch::Result> found;
    QThread* rankThread = nullptr;
    MeetingSearchTask::rank(&requester, QStringLiteral("ventas"), fixture(), local(2025, 6, 1),
                            [&](QStringList ids) {
                                rankThread = QThread::currentThread();
                                ranked = std::move(ids);
                            });
    MeetingSearchTask::search(&requester, QStringLiteral("presupuesto"), std::nullopt, fixture(), local(2025, 6, 1),
                              [&](MeetingSearch::Result r) { found = std::move(r); });
    // Both tasks are started before either is awaited, and they may finish in any order.
    ASSERT_TRUE(waitFor([&] { return ranked && found; }));
    EXPECT_EQ(*ranked, QStringList{"b"});
    EXPECT_EQ(rankThread, QThread::currentThread());
    EXPECT_EQ(found->meetingIDs, (QStringList{"a", "b"}));
    EXPECT_EQ(found->searched, 2);
}

TEST(MeetingSearchTask, AGoneRequesterGetsNothing)
{
    // Declared outside the block, so a callback that came after the requester's end would still
    // have a valid flag to set.
    bool called = false;
    {
        QObject requester;
        // Many documents, so the work is still running when the requester goes.
        std::vector<MeetingSearch::Document> many;
        for (int i = 0; i < 2000; ++i)
            many.push_back(document(QString::number(i), local(2025, 5, 1), QStringLiteral("presupuesto anual")));
        MeetingSearchTask::rank(&requester, QStringLiteral("presupuesto"), std::move(many), local(2025, 6, 1),
                                [&](QStringList) { called = true; });
    }
    // First lets the work finish, then runs whatever was posted to this thread. Checking the flag
    // any earlier could pass just because the result had not arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(called);
}

} // namespace
