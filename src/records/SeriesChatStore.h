#pragma once

#include "foundation/Clock.h"
#include "foundation/FileWriter.h"
#include "foundation/SaveRetry.h"
#include "foundation/TelemetrySink.h"
#include "records/ChatMessage.h"
#include "records/MeetingStore.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>

#include <map>
#include <optional>
#include <vector>

namespace kavu {

// Every conversation about a series ("<series key>"), a project
// ("project:<key>") or all meetings ("all-meetings:"), one JSON file each in
// the folder "series" of the data folder. Main thread only; the files are
// written on a thread of the store's own.
class SeriesChatStore : public QObject {
    Q_OBJECT

public:
    explicit SeriesChatStore(TelemetrySink& telemetry, const QString& root = MeetingStore::rootURL(),
                             const Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Every save is on disk, or has failed, before the store goes.
    ~SeriesChatStore() override = default;

    QString folder() const { return m_folder; }

    std::vector<ChatMessage> messages(const QString& key) const;
    // Adds the message and writes that conversation's file, shortly after.
    void append(const ChatMessage& message, const QString& key);
    // The summed usage of the conversation; nothing when no message has any.
    std::optional<ClaudeUsage> usage(const QString& key) const;
    // Forgets the conversation and deletes its file.
    void clear(const QString& key);

    // Conversations with a question in flight; never stored.
    const QSet<QString>& pending() const { return m_pending; }
    void setPending(const QSet<QString>& pending);

    // The key with every character that is no letter or number made "-",
    // cut to 40 characters, "-", and the first 8 hex digits of the key's
    // SHA-256, then ".json".
    static QString fileName(const QString& key);

    // Conversations whose last save failed; tried again when the store is
    // next changed, every kRetryInterval, and before quit.
    const QSet<QString>& unsaved() const { return m_unsaved; }
    void retryFailedSaves();
    // Waits for every save so far to be written or to fail, and takes the
    // outcomes in; they come in on their own with the event loop otherwise.
    void flush();
    const QTimer& retryTimer() const { return m_retry.timer(); }
    static constexpr std::chrono::seconds kRetryInterval = SaveRetry::kInterval;

signals:
    void changed();

private:
    QString url(const QString& key) const;
    void load();
    void convertFormerKeys();
    void save(const QString& key, bool reportFailure = true);
    void recordFailure(const QString& key, const QString& why, bool report);
    void landed(std::vector<FileWriter::Outcome> outcomes);
    void updateRetryTimer();

    TelemetrySink& m_telemetry;
    const Clock& m_clock;
    QString m_folder;
    std::map<QString, std::vector<ChatMessage>> m_chats;
    QSet<QString> m_pending;
    QSet<QString> m_held; // undecodable files not yet moved aside; never written over
    QSet<QString> m_unopenable; // files that could not be opened; nothing written while they exist
    QSet<QString> m_unsaved;
    SaveRetry m_retry{[this] { retryFailedSaves(); }};
    // Last: its end waits for the writes, which use nothing above.
    FileWriter m_writer{QStringLiteral("el chat"), [this](std::vector<FileWriter::Outcome> outcomes) { landed(std::move(outcomes)); }};
};

} // namespace kavu
