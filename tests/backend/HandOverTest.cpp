#include "FakeBackend.h"
#include "FakeSecretBackend.h"

#include "backend/Account.h"
#include "backend/KeychainStore.h"
#include "foundation/Clock.h"
#include "platform/SingleInstance.h"
#include "platform/UrlOpener.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

TEST(HandOverTest, SecondProcessCallbackReachesTheWaitingSignIn)
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("kavu.socket"));
    SingleInstance running(socket);
    ASSERT_TRUE(running.listen());
    SingleInstance other(socket);
    EXPECT_FALSE(other.listen()); // the first copy answers

    test::FakeSecretBackend keyring;
    KeychainStore::setBackendForTesting(&keyring);
    KeychainStore::resetCacheForTesting();
    test::FakeBackend backend;
    backend.handler = [](const test::FakeBackend::Request&) {
        return test::FakeBackend::Reply{200, R"({"access_token":"a","refresh_token":"r"})"};
    };
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    FakeUrlOpener opener;
    Account account(Account::Config{backend.url(), QStringLiteral("pk")}, &network, Clock::system(), opener, nullptr);
    QObject::connect(&running, &SingleInstance::messageReceived, &account,
                     [&](const QString& message) { account.handleCallback(QUrl(message)); });

    auto signIn = account.signIn(Account::Provider::google);
    // Fail rather than wait for ever when the address never arrives.
    QTimer::singleShot(10000, &account, [&] { account.cancelSignIn(); });
    QProcess client;
    client.start(QStringLiteral(KAVU_HANDOVER_CLIENT), {socket, QStringLiteral("kavu://auth-callback?code=from-second")});
    EXPECT_TRUE(QCoro::waitFor(signIn));
    client.waitForFinished(5000);
    EXPECT_EQ(client.exitCode(), 0);
    ASSERT_EQ(backend.requests.size(), 1u);
    EXPECT_EQ(backend.requests[0].json().value(QStringLiteral("auth_code")).toString(), QStringLiteral("from-second"));
    EXPECT_TRUE(account.session());
    KeychainStore::setBackendForTesting(nullptr);
}

TEST(HandOverTest, StaleSocketIsTakenOverAndNoOneAnswersIsReported)
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("kavu.socket"));
    EXPECT_FALSE(SingleInstance::send(socket, QStringLiteral("kavu://auth-callback?code=x"), 500));
    {
        QFile stale(socket);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly)); // left behind by a copy that died
    }
    SingleInstance running(socket);
    EXPECT_TRUE(running.listen());
}

} // namespace
