#pragma once

#include "CloudCredentials.h"
#include "records/ClaudeUsage.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kavu {

// A transport failure, passed on as the network layer reported it.
class CloudTransportError : public std::exception {
public:
    CloudTransportError(QNetworkReply::NetworkError code, QString description);
    QNetworkReply::NetworkError code() const { return m_code; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_description;
    QByteArray m_utf8;
};

// A reply body that is not JSON at all.
class CloudReplyFormatError : public std::exception {
public:
    explicit CloudReplyFormatError(QString description);
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// Lets the caller give up a request it started (a sheet that closes): the
// reply in flight is aborted and the request throws CloudCancelled. Main
// thread only.
class CloudCancellation {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Set by the client while a reply is in flight.
    void setAbort(std::function<void()> abort) { m_abort = std::move(abort); }

private:
    bool m_cancelled = false;
    std::function<void()> m_abort;
};

// The caller cancelled the request: not a failure, nothing to report.
class CloudCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// The one way Kavu talks to the cloud model: a Messages request straight to
// the vendor with the user's key, or relayed by the backend for a signed-in
// user. Stateless apart from its process-wide options.
class ClaudeClient {
public:
    ClaudeClient() = delete;

    struct Route {
        enum class Kind { key, account };
        Kind kind = Kind::key;
        QString apiKey;             // kind key
        CloudAccountConfig account; // kind account

        static Route key(QString apiKey) { return {Kind::key, std::move(apiKey), {}}; }
        static Route viaAccount(CloudAccountConfig config) { return {Kind::account, {}, std::move(config)}; }
        friend bool operator==(const Route&, const Route&) = default;
    };

    struct Turn {
        QString role; // "user" or "assistant"
        QString text;
    };

    struct Reply {
        QString text;
        ClaudeUsage usage;
    };

    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    struct Options {
        QUrl endpoint = QUrl(QStringLiteral("https://api.anthropic.com/v1/messages"));
        // No bytes for this long ends a request; a reply that keeps arriving
        // is never cut by it.
        std::chrono::milliseconds idleTimeout{60'000};
        // The longest a whole request may take.
        std::chrono::milliseconds totalTimeout{900'000};
        // Waits between attempts; by default a sleep that counts time the
        // computer spends suspended.
        Wait wait;
    };

    static Options options();
    static void setOptions(Options options);

    // Where a request goes now, or nowhere. Without a backend only the user's
    // own key counts; with one, only a signed-in session does.
    static std::optional<Route> route();
    // The user's own key, only when no backend is configured.
    static std::optional<QString> userAPIKey();

    // Sends one Messages request, at most three times in all, and returns
    // the reply's text and usage. Throws SummaryError for the failures it
    // words, CloudTransportError and CloudReplyFormatError otherwise.
    // `model` absent: the stored choice. `apiKey` non-empty: used instead of
    // the stored route (to test a key before it is saved). A cancelled
    // `cancellation` ends the request with CloudCancelled, before any send,
    // during one or after a wait.
    static QCoro::Task<Reply> converse(QString system, QList<Turn> turns, int maxTokens,
                                       std::optional<QString> model = std::nullopt, bool cacheSystem = false,
                                       std::optional<QString> apiKey = std::nullopt,
                                       std::shared_ptr<CloudCancellation> cancellation = nullptr);

    // The parts of a call, open for tests.
    static QByteArray requestBody(const QString& system, const QList<Turn>& turns, int maxTokens, const QString& model,
                                  bool cacheSystem);
    static Reply parse(const QByteArray& body);
    static std::optional<QString> errorMessage(const QByteArray& body);
    // The wait before attempt `attempt` + 1: "retry-after" seconds when the
    // whole value is a number, else 2^attempt seconds; never over 60 s.
    static std::chrono::milliseconds retryWait(const std::optional<QByteArray>& retryAfter, int attempt);
    // Failures that mean the request never reached a server.
    static bool neverReachedServer(QNetworkReply::NetworkError code);
    // Sleeps on the clock that keeps counting while the computer sleeps.
    static QCoro::Task<void> sleepCountingSuspend(std::chrono::milliseconds duration);
};

} // namespace kavu
