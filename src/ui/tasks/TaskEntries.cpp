/*
 * Serves the to-do list's lines to a Qt view and turns each new set of lines into the smallest
 * single block of removals and insertions. A line holds either its heading's values or a row
 * index, which data() resolves through the row source on each read. The source must therefore
 * already answer for the new indexes when replace() announces them.
 */
#include "ui/tasks/TaskEntries.h"

#include "foundation/BackgroundWork.h"

namespace kavu {

TaskEntries::TaskEntries(RowSource rows, QObject* parent)
    : QAbstractListModel(parent), m_rows(std::move(rows))
{
}

TaskEntries::~TaskEntries()
{
    // A line per to-do and heading: freed on a worker, as the view model's rows.
    releaseInBackground(std::move(m_entries));
}

int TaskEntries::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TaskEntries::data(const QModelIndex& index, int role) const
{
    // The upper bound also covers an index kept from a longer list.
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_entries.size())
        return {};
    const Entry& entry = m_entries[size_t(index.row())];
    switch (role) {
    case KindRole: return entry.kind;
    case EntryRole: return entry.row >= 0 ? m_rows(entry.row) : entry.heading;
    default: return {};
    }
}

QHash<int, QByteArray> TaskEntries::roleNames() const
{
    return {{KindRole, "kind"}, {EntryRole, "entry"}};
}

void TaskEntries::replace(std::vector<Entry> entries)
{
    // Matches keys from both ends and treats what lies between as changed. Old keys A B C D and
    // new keys A X D give head 1 and tail 1, so B and C are removed and X is inserted at 1.
    const size_t before = m_entries.size();
    const size_t after = entries.size();
    size_t head = 0;
    while (head < before && head < after && m_entries[head].key == entries[head].key)
        ++head;
    size_t tail = 0;
    // The bounds leave out the lines already matched from the top, so none is counted twice: A A
    // becoming A gives head 1, tail 0 and one removal.
    while (tail < before - head && tail < after - head
           && m_entries[before - 1 - tail].key == entries[after - 1 - tail].key)
        ++tail;
    const size_t removed = before - head - tail;
    const size_t inserted = after - head - tail;
    if (removed > 0) {
        // Qt takes an inclusive last row, hence the minus one; an empty range must not be
        // announced.
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_entries.erase(m_entries.begin() + qsizetype(head), m_entries.begin() + qsizetype(head + removed));
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        // The inserted lines are copied, so `entries` is still whole when it is moved in below.
        m_entries.insert(m_entries.begin() + qsizetype(head), entries.begin() + qsizetype(head),
                         entries.begin() + qsizetype(head + inserted));
        endInsertRows();
    }
    // The kept lines may read differently now (a status, a tally, an index).
    m_entries = std::move(entries);
    if (!m_entries.empty())
        emit dataChanged(index(0), index(int(m_entries.size() - 1)), {KindRole, EntryRole});
}

void TaskEntries::refresh(int line)
{
    if (line >= 0 && size_t(line) < m_entries.size())
        emit dataChanged(index(line), index(line), {EntryRole});
}

} // namespace kavu
