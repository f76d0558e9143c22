#pragma once

#include <QString>

#include <QCoroTask>

namespace kavu {

// Whether Kavu may use something of the desktop. Linux asks no consent: the
// microphone is authorised while the sound server offers an input; the
// calendar is undetermined until a folder is chosen.
enum class Access { notDetermined, denied, authorized };

enum class Permission { microphone, systemAudio, notifications, calendar };

// The places openSettings() knows, by the names the screens use.
namespace PermissionPane {
inline const QString microphone = QStringLiteral("Privacy_Microphone");
inline const QString systemAudio = QStringLiteral("Privacy_AudioCapture");
inline const QString calendars = QStringLiteral("Privacy_Calendars");
inline const QString notifications = QStringLiteral("Notifications");
} // namespace PermissionPane

// The desktop's permissions as the screens ask for them: a status, a request
// where the desktop can ask, and the desktop's settings for each. Main
// thread only.
class Permissions {
public:
    virtual ~Permissions() = default;
    // System audio cannot be queried: it stays not determined, and only a
    // check that hears the output answers it.
    virtual QCoro::Task<Access> status(Permission permission) = 0;
    // Asks where there is something to ask; the status afterwards.
    virtual QCoro::Task<Access> request(Permission permission) = 0;
    // Opens the settings behind one of the panes above: false when Kavu
    // found nothing to open them with, so the screen can say so.
    virtual bool openSettings(const QString& pane) = 0;

    // The application's permissions, set once by the shell; none in tests
    // that do not set it.
    static Permissions* shared();
    static void setShared(Permissions* permissions);
};

} // namespace kavu
