#pragma once

#include "foundation/AtomicFile.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavu {

// Writes a store's files on a thread of its own, so a save never holds the
// interface thread on the disk (an fsync on a busy disk can take a tenth of
// a second). Writes run in the order handed over; one still waiting is
// replaced by a newer write of the same key. Outcomes come back on the
// owner's thread with its event loop, and only the newest write of a key
// decides: an older outcome is stale. Owner's thread only.
class FileWriter {
public:
    using Write = std::function<std::expected<void, FileError>()>;
    struct Outcome {
        QString key;
        // Whether the failure is to be shown: a retry of a failed write is quiet.
        bool report = false;
        std::optional<QString> error;
    };

    // `landed` takes the outcomes of the newest writes, in the order written,
    // on the thread that made the writer. `what` names the files in the log.
    FileWriter(QString what, std::function<void(std::vector<Outcome>)> landed);
    // Waits for every write handed over; a failure not taken in by then
    // goes to the log, as nobody is left to show it.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // `write` runs on the writer's thread.
    void add(const QString& key, Write write, bool report);
    // The write of `key` on its way no longer decides anything.
    void forget(const QString& key) { m_writing.remove(key); }
    bool writing() const { return !m_writing.isEmpty(); }
    bool writing(const QString& key) const { return m_writing.contains(key); }

    // Waits for every write so far and hands their outcomes to `landed` now.
    void flush();

private:
    class Thread;
    std::vector<Outcome> takeNewest();

    QString m_what;
    std::function<void(std::vector<Outcome>)> m_landed;
    // key -> number of its newest write
    QHash<QString, quint64> m_writing;
    quint64 m_writes = 0;
    std::atomic<bool> m_takeQueued{false};
    // Outcomes are posted to it; its end drops those not yet taken in.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<Thread> m_thread;
};

} // namespace kavu
