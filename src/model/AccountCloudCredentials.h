#pragma once

#include "summaries/CloudCredentials.h"

namespace kavu {

class Account;

// The cloud client's view of the signed-in account and the keyring's own
// key, registered at start so the client finds its route.
class AccountCloudCredentials final : public CloudCredentials {
public:
    explicit AccountCloudCredentials(Account& account);

    std::optional<CloudAccountConfig> config() const override;
    bool hasStoredSession() const override;
    std::optional<QString> apiKey() const override;
    QCoro::Task<std::expected<QString, QString>> accessToken(bool forceRefresh) override;

private:
    Account& m_account;
};

} // namespace kavu
