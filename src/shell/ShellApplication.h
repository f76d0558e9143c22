#pragma once

#include "AppDelegate.h"
#include "AppModelShell.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>

#include <QFuture>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

#include <QQuickWindow>
class QSystemTrayIcon;
class QMenu;
class QQmlComponent;

namespace kavu {

class KavuCommands;
class LibraryQuit;
class Permissions;
class MenuBarViewModel;
class PermissionsBannerViewModel;
class SignalPipe;
class SingleInstance;
class UpdateWindowModel;

// The running application: the one AppModel, the tray item and its window,
// the registry of windows by scene ("library", "onboarding", "settings"),
// the delegate's routing and every way a quit arrives.
class ShellApplication final : public QObject, public WindowHost {
    Q_OBJECT
    Q_PROPERTY(QString libraryContent READ libraryContent CONSTANT)
    Q_PROPERTY(QString settingsContent READ settingsContent CONSTANT)
    Q_PROPERTY(QString onboardingContent READ onboardingContent CONSTANT)
public:
    struct Options {
        bool showOnboarding = false;
        QString socketPath; // the single-instance socket; empty: none
        QStringList urls;   // kavu:// addresses this copy was started with
        // The QML view the library window holds; the screens' layer gives it.
        QString libraryContent;
        // The same for the settings window.
        QString settingsContent;
        // The QML view the onboarding window holds.
        QString onboardingContent;
        // Windows open when the previous process relaunched this one.
        QStringList reopen;
        // The views the library view loads by address on its first screen.
        QStringList libraryParts;
    };

    explicit ShellApplication(Options options, QObject* parent = nullptr);
    ~ShellApplication() override;

    // Opens a window by its scene identifier, or brings it forward.
    Q_INVOKABLE void openWindow(const QString& id);
    // The application's own quit request (the tray's quit, a relaunch),
    // answered by the delegate.
    Q_INVOKABLE void requestQuit();
    Q_INVOKABLE void toggleTrayWindow();

    QQuickWindow* window(const QString& id) const;
    QString libraryContent() const { return m_options.libraryContent; }
    QString settingsContent() const { return m_options.settingsContent; }
    // Opens the settings on the recording tab, at the calendar folder.
    Q_INVOKABLE void openCalendarSettings();
    // Kavu's settings window on one tab, e.g. "advanced".
    void openSettingsTab(const QString& tab);
    QString onboardingContent() const { return m_options.onboardingContent; }
    QQuickWindow* trayWindow() const { return m_trayWindow; }

    // WindowHost.
    bool isActive() const override;
    bool hasVisibleMainWindowOrPanel() const override;
    void closeWindowsAndHide() override;

private:
    void handleMessage(const QString& message);
    // The model's services the first screen does not need; once.
    void startDeferredServices();
    void endSession();
    // Ends the process: every window closes on the way out.
    void terminate();
    // The tray host of the item's kind came or went; without one Kavu is a
    // windowed application.
    void updateTrayHost(bool hostPresent);
    void updateTrayIcon();
    // Shown, out of the minimized state, raised and focused.
    void bringForward(QQuickWindow* window);
    void watchWindow(QQuickWindow* window);
    // The main window on screen the user had last, else any on screen.
    QQuickWindow* frontWindow() const;
    // A windowed run never leaves nothing on screen.
    void keepReachable();
    void placeTrayWindow();
    // The desktop's folder chooser; nothing when cancelled.
    QFuture<std::optional<QString>> chooseFolder();

    Options m_options;
    ShellQuitControl m_quitControl;
    ShellLibraryShowRequests m_showRequests;
    ShellUpdater m_updater;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<AppModelShell> m_shellModel;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<MenuBarViewModel> m_trayModel;
    std::unique_ptr<PermissionsBannerViewModel> m_trayBanner;
    std::unique_ptr<PermissionsBannerViewModel> m_libraryBanner;
    std::unique_ptr<KavuCommands> m_commands;
    std::unique_ptr<LibraryQuit> m_libraryQuit;
    std::unique_ptr<UpdateWindowModel> m_updateWindow;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Compiled ahead, so later components of the same files are quick; the
    // tray window's first.
    std::vector<std::unique_ptr<QQmlComponent>> m_compiled;
    QHash<QString, QPointer<QQuickWindow>> m_windows;
    QPointer<QQuickWindow> m_trayWindow;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_trayHostAtStart = false;
    bool m_trayHost = false;
    // A watcher has answered once.
    bool m_trayHostSettled = false;
    // The process is on its way out: windows close without reopening.
    bool m_ending = false;
    QPointer<QQuickWindow> m_front;
    // The item sits on a StatusNotifier host, else on an XEmbed tray.
    bool m_statusNotifierTray = false;
    std::unique_ptr<QMenu> m_trayMenu;
    SignalPipe* m_signals = nullptr;
    SingleInstance* m_instance = nullptr;
    std::function<void()> m_deferredStart;
};

} // namespace kavu
