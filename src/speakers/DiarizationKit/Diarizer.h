#pragma once

#include "Diarization.h"
#include "SpeakerSegmenter.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kavu {

// The engine's model files, relative to its folder, with their SHA-256.
namespace DiarizationModelFiles {
const std::map<QString, QString>& sha256();
// Every listed file under `modelsDirectory`/speaker-diarization matches.
bool verify(const QString& modelsDirectory);
} // namespace DiarizationModelFiles

// Tells the speakers of an audio file apart. Owns one worker thread and runs
// one request at a time; engines prepared for a speaker bound are kept.
// Speech regions come from the voice-activity model whenever its file is in
// place at the time of a request, else from the energy rule.
class Diarizer {
public:
    // Prepares the unbounded engine: fetches, checks, then loads its models.
    // The voice-activity model is whisper's (WhisperModel::vadFileURL()).
    static std::expected<std::unique_ptr<Diarizer>, DiarizationError> make(const QString& modelsDirectory);
    static std::expected<std::unique_ptr<Diarizer>, DiarizationError> make(const QString& modelsDirectory,
                                                                          const QString& voiceActivityModel);

    // Stops the request under way at its next step and waits for it.
    ~Diarizer();

    QString modelsDirectory() const { return m_modelsDirectory; }

    // On the diarizer's own thread.
    QFuture<std::expected<Diarization, DiarizationError>> diarize(const QString& path, std::optional<int> maxSpeakers,
                                                                  std::optional<int> invitedOthers, bool mergeFragments);
    // On the calling thread, after any request already running.
    std::expected<Diarization, DiarizationError> diarizeNow(const QString& path, std::optional<int> maxSpeakers,
                                                            std::optional<int> invitedOthers, bool mergeFragments);

    // Numbers the engine's speakers by first appearance and gathers their voices.
    static Diarization fromSegments(const SpeakerSegmenter::Result& result, std::optional<int> invitedOthers,
                                    bool mergeFragments);
    static Diarization mergingFragments(const Diarization& diarization, std::optional<int> invitedOthers);
    // Seconds in which each speaker, and nobody else, speaks.
    static std::map<int, double> soloSeconds(const std::vector<SpeakerTurn>& turns);
    static std::optional<std::vector<float>> normalized(const std::vector<float>& vector) { return normalizedEmbedding(vector); }

private:
    Diarizer(QString modelsDirectory, QString voiceActivityModel);
    std::expected<SpeakerSegmenter*, DiarizationError> manager(std::optional<int> maxSpeakers);
    // The loaded voice-activity model, loaded on first use; none while its
    // file is absent or cannot be loaded (logged).
    VoiceActivity* voiceActivity();

    QString m_modelsDirectory;
    QString m_voiceActivityModel;
    std::unique_ptr<VoiceActivity> m_voiceActivity;
    std::map<std::optional<int>, std::unique_ptr<SpeakerSegmenter>> m_managers;
    std::mutex m_lock;
    std::atomic<bool> m_stopping = false;
    QThreadPool m_thread;
};

} // namespace kavu
