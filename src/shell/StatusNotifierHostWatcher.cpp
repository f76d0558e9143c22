/*
 * Tracks over D-Bus whether a tray host is registered, by asking the watcher service for one
 * property. A change of the service's owner and the four host and item signals are mere cues: each
 * leads to a fresh read, and the reply alone decides the state. The newest reply updates the host
 * flag first and then, once, marks the object as settled.
 */
#include "StatusNotifierHostWatcher.h"

#include "foundation/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace kavu {

namespace {

const QString kPath = QStringLiteral("/StatusNotifierWatcher");
const QString kInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

QString StatusNotifierHostWatcher::serviceName()
{
    return QStringLiteral("org.kde.StatusNotifierWatcher");
}

StatusNotifierHostWatcher::StatusNotifierHostWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // With no bus there will be no answer, so the state is final here. No signal tells of it, as
    // nobody can be connected during construction: a caller has to ask isSettled() first.
    if (!m_bus.isConnected()) {
        m_settled = true;
        return;
    }
    auto* names = new QDBusServiceWatcher(serviceName(), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this, &StatusNotifierHostWatcher::reread);
    // Hosts that come and go say so; items coming and going are a cue to
    // ask again where a watcher has no signal for a host that leaves.
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered",
                               "StatusNotifierItemRegistered", "StatusNotifierItemUnregistered"})
        m_bus.connect(serviceName(), kPath, kInterface, QString::fromLatin1(signal), this, SLOT(reread()));
    // The first read follows the subscriptions, so that a change in between still causes another
    // read.
    reread();
}

void StatusNotifierHostWatcher::reread()
{
    // Numbers this read. If two cues start reads 4 and 5, the reply to 4 finds m_generation at 5
    // and is dropped, even when it arrives last.
    const quint64 generation = ++m_generation;
    QDBusMessage get = QDBusMessage::createMethodCall(serviceName(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* call) {
        // Comes before the generation check, so that dropped replies free their watcher too.
        call->deleteLater();
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        bool present = false;
        if (reply.isError()) {
            // No watcher, or one that cannot say: either way nothing is known
            // to show the item.
            if (reply.error().type() != QDBusError::ServiceUnknown)
                logWarning(QStringLiteral("the StatusNotifier watcher does not say whether a host shows its items: %1")
                               .arg(reply.error().message()));
        } else {
            present = reply.value().variant().toBool();
        }
        // Updated before settled() goes out, so that its listeners read the right hasHost().
        setHost(present);
        if (!m_settled) {
            m_settled = true;
            emit settled();
        }
    });
}

void StatusNotifierHostWatcher::setHost(bool present)
{
    // The flag starts as false, so a first answer of "no host" emits settled() but not
    // hostChanged().
    if (present == m_hasHost)
        return;
    m_hasHost = present;
    emit hostChanged(present);
}

} // namespace kavu
