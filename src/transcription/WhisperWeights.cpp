/*
 * Loads whisper.cpp's models once per file, gives each user a decoding state over the shared
 * weights, and runs the voice pass that leaves only speech to decode. Two registries hold weak
 * pointers, so a model is freed with its last holder. A run with VAD finds the speech regions,
 * joins them into a shorter buffer and decodes that; the timeline built on the way leads its times
 * back to the recording. Timeline and silence flag belong to the last run, so its segments and
 * times must be read before the next one.
 */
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
    // The canonical path lets links to one file share an entry, but it is empty for a file that
    // does not exist, hence the absolute path. Size and modification time tell a replaced file
    // from the old one.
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
    // Atomic because loadCount reads it without taking the lock.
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
        // A failed load leaves no entry behind, so the next request tries again.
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

// Rounds to the nearest sample: 150 hundredths are 24000 samples.
int64_t samplesOf(double hundredths)
{
    return std::llround(hundredths / 100.0 * rate);
}

// Drops the remainder: 24000 to 24159 samples all give 150.
int64_t hundredthsOf(int64_t samples)
{
    return samples * 100 / rate;
}

} // namespace

std::shared_ptr<WhisperWeights> WhisperWeights::load(const QString& path)
{
    return weightsRegistry().get(path, [&]() -> std::shared_ptr<WhisperWeights> {
        // The backends have to be there before the model is placed on one. The context is made
        // without a state, because each WhisperState brings its own.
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

std::optional<std::vector<WhisperVoiceActivity::Region>>
WhisperVoiceActivity::speech(const whisper_vad_params& params, std::span<const float> samples,
                             const std::function<bool()>& stop)
{
    // Held for the whole detection, so a second track that shares the model waits here.
    std::lock_guard guard(m_lock);
    return detectSpeechInPieces(m_context, params, samples, stop);
}

// Builds the speech buffer and its pieces side by side. Regions of 1–2 s and 3–4 s with an overlap
// of 0.1 s give the pieces 0–110 from 100–200 and 120–220 from 300–400, in hundredths, with the
// pause at 110–120.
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
        // A region that lies outside the samples or is empty adds neither audio nor a pause.
        if (to <= from)
            continue;
        if (!speech.empty())
            speech.insert(speech.end(), size_t(pauseSamples), 0.0f);
        const int64_t at = int64_t(speech.size());
        speech.insert(speech.end(), samples.begin() + from, samples.begin() + to);
        // The processed end includes the overlap and the original end does not, so times in the
        // longer stretch are scaled down onto the region.
        timeline.m_pieces.push_back({hundredthsOf(at), hundredthsOf(int64_t(speech.size())),
                                     int64_t(std::llround(regions[i].start)), int64_t(std::llround(regions[i].end))});
    }
    return timeline;
}

// With the pieces 0–110 from 100–200 and 120–220 from 300–400, time 55 becomes 100 + 55 × 100 /
// 110 = 150. In the pause, 115 is as near to one side as to the other and goes back to 200, while
// 117 goes on to 300. The binary search relies on the pieces being in the order they were
// appended.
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
        // A piece shorter than a hundredth of a second can start and end on the same number, which
        // would make the division below one by zero.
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
    // Lets a caller pass the result of WhisperWeights::load straight on, failed or not.
    if (!weights)
        return nullptr;
    whisper_state* state = whisper_init_state(weights->context());
    if (!state)
        return nullptr;
    return std::unique_ptr<WhisperState>(new WhisperState(std::move(weights), state));
}

WhisperState::~WhisperState()
{
    // Runs before the members are released, so the weights are still loaded while the state is
    // freed.
    whisper_free_state(m_state);
}

int WhisperState::full(whisper_full_params params, std::span<const float> samples)
{
    // Forgets the previous run: an old timeline would move the times of a run without VAD, and an
    // old silence flag would hide its segments.
    m_timeline = {};
    m_silent = false;
    const int count = int(std::min(samples.size(), size_t(std::numeric_limits<int>::max())));
    if (!params.vad)
        return whisper_full_with_state(context(), m_state, params, samples.data(), count);

    // The voice pass is done here, so whisper.cpp must not be asked for it again. The parameters
    // are a copy, and the caller's flag stays set.
    params.vad = false;
    const QString path = params.vad_model_path ? QFile::decodeName(params.vad_model_path) : QString();
    // The voice model is kept from run to run and loaded again only when the path changes or the
    // last load failed.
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
    // No list at all means that the pass failed or was stopped, which is an error; an empty list
    // means that there is no speech, which is a success.
    if (!regions)
        return -1;
    std::vector<float> speech;
    m_timeline = SpeechTimeline::cut(samples.first(size_t(count)), *regions, params.vad_params.samples_overlap, speech);
    if (m_timeline.empty()) {
        // Nothing is decoded, so the whisper.cpp state may still hold the segments of an earlier
        // run; the flag makes segmentCount report none.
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
