#pragma once

// A kept search index's file put together by hand (see CraftedSearchIndex.h).

#include "model/SearchIndexFile.h"
#include "support/CraftedSearchIndex.h"

#include <QByteArray>
#include <QDataStream>

#include <optional>

namespace kavu::test {

// The file's head with no meetings stamped, then `index`; with
// `meetingCount`, that count in place of the none there are. Made under the
// key of the run, as a file of this run would be, unless `key` is given.
inline QByteArray craftedIndexFile(const QByteArray& index, std::optional<quint32> meetingCount = std::nullopt,
                                   const SearchIndexKey& key = SearchIndexKey::current())
{
    SearchIndexFile file;
    file.key = key;
    const QByteArray whole = file.toBytes();
    QByteArray head = whole.chopped(MeetingSearchIndex().toBytes().size());
    if (meetingCount) {
        head.chop(4);
        QDataStream out(&head, QIODevice::Append);
        out << *meetingCount;
    }
    return head + index;
}

} // namespace kavu::test
