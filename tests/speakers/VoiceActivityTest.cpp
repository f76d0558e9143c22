// The real Silero voice-activity model (converted by scripts/setup) on
// generated speech: whisper.cpp's own VAD calls, the application's digest
// check of the file, and a transcription with the file in place.
#include "SpeechFixtures.h"
#include "support/TestAssets.h"

#include "modelgen/WhisperModelWriter.h"
#include "models/ModelDownloader.h"
#include "models/WhisperModel.h"
#include "transcription/WhisperTranscriber.h"
#include "transcription/WhisperWeights.h"
#include "records/MeetingStore.h"

#include <gtest/gtest.h>
#include <whisper.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using namespace kavu;

namespace {

constexpr int rate = 16000;

struct Stretch {
    double start;
    double end;
};

// Spoken sentences with known silent stretches around and between them.
struct SpokenAudio {
    std::vector<float> samples;
    std::vector<Stretch> speech;
    std::vector<Stretch> silence;
    double length() const { return double(samples.size()) / rate; }
};

std::optional<SpokenAudio> spoken(const QString& folder, const QString (&texts)[2], double lead, double gap,
                                  double tail)
{
    SpokenAudio audio;
    auto pause = [&](double seconds) {
        const double from = audio.length();
        audio.samples.insert(audio.samples.end(), size_t(seconds * rate), 0.0f);
        audio.silence.push_back({from, audio.length()});
    };
    pause(lead);
    for (int i = 0; i < 2; ++i) {
        if (i > 0)
            pause(gap);
        const auto sentence = speech::say(folder, speech::voices()[size_t(i)], texts[i]);
        if (!sentence)
            return std::nullopt;
        const double from = audio.length();
        audio.samples.insert(audio.samples.end(), sentence->begin(), sentence->end());
        audio.speech.push_back({from, audio.length()});
    }
    pause(tail);
    return audio;
}

double overlap(Stretch a, Stretch b)
{
    return std::max(0.0, std::min(a.end, b.end) - std::max(a.start, b.start));
}

// Reaches into `silence` past a margin at each edge (the VAD's padding and
// window).
bool reaches(Stretch found, Stretch silence, double margin)
{
    return overlap(found, {silence.start + margin, silence.end - margin}) > 0;
}

// Starts and ends within `silence`, margins left out.
bool within(Stretch found, Stretch silence, double margin)
{
    return found.start >= silence.start + margin && found.end <= silence.end - margin;
}

std::string describe(const std::vector<Stretch>& stretches)
{
    std::string text;
    for (const Stretch& s : stretches)
        text += " [" + std::to_string(s.start) + ", " + std::to_string(s.end) + "]";
    return text.empty() ? " none" : text;
}

struct VadFree {
    void operator()(whisper_vad_context* c) const { whisper_vad_free(c); }
    void operator()(whisper_vad_segments* s) const { whisper_vad_free_segments(s); }
};

class VoiceActivityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto path = test::sileroVadModelPath();
        if (!path)
            GTEST_SKIP() << "no Silero voice-activity model in KAVU_TEST_ASSETS: scripts/setup could not fetch "
                            "or convert it (no network?)";
        m_modelPath = *path;
        loadWhisperBackends();
    }

    std::unique_ptr<whisper_vad_context, VadFree> open() const
    {
        whisper_vad_context_params params = whisper_vad_default_context_params();
        params.n_threads = 1;
        params.use_gpu = false;
        return std::unique_ptr<whisper_vad_context, VadFree>(
            whisper_vad_init_from_file_with_params(QFile::encodeName(m_modelPath).constData(), params));
    }

    // Speech regions by whisper.cpp's default parameters, in seconds.
    std::vector<Stretch> regions(const std::vector<float>& samples) const
    {
        auto vad = open();
        EXPECT_TRUE(vad);
        if (!vad)
            return {};
        EXPECT_TRUE(whisper_vad_detect_speech(vad.get(), samples.data(), int(samples.size())));
        // One probability per 512-sample window: the model really ran.
        EXPECT_EQ(whisper_vad_n_probs(vad.get()), int((samples.size() + 511) / 512));
        std::unique_ptr<whisper_vad_segments, VadFree> segments(
            whisper_vad_segments_from_probs(vad.get(), whisper_vad_default_params()));
        EXPECT_TRUE(segments);
        std::vector<Stretch> found;
        for (int i = 0; segments && i < whisper_vad_segments_n_segments(segments.get()); ++i) {
            // The library gives hundredths of a second.
            found.push_back({whisper_vad_segments_get_segment_t0(segments.get(), i) / 100.0,
                             whisper_vad_segments_get_segment_t1(segments.get(), i) / 100.0});
        }
        return found;
    }

    static const SpokenAudio& twoSentences()
    {
        static const std::optional<SpokenAudio> audio = [] {
            QTemporaryDir folder;
            return spoken(folder.path(), {speech::sentences()[0], speech::sentences()[2]}, 1.0, 3.0, 1.0);
        }();
        if (!audio)
            ADD_FAILURE() << "espeak-ng or sox could not make the speech";
        static const SpokenAudio empty;
        return audio ? *audio : empty;
    }

    QString m_modelPath;
};

TEST_F(VoiceActivityTest, SpeechRegionsCoverTheSentencesAndNoneFallsInTheSilence)
{
    const SpokenAudio& audio = twoSentences();
    ASSERT_EQ(audio.speech.size(), 2u);
    const std::vector<Stretch> found = regions(audio.samples);
    ASSERT_FALSE(found.empty());

    for (const Stretch& sentence : audio.speech) {
        double covered = 0;
        for (const Stretch& f : found)
            covered += overlap(f, sentence);
        // Short pauses inside a sentence may split it, but most of it is speech.
        EXPECT_GT(covered, 0.8 * (sentence.end - sentence.start))
            << "sentence [" << sentence.start << ", " << sentence.end << "], found" << describe(found);
    }
    for (const Stretch& f : found) {
        EXPECT_GT(overlap(f, audio.speech[0]) + overlap(f, audio.speech[1]), 0) << "found" << describe(found);
        for (const Stretch& silence : audio.silence)
            EXPECT_FALSE(reaches(f, silence, 0.25))
                << "silence [" << silence.start << ", " << silence.end << "], found" << describe(found);
    }
    // The 3 s gap separates the sentences.
    EXPECT_FALSE(std::ranges::any_of(found, [&](const Stretch& f) {
        return overlap(f, audio.speech[0]) > 0 && overlap(f, audio.speech[1]) > 0;
    })) << "found" << describe(found);
}

TEST_F(VoiceActivityTest, SilenceAndAPureToneAreNotSpeech)
{
    std::vector<float> tone(size_t(4 * rate));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate));
    std::vector<float> hum(size_t(4 * rate)); // quiet, steady and below speech
    for (size_t i = 0; i < hum.size(); ++i)
        hum[i] = float(0.01 * std::sin(2 * std::numbers::pi * 50 * double(i) / rate));
    const struct {
        const char* label;
        std::vector<float> samples;
    } cases[] = {
        {"digital silence", std::vector<float>(size_t(4 * rate), 0.0f)},
        {"440 Hz tone", tone},
        {"mains hum", hum},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(regions(c.samples)), describe({})) << c.label;
}

TEST_F(VoiceActivityTest, ApplicationDigestCheckAcceptsTheConvertedFile)
{
    const auto digest = ModelDownloader::sha256Hex(m_modelPath);
    ASSERT_TRUE(digest) << digest.error().message.toStdString();
    EXPECT_EQ(*digest, WhisperModel::vadSha256());
    EXPECT_EQ(QFileInfo(m_modelPath).fileName(), QFileInfo(WhisperModel::vadFileURL()).fileName());
}

// A random-weight whisper model with the voice-activity file in the models
// folder, on two sentences around a long silence.
class VoiceActivityTranscriptionTest : public VoiceActivityTest {
protected:
    void SetUp() override
    {
        VoiceActivityTest::SetUp();
        if (IsSkipped())
            return;
        const QString models = MeetingStore::rootURL() + QStringLiteral("/models");
        QDir(models).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(models));
        ASSERT_TRUE(QFile::copy(m_modelPath, WhisperModel::vadFileURL()));
        auto written = modelgen::writeWhisperModel(WhisperModel(WhisperModel::base).fileURL().toStdString(),
                                                   modelgen::WhisperModelSpec::tiny());
        ASSERT_TRUE(written.has_value()) << written.error();

        QTemporaryDir folder;
        // Short sentences: random weights decode slowly.
        auto audio = spoken(folder.path(), {QStringLiteral("Good morning, everyone."), QStringLiteral("See you on Friday.")},
                            1.0, 6.0, 1.0);
        ASSERT_TRUE(audio) << "espeak-ng or sox could not make the speech";
        m_audio = std::move(*audio);
        ASSERT_TRUE(speech::writeWav(m_dir.filePath(QStringLiteral("mic.wav")), m_audio.samples));
    }

    Stretch gap() const { return m_audio.silence[1]; }

    QTemporaryDir m_dir;
    SpokenAudio m_audio;
};

TEST_F(VoiceActivityTranscriptionTest, NoSegmentLiesInsideTheSilence)
{
    auto made = WhisperTranscriber::create(WhisperModel::base);
    ASSERT_TRUE(made);
    bool vad = false;
    QString vadPath;
    (*made)->setParamsObserver([&](whisper_full_params& p) {
        vad = p.vad;
        vadPath = p.vad_model_path ? QString::fromUtf8(p.vad_model_path) : QString();
        // Random weights fail every quality check: one decoder, no fallback,
        // and one thread: ggml's threads wait for each other by spinning,
        // which beside other tests on a busy machine turned seconds into minutes.
        p.greedy.best_of = 1;
        p.temperature_inc = 0;
        p.n_threads = 1;
    });
    const auto result = (*made)->transcribe(m_dir.filePath(QStringLiteral("mic.wav")), QStringLiteral("en"), {}).result();
    ASSERT_TRUE(result) << result.error().errorDescription().toStdString();
    EXPECT_TRUE(vad);
    EXPECT_EQ(vadPath, WhisperModel::vadFileURL());

    std::vector<Stretch> segments;
    for (const WhisperSegment& s : *result)
        segments.push_back({s.start, s.end});
    // One segment may run from one sentence to the next; none may sit in
    // the silence between them, nor reach into the silence before the first
    // or after the last (whisper's own times would, without the VAD).
    ASSERT_FALSE(segments.empty());
    const Stretch lead = m_audio.silence.front();
    const Stretch tail = m_audio.silence.back();
    for (const WhisperSegment& s : *result) {
        std::vector<Stretch> times{{s.start, s.end}};
        for (const WhisperWord& w : s.words)
            times.push_back({w.start, w.end});
        for (const Stretch& t : times) {
            EXPECT_FALSE(within(t, gap(), 0.5)) << "[" << t.start << ", " << t.end << "] in segments" << describe(segments);
            EXPECT_FALSE(reaches(t, lead, 0.3) || reaches(t, tail, 0.3))
                << "[" << t.start << ", " << t.end << "] in segments" << describe(segments) << ", speech"
                << describe(m_audio.speech);
        }
    }
}

// The voice pass run beside whisper.cpp, so that states sharing one model
// keep it, decodes the same speech and puts every time where whisper_full
// with its own voice pass puts it, the second sentence after the long
// silence included.
TEST_F(VoiceActivityTranscriptionTest, SharedStatesFilterAndPlaceSpeechAsWhisperDoes)
{
    const QByteArray modelFile = QFile::encodeName(WhisperModel(WhisperModel::base).fileURL());
    const QByteArray language = "en";
    const QByteArray vadPath = QFile::encodeName(WhisperModel::vadFileURL());
    whisper_full_params params = whisperTranscriptionParams(language, QByteArray(), vadPath);
    params.greedy.best_of = 1;
    params.temperature_inc = 0;
    params.n_threads = 1; // spinning threads crawl on a busy machine
    params.max_tokens = 8; // random weights run on to the limit: short segments, same on both sides
    const std::span<const float> audio(m_audio.samples);

    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = true;
    contextParams.flash_attn = true;
    std::unique_ptr<whisper_context, decltype(&whisper_free)> reference(
        whisper_init_from_file_with_params(modelFile.constData(), contextParams), &whisper_free);
    ASSERT_TRUE(reference);
    ASSERT_EQ(whisper_full(reference.get(), params, audio.data(), int(audio.size())), 0);

    const int weightLoads = WhisperWeights::loadCount();
    const int voiceLoads = WhisperVoiceActivity::loadCount();
    auto weights = WhisperWeights::load(QFile::decodeName(modelFile));
    auto first = WhisperState::make(weights);
    auto second = WhisperState::make(WhisperWeights::load(QFile::decodeName(modelFile)));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->full(params, audio), 0);
    ASSERT_EQ(second->full(params, audio), 0);
    EXPECT_EQ(WhisperWeights::loadCount() - weightLoads, 1);
    EXPECT_EQ(WhisperVoiceActivity::loadCount() - voiceLoads, 1) << "one voice model for both states";

    // The speech regions whisper.cpp found are the ones decoded here.
    const int regions = whisper_full_n_vad_segments(reference.get());
    ASSERT_GT(regions, 1) << "both sentences";
    // Ours are only known through the times they give: a region's start
    // in the speech-only audio lands on its start in the recording.
    constexpr double tolerance = 0.12; // seconds: the overlap whisper.cpp adds to each region
    const int segments = whisper_full_n_segments(reference.get());
    ASSERT_GT(segments, 0);
    for (const auto& state : {first.get(), second.get()}) {
        ASSERT_EQ(state->segmentCount(), segments);
        for (int i = 0; i < segments; ++i) {
            SCOPED_TRACE("segment " + std::to_string(i));
            EXPECT_STREQ(whisper_full_get_segment_text_from_state(state->state(), i),
                         whisper_full_get_segment_text(reference.get(), i));
            const double t0 = double(state->time(whisper_full_get_segment_t0_from_state(state->state(), i))) / 100;
            const double t1 = double(state->time(whisper_full_get_segment_t1_from_state(state->state(), i))) / 100;
            EXPECT_NEAR(t0, double(whisper_full_get_segment_t0(reference.get(), i)) / 100, tolerance);
            EXPECT_NEAR(t1, double(whisper_full_get_segment_t1(reference.get(), i)) / 100, tolerance);
            const int tokens = whisper_full_n_tokens(reference.get(), i);
            ASSERT_EQ(whisper_full_n_tokens_from_state(state->state(), i), tokens);
            for (int j = 0; j < tokens; ++j) {
                EXPECT_NEAR(double(state->time(whisper_full_get_token_t0_from_state(state->state(), i, j))) / 100,
                            double(whisper_full_get_token_t0(reference.get(), i, j)) / 100, tolerance)
                    << "token " << j;
                EXPECT_NEAR(double(state->time(whisper_full_get_token_t1_from_state(state->state(), i, j))) / 100,
                            double(whisper_full_get_token_t1(reference.get(), i, j)) / 100, tolerance)
                    << "token " << j;
            }
        }
    }
    // What lies after the silence is where the second sentence is, not
    // where it sits in the speech-only audio (6 s earlier).
    const Stretch sentence = m_audio.speech[1];
    bool after = false;
    for (int i = 0; i < segments; ++i) {
        const double t0 = double(first->time(whisper_full_get_segment_t0_from_state(first->state(), i))) / 100;
        const double t1 = double(first->time(whisper_full_get_segment_t1_from_state(first->state(), i))) / 100;
        if (t1 > gap().end) {
            after = true;
            EXPECT_GT(overlap({t0, t1}, sentence), 0) << "[" << t0 << ", " << t1 << "]";
        }
    }
    EXPECT_TRUE(after) << "no segment reaches the second sentence";
}

// Silence alone gives no segments from the shared states, as from whisper.cpp,
// even after a run that had some.
TEST_F(VoiceActivityTranscriptionTest, SilenceGivesNoSegmentsFromASharedState)
{
    const QByteArray language = "en";
    const QByteArray vadPath = QFile::encodeName(WhisperModel::vadFileURL());
    whisper_full_params params = whisperTranscriptionParams(language, QByteArray(), vadPath);
    params.greedy.best_of = 1;
    params.temperature_inc = 0;
    params.n_threads = 1;
    params.max_tokens = 8;
    auto state = WhisperState::make(WhisperWeights::load(WhisperModel(WhisperModel::base).fileURL()));
    ASSERT_TRUE(state);
    ASSERT_EQ(state->full(params, m_audio.samples), 0);
    ASSERT_GT(state->segmentCount(), 0);
    const std::vector<float> silence(size_t(5 * rate), 0.0f);
    ASSERT_EQ(state->full(params, silence), 0);
    EXPECT_EQ(state->segmentCount(), 0);
}

// The transcription parameters make whisper.cpp find its speech regions
// with this file, on the original timeline.
TEST_F(VoiceActivityTranscriptionTest, TranscriptionParametersRunTheVoiceModel)
{
    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = false;
    std::unique_ptr<whisper_context, decltype(&whisper_free)> context(
        whisper_init_from_file_with_params(
            QFile::encodeName(WhisperModel(WhisperModel::base).fileURL()).constData(), contextParams),
        &whisper_free);
    ASSERT_TRUE(context);
    // The parameters point into these texts.
    const QByteArray language = "en";
    const QByteArray prompt;
    const QByteArray vadPath = QFile::encodeName(WhisperModel::vadFileURL());
    whisper_full_params params = whisperTranscriptionParams(language, prompt, vadPath);
    params.greedy.best_of = 1;
    params.temperature_inc = 0;
    params.n_threads = 1;
    ASSERT_EQ(whisper_full(context.get(), params, m_audio.samples.data(), int(m_audio.samples.size())), 0);

    std::vector<Stretch> regions;
    for (int i = 0; i < whisper_full_n_vad_segments(context.get()); ++i)
        regions.push_back({double(whisper_full_get_vad_segment_t0(context.get(), i)) / 100.0,
                           double(whisper_full_get_vad_segment_t1(context.get(), i)) / 100.0});
    ASSERT_FALSE(regions.empty());
    for (const Stretch& sentence : m_audio.speech)
        EXPECT_TRUE(std::ranges::any_of(regions, [&](const Stretch& r) { return overlap(r, sentence) > 0; }))
            << "sentence [" << sentence.start << ", " << sentence.end << "], regions" << describe(regions);
    for (const Stretch& r : regions)
        EXPECT_FALSE(reaches(r, gap(), 0.5)) << "regions" << describe(regions);
}

} // namespace
