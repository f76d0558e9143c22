/*
 * Derives what the summary tab shows for one meeting and keeps the results in members that QML
 * reads. The input setters emit inputChanged, which leads to refresh() just as the model's own
 * signals do; refresh() recomputes the state, texts and buttons, feeds the markdown view and emits
 * changed. The markdown and notes views live as long as the model stays the same, while the rating
 * and added to-dos are also remade for each new meeting. What the user does in these views comes
 * back through callbacks that look up actions() at the time of the call.
 */
#include "SummaryTabViewModel.h"

#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"
#include "ui/library/MarkdownView.h"
#include "ui/library/MeetingPageRules.h"
#include "ui/library/MeetingTipsViewModel.h"
#include "ui/panels/AddedTasksSection.h"
#include "ui/panels/NotesSection.h"
#include "ui/panels/SummaryFeedbackView.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace kavu {

std::function<SummaryTabViewModel::Actions(AppModel&)> SummaryTabViewModel::defaultActions =
    &SummaryTabViewModel::modelActions;

SummaryTabViewModel::Actions SummaryTabViewModel::modelActions(AppModel& model)
{
    // Every action holds a guarded pointer, so a copy of the set may outlive the model: its calls
    // then do nothing, and addTask answers false.
    QPointer<AppModel> guarded(&model);
    Actions actions;
    actions.resummarize = [guarded](const QString& id) {
        if (guarded)
            guarded->resummarize(id);
    };
    actions.resolveTentative = [guarded](const QString& line, const QString& id, bool accept) {
        if (guarded)
            guarded->resolveTentative(line, id, accept);
    };
    actions.addTask = [guarded](const QString& typed, const QString& id) {
        return guarded && guarded->addTask(typed, id);
    };
    actions.deleteAddedTask = [guarded](const ActionItem& item) {
        if (guarded)
            guarded->deleteAddedTask(item);
    };
    actions.setNotes = [guarded](const QString& text, const QString& id) {
        if (guarded)
            guarded->setNotes(text, id);
    };
    actions.saveFeedback = [guarded](const SummaryFeedback& feedback, const QString& id) {
        if (guarded)
            guarded->saveFeedback(feedback, id);
    };
    return actions;
}

namespace {

QString kavuText(const char* text)
{
    return QCoreApplication::translate("Kavu", text);
}

// The preview shows the newest lines only; more than this offers the whole live text.
constexpr size_t previewLines = 6;

} // namespace

SummaryTabViewModel::SummaryTabViewModel(QObject* parent)
    : QObject(parent), m_tips(new MeetingTipsViewModel(this))
{
    // Connected before anything can emit inputChanged, so each setter only has to emit it to get a
    // new derivation. The direct call below fills the empty state's texts while there is no model
    // yet.
    connect(this, &SummaryTabViewModel::inputChanged, this, &SummaryTabViewModel::refresh);
    connect(m_tips, &MeetingTipsViewModel::openTasksRequested, this, &SummaryTabViewModel::openTasksRequested);
    refresh();
}

// This has to happen in the body: the notes' save callback goes through actions(), which reads
// m_actions and m_model, and both are gone by the time QObject deletes the child views.
SummaryTabViewModel::~SummaryTabViewModel()
{
    // Leaving the tab stores the notes being typed at once.
    if (m_notes && m_model)
        m_notes->leave();
}

QObject* SummaryTabViewModel::modelObject() const
{
    return m_model.data();
}

void SummaryTabViewModel::setModelObject(QObject* model)
{
    // An object of another type casts to null and so clears the model.
    setModel(qobject_cast<AppModel*>(model));
}

void SummaryTabViewModel::setModel(AppModel* model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    // Must come before m_model is replaced. The save callback builds its actions from m_model, so
    // leaving the notes afterwards would send text typed under the old model to the new one.
    if (m_notes && m_model)
        m_notes->leave();
    m_model = model;
    if (model) {
        connect(model, &AppModel::changed, this, &SummaryTabViewModel::refresh);
        connect(model, &AppModel::recordingIDChanged, this, &SummaryTabViewModel::refresh);
        connect(model, &AppModel::liveLinesChanged, this, &SummaryTabViewModel::refresh);
    }
    m_tips->setModel(model);
    // The child views hold the model's stores; new ones for a new model.
    if (m_markdown)
        m_markdown->deleteLater();
    if (m_notes)
        m_notes->deleteLater();
    // deleteLater() keeps the old views alive until the event loop runs, so the pointers are
    // cleared at once and nothing here reaches a view that is about to go.
    m_markdown = nullptr;
    m_notes = nullptr;
    if (model) {
        m_markdown = new MarkdownView(&model->tasks(), &model->store(), nullptr, this);
        m_markdown->setShowMoment([this](double seconds) { emit momentRequested(seconds); });
        m_markdown->setResolveTentative([this](const QString& line, const QString& id, bool accept) {
            if (const Actions a = actions(); a.resolveTentative)
                a.resolveTentative(line, id, accept);
        });
        m_notes = new NotesSection(model->store(), [this](const QString& text, const QString& id) {
            if (const Actions a = actions(); a.setNotes)
                a.setNotes(text, id);
        }, this);
    }
    // The views are replaced first, so that the derivation started by inputChanged fills the new
    // markdown view and not the old one.
    rebuildChildViews();
    emit inputChanged();
}

void SummaryTabViewModel::setMeetingID(const QString& meetingID)
{
    if (meetingID == m_meetingID)
        return;
    m_meetingID = meetingID;
    m_tips->setMeetingID(meetingID);
    rebuildChildViews();
    emit inputChanged();
}

void SummaryTabViewModel::setShowFind(bool show)
{
    // An unchanged value returns early, so a binding that writes the same value again costs no
    // derivation. The other setters do the same.
    if (show == m_showFind)
        return;
    m_showFind = show;
    emit inputChanged();
}

void SummaryTabViewModel::setFindQuery(const QString& query)
{
    if (query == m_findQuery)
        return;
    // The query is kept while the find bar is closed; refresh() passes it on as a highlight only
    // while the bar is open, so reopening the bar brings the highlight back.
    m_findQuery = query;
    emit inputChanged();
}

void SummaryTabViewModel::setCurrentID(const QString& id)
{
    if (id == m_currentID)
        return;
    m_currentID = id;
    emit inputChanged();
}

void SummaryTabViewModel::setCanOpenTasks(bool can)
{
    if (can == m_canOpenTasks)
        return;
    m_canOpenTasks = can;
    m_tips->setCanOpenTasks(can);
    emit inputChanged();
}

void SummaryTabViewModel::setActions(Actions actions)
{
    m_actions = std::move(actions);
}

SummaryTabViewModel::Actions SummaryTabViewModel::actions() const
{
    // A set given through setActions() replaces the default one as a whole. A member left empty in
    // it is not filled from the model: that action does nothing, and adding a task answers false.
    if (m_actions)
        return *m_actions;
    if (defaultActions && m_model)
        return defaultActions(*m_model);
    return {};
}

void SummaryTabViewModel::rebuildChildViews()
{
    // The rating and the added to-dos are made for one meeting each.
    if (m_feedback)
        m_feedback->deleteLater();
    if (m_addedTasks)
        m_addedTasks->deleteLater();
    m_feedback = nullptr;
    m_addedTasks = nullptr;
    if (m_model) {
        AppModel* model = m_model;
        m_feedback = new SummaryFeedbackView(model->store(), m_meetingID,
            [this](const SummaryFeedback& feedback, const QString& id) {
                if (const Actions a = actions(); a.saveFeedback)
                    a.saveFeedback(feedback, id);
            }, model->clock(), this);
        AddedTasksSection::Actions taskActions;
        taskActions.addTask = [this](const QString& typed, const QString& id) {
            const Actions a = actions();
            return a.addTask ? a.addTask(typed, id) : false;
        };
        taskActions.deleteAddedTask = [this](const ActionItem& item) {
            if (const Actions a = actions(); a.deleteAddedTask)
                a.deleteAddedTask(item);
        };
        // The user's name is not part of Actions, so this asks the model directly, even when other
        // actions were set.
        taskActions.userName = [model = QPointer<AppModel>(model)] { return model ? model->userName() : QString(); };
        m_addedTasks = new AddedTasksSection(model->store(), model->tasks(), m_meetingID, std::move(taskActions), this);
        // The notes view is kept across meetings and only told which one to show.
        if (m_notes)
            m_notes->show(m_meetingID);
    }
    emit childViewsChanged();
}

const Meeting* SummaryTabViewModel::meeting() const
{
    if (!m_model)
        return nullptr;
    // The result points into the store's own list, so it must not be kept past a change of that
    // list; callers look the meeting up again each time.
    const std::vector<Meeting>& meetings = m_model->store().meetings();
    const auto found = std::ranges::find(meetings, m_meetingID, &Meeting::id);
    return found == meetings.end() ? nullptr : &*found;
}

QString SummaryTabViewModel::stateName() const
{
    switch (m_state) {
    case State::minutes: return QStringLiteral("minutes");
    case State::live: return QStringLiteral("live");
    case State::empty: return QStringLiteral("empty");
    }
    return {};
}

void SummaryTabViewModel::writeSummary()
{
    // The button's text doubles as the permission: a call made while the button is hidden does
    // nothing.
    if (writeButton().isEmpty())
        return;
    if (const Actions a = actions(); a.resummarize)
        a.resummarize(m_meetingID);
}

void SummaryTabViewModel::updateSummary()
{
    if (!showsReassignedNotice())
        return;
    if (const Actions a = actions(); a.resummarize)
        a.resummarize(m_meetingID);
}

void SummaryTabViewModel::showAllLive()
{
    emit transcriptRequested();
}

void SummaryTabViewModel::refresh()
{
    // QML reads these many times a frame: they are worked out here, once per change.
    ++m_derivations;
    const Meeting* meeting = this->meeting();
    // A meeting found means there is a model, so m_model needs no check of its own here, nor below
    // in the live state.
    m_live = meeting && meeting->status == MeetingStatus::recording && m_model->recordingID() == m_meetingID;
    // Existing minutes win over a running recording, so m_live can be true while the state is
    // minutes.
    if (meeting && meeting->summary)
        m_state = State::minutes; // also while they are being rewritten
    else
        m_state = m_live ? State::live : State::empty;
    m_showsReassignedNotice = meeting && MeetingPageRules::showsReassignedNotice(*meeting);

    const size_t liveLines = m_state == State::live ? m_model->liveLines().size() : 0;
    m_liveIntro = liveLines > 0 ? kavuText("El resumen se escribe cuando termines. Mientras, esto es lo último que se dijo:")
                                : QString();
    // With 6 live lines the preview holds them all and there is no button; the seventh brings it.
    // With none, the intro is empty too.
    m_allLiveButton = liveLines > previewLines ? kavuText("Ver toda la transcripción en vivo") : QString();

    // A meeting the store no longer holds will get no minutes either.
    const bool finished = !meeting || MeetingPageRules::isFinished(meeting->status);
    m_emptySymbol = finished ? QStringLiteral("doc.plaintext") : QStringLiteral("hourglass");
    if (finished) {
        m_emptyTitle = kavuText("Sin resumen");
        // Members keep their text between derivations, so a description from an earlier state has
        // to be cleared.
        m_emptyDescription.clear();
    } else if (meeting->status == MeetingStatus::transcribing) {
        // The header names the step under way; while it is still the
        // transcription, this does not claim the summary is being written.
        m_emptyTitle = kavuText("Esperando la transcripción…");
        m_emptyDescription = kavuText("El resumen se escribe en cuanto termine. Esto puede tardar unos minutos.");
    } else {
        m_emptyTitle = kavuText("Preparando el resumen…");
        m_emptyDescription = kavuText("Esto puede tardar unos minutos.");
    }
    // A failed meeting's retry is in the header.
    const bool canWrite = meeting && !meeting->summary && meeting->status == MeetingStatus::done
        && !meeting->transcript.empty() && !meeting->statusDetail;
    m_writeButton = canWrite ? kavuText("Escribir el resumen") : QString();

    if (m_markdown) {
        // Without a meeting or a summary the view gets empty text, which replaces the minutes of
        // the meeting shown before.
        m_markdown->setMarkdown(meeting ? meeting->summary.value_or(QString()) : QString());
        m_markdown->setMeetingID(m_meetingID);
        m_markdown->setHighlight(m_showFind ? m_findQuery : QString());
        m_markdown->setCurrentID(m_currentID);
    }
    emit changed();
}

QObject* SummaryTabViewModel::markdownObject() const
{
    return m_markdown;
}

QObject* SummaryTabViewModel::feedbackObject() const
{
    return m_feedback;
}

QObject* SummaryTabViewModel::tipsObject() const
{
    // Made once in the constructor and never replaced, which is why its property can be CONSTANT
    // while the other child views need a signal.
    return m_tips;
}

QObject* SummaryTabViewModel::addedTasksObject() const
{
    return m_addedTasks;
}

QObject* SummaryTabViewModel::notesObject() const
{
    return m_notes;
}

} // namespace kavu
