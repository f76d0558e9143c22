#pragma once

#include <QString>

#include <memory>

struct whisper_context;
struct whisper_state;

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

private:
    WhisperState(std::shared_ptr<WhisperWeights> weights, whisper_state* state)
        : m_weights(std::move(weights)), m_state(state)
    {
    }

    std::shared_ptr<WhisperWeights> m_weights; // outlives m_state
    whisper_state* m_state;
};

} // namespace kavu
