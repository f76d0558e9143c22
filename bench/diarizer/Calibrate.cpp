// Derives the diarization engine's background statistics from the voice
// sessions of the development set and prints them as its model file, with
// the chunk similarity of same and different voices under them:
//   scripts/in-root python3 bench/diarizer/devset/make_devset.py build/devset
//   scripts/in-root build/bench/diarizer/diarizer_calibrate build/devset
#include "speakers/DiarizationKit/SpeakerSegmenter.h"
#include "speakers/DiarizationKit/VoiceFeatures.h"
#include "speakers/DiarizationKit/WavSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

using namespace kavu;

// Cuts every voice's recordings into chunks, reduces each chunk to a vector of statistics and
// takes the mean and standard deviation of each dimension over all chunks. It then embeds the
// chunks with these values, prints the average similarity of pairs from the same and from
// different voices, and last prints the published configuration with the two background arrays
// replaced. The passes must run in this order: the spread needs the finished mean, and the
// embedding needs both.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DEVSET-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir voices(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/voices"));
    auto p = SpeakerSegmenter::parseConfig(SpeakerSegmenter::publishedConfig()).value_or(SpeakerSegmenter::Parameters{});
    // Chunk length in whole frames; the cast drops a fraction.
    const size_t chunk = static_cast<size_t>(p.chunkSeconds / VoiceFeatures::frameSeconds);

    // Background: mean and spread of chunk statistics over every voice.
    std::vector<std::vector<float>> chunkStats;
    // Runs parallel to chunkStats: entry i names the voice that chunk i came from, so both must be
    // appended together.
    std::vector<size_t> chunkVoice;
    size_t voiceIndex = 0;
    for (const QString& voice : voices.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir sessions(voices.filePath(voice));
        for (const QString& file : sessions.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name)) {
            const auto audio = WavSamples::read(sessions.filePath(file));
            if (!audio)
                continue;
            const auto frames = VoiceFeatures::compute(audio->samples);
            // A tail is kept if it has at least half a chunk. With a chunk of 100 frames, 260
            // frames give starts 0, 100 and 200, the last with 60 frames; with 240 frames the
            // start at 200 fails, as 250 > 240.
            for (size_t start = 0; start + chunk / 2 <= frames.count(); start += chunk) {
                VoiceStatistics s;
                for (size_t i = start; i < std::min(frames.count(), start + chunk); ++i)
                    if (frames.energyDb[i] > -45)
                        s.add(frames, i);
                // Too few loud frames would give unsteady statistics: a chunk of 100 frames needs
                // at least 26 of them.
                if (s.frames() > chunk / 4) {
                    chunkStats.push_back(s.raw());
                    chunkVoice.push_back(voiceIndex);
                }
            }
        }
        // Counts folders, also those that gave no chunk; the number is only compared for equality.
        ++voiceIndex;
    }
    if (chunkStats.empty()) {
        std::fprintf(stderr, "no voice sessions under %s\n", qPrintable(voices.path()));
        return 1;
    }
    const size_t d = VoiceStatistics::dimensions;
    std::vector<float> mean(d, 0), scale(d, 0);
    for (const auto& s : chunkStats)
        for (size_t i = 0; i < d; ++i)
            mean[i] += s[i] / static_cast<float>(chunkStats.size());
    for (const auto& s : chunkStats)
        for (size_t i = 0; i < d; ++i)
            scale[i] += (s[i] - mean[i]) * (s[i] - mean[i]) / static_cast<float>(chunkStats.size());
    // Turns the variance into a standard deviation. The floor keeps embedRaw from dividing by zero
    // in a dimension that never varies.
    for (float& x : scale)
        x = std::max(1e-3f, std::sqrt(x));

    // Centres and scales each dimension by the background, weights those from 3 * coefficients on
    // by pitchWeight, then normalises the vector. It reads mean and scale by reference, so both
    // must be final before the first call.
    auto embedRaw = [&](const std::vector<float>& raw) {
        std::vector<float> v(d);
        for (size_t i = 0; i < d; ++i)
            v[i] = (raw[i] - mean[i]) / scale[i] * (i >= 3 * VoiceFeatures::coefficients ? static_cast<float>(p.pitchWeight) : 1.0f);
        return normalizedEmbedding(v).value();
    };
    double sameSum = 0, diffSum = 0;
    size_t sameN = 0, diffN = 0;
    // Visits each unordered pair once and embeds both chunks anew each time, so the work grows
    // with the square of the count: 400 chunks make 79,800 pairs.
    for (size_t a = 0; a < chunkStats.size(); ++a)
        for (size_t b = a + 1; b < chunkStats.size(); ++b) {
            const float s = SpeakerVoice{0, embedRaw(chunkStats[a]), 0, 0}.similarity(embedRaw(chunkStats[b]));
            (chunkVoice[a] == chunkVoice[b] ? sameSum : diffSum) += s;
            ++(chunkVoice[a] == chunkVoice[b] ? sameN : diffN);
        }
    std::printf("%.1f s chunks: same voice mean %.3f, different voices mean %.3f\n", p.chunkSeconds, sameSum / sameN,
                diffSum / diffN);

    // Starting from the published object carries its other entries over unchanged.
    QJsonObject config = QJsonDocument::fromJson(SpeakerSegmenter::publishedConfig()).object();
    QJsonArray m, s;
    for (size_t i = 0; i < d; ++i) {
        // Rounds to four decimals: 0.123456 becomes 1234.56, then 1235, then 0.1235.
        m.append(std::round(mean[i] * 1e4) / 1e4);
        s.append(std::round(scale[i] * 1e4) / 1e4);
    }
    config[QStringLiteral("backgroundMean")] = m;
    config[QStringLiteral("backgroundScale")] = s;
    std::printf("%s\n", QJsonDocument(config).toJson(QJsonDocument::Compact).constData());
    return 0;
}
