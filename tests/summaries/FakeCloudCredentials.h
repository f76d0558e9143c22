/*
 * Stands in for the stored cloud credentials: a test writes the public fields, and the overrides
 * hand them back unchanged, except that token requests are logged and numbered.
 */
#pragma once

#include "summaries/CloudCredentials.h"

#include <QList>

namespace kavu::test {

// Credentials as the test sets them; records every token request.
class FakeCloudCredentials : public CloudCredentials {
public:
    std::optional<CloudAccountConfig> backend;
    bool session = false;
    std::optional<QString> key;
    std::optional<QString> tokenFailure;
    QList<bool> tokenRequests; // forceRefresh of each request
    int refreshes = 0;

    std::optional<CloudAccountConfig> config() const override { return backend; }
    bool hasStoredSession() const override { return session; }
    std::optional<QString> apiKey() const override { return key; }
    QCoro::Task<std::expected<QString, QString>> accessToken(bool forceRefresh) override
    {
        // Logged before the failure check, so refused requests count as well.
        tokenRequests.append(forceRefresh);
        if (tokenFailure)
            co_return std::unexpected(*tokenFailure);
        if (forceRefresh)
            ++refreshes;
        // The number shows which refresh produced the token: "token-0" at first, "token-1" after
        // one successful forced refresh.
        co_return QStringLiteral("token-%1").arg(refreshes);
    }
};

} // namespace kavu::test
