#include "ShellApplication.h"

#include "FolderChooser.h"
#include "HoverReset.h"
#include "KavuCommands.h"
#include "LibraryQuit.h"
#include "LibraryWindow.h"
#include "MenuBarViewModel.h"
#include "MoveToApplications.h"
#include "PermissionsBannerViewModel.h"
#include "QuitGuard.h"
#include "calendar/CalendarService.h"
#include "calendar/IcsCalendarSource.h"
#include "model/AppPermissions.h"
#include "platform/DesktopPermissions.h"
#include "SignalPipe.h"
#include "Symbols.h"
#include "Theme.h"
#include "Updates.h"
#include "UpdateWindowModel.h"
#include "StatusNotifierHostWatcher.h"
#include "XEmbedTrayWatcher.h"
#include "AppFolder.h"
#include "platform/DesktopIntegration.h"
#include "backend/Account.h"
#include "backend/Telemetry.h"
#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "foundation/StartupTrace.h"
#include "foundation/ThreadHeaps.h"
#include "insights/MeetingBriefs.h"
#include "insights/WeeklyDigest.h"
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "model/AppRelaunch.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlComponent>
#include <QThreadPool>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <memory>
#include <mutex>

namespace kavu {

namespace {

// The longest the deferred services wait for the library window's first frame.
constexpr std::chrono::milliseconds kDeferredServicesAtMost{5000};

// On screen: shown and not minimized.
bool isViewable(const QWindow* window)
{
    return window && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized);
}

const QHash<QString, QString>& sceneFiles()
{
    static const QHash<QString, QString> files{
        {QStringLiteral("library"), QStringLiteral("qrc:/kavu/qml/LibraryWindow.qml")},
        {QStringLiteral("onboarding"), QStringLiteral("qrc:/kavu/qml/OnboardingWindow.qml")},
        {QStringLiteral("settings"), QStringLiteral("qrc:/kavu/qml/SettingsWindow.qml")},
        {QStringLiteral("update"), QStringLiteral("qrc:/kavu/qml/UpdateWindow.qml")},
    };
    return files;
}

class DialogMoveAlerts final : public MoveAlerts {
public:
    bool askToMove() override
    {
        QMessageBox box;
        box.setIcon(QMessageBox::Question);
        box.setText(kavu::tr("¿Mover Kavu a Aplicaciones?"));
        box.setInformativeText(kavu::tr("Kavu está abierto desde otra carpeta. En Aplicaciones se actualiza solo y puede abrirse al iniciar sesión."));
        QPushButton* move = box.addButton(kavu::tr("Mover a Aplicaciones"), QMessageBox::AcceptRole);
        box.addButton(kavu::tr("Ahora no"), QMessageBox::RejectRole);
        box.setDefaultButton(move);
        box.exec();
        return box.clickedButton() == move;
    }
    void showFailure() override
    {
        QMessageBox box;
        box.setIcon(QMessageBox::Warning);
        box.setText(kavu::tr("No se pudo mover Kavu"));
        box.setInformativeText(kavu::tr("Ciérralo y muévelo tú a la carpeta Aplicaciones de tu carpeta personal con el gestor de archivos."));
        box.exec();
    }
};

} // namespace

ShellApplication::ShellApplication(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_quitControl([this] { requestQuit(); })
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Nothing but Kavu's own quit ends it: not a tray that goes, not a
    // window closed while Qt thinks it the last.
    new QuitGuard([this] { return m_ending || AppDelegate::allowsQuit; }, this);
    HoverReset::install();

    // The QML engine starts and compiles the windows shown first while the
    // meetings, preloaded since main, finish loading on other threads.
    m_engine = std::make_unique<QQmlApplicationEngine>();
    registerShellQml(*m_engine);
    // Qt's tray item takes the StatusNotifier watcher for the whole run when
    // its name is on the bus at Qt's first look (just below), else the
    // XEmbed tray on X: Kavu's idea of a host follows the same kind.
    if (QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface())
        m_statusNotifierTray = bus->isServiceRegistered(StatusNotifierHostWatcher::serviceName()).value();
    {
        QStringList first{QStringLiteral("qrc:/kavu/qml/TrayWindow.qml")};
        if (!QSystemTrayIcon::isSystemTrayAvailable() || m_options.reopen.contains(QStringLiteral("library")))
            first << sceneFiles().value(QStringLiteral("library")) << m_options.libraryContent;
        for (const QString& url : std::as_const(first))
            if (!url.isEmpty())
                m_compiled.push_back(std::make_unique<QQmlComponent>(m_engine.get(), QUrl(url)));
        // The library's first screen's own views compile on the engine's
        // loader thread while the model is made; the window then finds them
        // ready.
        if (first.contains(m_options.libraryContent))
            for (const QString& url : std::as_const(m_options.libraryParts)) {
                auto part = std::make_unique<QQmlComponent>(m_engine.get(), QUrl(url), QQmlComponent::Asynchronous);
                const auto report = [component = part.get(), url](QQmlComponent::Status status) {
                    if (status == QQmlComponent::Error)
                        logWarning(QStringLiteral("library part %1 failed to compile: %2").arg(url, component->errorString()));
                };
                report(part->status());
                connect(part.get(), &QQmlComponent::statusChanged, this, report);
                m_compiled.push_back(std::move(part));
            }
    }
    StartupTrace::step("QML engine, first windows compiled");

    AppModel::Environment environment;
    environment.updater = &m_updater;
    environment.quit = &m_quitControl;
    environment.library = &m_showRequests;
    environment.trayHost = [this] { return m_trayHost; };
    environment.makeBriefs = [](AppModel& model) { return std::make_unique<MeetingBriefs>(model); };
    environment.makeDigest = [](AppModel& model) { return std::make_unique<WeeklyDigest>(model); };
    if (StartupTrace::enabled())
        environment.onStartupStep = [](const char* name) { StartupTrace::step(name); };
    environment.deferServices = [this](std::function<void()> start) { m_deferredStart = std::move(start); };
    m_model = std::make_unique<AppModel>(std::move(environment));
    m_shellModel = std::make_unique<AppModelShell>(*m_model);
    m_permissions = makeAppPermissions(*m_model, [this] { openCalendarSettings(); });
    Permissions::setShared(m_permissions.get());
    // A calendar request asks the user for the folder of .ics calendars.
    for (const auto& source : m_model->calendar().sources())
        if (auto* ics = qobject_cast<IcsCalendarSource*>(source.get()))
            ics->setFolderChooser([this] { return chooseFolder(); });
    m_delegate = std::make_unique<AppDelegate>(*this, m_model->telemetry());
    // A click on a brief or the weekly digest opens the library there.
    m_model->notifications().setActivationHandler(
        [this](const QVariantMap& userInfo) { m_delegate->didReceiveNotificationResponse(userInfo); });

    const auto openLibrary = [this] { openWindow(QStringLiteral("library")); };
    m_trayModel = std::make_unique<MenuBarViewModel>(
        *m_shellModel,
        MenuBarViewModel::Actions{[this] {
                                      if (m_trayWindow)
                                          m_trayWindow->hide();
                                      openWindow(QStringLiteral("library"));
                                  },
                                  [this] {
                                      if (m_trayWindow)
                                          m_trayWindow->hide();
                                      openWindow(QStringLiteral("settings"));
                                  },
                                  [this] { requestQuit(); }});
    const PermissionsBannerViewModel::Actions bannerActions{
        [] { return DesktopPermissions::openSoundSettings(); },
        [this] { openCalendarSettings(); }};
    m_trayBanner = std::make_unique<PermissionsBannerViewModel>(*m_shellModel, m_model->settings(), true, bannerActions);
    m_libraryBanner = std::make_unique<PermissionsBannerViewModel>(*m_shellModel, m_model->settings(), false, bannerActions);
    m_commands = std::make_unique<KavuCommands>(*m_shellModel, openLibrary);
    m_libraryQuit = std::make_unique<LibraryQuit>(*m_shellModel,
                                                  LibraryQuit::Actions{[this] { return m_trayHost; },
                                                                       [this] { requestQuit(); },
                                                                       [this] { requestQuit(); }});
    // The user-initiated check (the pill, the settings) shows its own window.
    m_updateWindow = std::make_unique<UpdateWindowModel>(Updates::shared());
    connect(m_updateWindow.get(), &UpdateWindowModel::showRequested, this, [this] { openWindow(QStringLiteral("update")); });

    StartupTrace::step("shell view models");
    QQmlContext* context = m_engine->rootContext();
    context->setContextProperty(QStringLiteral("shell"), this);
    context->setContextProperty(QStringLiteral("appModel"), m_model.get());
    context->setContextProperty(QStringLiteral("account"), &Account::shared());
    context->setContextProperty(QStringLiteral("trayModel"), m_trayModel.get());
    context->setContextProperty(QStringLiteral("trayBanner"), m_trayBanner.get());
    context->setContextProperty(QStringLiteral("libraryBanner"), m_libraryBanner.get());
    context->setContextProperty(QStringLiteral("commands"), m_commands.get());
    context->setContextProperty(QStringLiteral("libraryQuit"), m_libraryQuit.get());
    context->setContextProperty(QStringLiteral("libraryRouting"), &LibraryWindow::shared());
    context->setContextProperty(QStringLiteral("updates"), &Updates::shared());
    context->setContextProperty(QStringLiteral("updateWindow"), m_updateWindow.get());

    // The library routing: bring the window forward, or make it.
    LibraryWindow::bringForward = [this] {
        QQuickWindow* library = window(QStringLiteral("library"));
        if (!library)
            return false;
        openWindow(QStringLiteral("library"));
        return true;
    };
    connect(&LibraryWindow::shared(), &LibraryWindow::openRequest, this, openLibrary);
    LibraryWindow::openSettings = [this](const QString& tab) { openSettingsTab(tab); };

    m_tray = new QSystemTrayIcon(this);
    updateTrayIcon();
    connect(m_shellModel.get(), &ShellModel::changed, this, &ShellApplication::updateTrayIcon);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            toggleTrayWindow();
    });
    // Hosts that only show a menu get one item that opens the same window.
    m_trayMenu = std::make_unique<QMenu>();
    m_trayMenu->addAction(kavu::tr("Abrir Kavu"), this, [this] { toggleTrayWindow(); });
    m_tray->setContextMenu(m_trayMenu.get());
    m_tray->show();
    m_trayHostAtStart = m_trayHost = QSystemTrayIcon::isSystemTrayAvailable();
    const bool trayHost = m_trayHost;
    // A panel that goes away takes the tray item with it: Kavu then turns
    // windowed, so it never runs on with nothing on screen. A run that
    // started without one is windowed for good: nothing to watch.
    if (trayHost && m_statusNotifierTray) {
        // The watcher's name alone shows nothing: a host must be registered
        // with it. Until its first answer the name stands for one.
        auto* hosts = new StatusNotifierHostWatcher(QDBusConnection::sessionBus(), this);
        connect(hosts, &StatusNotifierHostWatcher::hostChanged, this, &ShellApplication::updateTrayHost);
        connect(hosts, &StatusNotifierHostWatcher::settled, this, [this, hosts] { updateTrayHost(hosts->hasHost()); });
    } else if (trayHost && QGuiApplication::platformName() == u"xcb") {
        auto* trayWatcher = new XEmbedTrayWatcher({}, this);
        connect(trayWatcher, &XEmbedTrayWatcher::hostChanged, this, &ShellApplication::updateTrayHost);
        // A tray gone between Qt's look and the watch's start is heard here.
        if (trayWatcher->isWatching())
            QTimer::singleShot(0, this, [this, trayWatcher] { updateTrayHost(trayWatcher->hasHost()); });
    }
    if (!trayHost && !m_options.showOnboarding) {
        logLine(QStringLiteral("no system tray host; the library window opens so Kavu stays reachable"));
        QTimer::singleShot(0, this, openLibrary);
    }
    // The services the first screen does not need wait for the library
    // window's first frame when it opens at start (openWindow starts them),
    // else for the event loop; a window that never draws holds them back
    // for a few seconds at most.
    const bool libraryAtStart = (!trayHost && !m_options.showOnboarding) || m_options.reopen.contains(QStringLiteral("library"));
    QTimer::singleShot(libraryAtStart ? kDeferredServicesAtMost : std::chrono::milliseconds(0), this,
                       &ShellApplication::startDeferredServices);

    if (m_options.showOnboarding) {
        // The onboarding is the first-run window, alone on screen. Without a
        // tray host the library follows it, so Kavu stays reachable once it
        // closes.
        if (!trayHost)
            logLine(QStringLiteral("no system tray host; the library window opens when the onboarding closes so Kavu stays reachable"));
        QTimer::singleShot(0, this, [this] { openWindow(QStringLiteral("onboarding")); });
    }
    // A relaunch brings back what was open, where it stood, and tells the
    // next one the same.
    for (const QString& id : std::as_const(m_options.reopen))
        QTimer::singleShot(0, this, [this, id] {
            openWindow(id);
            const std::optional<QPoint> place = AppRelaunch::reopenPlace(QCoreApplication::arguments(), id);
            if (QQuickWindow* reopened = window(id); reopened && place)
                reopened->setFramePosition(*place);
        });
    AppRelaunch::windowPlace = [this](const QString& id) -> std::optional<QPoint> {
        if (QQuickWindow* open = window(id); open && open->isVisible())
            return open->framePosition();
        return std::nullopt;
    };
    AppRelaunch::openWindows = [this] {
        QStringList open;
        for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it)
            // The update window belongs to an update under way, not to a run.
            if (it.value() && it.value()->isVisible() && it.key() != u"update")
                open << it.key();
        open.sort();
        return open;
    };

    // Activation, session end and signals.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            return;
        // A notification server or a permission granted while away is seen
        // on return.
        m_model->handleActivation();
        for (PermissionsBannerViewModel* banner : {m_trayBanner.get(), m_libraryBanner.get()})
            if (banner)
                banner->refreshMicrophone();
        m_delegate->didBecomeActive();
    });
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        QTimer::singleShot(0, this, &ShellApplication::endSession);
    });
    m_signals = new SignalPipe(this);
    connect(m_signals, &SignalPipe::terminationRequested, this, &ShellApplication::endSession);

    // The running copy hears later copies on its socket.
    if (!m_options.socketPath.isEmpty()) {
        m_instance = new SingleInstance(m_options.socketPath, this);
        if (!m_instance->listen())
            logWarning(QStringLiteral("single-instance socket %1 is not available").arg(m_options.socketPath));
        connect(m_instance, &SingleInstance::messageReceived, this, &ShellApplication::handleMessage);
    }
    for (const QString& url : std::as_const(m_options.urls))
        handleMessage(url);

    // Launching finished: from an application folder, the menu entry and the
    // kavu:// handler start this folder's launcher, and so does the autostart
    // entry; then the offer to move into ~/Applications.
    QTimer::singleShot(0, this, [this] {
        if (const QString folder = AppFolder::current(); !folder.isEmpty()) {
            const QString launcher = folder + QLatin1Char('/') + AppFolder::startName();
            if (const auto installed = DesktopIntegration::install(folder, launcher); !installed)
                logWarning(QStringLiteral("desktop entry not written: %1").arg(installed.error()));
            MoveToApplications::pointDesktopEntriesAt(launcher);
        }
        DialogMoveAlerts alerts;
        // The move ends the process at once: the files on their way to the
        // disk are written first.
        MoveToApplications::Context context = MoveToApplications::current();
        context.exitNow = [this, exitNow = std::move(context.exitNow)] {
            m_model->flushWrites();
            exitNow();
        };
        MoveToApplications::offerIfNeeded(m_model->settings(), alerts, context);
    });
}

ShellApplication::~ShellApplication()
{
    LibraryWindow::bringForward = nullptr;
    AppRelaunch::openWindows = nullptr;
    LibraryWindow::openSettings = nullptr;
    Permissions::setShared(nullptr);
    for (const auto& window : std::as_const(m_windows))
        delete window.data();
    delete m_trayWindow.data();
}

QQuickWindow* ShellApplication::window(const QString& id) const
{
    return m_windows.value(id).data();
}

void ShellApplication::openWindow(const QString& id)
{
    QQuickWindow* existing = window(id);
    if (!existing) {
        const QString file = sceneFiles().value(id);
        if (file.isEmpty())
            return;
        QQmlComponent component(m_engine.get(), QUrl(file));
        existing = qobject_cast<QQuickWindow*>(component.create());
        if (!existing) {
            logWarning(QStringLiteral("window %1 failed to load: %2").arg(id, component.errorString()));
            return;
        }
        existing->setObjectName(id);
        m_windows.insert(id, existing);
        watchWindow(existing);
        if (id == u"library" && m_deferredStart) {
            // Emitted on the render thread; the start runs on this one.
            const auto first = std::make_shared<std::once_flag>();
            connect(existing, &QQuickWindow::frameSwapped, existing, [this, first] {
                std::call_once(*first, [this] {
                    QMetaObject::invokeMethod(this, &ShellApplication::startDeferredServices, Qt::QueuedConnection);
                });
            }, Qt::DirectConnection);
        }
        if (StartupTrace::enabled()) {
            StartupTrace::step(qPrintable(QStringLiteral("%1 window made").arg(id)));
            // Emitted on the render thread; the trace is thread-safe.
            const auto first = std::make_shared<std::once_flag>();
            connect(existing, &QQuickWindow::frameSwapped, existing, [first, id] {
                std::call_once(*first, [&] { StartupTrace::step(qPrintable(QStringLiteral("%1 window first frame").arg(id))); });
            }, Qt::DirectConnection);
        }
    }
    bringForward(existing);
}

void ShellApplication::bringForward(QQuickWindow* window)
{
    // Every window but the tray's comes to the front when it shows, out of
    // the minimized state too; best effort where the compositor refuses
    // focus.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

void ShellApplication::watchWindow(QQuickWindow* window)
{
    connect(window, &QWindow::activeChanged, this, [this, window] {
        if (window->isActive())
            m_front = window;
    });
    // Without a tray the library is Kavu's home: the last window to leave
    // the screen leaves it shown.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            QTimer::singleShot(0, this, &ShellApplication::keepReachable);
    });
}

QQuickWindow* ShellApplication::frontWindow() const
{
    if (isViewable(m_front))
        return m_front;
    if (QQuickWindow* library = window(QStringLiteral("library")); isViewable(library))
        return library;
    for (const auto& window : std::as_const(m_windows))
        if (isViewable(window))
            return window;
    return nullptr;
}

void ShellApplication::keepReachable()
{
    if (m_trayHost || m_ending || AppDelegate::allowsQuit)
        return;
    const QQuickWindow* library = window(QStringLiteral("library"));
    for (const auto& open : std::as_const(m_windows))
        if (open && open->isVisible() && (open != library || isViewable(open)))
            return;
    logLine(QStringLiteral("the last window left the screen without a system tray host; the library window opens so "
                           "Kavu stays reachable"));
    openWindow(QStringLiteral("library"));
}
void ShellApplication::startDeferredServices()
{
    if (std::function<void()> start = std::exchange(m_deferredStart, {})) {
        StartupTrace::step("deferred services");
        start();
        StartupTrace::step("deferred services started");
        // What the start freed (the meeting files read, their parses) goes back.
        QThreadPool::globalInstance()->start([] { releaseFreedMemory(); });
    }
}

void ShellApplication::openCalendarSettings()
{
    openSettingsTab(QStringLiteral("recording"));
}

void ShellApplication::openSettingsTab(const QString& tab)
{
    m_model->settings().setString(QStringLiteral("settingsTab"), tab);
    openWindow(QStringLiteral("settings"));
    if (QQuickWindow* settings = window(QStringLiteral("settings")))
        QMetaObject::invokeMethod(settings, "showTab", Q_ARG(QVariant, tab));
}

QFuture<std::optional<QString>> ShellApplication::chooseFolder()
{
    // Shown over the window that asked: the settings, the onboarding or the
    // library; never the tray's small window.
    QWindow* parent = QGuiApplication::focusWindow();
    if (parent == m_trayWindow)
        parent = nullptr;
    for (const QString& id : {QStringLiteral("settings"), QStringLiteral("onboarding"), QStringLiteral("library")})
        if (QQuickWindow* candidate = window(id); !parent && candidate && candidate->isVisible())
            parent = candidate;
    return kavu::chooseFolder(*m_engine, parent, this);
}

void ShellApplication::toggleTrayWindow()
{
    // The tray window (frameless, 300 px wide, gone when it loses focus) is
    // made the first time it opens: no start shows it.
    if (!m_trayWindow) {
        QQmlComponent& trayComponent = *m_compiled.front();
        m_trayWindow = qobject_cast<QQuickWindow*>(trayComponent.create());
        if (!m_trayWindow) {
            logWarning(QStringLiteral("tray window failed to load: %1").arg(trayComponent.errorString()));
            return;
        }
    }
    if (m_trayWindow->isVisible()) {
        m_trayWindow->hide();
        return;
    }
    placeTrayWindow();
    m_trayWindow->show();
    m_trayWindow->raise();
    m_trayWindow->requestActivate();
}

void ShellApplication::placeTrayWindow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    QPoint at;
    if (icon.isValid() && !icon.isEmpty())
        at = QPoint(icon.center().x() - m_trayWindow->width() / 2, icon.bottom() + 4);
    else
        at = QPoint(available.right() - m_trayWindow->width() - 8, available.top() + 8);
    at.setX(std::clamp(at.x(), available.left(), available.right() - m_trayWindow->width()));
    at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() - m_trayWindow->height())));
    m_trayWindow->setPosition(at);
}

void ShellApplication::updateTrayIcon()
{
    const bool recording = m_shellModel->recordingID().has_value();
    m_tray->setIcon(QIcon::fromTheme(Symbols::iconName(recording ? QStringLiteral("kavu.mark.recording") : QStringLiteral("kavu.mark"))));
    m_tray->setToolTip(recording ? kavu::tr("Grabando") : QStringLiteral("Kavu"));
}

void ShellApplication::handleMessage(const QString& message)
{
    if (message == QStringLiteral("activate")) {
        // A second start always ends with a Kavu window in front: with one on
        // screen, the one the user had last; else the library, out of the
        // minimized state if it was there. A minimized window counts as none.
        QQuickWindow* front = frontWindow();
        m_delegate->shouldHandleReopen(front != nullptr);
        if (front)
            bringForward(front);
        return;
    }
    if (message.startsWith(QStringLiteral("kavu://"))) {
        // The address itself carries the sign-in's code: never logged.
        const bool taken = Account::shared().handleCallback(QUrl(message));
        logLine(taken ? QStringLiteral("a kavu:// link arrived for the sign-in under way")
                      : QStringLiteral("a kavu:// link arrived; no sign-in waits for it"));
        return;
    }
    logLine(QStringLiteral("ignored a message on the single-instance socket"));
}

void ShellApplication::requestQuit()
{
    if (m_delegate->shouldTerminate(false))
        terminate();
}

void ShellApplication::endSession()
{
    if (m_delegate->shouldTerminate(true))
        terminate();
}

void ShellApplication::terminate()
{
    m_ending = true;
    if (m_libraryQuit)
        m_libraryQuit->ending();
    QCoreApplication::quit();
}
void ShellApplication::updateTrayHost(bool hostPresent)
{
    // Without a host at start the item was never shown on a panel: that run
    // stays windowed.
    const bool present = m_trayHostAtStart && hostPresent;
    const bool first = !m_trayHostSettled;
    m_trayHostSettled = true;
    if (present == m_trayHost)
        return;
    m_trayHost = present;
    if (m_model)
        emit m_model->trayHostChanged();
    if (present) {
        logLine(QStringLiteral("the system tray host is back"));
        return;
    }
    logLine(first ? QStringLiteral("no system tray host shows Kavu's item; the library window opens so Kavu stays reachable")
                  : QStringLiteral("the system tray host went away; the library window opens so Kavu stays reachable"));
    if (m_trayWindow)
        m_trayWindow->hide();
    // The first-run window stays alone on screen; the library follows it.
    if (isViewable(window(QStringLiteral("onboarding"))))
        return;
    // Whatever else is open, the library comes forward: it is the home of a
    // windowed run.
    openWindow(QStringLiteral("library"));
}

bool ShellApplication::isActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool ShellApplication::hasVisibleMainWindowOrPanel() const
{
    for (const auto& window : std::as_const(m_windows))
        if (window && window->isVisible())
            return true;
    // The tray window is a panel attached to the tray item.
    return m_trayWindow && m_trayWindow->isVisible();
}

void ShellApplication::closeWindowsAndHide()
{
    for (const auto& window : std::as_const(m_windows))
        if (window)
            window->close();
    if (m_trayWindow)
        m_trayWindow->hide();
}

} // namespace kavu

