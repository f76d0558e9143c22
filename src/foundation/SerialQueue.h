#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace kavu {

// One worker thread running submitted work in order, like a serial dispatch
// queue. Work submitted with a delay runs once its time has come.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs the work already submitted, drops delayed work, and joins.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }

    void async(std::function<void()> work);
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> work);
    // Runs `work` on the queue and returns once it has run, after everything
    // submitted before it. Called on the queue itself, it runs in place.
    void sync(const std::function<void()>& work);

    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_delayed;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kavu
