/*
 * Keeps the sidebar rows as variant maps and turns each new list into few model edits. setRows
 * finds what the old and new lists share at both ends, replaces only the stretch between, then
 * refreshes kept rows whose other fields differ. Identical lists emit no signal at all.
 */
#include "ui/library/SidebarRows.h"

#include <QVariantMap>

namespace kavu {

namespace {

// Rows are the same row when kind, value and title agree; other fields are
// refreshed in place.
bool sameRow(const QVariant& a, const QVariant& b)
{
    const QVariantMap x = a.toMap();
    const QVariantMap y = b.toMap();
    // The section counts as well, so a row that moves to another section is replaced. A key absent
    // from both maps compares equal.
    for (const char* key : {"kind", "value", "title", "section"})
        if (x.value(QLatin1String(key)) != y.value(QLatin1String(key)))
            return false;
    return true;
}

} // namespace

int SidebarRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVariant& row = m_rows.at(index.row());
    if (role == kindRole)
        return row.toMap().value(QStringLiteral("kind"));
    if (role == rowRole)
        return row;
    return {};
}

QHash<int, QByteArray> SidebarRows::roleNames() const
{
    return {{kindRole, "kind"}, {rowRole, "row"}};
}

void SidebarRows::setRows(const QVariantList& rows)
{
    // Common head and tail stay; the middle is removed and inserted.
    qsizetype head = 0;
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    // From A B C D to A X D, head is 1 and tail is 1, so rows 1 to 2 are removed and one is
    // inserted at 1.
    while (head < oldCount && head < newCount && sameRow(m_rows[head], rows[head]))
        ++head;
    qsizetype tail = 0;
    // The tail may not reach into the head, or repeated rows would count twice: from A A to A,
    // head is 1 and tail stays 0, leaving one row to remove.
    while (tail < oldCount - head && tail < newCount - head
           && sameRow(m_rows[oldCount - 1 - tail], rows[newCount - 1 - tail]))
        ++tail;
    const qsizetype removed = oldCount - head - tail;
    const qsizetype inserted = newCount - head - tail;
    if (removed > 0) {
        // The last index is inclusive, hence the minus one and the guard against an empty range.
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_rows.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        for (qsizetype i = 0; i < inserted; ++i)
            m_rows.insert(head + i, rows[head + i]);
        endInsertRows();
    }
    // Same rows may carry new counts, details or badges.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] != rows[i]) {
            // Both lists now have the same length and order, so indexes match; inserted rows are
            // already equal and are passed over.
            m_rows[i] = rows[i];
            emit dataChanged(index(int(i)), index(int(i)));
        }
}

} // namespace kavu
