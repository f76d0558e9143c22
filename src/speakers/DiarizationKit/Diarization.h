#pragma once

#include "foundation/JsonReader.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace kavu {

// One stretch of speech of one speaker; `end` is always after `start`.
struct SpeakerTurn {
    double start = 0;
    double end = 0;
    int speaker = 0;

    friend bool operator==(const SpeakerTurn&, const SpeakerTurn&) = default;
};

// One speaker's voice in one diarization: a unit-length embedding and how
// long the speaker talked, in total and alone.
struct SpeakerVoice {
    int speaker = 0;
    std::vector<float> embedding;
    double speechSeconds = 0;
    double soloSeconds = 0;

    friend bool operator==(const SpeakerVoice&, const SpeakerVoice&) = default;

    // Dot product; −1 for different lengths, 0 for two empty vectors.
    float similarity(const std::vector<float>& other) const;
    // Speech-weighted mean of both embeddings, scaled to length 1; keeps this
    // voice's number.
    SpeakerVoice merged(const SpeakerVoice& other) const;

    // Fails on a number that JSON cannot hold (not finite).
    std::optional<QJsonObject> toJson() const;
    static JsonResult<SpeakerVoice> fromJson(const QJsonValue& value);
};

// The vector scaled to Euclidean length 1, or nothing for an empty, zero or
// non-finite vector.
std::optional<std::vector<float>> normalizedEmbedding(const std::vector<float>& vector);
inline std::optional<std::vector<float>> normalized(const std::vector<float>& vector)
{
    return normalizedEmbedding(vector);
}

// Timed turns by start, and at most one voice per speaker by number.
struct Diarization {
    std::vector<SpeakerTurn> turns;
    std::vector<SpeakerVoice> voices;

    friend bool operator==(const Diarization&, const Diarization&) = default;

    static const Diarization& empty();
};

// A diarization failure; its message is shown to the user.
struct DiarizationError {
    QString message;
};

} // namespace kavu
