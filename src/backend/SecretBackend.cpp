#include "SecretBackend.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <mutex>

namespace kavu {

namespace {

// QtKeychain answers through a signal, so a job needs an event loop to end.
// That loop runs on a thread of its own: the caller waits without running
// its own events, so no timer, reply or input of the main thread runs in the
// middle of a keyring call.
class KeyringThread {
public:
    static KeyringThread& shared()
    {
        // Never destroyed: stopped by the post routine before Qt goes.
        static KeyringThread* instance = new KeyringThread;
        return *instance;
    }

    template <class F>
    void run(F&& work)
    {
        std::unique_lock lock(m_mutex);
        if (!m_running || QThread::currentThread() == &m_thread) {
            lock.unlock();
            work();
            return;
        }
        // Held while the call waits, so the thread cannot stop under it.
        QMetaObject::invokeMethod(&m_context, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

private:
    KeyringThread()
    {
        m_thread.setObjectName(QStringLiteral("Kavu keyring"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
        m_running = true;
        qAddPostRoutine(&KeyringThread::stop);
    }

    static void stop()
    {
        KeyringThread& self = shared();
        std::lock_guard lock(self.m_mutex);
        self.m_running = false;
        self.m_thread.quit();
        self.m_thread.wait();
    }

    std::mutex m_mutex;
    QThread m_thread;
    QObject m_context;
    bool m_running = false;
};

void runToEnd(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

// QtKeychain names every item after its service, which the desktop's
// password manager shows; give the item its own label there. The item is
// found by the attributes QtKeychain writes (service as "server", key as
// "user"). A store other than the Secret Service, or a refusal, leaves the
// item as it is: its value is what matters.
void setItemLabel(const QString& service, const QString& account, const QString& label)
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString secrets = QStringLiteral("org.freedesktop.secrets");
    QDBusMessage search = QDBusMessage::createMethodCall(secrets, QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    QMap<QString, QString> attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
    search << QVariant::fromValue(attributes);
    const QDBusMessage found = bus.call(search, QDBus::Block, 10000);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty())
        return;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    for (const QDBusObjectPath& item : unlocked) {
        QDBusMessage set = QDBusMessage::createMethodCall(secrets, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        set << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label")
            << QVariant::fromValue(QDBusVariant(label));
        bus.call(set, QDBus::Block, 10000);
    }
}

} // namespace

SecretLookup SecretServiceBackend::lookup(const QString& service, const QString& account)
{
    SecretLookup result;
    KeyringThread::shared().run([&] {
        QKeychain::ReadPasswordJob job(service);
        job.setKey(account);
        runToEnd(job);
        switch (job.error()) {
        case QKeychain::NoError:
            result = {SecretLookup::value, job.binaryData(), 0, {}};
            break;
        case QKeychain::EntryNotFound:
            result = {SecretLookup::absent, {}, 0, {}};
            break;
        default:
            result = {SecretLookup::failed, {}, int(job.error()), job.errorString()};
            break;
        }
    });
    return result;
}

int SecretServiceBackend::store(const QString& service, const QString& account, const QString& label, const QByteArray& bytes)
{
    int status = 0;
    KeyringThread::shared().run([&] {
        QKeychain::WritePasswordJob job(service);
        job.setKey(account);
        job.setTextData(QString::fromUtf8(bytes));
        runToEnd(job);
        status = int(job.error());
        if (status == 0 && !label.isEmpty())
            setItemLabel(service, account, label);
    });
    return status;
}

int SecretServiceBackend::remove(const QString& service, const QString& account)
{
    int status = 0;
    KeyringThread::shared().run([&] {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(account);
        runToEnd(job);
        status = job.error() == QKeychain::EntryNotFound ? 0 : int(job.error());
    });
    return status;
}

} // namespace kavu
