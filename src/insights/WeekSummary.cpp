/*
 * Counts a week's meetings and gathers the user's to-dos of that week and what others owe from the
 * last 30 days. The overloads that take a TaskStore copy its marks and read the interface
 * language, then hand over to the one that works from copies alone. That one goes through the
 * meetings twice, because the two lists cover different spans, and looks up states in the copied
 * marks. owedByPerson works afterwards on the finished owed list.
 */
#include "insights/WeekSummary.h"

#include "foundation/AppLanguage.h"
#include "records/TaskGrouping.h"
#include "records/TaskStore.h"

#include <QTimeZone>

#include <algorithm>

namespace kavu {

namespace {

constexpr qint64 kOwedWindowSeconds = 2'592'000; // 30 days

bool within(const QDateTime& date, const QDateTime& from, const QDateTime& to)
{
    // Both ends count: a meeting at exactly Monday 00:00 belongs to the week.
    return date >= from && date <= to;
}

// "Marta (ventas)" -> "Marta": the first non-empty piece before a "(",
// trimmed of spaces and tabs; the whole text when there is none.
QString personName(const QString& owner)
{
    qsizetype from = 0;
    while (from < owner.size() && owner[from] == u'(')
        ++from;
    if (from == owner.size())
        return owner;
    // Searched from the first character that is not a "(", so "((Ana (ventas)" gives "Ana".
    qsizetype to = owner.indexOf(u'(', from);
    if (to < 0)
        to = owner.size();
    while (from < to && (owner[from] == u' ' || owner[from] == u'\t'))
        ++from;
    while (to > from && (owner[to - 1] == u' ' || owner[to - 1] == u'\t'))
        --to;
    return owner.mid(from, to - from);
}

} // namespace

QDateTime WeekSummary::weekStart(const QDateTime& now)
{
    const QDate day = now.toLocalTime().date();
    // Qt numbers days from Monday 1 to Sunday 7: Wednesday goes back 1 - 3 = -2 days, Monday
    // stays.
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    return QDateTime(monday, QTime(0, 0), QTimeZone::LocalTime);
}

WeekSummary WeekSummary::make(const std::vector<Meeting>& meetings, const TaskStore& tasks, const QString& userName,
                              const QDateTime& now)
{
    return make(meetings, tasks, userName, now, LanguageServices::system());
}

WeekSummary WeekSummary::make(const std::vector<Meeting>& meetings, const TaskStore& tasks, const QString& userName,
                              const QDateTime& now, const LanguageServices& language)
{
    return make(meetings, Marks::of(tasks, userName), userName, AppLanguage::isEnglish(), now, language);
}

WeekSummary::Marks WeekSummary::Marks::of(const TaskStore& tasks, const QString& userName)
{
    Marks marks;
    marks.closed = tasks.closedStatuses();
    marks.notSame = tasks.notSame();
    marks.sameAs = tasks.sameAs();
    marks.typed = tasks.ownItems(userName);
    return marks;
}

ActionStatus WeekSummary::Marks::status(const ActionItem& item) const
{
    const auto found = closed.find(item.key);
    return found == closed.end() ? ActionStatus::open : found->second;
}

QDateTime WeekSummary::earliest(const QDateTime& now)
{
    // The earlier of the two lower bounds make uses, so a caller can leave out older meetings
    // without changing the result.
    return std::min(weekStart(now), now.addSecs(-kOwedWindowSeconds));
}

WeekSummary WeekSummary::make(const std::vector<Meeting>& meetings, const Marks& marks, const QString& userName,
                              bool english, const QDateTime& now, const LanguageServices& language)
{
    WeekSummary summary;
    summary.start = weekStart(now);

    // The meetings are only read: their to-dos are taken one meeting at a
    // time, in the store's order, with no copy of the meetings.
    const auto appendItems = [&userName, english](std::vector<ActionItem>& out, const Meeting& meeting) {
        std::vector<ActionItem> items = ActionItem::extract(meeting, userName, english);
        out.insert(out.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    };

    std::vector<ActionItem> weekItems;
    for (const Meeting& meeting : meetings)
        if (within(meeting.startedAt, summary.start, now)) {
            ++summary.meetingCount;
            appendItems(weekItems, meeting);
        }

    const std::vector<ActionItem>& typed = marks.typed;

    for (const ActionItem& item : typed)
        if (within(item.meetingDate, summary.start, now))
            weekItems.push_back(item);
    for (ActionItem& item : weekItems) {
        if (!item.isMine)
            continue;
        // Read before the move below, which may empty the key it is looked up by.
        const ActionStatus status = marks.status(item);
        if (status == ActionStatus::dismissed)
            continue;
        // Done to-dos stay in `mine`, dismissed ones do not: of 5 with 1 dismissed and 2 done,
        // `mine` holds 4 and mineDone is 2.
        if (status == ActionStatus::done)
            ++summary.mineDone;
        summary.mine.push_back(std::move(item));
    }

    const QDateTime cutOff = now.addSecs(-kOwedWindowSeconds);
    std::vector<ActionItem> recent;
    // Extracted anew: weekItems covers only the week, and the user's items have been moved out of
    // it.
    for (const Meeting& meeting : meetings)
        if (meeting.startedAt >= cutOff)
            appendItems(recent, meeting);
    for (const ActionItem& item : typed)
        if (item.meetingDate >= cutOff)
            recent.push_back(item);

    std::vector<ActionItem> candidates;
    for (ActionItem& item : recent)
        if (!item.isMine && item.owner && marks.status(item) == ActionStatus::open)
            candidates.push_back(std::move(item));
    // Sorted before the grouping, which receives them newest first. Stable, so on equal dates
    // to-dos from meetings stay ahead of typed ones.
    std::ranges::stable_sort(candidates, [](const ActionItem& a, const ActionItem& b) {
        return a.meetingDate > b.meetingDate;
    });
    for (TaskGrouping::Group& group : TaskGrouping::groups(candidates, marks.notSame, marks.sameAs, language))
        summary.owed.push_back(std::move(group.head));
    return summary;
}

std::vector<WeekSummary::Person> WeekSummary::owedByPerson() const
{
    std::vector<Person> people;
    // keys[i] is the lowercased name of people[i]; both grow together, so a position in one serves
    // the other. "Marta (ventas)", "Luis", "marta" give two keys, and Marta gets two items.
    std::vector<QString> keys;
    for (const ActionItem& item : owed) {
        const QString name = personName(item.owner.value_or(QString()));
        const QString key = name.toLower();
        auto found = std::ranges::find(keys, key);
        if (found == keys.end()) {
            keys.push_back(key);
            people.push_back({name, {}});
            // The push_back may have reallocated `keys`, which invalidates the old iterator.
            found = keys.end() - 1;
        }
        people[std::size_t(found - keys.begin())].items.push_back(item);
    }
    return people;
}

} // namespace kavu
