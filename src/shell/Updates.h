#pragma once

#include "UpdateEngine.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace kavu {

// The wrapper around the updater: starts it only when the build and the
// application folder allow, publishes an update found in the background for
// the pill, and holds the relaunch back while the application is busy,
// trying again every 30 s.
class Updates final : public QObject, public UpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(QString availableVersion READ availableVersionText NOTIFY availableVersionChanged)
    Q_PROPERTY(bool hasController READ hasController NOTIFY controllerChanged)
public:
    explicit Updates(QObject* parent = nullptr);
    ~Updates() override;

    static Updates& shared();

    // The running folder's feed, key and version (else the build's), and
    // that folder.
    static UpdateEngine::Config buildConfig();

    // `model` is held weakly; `isBusyForUpdate` is asked while it lives.
    void start(QObject* model, std::function<bool()> isBusyForUpdate, const UpdateEngine::Config& config = buildConfig());

    std::optional<QString> availableVersion() const { return m_availableVersion; }
    QString availableVersionText() const { return m_availableVersion.value_or(QString()); }
    UpdateEngine* controller() const { return m_controller.get(); }
    bool hasController() const { return m_controller != nullptr; }
    bool hasPostponedInstall() const { return bool(m_postponedInstall); }
    QTimer* idleTimer() const { return m_idleTimer.get(); }

    // The pill's and the settings' check.
    Q_INVOKABLE void checkForUpdates();
    void installIfIdle();

    // UpdaterDelegate.
    bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> install) override;
    void willRelaunch() override;
    void didAbort(const QString& error) override;
    void didFinishCycle(const std::optional<QString>& error) override;
    bool supportsGentleReminders() const override { return true; }
    bool shouldShowScheduledUpdate(const UpdateItem&, bool) const override { return false; }
    void willHandleShowingUpdate(bool handleShowing, const UpdateItem& item) override;
    void didGiveUserAttention(const UpdateItem& item) override;
    void willFinishUpdateSession() override;

    static constexpr int idleIntervalMs = 30 * 1000;

signals:
    void availableVersionChanged();
    void controllerChanged();
    // The user asked for a check; its update window shows.
    void userCheckStarted();

private:
    void setAvailableVersion(std::optional<QString> version);
    bool modelBusy() const;

    std::optional<QString> m_availableVersion;
    std::unique_ptr<UpdateEngine> m_controller;
    QPointer<QObject> m_model;
    std::function<bool()> m_isBusy;
    std::function<void()> m_postponedInstall;
    std::unique_ptr<QTimer> m_idleTimer;
};

} // namespace kavu
