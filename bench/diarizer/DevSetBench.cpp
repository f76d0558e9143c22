// Runs the diarizer over the generated development set and prints, per
// meeting and overall, the diarization error rate at collars 0.25 s and 0,
// the speakers found against those present and the speed as a multiple of
// real time; then voice matching: score distributions of same and different
// voices before and after normalisation, and recognition's decisions.
//   scripts/in-root python3 bench/diarizer/devset/make_devset.py build/devset
//   scripts/in-root build/bench/diarizer/diarizer_devset build/devset [voice-activity model]
// KAVU_DIARIZER_CONFIG names a model file to try in place of the published one,
// KAVU_VOICE_CALIBRATION a voice calibration; KAVU_BENCH_VOICES_ONLY skips the meetings,
// KAVU_BENCH_MEETINGS_ONLY the voices; KAVU_BENCH_THRESHOLD_SWEEP runs the meetings again
// at the merge threshold 0.05 below and above the chosen one;
// KAVU_BENCH_OVERLAPS prints, per meeting, the seconds each found speaker
// shares with each true one (which speakers were joined or split).
#include "speakers/DiarizationKit/Diarizer.h"
#include "speakers/DiarizationKit/VoiceActivity.h"
#include "speakers/DiarizationKit/WavSamples.h"
#include "speakers/VoiceLibrary.h"
#include "VoiceTrials.h"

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

// Measures the diarizer and the voice matching against labelled recordings. meetings() runs the
// engine on each recording, reads the reference spans beside it and passes both to
// diarizationError() at two collars; the resulting Scores are added up as frame counts and turned
// into percentages only when printed. voices() embeds single-voice sessions, prints their score
// distributions, then enrols some sessions and probes with the others to count recognition's
// decisions. Both take the engine's settings from parameters(), so a configuration named in the
// environment applies to both halves.
struct Span {
    double start = 0;
    double end = 0;
    int speaker = 0; // from 1
};

// Reads one span per line as start, end and speaker, so "3.20 7.85 2" gives speaker 2 from 3.2 to
// 7.85 s. Lines without exactly three fields, blank ones included, are passed over. A file that
// cannot be opened gives an empty list, on which meetings() skips the recording.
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

// Holds counts of frames, not rates. As diarizationError() returns it, missed + falseAlarm +
// confusion equals errors.
struct Score {
    double reference = 0; // speaker-frames of reference speech
    double errors = 0;
    // The errors' parts: speech not found, speech found where there is none,
    // and speech given to the wrong speaker.
    double missed = 0;
    double falseAlarm = 0;
    double confusion = 0;
    // Adding counts before dividing weights each meeting by its speech: 10 errors in 100 frames
    // and 30 in 900 give 4 % overall, not the 6.7 % that averaging the two rates would.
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
    // The extra frame covers the remainder that the cast cuts off.
    const size_t frames = static_cast<size_t>(length / step) + 1;
    // Sets, so two overlapping spans of one speaker count that speaker once in a frame.
    std::vector<std::set<int>> ref(frames), hyp(frames);
    std::vector<bool> scored(frames, true);
    // Calls each for the frames whose centre lies between a and b: 1.00 to 1.03 s covers frames
    // 100, 101 and 102, with centres 1.005, 1.015 and 1.025. The clamp to 0 is needed because edge
    // - collar can be negative, which must not be cast to size_t; the bound on f cuts spans that
    // run past the end.
    auto range = [&](double a, double b, auto&& each) {
        for (size_t f = static_cast<size_t>(std::max(0.0, a) / step + 0.5); f < frames && (static_cast<double>(f) + 0.5) * step < b; ++f)
            each(f);
    };
    int refCount = 0, hypCount = 0;
    for (const Span& t : truth) {
        range(t.start, t.end, [&](size_t f) { ref[f].insert(t.speaker - 1); });
        // Speakers are numbered from 1 but indexed from 0, so the highest number, not the number
        // of distinct speakers, sizes the overlap table.
        refCount = std::max(refCount, t.speaker);
        // A collar of 0.25 takes half a second around each edge out of the scoring. Only reference
        // edges do this; the edges of found turns do not.
        if (collar > 0)
            for (double edge : {t.start, t.end})
                range(edge - collar, edge + collar, [&](size_t f) { scored[f] = false; });
    }
    for (const SpeakerTurn& t : found) {
        range(t.start, t.end, [&](size_t f) { hyp[f].insert(t.speaker - 1); });
        hypCount = std::max(hypCount, t.speaker);
    }
    // Rows are found speakers, columns true ones; a cell counts the scored frames in which both
    // speak.
    std::vector<std::vector<double>> overlap(static_cast<size_t>(hypCount), std::vector<double>(static_cast<size_t>(refCount), 0));
    Score s;
    double base = 0;
    for (size_t f = 0; f < frames; ++f) {
        if (!scored[f])
            continue;
        s.reference += static_cast<double>(ref[f].size());
        // The larger of the two counts is the error if no speaker were matched. With two true
        // speakers and one found, the frame adds 2 to reference, 2 to base, 1 to missed and 1 to
        // confusion.
        base += static_cast<double>(std::max(ref[f].size(), hyp[f].size()));
        const double r = static_cast<double>(ref[f].size()), h = static_cast<double>(hyp[f].size());
        s.missed += std::max(0.0, r - h);
        s.falseAlarm += std::max(0.0, h - r);
        // Provisional: all speech present on both sides counts as confused until the frames
        // matched by the best mapping are subtracted at the end.
        s.confusion += std::min(r, h);
        for (int h : hyp[f])
            for (int r : ref[f])
                overlap[static_cast<size_t>(h)][static_cast<size_t>(r)] += 1;
    }
    // Best mapping by exhaustive search (a handful of speakers).
    std::vector<bool> taken(static_cast<size_t>(refCount), false);
    // Starts at 0, the value of a mapping that matches nobody, which is also the result when
    // either side has no speakers.
    double best = 0;
    // Decides for found speaker h, then recurses to the next; matched is the overlap collected so
    // far. For the rows {90, 10} and {20, 80} the straight mapping wins with 170 over 30 for the
    // crossed one. The work grows steeply: 4 by 4 speakers make 209 mappings, 8 by 8 already
    // 1,441,729.
    std::function<void(int, double)> search = [&](int h, double matched) {
        if (h == hypCount) {
            best = std::max(best, matched);
            return;
        }
        // Leaves h without a partner, which is unavoidable for some when more speakers were found
        // than exist.
        search(h + 1, matched);
        for (int r = 0; r < refCount; ++r) {
            if (taken[static_cast<size_t>(r)])
                continue;
            taken[static_cast<size_t>(r)] = true;
            search(h + 1, matched + overlap[static_cast<size_t>(h)][static_cast<size_t>(r)]);
            // Frees the speaker again so that the next branch can use it; without this, later
            // mappings would find it taken.
            taken[static_cast<size_t>(r)] = false;
        }
    };
    search(0, 0);
    // The collar test prints the table once per meeting, since meetings() scores each one with a
    // collar and again without.
    if (collar > 0 && qEnvironmentVariableIsSet("KAVU_BENCH_OVERLAPS")) {
        // Seconds of each found speaker (rows) against each true one (columns).
        for (const auto& row : overlap) {
            std::printf("    ");
            for (double frames : row)
                std::printf(" %6.1f", frames * step);
            std::printf("\n");
        }
    }
    // Matched frames are no errors. In the frame with two true speakers and one found, a correct
    // match leaves 2 - 1 = 1 error, the missed speaker, and brings confusion down to 0.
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

// All three are shares of the reference speech, not of the errors, so apart from rounding they add
// up to the error rate at the same collar.
std::string parts(const Score& s)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f %%", 100.0 * s.missed / s.reference,
                  100.0 * s.falseAlarm / s.reference, 100.0 * s.confusion / s.reference);
    return text;
}

// The published configuration stands unless the variable names a file that can be opened; a path
// that cannot be opened leaves it in force. Content that does not parse ends the program, so
// callers get usable parameters without checking.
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

// Prints one row per recording and an overall row. The threshold shift is added to whatever
// parameters() chose, so a sweep moves around a configuration named in the environment too.
void meetings(const QString& folder, const QString& voiceActivityPath, double thresholdShift = 0)
{
    SpeakerSegmenter engine(std::nullopt);
    auto chosen = parameters();
    chosen.mergeThreshold += thresholdShift;
    engine.setParameters(chosen);
    if (thresholdShift != 0)
        std::printf("merge threshold %.2f:\n", chosen.mergeThreshold);
    // Stays null when no model path was given, and the engine is then called with a null pointer.
    std::unique_ptr<VoiceActivity> voiceActivity;
    if (!voiceActivityPath.isEmpty()) {
        auto loaded = VoiceActivity::load(voiceActivityPath);
        if (!loaded) {
            std::printf("no voice-activity model: %s\n", qPrintable(loaded.error().message));
            // Ends only this pass over the meetings; main() still goes on to the voices.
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
        // Works on a copy, because replace() changes the string in place and wav is still needed.
        const auto truth = readReference(QString(wav).replace(QStringLiteral(".wav"), QStringLiteral(".ref")));
        const auto samples = WavSamples::read(wav);
        // A recording that cannot be read or has no reference leaves no row and does not enter the
        // overall figures.
        if (!samples || truth.empty())
            continue;
        // The samples read here only supply the length; the engine is given the path.
        const double length = static_cast<double>(samples->samples.size()) / samples->sampleRate;
        const auto start = std::chrono::steady_clock::now();
        // Both clocks start after the reference and samples were read, so that work is not charged
        // to the engine.
        const double cpuStart = processCpuSeconds();
        // The engine's own answer, before any fragment merge.
        const auto segments = engine.process(wav, voiceActivity.get());
        if (!segments) {
            std::printf("%-20s failed: %s\n", qPrintable(name), qPrintable(segments.error().message));
            continue;
        }
        const auto result = std::optional(Diarizer::fromSegments(*segments, std::nullopt, false));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Taken before the merged count below is computed, which keeps the fragment merge out of
        // the speed.
        const double cpu = processCpuSeconds() - cpuStart;
        // What the application keeps: the same answer after the fragment merge.
        const size_t kept = Diarizer::fromSegments(*segments, std::nullopt, true).voices.size();
        // Distinct speaker numbers on each side. Only how many there are is compared, so a right
        // count says nothing about who was found where.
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
        // The comparison adds 1 when the counts agree and 0 otherwise.
        rightCount += found.size() == present.size();
        // Speeds are audio time over time spent: 600 s of audio in 4 s of processor time print as
        // 150x.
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

// Follows the same pattern as parameters(): a calibration file that opens replaces the published
// one, and one that does not parse ends the program.
VoiceCalibration calibration()
{
    const QString path = qEnvironmentVariable("KAVU_VOICE_CALIBRATION");
    if (QFile file(path); !path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        auto parsed = VoiceCalibration::parse(file.readAll());
        if (!parsed) {
            std::fprintf(stderr, "%s\n", qPrintable(parsed.error()));
            std::exit(1);
        }
        return *parsed;
    }
    return VoiceCalibration::published();
}

// Builds a person with a single sample. The profile takes the session's voice as its name, which
// lets voices() tell a right answer from a wrong one by comparing names.
VoiceProfile profileOf(const bench::Session& s, int number)
{
    VoiceProfile p{QUuid::createUuid(), s.voice, std::nullopt, {}, {}};
    p.samples.push_back({QUuid::createUuid(), QStringLiteral("m%1").arg(number), QStringLiteral("person-1"),
                         s.embedding, 30, QString(), {}});
    return p;
}

// Prints the score distributions over all trials first, then replays recognition round by round.
// Without sessions it returns before printing anything.
void voices(const QString& folder)
{
    SpeakerSegmenter engine(std::nullopt);
    engine.setParameters(parameters());
    const QString dir = folder + QStringLiteral("/voices");
    const auto sessions = bench::readSessions(dir, engine);
    const QStringList family = bench::oneVoiceFamily(dir);
    const VoiceCalibration calib = calibration();
    if (sessions.empty())
        return;

    // Kept for the whole function: the three distributions read different scores of the same
    // trials, and the comparison with fixed thresholds further down reads them again.
    const auto all = bench::trials(sessions, calib, family);
    bench::printDistributions("voice scores before normalisation (cosine of the stored embeddings):", all,
                              &bench::Trial::plain);
    bench::printDistributions("voice scores after channel compensation, before cohort normalisation:", all,
                              &bench::Trial::raw);
    bench::printDistributions("voice scores after normalisation (the scores thresholds apply to):", all,
                              &bench::Trial::normalised);

    // Decisions as recognition makes them. Pairs: a library of one person
    // (enrolled from one session) and a probe session of the same or
    // another voice. Library: every voice enrolled from one session; the
    // probe's own voice in it (closed) or left out (open).
    std::map<QString, std::vector<const bench::Session*>> byVoice;
    // Holds pointers into sessions, which is const and outlives the map, so they stay valid.
    for (const auto& s : sessions)
        byVoice[s.voice].push_back(&s);
    // pairCross is a part of pairSame and pairFamily a part of pairOther, so one trial can count
    // in two of them. Whatever is neither automatic nor suggested was rejected.
    struct Count {
        int trials = 0, automatic = 0, suggested = 0;
    } pairSame, pairCross, pairOther, pairFamily, openSet;
    int closedTrials = 0, rightAutomatic = 0, rightSuggested = 0, missed = 0, wrongSuggested = 0, wrongAutomatic = 0;
    // The probe is the only speaker and carries number 1, which is why the answers below are
    // looked up under 1.
    const auto probeOf = [](const bench::Session& s) { return std::vector<SpeakerVoice>{{1, s.embedding, 35, 30}}; };
    size_t rounds = 0;
    for (const auto& [v, list] : byVoice)
        rounds = std::max(rounds, list.size());
    // Round r enrols session r of each voice that has one and probes with the rest. With three
    // sessions per voice, round 1 enrols session 1 and probes with 0 and 2, so over all rounds
    // each session is enrolled once.
    for (size_t r = 0; r < rounds; ++r) {
        std::vector<VoiceProfile> library;
        std::map<QString, const bench::Session*> enrolled;
        for (const auto& [v, list] : byVoice)
            if (r < list.size()) {
                library.push_back(profileOf(*list[r], static_cast<int>(r)));
                enrolled[v] = list[r];
            }
        for (const auto& [v, list] : byVoice)
            for (size_t j = 0; j < list.size(); ++j) {
                // Skips the enrolled session itself, which would otherwise be compared with its
                // own embedding.
                if (j == r)
                    continue;
                const bench::Session& probe = *list[j];
                for (const VoiceProfile& p : library) {
                    // The library holds just this one person, so the decision cannot depend on a
                    // rival profile.
                    const auto got = VoiceLibrary::recognize(probeOf(probe), {p}, {}, calib);
                    const bool same = p.name == v;
                    const bool cross = same && bench::telephone(probe) != bench::telephone(*enrolled[p.name]);
                    const bool inFamily = !same && family.contains(v) && family.contains(p.name);
                    // Null stands for a group the pair does not belong to; the check inside the
                    // loop passes over it.
                    for (Count* c : {same ? &pairSame : &pairOther, cross ? &pairCross : nullptr, inFamily ? &pairFamily : nullptr})
                        if (c) {
                            ++c->trials;
                            if (got.contains(1))
                                ++(got.at(1).isAutomatic ? c->automatic : c->suggested);
                        }
                }
                const auto closed = VoiceLibrary::recognize(probeOf(probe), library, {}, calib);
                // Each closed probe ends in exactly one of five outcomes, so missed and the right
                // and wrong counters add up to closedTrials.
                ++closedTrials;
                if (!closed.contains(1))
                    ++missed;
                else if (closed.at(1).name == v)
                    ++(closed.at(1).isAutomatic ? rightAutomatic : rightSuggested);
                else
                    ++(closed.at(1).isAutomatic ? wrongAutomatic : wrongSuggested);
                // With the probe's own voice taken out, any name recognition gives is wrong, so no
                // comparison of names is needed.
                std::vector<VoiceProfile> others;
                for (const VoiceProfile& p : library)
                    if (p.name != v)
                        others.push_back(p);
                const auto open = VoiceLibrary::recognize(probeOf(probe), others, {}, calib);
                ++openSet.trials;
                if (open.contains(1))
                    ++(open.at(1).isAutomatic ? openSet.automatic : openSet.suggested);
            }
    }
    // Gives 0 for an empty group instead of dividing by zero; 3 of 40 gives 7.5.
    const auto pct = [](int n, int of) { return of ? 100.0 * n / of : 0.0; };
    {
        // For comparison: plain cosines at the fixed thresholds used before
        // (0.65 to suggest, 0.9 to name without asking), pair by pair.
        int other = 0, suggested = 0, named = 0, same = 0, rejected = 0, cross = 0, crossRejected = 0;
        for (const auto& t : all) {
            if (t.same) {
                ++same;
                // Comparisons are added as 0 or 1. A plain score of 0.70 passes for the same voice
                // and counts as suggested for different ones; from 0.9 on, different voices count
                // as named and no longer as suggested.
                rejected += t.plain < 0.65f;
                cross += t.crossChannel;
                crossRejected += t.crossChannel && t.plain < 0.65f;
            } else {
                ++other;
                suggested += t.plain >= 0.65f && t.plain < 0.9f;
                named += t.plain >= 0.9f;
            }
        }
        std::printf("\nbefore: plain cosine at 0.65 / 0.90 (pairs):\n");
        std::printf("  pairs, different voices:        %5d trials: suggested %4d (%4.1f%%), named without asking %d\n", other,
                    suggested, pct(suggested, other), named);
        std::printf("  pairs, same voice:              %5d trials: rejected %4d (%4.1f%%)\n", same, rejected,
                    pct(rejected, same));
        std::printf("    of them across channels:      %5d trials: rejected %4d (%4.1f%%)\n", cross, crossRejected,
                    pct(crossRejected, cross));
    }
    std::printf("\nvoice matching at suggestion %.2f / without asking %.2f (normalised), %zu sessions of %zu voices:\n",
                calib.acceptance, calib.automatic, sessions.size(), byVoice.size());
    std::printf("  pairs, different voices:        %5d trials: suggested %4d (%4.1f%%), named without asking %d\n",
                pairOther.trials, pairOther.suggested, pct(pairOther.suggested, pairOther.trials), pairOther.automatic);
    std::printf("    of them one voice, pitch/pace: %5d trials: suggested %4d (%4.1f%%), named without asking %d\n",
                pairFamily.trials, pairFamily.suggested, pct(pairFamily.suggested, pairFamily.trials), pairFamily.automatic);
    // Rejections are what remains: of 40 trials with 25 named and 9 suggested, 6 were rejected, or
    // 15 %.
    std::printf("  pairs, same voice:              %5d trials: rejected %4d (%4.1f%%), named without asking %d\n",
                pairSame.trials, pairSame.trials - pairSame.suggested - pairSame.automatic,
                pct(pairSame.trials - pairSame.suggested - pairSame.automatic, pairSame.trials), pairSame.automatic);
    std::printf("    of them across channels:      %5d trials: rejected %4d (%4.1f%%), named without asking %d\n",
                pairCross.trials, pairCross.trials - pairCross.suggested - pairCross.automatic,
                pct(pairCross.trials - pairCross.suggested - pairCross.automatic, pairCross.trials), pairCross.automatic);
    std::printf("  library with the voice:         %5d probes: right without asking %d, right suggested %d, nothing %d,"
                " wrong suggested %d, WRONG WITHOUT ASKING %d\n",
                closedTrials, rightAutomatic, rightSuggested, missed, wrongSuggested, wrongAutomatic);
    std::printf("  library without the voice:      %5d probes: suggested %d (%4.1f%%), WRONG WITHOUT ASKING %d\n",
                openSet.trials, openSet.suggested, pct(openSet.suggested, openSet.trials), openSet.automatic);
}

} // namespace

// Runs the meetings before the voices, each unless its variable is set; the variables only need to
// exist, their value is not read. A recording the engine fails on is reported in its row and does
// not change the exit code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DEVSET-FOLDER [VOICE-ACTIVITY-MODEL]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!qEnvironmentVariableIsSet("KAVU_BENCH_VOICES_ONLY")) {
        // Without a second argument the path is empty, and meetings() then loads no voice-activity
        // model.
        meetings(folder, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
        // The count must not hang on one exact merge threshold.
        if (qEnvironmentVariableIsSet("KAVU_BENCH_THRESHOLD_SWEEP"))
            for (double shift : {-0.05, 0.05})
                meetings(folder, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(), shift);
    }
    if (!qEnvironmentVariableIsSet("KAVU_BENCH_MEETINGS_ONLY"))
        voices(folder);
    return 0;
}
