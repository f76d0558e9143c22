#pragma once

#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <expected>
#include <memory>
#include <optional>

namespace kavu {

// The backend's base address and publishable key.
struct CloudAccountConfig {
    QUrl url;
    QString publishableKey;

    friend bool operator==(const CloudAccountConfig&, const CloudAccountConfig&) = default;
};

// What the cloud client needs of the account and the secret store. The
// application hands in the real account; tests hand in a fake.
class CloudCredentials {
public:
    virtual ~CloudCredentials() = default;

    // Absent when no backend is configured.
    virtual std::optional<CloudAccountConfig> config() const = 0;
    // Whether a signed-in session is stored.
    virtual bool hasStoredSession() const = 0;
    // The user's own key ("anthropic-api-key"), if one is stored.
    virtual std::optional<QString> apiKey() const = 0;
    // The session's access token, refreshed first when asked or about to
    // expire; on failure, the description to show the user. Main thread.
    virtual QCoro::Task<std::expected<QString, QString>> accessToken(bool forceRefresh) = 0;

    // The process-wide credentials; nothing until the application sets them,
    // which reads as no backend, no session and no key.
    static CloudCredentials* shared();
    static void setShared(std::shared_ptr<CloudCredentials> credentials);
};

} // namespace kavu
