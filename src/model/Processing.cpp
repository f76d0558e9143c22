/*
 * Builds the chain that takes a meeting from its audio to stored minutes and joins the parts
 * through callbacks. The constructor turns one set of hooks into the narrower sets the
 * transcription and summary steps take, then hands both steps to the queue. Imported meetings
 * enter that queue, and the summary step gets callbacks for the to-do passes and the audio
 * cleanup. These callbacks reach the members through `this`, so they must not run once this object
 * is gone.
 */
#include "model/Processing.h"

#include "records/MeetingStore.h"

namespace kavu {

Processing::Processing(MeetingStore& store, TaskStore& tasks, ProjectStore& projects, Settings& settings,
                       TelemetrySink& telemetry, Hooks hooks, Parts parts, const Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_hooks(std::move(hooks))
{
    // Asks the hook on each call, so a changed setting reaches the next reader. The lambdas below
    // capture it by value because this local ends with the constructor.
    const auto preferences = [this] { return m_hooks.preferences ? m_hooks.preferences() : Preferences{}; };
    m_context = std::make_unique<SeriesContext>(store, tasks, projects, m_hooks.merger);
    m_retention = std::make_unique<AudioRetention>(store, settings, clock, [this] {
        return m_hooks.recordingID ? m_hooks.recordingID() : std::nullopt;
    });
    m_passes = std::make_unique<TaskPassRunner>(store, tasks, settings, telemetry,
                                                [preferences] { return preferences().userName; }, parts.cloud, clock);

    MeetingTranscription::Hooks transcriptionHooks;
    transcriptionHooks.takeLive = m_hooks.takeLive;
    transcriptionHooks.preferences = [preferences] {
        const Preferences p = preferences();
        return MeetingTranscription::Preferences{p.modelName, p.language, p.userName, p.vocabularyTerms};
    };
    // Only the count is passed on: three names give 3, and a missing hook gives 0.
    transcriptionHooks.invitedOthers = [this](const CalendarEvent& event) {
        return m_hooks.invitees ? static_cast<int>(m_hooks.invitees(event).size()) : 0;
    };
    transcriptionHooks.setDownloadProgress = m_hooks.setDownloadProgress;
    transcriptionHooks.afterTranscript = m_hooks.afterTranscript;
    m_whisperParts = parts.transcription;
    m_transcription = std::make_unique<MeetingTranscription>(store, telemetry, transcriptionHooks, parts.transcription);

    MeetingSummary::Hooks summaryHooks;
    summaryHooks.preferences = [preferences] {
        const Preferences p = preferences();
        return MeetingSummary::Preferences{p.userName,     p.userRole, p.userContext,     p.summaryStyle,
                                           p.engine,       p.audioRetentionDays, p.vocabularyTerms};
    };
    summaryHooks.invitees = [this](const CalendarEvent& event) {
        return m_hooks.invitees ? m_hooks.invitees(event) : QStringList();
    };
    summaryHooks.seriesHistory = [this](const Meeting& meeting) { return m_context->seriesHistory(meeting); };
    summaryHooks.projectPending = [this, preferences](const Meeting& meeting) {
        return m_context->projectPending(meeting, preferences().userName);
    };
    summaryHooks.startTaskPasses = [this](const QString& id) {
        // Two tasks of their own; the queue does not wait for them.
        QCoro::connect(m_passes->linkSimilarTasks(id), this, [](bool) {});
        QCoro::connect(m_passes->addTaskContext(id), this, [] {});
    };
    summaryHooks.cleanUpAudio = [this] { cleanUpAudio(); };
    m_summary = std::make_unique<MeetingSummary>(store, tasks, projects, telemetry, summaryHooks, parts.summary, clock);

    // The queue is declared after the two steps and so destroyed before them: a transcription that
    // ends during teardown finds the queue gone, and its loop stops there.
    m_queue = std::make_unique<ProcessingQueue>(ProcessingQueue::Steps{
        [this](QString id) { return m_transcription->transcribe(id); },
        [this](QString id) { return m_summary->summarize(id); },
        [this] { m_transcription->release(); },
    });
    // False asks for a full run, since an imported meeting has no transcript yet.
    m_importer = std::make_unique<AudioImporter>(store, telemetry, [this](const QString& id) { enqueue(id, false); },
                                                 clock);
}

QFuture<void> Processing::cleanUpAudio()
{
    const int days = m_hooks.preferences ? m_hooks.preferences().audioRetentionDays : 7;
    // A meeting whose file is still being written keeps its audio for now;
    // the cleanup runs again once the writes are in.
    if (m_store.writing() && !m_cleanUpAfterWrites) {
        // Calls made during the same writes share one connection: three of them lead to one later
        // run. The flag is cleared before that run, so it can wait again if new writes have begun.
        m_cleanUpAfterWrites = true;
        connect(&m_store, &MeetingStore::writesLanded, this, [this] {
            m_cleanUpAfterWrites = false;
            cleanUpAudio();
        }, Qt::SingleShotConnection);
    }
    // The future covers this pass only, not the repeat after the writes.
    return m_retention->cleanUpAudio(days);
}

bool Processing::whisperDownloaded(WhisperModel model) const
{
    return m_whisperParts.isDownloaded ? m_whisperParts.isDownloaded(model) : model.isDownloaded();
}

QCoro::Task<std::shared_ptr<ChannelTranscriber>> Processing::loadWhisper(WhisperModel model) const
{
    // Each part falls back on its own, so a replaced `load` can go with the real download check.
    if (m_whisperParts.load)
        return m_whisperParts.load(model);
    return MeetingTranscription::loadWhisper(model);
}

} // namespace kavu
