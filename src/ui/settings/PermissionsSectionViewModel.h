#pragma once

#include "platform/Permissions.h"

#include "backend/Account.h"
#include "model/AppModel.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace kavu {


// The "Permisos" section: the microphone and notification status as last
// read (again on showing and whenever Kavu becomes the active application),
// the calendar from the model, and one button per permission.
class PermissionsSectionViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY changed)
    Q_PROPERTY(bool notificationsGranted READ notificationsGranted NOTIFY changed)
    Q_PROPERTY(bool calendarGranted READ calendarGranted NOTIFY changed)
    // The computer's own sound was heard: by the onboarding's or the
    // settings' check, or in the last recording.
    Q_PROPERTY(bool systemAudioHeard READ systemAudioHeard NOTIFY changed)
    // Said when the sound settings were asked for and none was found.
    Q_PROPERTY(QString soundSettingsHelp READ soundSettingsHelp NOTIFY changed)
    // What to check when no notification settings could be opened.
    Q_PROPERTY(QString notificationSettingsHelp READ notificationSettingsHelp NOTIFY changed)
public:
    // `openCalendarFolder` stands in for the calendar's settings inside the
    // settings window: the folder chooser.
    PermissionsSectionViewModel(Permissions& permissions, AppModel& model, std::function<void()> openCalendarFolder,
                                QObject* parent = nullptr);

    bool microphoneGranted() const { return m_microphone == Access::authorized; }
    bool notificationsGranted() const { return m_notifications == Access::authorized; }
    bool calendarGranted() const { return m_calendarGranted; }
    bool systemAudioHeard() const { return m_systemAudioHeard; }
    Access microphone() const { return m_microphone; }
    Access notifications() const { return m_notifications; }
    QString soundSettingsHelp() const { return m_soundSettingsHelp; }
    QString notificationSettingsHelp() const { return m_notificationSettingsHelp; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void allowMicrophone();
    Q_INVOKABLE void reviewSystemAudio();
    Q_INVOKABLE void allowNotifications();
    Q_INVOKABLE void allowCalendar();

signals:
    void changed();
    // A refresh or request ended (for tests).
    void settled();

private:
    Permissions& m_permissions;
    QPointer<AppModel> m_model;
    std::function<void()> m_openCalendarFolder;
    Access m_microphone = Access::notDetermined;
    Access m_notifications = Access::notDetermined;
    QString m_soundSettingsHelp;
    QString m_notificationSettingsHelp;
    bool m_systemAudioHeard = false;
    // Whether the calendar folder can be read asks the file system: once per change.
    bool m_calendarGranted = false;

    void openSoundSettings(const QString& pane);
    void readSystemAudio();
    void readCalendar();
};

} // namespace kavu
