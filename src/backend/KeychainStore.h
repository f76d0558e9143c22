#pragma once

#include <QString>

#include <expected>
#include <optional>

namespace kavu {

class SecretBackend;

// A refused save, with the text to show the user.
struct KeychainError {
    QString message;
};

// The two stored credentials, kept in the desktop keyring and answered from
// an in-memory cache. All operations are static and thread-safe.
class KeychainStore {
public:
    static inline const QString service = QStringLiteral("local.velkor.app");
    static inline const QString sessionAccount = QStringLiteral("kavu-session");
    static inline const QString apiKeyAccount = QStringLiteral("anthropic-api-key");

    // The item's value; nothing when absent or unreadable.
    static std::optional<QString> read(const QString& account);
    static std::expected<void, KeychainError> save(const QString& value, const QString& account);
    // Silent: a missing item and a failure are both fine here.
    static void remove(const QString& account);

    static QString label(const QString& account);

    // Tests swap the keyring and forget the cache.
    static void setBackendForTesting(SecretBackend* backend);
    static void resetCacheForTesting();

private:
    static void reclaim(const QString& value, const QString& account);
};

} // namespace kavu
