// Voice-matching trials over generated sessions: <folder>/<voice>/<n>-<room>.wav.
#pragma once

#include "speakers/DiarizationKit/SpeakerSegmenter.h"
#include "speakers/DiarizationKit/WavSamples.h"
#include "speakers/VoiceLibrary.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace kavu::bench {

struct Session {
    QString voice;
    QString room;
    std::vector<float> embedding;
};

inline std::vector<Session> readSessions(const QString& folder, const SpeakerSegmenter& engine)
{
    std::vector<Session> out;
    const QDir dir(folder);
    for (const QString& voice : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir sub(dir.filePath(voice));
        for (const QString& file : sub.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
            if (const auto audio = WavSamples::read(sub.filePath(file))) {
                const QString base = file.chopped(4);
                const qsizetype dash = base.indexOf(u'-');
                out.push_back({voice, dash < 0 ? QString() : base.mid(dash + 1), engine.embed(audio->samples)});
            }
    }
    return out;
}

// Voices made from one recorded voice (the folder's "close-pair" file).
inline QStringList oneVoiceFamily(const QString& folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("close-pair")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).simplified().split(u' ', Qt::SkipEmptyParts);
}

inline bool telephone(const Session& s)
{
    return s.room == QLatin1String("phone");
}

// One enrolment/probe trial: the person enrolled from one session, the
// probe another session; scores as the library of all voices sees them.
struct Trial {
    bool same = false;
    bool crossChannel = false; // one side through the telephone band, the other not
    bool family = false;       // two voices made from one recorded voice
    float plain = 0;           // cosine of the embeddings as stored
    float raw = 0;             // cosine after channel compensation
    float normalised = 0;
};

// How the library around a trial looks: only the enrolled person (the
// cohort alone normalises), or every voice enrolled, less the probe's own
// voice when it is scored against another (an unknown speaker).
enum class Context { Pair, Library };

// For every enrolment round r (each voice enrolled from its r-th session) and
// every probe session of another round, the probe against every person.
inline std::vector<Trial> trials(const std::vector<Session>& sessions, const VoiceCalibration& calibration,
                                 const QStringList& family, Context context = Context::Library)
{
    std::map<QString, std::vector<const Session*>> byVoice;
    for (const Session& s : sessions)
        byVoice[s.voice].push_back(&s);
    size_t rounds = 0;
    for (const auto& [v, list] : byVoice)
        rounds = std::max(rounds, list.size());
    std::vector<Trial> out;
    for (size_t r = 0; r < rounds; ++r) {
        std::vector<QString> names;
        std::vector<const Session*> enrolled;
        for (const auto& [v, list] : byVoice)
            if (r < list.size()) {
                names.push_back(v);
                enrolled.push_back(list[r]);
            }
        // Scorers by the voice left out of the library ("" for none).
        std::map<QString, VoiceScorer> scorers;
        const auto scorerWithout = [&](const QString& left) -> const VoiceScorer& {
            auto it = scorers.find(left);
            if (it == scorers.end()) {
                std::vector<std::vector<std::vector<float>>> library;
                for (size_t p = 0; p < names.size(); ++p)
                    library.push_back(names[p] == left ? std::vector<std::vector<float>>{}
                                                       : std::vector<std::vector<float>>{enrolled[p]->embedding});
                it = scorers.emplace(left, VoiceScorer(calibration, library)).first;
            }
            return it->second;
        };
        for (const auto& [v, list] : byVoice)
            for (size_t j = 0; j < list.size(); ++j) {
                if (j == r)
                    continue;
                const Session& probe = *list[j];
                for (size_t p = 0; p < names.size(); ++p) {
                    const bool same = names[p] == v;
                    VoiceScorer::Score score;
                    if (context == Context::Pair)
                        score = VoiceScorer(calibration, {{enrolled[p]->embedding}}).score(probe.embedding, 0);
                    else
                        score = scorerWithout(same ? QString() : v).score(probe.embedding, p);
                    Trial t;
                    t.same = same;
                    t.crossChannel = t.same && telephone(probe) != telephone(*enrolled[p]);
                    t.family = !t.same && family.contains(v) && family.contains(names[p]);
                    t.plain = SpeakerVoice{0, probe.embedding, 0, 0}.similarity(enrolled[p]->embedding);
                    t.raw = score.raw;
                    t.normalised = score.normalised;
                    out.push_back(t);
                }
            }
    }
    return out;
}

inline void printDistribution(const char* what, std::vector<float> v)
{
    if (v.empty())
        return;
    std::ranges::sort(v);
    auto at = [&](double p) { return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))]; };
    std::printf("  %-28s %5zu: min %7.3f  p5 %7.3f  median %7.3f  p95 %7.3f  max %7.3f\n", what, v.size(), v.front(),
                at(0.05), at(0.5), at(0.95), v.back());
}

// Same and different voices, for one way of scoring.
inline void printDistributions(const char* title, const std::vector<Trial>& trials, float Trial::*field)
{
    std::vector<float> same, cross, other, family;
    for (const Trial& t : trials) {
        const float x = t.*field;
        (t.same ? same : other).push_back(x);
        if (t.crossChannel)
            cross.push_back(x);
        if (t.family)
            family.push_back(x);
    }
    std::printf("%s\n", title);
    printDistribution("same voice", same);
    printDistribution("same voice, across channels", cross);
    printDistribution("different voices", other);
    printDistribution("one voice, pitch and pace", family);
}

} // namespace kavu::bench
