/*
 * Answers permission questions from the state of the desktop at the time of the call, keeping no
 * answer of its own. status() asks the sound server, the notification service or the calendar
 * callbacks; request() does any asking there is and then goes back through status(), so both
 * report alike. openSettings() sends a pane name to the matching settings. The audio server and
 * notifications are held by reference and must outlive this object, which in turn must outlive its
 * unfinished tasks.
 */
#include "DesktopPermissions.h"

#include "AudioServer.h"
#include "Notifications.h"
#include "foundation/Log.h"
#include "foundation/AppLanguage.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <utility>

namespace kavu {

namespace {
// Not owned: nothing here deletes it, so whoever sets it must keep the object alive while it is
// shared. It is null until setShared() is called, and no lock guards it.
Permissions* g_shared = nullptr;
}

Permissions* Permissions::shared()
{
    return g_shared;
}

void Permissions::setShared(Permissions* permissions)
{
    g_shared = permissions;
}

DesktopPermissions::DesktopPermissions(AudioServer& audio, Notifications& notifications, Calendar calendar)
    : m_audio(audio)
    , m_notifications(notifications)
    , m_calendar(std::move(calendar))
{
}

// Failures count as denied: no default input, an empty name, or a source that is gone by the time
// it is looked up.
Access DesktopPermissions::microphoneStatus(AudioServer& audio)
{
    const auto name = audio.defaultSourceName();
    if (!name || name->isEmpty())
        return Access::denied;
    // A server with only sinks offers a monitor as its default input: that
    // records the speakers, not the user.
    const auto source = audio.source(*name);
    return source && !source->isMonitor ? Access::authorized : Access::denied;
}

QCoro::Task<Access> DesktopPermissions::status(Permission permission)
{
    switch (permission) {
    case Permission::microphone:
        co_return microphoneStatus(m_audio);
    // Nothing here can tell whether system audio may be recorded, so the answer is constant, also
    // after request().
    case Permission::systemAudio:
        co_return Access::notDetermined;
    case Permission::notifications: {
        const NotificationSettings settings = co_await m_notifications.settings();
        switch (settings.authorization) {
        case NotificationAuthorization::notDetermined:
            co_return Access::notDetermined;
        case NotificationAuthorization::denied:
            co_return Access::denied;
        case NotificationAuthorization::authorized:
        case NotificationAuthorization::provisional:
        case NotificationAuthorization::ephemeral:
            co_return Access::authorized;
        }
        // Reached only by a value outside the cases above, which then counts as denied.
        co_return Access::denied;
    }
    case Permission::calendar:
        // The callbacks may be left empty, and calling an empty std::function throws, so each is
        // tested before use.
        co_return m_calendar.status ? m_calendar.status() : Access::notDetermined;
    }
    co_return Access::notDetermined;
}

QCoro::Task<Access> DesktopPermissions::request(Permission permission)
{
    switch (permission) {
    case Permission::notifications:
        // The returned bool is not used; the caller gets the status read at the end.
        co_await m_notifications.requestAuthorization();
        break;
    case Permission::calendar:
        if (m_calendar.request)
            co_await m_calendar.request();
        break;
    case Permission::microphone:
    case Permission::systemAudio:
        // Nothing to ask on a desktop: the status read again is the answer.
        break;
    }
    co_return co_await status(permission);
}

bool DesktopPermissions::openSettings(const QString& pane)
{
    if (pane == PermissionPane::microphone || pane == PermissionPane::systemAudio)
        return openSoundSettings();
    if (pane == PermissionPane::notifications)
        return m_notifications.openSettings();
    // The callback returns nothing, so true only means it was called. Without a callback this pane
    // ends in the log line and false, like an unknown one.
    if (pane == PermissionPane::calendars && m_calendar.openSettings) {
        m_calendar.openSettings();
        return true;
    }
    logLine(QStringLiteral("no settings known for %1").arg(pane));
    return false;
}

// The desktop string is a colon-separated list: ubuntu:GNOME matches the GNOME row if
// gnome-control-center is installed. When several words match, the order of the rows decides. The
// second pass also takes rows of other desktops, so XFCE with both gnome-control-center and
// pavucontrol installed gets the former.
QStringList DesktopPermissions::soundSettingsCommand(const QString& desktop)
{
    struct Candidate {
        const char* desktop; // the XDG_CURRENT_DESKTOP word that prefers it
        QStringList command;
    };
    const Candidate candidates[] = {
        {"GNOME", {QStringLiteral("gnome-control-center"), QStringLiteral("sound")}},
        {"KDE", {QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")}},
        {"X-Cinnamon", {QStringLiteral("cinnamon-settings"), QStringLiteral("sound")}},
        {"Budgie", {QStringLiteral("budgie-control-center"), QStringLiteral("sound")}},
        {"MATE", {QStringLiteral("mate-volume-control")}},
        {"LXQt", {QStringLiteral("pavucontrol-qt")}},
        {nullptr, {QStringLiteral("pavucontrol")}},
        {nullptr, {QStringLiteral("pwvucontrol")}},
        {nullptr, {QStringLiteral("pavucontrol-qt")}},
    };
    const QStringList words = desktop.split(u':', Qt::SkipEmptyParts);
    const auto found = [](const Candidate& candidate) {
        return !QStandardPaths::findExecutable(candidate.command.first()).isEmpty();
    };
    // The desktop's own settings first, then any in the list's order.
    for (const Candidate& candidate : candidates)
        if (candidate.desktop && words.contains(QString::fromLatin1(candidate.desktop), Qt::CaseInsensitive)
            && found(candidate))
            return candidate.command;
    for (const Candidate& candidate : candidates)
        if (found(candidate))
            return candidate.command;
    return {};
}

bool DesktopPermissions::openSoundSettings()
{
    const QString desktop = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    const QStringList command = soundSettingsCommand(desktop);
    if (command.isEmpty()) {
        logLine(QStringLiteral("no sound settings program found on this desktop (%1)").arg(desktop));
        return false;
    }
    const QString path = QStandardPaths::findExecutable(command.first());
    // The program runs on its own and survives this process. True means it was started, not that
    // its window appeared.
    if (!QProcess::startDetached(path, command.mid(1))) {
        logLine(QStringLiteral("the sound settings program %1 did not start").arg(path));
        return false;
    }
    return true;
}

// The programs named here are candidates of soundSettingsCommand(); keep the text in step with
// that list.
QString DesktopPermissions::noSoundSettingsText()
{
    return kavu::tr("No encontramos los ajustes de sonido de tu escritorio (Ajustes de GNOME o de Plasma, pavucontrol o "
                    "pwvucontrol). Instala uno de ellos, o revisa en el control de volumen del panel que el micrófono "
                    "esté activo y que la salida no esté silenciada.");
}

} // namespace kavu
