#include "DesktopPermissions.h"

#include "AudioServer.h"
#include "Notifications.h"
#include "foundation/Log.h"

#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace kavu {

namespace {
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
        co_return Access::denied;
    }
    case Permission::calendar:
        co_return m_calendar.status ? m_calendar.status() : Access::notDetermined;
    }
    co_return Access::notDetermined;
}

QCoro::Task<Access> DesktopPermissions::request(Permission permission)
{
    switch (permission) {
    case Permission::notifications:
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

void DesktopPermissions::openSettings(const QString& pane)
{
    if (pane == PermissionPane::microphone || pane == PermissionPane::systemAudio) {
        openSoundSettings();
    } else if (pane == PermissionPane::notifications) {
        m_notifications.openSettings();
    } else if (pane == PermissionPane::calendars) {
        if (m_calendar.openSettings)
            m_calendar.openSettings();
    } else {
        logLine(QStringLiteral("no settings known for %1").arg(pane));
    }
}

bool DesktopPermissions::openSoundSettings()
{
    const std::pair<const char*, QStringList> candidates[] = {
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
        {"pavucontrol", {}},
    };
    for (const auto& [program, arguments] : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty())
            return QProcess::startDetached(path, arguments);
    }
    logLine(QStringLiteral("no sound settings program found on this desktop"));
    return false;
}

} // namespace kavu
