/*
 * Exercises speaker diarization from single functions up to whole recordings. The small tests feed
 * hand-made vectors, tones and segments to the voice arithmetic, the pitch features, the model
 * configuration and the step that turns segments into turns and voices. The larger ones write WAV
 * files into a temporary folder, run a diarizer over them and compare its turns with the known
 * truth through an error rate. Making a diarizer lays its model files down in the folder it is
 * given. Tests that need synthesised speech or the voice-activity model depend on outside tools
 * and assets.
 */
#include "SpeechFixtures.h"
#include "VoiceTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "speakers/DiarizationKit/SpeakerSegmenter.h"
#include "speakers/DiarizationKit/VoiceActivity.h"
#include "speakers/SpeakerDiarization.h"
#include "speakers/VoiceLibrary.h"
#include "support/TestAssets.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <cstdio>
#include <numbers>
#include <random>

using namespace kavu;

namespace {

using Segment = SpeakerSegmenter::Segment;

// Path of the one model file whose bytes the damage test reads, alters and compares.
QString modelFile(const QString& models)
{
    return models + QStringLiteral("/speaker-diarization/config.json");
}

} // namespace

TEST(SpeakerVoice, NormaliseSimilarityMergeAndJson)
{
    // A vector without length has no direction, so both the empty and the all-zero vector give no
    // value instead of dividing by zero.
    EXPECT_FALSE(Diarizer::normalized({}));
    EXPECT_FALSE(Diarizer::normalized({0, 0}));
    // The vector 3, 4 has length 5, which gives 0.6 and 0.8.
    EXPECT_EQ(Diarizer::normalized({3, 4}), (std::vector<float>{0.6f, 0.8f}));
    // Embeddings of different sizes cannot be compared and score -1, the lowest a cosine can be,
    // while two empty ones score 0.
    EXPECT_EQ((SpeakerVoice{1, {1, 0, 0}, 1, 1}.similarity({1, 0, 0, 0})), -1);
    EXPECT_EQ((SpeakerVoice{1, {}, 1, 1}.similarity({})), 0);

    // Two silent voices: the weighted mean is zero, so the receiver's embedding stays.
    EXPECT_EQ((SpeakerVoice{1, {1, 0}, 0, 1}.merged({2, {0, 1}, 0, 2})), (SpeakerVoice{1, {1, 0}, 0, 3}));
    // Speech seconds are the weights: 3 and 1 give a mean of 0.75, 0.25, 0 with length 0.79, so
    // the first component becomes about 0.949. The other voice's fourth component is dropped
    // because the receiver has three. Both durations are added up, and the receiver's speaker
    // number stays.
    const SpeakerVoice mixed = SpeakerVoice{4, {1, 0, 0}, 3, 1}.merged({2, {0, 1, 0, 5}, 1, 0.5});
    EXPECT_EQ(mixed.speaker, 4);
    ASSERT_EQ(mixed.embedding.size(), 3u);
    EXPECT_NEAR(mixed.embedding[0], 0.75f / std::sqrt(0.625f), 1e-6);
    EXPECT_EQ(mixed.speechSeconds, 4);
    EXPECT_EQ(mixed.soloSeconds, 1.5);

    const SpeakerVoice voice{3, {0.6f, 0.8f}, 12.5, 7.25};
    EXPECT_EQ(SpeakerVoice::fromJson(*voice.toJson()).value(), voice);
    QJsonObject partial = *voice.toJson();
    partial.remove(QStringLiteral("soloSeconds"));
    EXPECT_FALSE(SpeakerVoice::fromJson(partial));
    // Starts again from the complete object, so the fractional speaker number is the only thing
    // wrong with it.
    partial = *voice.toJson();
    partial[QStringLiteral("speaker")] = 1.5;
    EXPECT_FALSE(SpeakerVoice::fromJson(partial));
}

// Pitch is what tells apart two voices of one timbre: a harmonic tone reads
// at its own pitch across the whole range, and noise has none.
TEST(VoiceFeatures, PitchOfTonesAndNoise)
{
    constexpr double rate = VoiceFeatures::sampleRate;
    // Four harmonics with falling amplitudes of 0.2, 0.1, 0.067 and 0.05 give a tone with
    // overtones like a voice, not a bare sine.
    const auto tone = [](double hz) {
        std::vector<float> x(static_cast<size_t>(rate)); // one second
        for (size_t i = 0; i < x.size(); ++i)
            for (int h = 1; h <= 4; ++h)
                x[i] += static_cast<float>(0.2 / h * std::sin(2 * std::numbers::pi * hz * h * static_cast<double>(i) / rate));
        return x;
    };
    for (double hz : {65.0, 100.0, 147.0, 220.0, 380.0}) {
        SCOPED_TRACE(hz);
        const auto frames = VoiceFeatures::compute(tone(hz));
        // Pitch is measured in semitones from 100 Hz, so 100 Hz reads 0, 220 Hz about 13.65 and 65
        // Hz about -7.46.
        const float expected = static_cast<float>(12.0 * std::log2(hz / 100.0));
        size_t voiced = 0, near = 0;
        // The last frames lack a whole stretch to measure.
        for (size_t f = 0; f + 10 < frames.count(); ++f) {
            voiced += frames.voiced(f);
            // Counts voiced frames within a quarter of a semitone. An octave error would be 12
            // semitones off, so a single one makes this count fall short of the voiced count
            // below.
            near += frames.voiced(f) && std::abs(frames.pitch[f] - expected) < 0.25f;
        }
        EXPECT_GT(voiced, 0u);
        EXPECT_EQ(near, voiced) << "semitones expected " << expected;
        // Without this the test could pass on a handful of voiced frames. More than nine tenths of
        // the measured ones must carry a pitch.
        EXPECT_GT(voiced, (frames.count() - 10) * 9 / 10);
    }
    // The fixed seed gives the same noise on each run.
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    std::vector<float> hiss(static_cast<size_t>(rate));
    for (float& x : hiss)
        x = gauss(random);
    const auto frames = VoiceFeatures::compute(hiss);
    size_t voiced = 0;
    for (size_t f = 0; f < frames.count(); ++f)
        voiced += frames.voiced(f);
    // Noise may look periodic for a moment by chance, so up to one frame in twenty is tolerated.
    EXPECT_LT(voiced, frames.count() / 20);
}

// A telephone band or noise throws a few frames an octave off; a voice's
// pitch level and range must not move with them.
TEST(VoiceStatistics, PitchLevelAndRangeIgnoreOctaveSlips)
{
    // Builds frames by hand in which only the pitch varies: the spectral values are zero and the
    // energy is constant, so a change in the statistics can only come from the pitch. The spectral
    // arrays are flat, with one run of coefficients per frame.
    const auto framesOf = [](const std::vector<float>& pitch) {
        VoiceFeatures::Frames f;
        f.cepstra.assign(pitch.size() * VoiceFeatures::coefficients, 0.0f);
        f.deltas.assign(pitch.size() * VoiceFeatures::coefficients, 0.0f);
        f.pitch = pitch;
        f.energyDb.assign(pitch.size(), -20.0f);
        return f;
    };
    // A voice around 4 semitones above 100 Hz, spread ±1; slips an octave up
    // or down take the share given.
    struct Case {
        const char* what;
        double up, down;
    };
    const Case cases[] = {{"clean", 0, 0}, {"tenth up", 0.1, 0}, {"tenth down", 0, 0.1}, {"both", 0.06, 0.06}};
    // Where the pitch figures start in the raw vector, behind three blocks of spectral values:
    // level first, then range, then voiced share.
    constexpr size_t c = 3 * VoiceFeatures::coefficients;
    std::vector<float> clean;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<float> pitch;
        for (int i = 0; i < 1000; ++i) {
            // Position within each hundred frames. A share of 0.1 up moves the first ten of every
            // hundred up an octave, and a share of 0.1 down moves the last ten down, so slips are
            // spread evenly over the sequence.
            const double at = (i % 100) / 100.0;
            const float voice = 3.0f + static_cast<float>(i % 3); // 3, 4, 5
            pitch.push_back(at < k.up ? voice + 12 : at >= 1 - k.down ? voice - 12 : voice);
        }
        // One unvoiced frame among 1001 lets the voiced share be told apart from a plain 1.
        pitch.push_back(VoiceFeatures::unvoiced);
        const auto frames = framesOf(pitch);
        VoiceStatistics whole, first, second;
        for (size_t i = 0; i < frames.count(); ++i) {
            whole.add(frames, i);
            (i < 300 ? first : second).add(frames, i);
        }
        // The first part holds 300 frames and the second 701. Joining them must give exactly the
        // numbers of one pass over all frames, so the comparison below has no tolerance.
        first.add(second);
        const auto raw = whole.raw();
        // A plain mean would miss this: with a tenth of the frames an octave up it would move by
        // 1.2 semitones, well beyond the 0.2 allowed.
        EXPECT_NEAR(raw[c], 4.0f, 0.2f) << "level";
        // The values 3, 4 and 5 have a standard deviation of 0.82. In the "both" case the slips
        // cancel out in the mean, but a plain deviation would grow to about 4.2.
        EXPECT_NEAR(raw[c + 1], 0.82f, 0.25f) << "range";
        EXPECT_NEAR(raw[c + 2], 1000.0f / 1001.0f, 1e-4f) << "voiced share";
        EXPECT_EQ(first.raw(), raw) << "statistics joined equal statistics of all frames";
    }
    // No voiced frame: no pitch, not 0 Hz.
    const auto silent = framesOf(std::vector<float>(50, VoiceFeatures::unvoiced));
    VoiceStatistics none;
    for (size_t i = 0; i < silent.count(); ++i)
        none.add(silent, i);
    EXPECT_EQ(none.raw()[c], 0.0f);
    EXPECT_EQ(none.raw()[c + 2], 0.0f);
}

// The published model file reads whole; a size balance outside 0..1 makes
// the file invalid rather than a count step that inverts its own evidence.
TEST(SpeakerSegmenter, ModelFileSizeBalance)
{
    const auto published = SpeakerSegmenter::parseConfig(SpeakerSegmenter::publishedConfig());
    ASSERT_TRUE(published);
    EXPECT_DOUBLE_EQ(published->sizeBalance, 0.25);
    // An editable copy of the published configuration, so that each case differs from a valid file
    // in the size balance alone.
    QJsonObject o = QJsonDocument::fromJson(SpeakerSegmenter::publishedConfig()).object();
    const struct {
        QJsonValue value;
        bool valid;
        double read;
    } cases[] = {{QJsonValue(), true, 0.0}, {0.0, true, 0.0}, {1.0, true, 1.0}, {-0.1, false, 0}, {1.5, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
        // A null value stands for a missing key. The file stays valid without it and the balance
        // reads as 0.
        if (c.value.isUndefined() || c.value.isNull())
            o.remove(QStringLiteral("sizeBalance"));
        else
            o[QStringLiteral("sizeBalance")] = c.value;
        const auto parsed = SpeakerSegmenter::parseConfig(QJsonDocument(o).toJson());
        // Stops here when validity differs from what is expected, because the value is read
        // through the optional next.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_DOUBLE_EQ(parsed->sizeBalance, c.read);
        }
    }
}

TEST(Diarizer, SegmentsBecomeTurnsAndVoices)
{
    SpeakerSegmenter::Result result;
    result.segments = {{QStringLiteral("P"), 2, 6}, {QStringLiteral("Q"), 1, 1}, {QStringLiteral("Q"), 6, 9},
                       {QStringLiteral("R"), 2, 3}, {QStringLiteral("Z"), 12, 13}};
    // Listed in a different order from the segments, with one speaker who has no segment, so
    // embeddings must be matched by name and not by position.
    result.speakerDatabase = std::vector<std::pair<QString, std::vector<float>>>{
        {QStringLiteral("R"), {0, 0}}, {QStringLiteral("Q"), {0, 2}}, {QStringLiteral("X"), {1, 0}},
        {QStringLiteral("P"), {3, 4}}};
    // Speakers are numbered by the start of their first turn: P and R both start at 2 and become 1
    // and 2, Q follows at 6 as 3, and Z at 12 as 4. P speaks for 4 seconds but has only 3 to
    // itself, because R talks over it from 2 to 3.
    const Diarization d = Diarizer::fromSegments(result, std::nullopt, false);
    // Q's empty segment is dropped and numbers nothing; equal starts keep their order.
    EXPECT_EQ(d.turns, (std::vector<SpeakerTurn>{{2, 6, 1}, {2, 3, 2}, {6, 9, 3}, {12, 13, 4}}));
    // R's zero embedding and Z's missing one give no voice; X never spoke.
    EXPECT_EQ(d.voices, (std::vector<SpeakerVoice>{{1, {0.6f, 0.8f}, 4, 3}, {3, {0, 1}, 3, 3}}));

    // Without any embeddings the turns can still be made, but there is nothing to build voices
    // from.
    result.speakerDatabase.reset();
    EXPECT_TRUE(Diarizer::fromSegments(result, std::nullopt, false).voices.empty());

    // The stretch from 5 to 10 belongs to both speakers, so each keeps only the 5 seconds outside
    // it.
    EXPECT_EQ(Diarizer::soloSeconds({{0, 10, 1}, {5, 15, 2}}), (std::map<int, double>{{1, 5}, {2, 5}}));
    // Two identical turns of one speaker neither overlap each other nor count twice.
    EXPECT_EQ(Diarizer::soloSeconds({{0, 10, 1}, {0, 10, 1}}), (std::map<int, double>{{1, 10}}));
    EXPECT_TRUE(Diarizer::soloSeconds({}).empty());
    // Speaker 1 is covered completely by speaker 2 and is left out of the map, instead of
    // appearing with 0 seconds.
    EXPECT_EQ(Diarizer::soloSeconds({{0, 4, 1}, {0, 4, 2}, {4, 6, 2}}), (std::map<int, double>{{2, 2}}));
}

TEST(SpeakerDiarization, BoundFromInvitees)
{
    // Pairs of invited people and resulting bound. An unknown, zero or negative count sets no
    // bound, one and two are taken as they are, and the larger counts listed leave room for one
    // more speaker, so 3 gives 4 and 10 gives 11.
    const std::vector<std::pair<std::optional<int>, std::optional<int>>> cases{
        {std::nullopt, std::nullopt}, {0, std::nullopt}, {-1, std::nullopt}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {10, 11}};
    for (const auto& [invited, bound] : cases)
        EXPECT_EQ(SpeakerDiarization::speakerBound(invited), bound) << invited.value_or(-99);
    EXPECT_TRUE(SpeakerDiarization::modelsURL().endsWith(QStringLiteral("/Kavu/models/diarization")));
}

TEST(SpeakerDiarization, NeverFailsAndLogsOnlyRealFailures)
{
    QTemporaryDir dir;
    auto diarizer = Diarizer::make(dir.filePath(QStringLiteral("models"))).value();
    LogCapture log;
    // Neither a null diarizer nor a missing recording counts as a failure: both give the empty
    // result, and the log stays without a line.
    EXPECT_EQ(SpeakerDiarization::diarize(dir.filePath(QStringLiteral("system.wav")), nullptr, 2).result(), Diarization::empty());
    EXPECT_EQ(SpeakerDiarization::diarize(dir.filePath(QStringLiteral("missing.wav")), diarizer.get(), 2).result(),
              Diarization::empty());
    EXPECT_TRUE(log.lines().isEmpty());

    const QString broken = dir.filePath(QStringLiteral("broken.wav"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF....WAVEjunk");
    file.close();
    // Taking the result waits for the run to finish, so its log line is there when the log is read
    // next.
    EXPECT_EQ(SpeakerDiarization::diarize(broken, diarizer.get(), std::nullopt).result(), Diarization::empty());
    // Exactly one line, which also confirms that the two earlier calls added none.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Kavu: diarización fallida para ") + broken + QStringLiteral(": ")));

    // Silence alone: no speakers, and no failure.
    ASSERT_TRUE(speech::writeWav(dir.filePath(QStringLiteral("silence.wav")), std::vector<float>(16000 * 3, 0.0f)));
    EXPECT_EQ(SpeakerDiarization::diarize(dir.filePath(QStringLiteral("silence.wav")), diarizer.get(), 1).result(),
              Diarization::empty());
}

TEST(Diarizer, ModelFilesAreCheckedBeforeUseAndReplacedWhenDamaged)
{
    QTemporaryDir dir;
    const QString models = dir.filePath(QStringLiteral("models"));
    // Nothing has been laid down yet, so the check fails. Making the diarizer writes the files,
    // and the same check then succeeds.
    EXPECT_FALSE(DiarizationModelFiles::verify(models));
    auto diarizer = Diarizer::make(models).value();
    EXPECT_TRUE(DiarizationModelFiles::verify(models));
    // This file object is reopened several times below, for reading and for writing, so it has to
    // be closed after each use.
    QFile published(modelFile(models));
    ASSERT_TRUE(published.open(QIODevice::ReadOnly));
    const QByteArray original = published.readAll();
    published.close();
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(original, QCryptographicHash::Sha256).toHex()),
              DiarizationModelFiles::sha256().at(QStringLiteral("config.json")));

    // Files the table does not name are ignored.
    QFile extra(models + QStringLiteral("/speaker-diarization/notes.txt"));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();
    EXPECT_TRUE(DiarizationModelFiles::verify(models));

    // One changed byte: the folder goes before the next preparation, which lays it down afresh.
    QByteArray damaged = original;
    // Picks a digit that differs from the middle byte whatever that is. The length stays the same,
    // so only a check of the content can notice the damage.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == '1' ? '2' : '1';
    ASSERT_TRUE(published.open(QIODevice::WriteOnly | QIODevice::Truncate));
    published.write(damaged);
    published.close();
    EXPECT_FALSE(DiarizationModelFiles::verify(models));
    ASSERT_TRUE(speech::writeWav(dir.filePath(QStringLiteral("quiet.wav")), std::vector<float>(16000, 0.0f)));
    // The call has to prepare for this bound, and that is when the damaged folder is noticed and
    // replaced. The recording is one second of silence, since only the preparation matters.
    ASSERT_TRUE(diarizer->diarizeNow(dir.filePath(QStringLiteral("quiet.wav")), 3, 2, true));
    ASSERT_TRUE(published.open(QIODevice::ReadOnly));
    EXPECT_EQ(published.readAll(), original);
    published.close();
    // The extra file was ignored by the check, yet it is gone now, which shows that the whole
    // folder was replaced and not just the damaged file.
    EXPECT_FALSE(extra.exists());

    // A bound already prepared needs neither check nor files.
    ASSERT_TRUE(QDir(models).removeRecursively());
    // Same bound as before, so what was prepared in memory is used again. The folder must still be
    // missing afterwards, which shows that nothing was laid down anew.
    EXPECT_TRUE(diarizer->diarizeNow(dir.filePath(QStringLiteral("quiet.wav")), 3, 2, true));
    EXPECT_FALSE(QFileInfo::exists(models));

    // A models folder that cannot be made: the construction fails with the loading message.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    // A plain file under the name of the models folder keeps a directory from being created there.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto failed = Diarizer::make(dir.filePath(QStringLiteral("blocked")));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.startsWith(QStringLiteral("No se pudieron cargar los modelos de diarización: ")));
}

// Dialogues spoken by espeak-ng voices, diarized end to end.
class DiarizedDialogues : public ::testing::Test {
protected:
    // Synthesising speech and preparing models is done once, and the tests share the results.
    // Whatever cannot be made stays empty instead of failing here, so each test checks the
    // fixtures it needs before using them.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        // A dozen alternating turns of two voices, then three voices in a
        // varied order.
        two = speech::dialogue(folder->path(), {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1});
        three = speech::dialogue(folder->path(), {1, 2, 0, 2, 1, 0, 0, 2, 1, 2, 0, 1}, 3);
        auto made = Diarizer::make(folder->filePath(QStringLiteral("models")));
        if (made)
            diarizer = std::move(*made);
        // Both diarizers use the same models folder. This one is left null when the test assets
        // have no voice-activity model, and the cases that need it are passed over.
        if (const auto vad = test::sileroVadModelPath())
            if (auto heard = Diarizer::make(folder->filePath(QStringLiteral("models")), *vad))
                hearing = std::move(*heard);
    }
    static void TearDownTestSuite()
    {
        // The diarizers go first, because their model files live in the folder that is deleted
        // last.
        diarizer.reset();
        hearing.reset();
        delete folder;
    }

    // Writes the dialogue under the given name and diarizes it, with the shared diarizer unless
    // another is passed. An empty result stands for a failed write as well as a failed run. The
    // file stays in the folder, so a test can process it again by its name.
    static std::optional<Diarization> run(const speech::Dialogue& d, const char* name, std::optional<int> bound,
                                          Diarizer* by = nullptr)
    {
        const QString path = folder->filePath(QString::fromLatin1(name));
        if (!speech::writeWav(path, d.samples))
            return std::nullopt;
        auto result = (by ? by : diarizer.get())->diarizeNow(path, bound, std::nullopt, true);
        if (!result)
            return std::nullopt;
        return *result;
    }

    static void expectNumberedByFirstAppearance(const Diarization& d)
    {
        int seen = 0;
        for (const SpeakerTurn& t : d.turns) {
            // A number seen for the first time may be only one above the highest so far: 1, 1, 2,
            // 1, 3 passes, while 1, 3 fails.
            EXPECT_LE(t.speaker, seen + 1);
            seen = std::max(seen, t.speaker);
        }
    }

    // Created in the suite's set-up and deleted in its tear-down, so it outlives every single
    // test.
    static inline QTemporaryDir* folder = nullptr;
    // Empty when the speech tools are missing, so these must be checked before they are
    // dereferenced.
    static inline std::optional<speech::Dialogue> two;
    static inline std::optional<speech::Dialogue> three;
    static inline std::unique_ptr<Diarizer> diarizer;
    // Speech regions from the voice-activity model, when the test assets hold it.
    static inline std::unique_ptr<Diarizer> hearing;
};

TEST_F(DiarizedDialogues, FindsEachSpeakerOfTwoAndThree)
{
    ASSERT_TRUE(two && three && diarizer) << "espeak-ng and sox make the fixtures";
    // The table holds references into the optionals and borrowed diarizer pointers, so it may only
    // be built after the check above.
    const struct {
        const char* name;
        const speech::Dialogue& dialogue;
        size_t speakers;
        Diarizer* by;
    } cases[] = {{"two.wav", *two, 2, diarizer.get()},
                 {"three.wav", *three, 3, diarizer.get()},
                 {"two-heard.wav", *two, 2, hearing.get()},
                 {"three-heard.wav", *three, 3, hearing.get()}};
    for (const auto& c : cases) {
        if (!c.by)
            continue; // no voice-activity model in the test assets
        SCOPED_TRACE(c.name);
        const auto d = run(c.dialogue, c.name, std::nullopt, c.by);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->voices.size(), c.speakers);
        expectNumberedByFirstAppearance(*d);
        // Sixteen thousand samples make one second, here and in the other length calculations.
        const double length = static_cast<double>(c.dialogue.samples.size()) / 16000.0;
        const double der = speech::diarizationErrorRate(c.dialogue.truth, d->turns, length);
        std::printf("%s: %zu speakers found, diarization error rate %.1f%% (0.25 s collar)\n", c.name,
                    d->voices.size(), der * 100.0);
        EXPECT_LT(der, 0.10);
        for (const SpeakerVoice& v : d->voices) {
            // The root of a voice's similarity with itself is the length of its embedding, which
            // must be 1 after normalisation.
            EXPECT_NEAR(std::sqrt(v.similarity(v.embedding)), 1.0, 1e-4);
            EXPECT_GT(v.soloSeconds, 10.0);
        }
        // The engine counts them itself: no fragment was left for the merge to fold away.
        const auto own = c.by->diarizeNow(folder->filePath(QString::fromLatin1(c.name)), std::nullopt, std::nullopt, false);
        // This second run reads the file that run() wrote and differs from the first only in its
        // last argument.
        ASSERT_TRUE(own);
        EXPECT_EQ(own->voices.size(), c.speakers);
    }
}

TEST_F(DiarizedDialogues, TwoVoicesThatDifferOnlyInPitchComeApart)
{
    ASSERT_TRUE(diarizer);
    const auto pair = speech::dialogue(folder->path(), {5, 6, 5, 6, 6, 5, 6, 5, 5, 6, 5, 6}, 2);
    ASSERT_TRUE(pair) << "espeak-ng and sox make the fixtures";
    const auto d = run(*pair, "pitch-pair.wav", std::nullopt);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->voices.size(), 2u);
    const double length = static_cast<double>(pair->samples.size()) / 16000.0;
    EXPECT_LT(speech::diarizationErrorRate(pair->truth, d->turns, length), 0.10);
    // Turns of different speakers end where their speech ends: no overlap.
    for (size_t i = 1; i < d->turns.size(); ++i) {
        // Neighbouring turns of the same speaker are left out of the comparison. For the others a
        // tiny tolerance absorbs rounding.
        if (d->turns[i].speaker != d->turns[i - 1].speaker) {
            EXPECT_LE(d->turns[i - 1].end, d->turns[i].start + 1e-6);
        }
    }
}

// Two voices made from one synthesis voice, a little apart in pitch and
// pace, each talking for more than a minute in short alternating turns: one
// speaker's long stretch must not swallow the other.
TEST_F(DiarizedDialogues, OneVoiceAtTwoPitchesAndPacesComesApartOverMinutes)
{
    ASSERT_TRUE(diarizer);
    // Six turns for each voice. Three rounds of this order make 36 turns, 18 per voice, with at
    // most two in a row by the same one.
    const std::vector<int> order{7, 8, 8, 7, 8, 7, 7, 8, 7, 8, 8, 7};
    std::vector<int> turns;
    for (int round = 0; round < 3; ++round)
        turns.insert(turns.end(), order.begin(), order.end());
    auto pair = speech::dialogue(folder->path(), turns, 1);
    ASSERT_TRUE(pair) << "espeak-ng and sox make the fixtures";
    // The truth carries the numbers of the synthesis voices, 7 and 8, which are shifted to 0 and 1
    // for the sums below.
    for (speech::Turn& t : pair->truth)
        t.speaker -= 7; // the first voice is speaker 0
    std::map<int, double> spoken;
    for (const speech::Turn& t : pair->truth)
        spoken[t.speaker] += t.end - t.start;
    // Guards the fixture itself: with less than a minute per voice the test would no longer cover
    // long stretches.
    ASSERT_GT(spoken[0], 60.0);
    ASSERT_GT(spoken[1], 60.0);
    const auto d = run(*pair, "pitch-pace-pair.wav", std::nullopt);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->voices.size(), 2u);
    const double length = static_cast<double>(pair->samples.size()) / 16000.0;
    const double der = speech::diarizationErrorRate(pair->truth, d->turns, length);
    std::printf("pitch-and-pace pair: %zu speakers, diarization error rate %.1f%%\n", d->voices.size(), der * 100.0);
    EXPECT_LT(der, 0.10);
}

TEST_F(DiarizedDialogues, HonoursTheSpeakerBound)
{
    ASSERT_TRUE(three && diarizer);
    // Both bounds lie below the three voices actually present, so the diarizer has to fold
    // speakers together.
    for (int bound : {1, 2}) {
        const auto d = run(*three, "three-bounded.wav", bound);
        ASSERT_TRUE(d);
        // Distinct speaker numbers are counted from the turns themselves, so the check does not
        // depend on which speakers got a voice.
        std::set<int> speakers;
        for (const SpeakerTurn& t : d->turns)
            speakers.insert(t.speaker);
        EXPECT_LE(speakers.size(), static_cast<size_t>(bound)) << bound;
        EXPECT_FALSE(speakers.empty());
    }
}

TEST_F(DiarizedDialogues, AVoiceLearnedInOneMeetingIsRecognisedInAnother)
{
    ASSERT_TRUE(two && three && diarizer);
    const auto first = run(*two, "meeting-one.wav", std::nullopt);
    const auto second = run(*three, "meeting-two.wav", std::nullopt);
    ASSERT_TRUE(first && second);
    // Two voices exactly, because the enrolment below assigns just two names by speaker number.
    ASSERT_EQ(first->voices.size(), 2u);

    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.json")));
    settings.setBool(QStringLiteral("rememberVoices"), true);
    // Returns one fixed time for all enrolments, so nothing here depends on how long the test
    // takes.
    FixedClock clock(QDateTime::currentDateTimeUtc());
    VoiceLibrary library(dir.filePath(QStringLiteral("voices")), true, settings, clock);

    // Meeting one's first speaker is voice 0, its second voice 1.
    for (const SpeakerVoice& v : first->voices) {
        const char* name = v.speaker == 1 ? "Voz Cero" : "Voz Uno";
        // Makes sure there is plenty of speech without overlap behind each sample before it is
        // enrolled.
        ASSERT_GE(v.soloSeconds, 20.0);
        // The library answers with one of several outcomes. Only Added is accepted, meaning that
        // the voice was taken in.
        ASSERT_TRUE(std::holds_alternative<VoiceLibrary::Added>(
            library.enroll(v, QString::fromUtf8(name), std::nullopt, std::nullopt, QStringLiteral("one"),
                           Speaker::person(v.speaker), QStringLiteral("Zoom"), clock.now())));
    }
    // Meeting two opens with voice 1, then voice 2 (never enrolled), then voice 0.
    const auto matches = library.recognize(second->voices, {});
    // The keys are the speaker numbers of the second meeting. Presence is checked with ASSERT
    // first, because at() throws for a missing key.
    ASSERT_TRUE(matches.contains(1));
    EXPECT_EQ(matches.at(1).name, u"Voz Uno");
    ASSERT_TRUE(matches.contains(3));
    EXPECT_EQ(matches.at(3).name, u"Voz Cero");
    EXPECT_FALSE(matches.contains(2));
    for (const SpeakerVoice& v : second->voices)
        for (const VoiceProfile& p : library.profiles())
            std::printf("meeting two speaker %d against %s: %.3f\n", v.speaker, qPrintable(p.name),
                        v.similarity(p.samples[0].embedding));
    // The same voice scores high enough to be named without asking, and
    // clearly above any other voice against the same person.
    const auto score = [&](int speaker, const char* name) {
        for (const SpeakerVoice& v : second->voices)
            for (const VoiceProfile& p : library.profiles())
                if (v.speaker == speaker && p.name == QString::fromUtf8(name))
                    return v.similarity(p.samples[0].embedding);
        return -2.0f;
    };
    EXPECT_GE(score(1, "Voz Uno"), 0.9f);
    EXPECT_GE(score(3, "Voz Cero"), 0.9f);
    // Naming without asking waits for more than two remembered voices can
    // show; both clear the suggestion threshold after normalisation.
    std::vector<std::vector<std::vector<float>>> remembered;
    // Filled in the order of the library's profiles. The scorer addresses people by position, and
    // person() below derives that position from the same list, so the two orders must stay the
    // same.
    for (const VoiceProfile& p : library.profiles())
        remembered.push_back({p.samples[0].embedding});
    const VoiceScorer scorer(VoiceCalibration::published(), remembered);
    const auto person = [&](const char* name) {
        return static_cast<size_t>(std::ranges::find(library.profiles(), QString::fromUtf8(name), &VoiceProfile::name)
                                   - library.profiles().begin());
    };
    for (const auto& [speaker, name] : {std::pair{1, "Voz Uno"}, {3, "Voz Cero"}})
        for (const SpeakerVoice& v : second->voices) {
            if (v.speaker == speaker) {
                // Compares the score after normalisation, not the raw similarity, with the
                // threshold from the published calibration.
                EXPECT_GE(scorer.score(v.embedding, person(name)).normalised, VoiceCalibration::published().acceptance)
                    << name;
            }
        }
    // Both other speakers of the second meeting are measured against the same remembered person.
    // The right voice must lead each of them by more than 0.2, so the match does not rest on a
    // narrow margin.
    for (const auto& [other, name] : {std::pair{2, "Voz Uno"}, {3, "Voz Uno"}})
        EXPECT_GT(score(1, "Voz Uno") - score(other, name), 0.2f) << other;
    for (const auto& [other, name] : {std::pair{2, "Voz Cero"}, {1, "Voz Cero"}})
        EXPECT_GT(score(3, "Voz Cero") - score(other, name), 0.2f) << other;
}

// Speech regions from whisper's voice-activity model, or the energy rule.
namespace {

// Half a second gives 8000 zero samples.
std::vector<float> silence(double seconds)
{
    return std::vector<float>(static_cast<size_t>(seconds * 16000), 0.0f);
}

// A steady 440 Hz sine at amplitude 0.3, loud enough for the energy rule and without any trait of
// speech.
std::vector<float> tone(double seconds)
{
    std::vector<float> out(static_cast<size_t>(seconds * 16000));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 16000.0));
    return out;
}

// Evenly distributed noise from a fixed seed, so every call with the same length returns the same
// samples.
std::vector<float> noise(double seconds)
{
    std::vector<float> out(static_cast<size_t>(seconds * 16000));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-0.2f, 0.2f);
    for (float& x : out)
        x = level(random);
    return out;
}

void append(std::vector<float>& to, const std::vector<float>& part)
{
    to.insert(to.end(), part.begin(), part.end());
}

// Loud sound that is no voice: the energy rule takes it for speech.
std::vector<float> toneThenNoise()
{
    // Eight seconds altogether: half a second of silence at each end and one second between the
    // two sounds.
    std::vector<float> out = silence(0.5);
    append(out, tone(3));
    append(out, silence(1));
    append(out, noise(3));
    append(out, silence(0.5));
    return out;
}

// The part of the log message by which these tests recognise a fallback. It must stay equal to the
// wording the diarizer logs, because the counts depend on it.
const QString energyFallback = QStringLiteral("las regiones de habla se toman por energía");

} // namespace

TEST(DiarizerVoiceActivity, WithoutAUsableModelFileTheEnergyRuleIsUsed)
{
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(speech::writeWav(audio, toneThenNoise()));
    const QString models = dir.filePath(QStringLiteral("models"));
    // The reference for all cases below: each unusable model file must lead to exactly this
    // result.
    const auto energy = Diarizer::make(models, QString()).value()->diarizeNow(audio, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(energy);
    // An empty reference would make the comparisons meaningless, since a run that heard nothing
    // would match it too.
    ASSERT_FALSE(energy->turns.empty()) << "the energy rule hears the tone";

    QByteArray random(4096, 0);
    std::mt19937 bytes(3);
    for (char& b : random)
        b = static_cast<char>(bytes());
    // The optional tells a missing file from one that exists with no bytes in it. The two are
    // treated differently in the log checks at the end.
    const struct {
        const char* name;
        std::optional<QByteArray> content; // none: no file
    } cases[] = {
        {"absent", std::nullopt},
        {"empty", QByteArray()},
        {"random bytes", random},
        {"ggml header, no model", QByteArray("lmgg") + random.left(512)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Spaces become hyphens, so "random bytes" is stored as vad-random-bytes.bin.
        const QString path = dir.filePath(QStringLiteral("vad-%1.bin").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
        if (c.content) {
            // The file object ends with this block, which flushes and closes it before the
            // diarizer opens the same path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
        }
        // A new capture for each case, so reports of earlier cases are not counted.
        LogCapture log;
        auto diarizer = Diarizer::make(models, path).value();
        for (int request = 0; request < 2; ++request) {
            const auto result = diarizer->diarizeNow(audio, std::nullopt, std::nullopt, true);
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, *energy);
        }
        // A broken file is reported on every request that finds it in place.
        QStringList reports;
        for (const QString& line : log.lines())
            if (line.contains(energyFallback))
                reports << line;
        if (c.content) {
            // Two requests give two reports, so the diarizer neither stays silent after the first
            // failure nor reports more than once per request. A missing file is an ordinary
            // situation and is not reported at all.
            ASSERT_EQ(reports.size(), 2);
            EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Kavu: ")));
            EXPECT_TRUE(reports[0].contains(QFileInfo(path).fileName()));
        } else {
            EXPECT_TRUE(reports.isEmpty());
        }
    }
}

// With whisper's real Silero model, when the test assets hold it.
class DiarizerWithVoiceActivity : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so the tests can rely on the model path
    // being set.
    void SetUp() override
    {
        const auto path = test::sileroVadModelPath();
        if (!path)
            GTEST_SKIP() << "the real Silero voice-activity model is not in the test assets (scripts/setup fetches it)";
        vad = *path;
        models = dir.filePath(QStringLiteral("models"));
    }

    // Returns the path of the written file, or an empty string when writing fails, which the
    // callers check.
    QString write(const char* name, const std::vector<float>& samples)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        return speech::writeWav(path, samples) ? path : QString();
    }

    // Number of captured lines that report a fall back to the energy rule. Zero means that the
    // voice-activity model did the work.
    static qsizetype fallbacks(const LogCapture& log)
    {
        qsizetype n = 0;
        for (const QString& line : log.lines())
            n += line.contains(energyFallback) ? 1 : 0;
        return n;
    }

    // A new folder for each test, unlike the shared one of the dialogue tests.
    QTemporaryDir dir;
    QString vad;
    QString models;
};

TEST_F(DiarizerWithVoiceActivity, ToneNoiseAndSilenceGiveNoSpeaker)
{
    auto diarizer = Diarizer::make(models, vad).value();
    LogCapture log;
    const struct {
        const char* name;
        std::vector<float> samples;
    } cases[] = {
        {"tone-noise.wav", toneThenNoise()},
        {"silence.wav", silence(2)},
        {"blip.wav", std::vector<float>(300, 0.1f)}, // shorter than one window of the model
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.samples);
        ASSERT_FALSE(path.isEmpty());
        const auto result = diarizer->diarizeNow(path, std::nullopt, std::nullopt, true);
        // The run has to succeed and find nobody. Sound without speech is a valid input with an
        // empty answer, not an error.
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, Diarization::empty());
    }
    // Shows that the empty results came from the model, since the energy rule would have reported
    // its use and heard the tone.
    EXPECT_EQ(fallbacks(log), 0);
}

TEST_F(DiarizerWithVoiceActivity, TwoVoicesComeApartAcrossSilenceToneAndNoise)
{
    // Voice 0, silence, voice 1, a tone, voice 0, noise, voice 1.
    std::vector<float> samples = silence(0.5);
    std::vector<speech::Turn> truth;
    std::vector<std::pair<double, double>> gaps;
    // Runs on across the calls to speak, so successive turns use different sentences, and wraps
    // around at the end of the list.
    int sentence = 0;
    const auto speak = [&](int voice, int count) {
        for (int i = 0; i < count; ++i) {
            const auto said = speech::say(dir.path(), speech::voices()[static_cast<size_t>(voice)],
                                          speech::sentences()[sentence++ % speech::sentences().size()]);
            if (!said)
                return false;
            // Times are taken from the number of samples so far. After the opening 8000 samples
            // the first sentence therefore starts at 0.5 seconds. Its end is noted before the
            // pause is appended, so pauses do not count as speech.
            const double start = static_cast<double>(samples.size()) / 16000.0;
            append(samples, *said);
            truth.push_back({start, static_cast<double>(samples.size()) / 16000.0, voice});
            append(samples, silence(0.6));
        }
        return true;
    };
    // Appends a sound that is not speech and remembers where it lies, so that turns reaching into
    // it can be counted later.
    const auto gap = [&](const std::vector<float>& sound) {
        const double start = static_cast<double>(samples.size()) / 16000.0;
        append(samples, sound);
        gaps.push_back({start, static_cast<double>(samples.size()) / 16000.0});
    };
    ASSERT_TRUE(speak(0, 3)) << "espeak-ng and sox make the fixture";
    gap(silence(3));
    ASSERT_TRUE(speak(1, 3));
    gap(tone(3));
    ASSERT_TRUE(speak(0, 2));
    gap(noise(3));
    ASSERT_TRUE(speak(1, 2));
    const QString path = write("dialogue.wav", samples);
    ASSERT_FALSE(path.isEmpty());
    const double length = static_cast<double>(samples.size()) / 16000.0;

    // Turns inside a gap, away from its edges (the model pads speech a little).
    const auto intrusions = [&](const Diarization& d) {
        // Counts pairs of turn and gap that overlap once the gap is shortened by 0.3 seconds on
        // both sides. For a gap from 10 to 13 a turn must reach into 10.3 to 12.7 to count.
        int n = 0;
        for (const SpeakerTurn& t : d.turns)
            for (const auto& [start, end] : gaps)
                n += t.start < end - 0.3 && t.end > start + 0.3 ? 1 : 0;
        return n;
    };

    LogCapture log;
    const auto heard = Diarizer::make(models, vad).value()->diarizeNow(path, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(heard);
    EXPECT_EQ(fallbacks(log), 0);
    EXPECT_EQ(intrusions(*heard), 0);
    EXPECT_EQ(heard->voices.size(), 2u);
    const double der = speech::diarizationErrorRate(truth, heard->turns, length);
    std::printf("voice-activity regions: %zu speakers, diarization error rate %.1f%%\n", heard->voices.size(), der * 100.0);
    EXPECT_LT(der, 0.10);

    // The energy rule takes the tone and the noise for speech: the fixture tells the two apart.
    const auto energy = Diarizer::make(models, QString()).value()->diarizeNow(path, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(energy);
    // Proves that the fixture can fail: if the energy rule kept out of the gaps as well, the zero
    // above would say nothing about the model.
    EXPECT_GT(intrusions(*energy), 0);
}

// A quit while a long track is diarized must not wait for all of it: the
// run is asked to stop between its steps and between the pieces of the
// voice-activity pass, and a diarizer let go stops its run.
TEST_F(DiarizerWithVoiceActivity, ARunStopsWhenAskedEvenInsideTheVoicePass)
{
    const auto talk = speech::dialogue(dir.path(), {0, 1, 0, 1, 0, 1});
    if (!talk)
        GTEST_SKIP() << "espeak-ng or sox missing";
    std::vector<float> samples;
    // Repeats the dialogue until there are at least 40 seconds, long enough for many pieces and
    // several rounds of clustering.
    while (samples.size() < 16000u * 40u)
        append(samples, talk->samples);
    const QString path = write("long.wav", samples);
    ASSERT_FALSE(path.isEmpty());

    // The engine is driven directly here, because its stop callback can then be counted and
    // triggered at an exact point.
    SpeakerSegmenter engine(std::nullopt);
    engine.setParameters(SpeakerSegmenter::parseConfig(SpeakerSegmenter::publishedConfig()).value());
    auto voice = VoiceActivity::load(vad);
    ASSERT_TRUE(voice);
    // Not asked to stop, the run ends whole, having asked once before the
    // pass, once a piece and at each step and round of the clustering after.
    int asked = 0;
    // Returning true asks the run to stop. A count that only goes up from zero is not below zero,
    // so this callback counts without stopping anything.
    ASSERT_TRUE(engine.process(path, voice->get(), [&] { return ++asked < 0; }));
    const int whole = asked;
    // Rounds up to whole pieces of 30720 samples, or 1.92 seconds. Forty seconds are 640000
    // samples and need 21 pieces.
    const int pieces = int((samples.size() + 512 * 3 * 20 - 1) / (512 * 3 * 20));
    ASSERT_GT(whole, 1 + pieces + 3) << "the clustering takes rounds";
    // Told at any of those, in the pass or in the clustering, it ends there.
    LogCapture log;
    // The fifth question falls into the voice-activity pass, which has at least 21 pieces. The
    // last two fall into the clustering that follows.
    for (const int at : {5, whole - 1, whole}) {
        SCOPED_TRACE(at);
        asked = 0;
        EXPECT_FALSE(engine.process(path, voice->get(), [&] { return ++asked == at; }));
        // The count stays where the stop was requested, so the run asks no further question after
        // being told to end.
        EXPECT_EQ(asked, at);
    }
    EXPECT_EQ(fallbacks(log), 0) << "a stop is no failure of the model";

    auto diarizer = Diarizer::make(models, vad).value();
    QFuture<std::expected<Diarization, DiarizationError>> run = diarizer->diarize(path, std::nullopt, std::nullopt, true);
    // Destroying the diarizer right after the start must stop the run and complete its future. The
    // next line checks this without waiting, and the result then holds an error instead of turns.
    diarizer.reset();
    ASSERT_TRUE(run.isFinished());
    EXPECT_FALSE(run.result());
}

TEST_F(DiarizerWithVoiceActivity, ADamagedFileFallsBackUntilAWholeOneIsInPlace)
{
    QFile real(vad);
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray whole = real.readAll();
    // The fixed cuts below go up to 600 bytes, so the file must be longer for each of them to
    // damage it.
    ASSERT_GT(whole.size(), 1000);
    const QString audio = write("tone.wav", toneThenNoise());
    ASSERT_FALSE(audio.isEmpty());
    // The two methods give different answers for this recording: the energy rule finds turns,
    // while the model finds none. The result therefore shows which of them was used.
    const auto energy = Diarizer::make(models, QString()).value()->diarizeNow(audio, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(energy);
    ASSERT_FALSE(energy->turns.empty());

    const QString path = dir.filePath(QStringLiteral("ggml-silero-v5.1.2.bin"));
    // Made before any file exists at this path. One diarizer serves all the requests below, so it
    // has to look at the file again each time.
    auto diarizer = Diarizer::make(models, path).value();
    // Cut in the header, in the first tensor's description (whisper.cpp aborts), in its data, halfway
    // and one byte short (both of which whisper.cpp loads as if whole).
    for (qsizetype cut : {qsizetype(8), qsizetype(40), qsizetype(100), qsizetype(600), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        QFile file(path);
        // Truncating removes the previous cut, so the file holds exactly the bytes of the present
        // one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole.left(cut));
        // Closing writes out buffered bytes. Without it the diarizer could read a shorter file
        // than the case intends.
        file.close();
        LogCapture log;
        const auto result = diarizer->diarizeNow(audio, std::nullopt, std::nullopt, true);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, *energy);
        // One request on a damaged file gives one report, and the capture is new for each cut.
        EXPECT_EQ(fallbacks(log), 1);
    }

    // The whole file put in place is loaded by the next request.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(whole);
    file.close();
    LogCapture log;
    const auto result = diarizer->diarizeNow(audio, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(result);
    // The empty result is the model's answer to tone and noise, so the same diarizer has switched
    // from the energy rule to the model without being made again.
    EXPECT_EQ(*result, Diarization::empty());
    EXPECT_EQ(fallbacks(log), 0);
}
