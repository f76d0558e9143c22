/*
 * Runs submitted work one piece at a time on a thread of its own. Callers put work in m_work, or
 * in m_delayed ordered by due time, under m_mutex and wake run(), which moves due work behind what
 * already waits and takes from the front. Once the destructor sets m_stopping, async() and
 * asyncAfter() drop new work, while the worker still empties m_work before it ends.
 */
#include "SerialQueue.h"

#include <future>
#include <pthread.h>

namespace kavu {

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
{
    m_thread = std::thread([this] { run(); });
    // Thread names hold 15 bytes; keep the end, which tells queues apart.
    QByteArray name = m_label.toUtf8();
    if (name.size() > 15)
        name = name.right(15);
    pthread_setname_np(m_thread.native_handle(), name.constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_delayed.emplace(std::chrono::steady_clock::now() + delay, std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            work();
            return;
        }
        // Capturing by reference holds because wait() below keeps this frame alive until the work
        // has run.
        m_work.push_back([&work, &done] {
            work();
            done.set_value();
        });
    }
    m_wake.notify_one();
    finished.wait();
}

void SerialQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Once stopping, delayed work stays here unrun, even if due.
        while (!m_delayed.empty() && m_delayed.begin()->first <= now && !m_stopping) {
            m_work.push_back(std::move(m_delayed.begin()->second));
            m_delayed.erase(m_delayed.begin());
        }
        if (!m_work.empty()) {
            auto work = std::move(m_work.front());
            m_work.pop_front();
            // Unlocked while it runs, so the work can submit more without deadlocking on m_mutex.
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (m_stopping)
            return;
        // A notify for work due sooner ends either wait, and the loop then computes the new
        // deadline.
        if (m_delayed.empty())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, m_delayed.begin()->first);
    }
}

} // namespace kavu
