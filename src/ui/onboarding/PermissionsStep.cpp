/*
 * Keeps the state of the permissions step and gives QML values to show. Readings come from the
 * model's audio server, calendar and notifications, some at once and some through coroutines that
 * finish later. Nearly every path stores its reading first and then calls changed(), which works
 * out the calendar flag, counts what is missing and emits the signals. Coming on screen and the
 * application becoming active again both start a new round of readings.
 */
#include "ui/onboarding/PermissionsStep.h"

#include "ui/onboarding/OnboardingChecks.h"

#include "calendar/CalendarService.h"
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"
#include "platform/Notifications.h"
#include "platform/DesktopPermissions.h"
#include "platform/Permissions.h"

#include <QGuiApplication>

#include <QCoroTask>

namespace kavu {

PermissionsStep::PermissionsStep(QObject* parent)
    : QObject(parent)
{
    // A replaceable default: it reports false when there is no shared Permissions object as well
    // as when no settings open, and openSettings() then shows the help text.
    openSoundSettings = [] {
        Permissions* permissions = Permissions::shared();
        return permissions && permissions->openSettings(PermissionPane::microphone);
    };
    // Without a GUI application there is no activation signal to follow, so activated() then runs
    // only when called directly.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                activated();
        });
    }
}

QObject* PermissionsStep::modelObject() const
{
    return m_model.data();
}

void PermissionsStep::setModelObject(QObject* model)
{
    setModel(qobject_cast<AppModel*>(model));
}

void PermissionsStep::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
        // The calendar is a sender of its own, so disconnecting the model alone would leave the
        // old calendar calling changed().
        disconnect(&m_model->calendar(), nullptr, this, nullptr);
    }
    m_model = model;
    if (m_model) {
        connect(&m_model->calendar(), &CalendarService::isEnabledChanged, this, &PermissionsStep::changed);
        connect(&m_model->calendar(), &CalendarService::changed, this, &PermissionsStep::changed);
        // A microphone plugged in or removed while the step is shown.
        connect(m_model, &AppModel::audioSourcesChanged, this, [this] {
            readMicrophone();
            changed();
        });
    }
    // Read before the signals go out, so that QML finds the new model's microphone state; with a
    // null model it becomes false.
    readMicrophone();
    emit modelChanged();
    changed();
}

bool PermissionsStep::notificationsAllowed() const
{
    const auto status = NotificationAuthorization(m_notifications);
    return status == NotificationAuthorization::authorized || status == NotificationAuthorization::provisional;
}



int PermissionsStep::missingCount() const
{
    // Only the microphone and system audio count, as recording needs just these two. Unknown,
    // checking and silent all count as missing: a working microphone during a check gives 0 + 1 =
    // 1.
    return (m_microphone ? 0 : 1) + (m_systemAudio == SystemAudioState::granted ? 0 : 1);
}

QString PermissionsStep::statusText() const
{
    switch (missingCount()) {
    case 0: return kavu::tr("Listo: Kavu ya puede grabar tus reuniones.");
    case 1: return kavu::tr("Falta 1 permiso para que Kavu pueda grabar.");
    default: return kavu::tr("Pulsa Permitir en los 2 primeros para que Kavu pueda grabar.");
    }
}

void PermissionsStep::changed()
{
    ++m_derivations;
    // Worked out before stateChanged, because QML reads the stored flag as soon as the signal
    // arrives.
    m_calendarReady = m_model && m_model->calendar().isEnabled() && m_model->calendar().isAuthorized();
    emit stateChanged();
    const int missing = missingCount();
    // Compares the count, not the ready flag, so going from 2 to 1 also emits readyChanged
    // although ready stays false.
    if (missing != m_lastMissing) {
        m_lastMissing = missing;
        emit readyChanged();
    }
}

void PermissionsStep::readMicrophone()
{
    m_microphone = m_model && microphoneAvailable(m_model->audioServer());
}

void PermissionsStep::setSystemAudio(SystemAudioState state)
{
    m_systemAudio = state;
    changed();
}

void PermissionsStep::appear()
{
    if (!m_model)
        return;
    // Only a stored true changes the state; a missing or false result leaves what the step already
    // shows.
    if (m_model->systemAudioVerified() == std::optional<bool>(true))
        m_systemAudio = SystemAudioState::granted;
    readMicrophone();
    // The count is between 0 and 2, so -1 never matches and changed() must emit readyChanged each
    // time the step appears, even if nothing is different.
    m_lastMissing = -1;
    changed();
    refreshNotifications();
}

void PermissionsStep::activated()
{
    if (!m_model)
        return;
    readMicrophone();
    changed();
    refreshNotifications();
    // Only a check that heard nothing is repeated on return. Unknown waits for the user to start
    // it, and granted is kept.
    if (m_systemAudio == SystemAudioState::silent)
        verify();
}

void PermissionsStep::verify()
{
    // One check at a time: the checking state set below turns away a second call until the result
    // arrives.
    if (!m_model || m_systemAudio == SystemAudioState::checking)
        return;
    setSystemAudio(SystemAudioState::checking);
    // The pointers are passed as parameters, not captured, because a coroutine keeps its
    // parameters in its own frame while the temporary lambda is gone after the first suspension.
    // As QPointers they turn null if the object is deleted during the wait.
    [](QPointer<PermissionsStep> self, QPointer<AppModel> model) -> QCoro::Task<void> {
        // A model that is already gone counts as not heard, so the state still leaves checking and
        // verify() can run again.
        const bool heard = model ? co_await model->verifySystemAudio() : false;
        if (self)
            self->setSystemAudio(heard ? SystemAudioState::granted : SystemAudioState::silent);
    }(this, m_model);
}

void PermissionsStep::refreshNotifications()
{
    if (!m_model)
        return;
    [](QPointer<PermissionsStep> self, Notifications& centre) -> QCoro::Task<void> {
        const NotificationSettings settings = co_await centre.settings();
        if (!self)
            co_return;
        self->m_notifications = int(settings.authorization);
        self->changed();
    }(this, m_model->notifications());
}

void PermissionsStep::requestNotifications()
{
    if (!m_model)
        return;
    [](QPointer<PermissionsStep> self, Notifications& centre) -> QCoro::Task<void> {
        co_await centre.requestAuthorization();
        // The answer to the request is not used; the status is read anew, and that reading updates
        // the rows.
        if (self)
            self->refreshNotifications();
    }(this, m_model->notifications());
}

void PermissionsStep::requestCalendar()
{
    if (!m_model)
        return;
    // The desktop's access is a readable calendar folder: turning the
    // calendar on asks for one through the application's own chooser, once.
    [](QPointer<PermissionsStep> self, QPointer<AppModel> model) -> QCoro::Task<void> {
        if (!model)
            co_return;
        co_await model->setCalendarEnabled(true);
        // Either object may have been deleted while the chooser was open, so both are checked
        // again before use.
        if (!self || !model)
            co_return;
        // Judged by the calendar's state after the call: being enabled without a readable folder
        // still counts as denied, and a later success clears the mark.
        self->m_calendarDenied = !(model->calendar().isEnabled() && model->calendar().isAuthorized());
        // Success clears the model's last error; after a denial the message is left standing.
        if (!self->m_calendarDenied)
            model->setLastError(std::nullopt);
        self->changed();
    }(this, m_model);
}

void PermissionsStep::openSettings(const QString& row)
{
    if (row == QStringLiteral("notifications")) {
        if (!m_model)
            return;
        // The status is read again first: a service started since the last
        // look is the one whose settings open.
        [](QPointer<PermissionsStep> self, Notifications& centre) -> QCoro::Task<void> {
            const NotificationSettings settings = co_await centre.settings();
            if (!self)
                co_return;
            self->m_notifications = int(settings.authorization);
            // Settings that open clear the help text of an earlier failed try.
            self->m_notificationSettingsHelp = centre.openSettings() ? QString() : Notifications::noSettingsText();
            self->changed();
        }(this, m_model->notifications());
    } else if (row == QStringLiteral("calendar")) {
        emit calendarSettingsRequested();
    } else if (openSoundSettings) {
        // Every row name other than the two above lands here, so the microphone and system audio
        // share the sound settings and one help text.
        const QString help = openSoundSettings() ? QString() : DesktopPermissions::noSoundSettingsText();
        if (help != m_soundSettingsHelp) {
            m_soundSettingsHelp = help;
            emit stateChanged();
        }
    }
}

} // namespace kavu
