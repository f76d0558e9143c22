#pragma once

#include <QByteArray>
#include <QIODeviceBase>
#include <QString>

#include <expected>

class QFile;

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

// Opens a file that is outside input into `file` as readRegularFile reads
// one: without blocking, regular files only. For files read piece by piece
// and with no limit of their own, such as recorded tracks of hours. `mode` is
// ReadOnly or ReadWrite; nothing is created. Gives the size the file had
// when opened, the bound for what is read of it: a file that grows meanwhile
// is not followed.
std::expected<qint64, FileReadFailure> openRegularFile(const QString& path, QIODeviceBase::OpenMode mode, QFile& file);

// The largest files read from the data folder: far above any real one, so
// only something that is no such file meets them.
// A meeting of a whole day's talk is a few MB; Meeting::encode() never
// writes more.
inline constexpr qint64 kMeetingFileLimit = 64LL * 1024 * 1024;
// Tasks, projects and chats of thousands of meetings are a few MB.
inline constexpr qint64 kStoreFileLimit = 64LL * 1024 * 1024;
// Settings are a few kB.
inline constexpr qint64 kSettingsFileLimit = 4LL * 1024 * 1024;

} // namespace kavu
