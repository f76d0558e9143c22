// Runs the diarizer over the generated development set and prints, per
// meeting and overall, the diarization error rate at collars 0.25 s and 0,
// the speakers found against those present and the speed as a multiple of
// real time; then the voice-matching errors at the recognition thresholds.
//   scripts/in-root python3 bench/diarizer/devset/make_devset.py build/devset
//   scripts/in-root build/bench/diarizer/diarizer_devset build/devset [voice-activity model]
// KAVU_DIARIZER_CONFIG names a model file to try in place of the published one;
// KAVU_BENCH_OVERLAPS prints, per meeting, the seconds each found speaker
// shares with each true one (which speakers were joined or split).
#include "speakers/DiarizationKit/Diarizer.h"
#include "speakers/DiarizationKit/VoiceActivity.h"
#include "speakers/DiarizationKit/WavSamples.h"
#include "speakers/VoiceLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <ctime>

using namespace kavu;

namespace {

struct Span {
    double start = 0;
    double end = 0;
    int speaker = 0; // from 1
};

std::vector<Span> readReference(const QString& path)
{
    std::vector<Span> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const auto fields = line.simplified().split(' ');
        if (fields.size() == 3)
            out.push_back({fields[0].toDouble(), fields[1].toDouble(), fields[2].toInt()});
    }
    return out;
}

struct Score {
    double reference = 0; // speaker-frames of reference speech
    double errors = 0;
    // The errors' parts: speech not found, speech found where there is none,
    // and speech given to the wrong speaker.
    double missed = 0;
    double falseAlarm = 0;
    double confusion = 0;
    void add(const Score& o)
    {
        reference += o.reference;
        errors += o.errors;
        missed += o.missed;
        falseAlarm += o.falseAlarm;
        confusion += o.confusion;
    }
};

// Frame-level diarization error (missed, false alarm and confused speech,
// overlaps counted per speaker) under the best one-to-one speaker mapping;
// frames within `collar` of a reference boundary are not scored.
Score diarizationError(const std::vector<Span>& truth, const std::vector<SpeakerTurn>& found, double length, double collar)
{
    const double step = 0.01;
    const size_t frames = static_cast<size_t>(length / step) + 1;
    std::vector<std::set<int>> ref(frames), hyp(frames);
    std::vector<bool> scored(frames, true);
    auto range = [&](double a, double b, auto&& each) {
        for (size_t f = static_cast<size_t>(std::max(0.0, a) / step + 0.5); f < frames && (static_cast<double>(f) + 0.5) * step < b; ++f)
            each(f);
    };
    int refCount = 0, hypCount = 0;
    for (const Span& t : truth) {
        range(t.start, t.end, [&](size_t f) { ref[f].insert(t.speaker - 1); });
        refCount = std::max(refCount, t.speaker);
        if (collar > 0)
            for (double edge : {t.start, t.end})
                range(edge - collar, edge + collar, [&](size_t f) { scored[f] = false; });
    }
    for (const SpeakerTurn& t : found) {
        range(t.start, t.end, [&](size_t f) { hyp[f].insert(t.speaker - 1); });
        hypCount = std::max(hypCount, t.speaker);
    }
    std::vector<std::vector<double>> overlap(static_cast<size_t>(hypCount), std::vector<double>(static_cast<size_t>(refCount), 0));
    Score s;
    double base = 0;
    for (size_t f = 0; f < frames; ++f) {
        if (!scored[f])
            continue;
        s.reference += static_cast<double>(ref[f].size());
        base += static_cast<double>(std::max(ref[f].size(), hyp[f].size()));
        const double r = static_cast<double>(ref[f].size()), h = static_cast<double>(hyp[f].size());
        s.missed += std::max(0.0, r - h);
        s.falseAlarm += std::max(0.0, h - r);
        s.confusion += std::min(r, h);
        for (int h : hyp[f])
            for (int r : ref[f])
                overlap[static_cast<size_t>(h)][static_cast<size_t>(r)] += 1;
    }
    // Best mapping by exhaustive search (a handful of speakers).
    std::vector<bool> taken(static_cast<size_t>(refCount), false);
    double best = 0;
    std::function<void(int, double)> search = [&](int h, double matched) {
        if (h == hypCount) {
            best = std::max(best, matched);
            return;
        }
        search(h + 1, matched);
        for (int r = 0; r < refCount; ++r) {
            if (taken[static_cast<size_t>(r)])
                continue;
            taken[static_cast<size_t>(r)] = true;
            search(h + 1, matched + overlap[static_cast<size_t>(h)][static_cast<size_t>(r)]);
            taken[static_cast<size_t>(r)] = false;
        }
    };
    search(0, 0);
    if (collar > 0 && qEnvironmentVariableIsSet("KAVU_BENCH_OVERLAPS")) {
        // Seconds of each found speaker (rows) against each true one (columns).
        for (const auto& row : overlap) {
            std::printf("    ");
            for (double frames : row)
                std::printf(" %6.1f", frames * step);
            std::printf("\n");
        }
    }
    s.errors = base - best;
    s.confusion -= best;
    return s;
}

// Processor time, which other work on a busy machine does not inflate.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string parts(const Score& s)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f %%", 100.0 * s.missed / s.reference,
                  100.0 * s.falseAlarm / s.reference, 100.0 * s.confusion / s.reference);
    return text;
}

SpeakerSegmenter::Parameters parameters()
{
    const QString path = qEnvironmentVariable("KAVU_DIARIZER_CONFIG");
    QByteArray bytes = SpeakerSegmenter::publishedConfig();
    if (QFile file(path); !path.isEmpty() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    auto parsed = SpeakerSegmenter::parseConfig(bytes);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", qPrintable(parsed.error().message));
        std::exit(1);
    }
    return *parsed;
}

void meetings(const QString& folder, const QString& voiceActivityPath)
{
    SpeakerSegmenter engine(std::nullopt);
    engine.setParameters(parameters());
    std::unique_ptr<VoiceActivity> voiceActivity;
    if (!voiceActivityPath.isEmpty()) {
        auto loaded = VoiceActivity::load(voiceActivityPath);
        if (!loaded) {
            std::printf("no voice-activity model: %s\n", qPrintable(loaded.error().message));
            return;
        }
        voiceActivity = std::move(*loaded);
    }
    std::printf("%-20s %8s %8s %7s %9s %7s %9s %9s   %s\n", "meeting", "length", "DER.25", "DER0", "speakers", "merged",
                "speed", "(wall)", "(at 0.25: missed / false alarm / confusion)");
    Score all25, all0;
    double audio = 0, spent = 0, spentCpu = 0;
    int rightCount = 0, meetingCount = 0;
    const QDir dir(folder + QStringLiteral("/meetings"));
    for (const QString& name : dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name)) {
        const QString wav = dir.filePath(name);
        const auto truth = readReference(QString(wav).replace(QStringLiteral(".wav"), QStringLiteral(".ref")));
        const auto samples = WavSamples::read(wav);
        if (!samples || truth.empty())
            continue;
        const double length = static_cast<double>(samples->samples.size()) / samples->sampleRate;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        // The engine's own answer, before any fragment merge.
        const auto segments = engine.process(wav, voiceActivity.get());
        if (!segments) {
            std::printf("%-20s failed: %s\n", qPrintable(name), qPrintable(segments.error().message));
            continue;
        }
        const auto result = std::optional(Diarizer::fromSegments(*segments, std::nullopt, false));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = processCpuSeconds() - cpuStart;
        // What the application keeps: the same answer after the fragment merge.
        const size_t kept = Diarizer::fromSegments(*segments, std::nullopt, true).voices.size();
        std::set<int> present, found;
        for (const Span& t : truth)
            present.insert(t.speaker);
        for (const SpeakerTurn& t : result->turns)
            found.insert(t.speaker);
        const Score s25 = diarizationError(truth, result->turns, length, 0.25);
        const Score s0 = diarizationError(truth, result->turns, length, 0.0);
        all25.add(s25);
        all0.add(s0);
        audio += length;
        spent += seconds;
        spentCpu += cpu;
        ++meetingCount;
        rightCount += found.size() == present.size();
        std::printf("%-20s %7.0fs %7.1f%% %6.1f%% %5zu/%-3zu %7zu %8.0fx %8.0fx   %s\n",
                    qPrintable(QString(name).chopped(4)), length, 100.0 * s25.errors / s25.reference,
                    100.0 * s0.errors / s0.reference, found.size(), present.size(), kept, length / cpu, length / seconds,
                    parts(s25).c_str());
    }
    std::printf("%-20s %7.0fs %7.1f%% %6.1f%% %5d/%-3d %7s %8.0fx %8.0fx   %s\n", "overall", audio, 100.0 * all25.errors / all25.reference,
                100.0 * all0.errors / all0.reference, rightCount, meetingCount, "", audio / spentCpu, audio / spent, parts(all25).c_str());
    std::printf("(speakers: the engine's own count against the true one, and overall the meetings whose count is\n"
                " right; merged: the count the application keeps after the fragment merge; speed: audio seconds per\n"
                " second of the process's processor time, all on one thread, outside the fragment merge; wall: the\n"
                " same by the clock, which a busy machine slows)\n\n");
}

void voices(const QString& folder)
{
    SpeakerSegmenter engine(std::nullopt);
    engine.setParameters(parameters());
    const QDir dir(folder + QStringLiteral("/voices"));
    std::map<QString, std::vector<std::vector<float>>> sessions;
    for (const QString& voice : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir sub(dir.filePath(voice));
        for (const QString& file : sub.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
            if (const auto audio = WavSamples::read(sub.filePath(file)))
                sessions[voice].push_back(engine.embed(audio->samples));
    }
    QStringList close;
    QFile pair(dir.filePath(QStringLiteral("close-pair")));
    if (pair.open(QIODevice::ReadOnly))
        close = QString::fromUtf8(pair.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& c : close)
        c = c.trimmed();

    struct Scores {
        std::vector<float> same, other;
    } overall, closePair;
    const std::vector<QString> names = [&] {
        std::vector<QString> n;
        for (const auto& [k, v] : sessions)
            n.push_back(k);
        return n;
    }();
    for (size_t a = 0; a < names.size(); ++a) {
        for (size_t b = a; b < names.size(); ++b) {
            const bool inPair = close.contains(names[a]) && close.contains(names[b]);
            for (size_t i = 0; i < sessions[names[a]].size(); ++i)
                for (size_t j = a == b ? i + 1 : 0; j < sessions[names[b]].size(); ++j) {
                    const float s = SpeakerVoice{0, sessions[names[a]][i], 0, 0}.similarity(sessions[names[b]][j]);
                    (a == b ? overall.same : overall.other).push_back(s);
                    if (inPair)
                        (a == b ? closePair.same : closePair.other).push_back(s);
                }
        }
    }
    auto report = [](const char* what, Scores s) {
        std::ranges::sort(s.same);
        std::ranges::sort(s.other);
        if (s.same.empty() || s.other.empty())
            return;
        auto at = [](const std::vector<float>& v, double p) { return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))]; };
        std::printf("%s: same voice %zu pairs, min %.3f p5 %.3f median %.3f; other voices %zu pairs, median %.3f p95 %.3f max %.3f\n",
                    what, s.same.size(), s.same.front(), at(s.same, 0.05), at(s.same, 0.5), s.other.size(),
                    at(s.other, 0.5), at(s.other, 0.95), s.other.back());
        std::printf("  sweep (threshold: false accepts / false rejects):");
        for (float t = 0.5f; t < 0.951f; t += 0.05f)
            std::printf(" %.2f: %.1f%%/%.1f%%", t,
                        100.0 * static_cast<double>(std::ranges::count_if(s.other, [&](float x) { return x >= t; }))
                            / static_cast<double>(s.other.size()),
                        100.0 * static_cast<double>(std::ranges::count_if(s.same, [&](float x) { return x < t; }))
                            / static_cast<double>(s.same.size()));
        std::printf("\n");
        for (float t : {VoiceLibrary::acceptanceScore, VoiceLibrary::automaticScore}) {
            const auto falseAccepts = std::ranges::count_if(s.other, [&](float x) { return x >= t; });
            const auto falseRejects = std::ranges::count_if(s.same, [&](float x) { return x < t; });
            std::printf("  at %.2f: false accepts %td/%zu (%.1f%%), false rejects %td/%zu (%.1f%%)\n", t, falseAccepts,
                        s.other.size(), 100.0 * static_cast<double>(falseAccepts) / static_cast<double>(s.other.size()),
                        falseRejects, s.same.size(),
                        100.0 * static_cast<double>(falseRejects) / static_cast<double>(s.same.size()));
        }
    };
    report("voice matching, overall", overall);
    report("voice matching, close pair", closePair);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DEVSET-FOLDER [VOICE-ACTIVITY-MODEL]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    meetings(folder, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    voices(folder);
    return 0;
}
