#pragma once

#include "Diarization.h"
#include "SpeakerSegmenter.h"
#include "SpeechPass.h"
#include "models/WhisperFiles.h"

#include <QFile>
#include <QFileInfo>

#include <ggml.h>
#include <whisper.h>

#include <algorithm>
#include <expected>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace kavu {

// Speech regions of 16 kHz mono audio from whisper.cpp's Silero voice-activity
// model, with whisper.cpp's default detection settings. One loaded model; not
// for use from two threads at once.
class VoiceActivity {
public:
    // A missing, foreign or damaged file is an error, not a crash.
    static std::expected<std::unique_ptr<VoiceActivity>, DiarizationError> load(const QString& modelPath)
    {
        if (!isComplete(modelPath))
            return std::unexpected(DiarizationError{
                QStringLiteral("%1 no es un modelo de detección de voz válido").arg(QFileInfo(modelPath).fileName())});
        loadWhisperBackends();
        whisper_vad_context_params params = whisper_vad_default_context_params();
        // The model is small and runs one short window after another: ggml's
        // worker threads cost more than they give (tens of times more on a
        // busy machine, where they spin).
        params.n_threads = 1;
        whisper_vad_context* context = nullptr;
        try {
            // whisper.cpp's loader throws on some damaged headers (sizes read as huge).
            context = whisper_vad_init_from_file_with_params(QFile::encodeName(modelPath).constData(), params);
        } catch (const std::exception&) {
            context = nullptr;
        }
        if (!context)
            return std::unexpected(DiarizationError{
                QStringLiteral("%1 no es un modelo de detección de voz válido").arg(QFileInfo(modelPath).fileName())});
        return std::unique_ptr<VoiceActivity>(new VoiceActivity(context));
    }

    ~VoiceActivity() { whisper_vad_free(m_context); }
    VoiceActivity(const VoiceActivity&) = delete;
    VoiceActivity& operator=(const VoiceActivity&) = delete;

    // The stretches the model hears speech in, in time order. `stop` is
    // asked every few seconds of audio; once it answers true the pass ends
    // with an error.
    std::expected<std::vector<SpeakerSegmenter::Region>, DiarizationError> detect(std::span<const float> samples,
                                                                                const std::function<bool()>& stop = {})
    {
        std::vector<SpeakerSegmenter::Region> out;
        if (samples.empty())
            return out;
        const auto found = detectSpeechInPieces(m_context, whisper_vad_default_params(), samples, stop);
        if (!found)
            return std::unexpected(DiarizationError{QStringLiteral("la detección de voz falló")});
        const double length = static_cast<double>(std::min<size_t>(samples.size(), std::numeric_limits<int>::max())) / 16000.0;
        for (const SpeechRegion& region : *found) {
            // whisper.cpp gives these in hundredths of a second.
            const double start = std::clamp(region.start / 100.0, 0.0, length);
            const double end = std::clamp(region.end / 100.0, 0.0, length);
            if (end > start)
                out.push_back({start, end});
        }
        std::ranges::sort(out, {}, &SpeakerSegmenter::Region::start);
        return out;
    }

    static bool isComplete(const QString& path) { return isLoadableVadModel(path); }

private:
    explicit VoiceActivity(whisper_vad_context* context) : m_context(context) {}

    whisper_vad_context* m_context;
};

} // namespace kavu
