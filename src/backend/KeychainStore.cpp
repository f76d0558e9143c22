/*
 * Reads, saves and removes secrets through a SecretBackend, behind a process-wide cache that
 * answers known accounts without a keyring call. A read that reaches the backend caches what it
 * learns, absence included, and rewrites a found item once per account. Saves and removals update
 * the cache after the backend call. Because the lock is released during that call, two threads can
 * both miss the cache and both ask the backend.
 */
#include "KeychainStore.h"

#include "SecretBackend.h"
#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"

#include <QStringDecoder>

#include <map>
#include <mutex>

namespace kavu {

namespace {

struct State {
    std::mutex lock; // guards the cache only, never held across a keyring call
    // A stored nullopt is a known absence, unlike an account with no entry, which still has to be
    // looked up.
    std::map<QString, std::optional<QString>> cache;
    SecretBackend* backend = nullptr;
};

State& state()
{
    static State s;
    return s;
}

SecretBackend& backend()
{
    static SecretServiceBackend secretService;
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.backend ? *s.backend : secretService;
}

void cacheValue(const QString& account, std::optional<QString> value)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.cache[account] = std::move(value);
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // Invalid UTF-8 gives nothing instead of a secret with replacement characters in it.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString reclaimedKey(const QString& account)
{
    return QStringLiteral("keychainReclaimed.") + account;
}

} // namespace

QString KeychainStore::label(const QString& account)
{
    if (account == apiKeyAccount)
        return QStringLiteral("Kavu – Anthropic API key");
    return QStringLiteral("Kavu – ") + account;
}

std::optional<QString> KeychainStore::read(const QString& account)
{
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        if (auto it = s.cache.find(account); it != s.cache.end())
            return it->second;
    }
    const SecretLookup found = backend().lookup(service, account);
    // A failure is not cached, so the next read asks the backend again.
    if (found.kind == SecretLookup::failed) {
        logWarning(QStringLiteral("no se pudo leer el anillo de claves (%1)").arg(found.status));
        return std::nullopt;
    }
    std::optional<QString> value;
    // Bytes that do not decode are cached and returned like an absent item.
    if (found.kind == SecretLookup::value)
        value = decodeUtf8(found.bytes);
    cacheValue(account, value);
    if (value)
        reclaim(*value, account);
    return value;
}

std::expected<void, KeychainError> KeychainStore::save(const QString& value, const QString& account)
{
    const int status = backend().store(service, account, label(account), value.toUtf8());
    if (status != 0)
        return std::unexpected(KeychainError{kavu::tr("No se pudo guardar en el anillo de claves (%1).").arg(status)});
    // Reached only after the backend took the value; a refused save leaves the earlier cache entry
    // in place.
    cacheValue(account, value);
    return {};
}

void KeychainStore::remove(const QString& account)
{
    backend().remove(service, account);
    cacheValue(account, std::nullopt);
}

void KeychainStore::reclaim(const QString& value, const QString& account)
{
    // Re-create an item found from an earlier build once, so it carries this
    // build's label. The store replaces in one step: the old item stays
    // until its replacement is in place, so a refusal loses nothing.
    Settings& settings = Settings::shared();
    if (settings.boolValue(reclaimedKey(account), false))
        return;
    const QByteArray bytes = value.toUtf8();
    int status = backend().store(service, account, label(account), bytes);
    // One immediate retry. If that fails too, the flag stays unset and a later read that finds the
    // item in the backend tries again.
    if (status != 0)
        status = backend().store(service, account, label(account), bytes);
    if (status != 0) {
        logWarning(QStringLiteral("no se pudo volver a guardar en el anillo de claves (%1)").arg(status));
        return;
    }
    settings.setBool(reclaimedKey(account), true);
}

void KeychainStore::setBackendForTesting(SecretBackend* replacement)
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.backend = replacement;
}

void KeychainStore::resetCacheForTesting()
{
    State& s = state();
    std::lock_guard guard(s.lock);
    s.cache.clear();
}

} // namespace kavu
