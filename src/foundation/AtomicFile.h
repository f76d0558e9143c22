#pragma once

#include <QByteArray>
#include <QString>
#include <expected>

namespace kavu {

// A failed file operation, with a description fit to show the user.
struct FileError {
    QString message;
};

// Replaces the file at `path` whole: the new bytes go to a temporary file
// beside it, are flushed, renamed over the old one, and the folder is synced.
// On any failure the old file is left exactly as it was.
std::expected<void, FileError> writeFileAtomically(const QString& path, const QByteArray& bytes);

// Moves `from` to `to`, refusing when `to` exists (unlike rename(2), which
// silently replaces it).
std::expected<void, FileError> moveNoReplace(const QString& from, const QString& to);

} // namespace kavu
