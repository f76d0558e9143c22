// Derives the diarization engine's background statistics from synthetic
// voices and prints them as its model file, with the similarity of same and
// different voices under them. Run in the build root:
//   build/bench/diarizer/diarizer_calibrate
#include "speakers/DiarizationKit/SpeakerSegmenter.h"
#include "speakers/DiarizationKit/VoiceFeatures.h"
#include "speakers/SpeechFixtures.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavu;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const size_t voiceCount = speech::voices().size();
    std::vector<std::vector<std::vector<float>>> utterances(voiceCount);
    for (size_t v = 0; v < voiceCount; ++v)
        for (const QString& text : speech::sentences())
            if (auto u = speech::say(dir.path(), speech::voices()[v], text))
                utterances[v].push_back(*u);

    // Background: mean and spread of the 2 s chunk statistics over every voice.
    std::vector<std::vector<float>> chunkStats;
    std::vector<size_t> chunkVoice;
    for (size_t v = 0; v < voiceCount; ++v) {
        for (const auto& u : utterances[v]) {
            const auto frames = VoiceFeatures::compute(u);
            for (size_t start = 0; start + 100 <= frames.count(); start += 200) {
                VoiceStatistics s;
                for (size_t i = start; i < std::min(frames.count(), start + 200); ++i)
                    if (frames.energyDb[i] > -45)
                        s.add(frames.frame(i));
                if (s.frames() > 50) {
                    chunkStats.push_back(s.raw());
                    chunkVoice.push_back(v);
                }
            }
        }
    }
    const size_t d = VoiceStatistics::dimensions;
    std::vector<float> mean(d, 0), scale(d, 0);
    for (const auto& s : chunkStats)
        for (size_t i = 0; i < d; ++i)
            mean[i] += s[i] / static_cast<float>(chunkStats.size());
    for (const auto& s : chunkStats)
        for (size_t i = 0; i < d; ++i)
            scale[i] += (s[i] - mean[i]) * (s[i] - mean[i]) / static_cast<float>(chunkStats.size());
    for (float& x : scale)
        x = std::max(1e-3f, std::sqrt(x));

    SpeakerSegmenter engine(std::nullopt);
    auto p = SpeakerSegmenter::parseConfig(SpeakerSegmenter::publishedConfig()).value();
    p.backgroundMean = mean;
    p.backgroundScale = scale;
    engine.setParameters(p);

    // Chunk-level similarity, same against different voice.
    auto embedRaw = [&](const std::vector<float>& raw) {
        std::vector<float> v(d);
        for (size_t i = 0; i < d; ++i)
            v[i] = (raw[i] - mean[i]) / scale[i];
        return normalizedEmbedding(v).value();
    };
    double sameSum = 0, diffSum = 0, sameMin = 1, diffMax = -1;
    size_t sameN = 0, diffN = 0;
    for (size_t a = 0; a < chunkStats.size(); ++a)
        for (size_t b = a + 1; b < chunkStats.size(); ++b) {
            const float s = SpeakerVoice{0, embedRaw(chunkStats[a]), 0, 0}.similarity(embedRaw(chunkStats[b]));
            if (chunkVoice[a] == chunkVoice[b]) {
                sameSum += s; ++sameN; sameMin = std::min<double>(sameMin, s);
            } else {
                diffSum += s; ++diffN; diffMax = std::max<double>(diffMax, s);
            }
        }
    std::printf("2 s chunks: same voice mean %.3f min %.3f; different voices mean %.3f max %.3f\n",
                sameSum / sameN, sameMin, diffSum / diffN, diffMax);

    // Enrolment-sized embeddings (half the sentences each) against each other.
    std::printf("half-and-half similarity (rows: first half of voice, columns: second half):\n");
    std::vector<std::vector<float>> first(voiceCount), second(voiceCount);
    for (size_t v = 0; v < voiceCount; ++v) {
        std::vector<float> a, b;
        for (size_t i = 0; i < utterances[v].size(); ++i) {
            auto& target = i % 2 == 0 ? a : b;
            target.insert(target.end(), utterances[v][i].begin(), utterances[v][i].end());
        }
        first[v] = engine.embed(a);
        second[v] = engine.embed(b);
    }
    for (size_t v = 0; v < voiceCount; ++v) {
        for (size_t w = 0; w < voiceCount; ++w)
            std::printf(" %6.3f", SpeakerVoice{0, first[v], 0, 0}.similarity(second[w]));
        std::printf("\n");
    }

    QJsonObject config = QJsonDocument::fromJson(SpeakerSegmenter::publishedConfig()).object();
    QJsonArray m, s;
    for (size_t i = 0; i < d; ++i) {
        m.append(std::round(mean[i] * 1e4) / 1e4);
        s.append(std::round(scale[i] * 1e4) / 1e4);
    }
    config[QStringLiteral("backgroundMean")] = m;
    config[QStringLiteral("backgroundScale")] = s;
    std::printf("%s\n", QJsonDocument(config).toJson(QJsonDocument::Compact).constData());
    return 0;
}
