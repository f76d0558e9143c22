// The cloud step's own key against the desktop's real keyring: a loopback
// server stands in for the provider. Run beside a private Secret Service
// (with-keyring.sh), and once without a session bus for the refused save.
#include "summaries/LoopbackCloud.h"
#include "summaries/CloudReplies.h"
#include "summaries/FakeHttpServer.h"

#include "backend/Account.h"
#include "backend/KeychainStore.h"
#include "foundation/Clock.h"
#include "platform/UrlOpener.h"
#include "summaries/ClaudeClient.h"
#include "ui/onboarding/ClaudeStep.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kavu::test {
namespace {

QString secretToolLookup(const QString& account)
{
    QProcess tool;
    tool.start(u"secret-tool"_s, {u"lookup"_s, u"server"_s, KeychainStore::service, u"user"_s, account});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

class CloudKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeychainStore::resetCacheForTesting();
        useCloudEndpoint(cloud.url(u"/v1/messages"_s));
        step.setAccount(&account);
    }
    void TearDown() override { ClaudeClient::setOptions({}); }

    void saveAndTest(const QString& key)
    {
        step.setApiKey(key);
        step.saveAndTest();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !step.isTesting(); }, 20000));
    }

    FakeHttpServer cloud;
    QNetworkAccessManager network;
    FakeUrlOpener opener;
    FixedClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::UTC)};
    Account account{std::nullopt, &network, clock, opener, nullptr};
    ClaudeStep step;
};

TEST_F(CloudKeyringTest, APassingKeyIsSavedTrimmedARefusedOneIsNot)
{
    ASSERT_TRUE(step.ownKeyMode());
    cloud.enqueue(401, cloudErrorBody(u"invalid x-api-key"_s));
    saveAndTest(u"sk-ant-refused"_s);
    EXPECT_EQ(step.status(), u"La API key no es válida."_s);
    EXPECT_TRUE(secretToolLookup(KeychainStore::apiKeyAccount).isEmpty());

    cloud.enqueue(200, cloudReply(u"OK"_s));
    saveAndTest(u" \tsk-ant-real-key \n"_s);
    EXPECT_TRUE(step.connected());
    EXPECT_EQ(step.status(), u"Conectado."_s);
    EXPECT_EQ(secretToolLookup(KeychainStore::apiKeyAccount), u"sk-ant-real-key"_s);

    // A new step starts in the saved state; another key keeps the stored one.
    ClaudeStep again;
    again.setAccount(&account);
    EXPECT_TRUE(again.connected());
    again.useAnotherKey();
    EXPECT_EQ(secretToolLookup(KeychainStore::apiKeyAccount), u"sk-ant-real-key"_s);
}

TEST_F(CloudKeyringTest, NoSecretServiceShowsTheSaveError)
{
    cloud.enqueue(200, cloudReply(u"OK"_s));
    saveAndTest(u"sk-ant-nowhere"_s);
    EXPECT_FALSE(step.connected());
    EXPECT_TRUE(step.status().startsWith(u"No se pudo guardar en el anillo de claves ("_s)) << step.status().toStdString();
    EXPECT_EQ(step.apiKey(), u"sk-ant-nowhere"_s);
}

} // namespace
} // namespace kavu::test
