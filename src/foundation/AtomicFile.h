#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <expected>
#include <functional>

namespace kavu {

// A failed file operation, with a description fit to show the user.
struct FileError {
    QString message;
};

// Replaces the file at `path` whole: the new bytes go to a temporary file
// beside it, are flushed, renamed over the old one, and the folder is synced.
// On any failure the old file is left exactly as it was.
std::expected<void, FileError> writeFileAtomically(const QString& path, const QByteArray& bytes);
// The same, with the bytes handed to `write` a piece at a time: a large
// file is never whole in memory. `write` returns false when it cannot go on.
std::expected<void, FileError> writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write);

// Moves `from` to `to`, refusing when `to` exists (unlike rename(2), which
// silently replaces it).
std::expected<void, FileError> moveNoReplace(const QString& from, const QString& to);

} // namespace kavu
