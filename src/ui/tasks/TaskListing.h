#pragma once

#include "records/ActionItem.h"
#include "records/MeetingSeries.h"
#include "records/TaskItems.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kavu {

class AppModel;
class TaskStore;

// The to-do list's derived values: which to-dos a filter shows, how they split
// by week, their tallies and the rows they are drawn as. Computed afresh from
// the model on every call; nothing is kept. Every function but `series` and
// `sources` reads only its arguments and may run on any thread.
namespace TaskListing {

struct Filter {
    bool onlyMine = true;
    std::optional<QString> project;   // a project key
    std::optional<QString> seriesKey; // a series key
};

// The series the filter names among all stored meetings, or none.
std::optional<MeetingSeries> series(const AppModel& model, const Filter& filter);

// What the filter's to-dos are made from, taken on the main thread: the
// chosen meetings' sources (shared strings, no transcripts), the typed
// to-dos, and what extraction reads of the user and the language.
struct Sources {
    std::vector<TaskItems::Source> meetings;
    std::vector<ActionItem> own;
    QString userName;
    bool english = false;
    bool onlyMine = true;
    // Where each meeting's to-dos are kept between derivations.
    std::shared_ptr<TaskItems> kept;
};
// `chosen` is `series(model, filter)`.
Sources sources(const AppModel& model, const Filter& filter, const std::optional<MeetingSeries>& chosen);

// The filter's to-dos, newest meeting first (a stable sort, so equal dates
// keep the order of extraction, typed to-dos last). Any thread.
std::vector<ActionItem> items(const Sources& sources);

// What the list reads of the task store, copied so that another thread can
// derive the page while the store changes.
struct Statuses {
    Statuses() = default;
    // Implicit: every function below also takes the store itself.
    Statuses(const TaskStore& tasks);

    ActionStatus status(const ActionItem& item) const;

    std::map<QString, ActionStatus> byKey; // only closed ones
    QSet<QString> notSame;
    QSet<QString> sameAs;
};

// Midnight of the Monday of the week holding `date`, in local time.
QDateTime weekStart(const QDateTime& date);
// "3 mar – 9 mar": Monday to Sunday with the abbreviated month.
QString weekRange(const QDateTime& start, const QLocale& locale);

struct ReviewWeek {
    QDateTime start;
    std::vector<ActionItem> items;
};

struct Weeks {
    QDateTime current;                 // the current week's start
    std::vector<ActionItem> earlierOpen; // before this week and still open
    std::vector<ActionItem> thisWeek;    // this week, whatever their status
    std::vector<ReviewWeek> review;      // before this week, newest week first
};

// Splits `items` (kept in their order) around the week holding `now`. A later
// week's to-dos belong to no list.
Weeks split(const std::vector<ActionItem>& items, const QDateTime& now, const Statuses& tasks);

// The current week's to-dos to draw: open ones, then (when asked) closed ones.
std::vector<ActionItem> visible(const std::vector<ActionItem>& items, const Statuses& tasks, bool showClosed);

// "2 hechas · 3 pendientes · 1 ya no necesarias"; near-duplicates of the open
// to-dos count once. Empty for no to-dos.
QString tally(const std::vector<ActionItem>& items, const Statuses& tasks);

// One drawn row.
struct Row {
    enum class Kind { head, other, closed, review };
    Kind kind = Kind::head;
    ActionItem item;
    ActionStatus status = ActionStatus::open;
    std::vector<ActionItem> alsoMarks;   // a head's group members
    std::optional<ActionItem> similarTo; // an expanded member's head
    int inset = 0;                       // points on the leading side

    // The row's own key, then its group's.
    std::vector<QString> keys() const;
};

// The rows of a list: each group of its open to-dos (its members under an
// expanded head), then its closed to-dos one by one.
std::vector<Row> groupedRows(const std::vector<ActionItem>& items, const Statuses& tasks,
                             const QSet<QString>& expanded);
// A weekly-review row: never grouped.
Row reviewRow(const ActionItem& item, const Statuses& tasks);

// The menu items a status offers, in order: "done", "dismissed", "open".
std::vector<ActionStatus> menuStatuses(ActionStatus status);

} // namespace TaskListing

} // namespace kavu
