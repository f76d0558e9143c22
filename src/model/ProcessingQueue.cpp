#include "model/ProcessingQueue.h"

#include <QMetaObject>
#include <QPointer>

#include <qcorotask.h>

namespace kavu {

ProcessingQueue::ProcessingQueue(Steps steps, QObject* parent) : QObject(parent), m_steps(std::move(steps)) {}

void ProcessingQueue::enqueue(const QString& id, bool summaryOnly)
{
    const auto found = std::ranges::find(m_queue, id, &Entry::id);
    if (found != m_queue.end()) {
        if (!summaryOnly && found->summaryOnly) {
            found->summaryOnly = false;
            emit stateChanged();
        }
        return;
    }
    m_queue.push_back({id, summaryOnly});
    emit stateChanged();
    // A task of its own on the main thread; a loop already running returns.
    QMetaObject::invokeMethod(this, [this] { QCoro::connect(drainQueue(), this, [] {}); }, Qt::QueuedConnection);
}

QCoro::Task<void> ProcessingQueue::drainQueue()
{
    if (m_isProcessing)
        co_return;
    // A step may finish after the queue is gone (a download at quit).
    const QPointer<ProcessingQueue> alive(this);
    m_isProcessing = true;
    emit stateChanged();
    while (!m_queue.empty()) {
        const Entry entry = m_queue.front();
        m_queue.erase(m_queue.begin());
        m_processingID = entry.id;
        emit stateChanged();
        if (entry.summaryOnly) {
            co_await m_steps.summarize(entry.id);
        } else if (const bool transcribed = co_await m_steps.transcribe(entry.id); alive && transcribed) {
            co_await m_steps.summarize(entry.id);
        }
        if (!alive)
            co_return;
        m_processingID.reset();
        emit stateChanged();
    }
    // No suspension between the empty test and the flag: an entry queued now
    // finds the loop stopped and starts another.
    if (m_steps.release)
        m_steps.release();
    m_isProcessing = false;
    emit stateChanged();
    emit drained();
}

} // namespace kavu
