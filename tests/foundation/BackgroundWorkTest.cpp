/*
 * Checks that background work runs at a higher nice value than the thread that asked for it, and
 * that the asking thread keeps its own. The priority tests read the caller's value first, let pool
 * tasks or new threads report theirs, and compare once those have answered. The last test hands a
 * vector over for destruction and learns through a promise and a counter where and how often its
 * element died.
 */
#include "foundation/BackgroundWork.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace kavu;

namespace {

int niceOfThisThread()
{
    // On Linux each thread has a nice value of its own, so the thread's id is passed, not the
    // process's; a larger number means a lower priority.
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}

} // namespace

TEST(BackgroundWork, RunsBelowTheInterfaceThreadWhichKeepsItsOwn)
{
    const int interface = niceOfThisThread();
    // 19 is the lowest priority there is: from there no thread could go lower and EXPECT_GT could
    // not hold.
    if (interface >= 19)
        GTEST_SKIP() << "this test runs at the lowest priority already";
    // More tasks than threads, so that reused threads are seen too.
    const int tasks = 2 * backgroundPool().maxThreadCount() + 1;
    std::vector<std::future<int>> seen;
    for (int i = 0; i < tasks; ++i) {
        auto promise = std::make_shared<std::promise<int>>();
        seen.push_back(promise->get_future());
        // A promise cannot be copied; the shared pointer makes the task copyable and keeps the
        // promise alive after this round of the loop ends.
        startInBackground([promise] { promise->set_value(niceOfThisThread()); });
    }
    for (auto& nice : seen)
        EXPECT_GT(nice.get(), interface);
    EXPECT_EQ(niceOfThisThread(), interface);
}

TEST(BackgroundWork, AThreadOfOurOwnGoesBelowOnceAndWhatItStartsFollows)
{
    const int interface = niceOfThisThread();
    if (interface >= 19)
        GTEST_SKIP() << "this test runs at the lowest priority already";
    // Plain ints will do, since join() orders the threads' writes before the reads below.
    int lowered = 0;
    int again = 0;
    int started = 0;
    std::thread([&] {
        runBelowInterface();
        lowered = niceOfThisThread();
        runBelowInterface();
        again = niceOfThisThread();
        // The index's workers are started by a thread below the interface.
        std::thread([&] { started = niceOfThisThread(); }).join();
    }).join();
    EXPECT_GT(lowered, interface);
    EXPECT_EQ(again, lowered) << "lowered once, not a step a call";
    EXPECT_EQ(started, lowered);
    EXPECT_EQ(niceOfThisThread(), interface);
}

TEST(BackgroundWork, AQueryTheUserWaitsOnRunsBetweenTheInterfaceAndTheDerivations)
{
    const int interface = niceOfThisThread();
    // Two separate levels must fit below this thread: from 17 there are 18 and 19, from 18 only
    // 19.
    if (interface >= 18)
        GTEST_SKIP() << "this test runs too near the lowest priority";
    int query = 0;
    int queryAgain = 0;
    int derivation = 0;
    std::thread([&] {
        runJustBelowInterface();
        query = niceOfThisThread();
        // Once lowered, a thread keeps its place: it could not rise again.
        runBelowInterface();
        queryAgain = niceOfThisThread();
    }).join();
    // Needs a new thread, as the first one stays at the level it took.
    std::thread([&] {
        runBelowInterface();
        derivation = niceOfThisThread();
    }).join();
    EXPECT_GT(query, interface);
    EXPECT_LT(query, derivation);
    EXPECT_EQ(queryAgain, query);
    EXPECT_EQ(niceOfThisThread(), interface);
}

namespace {

// Tells where and how often it was destroyed; a moved-from one tells nothing.
struct Witness {
    std::shared_ptr<std::promise<std::thread::id>> destroyedOn;
    std::shared_ptr<std::atomic<int>> destroyed;
    Witness(std::shared_ptr<std::promise<std::thread::id>> on, std::shared_ptr<std::atomic<int>> count)
        : destroyedOn(std::move(on)), destroyed(std::move(count))
    {
    }
    // Declaring the move also removes copying, so no copy can add to the count.
    Witness(Witness&& other) noexcept = default;
    // fetch_add gives the count before the addition, so only the destruction that finds 0 sets the
    // promise; setting it twice would throw.
    ~Witness()
    {
        // Counted each time; the first tells where.
        if (destroyedOn && destroyed->fetch_add(1) == 0)
            destroyedOn->set_value(std::this_thread::get_id());
    }
};

} // namespace

TEST(BackgroundWork, WhatIsReleasedIsDestroyedOnceOnAWorker)
{
    auto on = std::make_shared<std::promise<std::thread::id>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    std::future<std::thread::id> where = on->get_future();
    {
        std::vector<Witness> state;
        state.emplace_back(on, count);
        releaseInBackground(std::move(state));
    }
    // The limit turns a state that is never destroyed into a failure instead of a hang in get().
    ASSERT_EQ(where.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(where.get(), std::this_thread::get_id());
    // The promise is set at the first destruction; a second one could still follow, so the pool
    // must finish before the count is read.
    backgroundPool().waitForDone();
    EXPECT_EQ(count->load(), 1);
}
