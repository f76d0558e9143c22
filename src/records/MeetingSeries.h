#pragma once

#include "foundation/Clock.h"
#include "records/ActionItem.h"
#include "records/Meeting.h"

#include <QString>

#include <optional>
#include <vector>

namespace kavu {

class TaskStore;

// A group of meetings: a series (same custom title) or a project (same
// project tag). Computed from the meetings whenever needed; never stored.
struct MeetingSeries {
    enum class Kind { series, project };

    Kind kind = Kind::series;
    QString key;
    QString title;
    std::vector<Meeting> meetings; // oldest first

    // "series:<key>" or "project:<key>".
    QString id() const;

    // The custom title folded for case and diacritics with white space
    // collapsed; nothing when absent or blank. Punctuation counts.
    static std::optional<QString> seriesKey(const std::optional<QString>& customTitle);
    // Every series of two or more meetings, the most recent first.
    static std::vector<MeetingSeries> all(const std::vector<Meeting>& meetings);
    static std::optional<MeetingSeries> named(const QString& key, const std::vector<Meeting>& meetings);

    // The minutes of the meetings for a language model, oldest first, with
    // the stored to-do statuses written in. Newest meetings are kept first
    // within `limit` characters; the newest one always.
    static QString material(const std::vector<Meeting>& meetings, const TaskStore& tasks, qsizetype limit,
                            const Clock& clock = Clock::system());
    // One meeting's block of the material: material({meeting}) without copying the meeting.
    static QString materialBlock(const Meeting& meeting, const TaskStore& tasks, const Clock& clock);
    // The same from a copy of the to-dos' states at `now`, on any thread.
    static QString materialBlock(const Meeting& meeting, const TaskStates& states, const QDateTime& now);

    // The system text of a conversation about this group. `user` is the
    // prompts' description of the user, `languageName` the Spanish name of
    // the language the answer is written in.
    QString chatInstructions(const TaskStore& tasks, const QString& user, const QString& languageName,
                             const Clock& clock = Clock::system()) const;

    friend bool operator==(const MeetingSeries&, const MeetingSeries&) = default;
};

// Sorts groups by the start of their latest meeting, newest first; ties keep
// their order.
void sortByLatestMeeting(std::vector<MeetingSeries>& groups);
// Stable sort of meetings by start, oldest first.
void sortByStart(std::vector<Meeting>& meetings);

} // namespace kavu
