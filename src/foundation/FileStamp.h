#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

struct stat;

namespace kavu {

// What a file looked like when it was read: enough to tell a file written
// since from the one something was made of, without reading it. The change
// time is in it because the modification time can be set back: an edit in
// place of the same size would otherwise look unchanged.
struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    qint64 changed = 0;  // the inode's change time, likewise
    quint64 inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;

    static FileStamp of(const struct stat& info);
    // Nothing when the file cannot be looked at.
    static std::optional<FileStamp> of(const QString& path);
    // The same, with a file that is not there told apart from one that
    // cannot be looked at: its stamp is `missing()`.
    static std::optional<FileStamp> ofOrMissing(const QString& path);
    static FileStamp missing() { return {-1, 0, 0, 0}; }
};

} // namespace kavu
