#pragma once

#include "foundation/FileStamp.h"
#include "insights/MeetingSearchIndex.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavu {

// What the documents' texts depend on besides the meetings: the interface
// language, and the time zone and locale their dates are written in. An
// index made under another is made again.
struct SearchIndexKey {
    int language = 0;
    QString timeZone;
    QString locale;
    friend bool operator==(const SearchIndexKey&, const SearchIndexKey&) = default;

    static SearchIndexKey current();
};

// The search index kept between runs, with what it was made of: each
// meeting's file as it was when its document was made, the to-dos' states
// file, and what the documents' texts depend on (`SearchIndexKey`). A later run uses a
// meeting's analysis only while its file is unchanged, so a start reads the
// index instead of making every document again. Only a cache: a file that
// cannot be read is made again from the meetings.
struct SearchIndexFile {
    static QString name() { return QStringLiteral("search-index.bin"); }

    SearchIndexKey key;
    std::optional<FileStamp> tasks;
    QHash<QString, FileStamp> meetings;
    MeetingSearchIndex index;

    using SoFar = std::function<void(const SearchIndexFile& head, const MeetingSearchIndex& part)>;

    // Of `files` (each meeting's identifier and file, in the library's
    // order), the meetings whose files are still as stamped here, with
    // their stamps, in that order.
    std::vector<std::pair<QString, FileStamp>> unchanged(const std::vector<std::pair<QString, QString>>& files) const;

    // What a file must be for a run to use it: made under `key` (any, when
    // not given), and no larger than `maxSize` bytes. A file that is not
    // is refused before more than its head is read.
    struct Wanted {
        std::optional<SearchIndexKey> key;
        qint64 maxSize = std::numeric_limits<qint64>::max();
    };
    // The largest file the index of meetings whose files hold `meetingBytes`
    // bytes in all can be: a larger one is no index of theirs.
    static qint64 largestFor(qint64 meetingBytes);

    // Why a file was not read.
    enum class Unread {
        unreadable, // not now, or no regular file: left where it is
        otherKey,   // made under another key
        unusable,   // not such a file whole: damaged, too large, or with holes
    };

    QByteArray toBytes() const;
    // The same bytes, to `device` a part at a time; false when it took not all.
    bool write(QIODevice& device) const;
    // Nothing when the bytes are not such a file whole.
    static std::optional<SearchIndexFile> fromBytes(const QByteArray& bytes);
    // With `soFar`, as `read` gives it.
    static std::expected<SearchIndexFile, Unread> fromBytes(QByteArrayView bytes, std::shared_ptr<const void> keep,
                                                            const Wanted& wanted,
                                                            MeetingSearchIndex::PageHints hints = {},
                                                            const SoFar& soFar = {});
    // The file at `path`, copied first into a file nothing else sees (a file
    // changed or cut in place later must not reach the index) and mapped:
    // the index reads its postings and quotes from the mapping, so they take
    // memory only while they are read. Where no such file can be made, the
    // bytes are read into memory.
    // A file written whole has no holes: one that has is refused before it
    // is read, as a hole costs nothing on disk but its size once read. A file
    // refused for what it holds (another key included) is removed: it would
    // only be made again, and the next start must not pay for it again.
    // `soFar`, with the file's stamps and key (its index still empty),
    // is given the documents checked so far (see MeetingSearchIndex::PageHints).
    static std::expected<SearchIndexFile, Unread> read(const QString& path, const Wanted& wanted,
                                                       const SoFar& soFar = {});
    // Any key, any size.
    static std::expected<SearchIndexFile, Unread> read(const QString& path);
};

} // namespace kavu
