#include "ui/tasks/TasksViewModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "records/TaskStore.h"
#include "ui/library/LibraryDates.h"

namespace kavu {

namespace {

const QString kOnlyMineKey = QStringLiteral("tasksOnlyMine");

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
    return {};
}

} // namespace

TasksViewModel::TasksViewModel(QObject* parent)
    : QObject(parent), m_entries(new TaskEntries([this](int row) { return rowValues(row); }, this))
{
}

void TasksViewModel::connectModel(AppModel& model)
{
    // Every store's change arrives as the model's `changed`.
    connect(&model, &AppModel::changed, this, &TasksViewModel::recompute);
    connect(&model, &AppModel::userNameChanged, this, &TasksViewModel::recompute);
}

void TasksViewModel::start(const QString& kind, const QString& key)
{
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
        m_filter.onlyMine = m_model->settings().boolValue(kOnlyMineKey, true);
    }
    recompute();
}

void TasksViewModel::setOnlyMine(bool value)
{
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
    return row >= 0 && size_t(row) < m_rows.size() ? &m_rows[size_t(row)] : nullptr;
}

void TasksViewModel::toggle(int row)
{
    const TaskListing::Row* found = rowAt(row);
    if (!found || !m_model)
        return;
    const ActionStatus next = found->status == ActionStatus::open ? ActionStatus::done : ActionStatus::open;
    // One event and one write per key, each as its own marking.
    for (const QString& key : found->keys())
        m_model->tasks().set(next, key);
}

void TasksViewModel::mark(int row, const QString& status)
{
    const TaskListing::Row* found = rowAt(row);
    const std::optional<ActionStatus> next = actionStatusFromText(status);
    if (!found || !next || !m_model)
        return;
    const std::vector<QString> keys = *next == ActionStatus::open ? std::vector<QString>{found->item.key} : found->keys();
    for (const QString& key : keys)
        m_model->tasks().set(*next, key);
}

void TasksViewModel::toggleExpanded(int row)
{
    const TaskListing::Row* found = rowAt(row);
    if (!found)
        return;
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
    m_model->tasks().markNotSame(found->item.key, found->similarTo->key);
}

void TasksViewModel::deleteTask(int row)
{
    const TaskListing::Row* found = rowAt(row);
    if (!found || !found->item.addedID || !m_model)
        return;
    const ActionItem item = found->item;
    m_model->deleteAddedTask(item);
}

bool TasksViewModel::addTask(const QString& text)
{
    return m_model && m_model->addTask(text, std::nullopt);
}

// Texts here go through kavu::tr: a member's plain tr() would be QObject's,
// looked up under the class name where the tables hold none.
QVariantMap TasksViewModel::rowMap(const TaskListing::Row& row, int index) const
{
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
        const auto meeting = std::ranges::find(meetings, item.meetingID, &Meeting::id);
        if (meeting != meetings.end())
            if (const std::optional<TaskContext> found = meeting->context(item.text))
                context = found->context;
    }
    map.insert(QStringLiteral("context"), context);

    const bool ownerHidden = m_filter.onlyMine && !m_model->userName().isEmpty();
    map.insert(QStringLiteral("showOwner"), !ownerHidden);
    map.insert(QStringLiteral("owner"), ownerHidden ? QString() : item.owner.value_or(kavu::tr("Sin responsable")));
    // The meeting link is the meeting's own title and date, never translated.
    map.insert(QStringLiteral("source"), item.meetingID.isEmpty() ? kavu::tr("Agregada por ti · %1").arg(date)
                                                                  : item.meetingTitle + QStringLiteral(" · ") + date);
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
    std::optional<QVariantMap>& values = m_rowValues[size_t(row)];
    if (!values)
        values = rowMap(m_rows[size_t(row)], row);
    return *values;
}

QVariantList TasksViewModel::rowsOf(int first, int count) const
{
    QVariantList list;
    for (int i = first; i < first + count; ++i)
        list << rowValues(i);
    return list;
}

QVariantMap TasksViewModel::page() const
{
    QVariantMap page = m_header;
    page.insert(QStringLiteral("earlierRows"), rowsOf(m_earlier.first, m_earlier.count));
    page.insert(QStringLiteral("thisWeekRows"), rowsOf(m_current.first, m_current.count));
    QVariantList review;
    for (const WeekBlock& week : m_review)
        review << QVariantMap{{QStringLiteral("start"), week.start},
                              {QStringLiteral("title"), week.title},
                              {QStringLiteral("tally"), week.tally},
                              {QStringLiteral("rows"), rowsOf(week.rows.first, week.rows.count)}};
    page.insert(QStringLiteral("review"), review);
    return page;
}

namespace {

// A row's line keeps its key while the row stays what it is.
QString rowKey(const QString& section, const TaskListing::Row& row)
{
    return section + QString::number(int(row.kind)) + u':' + row.item.id();
}

} // namespace

void TasksViewModel::recompute()
{
    if (!m_model)
        return;
    ++m_recomputes;
    const AppModel& model = *m_model;
    const TaskStore& tasks = model.tasks();
    const QDateTime now = model.clock().now();
    const QLocale locale = AppLanguage::locale();
    const QString userName = model.userName();

    m_series = TaskListing::series(model, m_filter);
    m_items = TaskListing::items(model, m_filter);
    m_weeks = TaskListing::split(m_items, now, tasks);
    m_visible = TaskListing::visible(m_weeks.thisWeek, tasks, m_showClosed);
    m_rows.clear();
    m_review.clear();

    QVariantMap page;
    const bool filtered = m_series || (m_filter.project && !m_filter.project->isEmpty());
    page.insert(QStringLiteral("showCardAndField"), !filtered);
    page.insert(QStringLiteral("empty"), m_items.empty());
    page.insert(QStringLiteral("nameHint"), userName.isEmpty());
    page.insert(QStringLiteral("onlyMineEnabled"), !userName.isEmpty());

    QVariantMap back;
    if (m_series && m_kind == QStringLiteral("seriesTasks")) {
        back = {{QStringLiteral("title"), m_series->title}, {QStringLiteral("target"), QStringLiteral("series")},
                {QStringLiteral("key"), m_series->key}};
    } else if (m_fromProject && m_filter.project == m_fromProject && m_kind == QStringLiteral("projectTasks")) {
        back = {{QStringLiteral("title"), model.projects().name(*m_fromProject)},
                {QStringLiteral("target"), QStringLiteral("project")}, {QStringLiteral("key"), *m_fromProject}};
    }
    page.insert(QStringLiteral("backLink"), back);

    page.insert(QStringLiteral("seriesButton"), m_series ? kavu::tr("Solo %1").arg(m_series->title) : QString());
    QVariantList choices;
    const QStringList projectKeys = model.projects().allKeys();
    if (!m_series && !projectKeys.isEmpty()) {
        choices << QVariantMap{{QStringLiteral("key"), QString()}, {QStringLiteral("name"), kavu::tr("Todos los proyectos")}};
        for (const QString& key : projectKeys)
            choices << QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("name"), model.projects().name(key)}};
    }
    page.insert(QStringLiteral("projectChoices"), choices);

    std::vector<TaskEntries::Entry> entries;
    const auto addRows = [&](const QString& section, std::vector<TaskListing::Row> rows, bool shown) {
        const Slice slice{int(m_rows.size()), int(rows.size())};
        for (TaskListing::Row& row : rows) {
            if (shown)
                entries.push_back({rowKey(section, row), QStringLiteral("task"), {}, int(m_rows.size())});
            m_rows.push_back(std::move(row));
        }
        return slice;
    };

    std::vector<TaskListing::Row> earlier = TaskListing::groupedRows(m_weeks.earlierOpen, tasks, m_expanded);
    if (!earlier.empty())
        entries.push_back({QStringLiteral("earlier"), QStringLiteral("earlier"), {}, -1});
    m_earlier = addRows(QStringLiteral("e"), std::move(earlier), true);

    const bool showThisWeek = !m_weeks.thisWeek.empty();
    page.insert(QStringLiteral("showThisWeek"), showThisWeek);
    const QString range = TaskListing::weekRange(m_weeks.current, locale);
    page.insert(QStringLiteral("weekRange"), range);
    page.insert(QStringLiteral("thisWeekTitle"), kavu::tr("Esta semana · %1").arg(range));
    page.insert(QStringLiteral("thisWeekTally"), TaskListing::tally(m_weeks.thisWeek, tasks));
    page.insert(QStringLiteral("allDone"), m_visible.empty());
    if (showThisWeek)
        entries.push_back({QStringLiteral("thisWeek"), QStringLiteral("thisWeek"),
                           {{QStringLiteral("title"), page.value(QStringLiteral("thisWeekTitle"))},
                            {QStringLiteral("tally"), page.value(QStringLiteral("thisWeekTally"))},
                            {QStringLiteral("allDone"), m_visible.empty()}},
                           -1});
    m_current = addRows(QStringLiteral("c"), TaskListing::groupedRows(m_visible, tasks, m_expanded), showThisWeek);

    if (!m_weeks.review.empty())
        entries.push_back({QStringLiteral("review"), QStringLiteral("review"), {}, -1});
    for (const TaskListing::ReviewWeek& week : m_weeks.review) {
        WeekBlock block;
        block.start = week.start;
        block.key = QString::number(week.start.toMSecsSinceEpoch());
        block.title = kavu::tr("Semana del %1").arg(TaskListing::weekRange(week.start, locale));
        block.tally = TaskListing::tally(week.items, tasks);
        const bool open = m_openWeeks.contains(block.key);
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
        block.rows = addRows(QStringLiteral("r") + block.key, std::move(rows), open);
        m_review.push_back(std::move(block));
    }
    // No row's values are made here: the view asks for those it shows.
    m_rowValues.assign(m_rows.size(), std::nullopt);
    m_header = std::move(page);
    m_entries->replace(std::move(entries));
    emit pageChanged();
}

} // namespace kavu
