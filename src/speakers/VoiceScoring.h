#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <vector>

namespace kavu {

// How voice embeddings are compared before any threshold: the channel is
// taken out of both sides, and each score is measured against a cohort of
// other voices, so that one threshold means the same for every pair. The
// published calibration lives in VoiceCalibration.inc, made by
// bench/diarizer (diarizer_voice_calibrate) from generated voices.
struct VoiceCalibration {
    // Embedding length the calibration is for; other embeddings (an older
    // engine's) are never compared.
    size_t dimensions = 0;
    // Weight kept of the cepstral means, the part of the embedding a
    // microphone or a telephone line shifts; 0 is per-recording mean
    // normalisation.
    float meanWeight = 1.0f;
    // Weight of the pitch terms, which a channel leaves alone and which tell
    // apart two voices of one timbre.
    float pitchWeight = 1.0f;
    // Orthonormal directions of channel variability, projected out.
    std::vector<std::vector<float>> nuisance;
    // Rows of a linear map applied last (within-voice whitening): directions
    // that vary within one voice across rooms and lines weigh less, those
    // that only vary between voices (pitch among them) more. Empty keeps the
    // embedding as it is.
    std::vector<std::vector<float>> whitening;
    // Generated voices, compensated and unit length, that every score is
    // normalised against.
    std::vector<std::vector<float>> cohort;
    // Cohort voices closest to each side that set its mean and spread; 0
    // compares plain cosines.
    size_t cohortTop = 20;
    // Normalised scores: a suggestion from `acceptance` on, a name without
    // asking from `automatic` on with `lead` over any other person.
    float acceptance = 0;
    float automatic = 0;
    float lead = 0;
    // Added to the normalised score of an invited person.
    float inviteeBonus = 0;

    static const VoiceCalibration& published();
    static std::expected<VoiceCalibration, QString> parse(const QByteArray& bytes);
    QByteArray toJson() const;
};

// Scores against one calibration and a library's own voices.
class VoiceScorer {
public:
    // `library`: the remembered voices' embeddings, each list one person;
    // they join the cohort of every other person.
    VoiceScorer(const VoiceCalibration& calibration, const std::vector<std::vector<std::vector<float>>>& library);

    const VoiceCalibration& calibration() const { return m_calibration; }
    // Channel taken out, unit length; empty when the embedding cannot be
    // compared (wrong length, or nothing left).
    std::vector<float> compensated(const std::vector<float>& embedding) const;
    // The same before the whitening: weights and channel directions only.
    std::vector<float> projected(const std::vector<float>& embedding) const;
    // Cosine of the compensated embeddings; -1 when either cannot be compared.
    float raw(const std::vector<float>& a, const std::vector<float>& b) const;

    struct Score {
        float raw = -1;        // best cosine over the person's samples
        float normalised = -1e9f; // adaptive symmetric normalisation of it
        bool comparable() const { return normalised > -1e9f; }
    };
    // A voice against person `person` of the library.
    Score score(const std::vector<float>& voice, size_t person) const;

private:
    struct Spread {
        float mean = 0;
        float deviation = 1;
    };
    Spread spread(const std::vector<float>& compensatedVoice, size_t excludedPerson) const;

    VoiceCalibration m_calibration;
    std::vector<std::vector<std::vector<float>>> m_library; // compensated
};

} // namespace kavu
