/*
 * Keeps the model's view of whether notifications may be shown, and asks for permission or sends a
 * sample reminder on request. The answer has three states: unknown until first read, then allowed
 * or not. The coroutines hold a QPointer to the model and test it after a wait before touching
 * members, since the model may be destroyed while they are suspended. Both user actions read the
 * settings, ask if still undetermined, and then run refreshNotificationStatus.
 */
#include "AppModel.h"

#include "calendar/CalendarService.h"
#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "platform/Notifications.h"

namespace kavu {

void AppModel::setNotificationsAllowed(std::optional<bool> allowed)
{
    // An unset optional differs from false, so the first answer emits the signal even when it is a
    // refusal.
    if (m_notificationsAllowed == allowed)
        return;
    m_notificationsAllowed = allowed;
    emit notificationsAllowedChanged();
}

// An invalid QVariant stands for not yet known, which keeps it apart from false.
QVariant AppModel::notificationsAllowedValue() const
{
    return m_notificationsAllowed ? QVariant(*m_notificationsAllowed) : QVariant();
}

// Briefs count only with a calendar that is both enabled and authorized; the weekly digest is
// enough by itself.
bool AppModel::wantsNotifications() const
{
    if (m_briefsEnabled && m_calendar->isEnabled() && m_calendar->isAuthorized())
        return true;
    return m_weeklyDigestEnabled;
}

QCoro::Task<> AppModel::refreshNotificationStatus()
{
    // The application id is fixed here, so the status is always read.
    QPointer<AppModel> self(this);
    Notifications* centre = m_notifications;
    const NotificationSettings settings = co_await centre->settings();
    if (!self)
        co_return;
    setNotificationsAllowed(settings.allowsAlerts());
    logLine(QStringLiteral("notificaciones: estado %1, alertas %2, estilo %3")
                .arg(int(settings.authorization))
                .arg(int(settings.alertSetting))
                .arg(int(settings.alertStyle)));
}

// The permission request is made only while the answer is undetermined. After an earlier answer,
// yes or no, the system settings are opened instead.
QCoro::Task<> AppModel::allowNotifications()
{
    QPointer<AppModel> self(this);
    Notifications* centre = m_notifications;
    const NotificationSettings settings = co_await centre->settings();
    if (!self)
        co_return;
    if (settings.authorization != NotificationAuthorization::notDetermined) {
        // Without a settings program the user learns what to check instead.
        if (!centre->openSettings())
            setLastError(Notifications::noSettingsText());
    } else
        co_await centre->requestAuthorization();
    if (!self)
        co_return;
    co_await refreshNotificationStatus();
    if (!self)
        co_return;
    // briefs() can give null, and the refresh comes last so that it follows the newly read
    // permission.
    if (BriefScheduler* scheduler = briefs())
        scheduler->refresh();
}

// The reminder is handed over whatever the permission turns out to be; the status is refreshed
// first so that the screens show the answer just given.
QCoro::Task<> AppModel::sendTestReminder()
{
    QPointer<AppModel> self(this);
    Notifications* centre = m_notifications;
    const NotificationSettings settings = co_await centre->settings();
    if (!self)
        co_return;
    if (settings.authorization == NotificationAuthorization::notDetermined)
        co_await centre->requestAuthorization();
    if (!self)
        co_return;
    co_await refreshNotificationStatus();
    if (!self)
        co_return;
    NotificationRequest request;
    request.identifier = QStringLiteral("test-reminder");
    request.title = kavu::tr("En 10 min: Sync con Rosa");
    request.body = kavu::tr("Así se ve el aviso antes de una reunión: lo que quedó pendiente la vez pasada.");
    request.sound = true;
    request.delaySeconds = 3;
    co_await centre->add(std::move(request)); // a failure shows nothing, as asked
}

} // namespace kavu
