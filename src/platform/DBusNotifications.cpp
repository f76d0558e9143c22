#include "DBusNotifications.h"

#include "foundation/AppLanguage.h"
#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/RegularFile.h"

#include <QCoroDBusPendingCall>
#include <QCoroDBusPendingReply>
#include <QDBusPendingReply>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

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

// A trigger is local wall-clock time, written without a zone so that it
// reads back as the same clock time.
const QString kWallClock = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
// Never wait longer than this before looking at the clock again, so a
// changed zone or a suspended machine delays a trigger by at most a minute.
constexpr qint64 kLongestWaitMs = 60'000;

} // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_clock(clock)
    , m_writer(QStringLiteral("los avisos pendientes"), [](std::vector<FileWriter::Outcome> outcomes) {
        for (const FileWriter::Outcome& outcome : outcomes)
            if (outcome.error)
                logWarning(QStringLiteral("no se pudieron guardar las notificaciones pendientes: ") + *outcome.error);
    })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { deliverDue(m_clock.now()); });
    if (m_bus.isConnected()) {
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint, QString)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint)));
    }
}

QDateTime DBusNotifications::dueOf(const NotificationRequest& request, const QDateTime& now)
{
    // To the second, as a calendar trigger; kept as an instant so a repeated
    // hour fires at its first occurrence.
    if (request.fireAt)
        return QDateTime::fromSecsSinceEpoch(request.fireAt->toSecsSinceEpoch(), QTimeZone::UTC);
    return now.addMSecs(qint64(request.delaySeconds * 1000));
}

bool DBusNotifications::isStale(const NotificationRequest& request, const QDateTime& now)
{
    return request.staleAt && request.staleAt->isValid() && *request.staleAt <= now;
}

void DBusNotifications::keepPendingIn(const QString& path)
{
    m_file = path;
    QByteArray bytes;
    if (const auto read = readRegularFile(path, kStoreFileLimit, bytes); read || !read.error().absent) {
        QJsonParseError error{};
        const QJsonDocument document = read ? QJsonDocument::fromJson(bytes, &error) : QJsonDocument();
        if (!document.isObject()) {
            // Kept aside rather than overwritten.
            const QString aside = path + QStringLiteral(".unreadable-")
                + QString::number(m_clock.now().toSecsSinceEpoch());
            logWarning(QStringLiteral("no se pudo leer %1; se aparta como %2").arg(path, aside));
            (void)moveNoReplace(path, aside);
        }
        for (const QJsonValue& value : document.object().value(QStringLiteral("requests")).toArray()) {
            const QJsonObject o = value.toObject();
            NotificationRequest request;
            request.identifier = o.value(QStringLiteral("identifier")).toString();
            request.title = o.value(QStringLiteral("title")).toString();
            request.body = o.value(QStringLiteral("body")).toString();
            request.sound = o.value(QStringLiteral("sound")).toBool(true);
            request.userInfo = o.value(QStringLiteral("userInfo")).toObject().toVariantMap();
            QDateTime due;
            if (o.contains(QStringLiteral("fireAt"))) {
                due = QDateTime::fromString(o.value(QStringLiteral("fireAt")).toString(), kWallClock);
                request.fireAt = due;
            } else {
                due = QDateTime::fromString(o.value(QStringLiteral("due")).toString(), Qt::ISODateWithMs);
            }
            if (o.contains(QStringLiteral("staleAt")))
                request.staleAt = QDateTime::fromString(o.value(QStringLiteral("staleAt")).toString(), Qt::ISODateWithMs);
            if (request.identifier.isEmpty() || !due.isValid())
                continue;
            std::erase_if(m_pending, [&](const Pending& p) { return p.request.identifier == request.identifier; });
            m_pending.push_back({std::move(request), due});
        }
    }
    deliverDue(m_clock.now());
}

void DBusNotifications::savePending()
{
    if (m_file.isEmpty())
        return;
    QJsonArray requests;
    for (const Pending& p : m_pending) {
        QJsonObject o{{QStringLiteral("identifier"), p.request.identifier},
                      {QStringLiteral("title"), p.request.title},
                      {QStringLiteral("body"), p.request.body},
                      {QStringLiteral("sound"), p.request.sound},
                      {QStringLiteral("userInfo"), QJsonObject::fromVariantMap(p.request.userInfo)}};
        if (p.request.staleAt)
            o.insert(QStringLiteral("staleAt"), p.request.staleAt->toUTC().toString(Qt::ISODateWithMs));
        if (p.request.fireAt)
            o.insert(QStringLiteral("fireAt"), p.due.toLocalTime().toString(kWallClock));
        else
            o.insert(QStringLiteral("due"), p.due.toUTC().toString(Qt::ISODateWithMs));
        requests.append(o);
    }
    m_writer.add(m_file, [path = m_file, bytes = QJsonDocument(QJsonObject{{QStringLiteral("requests"), requests}}).toJson()] {
        return writeFileAtomically(path, bytes);
    }, true);
}

QCoro::Task<QStringList> DBusNotifications::pendingIdentifiers()
{
    QStringList ids;
    for (const Pending& p : m_pending)
        ids << p.request.identifier;
    co_return ids;
}

void DBusNotifications::actionInvoked(uint id, const QString& action)
{
    const auto shown = m_shownInfo.find(id);
    if (action != QStringLiteral("default") || shown == m_shownInfo.end())
        return;
    activated(shown->second);
}

void DBusNotifications::notificationClosed(uint id, uint /*reason*/)
{
    // Servers send the click before the close, so the user info can go.
    m_shownInfo.erase(id);
}

QCoro::Task<NotificationSettings> DBusNotifications::settings()
{
    NotificationSettings denied{NotificationAuthorization::denied, NotificationAlertSetting::disabled,
                                NotificationAlertStyle::none};
    if (!m_bus.isConnected())
        co_return denied;
    const QDBusPendingCall call = m_bus.asyncCall(method(QStringLiteral("GetServerInformation")));
    co_await call;
    if (call.isError()) {
        m_server.reset();
        co_return denied;
    }
    // Kept for openSettings(), which must answer at once: every screen reads
    // the status before it offers the settings.
    const QList<QVariant> answer = call.reply().arguments();
    m_server = Server{answer.value(0).toString(), answer.value(1).toString()};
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
    const auto before = m_pending.size();
    std::erase_if(m_pending, [&](const Pending& p) { return p.request.identifier == request.identifier; });
    if (request.fireAt || request.delaySeconds > 0) {
        const QDateTime due = dueOf(request, m_clock.now());
        m_pending.push_back({std::move(request), due});
        savePending();
        armTimer();
        co_return true;
    }
    if (m_pending.size() != before)
        savePending();
    if (isStale(request, m_clock.now()))
        co_return true; // nothing left to say
    co_return co_await show(std::move(request));
}

void DBusNotifications::remove(const QString& identifier)
{
    if (std::erase_if(m_pending, [&](const Pending& p) { return p.request.identifier == identifier; }) > 0)
        savePending();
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

QStringList DBusNotifications::settingsCommand(const QString& desktop, const std::optional<Server>& server)
{
    if (!server)
        return {};
    const auto found = [](const QStringList& command) {
        return !QStandardPaths::findExecutable(command.first()).isEmpty();
    };

    struct Service {
        const char* name; // as GetServerInformation gives it
        const char* vendor; // when the name alone is shared by several
        QStringList command;
    };
    const Service services[] = {
        {"gnome-shell", nullptr, {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")}},
        {"Plasma", nullptr, {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")}},
        {"cinnamon", nullptr, {QStringLiteral("cinnamon-settings"), QStringLiteral("notifications")}},
        {"Xfce Notify Daemon", nullptr, {QStringLiteral("xfce4-notifyd-config")}},
        {"Notification Daemon", "MATE", {QStringLiteral("mate-notification-properties")}},
        {"lxqt-notificationd", nullptr, {QStringLiteral("lxqt-config-notificationd")}},
    };
    for (const Service& service : services)
        if (server->name.compare(QString::fromLatin1(service.name), Qt::CaseInsensitive) == 0
            && (!service.vendor || server->vendor.compare(QString::fromLatin1(service.vendor), Qt::CaseInsensitive) == 0)
            && found(service.command))
            return service.command;

    struct Desktop {
        const char* desktop; // the XDG_CURRENT_DESKTOP word
        QStringList command;
    };
    const Desktop desktops[] = {
        {"GNOME", {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")}},
        {"Unity", {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")}},
        {"KDE", {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")}},
        {"X-Cinnamon", {QStringLiteral("cinnamon-settings"), QStringLiteral("notifications")}},
        {"Budgie", {QStringLiteral("budgie-control-center"), QStringLiteral("notifications")}},
        {"XFCE", {QStringLiteral("xfce4-notifyd-config")}},
        {"MATE", {QStringLiteral("mate-notification-properties")}},
        {"LXQt", {QStringLiteral("lxqt-config-notificationd")}},
    };
    const QStringList words = desktop.split(u':', Qt::SkipEmptyParts);
    for (const Desktop& candidate : desktops)
        if (words.contains(QString::fromLatin1(candidate.desktop), Qt::CaseInsensitive) && found(candidate.command))
            return candidate.command;
    return {};
}

bool DBusNotifications::openSettings()
{
    const QString desktop = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    const std::optional<Server> server = m_server;
    if (!server) {
        logLine(QStringLiteral("ningún servicio de notificaciones responde; no se abren ajustes"));
        return false;
    }
    const QStringList command = settingsCommand(desktop, server);
    if (command.isEmpty()) {
        logLine(QStringLiteral("no se conoce un programa de ajustes para el servicio de notificaciones %1 (%2) "
                               "ni en este escritorio (%3)")
                    .arg(server->name, server->vendor, desktop));
        return false;
    }
    const QString path = QStandardPaths::findExecutable(command.first());
    if (!QProcess::startDetached(path, command.mid(1))) {
        logLine(QStringLiteral("el programa de ajustes de notificaciones %1 no arrancó").arg(path));
        return false;
    }
    return true;
}

void DBusNotifications::deliverDue(const QDateTime& now)
{
    std::vector<Pending> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->due <= now) {
            if (isStale(it->request, now))
                logLine(QStringLiteral("aviso vencido, no se muestra: ") + it->request.identifier);
            else
                due.push_back(std::move(*it));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    if (!due.empty())
        savePending();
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
    m_timer.start(int(std::clamp<qint64>(m_clock.now().msecsTo(first->due), 0, kLongestWaitMs)));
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
    // A click ("default") hands the user info back; without any there is
    // nothing for a click to do.
    QStringList actions;
    if (!request.userInfo.isEmpty())
        actions << QStringLiteral("default") << kavu::tr("Abrir");
    QDBusMessage notify = method(QStringLiteral("Notify"));
    notify << QStringLiteral("Kavu") << replaces << QString() << request.title << body << actions << hints
           << qint32(-1);
    const QDBusPendingReply<uint> reply = m_bus.asyncCall(notify);
    co_await reply;
    if (reply.isError()) {
        logWarning(QStringLiteral("no se pudo mostrar la notificación %1: %2")
                       .arg(request.identifier, reply.error().message()));
        co_return false;
    }
    m_shown[request.identifier] = reply.value();
    if (!request.userInfo.isEmpty())
        m_shownInfo[reply.value()] = request.userInfo;
    co_return true;
}

} // namespace kavu
