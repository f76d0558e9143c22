/*
 * Splits 16 kHz speech into speaker turns. Samples become frames, frames become speech regions
 * (from the voice-activity model or from energy), and regions are cut into chunks that are
 * clustered by the similarity of their embeddings. Clusters may then be joined by a Bayesian
 * information criterion and their boundaries redrawn frame by frame, before runs of one label
 * become turns and each speaker's speech frames become one embedding. Parameters must be loaded
 * before an audio file can be processed. A stop callback is polled between the steps, and an empty
 * optional from the inner methods means just that it said yes.
 */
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
#include <array>
#include <cmath>

#include "SpeakerSegmenterConfig.inc"

namespace kavu {

namespace {

constexpr int gapFrames = 25;    // pauses shorter than 0.25 s stay inside a region
constexpr int minimumFrames = 20; // regions shorter than 0.2 s are noise


// Takes the values by copy because nth_element reorders them. For 200 values and p = 0.1, k is 20,
// the 21st smallest; the cap at the last index covers p = 1.
float percentile(std::vector<float> values, double p)
{
    if (values.empty())
        return -120.0f;
    const size_t k = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

// Anything but an array gives an empty vector, and an entry that is not a number gives 0.
// parseConfig refuses a wrong length and a scale of 0.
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

// Writes the built-in configuration when none is there. An existing file is kept without a look at
// its content, so a caller that wants it renewed has to remove it first.
std::expected<void, DiarizationError> SpeakerSegmenter::fetchModels(const QString& modelsDirectory)
{
    const QString folder = QDir(modelsDirectory).filePath(folderName());
    if (!QDir().mkpath(folder))
        return std::unexpected(DiarizationError{QStringLiteral("no se pudo crear la carpeta %1").arg(folder)});
    const QString path = QDir(folder).filePath(QStringLiteral("config.json"));
    if (QFile::exists(path))
        return {};
    QFile file(path);
    // Buffered data can still fail on its way to the disk, so the flush belongs to the test.
    if (!file.open(QIODevice::WriteOnly) || file.write(publishedConfig()) != publishedConfig().size() || !file.flush())
        return std::unexpected(DiarizationError{QStringLiteral("%1: %2").arg(path, file.errorString())});
    return {};
}

// Bytes that are not a JSON object yield empty background vectors and fail the length check. A
// scalar that is missing or of another type keeps the default of Parameters.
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
    p.pitchWeight = o[QStringLiteral("pitchWeight")].toDouble(p.pitchWeight);
    p.switchPenalty = o[QStringLiteral("switchPenalty")].toDouble(p.switchPenalty);
    p.recordingCentring = o[QStringLiteral("recordingCentring")].toDouble(p.recordingCentring);
    p.bicPenalty = o[QStringLiteral("bicPenalty")].toDouble(p.bicPenalty);
    p.sizeBalance = o[QStringLiteral("sizeBalance")].toDouble(p.sizeBalance);
    p.resegmentPasses = o[QStringLiteral("resegmentPasses")].toInt(p.resegmentPasses);
    // Each dimension's scale has to be above 0, and sizeBalance within 0 to 1 because it is used
    // as an exponent on a share.
    const bool scalesPositive = std::ranges::all_of(p.backgroundScale, [](float s) { return s > 0; });
    if (p.backgroundMean.size() != VoiceStatistics::dimensions || p.backgroundScale.size() != VoiceStatistics::dimensions
        || !scalesPositive || !(p.chunkSeconds > 0) || !(p.pitchWeight >= 0) || !(p.switchPenalty >= 0)
        || !(p.sizeBalance >= 0 && p.sizeBalance <= 1))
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
    // Reached only after a full parse, so a failed load leaves the parameters as they were.
    setParameters(std::move(*parsed));
    return {};
}

std::expected<SpeakerSegmenter::Result, DiarizationError> SpeakerSegmenter::process(const QString& path,
                                                                                    VoiceActivity* voiceActivity,
                                                                                    const std::function<bool()>& stop) const
{
    if (!m_loaded)
        return std::unexpected(DiarizationError{QStringLiteral("los modelos de diarización no están cargados")});
    bool toldToStop = false;
    // Remembers a yes: once told to stop, every later check agrees, even if the callback would
    // answer differently. The flag is captured by reference, so detect, processing and this method
    // share it.
    const std::function<bool()> stopped = [&] { return toldToStop || (toldToStop = stop && stop()); };
    const DiarizationError stoppedError{QStringLiteral("se detuvo antes de terminar")};
    auto audio = WavSamples::read(path);
    if (!audio)
        return std::unexpected(audio.error());
    // Nothing here resamples; the frame and time arithmetic rests on this rate.
    if (audio->sampleRate != VoiceFeatures::sampleRate)
        return std::unexpected(DiarizationError{
            QStringLiteral("%1: se esperaba audio de 16 kHz, no de %2 Hz").arg(path).arg(audio->sampleRate)});
    if (stopped())
        return std::unexpected(stoppedError);
    if (voiceActivity) {
        if (auto heard = voiceActivity->detect(audio->samples, stopped)) {
            // Regions that were detected are used even when there are none; the result then has no
            // segments.
            if (auto result = processing(audio->samples, &*heard, stopped))
                return std::move(*result);
            // processing gives nothing only when it was stopped.
            return std::unexpected(stoppedError);
        } else if (stopped())
            return std::unexpected(stoppedError);
        else
            logWarning(QStringLiteral("%1: %2; las regiones de habla se toman por energía").arg(path, heard.error().message));
    }
    if (auto result = processing(audio->samples, nullptr, stopped))
        return std::move(*result);
    return std::unexpected(stoppedError);
}

std::vector<float> SpeakerSegmenter::embed(const std::vector<float>& samples) const
{
    const auto frames = VoiceFeatures::compute(samples);
    const float threshold = speechThreshold(frames.energyDb);
    VoiceStatistics statistics;
    for (size_t i = 0; i < frames.count(); ++i)
        if (frames.energyDb[i] >= threshold)
            statistics.add(frames, i);
    return embeddingOf(statistics);
}

// Places the threshold above the noise (10th percentile) but at least 25 dB below the peak (99th),
// and not under speechFloorDb. With speechAboveNoiseDb at 15, noise −70 and peak −20 give min(−55,
// −45) = −55. If speech fills the recording and the low percentile is −35, the peak decides:
// min(−20, −45) = −45.
float SpeakerSegmenter::speechThreshold(const std::vector<float>& energyDb) const
{
    const float noise = percentile(energyDb, 0.1);
    const float peak = percentile(energyDb, 0.99);
    return std::max(static_cast<float>(m_parameters.speechFloorDb),
                    std::min(noise + static_cast<float>(m_parameters.speechAboveNoiseDb), peak - 25.0f));
}

SpeakerSegmenter::Result SpeakerSegmenter::process(const std::vector<float>& samples) const
{
    // With an empty stop function processing has no way to return nothing, so the result can be
    // dereferenced. A new reason for an empty optional would need a check here and in the overload
    // below.
    return *processing(samples, nullptr, {});
}

SpeakerSegmenter::Result SpeakerSegmenter::process(const std::vector<float>& samples,
                                                   const std::vector<Region>& heard) const
{
    return *processing(samples, &heard, {});
}

std::optional<SpeakerSegmenter::Result> SpeakerSegmenter::processing(const std::vector<float>& samples,
                                                                     const std::vector<Region>* heard,
                                                                     const std::function<bool()>& stop) const
{
    if (stop && stop())
        return std::nullopt;
    const auto frames = VoiceFeatures::compute(samples);
    if (stop && stop())
        return std::nullopt;
    std::vector<bool> speech(frames.count(), false);
    if (!heard) {
        const float threshold = speechThreshold(frames.energyDb);
        for (size_t i = 0; i < frames.count(); ++i)
            speech[i] = frames.energyDb[i] >= threshold;
        return cluster(frames, threshold, speechRegions(speech), stop);
    }
    for (const Region& r : *heard) {
        // Rounds outwards so that partly covered frames count. With 10 ms frames, 1.004–1.238 s
        // marks frames 100 to 123. Negative times are raised to 0 before the cast to an unsigned
        // type.
        const auto first = static_cast<size_t>(std::max(0.0, std::floor(r.start / VoiceFeatures::frameSeconds)));
        const auto end = static_cast<size_t>(std::max(0.0, std::ceil(r.end / VoiceFeatures::frameSeconds)));
        for (size_t i = first; i < std::min(end, speech.size()); ++i)
            speech[i] = true;
    }
    // The energy threshold still matters with detected regions: it picks the frames that describe
    // a voice and trims the ends of turns.
    return cluster(frames, speechThreshold(frames.energyDb), speechRegions(speech), stop);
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
        // `end` moves only on speech, so trailing quiet stays outside. 30 speech frames, 24 quiet
        // and 10 speech form one region 0–64; with 25 quiet frames the scan stops and the first
        // region is 0–30.
        for (size_t j = i + 1; j < n && quiet < static_cast<size_t>(gapFrames); ++j) {
            if (speech[j]) {
                end = j + 1;
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        // The length includes the pauses inside the region.
        if (end - i >= static_cast<size_t>(minimumFrames))
            regions.push_back({i, end});
        i = end;
    }
    return regions;
}

using Chunk = SpeakerSegmenter::Chunk;

// Labels chunks, then frames, then reads turns off the frame labels. The regions must be in order
// and apart from each other, since numbers are given by first appearance.
std::optional<SpeakerSegmenter::Result> SpeakerSegmenter::cluster(const VoiceFeatures::Frames& frames, float threshold,
                                                                  const std::vector<std::pair<size_t, size_t>>& regions,
                                                                  const std::function<bool()>& stop) const
{
    const auto stopped = [&] { return stop && stop(); };
    Result result;
    // The database is present even when no speech was found, just empty.
    result.speakerDatabase.emplace();

    // Chunks of about `chunkSeconds` each, described by their speech frames.
    const size_t chunkFrames = std::max<size_t>(1, static_cast<size_t>(m_parameters.chunkSeconds / VoiceFeatures::frameSeconds));
    std::vector<Chunk> chunks;
    for (size_t r = 0; r < regions.size(); ++r) {
        const auto [first, end] = regions[r];
        const size_t length = end - first;
        // Rounds to the nearest count, with at least one. At 100 frames per chunk, a region of 250
        // gives (250 + 50) / 100 = 3 pieces, and one of 40 stays whole.
        const size_t pieces = std::max<size_t>(1, (length + chunkFrames / 2) / chunkFrames);
        for (size_t p = 0; p < pieces; ++p) {
            Chunk c;
            // Neighbours share their boundary, so no frame is lost or counted twice: 250 frames in
            // 3 pieces are cut at 83 and 166.
            c.first = first + length * p / pieces;
            c.end = first + length * (p + 1) / pieces;
            c.region = r;
            // Quiet frames stay in the chunk but out of its statistics, so a chunk can end up
            // describing no frames at all.
            for (size_t i = c.first; i < c.end; ++i)
                if (frames.energyDb[i] >= threshold)
                    c.statistics.add(frames, i);
            chunks.push_back(std::move(c));
        }
    }
    if (chunks.empty())
        return result;

    // Agglomerative clustering, average linkage over the chunks' cosine
    // similarities: merge the closest pair while it is close enough, or while
    // there are more clusters than allowed.
    const size_t m = chunks.size();
    std::vector<std::vector<float>> embeddings(m);
    for (size_t i = 0; i < m; ++i)
        embeddings[i] = embeddingOf(chunks[i].statistics);
    if (m_parameters.recordingCentring > 0) {
        // The room, line and noise of one recording move every chunk alike:
        // taking out the recording's own mean leaves what tells its voices apart.
        std::vector<double> centre(VoiceStatistics::dimensions, 0.0);
        size_t n = 0;
        std::vector<std::vector<float>> scaled(m);
        for (size_t i = 0; i < m; ++i) {
            if (chunks[i].statistics.frames() == 0)
                continue;
            scaled[i] = chunks[i].statistics.standardised(m_parameters.backgroundMean, m_parameters.backgroundScale,
                                                          static_cast<float>(m_parameters.pitchWeight));
            for (size_t d = 0; d < centre.size(); ++d)
                centre[d] += scaled[i][d];
            ++n;
        }
        for (size_t i = 0; i < m; ++i) {
            if (scaled[i].empty())
                continue;
            // `n` is at least 1 here, because a filled vector was counted above. recordingCentring
            // is the share of the mean taken out: 1 removes all of it, 0.5 half.
            for (size_t d = 0; d < centre.size(); ++d)
                scaled[i][d] -= static_cast<float>(m_parameters.recordingCentring * centre[d] / static_cast<double>(n));
            // A chunk that equals the mean has no direction left; its empty embedding makes it
            // join anything below. Centring serves this clustering alone: the embeddings in the
            // result are not centred.
            embeddings[i] = normalizedEmbedding(scaled[i]).value_or(std::vector<float>{});
        }
    }
    std::vector<int> owner(m);
    // Cluster sizes are counted in chunks. Together with `owner`, `alive` and `sums` they describe
    // the clusters and have to change together at a merge.
    std::vector<double> size(m, 1.0);
    std::vector<bool> alive(m, true);
    // Sums of chunk similarities between clusters a < b.
    std::vector<double> sums(m * m, 0.0);
    for (size_t a = 0; a < m; ++a) {
        owner[a] = static_cast<int>(a);
        for (size_t b = a + 1; b < m; ++b)
            sums[a * m + b] = embeddings[a].empty() || embeddings[b].empty()
                                  ? 1.0 // a stretch without speech frames joins anything
                                  : SpeakerVoice{0, embeddings[a], 0, 0}.similarity(embeddings[b]);
    }
    // Only the half with the smaller index first is filled, so a pair in either order has to be
    // led there.
    const auto sum = [&](size_t a, size_t b) -> double& { return sums[std::min(a, b) * m + std::max(a, b)]; };
    size_t count = m;
    while (count > 1) {
        // Each round scans every pair: over an hour's chunks the rounds take seconds.
        if (stopped())
            return std::nullopt;
        // Below the −1 a cosine can reach, so the first live pair is always taken.
        double best = -3.0;
        size_t ba = 0, bb = 0;
        for (size_t a = 0; a < m; ++a) {
            if (!alive[a])
                continue;
            for (size_t b = a + 1; b < m; ++b) {
                if (!alive[b])
                    continue;
                // The average over all chunk pairs between both clusters: sizes 2 and 3 with a sum
                // of 3.0 give 0.5.
                const double average = sums[a * m + b] / (size[a] * size[b]);
                if (average > best) {
                    best = average;
                    ba = a;
                    bb = b;
                }
            }
        }
        // A bound below 1 counts as 1. It is an upper limit only: five clusters under a bound of 2
        // merge down to two however unlike they are, and from there mergeThreshold decides again.
        const bool overBound = m_maxSpeakers && count > static_cast<size_t>(std::max(1, *m_maxSpeakers));
        if (!overBound && best < m_parameters.mergeThreshold)
            break;
        // Adding sums keeps the averages exact without going back to the chunks. The entries of
        // `bb` go stale, which is harmless since dead clusters are skipped.
        for (size_t x = 0; x < m; ++x)
            if (alive[x] && x != ba && x != bb)
                sum(ba, x) += sum(bb, x);
        size[ba] += size[bb];
        alive[bb] = false;
        // Since ba < bb, the lower index survives, and each owner remains the index of a live
        // cluster.
        for (int& o : owner)
            if (o == static_cast<int>(bb))
                o = static_cast<int>(ba);
        --count;
    }

    if (stopped())
        return std::nullopt;
    // Frame labels from the clusters, then moved to where the voice changes.
    std::vector<int> dense(m, -1);
    int clusterCount = 0;
    // Live clusters get numbers from 0 without gaps; dead ones keep −1, which no owner points to.
    for (size_t c = 0; c < m; ++c)
        if (alive[c])
            dense[c] = clusterCount++;
    if (m_parameters.bicPenalty > 0 && clusterCount > 1) {
        // The number of speakers from the data: clusters whose frames one
        // Gaussian explains better than two (by the Bayesian information
        // criterion) are one speaker.
        std::vector<std::vector<size_t>> members(static_cast<size_t>(clusterCount));
        for (size_t i = 0; i < chunks.size(); ++i)
            members[static_cast<size_t>(dense[static_cast<size_t>(owner[i])])].push_back(i);
        // This step can only join clusters, so a speaker bound met above still holds.
        std::vector<int> merged = bicMerged(frames, threshold, chunks, members);
        for (size_t c = 0; c < m; ++c)
            if (alive[c])
                dense[c] = merged[static_cast<size_t>(dense[c])];
        // bicMerged numbers from 0 without gaps, so the highest number plus one is the count.
        clusterCount = 1 + *std::ranges::max_element(merged);
    }
    std::vector<int> labels(frames.count(), -1);
    // Quiet frames inside a region are labelled too; −1 remains only outside the regions.
    for (size_t i = 0; i < chunks.size(); ++i)
        for (size_t f = chunks[i].first; f < chunks[i].end; ++f)
            labels[f] = dense[static_cast<size_t>(owner[i])];
    if (stopped())
        return std::nullopt;
    labels = resegmented(frames, threshold, regions, std::move(labels), clusterCount);
    if (stopped())
        return std::nullopt;
    if (m_parameters.bicPenalty > 0 && clusterCount > 1) {
        // The resegmented clusters are purer than the first ones: the
        // criterion is asked again, and boundaries move again if it joins any.
        std::vector<Chunk> runs;
        std::vector<std::vector<size_t>> members(static_cast<size_t>(clusterCount));
        for (size_t f = 0; f < labels.size();) {
            size_t end = f + 1;
            while (end < labels.size() && labels[end] == labels[f])
                ++end;
            if (labels[f] >= 0) {
                members[static_cast<size_t>(labels[f])].push_back(runs.size());
                // bicMerged reads only the frame range, so the region and the statistics are left
                // blank.
                runs.push_back(Chunk{f, end, 0, {}});
            }
            f = end;
        }
        const std::vector<int> merged = bicMerged(frames, threshold, runs, members);
        const int count = 1 + *std::ranges::max_element(merged);
        // When nothing was joined, the labels already fit their clusters and another pass is
        // saved.
        if (count < clusterCount) {
            for (int& l : labels)
                if (l >= 0)
                    l = merged[static_cast<size_t>(l)];
            clusterCount = count;
            labels = resegmented(frames, threshold, regions, std::move(labels), clusterCount);
        }
    }

    // Turns: runs of one label inside a region, from the first to the last
    // frame heard as speech, so a turn ends where its speech ends.
    std::vector<int> number(static_cast<size_t>(clusterCount), 0);
    // Gathered anew from the frames of the final turns; the chunk statistics date from before the
    // boundaries moved.
    std::vector<VoiceStatistics> voices(static_cast<size_t>(clusterCount));
    int next = 0;
    // Frame i's window is centred 12.5 ms after its start.
    const auto seconds = [](size_t frame) {
        // A frame stands for a slot one hop wide around the centre of its window. Because `b` is
        // one past the last frame, the same formula gives the end of that slot, and runs that
        // adjoin share one time.
        return static_cast<float>((static_cast<double>(frame) * VoiceFeatures::hop + (VoiceFeatures::window - VoiceFeatures::hop) / 2.0)
                                  / VoiceFeatures::sampleRate);
    };
    for (const auto& [first, end] : regions) {
        for (size_t f = first; f < end;) {
            const int label = labels[f];
            size_t runEnd = f + 1;
            while (runEnd < end && labels[runEnd] == label)
                ++runEnd;
            size_t a = f, b = runEnd;
            // Trims quiet frames from both ends. A run without any speech frame shrinks to nothing
            // and makes no turn.
            while (a < b && frames.energyDb[a] < threshold)
                ++a;
            while (b > a && frames.energyDb[b - 1] < threshold)
                --b;
            if (label >= 0 && b > a) {
                auto& n = number[static_cast<size_t>(label)];
                // 0 means not heard yet. Numbers are handed out only when a turn is written, so
                // they have no gaps and a cluster without turns appears nowhere in the result.
                if (n == 0)
                    n = ++next;
                for (size_t i = a; i < b; ++i)
                    if (frames.energyDb[i] >= threshold)
                        voices[static_cast<size_t>(label)].add(frames, i);
                result.segments.push_back({QStringLiteral("S%1").arg(n), seconds(a), seconds(b)});
            }
            f = runEnd;
        }
    }
    // The outer loop puts the database in the order of the speaker numbers.
    for (int n = 1; n <= next; ++n)
        for (int c = 0; c < clusterCount; ++c)
            if (number[static_cast<size_t>(c)] == n)
                result.speakerDatabase->push_back({QStringLiteral("S%1").arg(n), embeddingOf(voices[static_cast<size_t>(c)])});
    return result;
}

// Chunks, final voices and embed() all pass through here, so their embeddings share one background
// and one pitch weight and can be compared.
std::vector<float> SpeakerSegmenter::embeddingOf(const VoiceStatistics& statistics) const
{
    return statistics.embedding(m_parameters.backgroundMean, m_parameters.backgroundScale,
                                static_cast<float>(m_parameters.pitchWeight));
}

namespace {

// Full-covariance Gaussian sufficient statistics of frames' cepstra, and of
// pitch over voiced frames. The cepstra's correlations differ between voices
// as much as their spreads do; a diagonal model misses them.
struct FrameGaussian {
    static constexpr int c = VoiceFeatures::coefficients;
    std::array<double, c> sum{};
    // Only the lower triangle is filled; the covariance is symmetric.
    std::array<double, c * c> products{};
    double count = 0, pitch = 0, pitchSquares = 0, voiced = 0;

    void add(const VoiceFeatures::Frames& frames, size_t f)
    {
        const float* x = frames.frame(f);
        for (int i = 0; i < c; ++i) {
            sum[i] += x[i];
            for (int j = 0; j <= i; ++j)
                products[i * c + j] += static_cast<double>(x[i]) * x[j];
        }
        ++count;
        if (frames.voiced(f)) {
            pitch += frames.pitch[f];
            pitchSquares += static_cast<double>(frames.pitch[f]) * frames.pitch[f];
            ++voiced;
        }
    }
    // All fields are plain sums, so adding them gives the statistics of both frame sets together
    // without reading a frame again.
    void add(const FrameGaussian& o)
    {
        for (int i = 0; i < c; ++i)
            sum[i] += o.sum[i];
        for (int i = 0; i < c * c; ++i)
            products[i] += o.products[i];
        count += o.count;
        pitch += o.pitch;
        pitchSquares += o.pitchSquares;
        voiced += o.voiced;
    }
    // n/2 · log det Σ of the cepstra, plus the pitch's share weighted.
    double spread(double pitchWeight) const
    {
        // One frame has no spread; 0 keeps tiny clusters out of the logarithm.
        if (count < 2)
            return 0;
        // log det by Cholesky of the covariance (lower triangle), floored.
        std::array<double, c * c> a{};
        // The covariance is E[xy] − E[x]E[y]. The 1e-4 on the diagonal keeps it from being
        // singular when frames are alike or few.
        for (int i = 0; i < c; ++i)
            for (int j = 0; j <= i; ++j)
                a[i * c + j] = products[i * c + j] / count - (sum[i] / count) * (sum[j] / count) + (i == j ? 1e-4 : 0.0);
        double logDet = 0;
        for (int j = 0; j < c; ++j) {
            double d = a[j * c + j];
            // Works in place: the columns left of j already hold the factor, the rest still the
            // covariance, so the columns must be done in rising order.
            for (int k = 0; k < j; ++k)
                d -= a[j * c + k] * a[j * c + k];
            // Rounding can push a pivot to zero or below, which would break the root, the
            // logarithm and the division.
            d = std::max(d, 1e-8);
            const double root = std::sqrt(d);
            a[j * c + j] = root;
            logDet += 2 * std::log(root);
            for (int i = j + 1; i < c; ++i) {
                double v = a[i * c + j];
                for (int k = 0; k < j; ++k)
                    v -= a[i * c + k] * a[j * c + k];
                a[i * c + j] = v / root;
            }
        }
        // The terms with 2π are left out: they grow with the frame count, so they cancel when two
        // parts are taken from their union.
        double out = 0.5 * count * logDet;
        // Pitch has its own count because only voiced frames have one. The variance is floored at
        // 0.25 so that a nearly constant pitch cannot send the logarithm towards minus infinity.
        if (voiced >= 2) {
            const double m = pitch / voiced;
            out += pitchWeight * 0.5 * voiced * std::log(std::max(0.25, pitchSquares / voiced - m * m));
        }
        return out;
    }
};

} // namespace

// Joins clusters greedily, the pair with the lowest criterion first, until no pair is below 0.
// Returns a new number for each given cluster, from 0 without gaps. `members` lists, per cluster,
// indices into `chunks`, of which only the frame ranges are used.
std::vector<int> SpeakerSegmenter::bicMerged(const VoiceFeatures::Frames& frames, float threshold,
                                             const std::vector<Chunk>& chunks,
                                             const std::vector<std::vector<size_t>>& members) const
{
    const size_t k = members.size();
    std::vector<FrameGaussian> models(k);
    for (size_t l = 0; l < k; ++l)
        for (size_t i : members[l])
            for (size_t f = chunks[i].first; f < chunks[i].end; ++f)
                if (frames.energyDb[f] >= threshold)
                    models[l].add(frames, f);
    std::vector<int> target(k);
    for (size_t l = 0; l < k; ++l)
        target[l] = static_cast<int>(l);
    std::vector<bool> alive(k, true);
    const double weight = m_parameters.pitchWeight;
    // Means and covariances of the cepstra, mean and spread of the pitch.
    const double parameters = VoiceFeatures::coefficients + VoiceFeatures::coefficients * (VoiceFeatures::coefficients + 1) / 2.0 + 2.0;
    // Each cluster's own spread and each pair's criterion are kept, and only
    // the merged cluster's pairs are worked out again after a merge.
    std::vector<double> own(k), delta(k * k, 0.0);
    // The criterion reads these values, so they have to be in place before the first pair is
    // judged.
    for (size_t l = 0; l < k; ++l)
        own[l] = models[l].spread(weight);
    // The criterion's evidence grows with the frames, its penalty only with
    // their logarithm: over long clusters what one voice says in one stretch
    // and another would count as two voices. Past a cap both are taken as if
    // the pair held that many frames.
    constexpr double capFrames = 3000;
    const auto criterion = [&](size_t a, size_t b) {
        FrameGaussian both = models[a];
        both.add(models[b]);
        // At least 2, so that the divisor is not 0 and the logarithm stays above 0. A cluster
        // without frames adds no spread, leaving just the penalty, so it is joined to another.
        const double n = std::max(2.0, both.count);
        // A short cluster beside a long one is counted nearer its own frames,
        // so that a long speaker does not dilute the evidence of a short one
        // (4ab/n² is 1 for equal sizes).
        const double balance = 4.0 * models[a].count * models[b].count / (n * n);
        // For 3000 and 27000 frames, n is 30000 and the balance 0.36. With sizeBalance 0.5 the
        // pair counts as 30000 · 0.6 = 18000 frames and the scale is 3000 / 18000 = 1/6; with
        // sizeBalance 0 it would be 1/10.
        const double counted = n * std::pow(std::max(balance, 1e-6), m_parameters.sizeBalance);
        const double scale = std::min(1.0, capFrames / counted);
        // Negative: one Gaussian is the better account of both.
        return scale * (both.spread(weight) - own[a] - own[b])
               - m_parameters.bicPenalty * 0.5 * parameters * std::log(std::min(n, capFrames));
    };
    for (size_t a = 0; a < k; ++a)
        for (size_t b = a + 1; b < k; ++b)
            delta[a * k + b] = criterion(a, b);
    for (;;) {
        double best = 0;
        size_t ba = 0, bb = 0;
        bool found = false;
        for (size_t a = 0; a < k; ++a) {
            if (!alive[a])
                continue;
            for (size_t b = a + 1; b < k; ++b) {
                if (!alive[b])
                    continue;
                // `found` lets the first live pair in whatever its value, so `best` is a real
                // minimum; a single cluster leaves it false and ends the loop.
                if (!found || delta[a * k + b] < best) {
                    best = delta[a * k + b];
                    ba = a;
                    bb = b;
                    found = true;
                }
            }
        }
        if (!found || best >= 0)
            break;
        // The order matters: the model first, then its own spread, then the pairs, since
        // criterion() reads both.
        models[ba].add(models[bb]);
        alive[bb] = false;
        own[ba] = models[ba].spread(weight);
        for (size_t x = 0; x < k; ++x)
            if (alive[x] && x != ba)
                delta[std::min(x, ba) * k + std::max(x, ba)] = criterion(std::min(x, ba), std::max(x, ba));
        // Also moves clusters that had been joined to `bb` earlier, so each target is a live
        // cluster.
        for (int& t : target)
            if (t == static_cast<int>(bb))
                t = static_cast<int>(ba);
    }
    // Dense numbers in cluster order.
    std::vector<int> number(k, -1), out(k);
    int next = 0;
    for (size_t l = 0; l < k; ++l) {
        const size_t t = static_cast<size_t>(target[l]);
        // Targets {0, 1, 0, 3} become {0, 1, 0, 2}.
        if (number[t] < 0)
            number[t] = next++;
        out[l] = number[t];
    }
    return out;
}

// Each pass fits a Gaussian to every cluster's current frames, then finds the best label path
// through each region. Frames outside the regions keep their label, and the next pass starts from
// the new labels.
std::vector<int> SpeakerSegmenter::resegmented(const VoiceFeatures::Frames& frames, float threshold,
                                               const std::vector<std::pair<size_t, size_t>>& regions,
                                               std::vector<int> labels, int clusterCount) const
{
    // With a single cluster there is no boundary to move.
    if (clusterCount < 2)
        return labels;
    constexpr int c = VoiceFeatures::coefficients;
    constexpr int d = c + 1; // cepstra, then pitch
    const size_t k = static_cast<size_t>(clusterCount);
    const double pitchWeight = m_parameters.pitchWeight;
    for (int pass = 0; pass < m_parameters.resegmentPasses; ++pass) {
        // One diagonal Gaussian per cluster over its speech frames.
        std::vector<std::array<double, d>> sum(k), squares(k);
        std::vector<double> count(k, 0), voiced(k, 0);
        for (auto& a : sum)
            a.fill(0);
        for (auto& a : squares)
            a.fill(0);
        for (size_t f = 0; f < labels.size(); ++f) {
            if (labels[f] < 0 || frames.energyDb[f] < threshold)
                continue;
            const size_t l = static_cast<size_t>(labels[f]);
            const float* x = frames.frame(f);
            for (int i = 0; i < c; ++i) {
                sum[l][i] += x[i];
                squares[l][i] += static_cast<double>(x[i]) * x[i];
            }
            count[l] += 1;
            if (frames.voiced(f)) {
                sum[l][c] += frames.pitch[f];
                squares[l][c] += static_cast<double>(frames.pitch[f]) * frames.pitch[f];
                voiced[l] += 1;
            }
        }
        std::vector<std::array<double, d>> mean(k), inverse(k);
        std::vector<double> norm(k, 0), pitchNorm(k, 0);
        std::vector<bool> usable(k, false);
        for (size_t l = 0; l < k; ++l) {
            // Fewer than 20 speech frames are too few for a model. Such a cluster gets no frames
            // while another is usable, so it can lose those it had.
            usable[l] = count[l] >= 20;
            if (!usable[l])
                continue;
            for (int i = 0; i <= c; ++i) {
                // The last index is pitch, which is averaged over voiced frames only; the 1 avoids
                // a division by zero.
                const double n = i < c ? count[l] : std::max(1.0, voiced[l]);
                const double m = sum[l][i] / n;
                // The floors keep a cluster with hardly any spread from giving huge penalties to
                // small deviations.
                const double v = std::max(i < c ? 1e-2 : 1.0, squares[l][i] / n - m * m);
                mean[l][i] = m;
                inverse[l][i] = 1.0 / v;
                // The pitch term is kept apart because it applies only to voiced frames and
                // carries its own weight.
                if (i < c)
                    norm[l] -= 0.5 * std::log(v);
                else
                    pitchNorm[l] = voiced[l] >= 10 ? -0.5 * std::log(v) : 0;
            }
            if (voiced[l] < 10)
                inverse[l][c] = 0; // no pitch model: pitch says nothing
        }
        // Log density of a frame under a cluster, up to a constant. The pitch joins in only when
        // the frame is voiced and the cluster has a pitch model, which a non-zero inverse signals.
        auto logLikelihood = [&](size_t l, size_t f) {
            const float* x = frames.frame(f);
            double q = 0;
            for (int i = 0; i < c; ++i) {
                const double e = x[i] - mean[l][i];
                q += e * e * inverse[l][i];
            }
            double out = norm[l] - 0.5 * q;
            if (frames.voiced(f) && inverse[l][c] > 0) {
                const double e = frames.pitch[f] - mean[l][c];
                out += pitchWeight * (pitchNorm[l] - 0.5 * e * e * inverse[l][c]);
            }
            return out;
        };
        // Viterbi per region over speech frames; quiet frames cost nothing.
        for (const auto& [first, end] : regions) {
            const size_t n = end - first;
            std::vector<double> score(k, 0), step(k);
            std::vector<int> back(n * k, 0);
            // Every usable cluster may start a region at no cost, so regions do not influence each
            // other's paths. The huge negative score keeps the others off any path.
            for (size_t l = 0; l < k; ++l)
                score[l] = usable[l] ? 0 : -1e30;
            for (size_t t = 0; t < n; ++t) {
                const size_t f = first + t;
                // Every switch costs the same, so the best predecessor to switch from is the same
                // for all labels. One search per frame replaces a comparison of all pairs.
                size_t leader = 0;
                for (size_t l = 1; l < k; ++l)
                    if (score[l] > score[leader])
                        leader = l;
                for (size_t l = 0; l < k; ++l) {
                    if (!usable[l]) {
                        step[l] = -1e30;
                        continue;
                    }
                    const double stay = score[l];
                    const double move = score[leader] - m_parameters.switchPenalty;
                    // A tie stays, and the first frame has nothing to switch from. With a penalty
                    // of 5, a leader at 100 and this label at 92, the move is worth 95 and wins;
                    // at 96 the label would stay.
                    const bool moved = t > 0 && leader != l && move > stay;
                    back[t * k + l] = moved ? static_cast<int>(leader) : static_cast<int>(l);
                    // The switch penalty applies on quiet frames too; only the likelihood is left
                    // out there.
                    step[l] = (moved ? move : stay) + (frames.energyDb[f] >= threshold ? logLikelihood(l, f) : 0.0);
                }
                // The new scores are built apart, so each label of this frame reads the scores of
                // the frame before.
                score.swap(step);
            }
            size_t l = 0;
            for (size_t j = 1; j < k; ++j)
                if (score[j] > score[l])
                    l = j;
            // Walks back from the best final label: the frame is written first, then `back` tells
            // the label of the frame before it. The decrement inside the condition lets the
            // unsigned counter reach 0 without wrapping in the body.
            for (size_t t = n; t-- > 0;) {
                labels[first + t] = static_cast<int>(l);
                l = static_cast<size_t>(back[t * k + l]);
            }
        }
    }
    return labels;
}

} // namespace kavu
