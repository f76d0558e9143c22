#include "DBusNotifications.h"

#include "foundation/Log.h"

#include <QCoroDBusPendingCall>
#include <QCoroDBusPendingReply>
#include <QDBusPendingReply>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

namespace kavu {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage method(const QString& name)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, name);
}
} // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus, const Clock& clock, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_clock(clock)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { deliverDue(m_clock.now()); });
}

QCoro::Task<NotificationSettings> DBusNotifications::settings()
{
    NotificationSettings denied{NotificationAuthorization::denied, NotificationAlertSetting::disabled,
                                NotificationAlertStyle::none};
    if (!m_bus.isConnected())
        co_return denied;
    const QDBusPendingCall call = m_bus.asyncCall(method(QStringLiteral("GetServerInformation")));
    co_await call;
    if (call.isError())
        co_return denied;
    co_return NotificationSettings{NotificationAuthorization::authorized, NotificationAlertSetting::enabled,
                                   NotificationAlertStyle::banner};
}

QCoro::Task<bool> DBusNotifications::requestAuthorization()
{
    // Nothing to ask on a desktop: allowed exactly when a server answers.
    const NotificationSettings now = co_await settings();
    co_return now.allowsAlerts();
}

QCoro::Task<bool> DBusNotifications::add(NotificationRequest request)
{
    // A new request replaces a held one of the same identifier.
    std::erase_if(m_pending, [&](const Pending& p) { return p.request.identifier == request.identifier; });
    if (request.delaySeconds > 0) {
        const QDateTime due = m_clock.now().addMSecs(qint64(request.delaySeconds * 1000));
        m_pending.push_back({std::move(request), due});
        armTimer();
        co_return true;
    }
    co_return co_await show(std::move(request));
}

void DBusNotifications::remove(const QString& identifier)
{
    std::erase_if(m_pending, [&](const Pending& p) { return p.request.identifier == identifier; });
    armTimer();
    const auto shown = m_shown.find(identifier);
    if (shown == m_shown.end())
        return;
    QDBusMessage close = method(QStringLiteral("CloseNotification"));
    close << shown->second;
    m_shown.erase(shown);
    if (m_bus.isConnected())
        m_bus.asyncCall(close);
}

void DBusNotifications::openSettings()
{
    // Only the desktops whose settings program is known; others are logged.
    const QString desktop = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    QString program;
    QStringList arguments;
    if (desktop.contains(u"GNOME", Qt::CaseInsensitive) || desktop.contains(u"Unity", Qt::CaseInsensitive)) {
        program = QStringLiteral("gnome-control-center");
        arguments = {QStringLiteral("notifications")};
    } else if (desktop.contains(u"KDE", Qt::CaseInsensitive)) {
        program = QStringLiteral("systemsettings");
        arguments = {QStringLiteral("kcm_notifications")};
    }
    if (program.isEmpty() || !QProcess::startDetached(program, arguments))
        logLine(QStringLiteral("no se sabe abrir los ajustes de notificaciones de este escritorio (%1)").arg(desktop));
}

void DBusNotifications::deliverDue(const QDateTime& now)
{
    std::vector<Pending> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : due)
        show(std::move(p.request)); // detached: nothing waits for the answer
    armTimer();
}

void DBusNotifications::armTimer()
{
    if (m_pending.empty()) {
        m_timer.stop();
        return;
    }
    const auto first = std::ranges::min_element(m_pending, {}, &Pending::due);
    m_timer.start(int(std::clamp<qint64>(m_clock.now().msecsTo(first->due), 0, 24 * 3600 * 1000)));
}

QCoro::Task<bool> DBusNotifications::bodyTakesMarkup()
{
    if (m_markup)
        co_return *m_markup;
    const QDBusPendingReply<QStringList> reply = m_bus.asyncCall(method(QStringLiteral("GetCapabilities")));
    co_await reply;
    if (reply.isError())
        co_return true; // unknown: escaping costs nothing on a plain-text server
    m_markup = reply.value().contains(QStringLiteral("body-markup"));
    co_return *m_markup;
}

QCoro::Task<bool> DBusNotifications::show(NotificationRequest request)
{
    if (!m_bus.isConnected())
        co_return false;
    QString body = request.body;
    if (co_await bodyTakesMarkup())
        body = body.toHtmlEscaped();
    QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(applicationID)}};
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    const auto shown = m_shown.find(request.identifier);
    const uint replaces = shown == m_shown.end() ? 0u : shown->second;
    QDBusMessage notify = method(QStringLiteral("Notify"));
    notify << QStringLiteral("Kavu") << replaces << QString() << request.title << body << QStringList() << hints
           << qint32(-1);
    const QDBusPendingReply<uint> reply = m_bus.asyncCall(notify);
    co_await reply;
    if (reply.isError()) {
        logWarning(QStringLiteral("no se pudo mostrar la notificación %1: %2")
                       .arg(request.identifier, reply.error().message()));
        co_return false;
    }
    m_shown[request.identifier] = reply.value();
    co_return true;
}

} // namespace kavu
