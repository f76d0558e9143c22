#pragma once

#include "foundation/Clock.h"
#include "foundation/FileWriter.h"
#include "foundation/SaveRetry.h"
#include "foundation/TelemetrySink.h"
#include "records/Meeting.h"
#include "records/MeetingSeries.h"
#include "records/MeetingStore.h"
#include "records/StoreFile.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>

#include <expected>
#include <map>
#include <optional>
#include <vector>

namespace kavu {

// The projects (labels shown as "#name") and the projects put on whole
// series, kept in projects.json. Projects on single meetings live in the
// meeting record. Main thread only; the file is written on a thread of the
// store's own.
class ProjectStore : public QObject {
    Q_OBJECT

public:
    // The file's whole content.
    struct Saved {
        std::map<QString, QString> names;                 // project key -> display name
        std::map<QString, std::vector<QString>> seriesTags; // series key -> project keys, in tagging order
        friend bool operator==(const Saved&, const Saved&) = default;
    };

    enum class RenameError { empty, taken };
    // The message shown for a refused rename.
    static QString message(RenameError error);

    static QString defaultURL() { return MeetingStore::rootURL() + QStringLiteral("/projects.json"); }

    explicit ProjectStore(TelemetrySink& telemetry, const QString& url = defaultURL(), const Clock& clock = Clock::system(),
                          QObject* parent = nullptr);
    // Every save is on disk, or has failed, before the store goes.
    ~ProjectStore() override = default;

    QString url() const { return m_file.path(); }
    const Saved& saved() const { return m_saved; }

    // The key of the project with that name, created when there is none;
    // nothing for a blank name.
    std::optional<QString> registerName(const QString& name);
    std::optional<QString> key(const QString& name) const;
    // "#" and the display name ("#" and the key when unknown).
    QString name(const QString& key) const;
    std::expected<void, RenameError> rename(const QString& key, const QString& newName);
    QStringList allKeys() const;

    std::vector<QString> tags(const QString& seriesKey) const;
    void setTag(const QString& projectKey, const QString& seriesKey, bool on);
    // The series' projects, then the meeting's own, less its exclusions.
    std::vector<QString> tags(const Meeting& meeting) const;
    std::vector<MeetingSeries> groups(const std::vector<Meeting>& meetings) const;

    // "#" and spaces trimmed, then case, diacritics and white space folded.
    static QString normalize(const QString& name);
    // White space, "#" and spaces trimmed from both ends.
    static QString displayName(const QString& typed);

    // A write failed, or one is still on its way. A failed save is tried
    // again when the store is next changed, every kRetryInterval, and
    // before quit.
    bool hasUnsavedChanges() const { return m_saveFailed || m_writer.writing(); }
    void retryFailedSave();
    // Waits for every save so far to be written or to fail, and takes the
    // outcomes in; they come in on their own with the event loop otherwise.
    void flush();
    const QTimer& retryTimer() const { return m_retry.timer(); }
    static constexpr std::chrono::seconds kRetryInterval = SaveRetry::kInterval;

signals:
    void changed();

private:
    void load();
    void save(bool reportFailure = true);
    void recordWrite(const std::optional<QString>& error, bool report);

    TelemetrySink& m_telemetry;
    StoreFile m_file;
    Saved m_saved;
    bool m_saveFailed = false;
    SaveRetry m_retry{[this] { retryFailedSave(); }};
    // Last: its end waits for the writes, which use nothing above.
    FileWriter m_writer{QStringLiteral("los proyectos"), [this](std::vector<FileWriter::Outcome> outcomes) {
        for (const FileWriter::Outcome& outcome : outcomes)
            recordWrite(outcome.error, outcome.report);
    }};
};

} // namespace kavu
