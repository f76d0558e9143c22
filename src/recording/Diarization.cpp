/*
 * Arithmetic on voice embeddings: comparing two, blending two by their seconds of speech, and
 * scaling one to length one. similarity() is a plain dot product, so it equals the cosine only for
 * vectors of length one, which is why merged() passes its blend through normalizedEmbedding().
 */
#include "recording/Diarization.h"

// Compiled only while the diarizer's own definitions are absent.
#if !__has_include("recording/DiarizationKit/Diarization.cpp")

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavu {

float SpeakerVoice::similarity(const std::vector<float>& other) const
{
    // Embeddings of different lengths cannot be compared; -1 is the lowest cosine, so they rank as
    // least alike.
    if (embedding.size() != other.size())
        return -1;
    float sum = 0;
    for (size_t i = 0; i < other.size(); ++i)
        sum += embedding[i] * other[i];
    return sum;
}

SpeakerVoice SpeakerVoice::merged(const SpeakerVoice& other) const
{
    double total = speechSeconds + other.speechSeconds;
    // Only a divisor: two silent voices must not divide by zero.
    if (!(total > std::numeric_limits<double>::epsilon()))
        total = std::numeric_limits<double>::epsilon();
    // 30 s against 10 s gives weights 0.75 and 0.25. With no speech on either side both weights
    // are 0 and the blend is all zeros.
    const float mine = static_cast<float>(speechSeconds / total);
    const float theirs = static_cast<float>(other.speechSeconds / total);
    const size_t n = std::min(embedding.size(), other.embedding.size());
    std::vector<float> mean(n);
    for (size_t i = 0; i < n; ++i)
        mean[i] = embedding[i] * mine + other.embedding[i] * theirs;

    SpeakerVoice result;
    result.speaker = speaker;
    // A blend without a direction cannot be normalized; this voice's own embedding then stays.
    result.embedding = normalizedEmbedding(mean).value_or(embedding);
    result.speechSeconds = speechSeconds + other.speechSeconds;
    result.soloSeconds = soloSeconds + other.soloSeconds;
    return result;
}

const Diarization& Diarization::empty()
{
    static const Diarization none;
    return none;
}

std::optional<std::vector<float>> normalizedEmbedding(const std::vector<float>& vector)
{
    if (vector.empty())
        return std::nullopt;
    float squares = 0;
    for (float v : vector)
        squares += v * v;
    const float length = std::sqrt(squares);
    // Written as a negation so that NaN is refused along with zero; the second test catches a sum
    // that overflowed to infinity.
    if (!(squares > 0) || !std::isfinite(length))
        return std::nullopt;
    std::vector<float> out(vector.size());
    for (size_t i = 0; i < vector.size(); ++i)
        out[i] = vector[i] / length;
    return out;
}

} // namespace kavu

#endif
