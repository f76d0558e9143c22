#include "SecretBackend.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace kavu {

namespace {

// QtKeychain answers through a signal; the store's callers want an answer.
void runToEnd(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

} // namespace

SecretLookup SecretServiceBackend::lookup(const QString& service, const QString& account)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    runToEnd(job);
    switch (job.error()) {
    case QKeychain::NoError:
        return {SecretLookup::value, job.binaryData(), 0, {}};
    case QKeychain::EntryNotFound:
        return {SecretLookup::absent, {}, 0, {}};
    default:
        return {SecretLookup::failed, {}, int(job.error()), job.errorString()};
    }
}

int SecretServiceBackend::store(const QString& service, const QString& account, const QString& label, const QByteArray& bytes)
{
    // QtKeychain names the item itself; the label is ours only in spirit.
    Q_UNUSED(label);
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setTextData(QString::fromUtf8(bytes));
    runToEnd(job);
    return int(job.error());
}

int SecretServiceBackend::remove(const QString& service, const QString& account)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    runToEnd(job);
    if (job.error() == QKeychain::EntryNotFound)
        return 0;
    return int(job.error());
}

} // namespace kavu
