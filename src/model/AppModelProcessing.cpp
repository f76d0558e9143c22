/*
 * Builds the Processing object that runs transcription and summaries, and connects it to the model
 * through hooks, replaceable parts and a mirrored queue state. Most of the other methods forward
 * to m_processing without a null check, so makeProcessing has to run before them. The hooks
 * capture the model itself, which owns m_processing.
 */
#include "AppModel.h"

#include "Processing.h"
#include "transcription/LiveTranscriber.h"
#include "SummaryRules.h"
#include "records/MeetingStore.h"
#include "models/LocalLLMModel.h"
#include "summaries/ClaudeClient.h"
#include "summaries/CloudCredentials.h"

#include <QFileInfo>

namespace kavu {

void AppModel::makeProcessing(Environment& environment)
{
    Processing::Hooks hooks;
    // Read afresh on each call, so a changed setting reaches whichever step asks next. The values
    // are matched by position and must keep the order of the fields in Preferences.
    hooks.preferences = [this] {
        return Processing::Preferences{m_modelName,    m_language,      m_userName,           m_userRole,
                                       m_userContext,  m_summaryStyle,  m_summaryEngine,      m_audioRetentionDays,
                                       vocabularyTerms()};
    };
    hooks.recordingID = [this] { return m_recordingID; };
    hooks.takeLive = [this](const QString& id) -> std::optional<MeetingTranscription::ParkedLive> {
        // Consumed whatever happens next: a later reprocessing runs whisper.
        const std::optional<LiveSession> live = takeFinishedLiveSession(id);
        if (!live)
            return std::nullopt;
        // Wraps a transcriber so that finish runs only when the result is wanted; the captured
        // shared_ptr keeps it alive until then. A channel without a transcriber gives an empty
        // function, which must be tested before it is called.
        auto finish = [](std::shared_ptr<LiveTranscriber> transcriber) -> std::function<QFuture<MeetingTranscription::LiveResult>()> {
            if (!transcriber)
                return {};
            return [transcriber] { return transcriber->finish(); };
        };
        return MeetingTranscription::ParkedLive{finish(live->mic), finish(live->system)};
    };
    hooks.invitees = [this](const CalendarEvent& event) {
        QStringList names;
        for (const CalendarEvent::Invitee& invitee : invitees(event))
            names << invitee.name;
        return names;
    };
    hooks.setDownloadProgress = [this](std::optional<double> value) { setDownloadProgress(value); };
    hooks.afterTranscript = [this](const Diarization& diarization, const QString& id) {
        recognizeVoices(diarization, id);
        nameSoleInvitee(id);
    };
    // Set only when the environment brings one, so that an empty value does not replace whatever
    // Processing::Hooks starts with.
    if (environment.briefMerger)
        hooks.merger = environment.briefMerger;

    m_converse = environment.converse;
    m_hasCloudRoute = environment.hasCloudRoute;
    Processing::Parts parts;
    parts.transcription = environment.transcriptionParts;
    parts.summary = environment.summaryEngines;
    parts.cloud = TaskPassRunner::Cloud{environment.hasCloudRoute, environment.converse};
    // Functions given specially for the summary win; the general ones of the environment only fill
    // the gaps.
    if (!parts.summary.hasCloudRoute)
        parts.summary.hasCloudRoute = environment.hasCloudRoute;
    if (!parts.summary.converse)
        parts.summary.converse = environment.converse;

    m_processing = std::make_unique<Processing>(*m_store, *m_tasks, *m_projects, *m_settings, *m_telemetry,
                                                std::move(hooks), std::move(parts), *m_clock);
    // The model's own queue fields mirror the loop, for the update check and
    // the screens.
    ProcessingQueue& queue = m_processing->queue();
    // The list is rebuilt from scratch on each signal, and the id and flag are copied before
    // changed() is emitted, so listeners see one consistent state. isBusy relies on the
    // m_processingID set here.
    connect(&queue, &ProcessingQueue::stateChanged, this, [this, &queue] {
        m_processingQueue.clear();
        for (const ProcessingQueue::Entry& entry : queue.entries())
            m_processingQueue.push_back({entry.id, entry.summaryOnly});
        m_processingID = queue.processingID();
        m_isProcessing = queue.isProcessing();
        emit changed();
    });
}

// The path is taken by value because the coroutine can outlive the caller's string; the copy lives
// in its frame. The same goes for the arguments of linkSimilarTasks and addTaskContext.
QCoro::Task<AudioImporter::Outcome> AppModel::importAudio(QString path)
{
    co_return co_await m_processing->importer().importAudio(path);
}

QString AppModel::seriesHistory(const Meeting& meeting) const
{
    return m_processing->context().seriesHistory(meeting);
}

QString AppModel::projectPending(const Meeting& meeting) const
{
    return m_processing->context().projectPending(meeting, m_userName);
}

std::optional<MeetingBrief> AppModel::brief(const QString& seriesKey, const QDateTime& before) const
{
    return SeriesContext::brief(briefInput(seriesKey, before));
}

// Adds the user's name and the current task items to what the series context gathers; brief turns
// the result into the finished brief.
SeriesContext::BriefInput AppModel::briefInput(const QString& seriesKey, const QDateTime& before) const
{
    return m_processing->context().briefInput(seriesKey, before, m_userName, m_taskItems);
}

QCoro::Task<bool> AppModel::linkSimilarTasks(std::optional<QString> around)
{
    co_return co_await m_processing->passes().linkSimilarTasks(around);
}

QCoro::Task<void> AppModel::addTaskContext(QString meetingID)
{
    co_await m_processing->passes().addTaskContext(meetingID);
}

QString AppModel::titled(const QString& title, const std::optional<QString>& project)
{
    return SummaryRules::titled(title, project);
}

// Not a coroutine itself: it passes on the task it gets, so the caller awaits that one directly.
QCoro::Task<std::shared_ptr<ChannelTranscriber>> AppModel::loadWhisper(WhisperModel model)
{
    return MeetingTranscription::loadWhisper(model);
}

// Collects the facts and leaves the verdict to SummaryRules. A route function from the environment
// replaces the ClaudeClient lookup entirely, even when it answers false. The shared credentials
// may be null, which counts as having no configuration.
std::optional<QString> AppModel::missingCloudRoute() const
{
    const CloudCredentials* credentials = CloudCredentials::shared();
    const bool route = m_hasCloudRoute ? m_hasCloudRoute() : ClaudeClient::route().has_value();
    return SummaryRules::missingCloudRoute(m_summaryEngine, route, credentials && credentials->config().has_value(),
                                           QFileInfo::exists(LocalLLMModel::fileURL()));
}

} // namespace kavu
