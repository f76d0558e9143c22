/*
 * Downloads a file into a hidden staging file beside its destination, checks its size and digest,
 * and only then gives it the final name, so a partial file doesn't appear there. download()
 * registers a Transfer, whose start() opens the staging file and the request; store() writes the
 * data as it comes, transferred() flushes and checks it, a pool thread computes the digest, and
 * verified() renames. Each path ends in finish(), which resolves the shared future. The table of
 * transfers and the network manager have no lock, so all but the hashing belongs on the
 * application's thread.
 */
#include "models/ModelDownloader.h"

#include "foundation/AppLanguage.h"
#include "foundation/Log.h"
#include "foundation/NetworkErrorText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStorageInfo>
#include <QThreadPool>
#include <QUuid>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace kavu {

namespace {

// Files are hashed in pieces of this size, so a model of several gigabytes is never held in memory
// whole.
constexpr qint64 digestChunk = 8 * 1024 * 1024;

ModelDownloadError fileError(const QString& message)
{
    return {ModelDownloadError::Kind::fileSystem, message};
}

// A failed read or write of `file`: the short text for the user, the raw
// one in the log. Reads errno first, before anything can change it.
ModelDownloadError fileError(const QFile& file)
{
    const int error = errno;
    return fileError(ErrorText::file(error, file.errorString(), QStringLiteral("modelo ") + file.fileName()));
}

// Empty until setSpaceReader() fills it; while it is empty, volumeSpace() asks the real volume.
ModelDownloader::SpaceReader& spaceReader()
{
    static ModelDownloader::SpaceReader reader;
    return reader;
}

// Has three outcomes: an error when the volume can't be read, no value when it doesn't tell its
// free space, and otherwise the bytes available.
std::expected<std::optional<qint64>, QString> volumeSpace(const QString& folder)
{
    if (spaceReader())
        return spaceReader()(folder);
    QStorageInfo storage(folder);
    if (!storage.isValid())
        return std::unexpected(tr("No se pudo leer el espacio libre de %1.").arg(folder));
    const qint64 available = storage.bytesAvailable();
    if (available < 0)
        return std::optional<qint64>();
    return std::optional<qint64>(available);
}

std::expected<void, ModelDownloadError> ensureFreeSpace(const QString& folder, qint64 bytes)
{
    auto available = volumeSpace(folder);
    if (!available)
        return std::unexpected(fileError(available.error()));
    // An unknown amount lets the download go ahead; a full disk then shows up as a failed write in
    // store().
    if (!*available || **available >= bytes)
        return {};
    const QLocale locale = AppLanguage::locale();
    return std::unexpected(ModelDownloadError{
        ModelDownloadError::Kind::noSpace,
        tr("No hay espacio suficiente para descargar el modelo (quedan %1, se necesitan unos %2).")
            .arg(locale.formattedDataSize(**available, 1, QLocale::DataSizeSIFormat),
                 locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat))});
}

QNetworkAccessManager& network()
{
    // Made on first use and owned by the application object, which must exist by then. All
    // transfers share it.
    static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

// Transfers under way, by destination; an entry lives as long as its transfer.
QHash<QString, QFuture<DownloadResult>>& inFlight()
{
    static QHash<QString, QFuture<DownloadResult>> tasks;
    return tasks;
}

// One transfer, start to end. Owns itself until it resolves its promise.
class Transfer : public QObject {
public:
    Transfer(QUrl from, QString to, QString sha256, qint64 freeSpace, ModelDownloader::Progress progress,
             std::optional<qint64> size)
        : m_from(std::move(from)), m_to(std::move(to)), m_sha256(std::move(sha256)), m_freeSpace(freeSpace),
          m_progress(std::move(progress)), m_size(size)
    {
        m_promise.start();
    }

    QFuture<DownloadResult> future() { return m_promise.future(); }

    void start()
    {
        if (QFileInfo::exists(m_to))
            return finish({});
        const QFileInfo info(m_to);
        const QString folder = info.absolutePath();
        if (!QDir().mkpath(folder))
            return finish(std::unexpected(fileError(kavu::tr("No se pudo crear la carpeta %1.").arg(folder))));
        // Clears what an interrupted run left behind, before the space check so that the freed
        // bytes count. It must also come before this transfer makes its own staging file, which
        // has the same prefix and ending.
        removeStaleStagingFiles(folder, info.fileName());
        if (auto space = ensureFreeSpace(folder, m_freeSpace); !space)
            return finish(space);

        // The same folder keeps the final rename within one file system, where it needs no copy.
        // For "a.gguf" the name is ".a.gguf.", a UUID, then ".partial"; removeStaleStagingFiles()
        // relies on that form.
        m_stagingPath = QDir(folder).filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.')
                                             + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                             + QStringLiteral(".partial"));
        m_staging.setFileName(m_stagingPath);
        if (!m_staging.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return finish(std::unexpected(fileError(m_staging)));

        // From here on errors go through fail(), which aborts the reply. The steps above call
        // finish() directly because there is no reply yet.
        m_reply = network().get(QNetworkRequest(m_from));
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { checkStatus(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { store(); });
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            // The total isn't positive when the server announces no length; no progress is
            // reported then, as there is nothing to divide by.
            if (total > 0 && m_progress && !m_failed)
                m_progress(static_cast<double>(received) / static_cast<double>(total));
        });
        connect(m_reply, &QNetworkReply::finished, this, [this] { transferred(); });
    }

private:
    static void removeStaleStagingFiles(const QString& folder, const QString& name)
    {
        const QString prefix = QLatin1Char('.') + name + QLatin1Char('.');
        const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& entry : entries) {
            if (entry.startsWith(prefix) && entry.endsWith(QStringLiteral(".partial")))
                QFile::remove(QDir(folder).filePath(entry));
        }
    }

    bool statusIsOk() const
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && status.toInt() == 200;
    }

    // A redirect the client follows never reaches here as its own status.
    void checkStatus()
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status yet means the headers haven't arrived, which is no failure.
        if (status.isValid() && status.toInt() != 200 && !isRedirect(status.toInt()))
            fail(ModelDownloadError{ModelDownloadError::Kind::badServerResponse,
                                    kavu::tr("El servidor respondió con el código %1.").arg(status.toInt())});
    }

    // 304 lies in the range but leads to no other address, so it counts as a bad status.
    static bool isRedirect(int status) { return status >= 300 && status < 400 && status != 304; }

    void store()
    {
        if (m_failed)
            return;
        // Keeps the body of an error page or a redirect out of the staging file.
        if (!statusIsOk())
            return checkStatus();
        while (m_reply->bytesAvailable() > 0) {
            const QByteArray chunk = m_reply->read(qMin<qint64>(m_reply->bytesAvailable(), 1024 * 1024));
            // A short write, as on a full disk, is as fatal as an error: going on would leave a
            // hole in the data.
            if (m_staging.write(chunk) != chunk.size()) {
                fail(fileError(m_staging));
                return;
            }
        }
    }

    void fail(ModelDownloadError error)
    {
        // The first error is the one reported; those that follow are mostly its consequences, such
        // as the cancellation that abort() causes.
        if (m_failed)
            return;
        // Set before abort(), which can deliver finished() before it returns: transferred() must
        // already see the failure and its error.
        m_failed = true;
        m_error = std::move(error);
        m_reply->abort(); // finished() follows and ends the transfer
    }

    void transferred()
    {
        m_reply->deleteLater();
        if (!m_failed) {
            if (m_reply->error() != QNetworkReply::NoError) {
                // Qt reports an HTTP error status as a network error too. The status tells a
                // server that refused from a connection that broke; a 200 that was cut off midway
                // counts as transport.
                const bool badStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                                       && !statusIsOk();
                m_failed = true;
                const QString what = QStringLiteral("descarga de ") + m_from.toString();
                if (badStatus) {
                    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    logWarning(QStringLiteral("%1: %2").arg(what, m_reply->errorString()));
                    m_error = {ModelDownloadError::Kind::badServerResponse,
                               kavu::tr("El servidor respondió con el código %1.").arg(status)};
                } else {
                    m_error = {ModelDownloadError::Kind::transport,
                               ErrorText::network(m_reply->error(), m_reply->errorString(), what)};
                }
            } else if (!statusIsOk()) {
                m_failed = true;
                m_error = {ModelDownloadError::Kind::badServerResponse, kavu::tr("El servidor no respondió con el código 200.")};
            } else {
                // Takes what is still in the reply's buffer, which would otherwise be lost. This
                // may fail as well, hence the new test of m_failed below.
                store();
                // Qt can end a reply whose server closed before the announced
                // length without an error: that is a cut connection, not a
                // wrong file.
                const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
                if (!m_failed && announced.isValid() && m_staging.size() < announced.toLongLong()) {
                    m_failed = true;
                    m_error = {ModelDownloadError::Kind::transport,
                               ErrorText::network(QNetworkReply::RemoteHostClosedError,
                                                  QStringLiteral("%1 of %2 bytes before the server closed")
                                                      .arg(m_staging.size())
                                                      .arg(announced.toLongLong()),
                                                  QStringLiteral("descarga de ") + m_from.toString())};
                }
            }
        }
        // flush() hands Qt's buffer to the system and fsync() puts it on the disk, in that order
        // and before the rename, so the final name doesn't point at data that a power cut could
        // lose. The reply has finished by now, so fail() only records the error here.
        if (!m_failed && !m_staging.flush())
            fail(fileError(m_staging));
        if (!m_failed && ::fsync(m_staging.handle()) != 0)
            fail(fileError(kavu::tr("No se pudo escribir %1 en el disco.").arg(m_stagingPath)));
        m_staging.close();
        if (m_failed) {
            QFile::remove(m_stagingPath);
            return finish(std::unexpected(m_error));
        }

        // Comparing the length costs almost nothing and spares the hashing of a file that can't
        // match. Without an expected size the digest decides alone.
        if (m_size && QFileInfo(m_stagingPath).size() != *m_size) {
            QFile::remove(m_stagingPath);
            return finish(std::unexpected(mismatch()));
        }
        // The digest of a large file takes seconds: off the main thread.
        QPointer<Transfer> self(this);
        const QString staging = m_stagingPath;
        // The worker gets a copy of the path and doesn't touch the transfer, which belongs to
        // another thread. The result is queued to the application's thread, and only there is
        // `self` tested and used.
        QThreadPool::globalInstance()->start([self, staging] {
            auto digest = ModelDownloader::sha256Hex(staging);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, digest = std::move(digest)] {
                if (self)
                    self->verified(digest);
            }, Qt::QueuedConnection);
        });
    }

    void verified(const std::expected<QString, ModelDownloadError>& digest)
    {
        if (!digest) {
            QFile::remove(m_stagingPath);
            return finish(std::unexpected(digest.error()));
        }
        // Exact comparison: an upper-case expectation never matches.
        if (*digest != m_sha256) {
            QFile::remove(m_stagingPath);
            return finish(std::unexpected(mismatch()));
        }
        // QFile::rename refuses to replace a file another process put there.
        if (QFileInfo::exists(m_to) || QFile::rename(m_stagingPath, m_to)) {
            QFile::remove(m_stagingPath);
            return finish({});
        }
        // Read after the rename failed: if the destination exists now, another process was faster
        // and the model is in place; if not, the move itself failed.
        const bool appeared = QFileInfo::exists(m_to);
        QFile::remove(m_stagingPath);
        if (appeared)
            return finish({});
        finish(std::unexpected(fileError(kavu::tr("No se pudo mover el modelo a %1.").arg(m_to))));
    }

    ModelDownloadError mismatch() const
    {
        return {ModelDownloadError::Kind::digestMismatch,
                kavu::tr("El modelo %1 descargado no coincide con el esperado; se descartó.").arg(QFileInfo(m_to).fileName())};
    }

    // Must run once per transfer. The table entry goes first, so code that reacts to the result
    // and calls download() again isn't given this finished future. Deletion is deferred because
    // the callers are still running inside this object.
    void finish(DownloadResult result)
    {
        inFlight().remove(m_to);
        m_promise.addResult(std::move(result));
        m_promise.finish();
        deleteLater();
    }

    QUrl m_from;
    QString m_to;
    QString m_sha256;
    qint64 m_freeSpace;
    ModelDownloader::Progress m_progress;
    std::optional<qint64> m_size;
    QPromise<DownloadResult> m_promise;
    QString m_stagingPath;
    QFile m_staging;
    QNetworkReply* m_reply = nullptr;
    bool m_failed = false;
    // Has a meaning only while m_failed is true.
    ModelDownloadError m_error;
};

} // namespace

QFuture<DownloadResult> ModelDownloader::download(const QUrl& from, const QString& to, const QString& sha256,
                                                  qint64 freeSpace, Progress progress, std::optional<qint64> size)
{
    if (QFileInfo::exists(to))
        return QtFuture::makeReadyValueFuture(DownloadResult{});
    // The absolute path makes a relative and a full spelling of one destination share a transfer.
    const QString key = QFileInfo(to).absoluteFilePath();
    // A caller that joins gets the running future; its own address, digest, size and progress
    // callback are not used.
    if (auto running = inFlight().constFind(key); running != inFlight().constEnd())
        return *running;

    auto* transfer = new Transfer(from, key, sha256, freeSpace, std::move(progress), size);
    QFuture<DownloadResult> future = transfer->future();
    // Registered first: a transfer may end inside start().
    inFlight().insert(key, future);
    transfer->start();
    return future;
}

std::expected<QString, ModelDownloadError> ModelDownloader::sha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(fileError(file));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (true) {
        const QByteArray chunk = file.read(digestChunk);
        // An empty read means either the end or an error, so the error is checked before the
        // digest is taken as complete.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return std::unexpected(fileError(file));
            break;
        }
        hash.addData(chunk);
    }
    // toHex() writes lower case, the form that verified() compares against.
    return QString::fromLatin1(hash.result().toHex());
}

// Replaces the free-space source for all later downloads; an empty function brings back the real
// volume.
void ModelDownloader::setSpaceReader(SpaceReader reader)
{
    spaceReader() = std::move(reader);
}

} // namespace kavu
