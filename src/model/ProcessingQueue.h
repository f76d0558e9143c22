#pragma once

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {

// Meetings waiting for a transcript and minutes, first in, first out; one
// drain loop on the main thread runs them one at a time. The steps are the
// model's own; the queue only orders and awaits them.
class ProcessingQueue : public QObject {
    Q_OBJECT

public:
    struct Entry {
        QString id;
        bool summaryOnly = false;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Steps {
        // True when the meeting (if still stored) now waits for its summary.
        std::function<QCoro::Task<bool>(QString id)> transcribe;
        // Writes the meeting's final state itself.
        std::function<QCoro::Task<void>(QString id)> summarize;
        // Frees the cached transcriber and diarizer once the queue is empty.
        std::function<void()> release;
    };

    explicit ProcessingQueue(Steps steps, QObject* parent = nullptr);

    // Adds the meeting, or upgrades its waiting entry to a full run; never
    // downgrades one. Starts a loop only for a new entry.
    void enqueue(const QString& id, bool summaryOnly);

    const std::vector<Entry>& entries() const { return m_queue; }
    const std::optional<QString>& processingID() const { return m_processingID; }
    bool isProcessing() const { return m_isProcessing; }
    // Processing now or meetings waiting.
    bool isBusy() const { return m_isProcessing || !m_queue.empty(); }

signals:
    // The entries, the meeting under way or the running flag changed.
    void stateChanged();
    // The loop found the queue empty and stopped.
    void drained();

private:
    QCoro::Task<void> drainQueue();

    Steps m_steps;
    std::vector<Entry> m_queue;
    std::optional<QString> m_processingID;
    bool m_isProcessing = false;
};

} // namespace kavu
