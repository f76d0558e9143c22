#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace kavu {

// What the to-do list page draws below its header, one entry per line of
// the list: the section and week headings and the to-do rows, so that the
// view makes items only for the lines in sight. A row's values are asked of
// the page's view model when the view first reads them.
class TaskEntries : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { KindRole = Qt::UserRole + 1, EntryRole };

    struct Entry {
        QString key;         // the same line across recomputes has the same key
        QString kind;        // "earlier", "thisWeek", "review", "week" or "task"
        QVariantMap heading; // a heading's values
        int row = -1;        // a to-do's index among the view model's rows
    };

    using RowSource = std::function<QVariantMap(int row)>;

    explicit TaskEntries(RowSource rows, QObject* parent = nullptr);
    ~TaskEntries() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes the new lines. The lines before and after the first difference
    // stay where they are, only the lines between are removed and inserted,
    // so the view keeps its items and its scroll position across a change.
    void replace(std::vector<Entry> entries);
    const std::vector<Entry>& entries() const { return m_entries; }
    // Tells the view that the line reads differently now.
    void refresh(int line);

private:
    RowSource m_rows;
    std::vector<Entry> m_entries;
};

} // namespace kavu
