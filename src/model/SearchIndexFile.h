#pragma once

#include "insights/MeetingSearchIndex.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavu {

// What a file looked like when it was read: enough to tell a file written
// since from the one a search document was made of, without reading it.
struct FileStamp {
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    quint64 inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;

    // Nothing when the file cannot be looked at.
    static std::optional<FileStamp> of(const QString& path);
    // The same, with a file that is not there told apart from one that
    // cannot be looked at: its stamp is `missing()`.
    static std::optional<FileStamp> ofOrMissing(const QString& path);
    static FileStamp missing() { return {-1, 0, 0}; }
};

// The search index kept between runs, with what it was made of: each
// meeting's file as it was when its document was made, the to-dos' states
// file, and the language the documents were written in. A later run uses a
// meeting's analysis only while its file is unchanged, so a start reads the
// index instead of making every document again. Only a cache: a file that
// cannot be read is made again from the meetings.
struct SearchIndexFile {
    static QString name() { return QStringLiteral("search-index.bin"); }

    int language = 0;
    std::optional<FileStamp> tasks;
    QHash<QString, FileStamp> meetings;
    MeetingSearchIndex index;

    using SoFar = std::function<void(const SearchIndexFile& head, const MeetingSearchIndex& part)>;

    // Of `files` (each meeting's identifier and file, in the library's
    // order), the meetings whose files are still as stamped here, with
    // their stamps, in that order.
    std::vector<std::pair<QString, FileStamp>> unchanged(const std::vector<std::pair<QString, QString>>& files) const;

    QByteArray toBytes() const;
    // The same bytes, to `device` a part at a time; false when it took not all.
    bool write(QIODevice& device) const;
    // Nothing when the bytes are not such a file whole.
    static std::optional<SearchIndexFile> fromBytes(const QByteArray& bytes);
    // With `soFar`, as `read` gives it.
    static std::optional<SearchIndexFile> fromBytes(QByteArrayView bytes, std::shared_ptr<const void> keep,
                                                    MeetingSearchIndex::PageHints hints = {}, const SoFar& soFar = {});
    // The file at `path`, mapped: the index reads its postings and quotes
    // from the mapping, so they take memory only while they are read.
    // `soFar`, with the file's stamps and language (its index still empty),
    // is given the documents checked so far (see MeetingSearchIndex::PageHints).
    static std::optional<SearchIndexFile> read(const QString& path, const SoFar& soFar = {});
};

} // namespace kavu
