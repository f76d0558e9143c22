#include "UpdateEngine.h"

#include "AppFolder.h"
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
#include <QThread>
#include <QVersionNumber>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavu {

namespace {

// What a read takes from the network at a time, and the most it holds
// unread: a body that comes faster than it is taken waits in the network.
constexpr qint64 kPiece = 64 * 1024;
constexpr qint64 kReadBuffer = 256 * 1024;

// Every file and folder an update makes beside the application folder starts
// with this, so that what an interrupted one left is found at the next start.
QString leftoverPrefix(const QString& appFolder)
{
    return QLatin1Char('.') + QFileInfo(appFolder).fileName() + QStringLiteral(".update-");
}

// Archives written by earlier versions were named so.
bool isEarlierArchive(const QString& name)
{
    return name.startsWith(QLatin1String(".kavu-update-")) && name.endsWith(QLatin1String(".tar.gz"));
}

void makeWritable(const QString& folder)
{
    QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
    const auto entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (!entry.isSymLink())
            makeWritable(entry.filePath());
}

// Removes a file, a link or a whole folder, also one whose archive made some
// of its folders read-only (which cannot be emptied as they are).
void removeTree(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink()) {
        QFile::remove(path);
        return;
    }
    makeWritable(path);
    if (!QDir(path).removeRecursively())
        logWarning(QStringLiteral("update leftover %1 cannot be removed").arg(path));
}

// The unpacking worker: the archive's size, digest and signature, then tar
// into a new folder beside the application. The folder, or why there is none.
std::expected<QString, QString> unpackArchive(const UpdateItem& item, const QString& archivePath,
                                              const UpdateEngine::Config& config, const std::atomic<bool>& stop)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("the downloaded archive cannot be read"));
    const qint64 size = file.size();
    if (size != item.size)
        return std::unexpected(QStringLiteral("the archive has %1 bytes, the feed says %2").arg(size).arg(item.size));
    // Mapped, not read: an archive need not fit in memory to be checked.
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !mapped)
        return std::unexpected(QStringLiteral("the downloaded archive cannot be read"));
    // Nothing is unpacked or run before the size, digest and signature hold.
    const auto checked = item.checkArchive(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size), config.publicKey);
    if (mapped)
        file.unmap(mapped);
    file.close();
    if (!checked)
        return std::unexpected(checked.error());

    const QFileInfo folder(config.appFolder);
    QTemporaryDir staging(folder.absolutePath() + QLatin1Char('/') + leftoverPrefix(config.appFolder) + QStringLiteral("XXXXXX"));
    if (!staging.isValid())
        return std::unexpected(QStringLiteral("no folder for the update beside the application"));
    staging.setAutoRemove(false);
    const QString path = staging.path();
    const auto failed = [&path](const QString& error) {
        removeTree(path);
        return std::unexpected(error);
    };

    QProcess tar;
    const pid_t kavu = ::getpid();
    tar.setChildProcessModifier([kavu] {
        // tar ends with the thread that waits for it, so a killed Kavu leaves
        // no tar writing on.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != kavu)
            ::_exit(127);
    });
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), archivePath, QStringLiteral("-C"), path,
                                      QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")});
    // No time limit: a slow disk makes a slow unpacking, not a failed one.
    while (!tar.waitForFinished(200) && tar.state() != QProcess::NotRunning) {
        if (stop) {
            // The staging folder is left to the next start, so quitting waits
            // for nothing.
            tar.kill();
            tar.waitForFinished(-1);
            return std::unexpected(QStringLiteral("the unpacking was stopped"));
        }
    }
    if (tar.error() == QProcess::FailedToStart || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(tar.readAllStandardError().left(4000)).trimmed();
        logWarning(QStringLiteral("tar could not unpack the update (%1): %2").arg(tar.errorString(), said));
        return failed(QStringLiteral("the archive cannot be unpacked"));
    }
    const QString newExecutable = path + QLatin1Char('/') + config.executableName;
    if (!QFileInfo(newExecutable).isExecutable())
        return failed(QStringLiteral("the archive holds no %1").arg(config.executableName));
    return path;
}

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
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &UpdateEngine::stopWork);
}

UpdateEngine::~UpdateEngine()
{
    stopWork();
}

void UpdateEngine::stopWork()
{
    m_stop->store(true);
    for (QThread* worker : m_workers)
        worker->wait();
}

void UpdateEngine::runAside(std::function<void()> work, std::function<void()> then)
{
    // A child of the engine, so that it goes with it, once waited for.
    QThread* worker = QThread::create(std::move(work));
    worker->setParent(this);
    m_workers.push_back(worker);
    connect(worker, &QThread::finished, this, [this, worker, then = std::move(then)] {
        std::erase(m_workers, worker);
        worker->deleteLater();
        if (then && !m_stop->load())
            then();
    });
    worker->start();
}

void UpdateEngine::removeLeftovers()
{
    const QFileInfo folder(m_config.appFolder);
    const QString prefix = leftoverPrefix(m_config.appFolder);
    // Named now, so that an update begun while they go keeps its own files.
    QStringList found;
    const auto entries = QDir(folder.absolutePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (entry.fileName().startsWith(prefix) || isEarlierArchive(entry.fileName()))
            found << entry.absoluteFilePath();
    if (found.isEmpty())
        return;
    logLine(QStringLiteral("removing what earlier updates left: %1").arg(found.join(QStringLiteral(", "))));
    runAside([found, stop = m_stop] {
        for (const QString& path : found) {
            if (stop->load())
                return;
            removeTree(path);
        }
    });
}

void UpdateEngine::start()
{
    removeLeftovers();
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

void UpdateEngine::fetch(const QUrl& url, qint64 limit, std::function<bool(const QByteArray&)> take, Done done)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60 * 1000);
    QNetworkReply* reply = m_network->get(request);
    reply->setReadBufferSize(kReadBuffer);
    struct State {
        qint64 received = 0;
        std::optional<QString> refused;
    };
    const auto state = std::make_shared<State>();
    // Aborting finishes the reply at once, with the reason kept.
    const auto refuse = [reply, state](const QString& why) {
        if (state->refused)
            return;
        state->refused = why;
        reply->abort();
    };
    const QString tooLarge = QStringLiteral("%1 is larger than %2 bytes").arg(url.toString()).arg(limit);
    const auto drain = [reply, state, limit, take = std::move(take), refuse, tooLarge] {
        while (!state->refused && reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kPiece);
            state->received += piece.size();
            if (state->received > limit)
                refuse(tooLarge);
            else if (!take(piece))
                refuse(QStringLiteral("the download cannot be written beside the application"));
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, limit, refuse, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            refuse(tooLarge);
    });
    connect(reply, &QNetworkReply::readyRead, this, drain);
    connect(reply, &QNetworkReply::finished, this, [reply, url, state, drain, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!state->refused && (reply->error() != QNetworkReply::NoError || status != 200)) {
            done(std::unexpected(QStringLiteral("%1 answered %2: %3").arg(url.toString()).arg(status).arg(reply->errorString())));
            return;
        }
        drain();
        if (state->refused) {
            done(std::unexpected(*state->refused));
            return;
        }
        done({});
    });
}

void UpdateEngine::fetchBytes(const QUrl& url, qint64 limit, std::function<void(std::expected<QByteArray, QString>)> done)
{
    const auto body = std::make_shared<QByteArray>();
    fetch(
        url, limit,
        [body](const QByteArray& piece) {
            body->append(piece);
            return true;
        },
        [body, done = std::move(done)](std::expected<void, QString> result) {
            if (!result)
                done(std::unexpected(result.error()));
            else
                done(std::move(*body));
        });
}

void UpdateEngine::check(bool userInitiated)
{
    // A user who asks during a background check gets that check's answer;
    // one who asks while an install waits is told so.
    if (m_busy) {
        if (userInitiated && m_postponed) {
            emit installPostponed(*m_postponed);
            return;
        }
        m_userInitiated = m_userInitiated || (m_checking && userInitiated);
        return;
    }
    m_busy = m_checking = true;
    m_userInitiated = userInitiated;
    fetchBytes(m_config.feed, maxFeedSize, [this](std::expected<QByteArray, QString> feed) {
        if (!feed) {
            const bool userInitiated = std::exchange(m_userInitiated, false);
            m_busy = m_checking = false;
            const QString error = feed.error();
            logWarning(QStringLiteral("update check failed: %1").arg(error));
            m_delegate.didFinishCycle(error);
            if (userInitiated)
                emit checkFailed(error);
            return;
        }
        QUrl signatureUrl = m_config.feed;
        signatureUrl.setPath(signatureUrl.path() + QStringLiteral(".sig"));
        fetchBytes(signatureUrl, maxSignatureSize, [this, feedBytes = *feed](std::expected<QByteArray, QString> signature) {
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
    // Written to disk as it comes, and no further than the signed size.
    const QFileInfo folder(m_config.appFolder);
    m_download = std::make_unique<QTemporaryFile>(folder.absolutePath() + QLatin1Char('/') + leftoverPrefix(m_config.appFolder)
                                                  + QStringLiteral("XXXXXX.tar.gz"));
    if (!m_download->open()) {
        m_download.reset();
        fail(QStringLiteral("the archive cannot be written beside the application"));
        return;
    }
    QTemporaryFile* file = m_download.get();
    fetch(
        item.archive, item.size,
        [file](const QByteArray& piece) { return file->write(piece) == piece.size(); },
        [this, item](std::expected<void, QString> downloaded) {
            if (downloaded && !m_download->flush())
                downloaded = std::unexpected(QStringLiteral("the archive cannot be written beside the application"));
            if (!downloaded) {
                m_download.reset();
                fail(downloaded.error());
                return;
            }
            const QString archivePath = m_download->fileName();
            m_download->setAutoRemove(false);
            m_download.reset();
            unpackAndOffer(item, archivePath);
        });
}

void UpdateEngine::unpackAndOffer(const UpdateItem& item, const QString& archivePath)
{
    // Checking and unpacking take seconds for a large archive, so they run
    // aside; only then is the application asked whether it is busy.
    const auto unpacked = std::make_shared<std::expected<QString, QString>>(std::unexpected(QString()));
    runAside(
        [unpacked, item, archivePath, config = m_config, stop = m_stop] {
            *unpacked = unpackArchive(item, archivePath, config, *stop);
            QFile::remove(archivePath);
        },
        [this, item, unpacked] {
            if (!*unpacked) {
                fail(unpacked->error());
                return;
            }
            offer(item, **unpacked);
        });
}

void UpdateEngine::offer(const UpdateItem& item, const QString& staging)
{
    const auto installNow = [this, staging] {
        m_postponed.reset();
        finishInstall(staging);
    };
    if (m_delegate.shouldPostponeRelaunch(item, installNow)) {
        m_postponed = item;
        emit installPostponed(item);
        return;
    }
    installNow();
}

void UpdateEngine::finishInstall(const QString& staging)
{
    m_delegate.willRelaunch();
    const QString app = QFileInfo(m_config.appFolder).absoluteFilePath();
    // The staging folder was made for its owner alone: the new folder takes
    // the old one's mode, so that whoever could run Kavu still can.
    struct stat appStat {};
    if (::stat(QFile::encodeName(app).constData(), &appStat) != 0
        || ::chmod(QFile::encodeName(staging).constData(), appStat.st_mode & 07777) != 0) {
        logWarning(QStringLiteral("the mode of %1 cannot be given to %2: %3")
                       .arg(app, staging, QString::fromLocal8Bit(std::strerror(errno))));
        runAside([staging] { removeTree(staging); });
        fail(QStringLiteral("the new application folder cannot be given the old one's mode"));
        return;
    }
    const QString old = staging + QStringLiteral(".old");
    if (!QDir().rename(app, old)) {
        runAside([staging] { removeTree(staging); });
        fail(QStringLiteral("the application folder cannot be moved aside"));
        return;
    }
    if (!QDir().rename(staging, app)) {
        QDir().rename(old, app);
        runAside([staging] { removeTree(staging); });
        fail(QStringLiteral("the new application folder cannot be put in place"));
        return;
    }
    // This process still runs from the replaced folder: the new version
    // removes it when it starts.
    m_busy = false;
    logLine(QStringLiteral("update installed; relaunching"));
    AppFolder::relaunchLater(app + QLatin1Char('/') + m_config.executableName);
    if (quit)
        quit();
}

} // namespace kavu
