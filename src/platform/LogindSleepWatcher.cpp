#include "LogindSleepWatcher.h"

#include "foundation/AppLanguage.h"
#include "foundation/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace kavu {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

LogindSleepWatcher::LogindSleepWatcher(QDBusConnection bus, QObject* parent) : SleepWatcher(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        logLine(QStringLiteral("no system bus; sleep and wake go unheard"));
        return;
    }
    // Bound to logind's own name: the bus delivers only what its owner sends,
    // so no other client can make Kavu stop a recording.
    if (!m_bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool))))
        logWarning(QStringLiteral("could not listen to logind's PrepareForSleep: %1").arg(m_bus.lastError().message()));
}

LogindSleepWatcher::~LogindSleepWatcher() = default;

void LogindSleepWatcher::prepareForSleep(bool start)
{
    if (start)
        emit aboutToSleep();
    else
        emit woke();
}

void LogindSleepWatcher::hold()
{
    if (m_wanted)
        return;
    m_wanted = true;
    if (!m_bus.isConnected())
        return;
    const quint64 request = ++m_request;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Kavu")
         << kavu::tr("Kavu cierra la grabación en curso antes de suspender") << QStringLiteral("delay");
    // Asynchronous: the main thread never waits on logind.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError()) {
            logWarning(QStringLiteral("logind gave no sleep inhibitor: %1").arg(reply.error().message()));
            return;
        }
        // Released, or held again, while the answer was on its way: the
        // descriptor is closed when the reply goes.
        if (!m_wanted || request != m_request)
            return;
        m_inhibitor = reply.value();
    });
}

void LogindSleepWatcher::release()
{
    m_wanted = false;
    // Closing our copy of the descriptor ends the inhibitor.
    m_inhibitor = QDBusUnixFileDescriptor();
}

} // namespace kavu
