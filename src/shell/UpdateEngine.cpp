#include "UpdateEngine.h"

#include "AppFolder.h"
#include "Trash.h"
#include "Ed25519.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QVersionNumber>

namespace kavu {

namespace {
constexpr qint64 kMaxFeed = 1 << 20;
} // namespace

bool UpdateEngine::canRun(const Config& config)
{
    if (!config.feed.isValid() || config.feed.isEmpty())
        return false;
    // A key that is empty or not an Ed25519 key counts as none: an updater
    // that cannot check signatures must not install anything.
    if (!Ed25519::isValidPublicKey(config.publicKey))
        return false;
    if (config.appFolder.isEmpty())
        return false;
    const QFileInfo folder(config.appFolder);
    const QFileInfo parent(folder.absolutePath());
    return folder.isDir() && folder.isWritable() && parent.isWritable();
}

UpdateEngine::UpdateEngine(Config config, UpdaterDelegate& delegate, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_delegate(delegate)
    , m_network(network ? network : new QNetworkAccessManager(this))
{
    quit = [] { QCoreApplication::quit(); };
    m_schedule.setInterval(checkIntervalMs);
    connect(&m_schedule, &QTimer::timeout, this, &UpdateEngine::checkInBackground);
}

void UpdateEngine::start()
{
    m_schedule.start();
    QTimer::singleShot(60 * 1000, this, &UpdateEngine::checkInBackground);
}

void UpdateEngine::checkInBackground()
{
    check(false);
}

void UpdateEngine::checkForUpdates()
{
    check(true);
}

void UpdateEngine::fetch(const QUrl& url, std::function<void(std::expected<QByteArray, QString>)> done)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60 * 1000);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, url, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            done(std::unexpected(QStringLiteral("%1 answered %2: %3").arg(url.toString()).arg(status).arg(reply->errorString())));
            return;
        }
        done(reply->readAll());
    });
}

void UpdateEngine::check(bool userInitiated)
{
    // A user who asks during a background check gets that check's answer.
    if (m_busy) {
        m_userInitiated = m_userInitiated || (m_checking && userInitiated);
        return;
    }
    m_busy = m_checking = true;
    m_userInitiated = userInitiated;
    fetch(m_config.feed, [this](std::expected<QByteArray, QString> feed) {
        if (!feed || feed->size() > kMaxFeed) {
            const bool userInitiated = std::exchange(m_userInitiated, false);
            m_busy = m_checking = false;
            const QString error = feed ? QStringLiteral("the feed is too large") : feed.error();
            logWarning(QStringLiteral("update check failed: %1").arg(error));
            m_delegate.didFinishCycle(error);
            if (userInitiated)
                emit checkFailed(error);
            return;
        }
        QUrl signatureUrl = m_config.feed;
        signatureUrl.setPath(signatureUrl.path() + QStringLiteral(".sig"));
        fetch(signatureUrl, [this, feedBytes = *feed](std::expected<QByteArray, QString> signature) {
            const bool userInitiated = std::exchange(m_userInitiated, false);
            m_busy = m_checking = false;
            const auto item = signature ? UpdateItem::fromSignedFeed(feedBytes, *signature, m_config.publicKey)
                                        : std::expected<UpdateItem, QString>(std::unexpected(signature.error()));
            if (!item) {
                logWarning(QStringLiteral("update check failed: %1").arg(item.error()));
                m_delegate.didFinishCycle(item.error());
                if (userInitiated)
                    emit checkFailed(item.error());
                return;
            }
            if (QVersionNumber::fromString(item->version) <= QVersionNumber::fromString(m_config.currentVersion)) {
                m_delegate.didFinishCycle(std::nullopt);
                if (userInitiated)
                    emit upToDate();
                return;
            }
            if (userInitiated) {
                m_delegate.willHandleShowingUpdate(true, *item);
                m_delegate.didGiveUserAttention(*item);
                emit showUpdate(*item);
                return;
            }
            const bool focus = QGuiApplication::applicationState() == Qt::ApplicationActive;
            if (m_delegate.supportsGentleReminders() && !m_delegate.shouldShowScheduledUpdate(*item, focus)) {
                m_delegate.willHandleShowingUpdate(false, *item);
                return;
            }
            m_delegate.willHandleShowingUpdate(true, *item);
            emit showUpdate(*item);
        });
    });
}

void UpdateEngine::dismiss()
{
    m_delegate.willFinishUpdateSession();
    m_delegate.didFinishCycle(std::nullopt);
}

void UpdateEngine::fail(const QString& error)
{
    m_busy = false;
    logWarning(QStringLiteral("update failed: %1").arg(error));
    m_delegate.didAbort(error);
    m_delegate.willFinishUpdateSession();
    m_delegate.didFinishCycle(error);
    emit installFailed(error);
}

void UpdateEngine::install(const UpdateItem& item)
{
    if (m_busy)
        return;
    m_busy = true;
    fetch(item.archive, [this, item](std::expected<QByteArray, QString> archive) {
        if (!archive) {
            fail(archive.error());
            return;
        }
        // Nothing is unpacked or run before the size, digest and signature hold.
        if (const auto checked = item.checkArchive(*archive, m_config.publicKey); !checked) {
            fail(checked.error());
            return;
        }
        unpackAndOffer(item, *archive);
    });
}

void UpdateEngine::unpackAndOffer(const UpdateItem& item, const QByteArray& archive)
{
    const QFileInfo folder(m_config.appFolder);
    const QString parent = folder.absolutePath();
    QTemporaryFile file(parent + QStringLiteral("/.kavu-update-XXXXXX.tar.gz"));
    if (!file.open() || file.write(archive) != archive.size() || !file.flush()) {
        fail(QStringLiteral("the archive cannot be written beside the application"));
        return;
    }
    QTemporaryDir staging(parent + QLatin1Char('/') + QLatin1Char('.') + folder.fileName() + QStringLiteral(".update-XXXXXX"));
    if (!staging.isValid()) {
        fail(QStringLiteral("no folder for the update beside the application"));
        return;
    }
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), file.fileName(), QStringLiteral("-C"), staging.path(),
                                      QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")});
    if (!tar.waitForFinished(120 * 1000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        fail(QStringLiteral("the archive cannot be unpacked: %1").arg(QString::fromLocal8Bit(tar.readAllStandardError())));
        return;
    }
    const QString newExecutable = staging.path() + QLatin1Char('/') + m_config.executableName;
    if (!QFileInfo(newExecutable).isExecutable()) {
        fail(QStringLiteral("the archive holds no %1").arg(m_config.executableName));
        return;
    }
    staging.setAutoRemove(false);
    const QString stagingPath = staging.path();
    const auto installNow = [this, stagingPath] { finishInstall(stagingPath); };
    if (m_delegate.shouldPostponeRelaunch(item, installNow)) {
        emit installPostponed();
        return;
    }
    installNow();
}

void UpdateEngine::finishInstall(const QString& staging)
{
    m_delegate.willRelaunch();
    const QString app = QFileInfo(m_config.appFolder).absoluteFilePath();
    const QString old = staging + QStringLiteral(".old");
    if (!QDir().rename(app, old)) {
        QDir(staging).removeRecursively();
        fail(QStringLiteral("the application folder cannot be moved aside"));
        return;
    }
    if (!QDir().rename(staging, app)) {
        QDir().rename(old, app);
        QDir(staging).removeRecursively();
        fail(QStringLiteral("the new application folder cannot be put in place"));
        return;
    }
    if (!Trash::move(old))
        QDir(old).removeRecursively();
    m_busy = false;
    logLine(QStringLiteral("update installed; relaunching"));
    AppFolder::relaunchLater(app + QLatin1Char('/') + m_config.executableName);
    if (quit)
        quit();
}

} // namespace kavu
