#pragma once

#include "Diarization.h"
#include "VoiceFeatures.h"

#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kavu {

class VoiceActivity;

// The diarization engine behind the Diarizer: speech regions from the
// voice-activity model when one is given, else by energy; a cepstral and
// pitch statistics embedding per short stretch of speech; agglomerative
// clustering bounded by a speaker count, its clusters then joined while one
// full-covariance Gaussian explains two better by the Bayesian information
// criterion; then a resegmentation (one Gaussian
// per speaker and a Viterbi pass over the frames) that moves boundaries to
// where the voice changes, also inside one region. Its one model file holds
// the background statistics and thresholds; `fetchModels` lays it down.
class SpeakerSegmenter {
public:
    struct Segment {
        QString speakerID;
        float start = 0;
        float end = 0;
    };
    // A stretch of audio heard as speech, in seconds.
    struct Region {
        double start = 0;
        double end = 0;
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
        // Weight of the pitch terms in embeddings and frame models.
        double pitchWeight = 1.0;
        // Log-likelihood a change of speaker must win inside a region.
        double switchPenalty = 30.0;
        int resegmentPasses = 2;
        // Share of the recording's own mean taken out of chunk embeddings.
        double recordingCentring = 0.0;
        // Weight of the information criterion's penalty; 0 leaves the count
        // to the merge threshold alone.
        double bicPenalty = 0.0;
        // How far the criterion counts a pair of clusters by its shorter
        // member: 0 counts all their frames, 1 a short cluster beside a long
        // one as about four times its own.
        double sizeBalance = 0.0;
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

    // Speech regions from `voiceActivity` when given (energy when it fails,
    // logged), else by energy. `stop` is asked between the steps and through
    // the voice-activity pass; once it answers true the run ends with an error.
    std::expected<Result, DiarizationError> process(const QString& path, VoiceActivity* voiceActivity = nullptr,
                                                    const std::function<bool()>& stop = {}) const;
    // Speech regions by energy.
    Result process(const std::vector<float>& samples) const;
    // Speech only within `heard`.
    Result process(const std::vector<float>& samples, const std::vector<Region>& heard) const;

    // The voice embedding of a whole stretch of audio (all its speech frames).
    std::vector<float> embed(const std::vector<float>& samples) const;
    const Parameters& parameters() const { return m_parameters; }
    void setParameters(Parameters p) { m_parameters = std::move(p); m_loaded = true; }

    // A short stretch of one region, described by its speech frames.
    struct Chunk {
        size_t first = 0;
        size_t end = 0; // one past the last frame
        size_t region = 0;
        VoiceStatistics statistics;
    };

private:
    // Cluster numbers after merging by the information criterion.
    std::vector<int> bicMerged(const VoiceFeatures::Frames& frames, float threshold, const std::vector<Chunk>& chunks,
                               const std::vector<std::vector<size_t>>& members) const;
    float speechThreshold(const std::vector<float>& energyDb) const;
    // Frame ranges [first, end) of speech: short pauses bridged, blips dropped.
    static std::vector<std::pair<size_t, size_t>> speechRegions(const std::vector<bool>& speech);
    // Speech within `heard` when given, else by energy; none once `stop` answered true.
    std::optional<Result> processing(const std::vector<float>& samples, const std::vector<Region>* heard,
                                     const std::function<bool()>& stop) const;
    std::optional<Result> cluster(const VoiceFeatures::Frames& frames, float threshold,
                                  const std::vector<std::pair<size_t, size_t>>& regions,
                                  const std::function<bool()>& stop) const;
    std::vector<float> embeddingOf(const VoiceStatistics& statistics) const;
    // Frame labels (cluster indexes, -1 outside speech) after Viterbi passes
    // over per-speaker Gaussians; clusters left without frames disappear.
    std::vector<int> resegmented(const VoiceFeatures::Frames& frames, float threshold,
                                 const std::vector<std::pair<size_t, size_t>>& regions, std::vector<int> labels,
                                 int clusterCount) const;

    std::optional<int> m_maxSpeakers;
    Parameters m_parameters;
    bool m_loaded = false;
};

} // namespace kavu
