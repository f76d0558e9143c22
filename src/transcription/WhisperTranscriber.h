#pragma once

#include "models/WhisperFiles.h"
#include "models/WhisperModel.h"
#include "transcription/WhisperSegment.h"
#include "transcription/WhisperWeights.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include "foundation/CoreShare.h"

#include <QThreadPool>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct whisper_context;
struct whisper_full_params;
struct whisper_state;

namespace kavu {

struct TranscriptionError {
    enum class Kind { modelLoadFailed, whisperFailed, unreadableTrack };
    Kind kind = Kind::modelLoadFailed;
    QString fileName; // modelLoadFailed
    int code = 0;     // whisperFailed
    QString detail;   // unreadableTrack: the reader's own words

    static TranscriptionError modelLoad(QString fileName)
    {
        TranscriptionError e;
        e.fileName = std::move(fileName);
        return e;
    }
    static TranscriptionError whisper(int code)
    {
        TranscriptionError e;
        e.kind = Kind::whisperFailed;
        e.code = code;
        return e;
    }
    static TranscriptionError unreadable(QString detail)
    {
        TranscriptionError e;
        e.kind = Kind::unreadableTrack;
        e.detail = std::move(detail);
        return e;
    }

    QString errorDescription() const;
};

template <class T>
using TranscriptionResult = std::expected<T, TranscriptionError>;

// Turns one 16 kHz mono track into timed segments and words with whisper.cpp,
// dropping quiet segments, known hallucinations and repeats. Requests run one
// at a time on the transcriber's own thread, with a decoding state of its own
// over the model's shared weights.
class WhisperTranscriber {
public:
    // Loads the chosen model's file, or shares the weights already loaded from
    // it. A missing, damaged or cut file gives modelLoadFailed, never a crash.
    static TranscriptionResult<std::unique_ptr<WhisperTranscriber>> create(WhisperModel model);

    // Waits for the request under way, then frees its state and lets go of
    // the weights.
    ~WhisperTranscriber();

    WhisperTranscriber(const WhisperTranscriber&) = delete;
    WhisperTranscriber& operator=(const WhisperTranscriber&) = delete;

    // `language` is "auto" or a code such as "es"; `vocabulary` the user's
    // names and terms, possibly empty.
    QFuture<TranscriptionResult<std::vector<WhisperSegment>>> transcribe(const QString& path, const QString& language,
                                                                         const QString& vocabulary);

    // whisper.cpp's code for the language of more than 3 s of audio.
    QFuture<std::optional<QString>> detectLanguage(std::vector<float> samples);

    // The samples of a track file as floats, after mending an unclosed
    // header. No resampling: tracks are 16 kHz mono.
    static TranscriptionResult<std::vector<float>> readSamples(const QString& path);

    WhisperModel model() const { return m_model; }

    // Sees, and in tests may adjust, the parameters of each whisper.cpp call
    // just before it runs.
    using ParamsObserver = std::function<void(whisper_full_params&)>;
    void setParamsObserver(ParamsObserver observer) { m_observer = std::move(observer); }

    // Active processors − 2, within 2…8: the threads of a run on an idle
    // machine. Each run takes fewer where other programs keep processors
    // busy (CoreShare).
    static int threadCount();

private:
    WhisperTranscriber(std::unique_ptr<WhisperState> state, WhisperModel model);

    TranscriptionResult<std::vector<WhisperSegment>> run(const QString& path, const QString& language,
                                                         const QString& vocabulary);
    std::optional<QString> runDetection(const std::vector<float>& samples);

    std::unique_ptr<WhisperState> m_state;
    WhisperModel m_model;
    ParamsObserver m_observer;
    CoreShare m_cores; // read on the worker only
    QThreadPool m_worker; // one thread: one request at a time
};

// The parameters of every transcription run, recorded or live: greedy with
// token times and the fallback thresholds, the prompt when given, VAD when
// its file exists. The texts must outlive the run.
whisper_full_params whisperTranscriptionParams(const QByteArray& language, const QByteArray& prompt,
                                               const QByteArray& vadPath);

// The kept segments of the state's last run over `samples`, with times held
// within that audio and then moved by `offset` seconds.
std::vector<WhisperSegment> collectWhisperSegments(const WhisperState& state, std::span<const float> samples,
                                                   double offset = 0);

} // namespace kavu
