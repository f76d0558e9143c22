/*
 * Gives tests a model and an account that talk to fakes for the backend, the keychain and the
 * browser, so that a whole sign-in runs inside the test process. A test calls `makeAccount` first;
 * `signInForTest` then works on that account and leaves its handler in the backend.
 */
#pragma once

#include "backend/FakeBackend.h"
#include "backend/FakeSecretBackend.h"
#include "model/ModelTestSupport.h"

#include "backend/Account.h"
#include "backend/KeychainStore.h"
#include "model/AccountCloudCredentials.h"
#include "platform/UrlOpener.h"
#include "summaries/CloudCredentials.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace kavu::test {

// `user` is pasted in unquoted, so it must be a complete JSON value such as `{}`.
inline QByteArray tokenReply(const QByteArray& user)
{
    return R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":)" + user + "}";
}

// A model over temporary folders and an account on the loopback backend,
// registered as the cloud client's credentials.
class SignInFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        network.setProxy(QNetworkProxy::NoProxy);
        KeychainStore::setBackendForTesting(&keyring);
        KeychainStore::resetCacheForTesting();
    }
    void TearDown() override
    {
        // The registered credentials refer to the account, so they go before it, and the fake
        // keyring is detached only once the account is gone.
        CloudCredentials::setShared(nullptr);
        account.reset();
        KeychainStore::setBackendForTesting(nullptr);
        KeychainStore::resetCacheForTesting();
        ModelFixture::TearDown();
    }

    // A second call destroys the former account, so references from an earlier call must not be
    // used after it.
    Account& makeAccount(bool configured = true)
    {
        std::optional<Account::Config> config;
        if (configured)
            config = Account::Config{backend.url(), QStringLiteral("pk-test")};
        account = std::make_unique<Account>(config, &network, clock, opener, &telemetry);
        CloudCredentials::setShared(std::make_shared<AccountCloudCredentials>(*account));
        return *account;
    }

    // Signs in through the browser flow with a backend that answers.
    void signInForTest(Account::Provider provider = Account::Provider::google)
    {
        backend.handler = [](const FakeBackend::Request&) {
            return FakeBackend::Reply{200, tokenReply(R"({"email":"ana@example.com"})")};
        };
        // The task is started first and awaited last: the callback in between brings the code it
        // waits for.
        auto task = account->signIn(provider);
        ASSERT_TRUE(account->handleCallback(QUrl(QStringLiteral("kavu://auth-callback?code=c"))));
        ASSERT_TRUE(QCoro::waitFor(task));
    }

    FakeSecretBackend keyring;
    FakeBackend backend;
    QNetworkAccessManager network;
    FakeUrlOpener opener;
    std::unique_ptr<Account> account;
};

} // namespace kavu::test
