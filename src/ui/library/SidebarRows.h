#pragma once

#include <QAbstractListModel>
#include <QVariantList>

namespace kavu {

// The sidebar's rows as a list model that changes by the smallest edit, so a
// redraw keeps the list's scroll position and the rows that did not change.
class SidebarRows final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { kindRole = Qt::UserRole + 1, rowRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QVariantList& rows);
    const QVariantList& rows() const { return m_rows; }

private:
    QVariantList m_rows;
};

} // namespace kavu
