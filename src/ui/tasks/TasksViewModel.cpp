/*
 * Holds the state of the to-do page and turns it into a header map and a list of lines. A user's
 * choice or a published model change ends in `recompute`, which queues `launch`; that copies the
 * inputs on the main thread, and a worker derives the page from them. `take` then swaps the result
 * in and tells the view. The generation counter `m_latest` ties the steps together: a result is
 * taken only if its number is still the newest. Row indexes count into `m_rows` and hold until the
 * next result is taken.
 */
#include "ui/tasks/TasksViewModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "records/TaskStore.h"
#include "ui/library/LibraryDates.h"

#include <QFuture>
#include <QPromise>

#include <tuple>
#include <utility>

namespace kavu {

namespace {

// Shared by `start`, which reads it, and `setOnlyMine`, which writes it; a changed key would lose
// the stored choice.
const QString kOnlyMineKey = QStringLiteral("tasksOnlyMine");

// The text handed to QML as a status is the same one `mark` gets back and parses with
// `actionStatusFromText`, so it must not be translated.
QString statusName(ActionStatus status)
{
    return actionStatusText(status);
}

QString menuTitle(ActionStatus status)
{
    switch (status) {
    case ActionStatus::done: return tr("Marcar como hecha");
    case ActionStatus::dismissed: return tr("Ya no es necesaria");
    case ActionStatus::open: return tr("Reabrir");
    }
    // Reached only by a value outside the three enumerators; the title is then empty.
    return {};
}

} // namespace

TasksViewModel::TasksViewModel(QObject* parent)
    : QObject(parent), m_entries(new TaskEntries([this](int row) { return rowValues(row); }, this))
{
    // Every value the page reads is there before anything is known.
    m_header = TaskPage::header({});
    // Set after the header is built, so it overrides what an empty user name would give: the name
    // is not known to be missing yet.
    m_header.insert(QStringLiteral("nameHint"), false);
}

TasksViewModel::~TasksViewModel()
{
    // The large lists are moved out so that freeing them does not hold up the main thread.
    // `m_entries` is not among them: it is a child of this object and goes with it.
    releaseInBackground(std::make_tuple(std::move(m_series), std::move(m_nextSeries), std::move(m_items),
                                        std::move(m_weeks), std::move(m_visible), std::move(m_rows),
                                        std::move(m_review), std::move(m_rowValues)));
}

void TasksViewModel::connectModel(AppModel& model)
{
    // Every store's change arrives as the model's `changed`.
    connect(&model, &AppModel::changed, this, &TasksViewModel::recompute);
    connect(&model, &AppModel::userNameChanged, this, &TasksViewModel::recompute);
}

void TasksViewModel::start(const QString& kind, const QString& key)
{
    // Everything the user may have opened or filtered is reset first, so nothing carries over when
    // `start` is called again.
    m_kind = kind;
    m_key = key;
    m_filter = {};
    m_fromProject.reset();
    m_showClosed = false;
    m_expanded.clear();
    m_openWeeks.clear();
    if (kind == QStringLiteral("seriesTasks")) {
        m_filter.seriesKey = key;
    } else if (kind == QStringLiteral("projectTasks")) {
        m_filter.project = key;
        m_fromProject = key;
    } else if (m_model) {
        // Only the general list reads the stored choice, true when none is stored; series and
        // project lists keep the filter's own default.
        m_filter.onlyMine = m_model->settings().boolValue(kOnlyMineKey, true);
    }
    recompute();
}

void TasksViewModel::setOnlyMine(bool value)
{
    // Stored before the comparison, so the choice is kept even when the filter already has that
    // value and nothing is derived.
    if (m_model)
        m_model->settings().setBool(kOnlyMineKey, value);
    if (m_filter.onlyMine == value)
        return;
    m_filter.onlyMine = value;
    recompute();
}

void TasksViewModel::setShowClosed(bool value)
{
    if (m_showClosed == value)
        return;
    m_showClosed = value;
    recompute();
}

void TasksViewModel::setProjectValue(const QString& key)
{
    std::optional<QString> project = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    if (m_filter.project == project)
        return;
    m_filter.project = std::move(project);
    recompute();
}

void TasksViewModel::clearSeries()
{
    if (!m_filter.seriesKey)
        return;
    m_filter.seriesKey.reset();
    recompute();
}

void TasksViewModel::toggleWeek(const QString& key)
{
    if (m_openWeeks.contains(key))
        m_openWeeks.remove(key);
    else
        m_openWeeks.insert(key);
    recompute();
}

const TaskListing::Row* TasksViewModel::rowAt(int row) const
{
    // The negative case is tested before the cast to an unsigned size. The pointer leads into
    // `m_rows` and is good until `take` replaces that list.
    return row >= 0 && size_t(row) < m_rows.size() ? &m_rows[size_t(row)] : nullptr;
}

void TasksViewModel::toggle(int row)
{
    const TaskListing::Row* found = rowAt(row);
    if (!found || !m_model)
        return;
    // A dismissed row goes back to open, just as a done one does.
    const ActionStatus next = found->status == ActionStatus::open ? ActionStatus::done : ActionStatus::open;
    // One event per key, each as its own marking, and one write for all.
    const std::vector<QString> keys = found->keys();
    showStatus(row, next);
    m_model->tasks().setEach(next, keys);
}

void TasksViewModel::mark(int row, const QString& status)
{
    const TaskListing::Row* found = rowAt(row);
    const std::optional<ActionStatus> next = actionStatusFromText(status);
    if (!found || !next || !m_model)
        return;
    // Closing marks the row's own to-do and those grouped with it. Reopening from the menu takes
    // just the row's own key, whereas `toggle` reopens the whole group: with keys A and B on a
    // closed row, `mark` reopens A, `toggle` both.
    const std::vector<QString> keys = *next == ActionStatus::open ? std::vector<QString>{found->item.key} : found->keys();
    showStatus(row, *next);
    m_model->tasks().setEach(*next, keys);
}

void TasksViewModel::toggleExpanded(int row)
{
    const TaskListing::Row* found = rowAt(row);
    if (!found)
        return;
    // Kept by the item's id rather than the row index, since indexes shift with each derivation
    // while the open group has to stay open.
    const QString id = found->item.id();
    if (m_expanded.contains(id))
        m_expanded.remove(id);
    else
        m_expanded.insert(id);
    recompute();
}

void TasksViewModel::markNotSame(int row)
{
    const TaskListing::Row* found = rowAt(row);
    if (!found || !found->similarTo || !m_model)
        return;
    // The row is left as it is here; it changes once the store's change has been derived.
    m_model->tasks().markNotSame(found->item.key, found->similarTo->key);
}

void TasksViewModel::deleteTask(int row)
{
    const TaskListing::Row* found = rowAt(row);
    // Only to-dos with an `addedID` can be deleted, the same condition that sets "canDelete" in
    // `rowMap`.
    if (!found || !found->item.addedID || !m_model)
        return;
    const ActionItem item = found->item;
    m_model->deleteAddedTask(item);
}

bool TasksViewModel::addTask(const QString& text)
{
    // Without a model the text is refused, and the caller sees the same false as for a refusal by
    // the model.
    return m_model && m_model->addTask(text, std::nullopt);
}

// Texts here go through kavu::tr: a member's plain tr() would be QObject's,
// looked up under the class name where the tables hold none.
QVariantMap TasksViewModel::rowMap(const TaskListing::Row& row, int index) const
{
    // Uses `m_model` unchecked; `rowValues`, which calls this, has already returned for a missing
    // model.
    const ActionItem& item = row.item;
    const bool closed = row.status != ActionStatus::open;
    const QLocale locale = AppLanguage::locale();
    const QString date = LibraryDates::format(item.meetingDate, locale, QStringLiteral("EEEdMMM"));
    QVariantMap map{
        {QStringLiteral("index"), index},
        {QStringLiteral("kind"), row.kind == TaskListing::Row::Kind::head ? QStringLiteral("head")
                                 : row.kind == TaskListing::Row::Kind::other ? QStringLiteral("other")
                                 : row.kind == TaskListing::Row::Kind::closed ? QStringLiteral("closed")
                                                                              : QStringLiteral("review")},
        {QStringLiteral("id"), item.id()},
        {QStringLiteral("key"), item.key},
        {QStringLiteral("text"), item.text},
        {QStringLiteral("status"), statusName(row.status)},
        {QStringLiteral("closed"), closed},
        {QStringLiteral("inset"), row.inset},
        {QStringLiteral("checkTip"), closed ? kavu::tr("Reabrir") : kavu::tr("Marcar como hecha")},
        {QStringLiteral("meetingID"), item.meetingID},
        {QStringLiteral("canDelete"), item.addedID.has_value()},
        {QStringLiteral("notSame"), row.similarTo.has_value()},
    };
    QStringList marks;
    for (const QString& key : row.keys())
        marks << key;
    map.insert(QStringLiteral("marks"), marks);

    QString context;
    if (!item.meetingID.isEmpty()) {
        // Read in place: a copy of the meeting would carry its whole transcript.
        const std::vector<Meeting>& meetings = m_model->store().meetings();
        // A linear search through the meetings, affordable because a row's map is made once and
        // then kept. If the meeting is gone or has no context for this text, the context stays
        // empty.
        const auto meeting = std::ranges::find(meetings, item.meetingID, &Meeting::id);
        if (meeting != meetings.end())
            if (const std::optional<TaskContext> found = meeting->context(item.text))
                context = found->context;
    }
    map.insert(QStringLiteral("context"), context);

    // With "only mine" on and a name set, an owner on each row would repeat the user. Without a
    // name the owners stay visible.
    const bool ownerHidden = m_filter.onlyMine && !m_model->userName().isEmpty();
    map.insert(QStringLiteral("showOwner"), !ownerHidden);
    map.insert(QStringLiteral("owner"), ownerHidden ? QString() : item.owner.value_or(kavu::tr("Sin responsable")));
    // The meeting link is the meeting's own title and date, never translated.
    map.insert(QStringLiteral("source"), item.meetingID.isEmpty() ? kavu::tr("Agregada por ti · %1").arg(date)
                                                                  : item.meetingTitle + QStringLiteral(" · ") + date);
    // Counts the others in the group, not the row itself: none gives an empty text, one "+1
    // parecida", three "+3 parecidas".
    const size_t similar = row.alsoMarks.size();
    map.insert(QStringLiteral("count"), similar == 0 ? QString()
                                        : similar == 1 ? kavu::tr("+1 parecida")
                                                       : kavu::tr("+%1 parecidas").arg(similar));

    QVariantList menu;
    for (ActionStatus status : TaskListing::menuStatuses(row.status))
        menu << QVariantMap{{QStringLiteral("status"), statusName(status)}, {QStringLiteral("title"), menuTitle(status)}};
    map.insert(QStringLiteral("menu"), menu);
    return map;
}

QVariantMap TasksViewModel::rowValues(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size() || !m_model)
        return {};
    // `m_rowValues` has one slot per row because `take` sizes it along with `m_rows`. An empty
    // slot is filled here on first request, which is why the member is mutable; `showStatus`
    // empties it again.
    std::optional<QVariantMap>& values = m_rowValues[size_t(row)];
    if (!values)
        values = rowMap(m_rows[size_t(row)], row);
    return *values;
}

QVariantList TasksViewModel::rowsOf(int first, int count) const
{
    QVariantList list;
    // The range is half open: first 4 and count 3 give rows 4, 5 and 6. An index outside the list
    // adds an empty map.
    for (int i = first; i < first + count; ++i)
        list << rowValues(i);
    return list;
}

QVariantMap TasksViewModel::page() const
{
    // Builds the values of all rows in the sections and review weeks, closed weeks' included if
    // they have a slice, so it gives up the saving that the list model's on-demand rows bring.
    QVariantMap page = m_header;
    page.insert(QStringLiteral("earlierRows"), rowsOf(m_earlier.first, m_earlier.count));
    page.insert(QStringLiteral("thisWeekRows"), rowsOf(m_current.first, m_current.count));
    QVariantList review;
    for (const TaskPage::WeekBlock& week : m_review)
        review << QVariantMap{{QStringLiteral("start"), week.start},
                              {QStringLiteral("title"), week.title},
                              {QStringLiteral("tally"), week.tally},
                              {QStringLiteral("rows"), rowsOf(week.rows.first, week.rows.count)}};
    page.insert(QStringLiteral("review"), review);
    return page;
}

void TasksViewModel::recompute()
{
    // While a launch is queued, further requests add nothing: it reads the state when it runs, so
    // it sees their changes too. Three filter changes in one turn make one derivation.
    if (!m_model || m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &TasksViewModel::launch, Qt::QueuedConnection);
}

bool TasksViewModel::deriving() const
{
    // The numbers differ from the moment `launch` raises the newest one until `take` records it as
    // shown; `m_scheduled` covers the time before that. Both start at 0, so a new object is not
    // deriving.
    return m_scheduled || m_shown != m_latest->load();
}

TaskPage::Input TasksViewModel::snapshot()
{
    const AppModel& model = *m_model;
    TaskPage::Input input;
    // Held apart from `m_series` so that the series on show keeps matching the rows on show until
    // the result is taken. A later snapshot overwrites it, which fits because only the newest
    // result is taken.
    m_nextSeries = TaskListing::series(model, m_filter);
    input.sources = TaskListing::sources(model, m_filter, m_nextSeries);
    input.statuses = TaskListing::Statuses(model.tasks());
    input.now = model.clock().now();
    input.locale = AppLanguage::locale();
    input.userName = model.userName();
    input.filter = m_filter;
    input.showClosed = m_showClosed;
    input.expanded = m_expanded;
    input.openWeeks = m_openWeeks;
    if (m_nextSeries)
        input.seriesTitle = m_nextSeries->title;
    if (m_nextSeries && m_kind == QStringLiteral("seriesTasks")) {
        input.backLink = {{QStringLiteral("title"), m_nextSeries->title}, {QStringLiteral("target"), QStringLiteral("series")},
                          {QStringLiteral("key"), m_nextSeries->key}};
    } else if (m_fromProject && m_filter.project == m_fromProject && m_kind == QStringLiteral("projectTasks")) {
        input.backLink = {{QStringLiteral("title"), model.projects().name(*m_fromProject)},
                          {QStringLiteral("target"), QStringLiteral("project")}, {QStringLiteral("key"), *m_fromProject}};
    }
    const QStringList projectKeys = model.projects().allKeys();
    // No project choices within a series or when there are no projects. The first entry, with the
    // empty key, clears the filter.
    if (!m_nextSeries && !projectKeys.isEmpty()) {
        input.projectChoices << QVariantMap{{QStringLiteral("key"), QString()},
                                            {QStringLiteral("name"), kavu::tr("Todos los proyectos")}};
        for (const QString& key : projectKeys)
            input.projectChoices << QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("name"), model.projects().name(key)}};
    }
    return input;
}

void TasksViewModel::launch()
{
    // Cleared before the state is read, so a change arriving after this point can queue another
    // launch.
    m_scheduled = false;
    if (!m_model)
        return;
    ++m_recomputes;
    TaskPage::Trace trace;
    TaskPage::Input input = snapshot();
    trace.step("snapshot (main)");
    // Until the first derivation arrives the header shows what needs none.
    if (m_shown == 0) {
        m_header = TaskPage::header(input);
        emit pageChanged();
    }
    // `fetch_add` gives the value before the addition, hence the + 1: the first derivation is 1.
    // Raising the counter also makes older results, finished or still running, out of date.
    input.generation = m_latest->fetch_add(1) + 1;
    using Result = std::shared_ptr<TaskPage::Result>;
    auto promise = std::make_shared<QPromise<Result>>();
    // The continuation goes with this object; the worker reads only its copy.
    promise->future().then(this, [this](const Result& result) {
        // Checked again on the main thread, since a worker can finish just before a newer launch:
        // result 4 is dropped if the counter now reads 5. An empty pointer comes from a derivation
        // that gave up.
        if (result && result->generation == m_latest->load())
            take(std::move(*result));
    });
    // The counter and the gate are captured by value, so the worker can go on using them after
    // this object is gone. The lambda is mutable because it moves its input on.
    startInBackground([promise, input = std::move(input), latest = m_latest, gate = m_gate]() mutable {
        promise->start();
        if (gate)
            gate(input.generation);
        std::optional<TaskPage::Result> result = TaskPage::derive(std::move(input), latest.get());
        promise->addResult(result ? std::make_shared<TaskPage::Result>(std::move(*result)) : Result());
        promise->finish();
    });
}

void TasksViewModel::take(TaskPage::Result result)
{
    TaskPage::Trace trace;
    // The state shown until now is freed on a worker.
    releaseInBackground(std::make_tuple(std::exchange(m_series, std::move(m_nextSeries)),
                                        std::exchange(m_items, std::move(result.items)),
                                        std::exchange(m_weeks, std::move(result.weeks)),
                                        std::exchange(m_visible, std::move(result.visible)),
                                        std::exchange(m_rows, std::move(result.rows)),
                                        std::exchange(m_review, std::move(result.review))));
    // Moving from an optional leaves it holding a value, so it has to be emptied explicitly.
    m_nextSeries.reset();
    m_earlier = result.earlier;
    m_current = result.current;
    // No row's values are made here: the view asks for those it shows.
    m_rowValues.assign(m_rows.size(), std::nullopt);
    m_header = std::move(result.header);
    m_shown = result.generation;
    // Comes after the rows, their value slots and the generation are in place: the list model
    // reads rows through `rowValues`, and listeners to the signals below may ask for the new
    // state.
    m_entries->replace(std::move(result.entries));
    emit pageChanged();
    emit derived();
    trace.step("taken (main)");
}

void TasksViewModel::showStatus(int row, ActionStatus status)
{
    // The index must be valid; `toggle` and `mark` have checked it with `rowAt`. Just the status
    // changes here: the row's section and the header's figures wait for the derivation.
    TaskListing::Row& shown = m_rows[size_t(row)];
    if (shown.status == status)
        return;
    shown.status = status;
    // The kept values go first, or the refreshed lines would read the old status again.
    m_rowValues[size_t(row)].reset();
    const std::vector<TaskEntries::Entry>& lines = m_entries->entries();
    for (size_t line = 0; line < lines.size(); ++line)
        if (lines[line].row == row)
            m_entries->refresh(int(line));
}

} // namespace kavu
