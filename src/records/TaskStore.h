#pragma once

#include "foundation/Clock.h"
#include "foundation/FileWriter.h"
#include "foundation/SaveRetry.h"
#include "foundation/Settings.h"
#include "foundation/TelemetrySink.h"
#include "records/ActionItem.h"
#include "records/AddedTask.h"
#include "records/MeetingStore.h"
#include "records/StoreFile.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace kavu {

// What the user did with each to-do (statuses by task key), the user's own
// typed tasks, and the same/not-same marks between to-dos. Main thread only;
// the files are written on a thread of the store's own.
class TaskStore : public QObject {
    Q_OBJECT

public:
    using Entry = TaskEntry;
    using Entries = TaskStates;

    explicit TaskStore(TelemetrySink& telemetry, const QString& root = MeetingStore::rootURL(),
                       Settings& settings = Settings::shared(), const Clock& clock = Clock::system(),
                       QObject* parent = nullptr);
    // Every save is on disk, or has failed, before the store goes.
    ~TaskStore() override = default;

    QString url() const { return m_file.path(); }
    QString ownURL() const { return m_ownFile.path(); }

    ActionStatus status(const ActionItem& item) const { return status(item.key); }
    ActionStatus status(const QString& meetingID, const QString& text) const;
    ActionStatus status(const QString& key) const;
    std::optional<Entry> entry(const QString& key) const;
    // Every stored status by task key; a key not here is open.
    const Entries& entries() const { return m_entries; }
    // The statuses of the to-dos not open, by key: what a worker needs to
    // tell open from closed.
    std::map<QString, ActionStatus> closedStatuses() const;
    // A to-do's status in a copy of `entries()`, read on any thread.
    static ActionStatus status(const Entries& entries, const QString& meetingID, const QString& text);

    void set(ActionStatus status, const QString& key);
    // One event and one write for the whole list; nothing for an empty list.
    void set(ActionStatus status, const std::vector<QString>& keys);
    // A marking of several to-dos at once, as the to-do list's rows make it:
    // one event per key, as if each were set alone, but one change and one
    // write for all; nothing for an empty list.
    void setEach(ActionStatus status, const std::vector<QString>& keys);

    const std::vector<AddedTask>& ownTasks() const { return m_ownTasks; }
    // Appends a typed task that belongs to no meeting and writes the list.
    void appendOwn(const AddedTask& task);
    std::vector<ActionItem> ownItems(const QString& userName) const;
    void deleteOwn(const QUuid& id);
    void saveOwn();

    const QSet<QString>& notSame() const { return m_notSame; }
    const QSet<QString>& sameAs() const { return m_sameAs; }
    void markSame(const QSet<QString>& pairs);
    void markNotSame(const QString& a, const QString& b);

    // Moves statuses from the old minutes' to-dos to the new minutes' ones.
    // `sameOrder`: only speakers were relabelled, so the lines kept their order.
    void carryOver(const QString& meetingID, const std::optional<QString>& oldMinutes,
                   const std::optional<QString>& newMinutes, bool sameOrder);

    // The failure of the last write, until the statuses and the own tasks
    // are both written again: a failed write is kept in memory and tried
    // again every SaveRetry::kInterval and before quit.
    const std::optional<QString>& saveError() const { return m_saveError; }
    // A write failed, or one is still on its way.
    bool hasUnsavedChanges() const { return m_statusesUnsaved || m_ownUnsaved || m_writer.writing(); }
    void retryFailedSaves();
    // Waits for every save so far to be written or to fail, and takes the
    // outcomes in; they come in on their own with the event loop otherwise.
    void flush();

    // Counts the statuses' saves: the file holds the statuses of a save once
    // its write has landed and nothing newer was saved.
    quint64 statusesVersion() const { return m_statusesVersion; }
    bool statusesWritten(quint64 version) const;
    const QTimer& retryTimer() const { return m_retry.timer(); }

signals:
    void changed();
    void saveErrorChanged();

private:
    void load();
    void save(bool report = true);
    void writeOwn(bool report);
    void afterWrite();
    void landed(std::vector<FileWriter::Outcome> outcomes);
    // A write's outcome; `path` is the file's.
    void recordWrite(const QString& path, const std::optional<QString>& error, bool report);
    void apply(ActionStatus status, const QString& key);
    void reportSaveFailure(const QString& what, const QString& why);

    TelemetrySink& m_telemetry;
    Settings& m_settings;
    const Clock& m_clock;
    StoreFile m_file;
    StoreFile m_ownFile;
    std::map<QString, Entry> m_entries;
    std::vector<AddedTask> m_ownTasks;
    QSet<QString> m_notSame;
    QSet<QString> m_sameAs;
    bool m_statusesUnsaved = false;
    bool m_ownUnsaved = false;
    std::optional<QString> m_saveError;
    quint64 m_statusesVersion = 0;
    quint64 m_writtenStatuses = 0;
    SaveRetry m_retry{[this] { retryFailedSaves(); }};
    // Last: its end waits for the writes, which use nothing above.
    FileWriter m_writer{QStringLiteral("las tareas"), [this](std::vector<FileWriter::Outcome> outcomes) { landed(std::move(outcomes)); }};
};

} // namespace kavu
