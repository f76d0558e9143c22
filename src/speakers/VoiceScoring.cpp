/*
 * Scores how well a voice fits a remembered person, on a scale where one threshold can serve for
 * everybody. Embeddings are weighted, cleared of the calibration's nuisance directions, optionally
 * whitened and brought to unit length, so that a dot product is a cosine. The scorer prepares the
 * library's samples once at construction; score() prepares the probe, takes the best cosine and
 * normalises it by how both sides score against other voices. The weights, directions, cohort and
 * thresholds come from a calibration in JSON, which is checked before use. An empty vector stands
 * for an embedding that cannot be compared.
 */
#include "VoiceScoring.h"

#include "DiarizationKit/VoiceFeatures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace kavu {

namespace {

#include "VoiceCalibration.inc"

constexpr size_t meanTerms = VoiceFeatures::coefficients;
// Keeps a narrow cohort from turning a small difference into a large score.
constexpr float minimumDeviation = 0.02f;

// The cosine of two unit vectors. Vectors that are empty or differ in length give -1, the lowest
// cosine, so they rank as least alike instead of failing.
float dot(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size() || a.empty())
        return -1.0f;
    float sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];
    return sum;
}

// Scales v to length 1: (3, 4) has the sum 25 and becomes (0.6, 0.8). Returns false and leaves v
// as it was when it is practically zero or not finite.
bool unitLength(std::vector<float>& v)
{
    double sum = 0;
    for (float x : v)
        sum += static_cast<double>(x) * x;
    // The negated comparison also catches a NaN sum, which "sum <= 1e-12" would let through.
    if (!(sum > 1e-12) || !std::isfinite(sum))
        return false;
    const float scale = static_cast<float>(1.0 / std::sqrt(sum));
    for (float& x : v)
        x *= scale;
    return true;
}

// All or nothing: one entry that is not a finite number rejects the whole row. A size of 0 accepts
// any length.
std::optional<std::vector<float>> numbers(const QJsonValue& value, size_t size)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    if (size > 0 && static_cast<size_t>(array.size()) != size)
        return std::nullopt;
    std::vector<float> out;
    out.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue& x : array) {
        if (!x.isDouble() || !std::isfinite(x.toDouble()))
            return std::nullopt;
        out.push_back(static_cast<float>(x.toDouble()));
    }
    return out;
}

// Five decimals keep the digits of the float-to-double conversion out of the JSON: 0.1f is written
// as 0.1. A calibration that is written and parsed again therefore matches only to that precision.
double rounded(float x)
{
    return std::round(static_cast<double>(x) * 1e5) / 1e5;
}

QJsonArray array(const std::vector<float>& v)
{
    QJsonArray out;
    for (float x : v)
        out.append(rounded(x));
    return out;
}

} // namespace

// Parsed on the first call and shared from then on. If the built-in text does not parse, a debug
// build stops at the assertion and a release build goes on with a default-constructed calibration.
const VoiceCalibration& VoiceCalibration::published()
{
    static const VoiceCalibration calibration = [] {
        auto parsed = parse(QByteArray(kavuVoiceCalibration));
        Q_ASSERT(parsed);
        return parsed ? *parsed : VoiceCalibration{};
    }();
    return calibration;
}

std::expected<VoiceCalibration, QString> VoiceCalibration::parse(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (!document.isObject())
        return std::unexpected(QStringLiteral("calibración de voces ilegible: %1").arg(error.errorString()));
    const QJsonObject o = document.object();
    VoiceCalibration c;
    // A missing or non-numeric value reads as -1 and fails the range check. The comparison with
    // floor refuses fractions such as 2.5, which the cast would cut to 2.
    const double dimensions = o[QStringLiteral("dimensions")].toDouble(-1);
    if (!(dimensions >= 1 && dimensions <= 4096) || dimensions != std::floor(dimensions))
        return std::unexpected(QStringLiteral("calibración de voces sin dimensiones válidas"));
    c.dimensions = static_cast<size_t>(dimensions);
    c.meanWeight = static_cast<float>(o[QStringLiteral("meanWeight")].toDouble(1.0));
    c.pitchWeight = static_cast<float>(o[QStringLiteral("pitchWeight")].toDouble(1.0));
    // Clamped before the cast, because converting a negative double to size_t is undefined. A
    // result of 0 makes spread() return its default.
    c.cohortTop = static_cast<size_t>(std::clamp(o[QStringLiteral("cohortTop")].toDouble(20), 0.0, 1e6));
    // NaN as the default makes the three thresholds mandatory, since the check below refuses it.
    // The weights and the bonus may be left out.
    c.acceptance = static_cast<float>(o[QStringLiteral("acceptance")].toDouble(NAN));
    c.automatic = static_cast<float>(o[QStringLiteral("automatic")].toDouble(NAN));
    c.lead = static_cast<float>(o[QStringLiteral("lead")].toDouble(NAN));
    c.inviteeBonus = static_cast<float>(o[QStringLiteral("inviteeBonus")].toDouble(0));
    if (!std::isfinite(c.acceptance) || !std::isfinite(c.automatic) || !std::isfinite(c.lead)
        || !std::isfinite(c.meanWeight) || !std::isfinite(c.pitchWeight) || !std::isfinite(c.inviteeBonus) || c.automatic < c.acceptance)
        return std::unexpected(QStringLiteral("calibración de voces sin umbrales válidos"));
    // The order matters: the whitening has to be read before the cohort, whose row length depends
    // on it. With 4 dimensions and 2 whitening rows, each cohort row must hold 2 numbers. A
    // missing key simply gives no rows, and that step is then skipped.
    for (const QString& key : {QStringLiteral("nuisance"), QStringLiteral("whitening"), QStringLiteral("cohort")}) {
        auto& target = key == QLatin1String("nuisance") ? c.nuisance : key == QLatin1String("whitening") ? c.whitening : c.cohort;
        // Cohort voices are stored compensated, so as long as the whitening's output.
        const size_t length = key == QLatin1String("cohort") && !c.whitening.empty() ? c.whitening.size() : c.dimensions;
        for (const QJsonValue& row : o[key].toArray()) {
            auto v = numbers(row, length);
            if (!v)
                return std::unexpected(QStringLiteral("calibración de voces: «%1» no es una lista de vectores").arg(key));
            target.push_back(std::move(*v));
        }
    }
    return c;
}

QByteArray VoiceCalibration::toJson() const
{
    QJsonArray nuisanceRows, whiteningRows, cohortRows;
    for (const auto& v : nuisance)
        nuisanceRows.append(array(v));
    for (const auto& v : whitening)
        whiteningRows.append(array(v));
    for (const auto& v : cohort)
        cohortRows.append(array(v));
    QJsonObject o{{QStringLiteral("version"), 1},
                        {QStringLiteral("dimensions"), static_cast<double>(dimensions)},
                        {QStringLiteral("meanWeight"), rounded(meanWeight)},
                        {QStringLiteral("pitchWeight"), rounded(pitchWeight)},
                        {QStringLiteral("cohortTop"), static_cast<double>(cohortTop)},
                        {QStringLiteral("acceptance"), rounded(acceptance)},
                        {QStringLiteral("automatic"), rounded(automatic)},
                        {QStringLiteral("lead"), rounded(lead)},
                        {QStringLiteral("inviteeBonus"), rounded(inviteeBonus)},
                        {QStringLiteral("nuisance"), nuisanceRows},
                        {QStringLiteral("cohort"), cohortRows}};
    // Left out when there is none; parse() reads a missing key as no whitening.
    if (!whitening.empty())
        o.insert(QStringLiteral("whitening"), whiteningRows);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Prepares each enrolled sample once, so that score() only has to prepare the probe. Unusable
// samples are dropped, but a person left with none keeps an empty slot, because callers address
// people by position.
VoiceScorer::VoiceScorer(const VoiceCalibration& calibration,
                         const std::vector<std::vector<std::vector<float>>>& library)
    : m_calibration(calibration)
{
    m_library.reserve(library.size());
    for (const auto& person : library) {
        std::vector<std::vector<float>> samples;
        for (const auto& e : person)
            if (auto c = compensated(e); !c.empty())
                samples.push_back(std::move(c));
        m_library.push_back(std::move(samples));
    }
}

// Each whitening row gives one output number, so the result is as long as the number of rows and
// not as the embedding. It is brought to unit length again because the whitening changes the
// length.
std::vector<float> VoiceScorer::compensated(const std::vector<float>& embedding) const
{
    std::vector<float> v = projected(embedding);
    if (v.empty() || m_calibration.whitening.empty())
        return v;
    std::vector<float> out;
    out.reserve(m_calibration.whitening.size());
    for (const auto& row : m_calibration.whitening)
        out.push_back(dot(row, v));
    if (!unitLength(out))
        return {};
    return out;
}

std::vector<float> VoiceScorer::projected(const std::vector<float>& embedding) const
{
    if (embedding.size() != m_calibration.dimensions)
        return {};
    std::vector<float> v = embedding;
    // The weights come before the nuisance directions are taken out, so those directions apply to
    // weighted embeddings. Changing the order would change every score.
    for (size_t i = 0; i < std::min(meanTerms, v.size()); ++i)
        v[i] *= m_calibration.meanWeight;
    // The pitch terms are the last ones of the VoiceStatistics layout. An embedding of another
    // length has no known place for them and keeps its values.
    if (v.size() == VoiceStatistics::dimensions)
        for (size_t i = v.size() - VoiceStatistics::pitchTerms; i < v.size(); ++i)
            v[i] *= m_calibration.pitchWeight;
    // Takes out the part of v that lies along each direction. With v = (3, 4) and u = (1, 0),
    // along is 3 and (0, 4) remains, which becomes (0, 1) at unit length. The removal is complete
    // only for a u of unit length, and each direction works on what the previous one left.
    for (const auto& u : m_calibration.nuisance) {
        const float along = dot(v, u);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] -= along * u[i];
    }
    if (!unitLength(v))
        return {};
    return v;
}

float VoiceScorer::raw(const std::vector<float>& a, const std::vector<float>& b) const
{
    return dot(compensated(a), compensated(b));
}

// Tells how high v scores against voices that are not the person in question: the calibration's
// cohort and the library's other people. The person is left out because their own high score would
// raise the mean they are measured against.
VoiceScorer::Spread VoiceScorer::spread(const std::vector<float>& v, size_t excludedPerson) const
{
    std::vector<float> scores;
    scores.reserve(m_calibration.cohort.size() + m_library.size());
    for (const auto& c : m_calibration.cohort)
        scores.push_back(dot(v, c));
    for (size_t p = 0; p < m_library.size(); ++p) {
        if (p == excludedPerson || m_library[p].empty())
            continue;
        // One score per person, the best, so that somebody with many samples does not fill the top
        // of the list.
        float best = -1.0f;
        for (const auto& s : m_library[p])
            best = std::max(best, dot(v, s));
        scores.push_back(best);
    }
    if (scores.empty() || m_calibration.cohortTop == 0)
        return {};
    // Only the closest voices count, as they are the ones most easily confused with v. For 0.5,
    // 0.3 and 0.1 with cohortTop 2, the mean is 0.4 and the deviation is the root of 0.17 - 0.16,
    // that is 0.1.
    const size_t top = std::min(m_calibration.cohortTop, scores.size());
    std::partial_sort(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(top), scores.end(), std::greater<>{});
    double sum = 0, squares = 0;
    for (size_t i = 0; i < top; ++i) {
        sum += scores[i];
        squares += static_cast<double>(scores[i]) * scores[i];
    }
    const double mean = sum / static_cast<double>(top);
    // Rounding can leave the variance slightly below zero when the scores are nearly equal; the
    // square root would then be NaN.
    const double deviation = std::sqrt(std::max(0.0, squares / static_cast<double>(top) - mean * mean));
    return {static_cast<float>(mean), std::max(minimumDeviation, static_cast<float>(deviation))};
}

// An unknown person, one without usable samples, or an unusable voice gives back the default
// Score; callers check comparable() or compare the value with a threshold.
VoiceScorer::Score VoiceScorer::score(const std::vector<float>& voice, size_t person) const
{
    Score out;
    if (person >= m_library.size() || m_library[person].empty())
        return out;
    const std::vector<float> v = compensated(voice);
    if (v.empty())
        return out;
    const std::vector<float>* best = nullptr;
    for (const auto& s : m_library[person]) {
        const float d = dot(v, s);
        // The first sample is taken whatever its score, so best is set before it is dereferenced
        // below.
        if (!best || d > out.raw) {
            out.raw = d;
            best = &s;
        }
    }
    const Spread probe = spread(v, person);
    const Spread enrolled = spread(*best, person);
    // The average of two distances, one measured from the voice's spread and one from the best
    // sample's. A raw 0.8 against a mean of 0.4 and a deviation of 0.1 gives 4; against 0.5 and
    // 0.1 it gives 3; the result is 3.5. A voice that resembles everybody thus needs a higher
    // cosine to reach the same score.
    out.normalised = 0.5f * ((out.raw - probe.mean) / probe.deviation + (out.raw - enrolled.mean) / enrolled.deviation);
    return out;
}

} // namespace kavu
