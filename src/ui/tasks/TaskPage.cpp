/*
 * Builds the whole to-do page from one copied input: the header's values, the rows, and the lines
 * the list model shows. derive() runs the listing steps in order, then adds the earlier, current
 * and review sections, so the order in which it appends is the order on screen. Rows of all
 * sections share one vector, and slices and line entries refer to it by index. Between steps it
 * checks whether a newer generation was asked for and, if so, drops the work.
 */
#include "ui/tasks/TaskPage.h"

#include "foundation/AppLanguage.h"

#include <QElapsedTimer>

#include <cstdio>

namespace kavu::TaskPage {

namespace {

// A row's line keeps its key while the row stays what it is.
QString rowKey(const QString& section, const TaskListing::Row& row)
{
    // The section keeps apart a to-do that appears twice, as an earlier one and in its review
    // week. The kind makes a to-do that gets closed a new line instead of a kept one: an open head
    // with id x in the earlier section is "e0:x", and a closed row in the current week is "c2:x".
    return section + QString::number(int(row.kind)) + u':' + row.item.id();
}

} // namespace

// An unset variable reads as 0, so tracing stays off unless it is exactly 1.
Trace::Trace() : m_on(qEnvironmentVariableIntValue("KAVU_TASKS_TRACE") == 1)
{
    m_timer.start();
}

void Trace::step(const char* name)
{
    if (!m_on)
        return;
    std::fprintf(stderr, "tasks page: %-18s %7.1f ms\n", name, double(m_timer.nsecsElapsed()) / 1e6);
    // Restarted after printing, so each figure covers only the time since the previous step.
    m_timer.restart();
}

QVariantMap header(const Input& input)
{
    // A series title or a non-empty project key counts as a filter, and either one hides the card
    // and the field.
    const bool filtered = input.seriesTitle || (input.filter.project && !input.filter.project->isEmpty());
    return {
        {QStringLiteral("showCardAndField"), !filtered},
        {QStringLiteral("nameHint"), input.userName.isEmpty()},
        {QStringLiteral("onlyMineEnabled"), !input.userName.isEmpty()},
        {QStringLiteral("backLink"), input.backLink},
        {QStringLiteral("seriesButton"), input.seriesTitle ? kavu::tr("Solo %1").arg(*input.seriesTitle) : QString()},
        {QStringLiteral("projectChoices"), input.projectChoices},
        {QStringLiteral("empty"), false},
        {QStringLiteral("showThisWeek"), false},
        {QStringLiteral("weekRange"), QString()},
        {QStringLiteral("thisWeekTitle"), QString()},
        {QStringLiteral("thisWeekTally"), QString()},
        {QStringLiteral("allDone"), false},
    };
}

std::optional<Result> derive(Input input, const std::atomic<quint64>* latest)
{
    // Any difference from the input's generation counts as superseded, and a null `latest` never
    // does. Relaxed order is enough because only the number itself matters: all other data is in
    // the input this call owns.
    const auto superseded = [&] { return latest && latest->load(std::memory_order_relaxed) != input.generation; };
    if (superseded())
        return std::nullopt;
    Trace trace;
    const TaskListing::Statuses& tasks = input.statuses;
    Result out;
    // Passed along so that the receiver can tell which input the result belongs to.
    out.generation = input.generation;
    out.items = TaskListing::items(input.sources);
    trace.step("to-dos");
    if (superseded())
        return std::nullopt;
    out.weeks = TaskListing::split(out.items, input.now, tasks);
    out.visible = TaskListing::visible(out.weeks.thisWeek, tasks, input.showClosed);
    trace.step("week split");

    QVariantMap& page = out.header;
    // Starts from the neutral header; the inserts below overwrite its placeholders under the same
    // names.
    page = header(input);
    page.insert(QStringLiteral("empty"), out.items.empty());

    std::vector<TaskEntries::Entry>& entries = out.entries;
    // Appends a section's rows and returns where they lie: 3 earlier rows give {0, 3}, and 2
    // current ones after them {3, 2}. Hidden rows are stored too, so slices stay complete; they
    // just get no line.
    const auto addRows = [&](const QString& section, std::vector<TaskListing::Row> rows, bool shown) {
        const Slice slice{int(out.rows.size()), int(rows.size())};
        for (TaskListing::Row& row : rows) {
            // The line is made before the row is moved, because the key reads the row and the
            // vector's size is still this row's index.
            if (shown)
                entries.push_back({rowKey(section, row), QStringLiteral("task"), {}, int(out.rows.size())});
            out.rows.push_back(std::move(row));
        }
        return slice;
    };

    std::vector<TaskListing::Row> earlier = TaskListing::groupedRows(out.weeks.earlierOpen, tasks, input.expanded);
    if (!earlier.empty())
        entries.push_back({QStringLiteral("earlier"), QStringLiteral("earlier"), {}, -1});
    out.earlier = addRows(QStringLiteral("e"), std::move(earlier), true);
    trace.step("earlier groups");
    if (superseded())
        return std::nullopt;

    const bool showThisWeek = !out.weeks.thisWeek.empty();
    page.insert(QStringLiteral("showThisWeek"), showThisWeek);
    const QString range = TaskListing::weekRange(out.weeks.current, input.locale);
    page.insert(QStringLiteral("weekRange"), range);
    page.insert(QStringLiteral("thisWeekTitle"), kavu::tr("Esta semana · %1").arg(range));
    page.insert(QStringLiteral("thisWeekTally"), TaskListing::tally(out.weeks.thisWeek, tasks));
    // Follows what is drawn, not the statuses: with showClosed on, a week of closed to-dos has
    // visible rows and this stays false.
    page.insert(QStringLiteral("allDone"), out.visible.empty());
    if (showThisWeek)
        entries.push_back({QStringLiteral("thisWeek"), QStringLiteral("thisWeek"),
                           {{QStringLiteral("title"), page.value(QStringLiteral("thisWeekTitle"))},
                            {QStringLiteral("tally"), page.value(QStringLiteral("thisWeekTally"))},
                            {QStringLiteral("allDone"), out.visible.empty()}},
                           -1});
    out.current = addRows(QStringLiteral("c"), TaskListing::groupedRows(out.visible, tasks, input.expanded), showThisWeek);
    trace.step("this week");

    if (!out.weeks.review.empty())
        entries.push_back({QStringLiteral("review"), QStringLiteral("review"), {}, -1});
    for (const TaskListing::ReviewWeek& week : out.weeks.review) {
        // Checked once per week, since a long history makes this loop the one that grows.
        if (superseded())
            return std::nullopt;
        WeekBlock block;
        block.start = week.start;
        // The week's start in milliseconds names the block, so openWeeks still matches it after a
        // new derivation.
        block.key = QString::number(week.start.toMSecsSinceEpoch());
        block.title = kavu::tr("Semana del %1").arg(TaskListing::weekRange(week.start, input.locale));
        block.tally = TaskListing::tally(week.items, tasks);
        // A folded week keeps its heading and tally; only its rows' lines are left out.
        const bool open = input.openWeeks.contains(block.key);
        entries.push_back({QStringLiteral("w") + block.key, QStringLiteral("week"),
                           {{QStringLiteral("key"), block.key},
                            {QStringLiteral("title"), block.title},
                            {QStringLiteral("tally"), block.tally},
                            {QStringLiteral("open"), open}},
                           -1});
        std::vector<TaskListing::Row> rows;
        rows.reserve(week.items.size());
        for (const ActionItem& item : week.items)
            rows.push_back(TaskListing::reviewRow(item, tasks));
        // The week's key is part of the section name, so lines of different weeks cannot share a
        // key.
        block.rows = addRows(QStringLiteral("r") + block.key, std::move(rows), open);
        out.review.push_back(std::move(block));
    }
    trace.step("review weeks");
    return out;
}

} // namespace kavu::TaskPage
