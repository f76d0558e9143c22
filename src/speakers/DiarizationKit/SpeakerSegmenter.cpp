#include "SpeakerSegmenter.h"

#include "VoiceActivity.h"
#include "VoiceFeatures.h"
#include "WavSamples.h"

#include "foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include "SpeakerSegmenterConfig.inc"

namespace kavu {

namespace {

constexpr int gapFrames = 25;    // pauses shorter than 0.25 s stay inside a region
constexpr int minimumFrames = 20; // regions shorter than 0.2 s are noise

struct Chunk {
    size_t first = 0;
    size_t end = 0; // one past the last frame
    size_t region = 0;
    VoiceStatistics statistics;
};

float percentile(std::vector<float> values, double p)
{
    if (values.empty())
        return -120.0f;
    const size_t k = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

std::vector<float> floats(const QJsonValue& value)
{
    std::vector<float> out;
    for (const QJsonValue& v : value.toArray())
        out.push_back(static_cast<float>(v.toDouble()));
    return out;
}

} // namespace

const QByteArray& SpeakerSegmenter::publishedConfig()
{
    static const QByteArray bytes(kavuSpeakerSegmenterConfig);
    return bytes;
}

std::expected<void, DiarizationError> SpeakerSegmenter::fetchModels(const QString& modelsDirectory)
{
    const QString folder = QDir(modelsDirectory).filePath(folderName());
    if (!QDir().mkpath(folder))
        return std::unexpected(DiarizationError{QStringLiteral("no se pudo crear la carpeta %1").arg(folder)});
    const QString path = QDir(folder).filePath(QStringLiteral("config.json"));
    if (QFile::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(publishedConfig()) != publishedConfig().size() || !file.flush())
        return std::unexpected(DiarizationError{QStringLiteral("%1: %2").arg(path, file.errorString())});
    return {};
}

std::expected<SpeakerSegmenter::Parameters, DiarizationError> SpeakerSegmenter::parseConfig(const QByteArray& bytes)
{
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    Parameters p;
    p.backgroundMean = floats(o[QStringLiteral("backgroundMean")]);
    p.backgroundScale = floats(o[QStringLiteral("backgroundScale")]);
    p.mergeThreshold = o[QStringLiteral("mergeThreshold")].toDouble(p.mergeThreshold);
    p.chunkSeconds = o[QStringLiteral("chunkSeconds")].toDouble(p.chunkSeconds);
    p.speechFloorDb = o[QStringLiteral("speechFloorDb")].toDouble(p.speechFloorDb);
    p.speechAboveNoiseDb = o[QStringLiteral("speechAboveNoiseDb")].toDouble(p.speechAboveNoiseDb);
    const bool scalesPositive = std::ranges::all_of(p.backgroundScale, [](float s) { return s > 0; });
    if (p.backgroundMean.size() != VoiceStatistics::dimensions || p.backgroundScale.size() != VoiceStatistics::dimensions
        || !scalesPositive || !(p.chunkSeconds > 0))
        return std::unexpected(DiarizationError{QStringLiteral("config.json no es un modelo válido")});
    return p;
}

std::expected<void, DiarizationError> SpeakerSegmenter::loadModels(const QString& modelsDirectory)
{
    QFile file(QDir(modelsDirectory).filePath(folderName() + QStringLiteral("/config.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(DiarizationError{QStringLiteral("%1: %2").arg(file.fileName(), file.errorString())});
    auto parsed = parseConfig(file.readAll());
    if (!parsed)
        return std::unexpected(parsed.error());
    setParameters(std::move(*parsed));
    return {};
}

std::expected<SpeakerSegmenter::Result, DiarizationError> SpeakerSegmenter::process(const QString& path,
                                                                                    VoiceActivity* voiceActivity) const
{
    if (!m_loaded)
        return std::unexpected(DiarizationError{QStringLiteral("los modelos de diarización no están cargados")});
    auto audio = WavSamples::read(path);
    if (!audio)
        return std::unexpected(audio.error());
    if (audio->sampleRate != VoiceFeatures::sampleRate)
        return std::unexpected(DiarizationError{
            QStringLiteral("%1: se esperaba audio de 16 kHz, no de %2 Hz").arg(path).arg(audio->sampleRate)});
    if (voiceActivity) {
        if (auto heard = voiceActivity->detect(audio->samples))
            return process(audio->samples, *heard);
        else
            logWarning(QStringLiteral("%1: %2; las regiones de habla se toman por energía").arg(path, heard.error().message));
    }
    return process(audio->samples);
}

std::vector<float> SpeakerSegmenter::embed(const std::vector<float>& samples) const
{
    const auto frames = VoiceFeatures::compute(samples);
    const float threshold = speechThreshold(frames.energyDb);
    VoiceStatistics statistics;
    for (size_t i = 0; i < frames.count(); ++i)
        if (frames.energyDb[i] >= threshold)
            statistics.add(frames.frame(i));
    return statistics.embedding(m_parameters.backgroundMean, m_parameters.backgroundScale);
}

float SpeakerSegmenter::speechThreshold(const std::vector<float>& energyDb) const
{
    const float noise = percentile(energyDb, 0.1);
    const float peak = percentile(energyDb, 0.99);
    return std::max(static_cast<float>(m_parameters.speechFloorDb),
                    std::min(noise + static_cast<float>(m_parameters.speechAboveNoiseDb), peak - 25.0f));
}

SpeakerSegmenter::Result SpeakerSegmenter::process(const std::vector<float>& samples) const
{
    const auto frames = VoiceFeatures::compute(samples);
    const float threshold = speechThreshold(frames.energyDb);
    std::vector<bool> speech(frames.count());
    for (size_t i = 0; i < frames.count(); ++i)
        speech[i] = frames.energyDb[i] >= threshold;
    return cluster(frames, threshold, speechRegions(speech));
}

SpeakerSegmenter::Result SpeakerSegmenter::process(const std::vector<float>& samples,
                                                   const std::vector<Region>& heard) const
{
    const auto frames = VoiceFeatures::compute(samples);
    std::vector<bool> speech(frames.count(), false);
    for (const Region& r : heard) {
        const auto first = static_cast<size_t>(std::max(0.0, std::floor(r.start / VoiceFeatures::frameSeconds)));
        const auto end = static_cast<size_t>(std::max(0.0, std::ceil(r.end / VoiceFeatures::frameSeconds)));
        for (size_t i = first; i < std::min(end, speech.size()); ++i)
            speech[i] = true;
    }
    return cluster(frames, speechThreshold(frames.energyDb), speechRegions(speech));
}

std::vector<std::pair<size_t, size_t>> SpeakerSegmenter::speechRegions(const std::vector<bool>& speech)
{
    // Short pauses stay inside a region; very short regions are dropped.
    const size_t n = speech.size();
    std::vector<std::pair<size_t, size_t>> regions;
    for (size_t i = 0; i < n;) {
        if (!speech[i]) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        size_t quiet = 0;
        for (size_t j = i + 1; j < n && quiet < static_cast<size_t>(gapFrames); ++j) {
            if (speech[j]) {
                end = j + 1;
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        if (end - i >= static_cast<size_t>(minimumFrames))
            regions.push_back({i, end});
        i = end;
    }
    return regions;
}

SpeakerSegmenter::Result SpeakerSegmenter::cluster(const VoiceFeatures::Frames& frames, float threshold,
                                                   const std::vector<std::pair<size_t, size_t>>& regions) const
{
    Result result;
    result.speakerDatabase.emplace();

    // Chunks of about `chunkSeconds` each, described by their speech frames.
    const size_t chunkFrames = std::max<size_t>(1, static_cast<size_t>(m_parameters.chunkSeconds / VoiceFeatures::frameSeconds));
    std::vector<Chunk> chunks;
    for (size_t r = 0; r < regions.size(); ++r) {
        const auto [first, end] = regions[r];
        const size_t length = end - first;
        const size_t pieces = std::max<size_t>(1, (length + chunkFrames / 2) / chunkFrames);
        for (size_t p = 0; p < pieces; ++p) {
            Chunk c;
            c.first = first + length * p / pieces;
            c.end = first + length * (p + 1) / pieces;
            c.region = r;
            for (size_t i = c.first; i < c.end; ++i)
                if (frames.energyDb[i] >= threshold)
                    c.statistics.add(frames.frame(i));
            chunks.push_back(std::move(c));
        }
    }
    if (chunks.empty())
        return result;

    // Agglomerative clustering on pooled statistics: merge the closest pair
    // while it is close enough, or while there are more clusters than allowed.
    std::vector<VoiceStatistics> clusters;
    std::vector<int> owner(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        clusters.push_back(chunks[i].statistics);
        owner[i] = static_cast<int>(i);
    }
    std::vector<bool> alive(clusters.size(), true);
    std::vector<std::vector<float>> embeddings(clusters.size());
    for (size_t i = 0; i < clusters.size(); ++i)
        embeddings[i] = clusters[i].embedding(m_parameters.backgroundMean, m_parameters.backgroundScale);
    auto similarity = [&](size_t a, size_t b) -> float {
        if (embeddings[a].empty() || embeddings[b].empty())
            return 1.0f; // a stretch without speech frames joins anything
        return SpeakerVoice{0, embeddings[a], 0, 0}.similarity(embeddings[b]);
    };
    const size_t m = clusters.size();
    std::vector<float> matrix(m * m, -2.0f);
    for (size_t a = 0; a < m; ++a)
        for (size_t b = a + 1; b < m; ++b)
            matrix[a * m + b] = similarity(a, b);
    size_t count = m;
    while (count > 1) {
        float best = -3.0f;
        size_t ba = 0, bb = 0;
        for (size_t a = 0; a < m; ++a) {
            if (!alive[a])
                continue;
            for (size_t b = a + 1; b < m; ++b) {
                if (alive[b] && matrix[a * m + b] > best) {
                    best = matrix[a * m + b];
                    ba = a;
                    bb = b;
                }
            }
        }
        const bool overBound = m_maxSpeakers && count > static_cast<size_t>(std::max(1, *m_maxSpeakers));
        if (!overBound && best < m_parameters.mergeThreshold)
            break;
        clusters[ba].add(clusters[bb]);
        alive[bb] = false;
        for (int& o : owner)
            if (o == static_cast<int>(bb))
                o = static_cast<int>(ba);
        embeddings[ba] = clusters[ba].embedding(m_parameters.backgroundMean, m_parameters.backgroundScale);
        for (size_t x = 0; x < m; ++x) {
            if (!alive[x] || x == ba)
                continue;
            const float s = similarity(std::min(x, ba), std::max(x, ba));
            matrix[std::min(x, ba) * m + std::max(x, ba)] = s;
        }
        --count;
    }

    // Segments: neighbouring chunks of one region and one cluster joined.
    std::vector<int> label(m, 0);
    int next = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const size_t o = static_cast<size_t>(owner[i]);
        if (label[o] == 0)
            label[o] = ++next;
    }
    const auto seconds = [](size_t frame) { return static_cast<float>(static_cast<double>(frame) * VoiceFeatures::frameSeconds); };
    for (size_t i = 0; i < chunks.size(); ++i) {
        const QString id = QStringLiteral("S%1").arg(label[static_cast<size_t>(owner[i])]);
        const float start = seconds(chunks[i].first);
        const float end = seconds(chunks[i].end) + static_cast<float>(VoiceFeatures::window) / VoiceFeatures::sampleRate;
        if (!result.segments.empty() && result.segments.back().speakerID == id && i > 0
            && chunks[i - 1].region == chunks[i].region)
            result.segments.back().end = end;
        else
            result.segments.push_back({id, start, end});
    }
    for (int l = 1; l <= next; ++l)
        for (size_t c = 0; c < m; ++c)
            if (alive[c] && label[c] == l)
                result.speakerDatabase->push_back({QStringLiteral("S%1").arg(l), embeddings[c]});
    return result;
}

} // namespace kavu
