/*
 * Owns the update engine and answers its callbacks on behalf of the application. start() creates
 * the engine if the configuration allows it, and the engine then calls back here when it finds an
 * update or wants to relaunch. A relaunch wanted while the model is busy is stored and retried
 * from a timer. AppDelegate::allowsQuit is raised before an install goes ahead and lowered again
 * when one fails.
 */
#include "Updates.h"

#include "AppAbout.h"
#include "AppDelegate.h"
#include "AppFolder.h"

#include "foundation/Log.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kavu {

Updates::Updates(QObject* parent)
    : QObject(parent)
{
}

Updates::~Updates() = default;

Updates& Updates::shared()
{
    // Never deleted, so its destructor doesn't run during static teardown at exit.
    static Updates* updates = new Updates;
    return *updates;
}

UpdateEngine::Config Updates::buildConfig()
{
    UpdateEngine::Config config;
    const AppAbout& about = AppAbout::running();
    config.feed = about.feed;
    config.publicKey = about.publicKey;
    config.appFolder = AppFolder::current();
    config.executableName = AppFolder::startName();
    config.currentVersion = about.version;
    return config;
}

void Updates::start(QObject* model, std::function<bool()> isBusyForUpdate, const UpdateEngine::Config& config)
{
    // A repeated call replaces the model and the busy test even though the existing engine stays.
    m_model = model;
    m_isBusy = std::move(isBusyForUpdate);
    if (m_controller)
        return;
    if (!UpdateEngine::canRun(config))
        return;
    m_controller = std::make_unique<UpdateEngine>(config, *this);
    logLine(QStringLiteral("updater on: version %1 in %2, feed %3").arg(config.currentVersion, config.appFolder, config.feed.toString()));
    m_controller->start();
    emit controllerChanged();
}

void Updates::checkForUpdates()
{
    if (!m_controller)
        return;
    // Sent before the engine starts, so listeners enter their checking state before a result can
    // arrive.
    emit userCheckStarted();
    m_controller->checkForUpdates();
}

bool Updates::modelBusy() const
{
    // A model that has been destroyed counts as idle, and its callback is then not called.
    return m_model && m_isBusy && m_isBusy();
}

// False lets the caller go on with the install itself; true means `install` is kept here and
// called once the model is idle.
bool Updates::shouldPostponeRelaunch(const UpdateItem&, std::function<void()> install)
{
    if (!modelBusy()) {
        AppDelegate::allowsQuit = true;
        return false;
    }
    m_postponedInstall = std::move(install);
    m_idleTimer = std::make_unique<QTimer>();
    m_idleTimer->setInterval(idleIntervalMs);
    connect(m_idleTimer.get(), &QTimer::timeout, this, &Updates::installIfIdle);
    m_idleTimer->start();
    return true;
}

void Updates::installIfIdle()
{
    if (!m_postponedInstall)
        return;
    if (modelBusy())
        return;
    // Emptied before the call, so hasPostponedInstall() is already false while the install runs
    // and it can't be started twice.
    auto handler = std::exchange(m_postponedInstall, nullptr);
    m_idleTimer.reset();
    AppDelegate::allowsQuit = true;
    handler();
}

void Updates::willRelaunch()
{
    AppDelegate::allowsQuit = true;
}

void Updates::didAbort(const QString&)
{
    AppDelegate::allowsQuit = false;
}

void Updates::didFinishCycle(const std::optional<QString>& error)
{
    if (error)
        AppDelegate::allowsQuit = false;
}

void Updates::willHandleShowingUpdate(bool handleShowing, const UpdateItem& item)
{
    // When the updater shows the update itself, nothing is published here.
    if (!handleShowing) {
        logLine(QStringLiteral("version %1 is on offer; the library shows it").arg(item.version));
        setAvailableVersion(item.displayVersion);
    }
}

void Updates::didGiveUserAttention(const UpdateItem&)
{
    setAvailableVersion(std::nullopt);
}

void Updates::willFinishUpdateSession()
{
    setAvailableVersion(std::nullopt);
}

void Updates::setAvailableVersion(std::optional<QString> version)
{
    // The same version found again sends no signal.
    if (m_availableVersion == version)
        return;
    m_availableVersion = std::move(version);
    emit availableVersionChanged();
}

} // namespace kavu
