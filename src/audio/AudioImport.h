#pragma once

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <variant>

namespace kavu::AudioImport {

// Why a chosen file cannot be imported; the caller words it for the user.
enum class Failure { unreadable, tooLong, empty };

struct Info {
    double duration = 0;  // seconds
    QString hash;         // SHA-256 of the bytes, 64 lowercase hex digits
    QDateTime recordedAt; // estimated start of the recording
    QString name;         // file name without its extension
};

// A failure of the import itself, or a file that could not be read or written.
using Error = std::variant<Failure, FileError>;

using Hasher = std::function<std::expected<QString, FileError>(const QString& path)>;

// SHA-256 of the file's bytes, read one MiB at a time.
std::expected<QString, FileError> contentHash(const QString& path);

// Reads what the import needs to know of a file. Too short or too long files
// are refused before their bytes are hashed.
std::expected<Info, Error> inspect(const QString& path, const Clock& clock = Clock::system(),
                                   const Hasher& hasher = contentHash);

// Decodes `source` one second at a time into a track file at `destination`.
std::expected<void, Error> convert(const QString& source, const QString& destination);

// The file types the import panel offers, as MIME types; the first stands for
// any audio.
QStringList contentTypes();

} // namespace kavu::AudioImport
