// Against a real Secret Service (see with-keyring.sh).
#include "backend/KeychainStore.h"
#include "backend/SecretBackend.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

QString secretToolLookup(const QString& account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), KeychainStore::service,
                                               QStringLiteral("user"), account});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

TEST(KeychainRealTest, SaveReadDeleteInTheKeyring)
{
    KeychainStore::resetCacheForTesting();
    const QString session = QStringLiteral("{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"expiresAt\":1}");

    EXPECT_EQ(KeychainStore::read(KeychainStore::sessionAccount), std::nullopt);
    ASSERT_TRUE(KeychainStore::save(session, KeychainStore::sessionAccount));
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("sk-ant-ñ"), KeychainStore::apiKeyAccount));
    EXPECT_EQ(secretToolLookup(KeychainStore::sessionAccount), session);
    EXPECT_EQ(secretToolLookup(KeychainStore::apiKeyAccount), QStringLiteral("sk-ant-ñ"));

    // A fresh process reads the keyring, not the cache.
    KeychainStore::resetCacheForTesting();
    EXPECT_EQ(KeychainStore::read(KeychainStore::sessionAccount), session);
    EXPECT_EQ(KeychainStore::read(KeychainStore::apiKeyAccount), QStringLiteral("sk-ant-ñ"));
    // The reclaim rewrote it in place: still there, same value.
    EXPECT_EQ(secretToolLookup(KeychainStore::apiKeyAccount), QStringLiteral("sk-ant-ñ"));

    KeychainStore::remove(KeychainStore::sessionAccount);
    EXPECT_EQ(KeychainStore::read(KeychainStore::sessionAccount), std::nullopt);
    EXPECT_EQ(secretToolLookup(KeychainStore::sessionAccount), QString());
    KeychainStore::resetCacheForTesting();
    EXPECT_EQ(KeychainStore::read(KeychainStore::sessionAccount), std::nullopt);
    EXPECT_EQ(KeychainStore::read(KeychainStore::apiKeyAccount), QStringLiteral("sk-ant-ñ"));
}

// The label the desktop's password manager shows for the item.
QString secretToolLabel(const QString& account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                                               KeychainStore::service, QStringLiteral("user"), account});
    tool.waitForFinished(10000);
    // secret-tool prints the attributes on stdout or stderr by version.
    const QString out = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    for (const QString& line : out.split(u'\n'))
        if (line.startsWith(QStringLiteral("label = ")))
            return line.mid(8);
    return {};
}

TEST(KeychainRealTest, ItemsCarryKavusLabels)
{
    KeychainStore::resetCacheForTesting();
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("sk-ant-x"), KeychainStore::apiKeyAccount));
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("{}"), KeychainStore::sessionAccount));
    EXPECT_EQ(secretToolLabel(KeychainStore::apiKeyAccount), QStringLiteral("Kavu – Anthropic API key"));
    EXPECT_EQ(secretToolLabel(KeychainStore::sessionAccount), QStringLiteral("Kavu – kavu-session"));
    // Saving again keeps the label.
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("sk-ant-y"), KeychainStore::apiKeyAccount));
    EXPECT_EQ(secretToolLabel(KeychainStore::apiKeyAccount), QStringLiteral("Kavu – Anthropic API key"));
    KeychainStore::remove(KeychainStore::apiKeyAccount);
    KeychainStore::remove(KeychainStore::sessionAccount);
}

// Counts how often a timer already due when each keyring call starts fires
// inside that call: the main thread's events must wait until it returns.
template <class F>
int timerFiresDuring(F call)
{
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start(0);
    call();
    const int during = fired;
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1) << "the timer fires once the call has returned";
    return during;
}

TEST(KeychainRealTest, KeyringCallsRunNoEventsOfTheCaller)
{
    SecretServiceBackend backend;
    const QString service = QStringLiteral("kavu-test-events");
    EXPECT_EQ(timerFiresDuring([&] { EXPECT_EQ(backend.store(service, QStringLiteral("a"), {}, "uno"), 0); }), 0);
    EXPECT_EQ(timerFiresDuring([&] { EXPECT_EQ(backend.lookup(service, QStringLiteral("a")).bytes, "uno"); }), 0);
    EXPECT_EQ(timerFiresDuring([&] { EXPECT_EQ(backend.remove(service, QStringLiteral("a")), 0); }), 0);
    EXPECT_EQ(timerFiresDuring([&] { EXPECT_EQ(backend.lookup(service, QStringLiteral("a")).kind, SecretLookup::absent); }), 0);
}

TEST(KeychainRealTest, NoSecretServiceMeansAbsentAndRefusedSave)
{
    // Run without a session bus (see CMakeLists.txt): the store must refuse,
    // not fall back to a plain file.
    KeychainStore::resetCacheForTesting();
    EXPECT_EQ(KeychainStore::read(QStringLiteral("kavu-test-nobus")), std::nullopt);
    EXPECT_FALSE(KeychainStore::save(QStringLiteral("x"), QStringLiteral("kavu-test-nobus")));
    EXPECT_EQ(KeychainStore::read(QStringLiteral("kavu-test-nobus")), std::nullopt);

    SecretServiceBackend backend;
    EXPECT_EQ(timerFiresDuring([&] {
        EXPECT_EQ(backend.lookup(QStringLiteral("kavu-test-nobus"), QStringLiteral("a")).kind, SecretLookup::failed);
    }), 0);
}

} // namespace
