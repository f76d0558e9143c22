#include "transcription/WhisperWeights.h"

#include "models/WhisperFiles.h"
#include "transcription/WhisperRun.h"
#include "transcription/WhisperText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <whisper.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace kavu {

namespace {

// The file as it is now: a model downloaded again over the old one is
// another file.
QString fileKey(const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1|%2|%3")
        .arg(info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

// What is in memory by file; an entry whose holders are all gone is dead and
// replaced at the next load. The lock is held through a load: two users
// asking at once get one copy.
template <class T>
struct Registry {
    std::mutex lock;
    std::map<QString, std::weak_ptr<T>> loaded;
    std::atomic<int> loads = 0;

    template <class Load>
    std::shared_ptr<T> get(const QString& path, Load load)
    {
        const QString key = fileKey(path);
        std::lock_guard guard(lock);
        if (auto found = loaded.find(key); found != loaded.end()) {
            if (auto alive = found->second.lock())
                return alive;
            loaded.erase(found);
        }
        std::shared_ptr<T> made = load();
        if (!made)
            return nullptr;
        ++loads;
        // Dead entries of files replaced since go too.
        std::erase_if(loaded, [](const auto& entry) { return entry.second.expired(); });
        loaded[key] = made;
        return made;
    }
};

Registry<WhisperWeights>& weightsRegistry()
{
    static Registry<WhisperWeights> registry;
    return registry;
}

Registry<WhisperVoiceActivity>& voiceRegistry()
{
    static Registry<WhisperVoiceActivity> registry;
    return registry;
}

constexpr int rate = WhisperText::sampleRate;
// The silence whisper.cpp puts between two speech regions.
constexpr int pauseSamples = rate / 10;

int64_t samplesOf(double hundredths)
{
    return std::llround(hundredths / 100.0 * rate);
}

int64_t hundredthsOf(int64_t samples)
{
    return samples * 100 / rate;
}

} // namespace

std::shared_ptr<WhisperWeights> WhisperWeights::load(const QString& path)
{
    return weightsRegistry().get(path, [&]() -> std::shared_ptr<WhisperWeights> {
        loadWhisperBackends();
        whisper_context_params params = whisper_context_default_params();
        params.use_gpu = true;
        params.flash_attn = true;
        whisper_context* context =
            whisper_init_from_file_with_params_no_state(QFile::encodeName(path).constData(), params);
        if (!context)
            return nullptr;
        // ggml's objects exist now: the runs end before they go.
        WhisperRun::stopAtExit();
        return std::shared_ptr<WhisperWeights>(new WhisperWeights(context));
    });
}

WhisperWeights::~WhisperWeights()
{
    whisper_free(m_context);
}

int WhisperWeights::loadCount()
{
    return weightsRegistry().loads.load();
}

std::shared_ptr<WhisperVoiceActivity> WhisperVoiceActivity::load(const QString& path)
{
    return voiceRegistry().get(path, [&]() -> std::shared_ptr<WhisperVoiceActivity> {
        loadWhisperBackends();
        whisper_vad_context_params params = whisper_vad_default_context_params();
        // Small windows one after another: ggml's worker threads cost more
        // than they give, and on a busy machine, where they spin waiting for
        // each other, a minute of speech took minutes.
        params.n_threads = 1;
        params.use_gpu = false;
        whisper_vad_context* context =
            whisper_vad_init_from_file_with_params(QFile::encodeName(path).constData(), params);
        if (!context)
            return nullptr;
        WhisperRun::stopAtExit();
        return std::shared_ptr<WhisperVoiceActivity>(new WhisperVoiceActivity(context));
    });
}

WhisperVoiceActivity::~WhisperVoiceActivity()
{
    whisper_vad_free(m_context);
}

int WhisperVoiceActivity::loadCount()
{
    return voiceRegistry().loads.load();
}

namespace {

// whisper.cpp's reading of per-window speech probabilities as regions, in
// samples: a region opens at a window at or above the threshold and closes
// after a long enough silence below a lower one; one longer than the
// longest allowed is cut at its last pause; short gaps are bridged, short
// regions dropped, and each is padded. whisper.cpp reads only the
// probabilities of its last detection call, so a detection made in pieces
// needs this reading of all of them at once.
std::vector<WhisperVoiceActivity::Region> speechRegions(std::span<const float> probabilities, int64_t window,
                                                        const whisper_vad_params& params)
{
    constexpr int64_t rate = WHISPER_SAMPLE_RATE;
    const int64_t length = int64_t(probabilities.size()) * window;
    const int64_t minSilence = rate * params.min_silence_duration_ms / 1000;
    const int64_t minSpeech = rate * params.min_speech_duration_ms / 1000;
    const int64_t pad = rate * params.speech_pad_ms / 1000;
    // A pause this long is where an overlong region may be cut.
    const int64_t cutPause = rate * 98 / 1000;
    constexpr int64_t unbounded = std::numeric_limits<int>::max() / 2;
    int64_t maxSpeech = unbounded;
    if (params.max_speech_duration_s <= 100000.0f) {
        const int64_t bounded = rate * int64_t(params.max_speech_duration_s) - window - 2 * pad;
        if (bounded >= 0 && bounded <= std::numeric_limits<int>::max())
            maxSpeech = bounded;
    }
    const float low = std::max(params.threshold - 0.15f, 0.01f);

    struct Span {
        int64_t start;
        int64_t end;
    };
    std::vector<Span> spans;
    bool speaking = false;
    bool open = false;
    int64_t start = 0;
    int64_t silenceFrom = 0; // 0: no silence under way
    int64_t lastPause = 0;
    int64_t resumedAt = 0;
    for (size_t i = 0; i < probabilities.size(); ++i) {
        const float p = probabilities[i];
        const int64_t at = window * int64_t(i);
        if (p >= params.threshold && silenceFrom) {
            silenceFrom = 0;
            if (resumedAt < lastPause)
                resumedAt = at;
        }
        if (p >= params.threshold && !speaking) {
            speaking = true;
            open = true;
            start = at;
            continue;
        }
        if (speaking && at - start > maxSpeech) {
            if (lastPause) {
                spans.push_back({start, lastPause});
                open = true;
                if (resumedAt < lastPause) {
                    speaking = false;
                    open = false;
                } else {
                    start = resumedAt;
                }
                lastPause = resumedAt = silenceFrom = 0;
            } else {
                spans.push_back({start, at});
                lastPause = resumedAt = silenceFrom = 0;
                speaking = false;
                open = false;
                continue;
            }
        }
        if (p < low && speaking) {
            if (!silenceFrom)
                silenceFrom = at;
            if (at - silenceFrom > cutPause)
                lastPause = silenceFrom;
            if (at - silenceFrom < minSilence)
                continue;
            if (silenceFrom - start > minSpeech)
                spans.push_back({start, silenceFrom});
            lastPause = resumedAt = silenceFrom = 0;
            speaking = false;
            open = false;
        }
    }
    if (open && length - start > minSpeech)
        spans.push_back({start, length});

    const int64_t bridged = rate * 200 / 1000;
    for (size_t i = 0; i + 1 < spans.size();) {
        if (spans[i + 1].start - spans[i].end < bridged) {
            spans[i].end = spans[i + 1].end;
            spans.erase(spans.begin() + std::ptrdiff_t(i) + 1);
        } else {
            ++i;
        }
    }
    std::erase_if(spans, [&](const Span& s) { return s.end - s.start < minSpeech; });

    std::vector<WhisperVoiceActivity::Region> regions;
    regions.reserve(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        Span& s = spans[i];
        if (i == 0)
            s.start = s.start > pad ? s.start - pad : 0;
        if (i + 1 < spans.size()) {
            Span& next = spans[i + 1];
            const int64_t gap = next.start - s.end;
            if (gap < 2 * pad) {
                s.end += gap / 2;
                next.start = next.start > gap / 2 ? next.start - gap / 2 : 0;
            } else {
                s.end = std::min(s.end + pad, length);
                next.start = next.start > pad ? next.start - pad : 0;
            }
        } else {
            s.end = std::min(s.end + pad, length);
        }
        // Whole hundredths of a second, the nearest, as whisper.cpp gives them.
        const int64_t hundredth = rate / 100;
        regions.push_back({double((s.start + hundredth / 2) / hundredth), double((s.end + hundredth / 2) / hundredth)});
    }
    return regions;
}

} // namespace

std::optional<std::vector<WhisperVoiceActivity::Region>>
WhisperVoiceActivity::speech(const whisper_vad_params& params, std::span<const float> samples,
                             const std::function<bool()>& stop)
{
    std::lock_guard guard(m_lock);
    const size_t count = std::min(samples.size(), size_t(std::numeric_limits<int>::max()));
    // Pieces of whole windows (the model reads 512 samples at a time; a piece
    // would hold whole windows of 1,536 too), the model's state carried from
    // one to the next: the probabilities are those of one pass. About two
    // seconds of audio, a few milliseconds of work, each.
    constexpr size_t piece = 512 * 3 * 20;
    if (count <= piece) {
        whisper_vad_segments* segments = whisper_vad_segments_from_samples(m_context, params, samples.data(), int(count));
        if (!segments)
            return std::nullopt;
        std::vector<Region> regions;
        for (int i = 0; i < whisper_vad_segments_n_segments(segments); ++i)
            regions.push_back({whisper_vad_segments_get_segment_t0(segments, i),
                               whisper_vad_segments_get_segment_t1(segments, i)});
        whisper_vad_free_segments(segments);
        return regions;
    }
    whisper_vad_reset_state(m_context);
    std::vector<float> probabilities;
    probabilities.reserve(count / 256 + 1);
    int64_t window = 0;
    for (size_t at = 0; at < count; at += piece) {
        if (stop && stop())
            return std::nullopt;
        const int n = int(std::min(piece, count - at));
        if (!whisper_vad_detect_speech_no_reset(m_context, samples.data() + at, n))
            return std::nullopt;
        const int made = whisper_vad_n_probs(m_context);
        const float* p = whisper_vad_probs(m_context);
        if (made <= 0 || !p)
            return std::nullopt;
        // The window the model reads, from the first piece, always whole.
        if (window == 0) {
            if (piece % size_t(made) != 0)
                return std::nullopt;
            window = int64_t(piece / size_t(made));
        }
        probabilities.insert(probabilities.end(), p, p + made);
    }
    return speechRegions(probabilities, window, params);
}

SpeechTimeline SpeechTimeline::cut(std::span<const float> samples,
                                   std::span<const WhisperVoiceActivity::Region> regions, double overlap,
                                   std::vector<float>& speech)
{
    SpeechTimeline timeline;
    speech.clear();
    const int64_t total = int64_t(samples.size());
    const int64_t overlapSamples = int64_t(overlap * rate);
    for (size_t i = 0; i < regions.size(); ++i) {
        const bool last = i + 1 == regions.size();
        const int64_t from = std::clamp<int64_t>(samplesOf(regions[i].start), 0, total);
        const int64_t to = std::clamp<int64_t>(samplesOf(regions[i].end) + (last ? 0 : overlapSamples), 0, total);
        if (to <= from)
            continue;
        if (!speech.empty())
            speech.insert(speech.end(), size_t(pauseSamples), 0.0f);
        const int64_t at = int64_t(speech.size());
        speech.insert(speech.end(), samples.begin() + from, samples.begin() + to);
        timeline.m_pieces.push_back({hundredthsOf(at), hundredthsOf(int64_t(speech.size())),
                                     int64_t(std::llround(regions[i].start)), int64_t(std::llround(regions[i].end))});
    }
    return timeline;
}

int64_t SpeechTimeline::original(int64_t processed) const
{
    if (m_pieces.empty())
        return processed;
    // The first piece whose end is not before the time.
    const auto piece = std::ranges::lower_bound(m_pieces, processed, {}, &Piece::processedEnd);
    if (piece == m_pieces.end())
        return m_pieces.back().originalEnd;
    if (processed >= piece->processedStart) {
        const int64_t span = piece->processedEnd - piece->processedStart;
        if (span <= 0)
            return piece->originalStart;
        return piece->originalStart +
               (processed - piece->processedStart) * (piece->originalEnd - piece->originalStart) / span;
    }
    // In the pause before this piece: the nearer edge.
    if (piece == m_pieces.begin())
        return piece->originalStart;
    const Piece& before = *(piece - 1);
    return processed - before.processedEnd <= piece->processedStart - processed ? before.originalEnd
                                                                                 : piece->originalStart;
}

std::unique_ptr<WhisperState> WhisperState::make(std::shared_ptr<WhisperWeights> weights)
{
    if (!weights)
        return nullptr;
    whisper_state* state = whisper_init_state(weights->context());
    if (!state)
        return nullptr;
    return std::unique_ptr<WhisperState>(new WhisperState(std::move(weights), state));
}

WhisperState::~WhisperState()
{
    whisper_free_state(m_state);
}

int WhisperState::full(whisper_full_params params, std::span<const float> samples)
{
    m_timeline = {};
    m_silent = false;
    const int count = int(std::min(samples.size(), size_t(std::numeric_limits<int>::max())));
    if (!params.vad)
        return whisper_full_with_state(context(), m_state, params, samples.data(), count);

    params.vad = false;
    const QString path = params.vad_model_path ? QFile::decodeName(params.vad_model_path) : QString();
    if (!m_voice || path != m_voicePath) {
        m_voice = path.isEmpty() ? nullptr : WhisperVoiceActivity::load(path);
        m_voicePath = path;
    }
    if (!m_voice)
        return -1;
    // The voice pass of a long track takes seconds: it stops when the run is
    // told to, as the decoding does.
    const auto stop = [&params] { return params.abort_callback && params.abort_callback(params.abort_callback_user_data); };
    const auto regions = m_voice->speech(params.vad_params, samples.first(size_t(count)), stop);
    if (!regions)
        return -1;
    std::vector<float> speech;
    m_timeline = SpeechTimeline::cut(samples.first(size_t(count)), *regions, params.vad_params.samples_overlap, speech);
    if (m_timeline.empty()) {
        m_silent = true;
        return 0;
    }
    return whisper_full_with_state(context(), m_state, params, speech.data(), int(speech.size()));
}

int WhisperState::segmentCount() const
{
    return m_silent ? 0 : whisper_full_n_segments_from_state(m_state);
}

} // namespace kavu
