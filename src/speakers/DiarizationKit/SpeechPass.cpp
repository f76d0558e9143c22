#include "SpeechPass.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kavu {

namespace {

// whisper.cpp's reading of per-window speech probabilities as regions, in
// samples: a region opens at a window at or above the threshold and closes
// after a long enough silence below a lower one; one longer than the
// longest allowed is cut at its last pause; short gaps are bridged, short
// regions dropped, and each is padded. whisper.cpp reads only the
// probabilities of its last detection call, so a detection made in pieces
// needs this reading of all of them at once.
std::vector<SpeechRegion> speechRegions(std::span<const float> probabilities, int64_t window,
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

    std::vector<SpeechRegion> regions;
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

std::optional<std::vector<SpeechRegion>> detectSpeechInPieces(whisper_vad_context* context,
                                                              const whisper_vad_params& params,
                                                              std::span<const float> samples,
                                                              const std::function<bool()>& stop)
{
    const size_t count = std::min(samples.size(), size_t(std::numeric_limits<int>::max()));
    // Pieces of whole windows (the model reads 512 samples at a time; a piece
    // would hold whole windows of 1,536 too), the model's state carried from
    // one to the next: the probabilities are those of one pass. About two
    // seconds of audio, a few milliseconds of work, each.
    constexpr size_t piece = 512 * 3 * 20;
    if (count <= piece) {
        whisper_vad_segments* segments = whisper_vad_segments_from_samples(context, params, samples.data(), int(count));
        if (!segments)
            return std::nullopt;
        std::vector<SpeechRegion> regions;
        for (int i = 0; i < whisper_vad_segments_n_segments(segments); ++i)
            regions.push_back({whisper_vad_segments_get_segment_t0(segments, i),
                               whisper_vad_segments_get_segment_t1(segments, i)});
        whisper_vad_free_segments(segments);
        return regions;
    }
    whisper_vad_reset_state(context);
    std::vector<float> probabilities;
    probabilities.reserve(count / 256 + 1);
    int64_t window = 0;
    for (size_t at = 0; at < count; at += piece) {
        if (stop && stop())
            return std::nullopt;
        const int n = int(std::min(piece, count - at));
        if (!whisper_vad_detect_speech_no_reset(context, samples.data() + at, n))
            return std::nullopt;
        const int made = whisper_vad_n_probs(context);
        const float* p = whisper_vad_probs(context);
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

} // namespace kavu
