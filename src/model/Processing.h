#pragma once

#include "model/AudioImporter.h"
#include "model/AudioRetention.h"
#include "model/MeetingSummary.h"
#include "model/MeetingTranscription.h"
#include "model/ProcessingQueue.h"
#include "model/SeriesContext.h"
#include "model/TaskPassRunner.h"

#include <QObject>

#include <memory>

namespace kavu {

// Everything between a stopped or imported meeting and its stored minutes,
// wired together for the application model: the queue and its two steps,
// the to-do passes, the import, the series context and audio retention.
class Processing : public QObject {
    Q_OBJECT

public:
    struct Preferences {
        QString modelName;
        QString language;
        QString userName;
        QString userRole;
        QString userContext;
        QString summaryStyle;
        SummaryEngine engine = SummaryEngine::automatic;
        int audioRetentionDays = 7;
        QStringList vocabularyTerms;
    };
    struct Hooks {
        std::function<Preferences()> preferences;
        std::function<std::optional<QString>()> recordingID;
        std::function<std::optional<MeetingTranscription::ParkedLive>(const QString&)> takeLive;
        // The invitees of an event other than the user, by name.
        std::function<QStringList(const CalendarEvent&)> invitees;
        std::function<void(std::optional<double>)> setDownloadProgress;
        std::function<void(const Diarization&, const QString&)> afterTranscript;
        MeetingBrief::Merger merger = &MeetingBrief::merged;
    };
    struct Parts {
        MeetingTranscription::Parts transcription;
        Summarizer::Engines summary;
        TaskPassRunner::Cloud cloud;
    };

    Processing(MeetingStore& store, TaskStore& tasks, ProjectStore& projects, Settings& settings,
               TelemetrySink& telemetry, Hooks hooks, Parts parts = {}, const Clock& clock = Clock::system(),
               QObject* parent = nullptr);

    ProcessingQueue& queue() { return *m_queue; }
    MeetingTranscription& transcription() { return *m_transcription; }
    MeetingSummary& summary() { return *m_summary; }
    TaskPassRunner& passes() { return *m_passes; }
    AudioRetention& retention() { return *m_retention; }
    AudioImporter& importer() { return *m_importer; }
    // The whisper model's files are on disk, and a transcriber of it, through
    // the same parts as the queue's transcription.
    bool whisperDownloaded(WhisperModel model) const;
    QCoro::Task<std::shared_ptr<ChannelTranscriber>> loadWhisper(WhisperModel model) const;
    const SeriesContext& context() const { return *m_context; }

    void enqueue(const QString& id, bool summaryOnly) { m_queue->enqueue(id, summaryOnly); }
    QFuture<void> cleanUpAudio();

private:
    MeetingStore& m_store;
    bool m_cleanUpAfterWrites = false;
    Hooks m_hooks;
    MeetingTranscription::Parts m_whisperParts; // empty members: the real ones
    std::unique_ptr<SeriesContext> m_context;
    std::unique_ptr<AudioRetention> m_retention;
    std::unique_ptr<TaskPassRunner> m_passes;
    std::unique_ptr<MeetingTranscription> m_transcription;
    std::unique_ptr<MeetingSummary> m_summary;
    std::unique_ptr<ProcessingQueue> m_queue;
    std::unique_ptr<AudioImporter> m_importer;
};

} // namespace kavu
