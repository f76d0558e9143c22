#include "transcription/WhisperLiveRecognizer.h"

#include "foundation/CoreShare.h"
#include "models/WhisperModel.h"
#include "transcription/WhisperRun.h"
#include "transcription/WhisperText.h"
#include "transcription/WhisperTranscriber.h"
#include "transcription/WhisperWeights.h"

#include <QFile>
#include <QFileInfo>

#include <whisper.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kavu {

namespace {

constexpr size_t rate = WhisperText::sampleRate;
constexpr size_t windowSamples = size_t(WhisperLiveRecognizer::windowSeconds * rate);
constexpr size_t searchSamples = size_t(WhisperLiveRecognizer::cutSearchSeconds * rate);
constexpr size_t frameSamples = rate / 50; // 20 ms
// whisper.cpp skips input under one second; the tail is padded past it.
constexpr size_t shortestInput = rate + rate / 20;

// Where to end the window that starts `window`: the start of the quietest
// 20 ms frame in its last two seconds.
size_t quietCut(const std::vector<float>& window)
{
    size_t best = windowSamples;
    double bestEnergy = INFINITY;
    for (size_t at = windowSamples - searchSamples; at + frameSamples <= windowSamples; at += frameSamples) {
        double energy = 0;
        for (size_t i = at; i < at + frameSamples; ++i)
            energy += double(window[i]) * window[i];
        if (energy < bestEnergy) {
            bestEnergy = energy;
            best = at;
        }
    }
    return best;
}

class WhisperLiveRecognition : public LiveRecognition {
public:
    WhisperLiveRecognition(std::unique_ptr<WhisperState> state, QString language,
                           LiveRecognizer::SegmentHandler onSegment, WhisperLiveRecognizer::ParamsObserver observer)
        : m_state(std::move(state))
        , m_language(language.toUtf8())
        , m_onSegment(std::move(onSegment))
        , m_observer(std::move(observer))
        , m_vadFile(WhisperModel::vadFileURL())
        , m_worker([this] { run(); })
    {
    }

    ~WhisperLiveRecognition() override
    {
        cancel(); // the thread is joined before the state goes
    }

    void feed(std::vector<float> samples) override
    {
        {
            std::lock_guard guard(m_lock);
            if (m_ended)
                return;
            m_input.push_back(std::move(samples));
        }
        m_wake.notify_one();
    }

    std::expected<void, QString> finish() override
    {
        endInput(false);
        std::lock_guard guard(m_lock);
        if (m_error)
            return std::unexpected(*m_error);
        return {};
    }

    void cancel() override { endInput(true); }

private:
    void endInput(bool cancel)
    {
        {
            std::lock_guard guard(m_lock);
            m_ended = true;
            if (cancel) {
                m_cancelled = true;
                m_input.clear();
            }
        }
        m_wake.notify_one();
        std::lock_guard join(m_joinLock);
        if (m_worker.joinable())
            m_worker.join();
    }

    void run()
    {
        std::vector<float> window;
        size_t offset = 0; // samples before the window
        while (true) {
            bool ended = false;
            {
                std::unique_lock guard(m_lock);
                m_wake.wait(guard, [this] { return m_ended || !m_input.empty(); });
                if (m_cancelled)
                    return;
                while (!m_input.empty()) {
                    window.insert(window.end(), m_input.front().begin(), m_input.front().end());
                    m_input.pop_front();
                }
                ended = m_ended;
            }
            while (window.size() >= windowSamples && !m_cancelled) {
                const size_t cut = quietCut(window);
                recognise(std::span<const float>(window.data(), cut), offset);
                window.erase(window.begin(), window.begin() + std::ptrdiff_t(cut));
                offset += cut;
            }
            if (ended) {
                if (!window.empty() && !m_cancelled)
                    recognise(window, offset);
                return;
            }
        }
    }

    void recognise(std::span<const float> samples, size_t offset)
    {
        std::vector<float> input(samples.begin(), samples.end());
        if (input.size() < shortestInput)
            input.resize(shortestInput, 0.0f);

        // Looked at every window: the file may arrive during the call.
        const QByteArray vadPath = usableVadModelPath(m_vadFile);
        whisper_full_params params = whisperTranscriptionParams(m_language, QByteArray(), vadPath);
        // During a call the call application needs its processors.
        params.n_threads = m_cores.threads(params.n_threads);
        if (m_observer)
            m_observer(params);
        // A cancel, or the process ending, stops the window under way.
        params.abort_callback = [](void* flag) {
            return static_cast<std::atomic<bool>*>(flag)->load() || WhisperRun::ending();
        };
        params.abort_callback_user_data = &m_cancelled;

        const WhisperRun admitted;
        if (!admitted)
            return;
        const int result = m_state->full(params, input);
        if (m_cancelled)
            return;
        if (result != 0) {
            std::lock_guard guard(m_lock);
            if (!m_error)
                m_error = TranscriptionError::whisper(result).errorDescription();
            return;
        }
        report(samples, double(offset) / rate);
    }

    void report(std::span<const float> samples, double offset)
    {
        // Times past the window's real audio (padding, overshoot) stay in it.
        for (const WhisperSegment& segment : collectWhisperSegments(*m_state, samples, offset)) {
            if (m_onSegment)
                m_onSegment(segment);
        }
    }

    const std::unique_ptr<WhisperState> m_state;
    const QByteArray m_language;
    const LiveRecognizer::SegmentHandler m_onSegment;
    const WhisperLiveRecognizer::ParamsObserver m_observer;
    const QString m_vadFile;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::vector<float>> m_input;
    bool m_ended = false;
    std::atomic<bool> m_cancelled = false;
    std::optional<QString> m_error;
    CoreShare m_cores; // read on the worker only

    std::mutex m_joinLock;
    // Last: started once every field it reads is ready.
    std::thread m_worker;
};

} // namespace

WhisperLiveRecognizer::WhisperLiveRecognizer(QString modelPath) : m_modelPath(std::move(modelPath)) {}

std::optional<QString> WhisperLiveRecognizer::supportedLanguage(const QLocale& locale)
{
    // A locale that names no language (C, POSIX, none) leaves it to whisper's
    // own detection, never "C" as a language.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("auto");
    // Two letters where the language has them, else three ("haw", "yue"),
    // as whisper names them.
    const QString code = QLocale::languageToCode(locale.language());
    if (code.isEmpty() || whisper_lang_id(code.toUtf8().constData()) < 0)
        return std::nullopt;
    return code;
}

bool WhisperLiveRecognizer::isInstalled(const QString&)
{
    return isCompleteWhisperModel(m_modelPath);
}

std::unique_ptr<LiveRecognition> WhisperLiveRecognizer::start(const QString& language, SegmentHandler onSegment)
{
    if (!isLoadableWhisperModel(m_modelPath))
        return nullptr;
    // Both tracks' recognitions, and the recorded tracks' transcription of
    // the same file, share the weights; each decodes with a state of its own.
    std::shared_ptr<WhisperWeights> weights = WhisperWeights::load(m_modelPath);
    if (!weights)
        return nullptr;
    // An English-only model knows no other language.
    if (!whisper_is_multilingual(weights->context()) && language != QStringLiteral("en"))
        return nullptr;
    auto state = WhisperState::make(std::move(weights));
    if (!state)
        return nullptr;
    return std::make_unique<WhisperLiveRecognition>(std::move(state), language, std::move(onSegment), m_observer);
}

} // namespace kavu
