#pragma once

// The diarizer's value types. They belong with the diarizer; until its own
// header is in the tree, the same definitions live here.
#if __has_include("recording/DiarizationKit/Diarization.h")
#include "recording/DiarizationKit/Diarization.h"
#else
#include <optional>
#include <vector>

namespace kavu {

// One stretch of speech of one speaker, in seconds from the start of the
// audio file. Turns of different speakers may overlap.
struct SpeakerTurn {
    double start = 0;
    double end = 0;
    int speaker = 0;

    friend bool operator==(const SpeakerTurn&, const SpeakerTurn&) = default;
};

// One speaker's voice in one diarization.
struct SpeakerVoice {
    int speaker = 0;
    std::vector<float> embedding; // length 1
    double speechSeconds = 0;
    double soloSeconds = 0;

    friend bool operator==(const SpeakerVoice&, const SpeakerVoice&) = default;

    // −1 when the lengths differ, 0 when both are empty, else the dot
    // product (the cosine for two unit vectors).
    float similarity(const std::vector<float>& other) const;

    // This voice and `other` as one: speech-weighted mean embedding scaled to
    // length 1 (this embedding kept when the mean cannot be scaled), seconds
    // added, this speaker's number kept.
    SpeakerVoice merged(const SpeakerVoice& other) const;
};

// Turns ordered by start; at most one voice per speaker, ordered by speaker.
struct Diarization {
    std::vector<SpeakerTurn> turns;
    std::vector<SpeakerVoice> voices;

    friend bool operator==(const Diarization&, const Diarization&) = default;

    static const Diarization& empty();
};

// The vector scaled to length 1; none for an empty or zero vector, or when its
// length is not finite.
std::optional<std::vector<float>> normalizedEmbedding(const std::vector<float>& vector);

} // namespace kavu
#endif
