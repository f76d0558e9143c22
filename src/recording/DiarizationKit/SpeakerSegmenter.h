#pragma once

#include "Diarization.h"

#include <QString>

#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace kavu {

// The diarization engine behind the Diarizer: speech regions by energy, a
// cepstral-statistics embedding per stretch of speech, agglomerative
// clustering bounded by a speaker count. Its one model file holds the
// background statistics and thresholds; `fetchModels` lays it down.
class SpeakerSegmenter {
public:
    struct Segment {
        QString speakerID;
        float start = 0;
        float end = 0;
    };
    struct Result {
        std::vector<Segment> segments;
        // Speaker identifier to embedding, in the engine's order.
        std::optional<std::vector<std::pair<QString, std::vector<float>>>> speakerDatabase;
    };
    struct Parameters {
        std::vector<float> backgroundMean;
        std::vector<float> backgroundScale;
        double mergeThreshold = 0.3;
        double chunkSeconds = 2.0;
        double speechFloorDb = -45.0;
        double speechAboveNoiseDb = 15.0;
    };

    // The folder inside the models folder that holds the engine's files.
    static QString folderName() { return QStringLiteral("speaker-diarization"); }
    // The bytes of the published model file.
    static const QByteArray& publishedConfig();

    explicit SpeakerSegmenter(std::optional<int> maxSpeakers) : m_maxSpeakers(maxSpeakers) {}

    // Writes the files missing from `modelsDirectory`/speaker-diarization.
    static std::expected<void, DiarizationError> fetchModels(const QString& modelsDirectory);
    // Reads the (already checked) model file.
    std::expected<void, DiarizationError> loadModels(const QString& modelsDirectory);
    static std::expected<Parameters, DiarizationError> parseConfig(const QByteArray& bytes);

    std::expected<Result, DiarizationError> process(const QString& path) const;
    Result process(const std::vector<float>& samples) const;

    // The voice embedding of a whole stretch of audio (all its speech frames).
    std::vector<float> embed(const std::vector<float>& samples) const;
    const Parameters& parameters() const { return m_parameters; }
    void setParameters(Parameters p) { m_parameters = std::move(p); m_loaded = true; }

private:
    std::optional<int> m_maxSpeakers;
    Parameters m_parameters;
    bool m_loaded = false;
};

} // namespace kavu
