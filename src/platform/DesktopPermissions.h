#pragma once

#include "Permissions.h"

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
    void openSettings(const QString& pane) override;

    // The microphone's status, read at once from the sound server.
    static Access microphoneStatus(AudioServer& audio);
    // Starts the first sound-settings program found on the path, without a
    // shell; false (and a log line) when none is there.
    static bool openSoundSettings();

private:
    AudioServer& m_audio;
    Notifications& m_notifications;
    Calendar m_calendar;
};

} // namespace kavu
