#pragma once

#include "records/ActionItem.h"
#include "records/Meeting.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <mutex>
#include <span>
#include <vector>

namespace kavu {

// Each meeting's to-dos as `ActionItem::extract` gives them, kept by meeting
// and derived again only for a meeting whose minutes, added to-dos, title or
// start changed since, or when the user's name or the language changed.
// The main thread takes each meeting's `Source` (shared strings, no
// transcript), so that the to-dos can be derived from those on any thread
// while the store changes; what is kept is shared by all threads.
class TaskItems {
public:
    // What extraction reads of a meeting.
    struct Source {
        QString id;
        QString appName;
        std::optional<QString> customTitle;
        std::optional<QString> autoTitle;
        std::optional<QString> summary;
        std::optional<std::vector<AddedTask>> addedTasks;
        QDateTime startedAt;
        friend bool operator==(const Source&, const Source&) = default;
        // A meeting holding only these fields: enough for extraction, and
        // no transcript to copy.
        Meeting meeting() const;
    };
    static Source sourceOf(const Meeting& meeting);

    // The to-dos of the meetings in their order, as `ActionItem::extract(meetings, userName)`.
    // Main thread: they read the interface language.
    std::vector<ActionItem> items(std::span<const Meeting* const> meetings, const QString& userName);
    std::vector<ActionItem> items(const std::vector<Meeting>& meetings, const QString& userName);
    // The same from sources taken before, on any thread; `english` is the
    // interface language, read on the main thread.
    std::vector<ActionItem> items(const std::vector<Source>& sources, const QString& userName, bool english);

    // Drops what is kept for the meeting (it changed or went).
    void forget(const QString& meetingID);

    // Meetings whose to-dos were derived afresh since this object was made.
    qint64 derivedCount() const { return m_derived.load(); }

private:
    struct Kept {
        Source source;
        QString userName;
        bool english = false;
        std::vector<ActionItem> items;
    };

    // Held only to look up and store, never while deriving.
    std::mutex m_mutex;
    QHash<QString, Kept> m_kept;
    std::atomic<qint64> m_derived = 0;
};

} // namespace kavu
