/*
 * Scales embeddings to unit length, compares and merges speaker voices by them, and moves voices
 * to and from JSON. Comparison is a plain dot product, so it equals the cosine only while both
 * vectors have length 1; merging therefore normalizes its weighted mean again. Reading does not
 * rescale, it takes the numbers as stored.
 */
#include "Diarization.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace kavu {

std::optional<std::vector<float>> normalizedEmbedding(const std::vector<float>& vector)
{
    if (vector.empty())
        return std::nullopt;
    float sum = 0;
    for (float x : vector)
        sum += x * x;
    const float length = std::sqrt(sum);
    // The negated test also catches NaN; a sum that overflowed to infinity fails isfinite. {3, 4}
    // has sum 25 and length 5, giving {0.6, 0.8}.
    if (!(sum > 0) || !std::isfinite(length))
        return std::nullopt;
    std::vector<float> out(vector.size());
    for (size_t i = 0; i < vector.size(); ++i)
        out[i] = vector[i] / length;
    return out;
}

float SpeakerVoice::similarity(const std::vector<float>& other) const
{
    // −1 is the lowest cosine, so vectors that cannot be compared rank as least alike.
    if (embedding.size() != other.size())
        return -1;
    float sum = 0;
    for (size_t i = 0; i < embedding.size(); ++i)
        sum += embedding[i] * other[i];
    return sum;
}

SpeakerVoice SpeakerVoice::merged(const SpeakerVoice& other) const
{
    constexpr double epsilon = std::numeric_limits<double>::epsilon();
    double total = speechSeconds + other.speechSeconds;
    // Keeps the division defined when neither voice has speech: both weights are then 0.
    if (!(total > epsilon))
        total = epsilon;
    // With 30 s and 10 s of speech the weights are 0.75 and 0.25.
    const float wr = static_cast<float>(speechSeconds / total);
    const float wo = static_cast<float>(other.speechSeconds / total);
    const size_t n = std::min(embedding.size(), other.embedding.size());
    std::vector<float> mean(n);
    for (size_t i = 0; i < n; ++i)
        mean[i] = embedding[i] * wr + other.embedding[i] * wo;
    SpeakerVoice out;
    out.speaker = speaker;
    // A mean without direction (no speech, opposite vectors, an empty one) leaves this voice's
    // embedding.
    out.embedding = normalizedEmbedding(mean).value_or(embedding);
    out.speechSeconds = speechSeconds + other.speechSeconds;
    out.soloSeconds = soloSeconds + other.soloSeconds;
    return out;
}

std::optional<QJsonObject> SpeakerVoice::toJson() const
{
    QJsonArray numbers;
    for (float x : embedding) {
        if (!std::isfinite(x))
            return std::nullopt;
        numbers.append(static_cast<double>(x));
    }
    if (!std::isfinite(speechSeconds) || !std::isfinite(soloSeconds))
        return std::nullopt;
    return QJsonObject{{QStringLiteral("speaker"), speaker},
                       {QStringLiteral("embedding"), numbers},
                       {QStringLiteral("speechSeconds"), speechSeconds},
                       {QStringLiteral("soloSeconds"), soloSeconds}};
}

JsonResult<SpeakerVoice> SpeakerVoice::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("speaker voice: expected an object, found %1").arg(describeJson(value))});
    JsonObjectReader r(value.toObject(), QStringLiteral("speaker voice"));
    SpeakerVoice voice;
    const QJsonValue number = r.requiredValue(QStringLiteral("speaker"));
    const auto whole = jsonInteger(number);
    // Judged only while no earlier failure stands; the range check keeps the cast to int below
    // exact.
    if (r.ok() && (!whole || *whole < std::numeric_limits<int>::min() || *whole > std::numeric_limits<int>::max()))
        r.fail(QStringLiteral("speaker"), QStringLiteral("expected a whole number, found %1").arg(describeJson(number)));
    voice.speaker = static_cast<int>(whole.value_or(0));
    for (double x : r.requiredList<double>(QStringLiteral("embedding"), decodeJsonDouble))
        voice.embedding.push_back(static_cast<float>(x));
    voice.speechSeconds = r.requiredDouble(QStringLiteral("speechSeconds"));
    voice.soloSeconds = r.requiredDouble(QStringLiteral("soloSeconds"));
    if (!r.ok())
        return std::unexpected(*r.error());
    return voice;
}

const Diarization& Diarization::empty()
{
    static const Diarization none;
    return none;
}

} // namespace kavu
