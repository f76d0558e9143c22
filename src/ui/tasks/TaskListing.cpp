/*
 * Derives the to-do list from the stores in steps: sources() gathers what a filter needs from the
 * model, items() turns that into one sorted list, and split() sorts the list into this week,
 * earlier open to-dos and past weeks. visible(), groupedRows(), reviewRow() and tally() then shape
 * those lists for drawing. The later steps take the statuses as an argument, so a to-do's open or
 * closed state is looked up there and not kept in the item. Lists keep the order they are given,
 * which makes the sort in items() decide the order further down.
 */
#include "ui/tasks/TaskListing.h"

#include "foundation/AppLanguage.h"
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "records/TaskGrouping.h"
#include "records/TaskItems.h"
#include "records/TaskStore.h"
#include "ui/library/LibraryDates.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <map>

namespace kavu::TaskListing {

namespace {

bool isClosed(ActionStatus status)
{
    return status != ActionStatus::open;
}

} // namespace

Statuses::Statuses(const TaskStore& tasks)
    : byKey(tasks.closedStatuses()), notSame(tasks.notSame()), sameAs(tasks.sameAs())
{
}

ActionStatus Statuses::status(const ActionItem& item) const
{
    // Only closed to-dos have an entry, so a missing key means open, and a default Statuses reads
    // every to-do as open.
    const auto found = byKey.find(item.key);
    return found == byKey.end() ? ActionStatus::open : found->second;
}

std::optional<MeetingSeries> series(const AppModel& model, const Filter& filter)
{
    // An empty key counts as no series, the same as an absent one.
    if (!filter.seriesKey || filter.seriesKey->isEmpty())
        return std::nullopt;
    return MeetingSeries::named(*filter.seriesKey, model.store().meetings());
}

Sources sources(const AppModel& model, const Filter& filter, const std::optional<MeetingSeries>& chosen)
{
    // An empty project key means no project filter. It is tested once here because both the
    // meeting loop and the typed to-dos depend on it.
    const bool byProject = filter.project && !filter.project->isEmpty();
    Sources out;
    out.userName = model.userName();
    // A to-do added without an owner is the user's, named by name or in the language.
    out.english = AppLanguage::isEnglish();
    out.onlyMine = filter.onlyMine;
    out.kept = model.sharedTaskItems();
    // Only what extraction reads: a copy of a meeting would carry its transcript.
    if (chosen) {
        // A chosen series takes precedence: its meetings are taken as they are and the project key
        // is not looked at.
        out.meetings.reserve(chosen->meetings.size());
        for (const Meeting& meeting : chosen->meetings)
            out.meetings.push_back(TaskItems::sourceOf(meeting));
    } else {
        out.meetings.reserve(model.store().meetings().size());
        for (const Meeting& meeting : model.store().meetings()) {
            if (byProject) {
                // A meeting can carry several project tags; one match is enough to keep it.
                const std::vector<QString> tags = model.projects().tags(meeting);
                if (std::find(tags.begin(), tags.end(), *filter.project) == tags.end())
                    continue;
            }
            out.meetings.push_back(TaskItems::sourceOf(meeting));
        }
    }
    // Typed to-dos appear only in the unfiltered list, so choosing a series or a project leaves
    // them out.
    if (!chosen && !byProject)
        out.own = model.tasks().ownItems(out.userName);
    return out;
}

std::vector<ActionItem> items(const Sources& sources)
{
    // Each meeting's to-dos are derived once per change of that meeting.
    std::vector<ActionItem> result = sources.kept->items(sources.meetings, sources.userName, sources.english);
    // Appended before the stable sort, which is what puts typed to-dos after extracted ones of the
    // same date.
    result.insert(result.end(), sources.own.begin(), sources.own.end());
    std::stable_sort(result.begin(), result.end(),
                     [](const ActionItem& a, const ActionItem& b) { return a.meetingDate > b.meetingDate; });
    // Without a user name the filter is skipped, so everybody's to-dos stay in the list even with
    // onlyMine set.
    if (sources.onlyMine && !sources.userName.isEmpty())
        std::erase_if(result, [](const ActionItem& item) { return !item.isMine; });
    return result;
}

QDateTime weekStart(const QDateTime& date)
{
    return LibraryDates::weekStart(date);
}

QString weekRange(const QDateTime& start, const QLocale& locale)
{
    // Counts six calendar days and keeps the clock time, so a daylight-saving change inside the
    // week cannot shift the last day.
    const QDateTime end(start.date().addDays(6), start.time());
    const QString skeleton = QStringLiteral("dMMM");
    return LibraryDates::format(start, locale, skeleton) + QStringLiteral(" \u2013 ")
        + LibraryDates::format(end, locale, skeleton);
}

// With now on Wednesday 12 March 2025 the current week starts on Monday 10 March. A to-do from the
// 11th goes to thisWeek, one from Friday the 7th falls under Monday the 3rd and goes to review,
// and one from the 18th is dropped. An open to-do from the 7th is also in earlierOpen, so it
// appears in both lists.
Weeks split(const std::vector<ActionItem>& items, const QDateTime& now, const Statuses& tasks)
{
    Weeks weeks;
    weeks.current = weekStart(now);
    // Local dates convert and compare slowly and many to-dos share a meeting
    // date: each date's week is worked out once and compared as a number.
    const qint64 current = weeks.current.toMSecsSinceEpoch();
    QHash<qint64, qint64> weekOfDate;
    // Making a local midnight an instant costs a time-zone search (tens of
    // microseconds in UTC, where the C library parses its rule each time):
    // done once per week, not once per meeting.
    QHash<qint64, std::pair<qint64, QDateTime>> weekOfMonday;
    // Sorted by descending week start, so the final loop yields the newest week first and undated
    // to-dos last.
    std::map<qint64, ReviewWeek, std::greater<>> earlier;
    // A to-do without a date sorts before every week, as an invalid date does.
    constexpr qint64 undated = std::numeric_limits<qint64>::min();
    for (const ActionItem& item : items) {
        qint64 week = undated;
        if (item.meetingDate.isValid()) {
            const qint64 date = item.meetingDate.toMSecsSinceEpoch();
            // Two lookups: the exact date first, then its Monday. Two meetings on the 4th and the
            // 6th miss the first but share the second, so the midnight is worked out once for
            // both.
            auto known = weekOfDate.constFind(date);
            if (known == weekOfDate.cend()) {
                const QDate mondayDate = LibraryDates::weekMonday(item.meetingDate);
                const qint64 monday = mondayDate.toJulianDay();
                auto start = weekOfMonday.constFind(monday);
                if (start == weekOfMonday.cend()) {
                    // From the Monday found: converting the date again costs as much.
                    const QDateTime midnight = LibraryDates::weekStartOf(mondayDate);
                    start = weekOfMonday.insert(monday, {midnight.toMSecsSinceEpoch(), midnight});
                }
                // Each iterator is read before the next insert into its own hash, since an insert
                // may rehash and invalidate it.
                known = weekOfDate.insert(date, start->first);
                // The heading keeps the week as a date, not as a number.
                if (*known < current && !earlier.contains(*known))
                    earlier[*known].start = start->second;
            }
            week = *known;
        }
        if (week == current) {
            weeks.thisWeek.push_back(item);
        } else if (week < current) {
            // Only open to-dos are carried over, but the review below takes closed ones too,
            // because its tallies count them.
            if (!isClosed(tasks.status(item)))
                weeks.earlierOpen.push_back(item);
            earlier[week].items.push_back(item);
        }
    }
    for (auto& [start, week] : earlier)
        weeks.review.push_back(std::move(week));
    return weeks;
}

std::vector<ActionItem> visible(const std::vector<ActionItem>& items, const Statuses& tasks, bool showClosed)
{
    std::vector<ActionItem> open;
    std::vector<ActionItem> closed;
    // Both parts keep the incoming order, so closed to-dos follow the open ones without a new
    // sort.
    for (const ActionItem& item : items)
        (isClosed(tasks.status(item)) ? closed : open).push_back(item);
    if (showClosed)
        open.insert(open.end(), closed.begin(), closed.end());
    return open;
}

static QString doneCount(qsizetype done)
{
    return done == 1 ? tr("1 hecha") : tr("%1 hechas").arg(done);
}

QString tally(const std::vector<ActionItem>& items, const Statuses& tasks)
{
    int done = 0;
    int dismissed = 0;
    std::vector<ActionItem> open;
    for (const ActionItem& item : items) {
        switch (tasks.status(item)) {
        case ActionStatus::done: ++done; break;
        case ActionStatus::dismissed: ++dismissed; break;
        case ActionStatus::open: open.push_back(item); break;
        }
    }
    // Pending counts groups while done and dismissed count single to-dos. With 2 done, 4 open of
    // which two are grouped together, and 1 dismissed, the text is "2 hechas · 3 pendientes · 1 ya
    // no necesaria".
    const qsizetype pending = open.empty() ? 0 : qsizetype(TaskGrouping::groups(open, tasks.notSame, tasks.sameAs).size());
    // Spanish is the source language and has no table of its own, so its
    // singulars are written out.
    QStringList parts;
    if (done > 0)
        parts << doneCount(done);
    if (pending == 1)
        parts << tr("1 pendiente");
    else if (pending > 1)
        parts << tr("%1 pendientes").arg(pending);
    if (dismissed == 1)
        parts << tr("1 ya no necesaria");
    else if (dismissed > 1)
        parts << tr("%1 ya no necesarias").arg(dismissed);
    return parts.join(QStringLiteral(" · "));
}

std::vector<QString> Row::keys() const
{
    // The item's own key must stay first, as the header promises; a row without group members
    // gives just that one.
    std::vector<QString> keys{item.key};
    for (const ActionItem& other : alsoMarks)
        keys.push_back(other.key);
    return keys;
}

// Take open A, B and C with A and B in one group, and closed D. Collapsed, the rows are head A,
// head C, closed D. With A's id in `expanded`, B follows A as an indented row that names A as its
// similar to-do.
std::vector<Row> groupedRows(const std::vector<ActionItem>& items, const Statuses& tasks, const QSet<QString>& expanded)
{
    std::vector<ActionItem> open;
    std::vector<ActionItem> closed;
    for (const ActionItem& item : items)
        (isClosed(tasks.status(item)) ? closed : open).push_back(item);
    std::vector<Row> rows;
    if (!open.empty()) {
        for (const TaskGrouping::Group& group : TaskGrouping::groups(open, tasks.notSame, tasks.sameAs)) {
            // The head carries its members whether or not it is expanded, so keys() covers the
            // whole group even while they are hidden.
            rows.push_back({Row::Kind::head, group.head, ActionStatus::open, group.others, std::nullopt, 0});
            if (!expanded.contains(group.head.id()))
                continue;
            for (const ActionItem& other : group.others)
                rows.push_back({Row::Kind::other, other, ActionStatus::open, {}, group.head, 26});
        }
    }
    // Closed to-dos stay out of the grouping and keep their own status, which may be done or
    // dismissed.
    for (const ActionItem& item : closed)
        rows.push_back({Row::Kind::closed, item, tasks.status(item), {}, std::nullopt, 0});
    return rows;
}

Row reviewRow(const ActionItem& item, const Statuses& tasks)
{
    return {Row::Kind::review, item, tasks.status(item), {}, std::nullopt, 0};
}

// Offers every status but the present one: an open to-do gives done and dismissed, a done one
// gives dismissed and open.
std::vector<ActionStatus> menuStatuses(ActionStatus status)
{
    std::vector<ActionStatus> result;
    if (status != ActionStatus::done)
        result.push_back(ActionStatus::done);
    if (status != ActionStatus::dismissed)
        result.push_back(ActionStatus::dismissed);
    if (status != ActionStatus::open)
        result.push_back(ActionStatus::open);
    return result;
}

} // namespace kavu::TaskListing
