#pragma once

#include "UpdateItem.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class QThread;

namespace kavu {

// The callbacks the updater makes, in its two roles.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // UpdateEngine role.
    virtual bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> install) = 0;
    virtual void willRelaunch() = 0;
    virtual void didAbort(const QString& error) = 0;
    virtual void didFinishCycle(const std::optional<QString>& error) = 0;
    // User-interface role.
    virtual bool supportsGentleReminders() const = 0;
    virtual bool shouldShowScheduledUpdate(const UpdateItem& item, bool immediateFocus) const = 0;
    virtual void willHandleShowingUpdate(bool handleShowing, const UpdateItem& item) = 0;
    virtual void didGiveUserAttention(const UpdateItem& item) = 0;
    virtual void willFinishUpdateSession() = 0;
};

// Our own update framework: a signed feed checked a day apart and on
// request, a download checked before anything is unpacked, and an install
// that swaps the relocatable application folder and relaunches.
class UpdateEngine final : public QObject {
    Q_OBJECT
public:
    struct Config {
        QUrl feed;
        QByteArray publicKey;   // base64 of the raw Ed25519 key
        QString appFolder;      // the relocatable application folder
        QString executableName; // inside it
        QString currentVersion;
    };

    // Whether an updater may run with `config`: a feed, a valid key, and an
    // application folder it can write (and its parent, for the swap).
    static bool canRun(const Config& config);

    UpdateEngine(Config config, UpdaterDelegate& delegate, QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);
    // Stops an unpacking under way and waits for the worker threads.
    ~UpdateEngine() override;

    // Removes what earlier updates left beside the application folder (the
    // folder replaced by the running version, a postponed install that never
    // ran, an interrupted download or unpacking), off the interface thread,
    // and starts the scheduled checks (the first a minute from now).
    void start();
    void checkInBackground();
    // The user asked: a found update is shown in the update window.
    void checkForUpdates();
    // Downloads, checks, unpacks and installs `item` (the update window's
    // install button).
    void install(const UpdateItem& item);
    // The update window was closed without installing.
    void dismiss();

    // What ends the process after a swap; the application quits.
    std::function<void()> quit;

    static constexpr int checkIntervalMs = 24 * 60 * 60 * 1000;
    // The most the feed and its signature may hold.
    static constexpr qint64 maxFeedSize = 1 << 20;
    static constexpr qint64 maxSignatureSize = 64 * 1024;
    bool busy() const { return m_busy; }
    QString currentVersion() const { return m_config.currentVersion; }

signals:
    // Show the update window for `item`.
    void showUpdate(const kavu::UpdateItem& item);
    // A user-initiated check found nothing newer, or failed.
    void upToDate();
    void checkFailed(const QString& error);
    // The install of `item` waits until the application is idle; said again
    // when the user asks for a check meanwhile.
    void installPostponed(const kavu::UpdateItem& item);
    // The download, its checks, the unpacking or the swap failed.
    void installFailed(const QString& error);

private:
    using Done = std::function<void(std::expected<void, QString>)>;

    void check(bool userInitiated);
    // Reads `url`'s body as it arrives into `take`, and gives up as soon as
    // it passes `limit` bytes or `take` refuses a piece.
    void fetch(const QUrl& url, qint64 limit, std::function<bool(const QByteArray&)> take, Done done);
    void fetchBytes(const QUrl& url, qint64 limit, std::function<void(std::expected<QByteArray, QString>)> done);
    void unpackAndOffer(const UpdateItem& item, const QString& archivePath);
    void offer(const UpdateItem& item, const QString& staging);
    void finishInstall(const QString& staging);
    void fail(const QString& error);
    // Runs `work` on a thread of its own that this engine waits for.
    void runAside(std::function<void()> work, std::function<void()> then = {});
    void stopWork();
    void removeLeftovers();

    Config m_config;
    UpdaterDelegate& m_delegate;
    QNetworkAccessManager* m_network;
    QTimer m_schedule;
    bool m_busy = false;
    bool m_checking = false;
    bool m_userInitiated = false;
    std::optional<UpdateItem> m_postponed;
    std::unique_ptr<QTemporaryFile> m_download;
    // Set when the application quits or the engine goes: an unpacking under
    // way is ended.
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::vector<QThread*> m_workers;
};

} // namespace kavu
