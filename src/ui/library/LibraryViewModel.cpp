/*
 * Drives the library window: it keeps the selection, derives from it which detail view to show,
 * and builds the sidebar rows from the model's meetings, projects, series and to-dos. Model
 * changes go through a zero-interval timer into refresh(), which recomputes the route, rebuilds
 * the rows and starts the open to-do count on a worker. Rows are kept in three parts, so a
 * selection change can join them again without a rebuild. Searches carry a generation number that
 * discards late answers. Imports run as a coroutine, one file after another, and select what they
 * bring in.
 */
#include "ui/library/LibraryViewModel.h"

#include "records/MeetingSeriesView.h"
#include "ui/library/FolderReveal.h"
#include "ui/library/LibraryDates.h"
#include "ui/library/MeetingHeaderRules.h"
#include "ui/library/StepClock.h"

#include "audio/AudioImport.h"
#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "foundation/TelemetrySink.h"
#include "insights/MeetingSearch.h"
#include "insights/MeetingSearchTask.h"
#include "records/TaskItems.h"
#include "model/AppModel.h"
#include "model/MeetingBrief.h"
#include "records/ActionItem.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "records/TaskStore.h"
#include "shell/LibraryWindow.h"
#include "summaries/MinutesFormatter.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QStandardPaths>

namespace kavu {

namespace {

// Set on the QML engine once it made a meeting page, in any window: later
// ones are quick.
constexpr char kMeetingPageMade[] = "kavuMeetingPageMade";
// How long after the window appeared a meeting page is made ahead: the
// start's first frames and derivations are in by then, and a click seldom
// comes sooner.
constexpr int kPageAheadDelayMs = 1000;

// A selection is one text: a fixed word, a prefix followed by a key, or a bare meeting ID. route()
// and meetingsChanged() both tell these forms apart, so a new form must be added to both, or the
// selection falls back to the newest meeting at the next change.
const QString kTasks = QStringLiteral("pendientes");
const QString kSeriesTasks = QStringLiteral("pendientes:");
const QString kProjectTasks = QStringLiteral("pendientes-proyecto:");
const QString kAsk = QStringLiteral("preguntar");
const QString kBrief = QStringLiteral("brief:");
const QString kSeries = QStringLiteral("series:");
const QString kProject = QStringLiteral("project:");
// Names of the sidebar sections, used for expanding and for showing more groups. They are not
// selections: those use the prefixes above, which end in a colon.
const QString kProjectsSection = QStringLiteral("projects");
const QString kSeriesSection = QStringLiteral("series");

// Builds one row as a map for QML. The keys are plain Latin-1 names, and a key given twice keeps
// its last value.
QVariantMap entry(std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    QVariantMap map;
    for (const auto& [key, value] : fields)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

// Any name other than the projects section maps to the series setting.
QString sectionKey(const QString& section)
{
    return section == kProjectsSection ? QStringLiteral("sidebarProjectsExpanded")
                                       : QStringLiteral("sidebarSeriesExpanded");
}

struct Badge {
    QString text;
    QString symbol;
    QString colour;
};

// A finished meeting has no badge: its case leaves the switch and yields nullopt, and meetingRow()
// then adds no badge fields.
std::optional<Badge> badge(MeetingStatus status)
{
    switch (status) {
    case MeetingStatus::recording:
        return Badge{kavu::tr("Grabando"), QStringLiteral("record.circle"), QStringLiteral("red")};
    case MeetingStatus::transcribing:
        return Badge{kavu::tr("Transcribiendo"), QStringLiteral("text.bubble"), QStringLiteral("blue")};
    case MeetingStatus::summarizing:
        return Badge{kavu::tr("Resumiendo"), QStringLiteral("sparkles"), QStringLiteral("purple")};
    case MeetingStatus::failed:
        return Badge{kavu::tr("Error"), QStringLiteral("exclamationmark.triangle"), QStringLiteral("orange")};
    case MeetingStatus::done:
        break;
    }
    return std::nullopt;
}

} // namespace

// Sets up the timers without starting them. The zero-interval ones fire when control returns to
// the event loop, which turns a burst of requests into one run.
LibraryViewModel::LibraryViewModel(QObject* parent)
    : QObject(parent)
{
    m_searchPause.setSingleShot(true);
    m_searchPause.setInterval(kSearchPauseMs);
    // The query and generation are read when the pause ends, so the search runs with the latest
    // text that search() stored.
    connect(&m_searchPause, &QTimer::timeout, this, [this] { runSearch(m_pendingQuery, m_searchGeneration); });
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &LibraryViewModel::refresh);
    // Durations of unfinished meetings grow and "today" moves on.
    m_tick.setInterval(30'000);
    connect(&m_tick, &QTimer::timeout, this, &LibraryViewModel::scheduleRefresh);
    // Changes come in bursts (a save, then its to-dos): one update for them.
    m_searchIndexUpdate.setSingleShot(true);
    m_searchIndexUpdate.setInterval(0);
    connect(&m_searchIndexUpdate, &QTimer::timeout, this, &LibraryViewModel::updateSearchIndex);
    m_pageAheadDelay.setSingleShot(true);
    m_pageAheadDelay.setInterval(kPageAheadDelayMs);
    // Until this flag is set, updateMeetingPageAhead() asks for no page. appear() starts the
    // delay.
    connect(&m_pageAheadDelay, &QTimer::timeout, this, [this] {
        m_pageAheadDue = true;
        updateMeetingPageAhead();
    });
}

LibraryViewModel::~LibraryViewModel() = default;

// Swaps the model: the old one's signals are cut, the actions are rebuilt for the new one, and the
// rows are refreshed. A null model leaves the actions empty and ends in an empty sidebar.
void LibraryViewModel::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_actions = {};
    if (model) {
        // The actions hold a guarded pointer, so one called after the model is destroyed does
        // nothing.
        QPointer<AppModel> guarded(model);
        m_actions.startRecording = [guarded] {
            if (!guarded)
                return;
            // The model comes in as a parameter and not as a capture: parameters live in the
            // coroutine's frame, while captures would die with this temporary lambda at the first
            // suspension.
            [](AppModel& model) -> QCoro::Task<void> {
                co_await model.startRecording(kavu::tr("Grabación manual"), false);
            }(*guarded);
        };
        m_actions.stopRecording = [guarded] {
            if (guarded)
                guarded->stopRecording();
        };
        m_actions.reprocess = [guarded](const QString& id) {
            if (guarded)
                guarded->reprocess(id);
        };
        m_actions.deleteMeeting = [guarded](const QString& id) {
            if (guarded)
                guarded->deleteMeeting(id);
        };
        m_actions.reveal = [](const QString& folder) { FolderReveal::reveal(folder); };
        // Taken before the signals are connected, so the first change is compared with the meeting
        // that is newest now.
        m_lastFirstID = firstMeetingID();
        connect(&model->store(), &MeetingStore::meetingsChanged, this, &LibraryViewModel::meetingsChanged);
        connect(model, &AppModel::changed, this, &LibraryViewModel::scheduleRefresh);
        connect(&model->tasks(), &TaskStore::changed, this, &LibraryViewModel::scheduleRefresh);
        // These signals carry nothing that is needed here; they just ask for a refresh, and
        // several in a row end in one.
        for (auto signal : {&AppModel::userNameChanged, &AppModel::autoRecordChanged, &AppModel::recordingIDChanged,
                            &AppModel::languageChanged, &AppModel::upcomingBriefChanged})
            connect(model, signal, this, &LibraryViewModel::scheduleRefresh);
        m_tick.start();
        // What the documents are made of: the meetings, their to-dos' states
        // (part of the minutes) and the language of default speaker labels.
        connect(&model->store(), &MeetingStore::meetingsChanged, this, &LibraryViewModel::searchIndexStale);
        connect(&model->tasks(), &TaskStore::changed, this, &LibraryViewModel::searchIndexStale);
        connect(model, &AppModel::languageChanged, this, &LibraryViewModel::searchIndexStale);
        // The new model's index is brought up to date soon after it is set, without waiting for a
        // first change.
        searchIndexStale();
    }
    // refresh() runs directly here, not through the timer, so the rows match the new model when
    // this method returns.
    emit modelChanged();
    refresh();
}

QObject* LibraryViewModel::modelObject() const
{
    return m_model.data();
}

// An object of another class casts to null and so unsets the model, as passing null does.
void LibraryViewModel::setModelObject(QObject* object)
{
    setModel(qobject_cast<AppModel*>(object));
}

// With a model, the time comes from its clock, so date rules here follow that clock. The fallback
// is in UTC; the date helpers convert to local time themselves.
QDateTime LibraryViewModel::now() const
{
    return m_model ? m_model->clock().now() : QDateTime::currentDateTimeUtc();
}

// Callers take the front entry as the newest meeting, which relies on the store listing the newest
// first. An empty text means there is no meeting.
QString LibraryViewModel::firstMeetingID() const
{
    if (!m_model || m_model->store().meetings().empty())
        return {};
    return m_model->store().meetings().front().id;
}

// --- selection -------------------------------------------------------------

void LibraryViewModel::setSelection(std::optional<QString> value)
{
    // An empty text and no value mean the same; folding them here keeps the comparison below from
    // seeing a change between the two.
    if (value && value->isEmpty())
        value.reset();
    // Stops here when nothing changes, so a view that writes back the value it was just told
    // causes no loop of signals.
    if (value == m_selection)
        return;
    // Moved in as a text, not as an optional: GCC's optimizer otherwise
    // warns of an uninitialized read that cannot happen.
    if (value)
        m_selection = std::move(*value);
    else
        m_selection.reset();
    // A moment asked for one meeting does not follow the selection elsewhere.
    if (m_openedAt && m_selection != m_openedAt->meetingID)
        m_openedAt.reset();
    // Direct listeners of this signal still see the old route. updateRoute() recomputes it next
    // and emits detailChanged() if it differs.
    emit selectionChanged();
    updateRoute();
    // Only a group listed for being selected comes or goes.
    assembleRows(false);
}

void LibraryViewModel::setSelectionValue(const QString& value)
{
    setSelection(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
}

void LibraryViewModel::setRenameRequest(std::optional<QString> value)
{
    // The same folding as for the selection: an empty text clears the request.
    if (value && value->isEmpty())
        value.reset();
    if (value == m_renameRequest)
        return;
    // As in setSelection().
    if (value)
        m_renameRequest = std::move(*value);
    else
        m_renameRequest.reset();
    emit renameRequestChanged();
}

void LibraryViewModel::setRenameRequestValue(const QString& value)
{
    setRenameRequest(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
}

// Takes a selection with its prefix and looks the key up among views built afresh from the current
// meetings. Texts without a group prefix, such as meeting IDs, give false. The work grows with the
// library, so avoid calling this per row.
bool LibraryViewModel::groupExists(const QString& selection) const
{
    if (!m_model)
        return false;
    const auto& meetings = m_model->store().meetings();
    const auto named = [](const QString& key) {
        return [key](const MeetingSeriesView& view) { return view.key == key; };
    };
    if (selection.startsWith(kSeries))
        return std::ranges::any_of(seriesViews(meetings), named(selection.mid(kSeries.size())));
    if (selection.startsWith(kProject))
        return std::ranges::any_of(projectViews(m_model->projects(), meetings), named(selection.mid(kProject.size())));
    return false;
}

// Resolves a group selection to its meetings: a series by its key directly, a project by searching
// the project views. Without a model, a known prefix or a matching project, the result is nullopt.
std::optional<MeetingSeries> LibraryViewModel::group(const QString& selection) const
{
    if (!m_model)
        return std::nullopt;
    const auto& meetings = m_model->store().meetings();
    if (selection.startsWith(kSeries))
        return MeetingSeries::named(selection.mid(kSeries.size()), meetings);
    if (selection.startsWith(kProject)) {
        const QString key = selection.mid(kProject.size());
        for (const MeetingSeriesView& candidate : projectViews(m_model->projects(), meetings))
            if (candidate.key == key)
                return candidate.copy();
    }
    return std::nullopt;
}

// Maps a selection to the detail view's kind, identity and key. Existence checks come in as
// functions, so the rule itself needs no model. For example, "pendientes:abc" gives the kind
// "seriesTasks", the whole text as identity and "abc" as key.
LibraryViewModel::Route LibraryViewModel::route(const std::optional<QString>& selection,
                                                const std::function<bool(const QString&)>& groupExists,
                                                const std::function<bool(const QString&)>& meetingExists)
{
    if (!selection)
        return {QStringLiteral("placeholder"), {}, {}};
    const QString& value = *selection;
    if (value == kTasks)
        return {QStringLiteral("tasks"), {}, {}};
    // "pendientes-proyecto:" has a hyphen where this prefix has its colon, so project selections
    // do not match here and the two checks may stand in either order.
    if (value.startsWith(kSeriesTasks))
        return {QStringLiteral("seriesTasks"), value, value.mid(kSeriesTasks.size())};
    if (value.startsWith(kProjectTasks))
        return {QStringLiteral("projectTasks"), value, value.mid(kProjectTasks.size())};
    if (value == kAsk)
        return {QStringLiteral("askAll"), {}, {}};
    if (value.startsWith(kBrief))
        return {QStringLiteral("brief"), value, value.mid(kBrief.size())};
    // A group that no longer exists falls through to the meeting check and, when no meeting has
    // that ID either, to the placeholder.
    if ((value.startsWith(kSeries) || value.startsWith(kProject)) && groupExists(value))
        return {QStringLiteral("series"), value, value};
    if (meetingExists(value))
        return {QStringLiteral("meeting"), value, value};
    return {QStringLiteral("placeholder"), {}, {}};
}

// Applies the rule above to the current selection. Without a model both checks are false, so just
// the selections that need no lookup get a view.
LibraryViewModel::Route LibraryViewModel::route() const
{
    return route(
        m_selection, [this](const QString& value) { return groupExists(value); },
        [this](const QString& id) { return m_model && m_model->store().meeting(id).has_value(); });
}

void LibraryViewModel::updateRoute()
{
    // Recomputed on every change; the identity decides whether the view is
    // built anew, so an unchanged identity keeps the page's state.
    const Route next = route();
    const bool changed = next != m_route;
    m_route = next;
    if (changed)
        emit detailChanged();
    // Runs even when the route is unchanged: the first meeting, or whether a page was already
    // made, may have changed since.
    updateMeetingPageAhead();
}

// Decides which meeting, if any, gets a page built before it is asked for. The ID is set only
// while the delay has passed and the engine has made no meeting page yet; otherwise it is empty,
// which lets an existing one go.
void LibraryViewModel::updateMeetingPageAhead()
{
    // Only a window's QML makes pages.
    QQmlEngine* engine = qmlEngine(this);
    // A meeting opened by selection counts too: its page does the first-time work, so none is
    // needed ahead. The mark sits on the engine and is therefore shared by the windows using it.
    if (engine && m_route.kind == QStringLiteral("meeting"))
        engine->setProperty(kMeetingPageMade, true);
    // Without an engine the page counts as made, so nothing is requested.
    const bool made = !engine || engine->property(kMeetingPageMade).toBool();
    const QString next = m_pageAheadDue && !made ? firstMeetingID() : QString();
    if (next == m_meetingPageAhead)
        return;
    m_meetingPageAhead = next;
    emit meetingPageAheadChanged();
}

// Ends the early page once the engine is idle. While objects are still incubating it calls itself
// again every 50 ms, and the limit of 40 waits makes the two seconds.
void LibraryViewModel::meetingPageMadeAhead()
{
    QQmlEngine* engine = qmlEngine(this);
    // The page is ready before the rows its views make inside it: it is
    // dropped once the engine has nothing left to make, or after two seconds.
    const QQmlIncubationController* controller = engine ? engine->incubationController() : nullptr;
    if (controller && controller->incubatingObjectCount() > 0 && m_aheadWaits < 40) {
        ++m_aheadWaits;
        QTimer::singleShot(50, this, &LibraryViewModel::meetingPageMadeAhead);
        return;
    }
    // With the mark set, the call below finds the page made, empties the ID and emits the change.
    if (engine)
        engine->setProperty(kMeetingPageMade, true);
    updateMeetingPageAhead();
}

// Gives the moment to start at only while the route shows the very meeting it was asked for;
// otherwise the variant is invalid, meaning no moment.
QVariant LibraryViewModel::initialMomentValue() const
{
    if (m_openedAt && m_route.kind == QStringLiteral("meeting") && m_openedAt->meetingID == m_route.key)
        return m_openedAt->seconds;
    return {};
}

// Swaps a group's prefix for that of its to-do list: "project:abc" becomes
// "pendientes-proyecto:abc" and "series:abc" becomes "pendientes:abc". Other texts leave the
// selection alone.
void LibraryViewModel::openGroupTasks(const QString& groupID)
{
    if (groupID.startsWith(kProject))
        setSelection(kProjectTasks + groupID.mid(kProject.size()));
    else if (groupID.startsWith(kSeries))
        setSelection(kSeriesTasks + groupID.mid(kSeries.size()));
}

// Opens a meeting, optionally at a moment. The moment is stored before the selection changes,
// because setSelection() keeps it only when it belongs to the meeting being selected.
void LibraryViewModel::openCited(const QString& id, const QVariant& seconds)
{
    bool ok = false;
    const double value = seconds.toDouble(&ok);
    // A missing or non-numeric value clears an earlier moment, so opening the meeting again
    // without one does not jump to the old place.
    if (seconds.isValid() && !seconds.isNull() && ok)
        m_openedAt = OpenedAt{id, value};
    else
        m_openedAt.reset();
    // setSelection() would return early here and emit nothing, so the new moment has to be
    // announced by hand.
    if (m_selection == id) {
        // Same selection: only the moment changed.
        emit detailChanged();
        return;
    }
    setSelection(id);
    emit detailChanged();
}

// A pending request is handled first so that its selection wins; the newest meeting is chosen only
// if nothing is selected after that. The delay for the early page starts last, counted from this
// moment.
void LibraryViewModel::appear()
{
    showPendingRequest();
    takePendingImport();
    if (!m_selection) {
        const QString first = firstMeetingID();
        if (!first.isEmpty())
            setSelection(first);
    }
    m_pageAheadDelay.start();
}

// Takes the first target that applies: the to-do list, then a brief that the model can still
// produce, then an existing meeting. A brief that is no longer available falls through to the
// meeting, and if nothing fits the selection stays.
void LibraryViewModel::showPendingRequest()
{
    const auto request = LibraryWindow::takePendingShow();
    if (!request || !m_model)
        return;
    if (request->openTask) {
        setSelection(kTasks);
        return;
    }
    if (request->seriesKey && m_model->brief(*request->seriesKey, now())) {
        setSelection(kBrief + *request->seriesKey);
        return;
    }
    if (request->meetingID && m_model->store().meeting(*request->meetingID))
        setSelection(*request->meetingID);
}

void LibraryViewModel::takePendingImport()
{
    if (!LibraryWindow::takePendingImport())
        return;
    // The panel opens once the window is on screen; a running import drops it.
    QTimer::singleShot(0, this, [this] {
        // Tested when the timer fires and not when it is set, since an import may begin in
        // between.
        if (!m_importing)
            chooseAudio();
    });
}

// Reacts to a changed meeting list in a fixed order: repair a selection that names nothing, follow
// a new newest meeting, then recompute the route and ask for new rows.
void LibraryViewModel::meetingsChanged()
{
    if (!m_model)
        return;
    // A meeting page opened later counts its step's time from the step's start.
    StepClock::note(m_model->store().meetings(), now());
    const QString first = firstMeetingID();
    // A selection that no longer names anything falls back to the newest meeting.
    if (m_selection && *m_selection != kTasks && *m_selection != kAsk && !m_selection->startsWith(kBrief)
        && !m_selection->startsWith(kSeriesTasks) && !m_selection->startsWith(kProjectTasks)) {
        // A bare ID is looked up as a meeting first. The fixed views excluded above need no
        // meeting to exist.
        const bool exists = m_model->store().meeting(*m_selection) || groupExists(*m_selection);
        if (!exists)
            setSelection(first.isEmpty() ? std::nullopt : std::optional<QString>(first));
    }
    // A new newest meeting takes over only from the one that was newest.
    const std::optional<QString> previous = m_lastFirstID;
    m_lastFirstID = first.isEmpty() ? std::nullopt : std::optional<QString>(first);
    if (m_lastFirstID != previous && m_lastFirstID && (!m_selection || m_selection == previous))
        setSelection(m_lastFirstID);
    // Needed even when the selection stayed the same, because the meeting or group it names may
    // have appeared or gone.
    updateRoute();
    scheduleRefresh();
}

// --- sidebar ---------------------------------------------------------------

void LibraryViewModel::countOpenTasks()
{
    if (!m_model)
        return;
    // Only what extraction reads and the closed to-dos' keys are taken here;
    // the to-dos are made, picked and grouped on a worker. Copying every
    // meeting's to-dos here took this thread about 45 ms at 3,000 meetings
    // (130 the first time, deriving them) on every change of the model, a
    // chat answer too.
    const QString user = m_model->userName();
    // Gathered on this thread, because the worker must not read the store while it may change
    // here.
    std::vector<TaskItems::Source> sources;
    sources.reserve(m_model->store().meetings().size());
    for (const Meeting& meeting : m_model->store().meetings())
        sources.push_back(TaskItems::sourceOf(meeting));
    // The work captures copies and the shared item cache, not this object or the model. The
    // interface language is also read here, so one count uses one language throughout.
    m_countDerivation.start(
        this,
        [kept = m_model->sharedTaskItems(), sources = std::move(sources), own = m_model->tasks().ownItems(user),
         closed = m_model->tasks().closedStatuses(), user, english = AppLanguage::isEnglish(), notSame = m_model->tasks().notSame(),
         sameAs = m_model->tasks().sameAs()]() mutable {
            // The user's own to-dos are appended before the filter, so closed ones among them drop
            // out as well.
            std::vector<ActionItem> open = kept->items(sources, user, english);
            open.insert(open.end(), own.begin(), own.end());
            // With a user name set, only that user's to-dos remain; with an empty name those of
            // everybody count. Closed ones go in both cases.
            std::erase_if(open, [&](const ActionItem& item) {
                return (!user.isEmpty() && !item.isMine) || closed.contains(item.key);
            });
            // A to-do written again in later meetings is one commitment, as
            // the to-do list and the project pages count it: newest first.
            std::ranges::stable_sort(open, std::greater<>{}, &ActionItem::meetingDate);
            // Counts merged commitments, not single mentions: a to-do that three meetings repeat
            // and merging joins adds 1.
            return int(MeetingBrief::merged(open, notSame, sameAs).open.size());
        },
        [this](int count) { showOpenTaskCount(count); });
}

// Receives the worker's count and patches it into the rows already built, so a finished count does
// not cause another full build.
void LibraryViewModel::showOpenTaskCount(int count)
{
    if (count == m_openTaskCount)
        return;
    m_openTaskCount = count;
    // Only the count's row changes: the rest of the sidebar stays as built.
    // It is one of the first rows, which a selection change keeps as they are.
    const auto setCount = [count](QVariantList& rows) {
        for (QVariant& row : rows) {
            QVariantMap fields = row.toMap();
            if (fields.value(QStringLiteral("value")).toString() == kTasks) {
                fields.insert(QStringLiteral("count"), count);
                row = fields;
                return true;
            }
        }
        return false;
    };
    // The kept head rows are patched as well, since assembleRows() starts from them: otherwise the
    // next selection change would bring back the old count.
    setCount(m_headRows);
    // While search results are listed there is no to-do row, so the row model is left untouched.
    // The stored count is used when the normal rows are built again.
    if (setCount(m_rows))
        m_rowModel.setRows(m_rows);
    emit rowsChanged();
}

// Sections start expanded: the default is true when nothing is stored, and also without a model.
bool LibraryViewModel::sectionExpanded(const QString& section) const
{
    return !m_model || m_model->settings().boolValue(sectionKey(section), true);
}

// The state goes into the settings and the refresh reads it back from there, so no copy has to be
// kept in step.
void LibraryViewModel::toggleSection(const QString& section)
{
    if (!m_model)
        return;
    m_model->settings().setBool(sectionKey(section), !sectionExpanded(section));
    scheduleRefresh();
}

// Unlike the expanded state, this flag lives in the object and is not written to the settings. Any
// name other than the projects section toggles the series.
void LibraryViewModel::toggleAllShown(const QString& section)
{
    bool& flag = section == kProjectsSection ? m_allProjectsShown : m_allSeriesShown;
    flag = !flag;
    scheduleRefresh();
}

void LibraryViewModel::loadEarlierWeek()
{
    if (!m_model)
        return;
    // The list's present lower bound: the week loaded last, or this week's Monday when none was
    // loaded.
    const QDateTime start = m_listedSince.value_or(LibraryDates::weekStart(now()));
    // Looks for the newest meeting before the bound, which skips empty weeks. If that meeting was
    // on a Wednesday three weeks back, the list then starts on the Monday of that week.
    std::optional<QDateTime> newest;
    for (const Meeting& meeting : m_model->store().meetings())
        if (meeting.startedAt < start && (!newest || meeting.startedAt > *newest))
            newest = meeting.startedAt;
    if (!newest)
        return;
    m_listedSince = LibraryDates::weekStart(*newest);
    scheduleRefresh();
}

// With the bound cleared, buildRows() falls back to the Monday of the current week, which also
// moves on by itself when a new week starts.
void LibraryViewModel::showThisWeekOnly()
{
    m_listedSince.reset();
    scheduleRefresh();
}

bool LibraryViewModel::libraryEmpty() const
{
    return !m_model || m_model->store().meetings().empty();
}

QString LibraryViewModel::emptyDescription() const
{
    // The advice to press record is given only when automatic recording is known to be off;
    // without a model the general text is used.
    if (m_model && !m_model->autoRecord())
        return kavu::tr("Pulsa Grabar cuando empiece tu reunión, o activa la grabación automática en Ajustes.");
    return kavu::tr("Kavu graba solo cuando entras a una llamada de Zoom, Meet, Teams, Slack, Webex o Discord. "
              "También puedes grabar ahora.");
}

// Builds one meeting's row for the week list and the search results. Outside today the detail
// starts with the day, as in "Ayer · 10:30", followed by the length when there is one.
QVariantMap LibraryViewModel::meetingRow(const Meeting& meeting, bool isToday, const QDateTime& now) const
{
    const QLocale locale = AppLanguage::locale();
    QStringList detail;
    if (!isToday)
        detail << LibraryDates::rowDay(meeting.startedAt, now, locale) << QStringLiteral("·");
    detail << LibraryDates::shortTime(meeting.startedAt, locale);
    if (const std::optional<QString> duration = MeetingHeaderRules::lengthStamp(meeting, now))
        detail << QStringLiteral("·") << *duration;
    QString recap;
    // A recap needs both a finished status and a summary, so a meeting being processed again does
    // not show the old one.
    if (meeting.status == MeetingStatus::done && meeting.summary)
        recap = MinutesFormatter::recap(*meeting.summary).value_or(QString());
    // The title is the user's own, else the automatic one, else the name of the app.
    QVariantMap row = entry({{"kind", QStringLiteral("meeting")},
                             {"value", meeting.id},
                             {"title", meeting.customTitle.value_or(meeting.autoTitle.value_or(meeting.appName))},
                             {"detail", detail.join(QLatin1Char(' '))},
                             {"recap", recap},
                             {"isToday", isToday},
                             {"status", rawValue(meeting.status)}});
    if (const auto shownBadge = badge(meeting.status)) {
        row.insert(QStringLiteral("badgeText"), shownBadge->text);
        row.insert(QStringLiteral("badgeSymbol"), shownBadge->symbol);
        row.insert(QStringLiteral("badgeColour"), shownBadge->colour);
    }
    return row;
}

// Leaves a refresh that is already waiting alone, so many calls before the next turn of the event
// loop give one rebuild.
void LibraryViewModel::scheduleRefresh()
{
    if (!m_refresh.isActive())
        m_refresh.start();
}

void LibraryViewModel::refresh()
{
    // A direct call also covers a refresh still waiting, which would otherwise repeat the same
    // work.
    m_refresh.stop();
    updateRoute();
    buildRows();
    // Comes last because the count arrives later from the worker: the rows just built show the
    // last known number until showOpenTaskCount() patches them.
    countOpenTasks();
}

// Rebuilds the three row parts from the model. The head holds the fixed entries or the search
// results, the group sections hold projects and series, and the tail holds the week list;
// assembleRows() joins them and publishes the result.
void LibraryViewModel::buildRows()
{
    ++m_rowBuilds;
    m_headRows.clear();
    m_groupSections.clear();
    m_tailRows.clear();
    QVariantList& rows = m_headRows;
    if (!m_model) {
        m_openTaskCount = 0;
        assembleRows(true);
        return;
    }
    const QDateTime current = now();
    const QDate today = current.toLocalTime().date();
    const auto& meetings = m_model->store().meetings();

    // Results replace the whole sidebar: the group and tail parts were cleared above and stay
    // empty. An empty result list still counts as a search, so this tests whether there is a list
    // and not its size.
    if (m_searchResults) {
        rows << entry({{"kind", QStringLiteral("header")}, {"title", kavu::tr("Resultados")}});
        // Said first: the list may be longer than a screen.
        if (m_searchPartial)
            rows << entry({{"kind", QStringLiteral("notice")}, {"title", kavu::tr("Buscando en las reuniones más antiguas…")}});
        else if (m_searchResults->isEmpty())
            rows << entry({{"kind", QStringLiteral("notice")}, {"title", kavu::tr("Ninguna reunión menciona eso.")}});
        // Only IDs are kept from the search, so a meeting deleted since then is skipped here.
        for (const QString& id : *m_searchResults)
            if (const auto meeting = m_model->store().meeting(id)) {
                const bool isToday = meeting->startedAt.toLocalTime().date() == today;
                rows << meetingRow(*meeting, isToday, current);
            }
        assembleRows(true);
        return;
    }

    if (const std::optional<UpcomingBrief>& upcoming = m_model->upcomingBrief()) {
        const QString at = AppLanguage::locale().toString(upcoming->event.start.toLocalTime().time(), QLocale::ShortFormat);
        rows << entry({{"kind", QStringLiteral("item")},
                       {"value", QStringLiteral("brief:") + upcoming->seriesKey},
                       {"title", upcoming->event.title},
                       {"subtitle", kavu::tr("Prepárate · a las ") + at},
                       {"icon", QStringLiteral("calendar.badge.clock")},
                       {"count", 0}});
    }
    const int tasks = m_openTaskCount;
    rows << entry({{"kind", QStringLiteral("item")},
                   {"value", kTasks},
                   {"title", kavu::tr("Pendientes")},
                   {"icon", QStringLiteral("checklist")},
                   {"count", tasks}});
    rows << entry({{"kind", QStringLiteral("item")},
                   {"value", kAsk},
                   {"title", kavu::tr("Preguntar")},
                   {"icon", QStringLiteral("sparkle.magnifyingglass")},
                   {"count", 0}});

    // Adds one section, or nothing when it has no groups. It stores the full list of groups; which
    // of them appear is decided in assembleRows(), since that depends on the selection.
    const auto addGroups = [&](const QString& section, const QString& title, const QString& icon,
                               const std::vector<MeetingSeriesView>& groups, bool all) {
        if (groups.empty())
            return;
        GroupSection part;
        part.expanded = sectionExpanded(section);
        part.all = all;
        part.header = entry({{"kind", QStringLiteral("section")},
                             {"section", section},
                             {"title", title},
                             {"expanded", part.expanded}});
        // A collapsed section keeps just its header; its groups are not turned into rows.
        if (part.expanded) {
            part.groups.reserve(groups.size());
            for (const MeetingSeriesView& group : groups)
                part.groups.push_back({group.id(), entry({{"kind", QStringLiteral("item")},
                                                          {"value", group.id()},
                                                          {"title", group.title},
                                                          {"icon", icon},
                                                          {"count", int(group.meetings.size())}})});
            // The row for more appears only above the limit, and its text switches between showing
            // fewer and showing the total.
            if (groups.size() > size_t(kShownGroups))
                part.more = entry({{"kind", QStringLiteral("more")},
                                   {"section", section},
                                   {"title", all ? kavu::tr("Ver menos") : kavu::tr("Ver todas (%1)").arg(groups.size())}});
        }
        m_groupSections.push_back(std::move(part));
    };
    addGroups(kProjectsSection, kavu::tr("Proyectos"), QStringLiteral("number"), projectViews(m_model->projects(), meetings),
              m_allProjectsShown);
    addGroups(kSeriesSection, kavu::tr("Series"), QStringLiteral("folder"), seriesViews(meetings), m_allSeriesShown);

    // The week list.
    QVariantList& tail = m_tailRows;
    // The same bound as in loadEarlierWeek(); the two must agree, or the button would load a
    // different week from the one it announces.
    const QDateTime start = m_listedSince.value_or(LibraryDates::weekStart(current));
    std::vector<Meeting> recent;
    // One pass both collects the listed meetings and finds the newest one before the bound, whose
    // week the button below offers.
    std::optional<QDateTime> newestOlder;
    for (const Meeting& meeting : meetings) {
        if (meeting.startedAt >= start)
            recent.push_back(meeting);
        else if (!newestOlder || meeting.startedAt > *newestOlder)
            newestOlder = meeting.startedAt;
    }
    // Told apart from an empty library: there are meetings, but none since the bound.
    if (recent.empty() && !meetings.empty()) {
        tail << entry({{"kind", QStringLiteral("day")}, {"title", kavu::tr("Esta semana")}, {"count", -1}, {"isToday", false}});
        tail << entry({{"kind", QStringLiteral("notice")}, {"title", kavu::tr("Sin llamadas esta semana")}});
    }
    const QLocale locale = AppLanguage::locale();
    for (const MeetingDay& day : MeetingDay::group(recent)) {
        const bool isToday = day.day == today;
        tail << entry({{"kind", QStringLiteral("day")},
                       {"title", LibraryDates::dayTitle(day.day, current, locale)},
                       {"count", int(day.meetings.size())},
                       {"isToday", isToday}});
        for (const Meeting& meeting : day.meetings)
            tail << meetingRow(meeting, isToday, current);
    }
    if (newestOlder) {
        // Counts what the next step would add: meetings from the Monday of that older week up to,
        // but not including, the present bound. With two meetings in that week the button ends in
        // "· 2".
        const QDateTime target = LibraryDates::weekStart(*newestOlder);
        int n = 0;
        for (const Meeting& meeting : meetings)
            if (meeting.startedAt < start && meeting.startedAt >= target)
                ++n;
        tail << entry({{"kind", QStringLiteral("loadEarlier")}, {"title", kavu::tr("Cargar semana anterior · %1").arg(n)}});
    }
    // Offered whenever a bound has been set, by loading a week or by importing an older recording.
    if (m_listedSince)
        tail << entry({{"kind", QStringLiteral("thisWeekOnly")}, {"title", kavu::tr("Ver solo esta semana")}});

    assembleRows(true);
}

// Joins the kept parts into the published list. With `always` false, an unchanged list is not sent
// out, so most of the view stays untouched on a plain selection change; a full build passes true
// and publishes in any case.
void LibraryViewModel::assembleRows(bool always)
{
    QVariantList rows = m_headRows;
    for (const GroupSection& part : m_groupSections) {
        rows << part.header;
        if (!part.expanded)
            continue;
        // The selection goes in because a selected group is listed even beyond the usual limit.
        // The result points into part.groups, so that list must not change during the loop.
        for (const GroupRow* group : shown(part.groups, part.all, m_selection))
            rows << group->row;
        if (part.more)
            rows << *part.more;
    }
    rows << m_tailRows;
    if (!always && rows == m_rows)
        return;
    m_rows = rows;
    m_rowModel.setRows(rows);
    emit rowsChanged();
}

// --- search ----------------------------------------------------------------

void LibraryViewModel::setSearchText(const QString& text)
{
    // An unchanged text must not restart the search or drop the results on screen.
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    search(text);
}

// Starts the pause before a search, or ends searching when the trimmed text has fewer than two
// characters. Each further change restarts the pause, so a search runs once typing rests.
void LibraryViewModel::search(const QString& text)
{
    // A newer text cancels the search in flight; its result will be dropped.
    ++m_searchGeneration;
    m_searchPause.stop();
    const QString query = text.trimmed();
    if (query.size() < 2) {
        // The normal rows are rebuilt only if results were showing. The generation has already
        // moved on, so a late answer cannot bring them back.
        if (m_searchResults) {
            m_searchResults.reset();
            m_searchPartial = false;
            emit searchResultsChanged();
            buildRows();
        }
        return;
    }
    m_pendingQuery = query;
    m_searchPause.start();
}

// Runs one search for one generation. Anything belonging to an older generation is dropped, both
// here and when the answer arrives.
void LibraryViewModel::runSearch(const QString& query, quint64 generation)
{
    if (!m_model || generation != m_searchGeneration)
        return;
    // May be called more than once for a search: a partial answer shows what is known so far with
    // a notice, and the complete one replaces it and closes the search.
    const auto done = [this, generation](const QStringList& ids, bool complete) {
        if (generation != m_searchGeneration || !m_model)
            return;
        m_searchResults = ids.mid(0, kSearchLimit);
        m_searchPartial = !complete;
        emit searchResultsChanged();
        buildRows();
        if (!complete)
            return;
        // Reports the number of matches found, not the shorter list that is shown, and does so
        // once per completed search.
        m_model->telemetry().track(QStringLiteral("meeting_search"), {{QStringLiteral("results"), QString::number(ids.size())}});
        emit searchFinished();
    };
    emit searchStarted();
    // A listener of searchStarted() may have changed the text in the meantime, which makes this
    // search outdated before it begins.
    if (generation != m_searchGeneration)
        return;
    // A ranker set on this object takes the place of the index. It answers at once, so its result
    // counts as complete.
    if (m_ranker) {
        done(m_ranker(query), true);
        return;
    }
    // The index ranks as the scorer over the same documents, reading only
    // the postings of the query's terms; it answers once it is current.
    m_model->refreshSearchIndex();
    m_model->searchIndex().rank(this, query, now(), done);
}

void LibraryViewModel::searchIndexStale()
{
    // Starting a running timer restarts it, so the index is updated once after a burst of changes.
    m_searchIndexUpdate.start();
}

void LibraryViewModel::updateSearchIndex()
{
    if (m_model)
        m_model->refreshSearchIndex();
}

// --- import ----------------------------------------------------------------

void LibraryViewModel::chooseAudio()
{
    emit panelRequested();
}

// The music folder may be unset or not exist on disk; the home folder is used then.
QUrl LibraryViewModel::panelFolder() const
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return QUrl::fromLocalFile(music);
    return QUrl::fromLocalFile(QDir::homePath());
}

QStringList LibraryViewModel::panelNameFilters() const
{
    // The formats meetings are recorded in (phones, call and voice-memo apps,
    // recorders), not every audio type the MIME database knows (tracker
    // modules, MIDI, playlists…); each only where import takes it.
    static const QStringList common{QStringLiteral("aac"), QStringLiteral("aif"),  QStringLiteral("aiff"),
                                    QStringLiteral("amr"), QStringLiteral("flac"), QStringLiteral("m4a"),
                                    QStringLiteral("mp3"), QStringLiteral("oga"),  QStringLiteral("ogg"),
                                    QStringLiteral("opus"), QStringLiteral("wav"), QStringLiteral("weba"),
                                    QStringLiteral("wma")};
    QMimeDatabase database;
    QStringList patterns;
    for (const QString& extension : common) {
        // Matches by name alone, so no such file has to exist. An extension can belong to several
        // types, and one that import accepts is enough.
        const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x.") + extension);
        if (std::ranges::any_of(types, [](const QMimeType& type) { return isAudio(type); }))
            patterns << QStringLiteral("*.") + extension;
    }
    // The first filter lists the recognised recordings, as in "Grabaciones (*.aac *.mp3)"; the
    // second leaves the choice open for files with unusual names.
    return {kavu::tr("Grabaciones (%1)").arg(patterns.join(QLatin1Char(' '))), kavu::tr("Todos los archivos (*)")};
}

// Tells whether import takes a type, using the import's own list, so the file panel and dropping
// files follow the same rule.
bool LibraryViewModel::isAudio(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    for (const QString& accepted : AudioImport::contentTypes()) {
        if (accepted.endsWith(QStringLiteral("/*"))) {
            const QString prefix = accepted.chopped(1);
            if (type.name().startsWith(prefix))
                return true;
            for (const QString& ancestor : type.allAncestors())
                if (ancestor.startsWith(prefix))
                    return true;
        } else if (type.inherits(accepted)) {
            return true;
        }
    }
    return false;
}

// Keeps the local audio files of a drop in their order and leaves out the rest without a message.
// An empty result means nothing can be imported.
QList<QUrl> LibraryViewModel::acceptedDrop(const QList<QUrl>& urls) const
{
    QMimeDatabase database;
    QList<QUrl> kept;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // Qt looks at the name and, where that is not enough, at the content, so the file has to
        // be readable for a reliable answer.
        const QMimeType type = database.mimeTypeForFile(url.toLocalFile());
        if (isAudio(type))
            kept << url;
    }
    return kept;
}

// Starts the import without waiting for it: the coroutine runs to its first suspension and then
// continues from the event loop.
void LibraryViewModel::importAudio(const QList<QUrl>& urls)
{
    if (m_importing || urls.isEmpty())
        return;
    runImport(urls);
}

// Imports the files one after another and gathers their messages. The list is taken by value,
// because the caller's list may be gone once the coroutine has been suspended.
QCoro::Task<> LibraryViewModel::runImport(QList<QUrl> urls)
{
    if (m_importing || !m_model)
        co_return;
    // Set before the first suspension, so a second import started meanwhile returns at once.
    m_importing = true;
    emit importingChanged();
    // This object may be destroyed while an import is awaited. The pointer lives in the
    // coroutine's frame, so it can still be tested afterwards.
    QPointer<LibraryViewModel> self(this);
    QStringList failures;
    for (const QUrl& url : std::as_const(urls)) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        const AudioImporter::Outcome outcome = co_await m_model->importAudio(path);
        // The pointer is tested first: reading m_model is only allowed while this object exists.
        if (!self || !m_model)
            co_return;
        // Each imported meeting is selected as it arrives, so the last successful one stays
        // selected.
        if (outcome.meetingID) {
            setSelection(*outcome.meetingID);
            if (const auto meeting = m_model->store().meeting(*outcome.meetingID)) {
                // The week list reaches back to an older recording.
                const QDateTime since = m_listedSince.value_or(LibraryDates::weekStart(now()));
                // The bound only moves back: a recording that already falls within the listed
                // weeks leaves it as it is.
                if (meeting->startedAt < since) {
                    m_listedSince = LibraryDates::weekStart(meeting->startedAt);
                    scheduleRefresh();
                }
            }
        }
        // Tested apart from the meeting, since an outcome can carry both. The file's name is added
        // only when several were given, as one alone needs no telling apart.
        if (outcome.message) {
            if (urls.size() > 1)
                failures << QStringLiteral("«%1»: %2").arg(QFileInfo(path).completeBaseName(), *outcome.message);
            else
                failures << *outcome.message;
        }
    }
    m_importing = false;
    emit importingChanged();
    // Shown once at the end, one line per message, so a later file does not overwrite an earlier
    // one's message.
    if (!failures.isEmpty())
        m_model->setLastError(failures.join(QLatin1Char('\n')));
}

// --- row menu --------------------------------------------------------------

QVariantMap LibraryViewModel::rowMenu(const QString& id) const
{
    bool busy = false;
    bool audio = false;
    if (m_model) {
        // A meeting being recorded or processed is busy: it can be neither reprocessed nor
        // deleted. Reprocessing also needs its audio to be there still.
        busy = m_model->recordingID() == id || m_model->processingID() == id;
        audio = m_model->hasAudio(id);
    }
    return entry({{"reprocessEnabled", !busy && audio}, {"trashEnabled", !busy}});
}

// The meeting is selected before the rename is requested, so the detail view already points to it
// when the request is announced.
void LibraryViewModel::renameMeeting(const QString& id)
{
    setSelection(id);
    setRenameRequest(id);
}

// An unknown meeting gives the folder that holds the meetings, so revealing still leads somewhere
// useful.
QString LibraryViewModel::meetingFolder(const QString& id) const
{
    if (!m_model)
        return {};
    return m_model->store().folderPath(id).value_or(m_model->store().meetingsFolder());
}

void LibraryViewModel::revealMeeting(const QString& id)
{
    if (m_actions.reveal)
        m_actions.reveal(meetingFolder(id));
}

// Asks rowMenu() again, because the meeting may have become busy while the menu was open.
void LibraryViewModel::reprocessMeeting(const QString& id)
{
    if (!rowMenu(id).value(QStringLiteral("reprocessEnabled")).toBool())
        return;
    if (m_actions.reprocess)
        m_actions.reprocess(id);
}

// Deletes a meeting that is not busy. With the selection cleared first, meetingsChanged() picks
// the next newest meeting if the newest was deleted; after deleting an older one, nothing stays
// selected.
void LibraryViewModel::trashMeeting(const QString& id)
{
    if (!rowMenu(id).value(QStringLiteral("trashEnabled")).toBool())
        return;
    // The detail column never shows a meeting that is going away.
    if (m_selection == id)
        setSelection(std::nullopt);
    if (m_actions.deleteMeeting)
        m_actions.deleteMeeting(id);
}

// The action is empty until a model is set, so an early call does nothing.
void LibraryViewModel::startRecording()
{
    if (m_actions.startRecording)
        m_actions.startRecording();
}

void LibraryViewModel::stopRecording()
{
    if (m_actions.stopRecording)
        m_actions.stopRecording();
}

// Clears the model's last error, the same place where runImport() puts its messages.
void LibraryViewModel::dismissError()
{
    if (m_model)
        m_model->setLastError(std::nullopt);
}

} // namespace kavu
