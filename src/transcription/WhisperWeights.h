#pragma once

#include "speakers/DiarizationKit/SpeechPass.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

struct whisper_context;
struct whisper_full_params;
struct whisper_state;
struct whisper_vad_context;
struct whisper_vad_params;

namespace kavu {

// One model file's weights, loaded once while anything holds them: the live
// text of both tracks and the recorded tracks' transcription share a large
// model instead of holding a copy each. Each user decodes with a state of its
// own (WhisperState); the weights are only read while decoding, so states of
// one model may run on different threads at once.
class WhisperWeights {
public:
    // The loaded weights of `path`, shared with every holder of the same
    // file as it is now; a file replaced on disk loads anew. None when the
    // file does not load. Does not check the file: callers run
    // isLoadableWhisperModel first.
    static std::shared_ptr<WhisperWeights> load(const QString& path);

    ~WhisperWeights();
    WhisperWeights(const WhisperWeights&) = delete;
    WhisperWeights& operator=(const WhisperWeights&) = delete;

    whisper_context* context() const { return m_context; }

    // Files loaded by this process so far, for tests.
    static int loadCount();

private:
    explicit WhisperWeights(whisper_context* context) : m_context(context) {}

    whisper_context* m_context;
};

// The voice-activity model, loaded once per file while anything holds it and
// shared by every state. Its detection keeps per-run buffers, so one
// detection runs at a time.
class WhisperVoiceActivity {
public:
    using Region = SpeechRegion;

    static std::shared_ptr<WhisperVoiceActivity> load(const QString& path);

    ~WhisperVoiceActivity();
    WhisperVoiceActivity(const WhisperVoiceActivity&) = delete;
    WhisperVoiceActivity& operator=(const WhisperVoiceActivity&) = delete;

    // As `detectSpeechInPieces`, one caller at a time.
    std::optional<std::vector<Region>> speech(const whisper_vad_params& params, std::span<const float> samples,
                                              const std::function<bool()>& stop = {});

    static int loadCount();

private:
    explicit WhisperVoiceActivity(whisper_vad_context* context) : m_context(context) {}

    std::mutex m_lock;
    whisper_vad_context* m_context;
};

// Where the speech taken out of a recording came from: each region's place in
// the speech-only audio and on the recording's timeline, in hundredths of a
// second. Times inside a region scale onto it; times in the short pause put
// between two regions go to the nearer region's edge.
class SpeechTimeline {
public:
    struct Piece {
        int64_t processedStart;
        int64_t processedEnd;
        int64_t originalStart;
        int64_t originalEnd;
    };

    // The regions' audio, each but the last with `overlap` seconds more,
    // joined by 0.1 s of silence, the way whisper.cpp joins them itself.
    static SpeechTimeline cut(std::span<const float> samples, std::span<const WhisperVoiceActivity::Region> regions,
                              double overlap, std::vector<float>& speech);

    bool empty() const { return m_pieces.empty(); }
    const std::vector<Piece>& pieces() const { return m_pieces; }
    // A time of the speech-only audio on the recording's timeline; unchanged
    // without pieces.
    int64_t original(int64_t processed) const;

private:
    std::vector<Piece> m_pieces;
};

// A decoding state over shared weights, which it keeps alive. Used by one
// thread at a time.
class WhisperState {
public:
    // None when the state's buffers cannot be made.
    static std::unique_ptr<WhisperState> make(std::shared_ptr<WhisperWeights> weights);

    ~WhisperState();
    WhisperState(const WhisperState&) = delete;
    WhisperState& operator=(const WhisperState&) = delete;

    whisper_context* context() const { return m_weights->context(); }
    whisper_state* state() const { return m_state; }
    const std::shared_ptr<WhisperWeights>& weights() const { return m_weights; }

    // whisper.cpp's full run on this state. With `params.vad` the voice pass
    // runs here first (whisper.cpp runs it only on a context's own state):
    // only the speech is decoded, and the times read back through time()
    // are on the samples' timeline. No speech gives no segments; a voice
    // model that does not load or run is an error.
    int full(whisper_full_params params, std::span<const float> samples);

    // The last run's segments: none when the voice pass found no speech.
    int segmentCount() const;
    // A segment's or token's time from the last run, on its samples' timeline.
    int64_t time(int64_t processed) const { return m_timeline.original(processed); }

private:
    WhisperState(std::shared_ptr<WhisperWeights> weights, whisper_state* state)
        : m_weights(std::move(weights)), m_state(state)
    {
    }

    std::shared_ptr<WhisperWeights> m_weights; // outlives m_state
    whisper_state* m_state;
    std::shared_ptr<WhisperVoiceActivity> m_voice;
    QString m_voicePath;
    SpeechTimeline m_timeline;
    bool m_silent = false;
};

} // namespace kavu
