/*
 * Keeps the last known state of each permission and carries out the button of each row. The
 * calendar and system audio flags are read directly from the model, while microphone and
 * notifications are awaited from Permissions. For the microphone, notifications and calendar, a
 * button makes a request while the status is notDetermined and otherwise leads to settings or the
 * folder chooser. The coroutines hold a guarded pointer to this object and check it after waiting,
 * before touching any member.
 */
#include "PermissionsSectionViewModel.h"

#include "calendar/CalendarService.h"
#include "model/AppModel.h"
#include "platform/DesktopPermissions.h"
#include "platform/Notifications.h"

#include <QCoroTask>
#include <QGuiApplication>

namespace kavu {

PermissionsSectionViewModel::PermissionsSectionViewModel(Permissions& permissions, AppModel& model,
                                                         std::function<void()> openCalendarFolder, QObject* parent)
    : QObject(parent)
    , m_permissions(permissions)
    , m_model(&model)
    , m_openCalendarFolder(std::move(openCalendarFolder))
{
    connect(&model.calendar(), &CalendarService::changed, this, &PermissionsSectionViewModel::readCalendar);
    connect(&model.calendar(), &CalendarService::isEnabledChanged, this, &PermissionsSectionViewModel::readCalendar);
    for (auto signal : {&AppModel::systemAudioHeardChanged, &AppModel::systemAudioVerifiedChanged})
        connect(&model, signal, this, [this] {
            readSystemAudio();
            emit changed();
        });
    readSystemAudio();
    m_calendarGranted = model.calendar().isAuthorized();
    // A change made in the desktop's settings shows on coming back.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    refresh();
}

// Either source is enough, and an unset value counts as not heard: verified false with heard true
// gives true. No signal is emitted here, so a caller that changes a visible value must emit
// changed() itself.
void PermissionsSectionViewModel::readSystemAudio()
{
    m_systemAudioHeard = m_model
                         && (m_model->systemAudioVerified() == std::optional<bool>(true)
                             || m_model->systemAudioHeard() == std::optional<bool>(true));
}

void PermissionsSectionViewModel::readCalendar()
{
    m_calendarGranted = m_model && m_model->calendar().isAuthorized();
    emit changed();
}

void PermissionsSectionViewModel::refresh()
{
    // Read without waiting; a new value becomes visible with the changed() that follows the
    // microphone's answer.
    m_calendarGranted = m_model && m_model->calendar().isAuthorized();
    [](QPointer<PermissionsSectionViewModel> self) -> QCoro::Task<> {
        const Access microphone = co_await self->m_permissions.status(Permission::microphone);
        if (!self)
            co_return;
        self->m_microphone = microphone;
        // Announced before the second question, so the microphone row does not wait for the
        // notification status.
        emit self->changed();
        const Access notifications = co_await self->m_permissions.status(Permission::notifications);
        if (!self)
            co_return;
        self->m_notifications = notifications;
        emit self->changed();
        emit self->settled();
    }(this);
}

void PermissionsSectionViewModel::allowMicrophone()
{
    // Decided on the last status read, not a fresh one. Until the first refresh has answered, the
    // field still holds notDetermined and a click makes a request.
    if (m_microphone != Access::notDetermined) {
        openSoundSettings(PermissionPane::microphone);
        return;
    }
    [](QPointer<PermissionsSectionViewModel> self) -> QCoro::Task<> {
        const Access answer = co_await self->m_permissions.request(Permission::microphone);
        if (!self)
            co_return;
        self->m_microphone = answer;
        emit self->changed();
        emit self->settled();
    }(this);
}

void PermissionsSectionViewModel::reviewSystemAudio()
{
    openSoundSettings(PermissionPane::systemAudio);
}

void PermissionsSectionViewModel::openSoundSettings(const QString& pane)
{
    // A successful opening yields an empty text, which also clears the help left by an earlier
    // failure.
    const QString help = m_permissions.openSettings(pane) ? QString() : DesktopPermissions::noSoundSettingsText();
    if (help != m_soundSettingsHelp) {
        m_soundSettingsHelp = help;
        emit changed();
    }
}

void PermissionsSectionViewModel::allowNotifications()
{
    // The status is read again first: a service started since the last
    // look is the one whose settings open, and the row shows it answers.
    [](QPointer<PermissionsSectionViewModel> self) -> QCoro::Task<> {
        const Access now = co_await self->m_permissions.status(Permission::notifications);
        if (!self)
            co_return;
        self->m_notifications = now;
        if (now == Access::notDetermined) {
            emit self->changed();
            co_await self->m_permissions.request(Permission::notifications);
            // The answer of the request is not used: refresh() reads the status again and emits
            // settled() at its end, so this path must not emit it as well.
            if (self)
                self->refresh();
            co_return;
        }
        self->m_notificationSettingsHelp =
            self->m_permissions.openSettings(PermissionPane::notifications) ? QString() : Notifications::noSettingsText();
        emit self->changed();
        emit self->settled();
    }(this);
}

void PermissionsSectionViewModel::allowCalendar()
{
    [](QPointer<PermissionsSectionViewModel> self) -> QCoro::Task<> {
        const Access access = co_await self->m_permissions.status(Permission::calendar);
        // The model can go away while this object lives on, so both pointers are checked.
        if (!self || !self->m_model)
            co_return;
        if (access != Access::notDetermined) {
            if (self->m_openCalendarFolder)
                self->m_openCalendarFolder();
            else
                self->m_permissions.openSettings(PermissionPane::calendars);
            co_return;
        }
        // For the calendar, asking means switching it on. No Access value comes back, so
        // readCalendar() takes the outcome from the model afterwards.
        co_await self->m_model->setCalendarEnabled(true);
        if (self) {
            self->readCalendar();
            emit self->settled();
        }
    }(this);
}

} // namespace kavu
