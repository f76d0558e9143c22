#pragma once

#include "records/ActionItem.h"
#include "records/Meeting.h"

#include <QHash>
#include <QString>

#include <span>
#include <vector>

namespace kavu {

// Each meeting's to-dos as `ActionItem::extract` gives them, kept by meeting
// and derived again only for a meeting whose minutes, added to-dos, title or
// start changed since, or for every meeting when the user's name or the
// language changed.
// Main thread only.
class TaskItems {
public:
    // The to-dos of the meetings in their order, as `ActionItem::extract(meetings, userName)`.
    std::vector<ActionItem> items(std::span<const Meeting* const> meetings, const QString& userName);
    std::vector<ActionItem> items(const std::vector<Meeting>& meetings, const QString& userName);

    // Drops what is kept for the meeting (it changed or went).
    void forget(const QString& meetingID) { m_kept.remove(meetingID); }

    // Meetings whose to-dos were derived afresh since this object was made.
    qint64 derivedCount() const { return m_derived; }

private:
    // What extraction reads of a meeting.
    struct Source {
        QString appName;
        std::optional<QString> customTitle;
        std::optional<QString> autoTitle;
        std::optional<QString> summary;
        std::optional<std::vector<AddedTask>> addedTasks;
        QDateTime startedAt;
        friend bool operator==(const Source&, const Source&) = default;
    };
    static Source sourceOf(const Meeting& meeting);
    struct Kept {
        Source source;
        std::vector<ActionItem> items;
    };

    QHash<QString, Kept> m_kept;
    QString m_userName;
    bool m_english = false;
    qint64 m_derived = 0;
};

} // namespace kavu
