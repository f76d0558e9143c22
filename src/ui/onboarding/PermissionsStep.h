#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kavu {

class AppModel;

// The permissions step on a desktop: the microphone is usable when the sound
// server offers an input, system audio is the model's check on the default
// output's monitor, notifications are allowed when a notification server
// answers, and the calendar is the calendar folder. View state lives while
// the step is on screen.
class PermissionsStep : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(bool microphone READ microphone NOTIFY stateChanged)
    Q_PROPERTY(int systemAudio READ systemAudioValue NOTIFY stateChanged)
    Q_PROPERTY(int notifications READ notifications NOTIFY stateChanged)
    Q_PROPERTY(bool notificationsAllowed READ notificationsAllowed NOTIFY stateChanged)
    Q_PROPERTY(bool calendarDenied READ calendarDenied NOTIFY stateChanged)
    Q_PROPERTY(bool calendarReady READ calendarReady NOTIFY stateChanged)
    Q_PROPERTY(int missingCount READ missingCount NOTIFY stateChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    // Said under the rows when "Abrir Configuración" found no sound settings.
    Q_PROPERTY(QString soundSettingsHelp READ soundSettingsHelp NOTIFY stateChanged)
    // What to check when no notification settings could be opened.
    Q_PROPERTY(QString notificationSettingsHelp READ notificationSettingsHelp NOTIFY stateChanged)

public:
    enum class SystemAudioState { unknown, checking, granted, silent };
    Q_ENUM(SystemAudioState)

    explicit PermissionsStep(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);

    bool microphone() const { return m_microphone; }
    SystemAudioState systemAudio() const { return m_systemAudio; }
    int systemAudioValue() const { return int(m_systemAudio); }
    // NotificationAuthorization's number; "not determined" until read.
    int notifications() const { return m_notifications; }
    bool notificationsAllowed() const;
    bool calendarDenied() const { return m_calendarDenied; }
    // Whether the calendar folder can be read asks the file system: read once per change.
    bool calendarReady() const { return m_calendarReady; }
    // Times the step's state was derived.
    quint64 derivations() const { return m_derivations; }
    int missingCount() const;
    bool ready() const { return missingCount() == 0; }
    QString statusText() const;

    // Coming on screen: the login item, a check passed earlier, the ready
    // flag and the notification status.
    Q_INVOKABLE void appear();
    // The application became active again.
    Q_INVOKABLE void activated();
    Q_INVOKABLE void verify();
    Q_INVOKABLE void requestNotifications();
    Q_INVOKABLE void requestCalendar();
    // "Abrir Configuración" of a row: "microphone", "systemAudio",
    // "notifications" or "calendar".
    Q_INVOKABLE void openSettings(const QString& row);

    // Opens the desktop's sound settings; false when none was found.
    std::function<bool()> openSoundSettings;
    QString soundSettingsHelp() const { return m_soundSettingsHelp; }
    QString notificationSettingsHelp() const { return m_notificationSettingsHelp; }

signals:
    void modelChanged();
    void stateChanged();
    void readyChanged();
    // Kavu's own settings, at the calendar folder's row.
    void calendarSettingsRequested();

private:
    void readMicrophone();
    void refreshNotifications();
    void setSystemAudio(SystemAudioState state);
    void changed();

    QPointer<AppModel> m_model;
    bool m_microphone = false;
    SystemAudioState m_systemAudio = SystemAudioState::unknown;
    int m_notifications = 0;
    bool m_calendarDenied = false;
    bool m_calendarReady = false;
    quint64 m_derivations = 0;
    int m_lastMissing = -1;
    QString m_soundSettingsHelp;
    QString m_notificationSettingsHelp;
};

} // namespace kavu
