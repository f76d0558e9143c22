#pragma once

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/FileStamp.h"
#include "foundation/FileWriter.h"
#include "foundation/SaveRetry.h"
#include "records/Meeting.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kavu {

// Every meeting of the data folder, in memory; the only writer of the
// meeting files. Main thread only; the files are written on a thread of the
// store's own, in the order they were saved.
class MeetingStore : public QObject {
    Q_OBJECT

public:
    // The data folder, as DataFolder::root() decides it.
    static QString rootURL();
    // Picks the data folder inside `dataHome`, moving a former "Velkor"
    // folder to "Kavu" when only the former exists.
    static QString resolveRoot(const QString& dataHome);

    // Meeting files are decoded on `loadThreads` threads (0: one per core).
    explicit MeetingStore(const QString& root = rootURL(), const Clock& clock = Clock::system(), QObject* parent = nullptr,
                          int loadThreads = 0);
    // Every save is on disk, or has failed, before the store goes.
    ~MeetingStore() override = default;

    // Newest start first after loading.
    const std::vector<Meeting>& meetings() const { return m_meetings; }
    // The last failure text of loading, saving or deleting; a save's failure
    // is cleared once every unsaved meeting is written, the others never.
    const std::optional<QString>& saveError() const { return m_saveError; }
    // Meetings whose last save failed: written again every
    // SaveRetry::kInterval and before quit.
    const QSet<QString>& unsaved() const { return m_unsaved; }
    void retryFailedSaves();
    // Waits for every save so far to be written or to fail, and takes the
    // outcomes in; they come in on their own with the event loop otherwise.
    void flush();
    // Saves handed to the writer whose outcome has not come in.
    bool writing() const { return m_writer->writing(); }
    // The meeting's file holds its last save: no write failed or waits.
    bool isWritten(const QString& id) const { return !m_unsaved.contains(id) && !m_writer->writing(id); }
    const QTimer& retryTimer() const { return m_retry.timer(); }
    QString meetingsFolder() const { return m_meetingsFolder; }
    // The absolute folder the meeting's files live in (the one it was loaded
    // from); nothing when its id names no folder it may use.
    std::optional<QString> folderPath(const QString& id) const;

    // The meeting's file as it was when it was loaded, while the store has
    // not written it since; nothing otherwise.
    std::optional<FileStamp> loadedStamp(const QString& id) const;

    std::optional<Meeting> meeting(const QString& id) const;
    std::expected<Meeting, FileError> create(const QString& appName);
    // The meeting in memory at once; its file shortly after, off this thread.
    void save(const Meeting& meeting);
    // Moves the meeting's folder to the Trash.
    void remove(const QString& id);

signals:
    void meetingsChanged();
    // The one meeting a save or removal changed, just before meetingsChanged.
    void meetingChanged(const QString& id);
    void saveErrorChanged();
    // Every save handed over so far is written or has failed.
    void writesLanded();

private:
    // A meeting read at load, where it was decoded, and its folder's name.
    struct Loaded {
        Meeting& meeting;
        const QString& folder;
        qint64 startedAt; // milliseconds since the epoch, for the order
    };
    void load();
    // A file that repeats another file's id gets a fresh id, saved into its
    // own folder, so each listed meeting saves where it was loaded from.
    void giveDuplicatesFreshIds(std::vector<Loaded>& loaded);
    void setSaveError(const QString& text, bool fromWrite = false);
    // Hands the meeting's file to the writer; the outcome is recorded when
    // it comes back.
    void write(const Meeting& meeting, bool report);
    // Records a write's failure, shown when `report`, or its success.
    void recordWrite(const QString& id, const std::optional<QString>& error, bool report);
    void landed(std::vector<FileWriter::Outcome> outcomes);
    // The folder a meeting lives in: the one it was loaded from, or its id
    // when that is a plain folder name no other meeting's file sits in;
    // otherwise an error saying why.
    std::expected<QString, FileError> folderOf(const QString& id) const;

    const Clock& m_clock;
    int m_loadThreads = 0;
    QString m_meetingsFolder;
    std::vector<Meeting> m_meetings;
    QSet<QString> m_unsaved;
    std::unique_ptr<FileWriter> m_writer;
    std::optional<QString> m_saveError;
    bool m_saveErrorFromWrite = false;
    SaveRetry m_retry{[this] { retryFailedSaves(); }};
    std::map<QString, QString> m_loadedFolders; // id -> folder name it was read from
    QHash<QString, FileStamp> m_loadedStamps;   // folder name -> its file when loaded, until written
    // Folders found holding a meeting file at load, readable or not: no other
    // id may write into them.
    QSet<QString> m_claimedFolders;
};

} // namespace kavu
