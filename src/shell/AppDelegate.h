#pragma once

#include <QObject>
#include <QTimer>
#include <QVariantMap>

namespace kavu {

class TelemetrySink;

// What the delegate asks of the windows; the application answers with its
// real windows, tests with a fake.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual bool isActive() const = 0;
    // A visible window that can become main (library, onboarding, settings),
    // or a visible panel.
    virtual bool hasVisibleMainWindowOrPanel() const = 0;
    // Closes every visible main window and hides the application.
    virtual void closeWindowsAndHide() = 0;
};

// The application's delegate: notification taps, reopen and activation, and
// whether a quit request ends the process. Qt Core only.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    AppDelegate(WindowHost& windows, TelemetrySink& telemetry, QObject* parent = nullptr);

    // False at start: a quit that is not the session's end only closes the
    // windows and hides. Set by the language relaunch, the tray's quit and
    // the updater.
    static bool allowsQuit;

    // The user responded to a notification with this user info.
    void didReceiveNotificationResponse(const QVariantMap& userInfo);

    // The desktop asked to reopen (a second launch's "activate"). Always true.
    bool shouldHandleReopen(bool hasVisibleWindows);

    // The application became active: the check runs 0.3 s later.
    void didBecomeActive();
    void activationCheck();

    // A quit request; `systemQuit` for the end of the session (SIGTERM, the
    // session manager). True when the process should end now.
    bool shouldTerminate(bool systemQuit);

    static constexpr int activationDelayMs = 300;
    QTimer& activationTimer() { return m_activation; }

private:
    WindowHost& m_windows;
    TelemetrySink& m_telemetry;
    QTimer m_activation;
};

} // namespace kavu
