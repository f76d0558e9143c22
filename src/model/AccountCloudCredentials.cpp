/*
 * Answers the cloud client from the account it was given, which it does not own and which must
 * outlive it; only the API key comes from KeychainStore instead.
 */
#include "AccountCloudCredentials.h"

#include "backend/Account.h"
#include "backend/KeychainStore.h"

namespace kavu {

AccountCloudCredentials::AccountCloudCredentials(Account& account) : m_account(account) {}

std::optional<CloudAccountConfig> AccountCloudCredentials::config() const
{
    const auto& config = m_account.configuration();
    if (!config)
        return std::nullopt;
    return CloudAccountConfig{config->url, config->publishableKey};
}

bool AccountCloudCredentials::hasStoredSession() const
{
    return m_account.isSignedIn();
}

std::optional<QString> AccountCloudCredentials::apiKey() const
{
    auto key = KeychainStore::read(KeychainStore::apiKeyAccount);
    // A key of nothing but whitespace counts as no key; any other is returned as stored,
    // untrimmed.
    if (key && key->trimmed().isEmpty())
        return std::nullopt;
    return key;
}

QCoro::Task<std::expected<QString, QString>> AccountCloudCredentials::accessToken(bool forceRefresh)
{
    auto token = co_await m_account.accessToken(forceRefresh);
    // Only the error's message reaches the caller.
    if (!token)
        co_return std::unexpected(token.error().message);
    co_return *token;
}

} // namespace kavu
