/*
 * Compares each new list of rows with the one held and tells attached views what differs: a
 * removal at the front, then changed rows, then an insertion at the end. Row ids decide which rows
 * are the same, and when they don't line up the model resets. Reads are answered from the held
 * rows, with colours looked up from the speaker each time.
 */
#include "LiveLinesModel.h"

#include "ui/library/SpeakerPalette.h"

#include <algorithm>

namespace kavu {

namespace {

// Leaves the id out, because update() compares only rows whose ids already match.
bool sameContent(const LiveTranscriptViewModel::Row& a, const LiveTranscriptViewModel::Row& b)
{
    return a.time == b.time && a.speaker == b.speaker && a.name == b.name && a.text == b.text;
}

} // namespace

LiveLinesModel::LiveLinesModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int LiveLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LiveLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_rows.size())
        return {};
    const LiveTranscriptViewModel::Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case idRole: return row.id.toString(QUuid::WithoutBraces);
    case timeRole: return row.time;
    case nameRole: return row.name;
    case textRole: return row.text;
    case colorRole: return SpeakerPalette::color(row.speaker);
    case darkColorRole: return SpeakerPalette::color(row.speaker, true);
    default: return {};
    }
}

QHash<int, QByteArray> LiveLinesModel::roleNames() const
{
    return {{idRole, "lineID"}, {timeRole, "time"}, {nameRole, "name"},
            {textRole, "text"}, {colorRole, "speakerColor"}, {darkColorRole, "speakerColorDark"}};
}

// With A B C held and B C D given, one row is dropped and two are kept, so A is removed and D
// inserted. If the first new id isn't held, every old row goes and every new one is inserted.
void LiveLinesModel::update(std::vector<LiveTranscriptViewModel::Row> rows)
{
    // The usual change: older rows leave at the front, new ones arrive at the end.
    size_t dropped = 0;
    if (!rows.empty()) {
        const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const auto& r) { return r.id == rows.front().id; });
        dropped = at == m_rows.end() ? m_rows.size() : size_t(at - m_rows.begin());
    } else {
        dropped = m_rows.size();
    }
    const size_t kept = m_rows.size() - dropped;
    // The size test must come first: std::equal reads as many new rows as are kept, and would run
    // past the end of a shorter list.
    const bool follows = kept <= rows.size()
        && std::equal(m_rows.begin() + qsizetype(dropped), m_rows.end(), rows.begin(),
                      [](const auto& a, const auto& b) { return a.id == b.id; });
    if (!follows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    if (dropped > 0) {
        beginRemoveRows(QModelIndex(), 0, int(dropped) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + qsizetype(dropped));
        endRemoveRows();
    }
    // Kept rows whose speaker was named meanwhile.
    for (size_t i = 0; i < kept; ++i) {
        // The removal above has shifted the held rows, so index i now means the same id in both
        // lists.
        if (!sameContent(m_rows[i], rows[i])) {
            m_rows[i] = rows[i];
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (rows.size() > kept) {
        beginInsertRows(QModelIndex(), int(kept), int(rows.size()) - 1);
        m_rows.insert(m_rows.end(), rows.begin() + qsizetype(kept), rows.end());
        endInsertRows();
    }
}

} // namespace kavu
