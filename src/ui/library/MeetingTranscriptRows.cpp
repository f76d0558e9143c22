/*
 * Turns a meeting's transcript into flat list rows of ready-made strings and tells the view how
 * much to redraw. setMeeting replaces the rows, while setQuery and refreshMarks leave them alone
 * and announce only the one role they affect. Highlighted text and marks are not stored: data
 * works them out on each read from the current query and the callback.
 */
#include "MeetingTranscriptRows.h"

#include "ui/library/FindHighlight.h"
#include "ui/library/MeetingPageViewModel.h"

namespace kavu {

MeetingTranscriptRows::MeetingTranscriptRows(IsMarked isMarked, QObject* parent)
    : QAbstractListModel(parent), m_isMarked(std::move(isMarked))
{
}

int MeetingTranscriptRows::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MeetingTranscriptRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case elementIDRole:
        // The id comes from the position, not the segment, so it passes to whichever segment takes
        // that row.
        return MeetingPageViewModel::transcriptLineID(index.row());
    case speakerRole:
        return row.speaker;
    case timeRole:
        return row.time;
    case textRole:
        return textAt(index.row());
    case speakerKeyRole:
        return row.speakerKey;
    case markedRole:
        // An empty callback reads as unmarked.
        return m_isMarked && m_isMarked(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> MeetingTranscriptRows::roleNames() const
{
    return {{elementIDRole, "elementID"}, {speakerRole, "speaker"}, {timeRole, "time"},
            {textRole, "html"}, {markedRole, "marked"},
            {speakerKeyRole, "speakerKey"}};
}

void MeetingTranscriptRows::setMeeting(const std::optional<Meeting>& meeting, bool showRows)
{
    std::vector<Row> rows;
    if (meeting && showRows) {
        rows.reserve(meeting->transcript.size());
        // The values follow the field order of Row; swapping two would still compile, as all four
        // are strings.
        for (const TranscriptSegment& segment : meeting->transcript)
            rows.push_back({meeting->displayLabel(segment.speaker), segment.speaker.rawValue(),
                            Meeting::timestamp(segment.start), segment.text});
    }
    const bool sameShape = rows.size() == m_rows.size();
    // Another row count, even by one, resets the whole model. With an equal count the view keeps
    // its rows and only repaints them.
    if (!sameShape) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    bool changed = false;
    // The search ends at the first difference, since a single one already repaints the full range
    // below.
    for (size_t i = 0; i < rows.size() && !changed; ++i)
        changed = rows[i].speaker != m_rows[i].speaker || rows[i].speakerKey != m_rows[i].speakerKey || rows[i].time != m_rows[i].time || rows[i].text != m_rows[i].text;
    // The new rows must be in place before the signal, because views answer it by calling data.
    m_rows = std::move(rows);
    if (changed && !m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void MeetingTranscriptRows::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {textRole});
}

void MeetingTranscriptRows::refreshMarks()
{
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {markedRole});
}

QString MeetingTranscriptRows::textAt(int index) const
{
    if (index < 0 || index >= int(m_rows.size()))
        return {};
    // The query is matched against the plain text, and only the result is turned into rich text.
    return FindHighlight::apply(InlineText::plain(m_rows[size_t(index)].text), m_query).richText();
}

} // namespace kavu
