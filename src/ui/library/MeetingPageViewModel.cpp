/*
 * Keeps the state behind one meeting's page and turns store and model changes into values and
 * signals for QML. Store signals lead to reload, which fetches the meeting by ID, compares it with
 * the copy held here and, when it differs, derives titles, menus, status, rows and find matches in
 * that order. User commands go the other way, through the callbacks in m_actions, after a check
 * that the meeting allows them. Jumps to a moment and the find bar share the marks of m_rows and
 * the scrollRequested signal; a jump also runs through a small queue of timed steps.
 */
#include "MeetingPageViewModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/TextUnits.h"
#include "model/AppModel.h"
#include "calendar/CalendarService.h"
#include "speakers/VoiceLibrary.h"
#include "platform/Pasteboard.h"
#include "records/MeetingStore.h"
#include "summaries/MinutesFormatter.h"
#include "ui/library/FindHighlight.h"
#include "ui/library/FlowRow.h"
#include "ui/library/FolderReveal.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>

namespace kavu {

namespace {

// The first delay runs from the jump to the scroll, the second from the scroll's due time to the
// removal of the mark, so a line stays marked for 3150 ms after the jump.
constexpr qint64 scrollDelayMs = 150;
constexpr qint64 unmarkDelayMs = 3000;

QString kavuText(const char* text)
{
    return QCoreApplication::translate("Kavu", text);
}

bool isFinished(MeetingStatus status)
{
    return status == MeetingStatus::done || status == MeetingStatus::failed;
}

// Tests only that a summary is present; an empty text still counts as one.
bool hasSummary(const std::optional<Meeting>& meeting)
{
    return meeting && meeting->summary.has_value();
}

} // namespace

// Builds the actions for a page that was given none. It is a replaceable function, read in
// setModelObject when a model arrives, so replacing it does not affect pages that already have
// their model.
std::function<MeetingPageViewModel::Actions(AppModel&)> MeetingPageViewModel::defaultActions =
    &MeetingPageViewModel::modelActions;

// The callbacks hold the model through a QPointer, so one that runs after the model was destroyed
// does nothing.
MeetingPageViewModel::Actions MeetingPageViewModel::modelActions(AppModel& model)
{
    Actions actions;
    QPointer<AppModel> guarded(&model);
    actions.resummarize = [guarded](const QString& meetingID) {
        if (guarded)
            guarded->resummarize(meetingID);
    };
    actions.reprocess = [guarded](const QString& meetingID) {
        if (guarded)
            guarded->reprocess(meetingID);
    };
    actions.setTemplate = [guarded](MeetingTemplate kind, const QString& meetingID) {
        if (guarded)
            guarded->setTemplate(kind, meetingID);
    };
    // The callback takes the meeting first and the title second, while rename takes them the other
    // way round. Both are QStrings, so a mix-up would compile.
    actions.setTitle = [guarded](const QString& meetingID, const QString& title) {
        if (guarded)
            guarded->rename(title, meetingID);
    };
    actions.reveal = [](const QString& folderPath) { FolderReveal::reveal(folderPath); };
    actions.resolveTentative = [guarded](const QString& line, const QString& meetingID, bool accept) {
        if (guarded)
            guarded->resolveTentative(line, meetingID, accept);
    };
    return actions;
}

void MeetingPageViewModel::registerQmlType()
{
    // The static initializer runs once per process, so repeated calls do not register the types
    // again.
    static const bool registered = [] {
        qmlRegisterType<MeetingPageViewModel>("Kavu.Library", 1, 0, "MeetingPageViewModel");
        registerFlowRowType();
        return true;
    }();
    Q_UNUSED(registered);
}

const std::vector<MeetingPageViewModel::Tab>& MeetingPageViewModel::allTabs()
{
    static const std::vector<Tab> tabs{Tab::summary, Tab::transcript};
    return tabs;
}

// These literals are the values that tabFromRawValue compares against. They are not translated, so
// the tab keeps the same value in every language.
QString MeetingPageViewModel::rawValue(Tab tab)
{
    return tab == Tab::summary ? QStringLiteral("Resumen") : QStringLiteral("Transcripción");
}

std::optional<MeetingPageViewModel::Tab> MeetingPageViewModel::tabFromRawValue(const QString& raw)
{
    for (Tab tab : allTabs())
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

std::optional<int> MeetingPageViewModel::jumpLine(const std::vector<TranscriptSegment>& transcript, double seconds)
{
    if (transcript.empty())
        return std::nullopt;
    for (size_t i = 0; i < transcript.size(); ++i)
        if (seconds <= transcript[i].start && transcript[i].start < seconds + 1)
            return int(i);
    for (size_t i = 0; i < transcript.size(); ++i)
        if (seconds <= transcript[i].end)
            return int(i);
    return int(transcript.size()) - 1;
}

// Strips outer spaces and tabs only; inner ones stay part of the search. findMatches and
// findCounter both use it, so a query of blanks counts as no query in both.
QString MeetingPageViewModel::trimmedQuery(const QString& query)
{
    return trimCharacters(query, u" \t");
}

QString MeetingPageViewModel::transcriptLineID(int index)
{
    return QStringLiteral("line-") + QString::number(index);
}

// Returns line IDs in page order, not single hits: a line that holds the query twice counts once.
// The IDs are the same ones that scrollRequested sends and isMarked compares.
QStringList MeetingPageViewModel::findMatches(const Meeting& meeting, Tab tab, bool showFind, const QString& query,
                                              bool live)
{
    QStringList matches;
    const QString trimmed = trimmedQuery(query);
    if (!showFind || trimmed.isEmpty())
        return matches;
    // FindHighlight paints with the same comparison, on the drawn text of
    // each line, so what is counted is exactly what is painted.
    const auto holds = [&trimmed](const QString& text) { return !FindHighlight::matches(text, trimmed).empty(); };
    if (tab == Tab::summary) {
        if (!meeting.summary)
            return matches;
        // The ID comes from the position among the display lines, so the loop must run over the
        // complete list and skip lines without a match rather than filter them out first.
        const std::vector<MarkdownView::DisplayLine> lines = MarkdownView::displayLines(*meeting.summary);
        for (size_t i = 0; i < lines.size(); ++i)
            if (holds(MarkdownView::drawnText(lines[i].line)))
                matches.append(MarkdownView::lineID(qsizetype(i)));
        return matches;
    }
    // The transcript tab shows no rows while the meeting is live, so there is no line to scroll
    // to. The summary above is searched either way.
    if (live)
        return matches;
    for (size_t i = 0; i < meeting.transcript.size(); ++i)
        if (holds(meeting.transcript[i].text))
            matches.append(transcriptLineID(int(i)));
    return matches;
}

MeetingPageViewModel::MeetingPageViewModel(QObject* parent)
    : QObject(parent), m_clock(&Clock::system()), m_rows([this](int index) { return isMarked(index); })
{
    m_jumpTimer.setSingleShot(true);
    connect(&m_jumpTimer, &QTimer::timeout, this, &MeetingPageViewModel::runDueJumpSteps);
    // m_rows is a member and is destroyed with this object, so the QML engine must not take
    // ownership and delete it.
    QQmlEngine::setObjectOwnership(&m_rows, QQmlEngine::CppOwnership);
}

MeetingPageViewModel::MeetingPageViewModel(AppModel& model, const QString& meetingID, Actions actions,
                                           const Clock& clock, Pasteboard* pasteboard, QObject* parent)
    : QObject(parent), m_actions(std::move(actions)), m_actionsGiven(true), m_clock(&clock),
      m_pasteboard(pasteboard), m_meetingID(meetingID), m_rows([this](int index) { return isMarked(index); })
{
    m_jumpTimer.setSingleShot(true);
    connect(&m_jumpTimer, &QTimer::timeout, this, &MeetingPageViewModel::runDueJumpSteps);
    QQmlEngine::setObjectOwnership(&m_rows, QQmlEngine::CppOwnership);
    // Comes last because it reloads and needs the actions, the clock and the meeting ID in place.
    // With m_actionsGiven already true, the default actions do not replace the given ones.
    setModelObject(&model);
}

MeetingPageViewModel::~MeetingPageViewModel() = default;

void MeetingPageViewModel::componentComplete()
{
    appear();
}

// Requests that were set earlier are only stored; they take effect here, when the page is ready
// for them. m_appeared is set first, so a rename request that arrives later is handled at once by
// its setter.
void MeetingPageViewModel::appear()
{
    m_appeared = true;
    handleRenameRequest();
    if (m_initialMoment)
        setJumpTarget(m_initialMoment);
}

QObject* MeetingPageViewModel::modelObject() const
{
    return m_model.data();
}

// An object that is not an AppModel casts to null and so clears the model, after which reload
// empties the page.
void MeetingPageViewModel::setModelObject(QObject* object)
{
    auto* model = qobject_cast<AppModel*>(object);
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    // The summary view was built on the previous model's tasks and store, so it goes before the
    // new model is set up and a new one is made below.
    m_summaryView.reset();
    if (m_model) {
        if (!m_actionsGiven && defaultActions)
            m_actions = defaultActions(*m_model);
        m_summaryView = std::make_unique<MarkdownView>(&m_model->tasks(), &m_model->store(), m_pasteboard);
        // The unique_ptr owns the view, so the QML engine must not delete it as well.
        QQmlEngine::setObjectOwnership(m_summaryView.get(), QQmlEngine::CppOwnership);
        m_summaryView->setShowMoment([this](double seconds) { showMoment(seconds); });
        m_summaryView->setResolveTentative(
            [this](const QString& line, const QString& meetingID, bool accept) {
                // The callback is looked up when it is used, so actions set later through
                // setActions also apply to a summary view that already exists.
                if (m_actions.resolveTentative)
                    m_actions.resolveTentative(line, meetingID, accept);
            });
        connectModel();
    }
    emit modelChanged();
    reload();
}

// Marks the actions as given, so a model that is set afterwards does not replace them with the
// defaults.
void MeetingPageViewModel::setActions(Actions actions)
{
    m_actions = std::move(actions);
    m_actionsGiven = true;
}

void MeetingPageViewModel::connectModel()
{
    // The meetings come from the store's own signal; the model's other
    // changes (the processing queue, a model download) touch only the status.
    connect(m_model, &AppModel::changed, this, &MeetingPageViewModel::refreshStatus);
    // Whether the meeting counts as live depends on the recording ID as well as on the stored
    // meeting, so a change of the ID needs a full reload and not just a new status.
    connect(m_model, &AppModel::recordingIDChanged, this, &MeetingPageViewModel::reload);
    connect(&m_model->store(), &MeetingStore::meetingsChanged, this, &MeetingPageViewModel::reload);
    connect(m_model, &AppModel::showCostsChanged, this, &MeetingPageViewModel::refreshHeader);
    // A finished model download changes what a failed meeting's page offers.
    connect(m_model, &AppModel::isPreparingModelChanged, this, &MeetingPageViewModel::refreshStatus);
    connect(m_model, &AppModel::downloadProgressChanged, this, &MeetingPageViewModel::refreshStatusTime);
    connect(m_model, &AppModel::userNameChanged, this, &MeetingPageViewModel::refreshHeader);
    connect(&m_model->calendar(), &CalendarService::isEnabledChanged, this, &MeetingPageViewModel::refreshHeader);
    connect(&m_model->calendar(), &CalendarService::changed, this, &MeetingPageViewModel::refreshHeader);
    connect(&m_model->voices(), &VoiceLibrary::aboutToChange, this, [this] {
        // The library publishes before it changes: read it a turn later.
        QTimer::singleShot(0, this, &MeetingPageViewModel::refreshHeader);
    });
}

// The ID changes before reload, which looks the meeting up by it. closeFind comes after, so its
// refresh already works on the new meeting.
void MeetingPageViewModel::setMeetingID(const QString& id)
{
    if (id == m_meetingID)
        return;
    m_meetingID = id;
    emit meetingIDChanged();
    reload();
    // Another meeting shown: the find bar closes.
    closeFind();
}

// The request is the ID of the meeting to rename. Before the page has appeared it is only kept,
// and appear handles it.
void MeetingPageViewModel::setRenameRequest(const QString& request)
{
    if (request == m_renameRequest)
        return;
    m_renameRequest = request;
    emit renameRequestChanged();
    if (m_appeared)
        handleRenameRequest();
}

// Setting the moment does not jump; appear reads it once, and a value set after that only updates
// the property.
void MeetingPageViewModel::setInitialMoment(std::optional<double> seconds)
{
    if (seconds == m_initialMoment)
        return;
    m_initialMoment = seconds;
    emit initialMomentChanged();
}

QVariant MeetingPageViewModel::initialMomentValue() const
{
    return m_initialMoment ? QVariant(*m_initialMoment) : QVariant();
}

// An invalid, null or non-numeric value means no moment. It must not turn into 0, which would be a
// real jump to the start of the transcript.
void MeetingPageViewModel::setInitialMomentValue(const QVariant& value)
{
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    setInitialMoment(value.isValid() && !value.isNull() && ok ? std::optional<double>(seconds) : std::nullopt);
}

void MeetingPageViewModel::reload()
{
    // Counts every call, also those that find nothing changed and return early.
    ++m_derivations;
    std::optional<Meeting> meeting;
    if (m_model && !m_meetingID.isEmpty())
        meeting = m_model->store().meeting(m_meetingID);
    // The stored status alone is not enough: a meeting marked as recording that is not the model's
    // current recording is not live, and its transcript rows are shown.
    const bool live = meeting && meeting->status == MeetingStatus::recording && m_model
        && m_model->recordingID() == meeting->id;
    // An equal meeting skips the rebuild of rows, summary and matches, which matters because the
    // store's signal also arrives for changes to other meetings.
    if (meeting == m_meeting && live == m_live) {
        // Another meeting may have joined or left the series; the audio or
        // the transcription model may have come or gone.
        if (refreshSeriesLink())
            emit meetingChanged();
        refreshStatus();
        return;
    }
    // The meeting and the live flag are replaced before anything is derived, since all the refresh
    // calls below read them rather than the local values.
    m_meeting = std::move(meeting);
    m_live = live;
    m_sectionTitles.clear();
    // Untitled sections are left out. copySection filters in the same way, so a position in this
    // list is the index it expects; the two filters must stay alike.
    if (hasSummary(m_meeting))
        for (const MinutesFormatter::Section& section : MinutesFormatter::sections(*m_meeting->summary))
            if (!section.title.isEmpty())
                m_sectionTitles.append(section.title);
    const std::optional<MeetingTemplate> current = currentTemplate();
    m_templateMenuTitle = kavuText("Tipo de reunión: ") + (current ? displayName(*current) : kavuText("Sin identificar"));
    m_templateItems.clear();
    // With no current template the comparison is false for each kind, so no item is checked.
    for (MeetingTemplate kind : allMeetingTemplates())
        m_templateItems.append(QVariantMap{{QStringLiteral("raw"), kavu::rawValue(kind)},
                                           {QStringLiteral("name"), displayName(kind)},
                                           {QStringLiteral("checked"), current == kind}});
    // The result is not needed here, as meetingChanged is emitted below in any case.
    refreshSeriesLink();
    refreshStatus();
    if (m_summaryView) {
        m_summaryView->setMeetingID(m_meeting ? m_meeting->id : QString());
        m_summaryView->setMarkdown(m_meeting && m_meeting->summary ? *m_meeting->summary : QString());
    }
    refreshRows();
    emit meetingChanged();
    refreshHeader();
    // Comes after the rows and the summary have the new meeting, so a scroll to a match refers to
    // lines that are already there. The match number is kept, and findTarget clamps it if fewer
    // matches are left.
    refreshFind();
}

QString MeetingPageViewModel::shownTitle() const
{
    return m_meeting ? m_meeting->shownTitle() : QString();
}

QString MeetingPageViewModel::summaryText() const
{
    return m_meeting && m_meeting->summary ? *m_meeting->summary : QString();
}

bool MeetingPageViewModel::isLive() const
{
    return m_live;
}

// Live is tested first, so a running recording that already has transcript lines still shows the
// live state and not the rows.
MeetingPageViewModel::TranscriptState MeetingPageViewModel::transcriptState() const
{
    if (isLive())
        return TranscriptState::live;
    if (m_meeting && !m_meeting->transcript.empty())
        return TranscriptState::rows;
    return TranscriptState::empty;
}

QString MeetingPageViewModel::transcriptStateName() const
{
    switch (transcriptState()) {
    case TranscriptState::live:
        return QStringLiteral("live");
    case TranscriptState::rows:
        return QStringLiteral("rows");
    case TranscriptState::empty:
        break;
    }
    return QStringLiteral("empty");
}

void MeetingPageViewModel::refreshRows()
{
    // The rows belong to the transcript tab's second state only.
    m_rows.setMeeting(m_meeting, m_tab == Tab::transcript && transcriptState() == TranscriptState::rows);
    m_rows.setQuery(findHighlight());
    m_rows.refreshMarks();
}

void MeetingPageViewModel::setTab(Tab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
    // A match number counts within one tab, so the search starts again at the first match of the
    // new tab.
    m_findNumber = 0;
    refreshRows();
    refreshFind();
}

// Text that names no tab is ignored and the current tab stays.
void MeetingPageViewModel::setTabValue(const QString& raw)
{
    if (const auto tab = tabFromRawValue(raw))
        setTab(*tab);
}

QVariant MeetingPageViewModel::jumpTargetValue() const
{
    return m_jumpTarget ? QVariant(*m_jumpTarget) : QVariant();
}

void MeetingPageViewModel::showMoment(double seconds)
{
    setJumpTarget(seconds);
}

// An equal target is ignored while the jump is under way. runDueJumpSteps clears the target when
// it removes the mark, and after that the same moment can be asked for again.
void MeetingPageViewModel::setJumpTarget(std::optional<double> seconds)
{
    if (seconds == m_jumpTarget)
        return;
    m_jumpTarget = seconds;
    emit jumpTargetChanged();
    if (m_jumpTarget)
        startJump(*m_jumpTarget);
}

void MeetingPageViewModel::startJump(double seconds)
{
    if (!m_meeting)
        return;
    const std::optional<int> line = jumpLine(m_meeting->transcript, seconds);
    if (!line)
        return;
    // The tab changes first, because m_rows holds the transcript only while that tab is shown.
    setTab(Tab::transcript);
    // The line is marked at once, while the scroll waits in the queue. When a second jump lands on
    // the same line, the mark is already right and only new steps are added.
    if (m_highlightedLine != line) {
        m_highlightedLine = line;
        emit highlightedLineChanged();
        m_rows.refreshMarks();
    }
    m_jumpSteps.push_back({m_clock->now().addMSecs(scrollDelayMs), *line, false});
    armJumpTimer();
}

// One single-shot timer serves all queued steps: it is set for the earliest, and runDueJumpSteps
// sets it again for what is left.
void MeetingPageViewModel::armJumpTimer()
{
    if (m_jumpSteps.empty()) {
        m_jumpTimer.stop();
        return;
    }
    const auto next = std::min_element(m_jumpSteps.begin(), m_jumpSteps.end(),
                                       [](const JumpStep& a, const JumpStep& b) { return a.due < b.due; });
    const qint64 wait = std::max<qint64>(0, m_clock->now().msecsTo(next->due));
    // Never spin: a clock that does not move (tests) waits a full step.
    m_jumpTimer.start(int(std::max<qint64>(wait, 10)));
}

// Works by due times, not by timer ticks. After a jump at 0 ms the scroll is due at 150 and the
// clean-up at 3150; if the timer fires only at 400, the clean-up is still due at 3150, and if it
// fires at 4000, both run in this one call.
void MeetingPageViewModel::runDueJumpSteps()
{
    const QDateTime now = m_clock->now();
    // The earliest due step first, until none is due; a scroll adds its
    // clean-up 3 s after the time it was due.
    while (true) {
        const auto next = std::min_element(m_jumpSteps.begin(), m_jumpSteps.end(),
                                           [](const JumpStep& a, const JumpStep& b) { return a.due < b.due; });
        if (next == m_jumpSteps.end() || next->due > now)
            break;
        // Copied before the erase, which invalidates the iterator; the push below may also move
        // the remaining steps.
        const JumpStep step = *next;
        m_jumpSteps.erase(next);
        if (!step.scrolled) {
            emit scrollRequested(transcriptLineID(step.line));
            m_jumpSteps.push_back({step.due.addMSecs(unmarkDelayMs), step.line, true});
            continue;
        }
        // A newer jump's mark stays.
        if (m_highlightedLine == step.line) {
            m_highlightedLine.reset();
            emit highlightedLineChanged();
            m_rows.refreshMarks();
        }
        if (m_jumpTarget) {
            m_jumpTarget.reset();
            emit jumpTargetChanged();
        }
    }
    armJumpTimer();
}

void MeetingPageViewModel::setShowFollowUp(bool show)
{
    if (show == m_showFollowUp)
        return;
    m_showFollowUp = show;
    emit showFollowUpChanged();
}

void MeetingPageViewModel::setEditingTitle(bool editing)
{
    if (editing == m_isEditingTitle)
        return;
    m_isEditingTitle = editing;
    emit titleEditingChanged();
}

void MeetingPageViewModel::setTitleDraft(const QString& draft)
{
    if (draft == m_titleDraft)
        return;
    m_titleDraft = draft;
    emit titleEditingChanged();
}

// m_rows asks this for each line. A line is marked by a jump or as the current find match, and the
// two can mark different lines at once. Since the rows do not notice a change by themselves,
// refreshMarks must follow each change to either.
bool MeetingPageViewModel::isMarked(int index) const
{
    if (m_highlightedLine == index)
        return true;
    return m_tab == Tab::transcript && findTarget() == transcriptLineID(index);
}

void MeetingPageViewModel::handleRenameRequest()
{
    // A request for another meeting stays in place and is not consumed.
    if (m_renameRequest.isEmpty() || m_renameRequest != m_meetingID)
        return;
    // Cleared before the signals and the editing start, so a listener that calls back in finds
    // nothing left to handle.
    m_renameRequest.clear();
    emit renameRequestChanged();
    emit renameRequestConsumed();
    beginEditingTitle();
}

void MeetingPageViewModel::beginEditingTitle()
{
    // The draft starts as the title shown, which lets renamesOnSave recognise an automatic title
    // that was submitted unchanged.
    setTitleDraft(shownTitle());
    setEditingTitle(true);
}

void MeetingPageViewModel::commitTitle()
{
    // A commit that arrives after the edit has ended, also by cancelTitle, sends nothing, so a
    // cancelled draft cannot become the title.
    if (!m_isEditingTitle)
        return;
    // The draft goes as typed: the model trims it, and an empty one clears
    // the custom title.
    if (m_meeting && MeetingHeaderRules::renamesOnSave(*m_meeting, m_titleDraft) && m_actions.setTitle)
        m_actions.setTitle(m_meeting->id, m_titleDraft);
    // Editing ends whether or not the title was sent.
    setEditingTitle(false);
}

void MeetingPageViewModel::cancelTitle()
{
    setEditingTitle(false);
}

void MeetingPageViewModel::setFindQuery(const QString& query)
{
    if (query == m_findQuery)
        return;
    m_findQuery = query;
    m_findNumber = 0;
    refreshFind();
}

// m_findNumber can be too high after the text changed, so it is clamped here and not corrected:
// number 4 with three matches left gives index 2, the last one.
std::optional<QString> MeetingPageViewModel::findTarget() const
{
    if (m_findMatches.isEmpty())
        return std::nullopt;
    return m_findMatches[std::min<qsizetype>(m_findNumber, m_findMatches.size() - 1)];
}

// The position counts from 1 and is clamped as in findTarget: number 0 of three matches reads "1
// de 3". A blank query shows nothing, while a query without matches says so.
QString MeetingPageViewModel::findCounter() const
{
    if (trimmedQuery(m_findQuery).isEmpty())
        return {};
    if (m_findMatches.isEmpty())
        return kavuText("Sin resultados");
    // Plain digits, without grouping.
    const qsizetype position = std::min<qsizetype>(m_findNumber, m_findMatches.size() - 1) + 1;
    return kavuText("%1 de %2").arg(QString::number(position), QString::number(m_findMatches.size()));
}

// Computes the matches first, since the highlight, the current ID and the row marks are all taken
// from them.
void MeetingPageViewModel::refreshFind()
{
    m_findMatches = m_meeting ? findMatches(*m_meeting, m_tab, m_showFind, m_findQuery, isLive()) : QStringList();
    if (m_summaryView) {
        m_summaryView->setHighlight(findHighlight());
        m_summaryView->setCurrentID(findTargetValue());
    }
    m_rows.setQuery(findHighlight());
    m_rows.refreshMarks();
    emit findChanged();
    const std::optional<QString> target = findTarget();
    // Scrolls only when the target is a different line from last time, so a reload with the same
    // match does not pull the reader back to it. Losing the target is remembered too, so the same
    // line scrolls again when it returns.
    if (target != m_lastFindTarget) {
        m_lastFindTarget = target;
        if (target)
            emit scrollRequested(*target);
    }
}

void MeetingPageViewModel::openFind()
{
    if (!m_showFind) {
        m_showFind = true;
        refreshFind();
    }
    // Sent also when the bar is already open, so asking for it again brings the focus back to the
    // field.
    emit findFocusRequested();
}

void MeetingPageViewModel::findNext()
{
    const qsizetype count = m_findMatches.size();
    if (count == 0)
        return;
    // Clamps a number that is too high, steps on and wraps: with three matches, 2 goes to 0, and a
    // leftover 5 counts as 2 and also goes to 0.
    m_findNumber = int((std::min<qsizetype>(m_findNumber, count - 1) + 1) % count);
    refreshFind();
}

void MeetingPageViewModel::findPrevious()
{
    const qsizetype count = m_findMatches.size();
    if (count == 0)
        return;
    // Adding count before the modulo keeps the value from going negative: with three matches, 0
    // becomes (0 + 3 - 1) % 3 = 2, the last one.
    m_findNumber = int((std::min<qsizetype>(m_findNumber, count - 1) + count - 1) % count);
    refreshFind();
}

// Clears the fields directly rather than through setFindQuery, so the matches are worked out once.
// When everything is clear already, no signal goes out.
void MeetingPageViewModel::closeFind()
{
    if (!m_showFind && m_findQuery.isEmpty() && m_findNumber == 0)
        return;
    m_showFind = false;
    m_findQuery.clear();
    m_findNumber = 0;
    refreshFind();
}

bool MeetingPageViewModel::canFollowUp() const
{
    if (!hasSummary(m_meeting))
        return false;
    const MeetingStatus status = m_meeting->status;
    return status != MeetingStatus::recording && status != MeetingStatus::transcribing
        && status != MeetingStatus::summarizing;
}

bool MeetingPageViewModel::canCopySummary() const
{
    return hasSummary(m_meeting);
}

bool MeetingPageViewModel::canCopyTranscript() const
{
    return m_meeting && !m_meeting->transcript.empty();
}

bool MeetingPageViewModel::canResummarize() const
{
    // canCopyTranscript also proves that there is a meeting, so it must stay in front of the
    // status test.
    return canCopyTranscript() && isFinished(m_meeting->status);
}

// Needs the audio but no transcript, so a meeting whose transcription failed can run again.
// m_hasAudio is the value refreshStatus last stored, not a new look at the disk.
bool MeetingPageViewModel::canReprocess() const
{
    return m_meeting && isFinished(m_meeting->status) && m_model && m_hasAudio;
}

// Gives the reason only when missing audio is what stands in the way; a meeting that is still
// being processed gets no text.
QString MeetingPageViewModel::reprocessTooltip() const
{
    if (!m_meeting || !m_model || m_hasAudio)
        return {};
    return kavuText("El audio de esta reunión ya se borró (Ajustes › Grabación).");
}

// The stored kind wins. A summary without one counts as general, and with neither there is no
// template, which the menu title shows as "Sin identificar".
std::optional<MeetingTemplate> MeetingPageViewModel::currentTemplate() const
{
    if (!m_meeting)
        return std::nullopt;
    if (m_meeting->templateKind)
        return m_meeting->templateKind;
    if (m_meeting->summary)
        return MeetingTemplate::general;
    return std::nullopt;
}

// A pasteboard passed to the constructor takes the place of the general one. The copy methods test
// the result for null before they use it.
Pasteboard* MeetingPageViewModel::pasteboard() const
{
    return m_pasteboard ? m_pasteboard : Pasteboard::general();
}

void MeetingPageViewModel::copySummary()
{
    Pasteboard* board = pasteboard();
    if (!canCopySummary() || !board)
        return;
    MinutesFormatter::copy(MinutesFormatter::sections(*m_meeting->summary), true, *board);
}

void MeetingPageViewModel::copySection(int index)
{
    Pasteboard* board = pasteboard();
    if (!canCopySummary() || !board)
        return;
    // The index counts titled sections only, as in m_sectionTitles: if the first of three sections
    // has no title, index 0 is the second. The list is built again from the current summary, so
    // the range is checked against that.
    std::vector<MinutesFormatter::Section> titled;
    for (MinutesFormatter::Section& section : MinutesFormatter::sections(*m_meeting->summary))
        if (!section.title.isEmpty())
            titled.push_back(std::move(section));
    if (index < 0 || index >= int(titled.size()))
        return;
    MinutesFormatter::copy({titled[size_t(index)]}, false, *board);
}

void MeetingPageViewModel::copyTranscript()
{
    Pasteboard* board = pasteboard();
    if (!canCopyTranscript() || !board)
        return;
    board->clear();
    board->write({QString(), std::nullopt, m_meeting->displayTranscriptText()});
}

// Needs the same conditions as resummarize, a transcript and a finished meeting. Text that names
// no template is ignored.
void MeetingPageViewModel::chooseTemplate(const QString& raw)
{
    const std::optional<MeetingTemplate> kind = meetingTemplateFromRawValue(raw);
    if (!kind || !canResummarize() || !m_actions.setTemplate)
        return;
    m_actions.setTemplate(*kind, m_meeting->id);
}

void MeetingPageViewModel::resummarize()
{
    if (canResummarize() && m_actions.resummarize)
        m_actions.resummarize(m_meeting->id);
}

// Checks the conditions again instead of relying on the menu, since the status or the audio may
// have changed while it was open.
void MeetingPageViewModel::reprocess()
{
    if (canReprocess() && m_actions.reprocess)
        m_actions.reprocess(m_meeting->id);
}

void MeetingPageViewModel::revealFolder()
{
    if (!m_meeting || !m_model || !m_actions.reveal)
        return;
    // The folder the store loaded the meeting from: an id is never used as a
    // path of its own.
    const std::optional<QString> folder = m_model->store().folderPath(m_meeting->id);
    if (folder)
        m_actions.reveal(*folder);
}

} // namespace kavu
