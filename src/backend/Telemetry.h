#pragma once

#include "Account.h"
#include "foundation/FileWriter.h"
#include "foundation/TelemetrySink.h"
#include "platform/Diagnostics.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace kavu {

class BearerTokenSource;
class Clock;
class Settings;

// The process-wide recorder of usage events, summary ratings and error
// reports. Entries wait in a queue kept in "telemetry-queue.json" and go to
// the backend in batches. Main thread only, except didReceive().
class Telemetry final : public QObject, public TelemetrySink {
    Q_OBJECT
public:
    using Rating = TelemetryRating;
    struct Event {
        QString name;
        std::map<QString, QString> props;
        QDateTime at;
    };
    struct ErrorReport {
        QString stage;
        QString message;
        std::optional<QString> detail;
    };
    template <class T>
    struct Entry {
        quint64 id; // identifies what a delivery sent; never stored
        T value;
    };
    struct Queue {
        std::vector<Entry<Event>> events;
        std::vector<Entry<Rating>> feedback;
        std::vector<Entry<ErrorReport>> errors;
    };

    struct Options {
        std::optional<Account::Config> config;
        QString dataFolder; // default: the XDG data folder's "Kavu"
        Settings* settings = nullptr;
        const Clock* clock = nullptr;
        QNetworkAccessManager* network = nullptr;
        std::function<BearerTokenSource*()> tokens; // the account, asked when a flush needs it
        DiagnosticsService* diagnostics = nullptr;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString homePath;  // default: the user's home folder
        QString userName;  // default: the login name
    };

    explicit Telemetry(Options options, QObject* parent = nullptr);
    // Ends a send under way, so its coroutine finishes instead of waiting
    // for a reply that no one will deliver.
    ~Telemetry() override;
    static Telemetry& shared();
    static QString defaultDataFolder();

    static bool isEnabled(const Settings& settings);
    bool isEnabled() const;
    QString installID();

    void start();
    void track(const QString& name, const std::map<QString, QString>& props = {}) override;
    void error(const QString& stage, const QString& message, const std::optional<QString>& detail = std::nullopt) override;
    void rate(const Rating& rating) override;
    void dropOptional();

    // Sends one batch and trims the queue by the reply.
    QCoro::Task<> flush();
    // The diagnostics service's callback; any thread.
    void didReceive(const std::vector<DiagnosticPayload>& payloads);

    const Queue& queue() const { return m_queue; }
    QString queueFile() const { return m_queueFile; }
    // Waits until the queue file holds every change so far.
    void waitForSaves() { m_writer.flush(); }
    bool isSending() const { return m_isSending; }
    const QTimer* timer() const { return m_timer; }

    // The name formed from a payload's crash, as the report carries it.
    static QString crashMessage(const CrashDiagnostic& crash);

signals:
    // A queued report finished arriving on the main thread; for tests.
    void diagnosticsRecorded();

private:
    bool gateClosed() const;
    void ensureLoaded();
    void save();
    void scheduleFlush();
    QString clean(const QString& text, qsizetype limit) const;
    QByteArray encodeQueue() const;
    template <class T>
    void append(std::vector<Entry<T>>& list, T value, size_t bound);

    Options m_options;
    Settings& m_settings;
    const Clock& m_clock;
    QString m_queueFile;
    Queue m_queue;
    bool m_loaded = false;
    bool m_isSending = false;
    bool m_closing = false;
    QPointer<QNetworkReply> m_sending;
    quint64 m_nextID = 1;
    QTimer* m_timer = nullptr;
    std::optional<QString> m_installID;
    // The queue file is written off the calling thread: an event tracked on
    // a click would otherwise wait for the disk. A failed write is tried
    // again by the next save.
    FileWriter m_writer{QStringLiteral("la telemetría"), [](std::vector<FileWriter::Outcome>) {}};
};

} // namespace kavu
