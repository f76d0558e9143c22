/*
 * Checks how the keychain store caches answers, reclaims items and reports refusals, against a
 * fake keyring held in memory. Each test seeds the fake's items or status codes, calls the store's
 * static functions, then compares the answer with the fake's counts of lookups and stores. The
 * backend and cache are static, so the fixture resets them before each test; a reset in the middle
 * of a test stands for a new process.
 */
#include "FakeSecretBackend.h"

#include "backend/KeychainStore.h"
#include "foundation/Settings.h"

#include <gtest/gtest.h>

using namespace kavu;

namespace {

class KeychainStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeychainStore::setBackendForTesting(&keyring);
        KeychainStore::resetCacheForTesting();
        // These flags sit in the shared settings and survive a cache reset. One left by an earlier
        // test would make the first read skip its reclaim.
        Settings::shared().remove(QStringLiteral("keychainReclaimed.kavu-session"));
        Settings::shared().remove(QStringLiteral("keychainReclaimed.anthropic-api-key"));
    }
    // The store is given only a pointer, so it must let go of the fake before the fixture destroys
    // it.
    void TearDown() override { KeychainStore::setBackendForTesting(nullptr); }

    test::FakeSecretBackend keyring;
};

TEST_F(KeychainStoreTest, AbsentItemIsCachedUntilSaved)
{
    EXPECT_EQ(KeychainStore::read(QStringLiteral("anthropic-api-key")), std::nullopt);
    EXPECT_EQ(KeychainStore::read(QStringLiteral("anthropic-api-key")), std::nullopt);
    // Two reads but one lookup: the absence itself is cached.
    EXPECT_EQ(keyring.lookups, 1);

    ASSERT_TRUE(KeychainStore::save(QStringLiteral("sk-1"), QStringLiteral("anthropic-api-key")));
    EXPECT_EQ(KeychainStore::read(QStringLiteral("anthropic-api-key")), QStringLiteral("sk-1"));
    // The save refreshed the cache, so reading the new value needs no second lookup.
    EXPECT_EQ(keyring.lookups, 1);
    EXPECT_EQ(keyring.labels[QStringLiteral("anthropic-api-key")], QStringLiteral("Kavu – Anthropic API key"));
}

TEST_F(KeychainStoreTest, DeleteCachesAbsentEvenWhenAnotherProcessWritesAgain)
{
    keyring.items[QStringLiteral("kavu-session")] = "{}";
    KeychainStore::remove(QStringLiteral("kavu-session"));
    keyring.items[QStringLiteral("kavu-session")] = "{\"x\":1}";
    EXPECT_EQ(KeychainStore::read(QStringLiteral("kavu-session")), std::nullopt);
    // Neither the removal nor the read looked the item up; the answer came from the cache.
    EXPECT_EQ(keyring.lookups, 0);
}

TEST_F(KeychainStoreTest, FailedReadIsNotCached)
{
    keyring.lookupStatus = 6;
    EXPECT_EQ(KeychainStore::read(QStringLiteral("kavu-session")), std::nullopt);
    keyring.lookupStatus = 0;
    keyring.items[QStringLiteral("kavu-session")] = "abc";
    EXPECT_EQ(KeychainStore::read(QStringLiteral("kavu-session")), QStringLiteral("abc"));
    // A failed lookup gives the same answer as an absent item, but the next read asks the keyring
    // again.
    EXPECT_EQ(keyring.lookups, 2);
}

TEST_F(KeychainStoreTest, RefusedSaveReportsStatusAndKeepsPreviousAnswer)
{
    ASSERT_TRUE(KeychainStore::save(QStringLiteral("old"), QStringLiteral("kavu-session")));
    // Refuses the next store with status 5, the number that must appear in the message.
    keyring.storeStatuses = {5};
    auto saved = KeychainStore::save(QStringLiteral("new"), QStringLiteral("kavu-session"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, QStringLiteral("No se pudo guardar en el anillo de claves (5)."));
    EXPECT_EQ(KeychainStore::read(QStringLiteral("kavu-session")), QStringLiteral("old"));
    EXPECT_EQ(keyring.labels[QStringLiteral("kavu-session")], QStringLiteral("Kavu – kavu-session"));
}

TEST_F(KeychainStoreTest, FirstReadReclaimsOnceAndSetsFlag)
{
    keyring.items[QStringLiteral("kavu-session")] = "value";
    EXPECT_EQ(KeychainStore::read(QStringLiteral("kavu-session")), QStringLiteral("value"));
    EXPECT_EQ(keyring.stores, 1);
    // The reclaim stores over the item without removing it first, so a refusal cannot lose the
    // secret.
    EXPECT_EQ(keyring.removes, 0);
    EXPECT_TRUE(Settings::shared().boolValue(QStringLiteral("keychainReclaimed.kavu-session"), false));

    // A later process finds the flag and leaves the item alone.
    KeychainStore::resetCacheForTesting();
    EXPECT_EQ(KeychainStore::read(QStringLiteral("kavu-session")), QStringLiteral("value"));
    EXPECT_EQ(keyring.stores, 1);
}

TEST_F(KeychainStoreTest, RefusedReclaimKeepsTheStoredSecret)
{
    keyring.items[QStringLiteral("anthropic-api-key")] = "sk-keep";
    // Both attempts of one reclaim are refused; the statuses are then used up, so the later
    // reclaim succeeds.
    keyring.storeStatuses = {9, 9};
    EXPECT_EQ(KeychainStore::read(QStringLiteral("anthropic-api-key")), QStringLiteral("sk-keep"));
    EXPECT_EQ(keyring.stores, 2);
    EXPECT_EQ(keyring.items[QStringLiteral("anthropic-api-key")], QByteArray("sk-keep"));
    EXPECT_FALSE(Settings::shared().boolValue(QStringLiteral("keychainReclaimed.anthropic-api-key"), false));

    // The next process still finds it and tries again.
    KeychainStore::resetCacheForTesting();
    EXPECT_EQ(KeychainStore::read(QStringLiteral("anthropic-api-key")), QStringLiteral("sk-keep"));
    EXPECT_TRUE(Settings::shared().boolValue(QStringLiteral("keychainReclaimed.anthropic-api-key"), false));
}

TEST_F(KeychainStoreTest, InvalidUtf8ReadsAsAbsentAndIsNotReclaimed)
{
    // The byte 0xff never occurs in valid UTF-8.
    keyring.items[QStringLiteral("kavu-session")] = QByteArray("\xff\xfe", 2);
    EXPECT_EQ(KeychainStore::read(QStringLiteral("kavu-session")), std::nullopt);
    EXPECT_EQ(KeychainStore::read(QStringLiteral("kavu-session")), std::nullopt);
    EXPECT_EQ(keyring.lookups, 1);
    EXPECT_EQ(keyring.stores, 0);
}

TEST_F(KeychainStoreTest, EmptyValueIsNotAbsent)
{
    ASSERT_TRUE(KeychainStore::save(QString(), QStringLiteral("anthropic-api-key")));
    // Without the reset the cache would answer, and the stored item would go untested.
    KeychainStore::resetCacheForTesting();
    const auto value = KeychainStore::read(QStringLiteral("anthropic-api-key"));
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->isEmpty());
}

} // namespace
