/*
 * Handles audio retention, meeting reminders and the calendar in the settings. deriveRecording()
 * works out the calendar and warning flags, and runs again on the signals joined in
 * connectRecording() and after edits made here. A retention period that would delete audio is held
 * in m_pendingRetention until it is confirmed or dismissed. Slow calls run in coroutines that
 * guard the model and, where needed, this object.
 */
#include "SettingsViewModel.h"

#include "calendar/CalendarService.h"
#include "calendar/IcsCalendarSource.h"
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QVariantMap>

namespace kavu {

namespace {

QVariantMap option(const QString& text, int value)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("value"), value}};
}

} // namespace

void SettingsViewModel::connectRecording()
{
    // One handler for all these signals, since the flags depend on each other and are worked out
    // together.
    const auto changed = [this] { deriveRecording(); };
    connect(m_model, &AppModel::briefsEnabledChanged, this, changed);
    connect(m_model, &AppModel::notificationsAllowedChanged, this, changed);
    connect(&m_model->calendar(), &CalendarService::isEnabledChanged, this, changed);
    connect(&m_model->calendar(), &CalendarService::changed, this, changed);
    connect(&m_model->calendar(), &CalendarService::eventsChanged, this, changed);
}

QVariantList SettingsViewModel::retentionOptions() const
{
    // The values are days, except 0, which deletes once the summary is done, and -1, which keeps
    // the audio for good.
    return {option(kavu::tr("Nunca (se borra al terminar el resumen)"), 0), option(kavu::tr("7 días"), 7),
            option(kavu::tr("30 días"), 30), option(kavu::tr("1 año"), 365), option(kavu::tr("Siempre"), -1)};
}

QVariantList SettingsViewModel::briefMinuteOptions() const
{
    return {option(kavu::tr("5 minutos"), 5), option(kavu::tr("10 minutos"), 10), option(kavu::tr("15 minutos"), 15)};
}

void SettingsViewModel::pickRetention(int days)
{
    const auto losing = m_model->meetingsLosingAudio(days);
    // If 7 days would cost three meetings their audio, {7, 3} is held and the model keeps its old
    // period; if none would lose any, the period is set at once.
    if (!losing.empty()) {
        m_pendingRetention = std::pair{days, int(losing.size())};
        emit retentionChanged();
        return;
    }
    m_model->setAudioRetentionDays(days);
}

QString SettingsViewModel::retentionTitle() const
{
    if (!m_pendingRetention)
        return {};
    // Spanish is the source language and has no table of its own, so its
    // singular is written out.
    if (m_pendingRetention->second == 1)
        return kavu::tr("Se borrará el audio de 1 reunión ya resumida");
    return kavu::tr("Se borrará el audio de %1 reuniones ya resumidas").arg(m_pendingRetention->second);
}

void SettingsViewModel::confirmRetention()
{
    // The held period is read before anything clears it, whichever order
    // the dialog's signals arrive in.
    const auto pending = m_pendingRetention;
    m_pendingRetention.reset();
    if (pending)
        m_model->setAudioRetentionDays(pending->first);
    emit retentionChanged();
}

void SettingsViewModel::dismissRetention()
{
    // A dismissal that follows a confirmation finds nothing held and emits nothing.
    if (!m_pendingRetention)
        return;
    m_pendingRetention.reset();
    emit retentionChanged();
}

void SettingsViewModel::deriveRecording()
{
    ++m_derivations[size_t(Tab::recording)];
    // Whether the calendar folder can be read asks the file system.
    const bool enabled = m_model->calendar().isEnabled();
    // The && spares the file system question while the calendar is off.
    const bool authorized = enabled && m_model->calendar().isAuthorized();
    // Exactly one of three flags is true: on and readable shows the calendar as on, on but
    // unreadable shows the permission row, and off shows the activation hint.
    m_calendarShownOn = enabled && authorized;
    m_showsCalendarPermissionRow = enabled && !authorized;
    // Warns only when notifications are known to be refused; an unset answer gives no warning.
    m_showsNotificationWarning = m_calendarShownOn && m_model->briefsEnabled()
        && m_model->notificationsAllowed() == std::optional(false);
    m_showsActivationHint = !enabled;
    m_calendarFolder = m_model->settings().string(QString::fromLatin1(IcsCalendarSource::folderKey), QString());
    m_calendarUserEmail = m_model->settings().string(QString::fromLatin1(IcsCalendarSource::userEmailKey), QString());
    emit recordingChanged();
}

void SettingsViewModel::setCalendarUserEmail(const QString& email)
{
    const QString trimmed = email.trimmed();
    // A field of only blanks removes the setting instead of storing an empty text.
    // deriveRecording() then reads back the trimmed value.
    if (trimmed.isEmpty())
        m_model->settings().remove(QString::fromLatin1(IcsCalendarSource::userEmailKey));
    else
        m_model->settings().setString(QString::fromLatin1(IcsCalendarSource::userEmailKey), trimmed);
    deriveRecording();
}

void SettingsViewModel::setCalendarEnabled(bool on)
{
    // Only the model is needed here, as the calendar's isEnabledChanged already leads back to
    // deriveRecording().
    [](QPointer<AppModel> model, bool on) -> QCoro::Task<> {
        if (model)
            co_await model->setCalendarEnabled(on);
    }(m_model, on);
}

void SettingsViewModel::chooseCalendarFolder()
{
    [](QPointer<SettingsViewModel> self, QPointer<AppModel> model) -> QCoro::Task<> {
        if (model)
            co_await model->chooseCalendarFolder();
        // The folder shown is a copy taken from the settings, so it is read again once the chooser
        // is done, provided the window's view model still exists.
        if (self)
            self->deriveRecording();
    }(this, m_model);
}

void SettingsViewModel::allowNotifications()
{
    [](QPointer<AppModel> model) -> QCoro::Task<> {
        if (model)
            co_await model->allowNotifications();
    }(m_model);
}

void SettingsViewModel::sendTestReminder()
{
    [](QPointer<AppModel> model) -> QCoro::Task<> {
        if (model)
            co_await model->sendTestReminder();
    }(m_model);
}

} // namespace kavu
