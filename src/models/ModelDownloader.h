#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

namespace kavu {

struct ModelDownloadError {
    enum class Kind {
        noSpace,           // too little room on the volume
        digestMismatch,    // the file arrived but is not the expected one
        badServerResponse, // any status but 200
        transport,         // the connection failed
        fileSystem,        // a folder or file could not be made, written or moved
    };
    Kind kind = Kind::transport;
    QString message;
};

using DownloadResult = std::expected<void, ModelDownloadError>;

// The one way model files reach the models folder: a file already in place
// is never fetched again, concurrent requests for one destination share one
// transfer, and a file appears at its destination only whole and with the
// expected digest, after a move from a staging file beside it.
class ModelDownloader {
public:
    using Progress = std::function<void(double)>;

    // Main thread. `sha256` is 64 lowercase hexadecimal digits; `progress`
    // receives fractions 0…1 on the main thread, only for the caller that
    // started the transfer.
    // `size`, when given, is the exact length the file must have; a file of
    // another length is refused like a digest mismatch, before hashing it.
    static QFuture<DownloadResult> download(const QUrl& from, const QString& to, const QString& sha256,
                                            qint64 freeSpace, Progress progress,
                                            std::optional<qint64> size = std::nullopt);

    // SHA-256 of a file as 64 lowercase hexadecimal digits, read in 8 MiB
    // chunks.
    static std::expected<QString, ModelDownloadError> sha256Hex(const QString& path);

    // Bytes the volume holding `folder` offers, or none when it says nothing.
    using SpaceReader = std::function<std::expected<std::optional<qint64>, QString>(const QString& folder)>;
    // Tests replace how free space is read; an empty function restores the
    // volume's own answer.
    static void setSpaceReader(SpaceReader reader);
};

} // namespace kavu
