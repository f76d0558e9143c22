/*
 * Shows notifications through the desktop's D-Bus notification service and holds back those meant
 * for later. Held requests sit in m_pending; a single-shot timer is armed for the earliest, and
 * deliverDue() passes the ones whose time has come to show(). keepPendingIn() names the file that
 * carries held requests over to the next start and loads what it contains; until it is called,
 * savePending() does nothing. show() remembers the id the server gave each identifier, so that a
 * later request can replace the notification, remove() can close it and a click can find its user
 * info.
 */
#include "DBusNotifications.h"

#include "foundation/AppLanguage.h"
#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/RegularFile.h"

#include <QCoroDBusPendingCall>
#include <QCoroDBusPendingReply>
#include <QDBusPendingReply>
#include <QDBusMessage>
#include <QFileInfo>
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
// Far above the few hundred reminders Kavu holds at most.
constexpr qint64 kPendingFileLimit = 4LL * 1024 * 1024;

} // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_clock(clock)
    , m_writer(QStringLiteral("los avisos pendientes"), [](std::vector<FileWriter::Outcome> outcomes) {
        // A failed write is only logged: m_pending keeps its requests, and the next savePending()
        // writes the whole list again.
        for (const FileWriter::Outcome& outcome : outcomes)
            if (outcome.error)
                logWarning(QStringLiteral("no se pudieron guardar las notificaciones pendientes: ") + *outcome.error);
    })
{
    m_timer.setSingleShot(true);
    // The clock is read when the timer fires, not when it was armed, so a wake-up that comes too
    // early finds nothing due and simply arms the timer again.
    connect(&m_timer, &QTimer::timeout, this, [this] { deliverDue(m_clock.now()); });
    if (m_bus.isConnected()) {
        // SLOT() is matched as text at run time: renaming actionInvoked or changing its parameters
        // would still compile, but clicks would no longer arrive.
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint, QString)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint)));
    }
}

// Gives the instant at which a request is due. When fireAt is set, delaySeconds is ignored, and a
// fireAt of 10:00:00.750 becomes 10:00:00.000.
QDateTime DBusNotifications::dueOf(const NotificationRequest& request, const QDateTime& now)
{
    // To the second, as a calendar trigger; kept as an instant so a repeated
    // hour fires at its first occurrence.
    if (request.fireAt)
        return QDateTime::fromSecsSinceEpoch(request.fireAt->toSecsSinceEpoch(), QTimeZone::UTC);
    return now.addMSecs(qint64(request.delaySeconds * 1000));
}

// The limit itself is already stale: with staleAt 09:30:00, a request is dropped at 09:30:00
// exactly. One without a valid staleAt does not go stale.
bool DBusNotifications::isStale(const NotificationRequest& request, const QDateTime& now)
{
    return request.staleAt && request.staleAt->isValid() && *request.staleAt <= now;
}

// Accepts the file whole or not at all. One bad entry refuses everything, so keepPendingIn() sets
// the file aside instead of letting the next save overwrite it with the entries that could be
// read.
std::expected<std::vector<DBusNotifications::Pending>, QString> DBusNotifications::decodePending(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(error.errorString());
    if (!document.isObject())
        return std::unexpected(QStringLiteral("no es un objeto JSON"));
    // Anything besides what savePending() writes would be lost by the next
    // save, so a file holding more or other than that is not this one.
    const QJsonObject top = document.object();
    // An empty object passes this loop and ends as an empty list, not as an error.
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (it.key() != u"requests")
            return std::unexpected(QStringLiteral("tiene «%1», que no es de esta versión").arg(it.key()));
        if (!it->isArray())
            return std::unexpected(QStringLiteral("«requests» no es una lista"));
    }
    // Must name every key savePending() writes: a key added there and not here would make the next
    // start refuse the file.
    static const QStringList known{QStringLiteral("identifier"), QStringLiteral("title"), QStringLiteral("body"),
                                   QStringLiteral("sound"), QStringLiteral("userInfo"), QStringLiteral("fireAt"),
                                   QStringLiteral("due"), QStringLiteral("staleAt")};
    std::vector<Pending> held;
    const QJsonArray requests = top.value(QStringLiteral("requests")).toArray();
    for (qsizetype i = 0; i < requests.size(); ++i) {
        // Counts from 1 in the message, so the entry at index 0 is reported as number 1.
        const auto refused = [i](const QString& why) {
            return std::unexpected(QStringLiteral("el aviso %1 %2").arg(i + 1).arg(why));
        };
        if (!requests[i].isObject())
            return refused(QStringLiteral("no es un objeto"));
        const QJsonObject o = requests[i].toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!known.contains(it.key()))
                return refused(QStringLiteral("tiene «%1», que no es de esta versión").arg(it.key()));
        // An absent key passes, a present one must have the right type. JSON null counts as
        // present, so a null title is refused.
        const auto isA = [&o](const char* key, bool (QJsonValue::*is)() const) {
            const QJsonValue value = o.value(QLatin1StringView(key));
            return value.isUndefined() || (value.*is)();
        };
        // The identifier is the one field required here; the two times are checked against each
        // other further down.
        if (!o.value(QStringLiteral("identifier")).isString() || !isA("title", &QJsonValue::isString)
            || !isA("body", &QJsonValue::isString) || !isA("sound", &QJsonValue::isBool)
            || !isA("userInfo", &QJsonValue::isObject) || !isA("fireAt", &QJsonValue::isString)
            || !isA("due", &QJsonValue::isString) || !isA("staleAt", &QJsonValue::isString))
            return refused(QStringLiteral("tiene un campo de otro tipo"));
        NotificationRequest request;
        request.identifier = o.value(QStringLiteral("identifier")).toString();
        request.title = o.value(QStringLiteral("title")).toString();
        request.body = o.value(QStringLiteral("body")).toString();
        // A file without this key means a notification with sound.
        request.sound = o.value(QStringLiteral("sound")).toBool(true);
        request.userInfo = o.value(QStringLiteral("userInfo")).toObject().toVariantMap();
        QDateTime due;
        // The two sides are equal when both keys are there or when neither is; exactly one of them
        // must be present.
        if (o.contains(QStringLiteral("fireAt")) == o.contains(QStringLiteral("due")))
            return refused(QStringLiteral("no tiene una sola hora"));
        if (o.contains(QStringLiteral("fireAt"))) {
            // Without a zone in the text this is read as local time, in the zone the machine has
            // now: a reminder saved for 09:00 fires at 09:00 local time even after a move to
            // another zone.
            due = QDateTime::fromString(o.value(QStringLiteral("fireAt")).toString(), kWallClock);
            request.fireAt = due;
        } else {
            // A delay was turned into an instant when it was added, so this form carries its UTC
            // mark and is not moved by a change of zone.
            due = QDateTime::fromString(o.value(QStringLiteral("due")).toString(), Qt::ISODateWithMs);
        }
        if (o.contains(QStringLiteral("staleAt"))) {
            request.staleAt = QDateTime::fromString(o.value(QStringLiteral("staleAt")).toString(), Qt::ISODateWithMs);
            if (!request.staleAt->isValid())
                return refused(QStringLiteral("tiene una hora de caducidad que no se lee"));
        }
        if (request.identifier.isEmpty() || !due.isValid())
            return refused(QStringLiteral("no tiene identificador u hora"));
        // When an identifier appears twice, the later entry wins, which keeps identifiers unique
        // in the list as add() does.
        std::erase_if(held, [&](const Pending& p) { return p.request.identifier == request.identifier; });
        held.push_back({std::move(request), due});
    }
    return held;
}

void DBusNotifications::keepPendingIn(const QString& path)
{
    m_file = path;
    m_fileHeld = false;
    QByteArray bytes;
    // Starts out holding an empty list, so an absent file goes on as "nothing pending" and not as
    // an error.
    std::expected<std::vector<Pending>, QString> held;
    if (const auto read = readRegularFile(path, kPendingFileLimit, bytes); read)
        held = decodePending(bytes);
    else if (!read.error().absent)
        held = std::unexpected(read.error().message);
    if (held) {
        for (Pending& p : *held) {
            // Requests may already have been added in this run; on a clash of identifiers the one
            // from the file replaces them.
            std::erase_if(m_pending, [&](const Pending& q) { return q.request.identifier == p.request.identifier; });
            m_pending.push_back(std::move(p));
        }
    } else {
        logWarning(QStringLiteral("no se pueden usar los avisos pendientes de %1: %2").arg(path, held.error()));
        // Kept whole under another name; until then nothing is written under
        // this one.
        m_fileHeld = true;
        setFileAside();
    }
    // Shows what came due while Kavu was closed, apart from stale requests, and arms the timer for
    // the rest. It runs after a refused file too, for requests already in memory.
    deliverDue(m_clock.now());
}

// Returns true once the name m_file is free to be written. exists() follows links and reports a
// dangling one as missing, so isSymLink() is asked as well to notice that something still stands
// there.
bool DBusNotifications::setFileAside()
{
    // Gone by now (removed by hand): nothing left to keep.
    if (!QFileInfo::exists(m_file) && !QFileInfo(m_file).isSymLink()) {
        m_fileHeld = false;
        return true;
    }
    // The suffix is the current time in seconds: "avisos.json" set aside at second 1700000000
    // becomes "avisos.json.unreadable-1700000000".
    const QString aside = m_file + QStringLiteral(".unreadable-") + QString::number(m_clock.now().toSecsSinceEpoch());
    if (const auto moved = moveNoReplace(m_file, aside); !moved) {
        logWarning(QStringLiteral("%1 no se pudo apartar (%2); no se escribe encima y los avisos pendientes se "
                                  "guardan solo mientras Kavu siga abierto")
                       .arg(m_file, moved.error().message));
        return false;
    }
    logWarning(QStringLiteral("%1 se apartó como %2").arg(m_file, aside));
    m_fileHeld = false;
    return true;
}

void DBusNotifications::savePending()
{
    if (m_file.isEmpty())
        return;
    // Each save tries the move again, so a file that could not be set aside at the start blocks
    // writing only until one attempt succeeds.
    if (m_fileHeld && !setFileAside())
        return;
    QJsonArray requests;
    for (const Pending& p : m_pending) {
        QJsonObject o{{QStringLiteral("identifier"), p.request.identifier},
                      {QStringLiteral("title"), p.request.title},
                      {QStringLiteral("body"), p.request.body},
                      {QStringLiteral("sound"), p.request.sound},
                      {QStringLiteral("userInfo"), QJsonObject::fromVariantMap(p.request.userInfo)}};
        // Written in UTC with milliseconds, the format decodePending() parses; the two must change
        // together.
        if (p.request.staleAt)
            o.insert(QStringLiteral("staleAt"), p.request.staleAt->toUTC().toString(Qt::ISODateWithMs));
        // A calendar time is stored as clock time and a delay as an instant, and only one of the
        // two keys is written, as decodePending() demands. Nothing is lost by the format without
        // milliseconds, since dueOf() has already cut them.
        if (p.request.fireAt)
            o.insert(QStringLiteral("fireAt"), p.due.toLocalTime().toString(kWallClock));
        else
            o.insert(QStringLiteral("due"), p.due.toUTC().toString(Qt::ISODateWithMs));
        requests.append(o);
    }
    QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("requests"), requests}}).toJson();
    // A file the next start would refuse is not written.
    if (bytes.size() > kPendingFileLimit) {
        // The limit is the one keepPendingIn() reads with. The file from the last successful save
        // stays as it was.
        logWarning(QStringLiteral("los avisos pendientes pasan de %1 bytes; no se guardan").arg(kPendingFileLimit));
        return;
    }
    // Path and bytes are captured by value, so the write needs neither this object's members nor
    // the local variables when it runs.
    m_writer.add(m_file, [path = m_file, bytes = std::move(bytes)] { return writeFileAtomically(path, bytes); }, true);
}

// Lists held requests only; one that has been passed to show() no longer appears.
QCoro::Task<QStringList> DBusNotifications::pendingIdentifiers()
{
    QStringList ids;
    for (const Pending& p : m_pending)
        ids << p.request.identifier;
    co_return ids;
}

// The signal may concern another program's notification. Only ids that show() stored together with
// user info get past the lookup.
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
    // The common answer for a missing bus and for a server that returns an error.
    NotificationSettings denied{NotificationAuthorization::denied, NotificationAlertSetting::disabled,
                                NotificationAlertStyle::none};
    if (!m_bus.isConnected())
        co_return denied;
    const QDBusPendingCall call = m_bus.asyncCall(method(QStringLiteral("GetServerInformation")));
    co_await call;
    if (call.isError()) {
        // Forgets an earlier server, so that openSettings() does not act on one that has stopped
        // answering.
        m_server.reset();
        co_return denied;
    }
    // Kept for openSettings(), which must answer at once: every screen reads
    // the status before it offers the settings.
    const QList<QVariant> answer = call.reply().arguments();
    // value() gives an empty string for an argument the reply lacks, where indexing would go out
    // of bounds.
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

// Yields true when the request is held or already stale, otherwise whether the server accepted it.
// True is therefore no proof that anything appeared on screen.
QCoro::Task<bool> DBusNotifications::add(NotificationRequest request)
{
    // A new request replaces a held one of the same identifier.
    const auto before = m_pending.size();
    std::erase_if(m_pending, [&](const Pending& p) { return p.request.identifier == request.identifier; });
    // A fireAt already in the past is held too: armTimer() then waits 0 ms and deliverDue()
    // handles it from the event loop.
    if (request.fireAt || request.delaySeconds > 0) {
        // Worked out first, because the next line moves the request away.
        const QDateTime due = dueOf(request, m_clock.now());
        m_pending.push_back({std::move(request), due});
        savePending();
        armTimer();
        co_return true;
    }
    // A held request was replaced by one shown now, so it must leave the file or it would return
    // at the next start. The timer may stay armed for it: firing with nothing due only arms it
    // anew.
    if (m_pending.size() != before)
        savePending();
    if (isStale(request, m_clock.now()))
        co_return true; // nothing left to say
    co_return co_await show(std::move(request));
}

// Covers both stages: a request still held is dropped before its time, and one already on screen
// is closed.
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
    // Forgotten even when the bus is gone, so a later request with this identifier opens a new
    // notification instead of asking to replace this one.
    m_shown.erase(shown);
    if (m_bus.isConnected())
        m_bus.asyncCall(close);
}

// Looks up the server that answered first and the desktop's name second, and returns the first
// command whose program is installed. The list holds the program followed by its arguments; an
// empty list means nothing suitable was found.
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
    // A null vendor accepts every vendor. "Notification Daemon" matches only together with the
    // vendor "MATE".
    const Service services[] = {
        {"gnome-shell", nullptr, {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")}},
        {"Plasma", nullptr, {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")}},
        {"cinnamon", nullptr, {QStringLiteral("cinnamon-settings"), QStringLiteral("notifications")}},
        {"Xfce Notify Daemon", nullptr, {QStringLiteral("xfce4-notifyd-config")}},
        {"Notification Daemon", "MATE", {QStringLiteral("mate-notification-properties")}},
        {"lxqt-notificationd", nullptr, {QStringLiteral("lxqt-config-notificationd")}},
    };
    // A known server whose settings program is not installed does not end the search; the desktop
    // table is tried next.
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
    // The variable can hold several words: "ubuntu:GNOME" splits into "ubuntu" and "GNOME", and
    // the second one matches the GNOME row.
    const QStringList words = desktop.split(u':', Qt::SkipEmptyParts);
    // The order of the table decides, not that of the words: with "KDE:GNOME" the GNOME row is
    // tried first.
    for (const Desktop& candidate : desktops)
        if (words.contains(QString::fromLatin1(candidate.desktop), Qt::CaseInsensitive) && found(candidate.command))
            return candidate.command;
    return {};
}

bool DBusNotifications::openSettings()
{
    const QString desktop = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // Filled only by settings(), so until that has had an answer from a server this method returns
    // false.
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
    // The program runs on independently of Kavu. Success means that it started, not that it opened
    // the right page.
    if (!QProcess::startDetached(path, command.mid(1))) {
        logLine(QStringLiteral("el programa de ajustes de notificaciones %1 no arrancó").arg(path));
        return false;
    }
    return true;
}

// Takes the due requests out of m_pending before showing any of them, then saves, shows and arms
// the timer for what remains. A request that show() fails to display is not put back.
void DBusNotifications::deliverDue(const QDateTime& now)
{
    std::vector<Pending> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->due <= now) {
            // Matters after a suspension: due at 09:00 and stale from 09:30, a request found at
            // 10:00 is logged and dropped.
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
    // Comes after the loop because show() runs at once up to its first suspension, and m_pending
    // should be settled by then.
    for (auto& p : due)
        show(std::move(p.request)); // detached: nothing waits for the answer
    armTimer();
}

// Must follow any change that can bring the earliest due time forward; add() and remove() call it
// for that reason. start() on a running timer restarts it with the new wait.
void DBusNotifications::armTimer()
{
    if (m_pending.empty()) {
        m_timer.stop();
        return;
    }
    const auto first = std::ranges::min_element(m_pending, {}, &Pending::due);
    // Due in five minutes gives 300000 ms, cut to 60000, and deliverDue() arms it again after each
    // minute. Due ten seconds ago gives -10000, raised to 0. The bounds also keep the value within
    // an int.
    m_timer.start(int(std::clamp<qint64>(m_clock.now().msecsTo(first->due), 0, kLongestWaitMs)));
}

// Asks the server once and keeps the answer. An error is not kept, so the next notification asks
// again.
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
    // On a server that reads markup, the "<" in a body such as "a < b" would otherwise be taken as
    // the start of a tag.
    if (co_await bodyTakesMarkup())
        body = body.toHtmlEscaped();
    QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(applicationID)}};
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // Looked up after the wait above, so that an id stored or removed in the meantime is taken
    // into account.
    const auto shown = m_shown.find(request.identifier);
    // An id of 0 asks the server for a new notification; any other id replaces the one on screen.
    const uint replaces = shown == m_shown.end() ? 0u : shown->second;
    // A click ("default") hands the user info back; without any there is
    // nothing for a click to do.
    QStringList actions;
    // The list holds pairs: the key that actionInvoked() compares, then the label shown to the
    // user.
    if (!request.userInfo.isEmpty())
        actions << QStringLiteral("default") << kavu::tr("Abrir");
    QDBusMessage notify = method(QStringLiteral("Notify"));
    // Order and types follow the D-Bus signature of Notify, so the id must stay unsigned and the
    // timeout a 32-bit integer. The -1 leaves the display time to the server.
    notify << QStringLiteral("Kavu") << replaces << QString() << request.title << body << actions << hints
           << qint32(-1);
    const QDBusPendingReply<uint> reply = m_bus.asyncCall(notify);
    co_await reply;
    if (reply.isError()) {
        logWarning(QStringLiteral("no se pudo mostrar la notificación %1: %2")
                       .arg(request.identifier, reply.error().message()));
        co_return false;
    }
    // Stored only after the server has accepted the notification. This id is what a later
    // replacement, CloseNotification and the two signals refer to.
    m_shown[request.identifier] = reply.value();
    if (!request.userInfo.isEmpty())
        m_shownInfo[reply.value()] = request.userInfo;
    co_return true;
}

} // namespace kavu
