#pragma once

#include <QByteArray>
#include <QString>

namespace kavu {

// One lookup in the secret store: the stored bytes, no such item, or a
// failure with the store's status.
struct SecretLookup {
    enum Kind { value, absent, failed };
    Kind kind = absent;
    QByteArray bytes;
    int status = 0;
    QString detail;
};

// The desktop's secret store, one generic password per service and account.
// Calls block until the store answers and may come from any thread.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual SecretLookup lookup(const QString& service, const QString& account) = 0;
    // Creates or replaces the item in one step; 0 when stored, else the
    // store's status.
    virtual int store(const QString& service, const QString& account, const QString& label, const QByteArray& bytes) = 0;
    // 0 when removed or already absent.
    virtual int remove(const QString& service, const QString& account) = 0;
};

// The Secret Service through QtKeychain. Without a running service, lookups
// fail and stores are refused; nothing falls back to a plain file.
class SecretServiceBackend final : public SecretBackend {
public:
    SecretLookup lookup(const QString& service, const QString& account) override;
    int store(const QString& service, const QString& account, const QString& label, const QByteArray& bytes) override;
    int remove(const QString& service, const QString& account) override;
};

} // namespace kavu
