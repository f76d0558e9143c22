#pragma once

#include "records/Meeting.h"

#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <vector>

namespace kavu {

// The transcript rows of the meeting page as a list model, so the page's
// ListView builds only the rows in view and a changed mark or query
// repaints rows without rebuilding them.
class MeetingTranscriptRows : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { elementIDRole = Qt::UserRole + 1, speakerRole, timeRole, textRole, markedRole, speakerKeyRole };

    using IsMarked = std::function<bool(int index)>;

    explicit MeetingTranscriptRows(IsMarked isMarked, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The meeting's segments, or none (a live meeting shows no rows).
    void setMeeting(const std::optional<Meeting>& meeting, bool showRows);
    void setQuery(const QString& query);
    // The marking rule's inputs changed.
    void refreshMarks();

    // Row `index`'s text as drawn: rich text escaped, the query painted.
    QString textAt(int index) const;

private:
    struct Row {
        QString speaker;
        QString speakerKey;
        QString time;
        QString text;
    };
    IsMarked m_isMarked;
    std::vector<Row> m_rows;
    QString m_query;
};

} // namespace kavu
