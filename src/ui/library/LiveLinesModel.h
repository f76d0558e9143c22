#pragma once

#include "ui/library/LiveTranscriptViewModel.h"

#include <QAbstractListModel>

#include <vector>

namespace kavu {

// The live lines shown, as a list model that changes by the rows that
// changed: a new line adds one row (and drops the oldest past the limit)
// instead of rebuilding every row of a long live transcript.
class LiveLinesModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { idRole = Qt::UserRole + 1, timeRole, nameRole, textRole, colorRole, darkColorRole };

    explicit LiveLinesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows to `rows`, by their identifiers.
    void update(std::vector<LiveTranscriptViewModel::Row> rows);
    const std::vector<LiveTranscriptViewModel::Row>& rows() const { return m_rows; }

private:
    std::vector<LiveTranscriptViewModel::Row> m_rows;
};

} // namespace kavu
