/*
 * Runs one summary of a stored meeting from start to final status. It marks the meeting as being
 * summarized, gathers preferences, notes, history and choices into a context, and waits for the
 * Summarizer. The wait is the point where everything may change: the object may be gone and the
 * meeting may have been edited, so afterwards the code checks itself first and reads the meeting
 * anew before each write. Both outcomes end in the store and in telemetry; only a success goes on
 * to the to-do and audio steps.
 */
#include "model/MeetingSummary.h"

#include "foundation/AppLanguage.h"
#include "model/ErrorText.h"
#include "model/SummaryRules.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "records/TaskStore.h"
#include "models/LocalLLMModel.h"
#include "summaries/CloudCredentials.h"
#include "summaries/CloudUsage.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace kavu {

// The stores, the telemetry sink and the clock are kept by reference, so they must outlive this
// object and any summary still running on it.
MeetingSummary::MeetingSummary(MeetingStore& store, TaskStore& tasks, ProjectStore& projects, TelemetrySink& telemetry,
                               Hooks hooks, Summarizer::Engines engines, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_tasks(tasks)
    , m_projects(projects)
    , m_telemetry(telemetry)
    , m_hooks(std::move(hooks))
    , m_engines(std::move(engines))
    , m_clock(clock)
{
}

// The id is taken by value because the coroutine goes on after the caller's own string may be
// gone. An unknown id ends the call with nothing written.
QCoro::Task<void> MeetingSummary::summarize(QString id)
{
    const auto found = m_store.meeting(id);
    if (!found)
        co_return;
    // Copied before the status changes below, this is the meeting as it was when asked; the
    // context, the transcript sent and the later comparison in applyResult all rest on it.
    const Meeting snapshot = *found;
    if (auto marked = m_store.meeting(id)) {
        marked->status = MeetingStatus::summarizing;
        marked->statusDetail = kavu::tr("Generando resumen…");
        m_store.save(*marked);
    }
    // Shared with the Summarizer so that the calls made before a failure can still be counted
    // after the exception.
    auto collector = std::make_shared<ClaudeUsageCollector>();
    const QDateTime started = m_clock.now();

    const Preferences preferences = m_hooks.preferences ? m_hooks.preferences() : Preferences{};
    const bool hasRoute = m_engines.hasCloudRoute ? m_engines.hasCloudRoute() : ClaudeClient::route().has_value();
    // The resolved engine is used here only for telemetry; the Summarizer is given the user's own
    // preference.
    const SummaryEngine engine = SummaryRules::resolvedEngine(
        preferences.engine, !Summarizer::appleUnavailableReason().has_value(), hasRoute);
    // Falling to the local model for want of a key or a sign-in: a failure
    // to fetch that model must name what is missing, not only the network.
    const CloudCredentials* credentials = CloudCredentials::shared();
    const bool backendConfigured = credentials && credentials->config().has_value();
    const QString localModel = m_engines.localModelPath ? m_engines.localModelPath() : LocalLLMModel::fileURL();
    // Worked out before the wait, while the key, the sign-in and the model file are as the run
    // finds them.
    const bool withoutRoute = SummaryRules::missingCloudRoute(preferences.engine, hasRoute, backendConfigured,
                                                              QFileInfo::exists(localModel))
                                  .has_value();

    SummaryContext context = SummaryContext::fromMeeting(snapshot, preferences.userName, preferences.userRole,
                                                         preferences.userContext, m_clock);
    context.templateKind = snapshot.templateKind;
    context.userStyle = preferences.summaryStyle.trimmed();
    context.history = m_hooks.seriesHistory ? m_hooks.seriesHistory(snapshot) : QString();
    context.projectPending = m_hooks.projectPending ? m_hooks.projectPending(snapshot) : QString();
    if (snapshot.calendarEvent) {
        context.eventTitle = snapshot.calendarEvent->title;
        if (m_hooks.invitees)
            context.invitees = m_hooks.invitees(*snapshot.calendarEvent);
        context.eventNotes = snapshot.calendarEvent->notes.value_or(QString());
    }
    context.userNotes = snapshot.notes.value_or(QString()).trimmed();
    context.vocabulary = preferences.vocabulary;
    context.wantsNames = true;
    // Kept until the end: applyResult gets these same choices, so the answer is read against what
    // was offered and not against a list that changed during the wait.
    const SummaryRules::Choices asked = SummaryRules::choices(snapshot, m_store.meetings(), m_projects);
    context.wantsTitle = asked.wantsTitle;
    context.seriesChoices = asked.seriesChoices;
    context.projectChoices = asked.projectChoices;

    // Progress is written only while this call still waits, so a late text
    // never replaces the final status.
    auto waiting = std::make_shared<bool>(true);
    QPointer<MeetingSummary> self(this);
    auto progress = [self, waiting, id](QString text) {
        // The text is queued to this object's thread, so the store and the waiting flag are read
        // there and not in the middle of the Summarizer's work.
        QMetaObject::invokeMethod(
            self.data(),
            [self, waiting, id, text] {
                if (!self || !*waiting)
                    return;
                // A text already shown is not written again.
                if (auto meeting = self->m_store.meeting(id); meeting && meeting->statusDetail != text) {
                    meeting->statusDetail = text;
                    self->m_store.save(*meeting);
                }
            },
            Qt::QueuedConnection);
    };

    // Measured before the wait for the failure report; the success report below measures again.
    const qint64 minutes = SummaryRules::lengthInMinutes(snapshot, m_clock.now());
    std::optional<Summarizer::Result> result;
    std::exception_ptr failure;
    try {
        result = co_await Summarizer::summarize(snapshot.transcriptText(), context, preferences.engine, collector,
                                                progress, m_engines);
    } catch (...) {
        // Only stored here, so that success and failure both pass through the end of the waiting
        // state and the check that this object still exists.
        failure = std::current_exception();
    }
    *waiting = false;
    // The model went away (quit) while the summary ran: nothing left to write to.
    if (!self)
        co_return;

    // A failed summary still leaves the meeting as done, with the reason in its detail text; the
    // minutes it had before are not touched.
    if (failure) {
        const QString message = errorText(failure);
        m_telemetry.error(QStringLiteral("summary"), message,
                          QStringLiteral("engine %1, %2 min").arg(rawValue(engine)).arg(minutes));
        const ClaudeUsage total = collector->total();
        if (auto stored = m_store.meeting(id)) {
            // Usage adds up over attempts: a meeting with 2 calls on record and 1 more in this
            // failed run ends with 3. With no calls made, an unset usage stays unset.
            if (total.calls > 0)
                stored->claudeUsage = stored->claudeUsage.value_or(ClaudeUsage{}) + total;
            stored->status = MeetingStatus::done;
            // The file is looked up again because it may have arrived during the wait; then the
            // missing key or sign-in no longer explains the failure and the plain message is used.
            stored->statusDetail = withoutRoute && !QFileInfo::exists(localModel)
                                       ? SummaryRules::failedWithoutRoute(backendConfigured, message)
                                       : kavu::tr("Sin resumen: ") + message;
            m_store.save(*stored);
        }
        co_return;
    }

    // Read before applyResult overwrites the minutes, since carryOver needs the old and the new
    // text. It comes from the store and not from the snapshot, so an edit made during the wait
    // counts.
    const std::optional<QString> oldMinutes = m_store.meeting(id).and_then([](const Meeting& m) { return m.summary; });
    if (auto stored = m_store.meeting(id)) {
        SummaryRules::applyResult(*stored, snapshot, *result, asked, m_projects, preferences.userName);
        m_store.save(*stored);
    }
    const std::optional<QString> newMinutes = m_store.meeting(id).and_then([](const Meeting& m) { return m.summary; });
    // Runs before the task passes are started, so they begin with the to-do state already carried
    // over.
    m_tasks.carryOver(id, oldMinutes, newMinutes, false);
    if (m_hooks.startTaskPasses)
        m_hooks.startTaskPasses(id);
    // A retention of 0 days asks for the clean-up as soon as the summary is written; any other
    // value starts none here.
    if (preferences.audioRetentionDays == 0 && m_hooks.cleanUpAudio)
        m_hooks.cleanUpAudio();

    m_telemetry.track(QStringLiteral("summary_done"),
                      {{QStringLiteral("engine"), rawValue(engine)},
                       {QStringLiteral("model"), result->model.value_or(QString())},
                       {QStringLiteral("template"), rawValue(result->templateKind)},
                       {QStringLiteral("minutes"), QString::number(SummaryRules::lengthInMinutes(snapshot, m_clock.now()))},
                       {QStringLiteral("seconds"), QString::number(started.secsTo(m_clock.now()))},
                       {QStringLiteral("tasks"), QString::number(SummaryRules::openTaskCount(result->minutes))},
                       {QStringLiteral("series"), context.history.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")}});
}

} // namespace kavu
