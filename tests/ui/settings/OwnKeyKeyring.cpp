// The own API key rows against the real keyring of a private Secret
// Service (run by with-keyring.sh) and a loopback Messages server.
#include "SettingsFixture.h"
#include "summaries/CloudReplies.h"
#include "summaries/FakeHttpServer.h"

#include "summaries/ClaudeClient.h"

#include <QProcess>
#include <QSignalSpy>

using namespace kavu;
using namespace kavu::test;

namespace {

QString secretToolLookup()
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), KeychainStore::service,
                                               QStringLiteral("user"), KeychainStore::apiKeyAccount});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

class OwnKeyTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The real keyring, not the fixture's in-memory one.
        KeychainStore::setBackendForTesting(nullptr);
        KeychainStore::resetCacheForTesting();
        KeychainStore::remove(KeychainStore::apiKeyAccount);
        ClaudeClient::Options options = ClaudeClient::options();
        savedOptions = options;
        options.endpoint = server.url(QStringLiteral("/v1/messages"));
        options.wait = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
        ClaudeClient::setOptions(options);
    }
    void TearDown() override
    {
        KeychainStore::remove(KeychainStore::apiKeyAccount);
        ClaudeClient::setOptions(savedOptions);
        SettingsFixture::TearDown();
    }

    void waitForTest(SettingsViewModel& view)
    {
        QSignalSpy done(&view, &SettingsViewModel::keyTestFinished);
        if (view.isTestingKey()) {
            ASSERT_TRUE(done.wait(10000));
        }
    }

    FakeHttpServer server;
    ClaudeClient::Options savedOptions;
};

} // namespace

TEST_F(OwnKeyTest, SavedTrimmedAndNeverEmpty)
{
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);

    // Blank fields cannot be saved, whatever white space they hold; a key
    // already stored stays.
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("sk-old"), KeychainStore::apiKeyAccount));
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t "), QStringLiteral("\n"),
                                QStringLiteral(" \r\n "), QStringLiteral("\u00a0")}) {
        view->setAPIKeyInput(blank);
        EXPECT_FALSE(view->canSaveKey()) << blank.toStdString();
        view->saveAPIKey();
        EXPECT_FALSE(view->hasAPIKey());
    }
    KeychainStore::resetCacheForTesting();
    EXPECT_EQ(secretToolLookup(), QStringLiteral("sk-old"));
    EXPECT_TRUE(ClaudeClient::route().has_value());

    view->setAPIKeyInput(QStringLiteral("  sk-ant-nuevo\n"));
    EXPECT_TRUE(view->canSaveKey());
    view->saveAPIKey();
    EXPECT_TRUE(view->hasAPIKey());
    EXPECT_TRUE(view->apiKeyInput().isEmpty());
    EXPECT_FALSE(view->apiKeyStatus().has_value());
    EXPECT_EQ(secretToolLookup(), QStringLiteral("sk-ant-nuevo"));
    // Saving makes no request and keeps the engine.
    EXPECT_TRUE(server.requests().isEmpty());
    // Never in the settings file.
    QFile file(dir.filePath(QStringLiteral("settings.json")));
    if (file.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(file.readAll().contains("sk-ant-nuevo"));
    }
}

TEST_F(OwnKeyTest, ConnectionTestWithAGoodAndARefusedKey)
{
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("sk-ant-bueno"), KeychainStore::apiKeyAccount));
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    ASSERT_TRUE(view->hasAPIKey());

    server.enqueue(200, cloudReply(QStringLiteral("OK")));
    view->testAPIKey();
    EXPECT_TRUE(view->isTestingKey());
    view->testAPIKey(); // disabled while running: no second request
    waitForTest(*view);
    EXPECT_EQ(view->apiKeyStatus(), std::optional<QString>(QStringLiteral("✓ Conexión correcta.")));
    EXPECT_FALSE(view->isTestingKey());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].headers.value("x-api-key"), QByteArray("sk-ant-bueno"));

    server.enqueue(401, cloudErrorBody(QStringLiteral("invalid x-api-key")));
    view->testAPIKey();
    waitForTest(*view);
    EXPECT_EQ(view->apiKeyStatus(), std::optional<QString>(QStringLiteral("✗ La API key no es válida.")));
    EXPECT_TRUE(view->hasAPIKey());
    EXPECT_EQ(secretToolLookup(), QStringLiteral("sk-ant-bueno"));
}

TEST_F(OwnKeyTest, DeletingFallsBackOnlyFromTheCloudWithNoRouteLeft)
{
    const struct {
        const char* name;
        SummaryEngine before;
        SummaryEngine after;
    } cases[] = {
        {"cloud", SummaryEngine::claude, SummaryEngine::automatic},
        {"local", SummaryEngine::local, SummaryEngine::local},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KeychainStore::save(QStringLiteral("sk-ant-x"), KeychainStore::apiKeyAccount));
        Account& shared = makeAccount(false);
        auto model = makeModel();
        model->setSummaryEngine(c.before);
        auto view = makeSettings(*model, shared);
        view->deleteAPIKey();
        EXPECT_FALSE(view->hasAPIKey());
        EXPECT_TRUE(secretToolLookup().isEmpty());
        EXPECT_EQ(model->summaryEngine(), c.after);
        EXPECT_EQ(settings->string(QStringLiteral("summaryEngine")), std::optional<QString>(rawValue(c.after)));
    }
}

TEST_F(OwnKeyTest, ATestRunningWhenTheKeyGoesWritesUnderTheEmptyField)
{
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("sk-ant-lento"), KeychainStore::apiKeyAccount));
    Account& shared = makeAccount(false);
    auto model = makeModel();
    auto view = makeSettings(*model, shared);
    ScriptedResponse slow(200, cloudReply(QStringLiteral("OK")));
    slow.chunks = 4;
    slow.chunkIntervalMs = 150;
    server.enqueue(slow);
    view->testAPIKey();
    ASSERT_TRUE(view->isTestingKey());
    view->deleteAPIKey();
    EXPECT_FALSE(view->hasAPIKey());
    EXPECT_FALSE(view->apiKeyStatus().has_value());
    waitForTest(*view);
    EXPECT_FALSE(view->hasAPIKey());
    EXPECT_FALSE(view->isTestingKey());
    EXPECT_TRUE(view->apiKeyStatus().has_value());
}
