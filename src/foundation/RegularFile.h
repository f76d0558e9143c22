#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace kavu {

// Why a file could not be read; `absent` when there is no file by that name
// (nothing there, or a path through something that is no folder).
struct FileReadFailure {
    bool absent = false;
    QString message;
};

// Reads the whole of a file that is outside input (the data folder's files):
// opened without blocking, since a FIFO would wait for a writer; regular
// files only, since a device such as /dev/zero never ends; never more than
// `limit` bytes, a longer file being refused. A symbolic link to a regular
// file reads as that file. The bytes go to `bytes`, reusing its capacity,
// with `spare` bytes of capacity left past the end.
std::expected<void, FileReadFailure> readRegularFile(const QString& path, qint64 limit, QByteArray& bytes,
                                                     qsizetype spare = 0);

// The largest files read from the data folder: far above any real one, so
// only something that is no such file meets them.
// A meeting of a whole day's talk is a few MB.
inline constexpr qint64 kMeetingFileLimit = 64LL * 1024 * 1024;
// Tasks, projects and chats of thousands of meetings are a few MB.
inline constexpr qint64 kStoreFileLimit = 64LL * 1024 * 1024;
// Settings are a few kB.
inline constexpr qint64 kSettingsFileLimit = 4LL * 1024 * 1024;

} // namespace kavu
