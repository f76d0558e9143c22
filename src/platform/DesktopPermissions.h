#pragma once

#include "Permissions.h"

#include <QStringList>

#include <functional>

namespace kavu {

class AudioServer;
class Notifications;

// Permissions on a Linux desktop. The microphone is authorised while the
// sound server answers and its default input is a real source (not a
// sink's monitor); notifications follow the notification server on the
// session bus; the calendar is the chosen calendar folder, which the layer
// above knows and hands in.
class DesktopPermissions final : public Permissions {
public:
    struct Calendar {
        std::function<Access()> status;
        // Opens the folder chooser; true when a readable folder was chosen.
        std::function<QCoro::Task<bool>()> request;
        // Shows Kavu's own calendar-folder setting.
        std::function<void()> openSettings;
    };

    DesktopPermissions(AudioServer& audio, Notifications& notifications, Calendar calendar);

    QCoro::Task<Access> status(Permission permission) override;
    QCoro::Task<Access> request(Permission permission) override;
    bool openSettings(const QString& pane) override;

    // The microphone's status, read at once from the sound server.
    static Access microphoneStatus(AudioServer& audio);
    // A sound-settings program and its arguments: the desktop's own first
    // (XDG_CURRENT_DESKTOP), then the common mixers, the first found on the
    // path; empty when none is installed.
    static QStringList soundSettingsCommand(const QString& desktop);
    // Starts that program, without a shell; false (and a log line) when
    // none is there or it would not start.
    static bool openSoundSettings();
    // What the screens say when no sound-settings program was found.
    static QString noSoundSettingsText();

private:
    AudioServer& m_audio;
    Notifications& m_notifications;
    Calendar m_calendar;
};

} // namespace kavu
