/*
 * Runs writes one at a time on a worker thread and brings their outcomes back to the owner's.
 * add() numbers a write and queues it; the worker runs it, stores a Done and posts a call to
 * m_context, which collects through takeNewest() and calls m_landed. The mutex guards the queue,
 * the outcomes and the busy flag. m_writing and m_writes have no lock, as only the owner's thread
 * touches them.
 */
#include "FileWriter.h"

#include "foundation/BackgroundWork.h"
#include "foundation/Log.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kavu {

namespace {

struct Job {
    QString key;
    quint64 number = 0;
    bool report = false;
    FileWriter::Write write;
};

struct Done {
    QString key;
    quint64 number = 0;
    bool report = false;
    std::optional<QString> error;
};

} // namespace

class FileWriter::Thread {
public:
    // `done` runs on the writer's thread after each outcome.
    explicit Thread(std::function<void()> done)
        : m_done(std::move(done)), m_thread([this](std::stop_token stop) {
            runBelowInterface();
            run(stop);
        })
    {
    }

    ~Thread()
    {
        flush();
        m_thread.request_stop();
        m_wake.notify_all();
    }

    void add(Job job)
    {
        {
            const std::scoped_lock lock(m_mutex);
            // A newer write takes the waiting one's place in the queue: with A1 and B1 waiting, A2
            // runs before B1 and A1 leaves no outcome. A write under way has left the queue and is
            // not replaced.
            const auto queued = std::ranges::find(m_queue, job.key, &Job::key);
            if (queued != m_queue.end())
                *queued = std::move(job);
            else
                m_queue.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        // A job being written is no longer in the queue, so an empty queue alone does not mean it
        // is finished.
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

    std::vector<Done> take()
    {
        const std::scoped_lock lock(m_mutex);
        return std::exchange(m_outcomes, {});
    }

private:
    void run(const std::stop_token& stop)
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            // The wait also ends on a stop request, but jobs still queued are written first: the
            // loop returns only with an empty queue.
            m_wake.wait(lock, stop, [this] { return !m_queue.empty(); });
            if (m_queue.empty())
                return;
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            // Unlocked during the write, so add() does not wait for the disk.
            lock.unlock();
            const auto written = job.write();
            Done outcome{std::move(job.key), job.number, job.report, std::nullopt};
            if (!written)
                outcome.error = written.error().message;
            // What the write held (a meeting, a chat) goes here, off the caller.
            job = {};
            lock.lock();
            // Stored under the same lock that clears m_busy, so whoever flush() lets go finds the
            // outcome in take().
            m_outcomes.push_back(std::move(outcome));
            m_busy = false;
            lock.unlock();
            m_done();
            lock.lock();
            if (m_queue.empty())
                m_idle.notify_all();
        }
    }

    std::function<void()> m_done;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable_any m_idle;
    std::deque<Job> m_queue;
    std::vector<Done> m_outcomes;
    bool m_busy = false;
    // Declared last: the thread starts in the constructor and uses the members above, and it is
    // joined before they are destroyed.
    std::jthread m_thread;
};

FileWriter::FileWriter(QString what, std::function<void(std::vector<Outcome>)> landed)
    : m_what(std::move(what)), m_landed(std::move(landed)), m_context(std::make_unique<QObject>())
{
    m_thread = std::make_unique<Thread>([this] {
        // One call in the queue at a time is enough: it takes every outcome.
        if (!m_takeQueued.exchange(true))
            QMetaObject::invokeMethod(m_context.get(), [this] {
                if (auto outcomes = takeNewest(); !outcomes.empty())
                    m_landed(std::move(outcomes));
            }, Qt::QueuedConnection);
    });
}

FileWriter::~FileWriter()
{
    // m_landed is not called from here on; failures of forgotten or replaced writes are dropped
    // without a log line.
    m_thread->flush();
    for (const Outcome& outcome : takeNewest())
        if (outcome.error)
            logWarning(QStringLiteral("no se pudo guardar %1 (%2) al salir: %3").arg(m_what, outcome.key, *outcome.error));
    // The thread ends first: nothing is posted to the context after.
    m_thread.reset();
    m_context.reset();
}

// If write 2 of a key is added while write 1 runs, m_writing holds 2: outcome 1 is dropped and
// writing(key) stays true until outcome 2 is taken.
void FileWriter::add(const QString& key, Write write, bool report)
{
    const quint64 number = ++m_writes;
    m_writing.insert(key, number);
    m_thread->add({key, number, report, std::move(write)});
}

std::vector<FileWriter::Outcome> FileWriter::takeNewest()
{
    // Cleared before take(): an outcome stored just after it then posts its own call. Cleared
    // later, that outcome could stay behind with no call to fetch it.
    m_takeQueued = false;
    std::vector<Outcome> newest;
    for (Done& done : m_thread->take()) {
        const auto it = m_writing.constFind(done.key);
        // A newer write of the key is on its way, or it was forgotten.
        if (it == m_writing.cend() || *it != done.number)
            continue;
        m_writing.erase(it);
        newest.push_back({std::move(done.key), done.report, std::move(done.error)});
    }
    return newest;
}

void FileWriter::flush()
{
    m_thread->flush();
    // A call posted earlier may still run after this; it finds these outcomes gone and does not
    // report them twice.
    if (auto outcomes = takeNewest(); !outcomes.empty())
        m_landed(std::move(outcomes));
}


} // namespace kavu
