#include "transcription/WhisperTranscriber.h"

#include "transcription/WhisperLiveRecognizer.h"
#include "transcription/WhisperWeights.h"

#include "modelgen/WhisperModelWriter.h"
#include "foundation/Settings.h"
#include "models/WhisperFiles.h"
#include "records/MeetingStore.h"
#include "support/MemoryLimit.h"
#include "speakers/SpeechFixtures.h"
#include "support/TestAssets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <whisper.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <numbers>

using namespace kavu;
using namespace kavu::modelgen;

namespace {

// A chord with a slow tremolo: enough signal for the spectrogram.
std::vector<float> tone(size_t count, float level = 0.3f)
{
    std::vector<float> pcm(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / 16000;
        const double chord = std::sin(2 * std::numbers::pi * 220 * t) + 0.5 * std::sin(2 * std::numbers::pi * 330 * t);
        pcm[i] = float(level * chord * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3 * t)));
    }
    return pcm;
}

// A 16-bit mono 16 kHz WAV; `dataSize` overrides the header's size field.
void writeWav(const QString& path, const std::vector<float>& samples, std::optional<quint32> dataSize = {})
{
    QByteArray pcm;
    for (float s : samples) {
        const auto v = qint16(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767));
        pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray file = "RIFF" + le32(quint32(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(16000)
                      + le32(32000) + le16(2) + le16(16) + "data" + le32(dataSize.value_or(quint32(pcm.size()))) + pcm;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
}

class WhisperTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(MeetingStore::rootURL() + QStringLiteral("/models")).removeRecursively();
        QDir().mkpath(MeetingStore::rootURL() + QStringLiteral("/models"));
    }

    static QString modelPath() { return WhisperModel(WhisperModel::base).fileURL(); }

    static void writeModel(int32_t vocabulary = 51864)
    {
        WhisperModelSpec spec = WhisperModelSpec::tiny();
        spec.nVocab = vocabulary;
        auto written = writeWhisperModel(modelPath().toStdString(), spec);
        ASSERT_TRUE(written.has_value());
    }

    std::unique_ptr<WhisperTranscriber> make(int32_t vocabulary = 51864)
    {
        writeModel(vocabulary);
        auto made = WhisperTranscriber::create(WhisperModel::base);
        EXPECT_TRUE(made.has_value());
        if (!made)
            return nullptr;
        (*made)->setParamsObserver([this](whisper_full_params& p) {
            ++m_runs;
            // Random weights fail every quality check; one decoder per
            // fallback keeps a run short.
            p.greedy.best_of = 1;
            if (m_abort) {
                p.abort_callback = [](void*) { return true; };
                p.abort_callback_user_data = nullptr;
            }
            m_prompt = p.initial_prompt ? QString::fromUtf8(p.initial_prompt) : QString();
            m_carry = p.carry_initial_prompt;
            m_vad = p.vad;
            m_language = QString::fromUtf8(p.language);
            m_tokenTimestamps = p.token_timestamps;
            m_noContext = p.no_context;
            m_detect = p.detect_language;
            m_threads = p.n_threads;
            // One thread: ggml's threads wait for each other by spinning, and beside
            // other tests on a busy machine that turned seconds into minutes.
            p.n_threads = 1;
        });
        return std::move(*made);
    }

    QString track(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir m_dir;
    int m_runs = 0;
    bool m_abort = false;
    QString m_prompt;
    bool m_carry = false;
    bool m_vad = false;
    QString m_language;
    bool m_tokenTimestamps = false;
    bool m_noContext = false;
    bool m_detect = false;
    int m_threads = 0;
};

TEST_F(WhisperTranscriberTest, DamagedModelsFailToLoadWithoutCrashing)
{
    auto expectLoadFailure = [](const char* label) {
        auto made = WhisperTranscriber::create(WhisperModel::base);
        ASSERT_FALSE(made) << label;
        EXPECT_EQ(made.error().kind, TranscriptionError::Kind::modelLoadFailed);
        EXPECT_EQ(made.error().errorDescription(), QStringLiteral("No se pudo cargar el modelo ggml-base.bin.")) << label;
    };
    expectLoadFailure("missing");

    writeModel();
    QFile file(modelPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    const qsizetype firstTensor = whole.indexOf("encoder.positional_embedding") - 20;
    struct Cut {
        const char* label;
        QByteArray bytes;
    } cuts[] = {
        {"empty", {}},
        {"text", "not a model"},
        // whisper.cpp itself aborts the process on this one.
        {"cut before the first tensor", whole.left(firstTensor)},
        {"cut inside the vocabulary", whole.left(firstTensor / 2)},
        {"cut inside the tensors", whole.left(whole.size() - 100)},
    };
    for (const Cut& cut : cuts) {
        QFile out(modelPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(cut.bytes);
        out.close();
        expectLoadFailure(cut.label);
    }
}

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

QByteArray withValue(QByteArray bytes, qsizetype offset, qint32 value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

} // namespace

// Values that once aborted the process inside whisper.cpp's loader (a
// division by zero heads, an unknown weight type) or made a size wrap.
TEST_F(WhisperTranscriberTest, DamagedHeaderValuesFailToLoadWithoutCrashing)
{
    writeModel();
    const QByteArray whole = fileBytes(modelPath());
    // After the magic: vocabulary, audio context, width, heads, layers, text
    // context, width, heads, layers, mel bands, weight type; then the mel
    // filters' bands and bins.
    struct Change {
        const char* label;
        qsizetype offset;
        qint32 value;
    } changes[] = {
        {"no vocabulary", 4, 0},
        {"negative audio context", 8, -1},
        {"no audio width", 12, 0},
        {"no audio heads", 16, 0},
        {"audio heads that do not divide the width", 16, 7},
        {"no audio layers", 20, 0},
        {"huge text context", 24, 1 << 30},
        {"no text heads", 32, 0},
        {"negative text layers", 36, -5},
        {"no mel bands", 40, 0},
        {"weight type the loader does not map", 44, 4},
        {"weight type past the table", 44, 99},
        {"negative weight type", 44, -1},
        {"filter bands unlike the header's", 48, 81},
        {"filter bins that make the size wrap", 52, 0x7fffffff},
        {"filter bins unlike whisper's transform", 52, 200},
    };
    for (const Change& change : changes) {
        writeBytes(modelPath(), withValue(whole, change.offset, change.value));
        EXPECT_FALSE(isCompleteWhisperModel(modelPath())) << change.label;
        auto made = WhisperTranscriber::create(WhisperModel::base);
        ASSERT_FALSE(made) << change.label;
        EXPECT_EQ(made.error().kind, TranscriptionError::Kind::modelLoadFailed) << change.label;
    }
    writeBytes(modelPath(), whole);
    EXPECT_TRUE(WhisperTranscriber::create(WhisperModel::base));
}

// The child's verdict is kept per file and asked again once the file changes.
TEST_F(WhisperTranscriberTest, AChangedFileIsTriedAgainInAChild)
{
    const QString key = QStringLiteral("modelTrialLoads");
    Settings::shared().remove(key);
    writeModel();
    ASSERT_TRUE(isLoadableWhisperModel(modelPath()));
    auto entries = [&] {
        QStringList mine;
        for (const QString& entry : Settings::shared().stringList(key).value_or(QStringList()))
            if (entry.startsWith(QFileInfo(modelPath()).absoluteFilePath() + QLatin1Char('|')))
                mine.append(entry);
        return mine;
    };
    const QStringList first = entries();
    ASSERT_EQ(first.size(), 1);

    // Same size and a header the checks accept, but a text context whose
    // tensors disagree: only a load finds that out.
    const QByteArray whole = fileBytes(modelPath());
    qint32 textContext = 0;
    std::memcpy(&textContext, whole.constData() + 24, sizeof textContext);
    writeBytes(modelPath(), withValue(whole, 24, textContext + 1));
    ASSERT_TRUE(isCompleteWhisperModel(modelPath()));
    EXPECT_FALSE(isLoadableWhisperModel(modelPath()));
    EXPECT_EQ(entries(), first); // a failed trial is not remembered as good

    writeBytes(modelPath(), whole);
    EXPECT_TRUE(isLoadableWhisperModel(modelPath()));
    const QStringList second = entries();
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(second, first);
    Settings::shared().remove(key);
}

TEST_F(WhisperTranscriberTest, OnlyTracksLongerThanOneSecondReachWhisper)
{
    auto transcriber = make();
    ASSERT_TRUE(transcriber);
    writeWav(track("short.wav"), tone(16000));
    auto result = transcriber->transcribe(track("short.wav"), QStringLiteral("es"), {}).result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
    EXPECT_EQ(m_runs, 0);

    // One sample more reaches whisper.cpp; stopped at once, its failure
    // comes back with its code.
    m_abort = true;
    writeWav(track("long.wav"), tone(16001));
    result = transcriber->transcribe(track("long.wav"), QStringLiteral("es"), {}).result();
    EXPECT_EQ(m_runs, 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, TranscriptionError::Kind::whisperFailed);
    EXPECT_NE(result.error().code, 0);
    EXPECT_EQ(result.error().errorDescription(),
              QStringLiteral("whisper.cpp devolvió el error %1.").arg(result.error().code));
}

TEST_F(WhisperTranscriberTest, ParametersFollowTheVocabularyAndTheVoiceModel)
{
    auto transcriber = make();
    ASSERT_TRUE(transcriber);
    writeWav(track("a.wav"), tone(32000));
    ASSERT_TRUE(transcriber->transcribe(track("a.wav"), QStringLiteral("en"), {}).result());
    EXPECT_TRUE(m_prompt.isEmpty());
    EXPECT_FALSE(m_carry);
    EXPECT_FALSE(m_vad); // no voice-activity file
    EXPECT_EQ(m_language, QStringLiteral("en"));
    EXPECT_TRUE(m_tokenTimestamps);
    EXPECT_TRUE(m_noContext);
    EXPECT_FALSE(m_detect);
    // Fewer than on an idle machine where other programs keep processors busy.
    EXPECT_GE(m_threads, 1);
    EXPECT_LE(m_threads, WhisperTranscriber::threadCount());

    ASSERT_TRUE(transcriber->transcribe(track("a.wav"), QStringLiteral("auto"), QStringLiteral("Begoña, Kavu")).result());
    EXPECT_EQ(m_prompt, QStringLiteral("Begoña, Kavu"));
    EXPECT_TRUE(m_carry);
    EXPECT_EQ(m_language, QStringLiteral("auto"));
}

TEST(WhisperVoiceModel, ADamagedFileIsLeftOutInsteadOfReachingWhisper)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ggml-silero-v5.1.2.bin"));
    EXPECT_TRUE(usableVadModelPath(path).isEmpty()); // no file

    // whisper.cpp aborts on some cut files and takes others for whole.
    for (const QByteArray& bytes : {QByteArray("lmgg"), QByteArray("lmgg") + QByteArray(36, '\1'), QByteArray(4096, '\7')}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(usableVadModelPath(path).isEmpty()) << bytes.size();
    }

    if (const auto real = test::sileroVadModelPath()) {
        EXPECT_EQ(usableVadModelPath(*real), QFile::encodeName(*real));
    }
}

// Every header value of the real model set to nothing, to less than nothing
// and to far too much: each file is left out or loads and detects safely
// here, and a window too large for detection to end is left out.
TEST(WhisperVoiceModel, DamagedHeaderValuesAreLeftOutOrSafe)
{
    const auto real = test::sileroVadModelPath();
    if (!real)
        GTEST_SKIP() << "no voice-activity model";
    const QByteArray whole = fileBytes(*real);
    qint32 typeLength = 0;
    std::memcpy(&typeLength, whole.constData() + 4, sizeof typeLength);
    const qsizetype first = 8 + typeLength; // the version, then the window
    qint32 layers = 0;
    std::memcpy(&layers, whole.constData() + first + 20, sizeof layers);
    const qsizetype fields = 6 + 3 * layers + 4;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ggml-silero-v5.1.2.bin"));
    writeBytes(path, withValue(whole, first + 12, 1 << 30));
    EXPECT_TRUE(usableVadModelPath(path).isEmpty()) << "huge window";

    loadWhisperBackends();
    const std::vector<float> speechless(16000 * 2, 0.0f);
    for (qsizetype field = 0; field < fields; ++field) {
        for (const qint32 value : {0, -1, 1 << 30}) {
            writeBytes(path, withValue(whole, first + 4 * field, value));
            const QByteArray usable = usableVadModelPath(path);
            if (usable.isEmpty())
                continue;
            whisper_vad_context_params params = whisper_vad_default_context_params();
            params.n_threads = 1;
            whisper_vad_context* context = whisper_vad_init_from_file_with_params(usable.constData(), params);
            if (context) {
                whisper_vad_detect_speech(context, speechless.data(), int(speechless.size()));
                whisper_vad_free(context);
            }
        }
    }
    writeBytes(path, whole);
    EXPECT_FALSE(usableVadModelPath(path).isEmpty());
}

// The voice pass of a long track is made a few seconds at a time so that a
// quit does not wait for all of it: its regions are still those whisper.cpp
// finds in one pass, for every setting that shapes them, and it stops when
// asked between two pieces.
TEST(WhisperVoiceModel, APassInPiecesFindsWhatOnePassFindsAndStopsWhenAsked)
{
    const auto real = test::sileroVadModelPath();
    if (!real)
        GTEST_SKIP() << "no voice-activity model";
    QTemporaryDir dir;
    const auto talk = speech::dialogue(dir.path(), {0, 1, 2, 3, 4, 0, 1, 2});
    if (!talk)
        GTEST_SKIP() << "espeak-ng or sox missing";
    // Turns with pauses short and long, a minute of silence and a last turn
    // cut by the track's end.
    std::vector<float> audio = talk->samples;
    audio.insert(audio.end(), 16000 * 60, 0.0f);
    audio.insert(audio.end(), talk->samples.begin(), talk->samples.begin() + std::ptrdiff_t(talk->samples.size() / 2));
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] += 0.002f * float(std::sin(double(i) * 0.37)); // never exact silence

    loadWhisperBackends();
    const auto voice = WhisperVoiceActivity::load(*real);
    ASSERT_TRUE(voice);
    whisper_vad_context_params contextParams = whisper_vad_default_context_params();
    contextParams.n_threads = 1;
    whisper_vad_context* whole = whisper_vad_init_from_file_with_params(QFile::encodeName(*real).constData(), contextParams);
    ASSERT_TRUE(whole);

    struct Case {
        const char* name;
        void (*set)(whisper_vad_params&);
    };
    const Case cases[] = {
        {"defaults", [](whisper_vad_params&) {}},
        {"a lower threshold and short silences", [](whisper_vad_params& p) {
             p.threshold = 0.3f;
             p.min_silence_duration_ms = 50;
         }},
        {"long silences, long speech and wide padding", [](whisper_vad_params& p) {
             p.min_silence_duration_ms = 900;
             p.min_speech_duration_ms = 1500;
             p.speech_pad_ms = 400;
         }},
        {"speech cut at three seconds", [](whisper_vad_params& p) { p.max_speech_duration_s = 3.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whisper_vad_params params = whisper_vad_default_params();
        c.set(params);
        whisper_vad_segments* segments = whisper_vad_segments_from_samples(whole, params, audio.data(), int(audio.size()));
        ASSERT_TRUE(segments);
        std::vector<std::pair<double, double>> expected;
        for (int i = 0; i < whisper_vad_segments_n_segments(segments); ++i)
            expected.emplace_back(whisper_vad_segments_get_segment_t0(segments, i),
                                  whisper_vad_segments_get_segment_t1(segments, i));
        whisper_vad_free_segments(segments);
        ASSERT_GE(expected.size(), 3u);

        const auto found = voice->speech(params, audio);
        ASSERT_TRUE(found);
        std::vector<std::pair<double, double>> regions;
        for (const WhisperVoiceActivity::Region& r : *found)
            regions.emplace_back(r.start, r.end);
        EXPECT_EQ(regions, expected);
    }
    whisper_vad_free(whole);

    int asked = 0;
    EXPECT_FALSE(voice->speech(whisper_vad_default_params(), audio, [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3) << "asked between pieces, and no more once told to stop";
}

TEST_F(WhisperTranscriberTest, SegmentsStayOnTheTrack)
{
    auto transcriber = make();
    ASSERT_TRUE(transcriber);
    const std::vector<float> audio = tone(16000 * 3 + 500, 0.5f);
    writeWav(track("t.wav"), audio);
    auto result = transcriber->transcribe(track("t.wav"), QStringLiteral("en"), {}).result();
    ASSERT_TRUE(result);
    const double length = double(audio.size()) / 16000;
    // An empty result would pass every check below.
    ASSERT_FALSE(result->empty());
    double previous = 0;
    for (const WhisperSegment& s : *result) {
        EXPECT_FALSE(s.text.isEmpty());
        EXPECT_EQ(s.text, s.text.trimmed());
        EXPECT_GE(s.start, previous);
        EXPECT_LE(s.start, s.end);
        EXPECT_LE(s.end, length);
        for (const WhisperWord& w : s.words) {
            EXPECT_LE(w.start, w.end);
            EXPECT_LE(w.end, length);
        }
        previous = s.start;
    }
}

TEST_F(WhisperTranscriberTest, AProcessEndingDuringARunEndsCleanly)
{
    // A run whose transcriber nobody destroys, as when the application
    // quits while a meeting is transcribed: exit must stop it before ggml is
    // unloaded under it, which crashed the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            writeModel();
            writeWav(track("long.wav"), tone(16000 * 120));
            auto made = WhisperTranscriber::create(WhisperModel::base);
            if (!made)
                std::_Exit(3);
            static std::atomic<bool> encoding = false;
            (*made)->setParamsObserver([](whisper_full_params& p) {
                p.greedy.best_of = 1;
                p.n_threads = 1;
                p.encoder_begin_callback = [](whisper_context*, whisper_state*, void*) {
                    encoding = true;
                    return true;
                };
            });
            auto run = (*made)->transcribe(track("long.wav"), QStringLiteral("en"), {});
            QElapsedTimer waited;
            waited.start();
            while (!encoding && waited.elapsed() < 120000)
                QThread::msleep(10);
            if (!encoding)
                std::_Exit(4);
            made->release(); // left running
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WhisperTranscriberTest, OneModelFileIsLoadedOnceForAllItsUsers)
{
    writeModel(51865);
    const int before = WhisperWeights::loadCount();
    auto queue = WhisperTranscriber::create(WhisperModel::base);
    ASSERT_TRUE(queue.has_value());
    WhisperLiveRecognizer recognizer(modelPath());
    auto mic = recognizer.start(QStringLiteral("es"), {});
    auto system = recognizer.start(QStringLiteral("es"), {});
    ASSERT_TRUE(mic && system);
    EXPECT_EQ(WhisperWeights::loadCount() - before, 1) << "the queue's transcriber and both tracks";

    // The weights outlive the transcriber that loaded them.
    queue->reset();
    mic->feed(tone(16000 * 2));
    EXPECT_TRUE(mic->finish().has_value());
    EXPECT_EQ(WhisperWeights::loadCount() - before, 1);

    // Freed with their last user: the next one loads the file again.
    mic.reset();
    system.reset();
    auto again = WhisperTranscriber::create(WhisperModel::base);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(WhisperWeights::loadCount() - before, 2);

    // A file replaced on disk is another model, even while the old is held.
    writeModel(51864);
    auto replaced = WhisperTranscriber::create(WhisperModel::base);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(WhisperWeights::loadCount() - before, 3);
    auto live = WhisperLiveRecognizer(modelPath()).start(QStringLiteral("es"), {});
    EXPECT_FALSE(live) << "the replacing file is English-only";
}

TEST_F(WhisperTranscriberTest, TranscribersOfOneModelRunAtOnceOnTwoThreads)
{
    writeModel();
    writeWav(track("t.wav"), tone(16000 * 3 + 500, 0.5f));
    // Alone first, on a fresh state as each transcriber below has.
    auto alone = make();
    ASSERT_TRUE(alone);
    const auto expected = alone->transcribe(track("t.wav"), QStringLiteral("en"), {}).result();
    ASSERT_TRUE(expected);
    ASSERT_FALSE(expected->empty()) << "an empty result would match any other";

    const int before = WhisperWeights::loadCount();
    std::vector<std::unique_ptr<WhisperTranscriber>> pair;
    for (int i = 0; i < 2; ++i) {
        auto made = WhisperTranscriber::create(WhisperModel::base);
        ASSERT_TRUE(made.has_value());
        pair.push_back(std::move(*made));
    }
    EXPECT_EQ(WhisperWeights::loadCount(), before) << "both share the weights already loaded";

    // Each run waits inside whisper.cpp, its audio already read into its
    // state, until the other has come as far: both decode at the same time.
    struct Meeting {
        std::mutex lock;
        std::condition_variable wake;
        int arrived = 0;
        bool apart = false;
    } inside;
    for (auto& transcriber : pair) {
        transcriber->setParamsObserver([&inside](whisper_full_params& p) {
            p.greedy.best_of = 1;
            p.n_threads = 1;
            p.encoder_begin_callback = [](whisper_context*, whisper_state*, void* data) {
                auto* m = static_cast<Meeting*>(data);
                std::unique_lock guard(m->lock);
                ++m->arrived; // once per window: later windows pass at once
                m->wake.notify_all();
                // Bounded: a run that never comes fails the checks below instead of hanging.
                if (!m->wake.wait_for(guard, std::chrono::seconds(60), [m] { return m->arrived >= 2; }))
                    m->apart = true;
                return true;
            };
            p.encoder_begin_callback_user_data = &inside;
        });
    }
    auto first = pair[0]->transcribe(track("t.wav"), QStringLiteral("en"), {});
    auto second = pair[1]->transcribe(track("t.wav"), QStringLiteral("en"), {});
    const auto firstResult = first.result();
    const auto secondResult = second.result();
    EXPECT_FALSE(inside.apart);
    ASSERT_TRUE(firstResult);
    ASSERT_TRUE(secondResult);
    EXPECT_EQ(*firstResult, *expected);
    EXPECT_EQ(*secondResult, *expected);
}

TEST_F(WhisperTranscriberTest, LanguageDetectionNeedsMoreThanThreeSeconds)
{
    auto transcriber = make(51865); // multilingual
    ASSERT_TRUE(transcriber);
    EXPECT_EQ(transcriber->detectLanguage(tone(48000)).result(), std::nullopt);
    EXPECT_EQ(m_runs, 0);

    const std::optional<QString> code = transcriber->detectLanguage(tone(48001)).result();
    EXPECT_EQ(m_runs, 1);
    EXPECT_TRUE(m_detect);
    EXPECT_EQ(m_language, QStringLiteral("auto"));
    ASSERT_TRUE(code);
    EXPECT_GE(whisper_lang_id(code->toUtf8().constData()), 0);
}

TEST_F(WhisperTranscriberTest, ReadingTracks)
{
    writeWav(track("a.wav"), {0.0f, 0.5f, -0.5f, 1.0f});
    auto samples = WhisperTranscriber::readSamples(track("a.wav"));
    ASSERT_TRUE(samples) << samples.error().detail.toStdString();
    ASSERT_EQ(samples->size(), 4u);
    EXPECT_NEAR((*samples)[1], 0.5f, 1e-4);
    EXPECT_NEAR((*samples)[2], -0.5f, 1e-4);

    // An unclosed track says 0 bytes of data: mended, then read whole.
    writeWav(track("open.wav"), tone(20000), 0u);
    samples = WhisperTranscriber::readSamples(track("open.wav"));
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), 20000u);

    for (const char* bad : {"missing.wav", "text.wav"}) {
        if (QString::fromUtf8(bad) == QStringLiteral("text.wav")) {
            QFile f(track(bad));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("no sound here");
        }
        auto read = WhisperTranscriber::readSamples(track(bad));
        ASSERT_FALSE(read) << bad;
        EXPECT_EQ(read.error().kind, TranscriptionError::Kind::unreadableTrack);
    }
    auto transcriber = make();
    ASSERT_TRUE(transcriber);
    EXPECT_FALSE(transcriber->transcribe(track("missing.wav"), QStringLiteral("es"), {}).result());
}

TEST_F(WhisperTranscriberTest, AFormatChunkSizeIsBoundByTheFile)
{
    // The format chunk of a.wav, made to claim `size` bytes; the bytes after
    // the chunk's 16 are zeros when the claim is small enough to hold.
    writeWav(track("a.wav"), tone(1600));
    QFile source(track("a.wav"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray original = source.readAll();
    auto withFormatSize = [&](quint32 size) {
        QByteArray bytes = original;
        std::memcpy(bytes.data() + 16, &size, 4);
        if (size > 16 && size < 64)
            bytes.insert(36, QByteArray(size - 16 + size % 2, '\0'));
        QFile out(track("claims.wav"));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    for (quint32 size : {18u, 19u, 40u}) {
        auto read = WhisperTranscriber::readSamples(withFormatSize(size));
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(read->size(), 1600u) << size;
    }
    for (quint32 size : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, quint32(original.size())}) {
        const QString path = withFormatSize(size);
        auto check = [&] {
            auto read = WhisperTranscriber::readSamples(path);
            return !read && read.error().kind == TranscriptionError::Kind::unreadableTrack;
        };
        if (!test::memoryLimitAvailable) {
            EXPECT_TRUE(check()) << size;
            continue;
        }
        // Reading the claimed size whole would ask for gigabytes: under a
        // memory limit that ends the process.
        QString why;
        EXPECT_EQ(test::exitCodeUnderMemoryLimit([&] { ::_exit(check() ? 0 : 1); }, &why), 0)
            << "format size " << size << ": " << why.toStdString();
    }
}

} // namespace
