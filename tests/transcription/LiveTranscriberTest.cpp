/*
 * Checks what becomes of audio appended during a recording: segments from finish, or no value when
 * the live track was given up. The first tests use a fake recogniser whose state is shared with
 * the test, so it can be read after the recognition is gone. The later ones run whisper.cpp on a
 * small generated model, through an observer that counts the runs and can hold one. The usual
 * order is append, begin, append, finish; begin and finish return futures, and calling result() on
 * them waits for the outcome.
 */
#include "transcription/LiveTranscriber.h"

#include "modelgen/WhisperModelWriter.h"
#include "audio/PCMFileWriter.h"
#include "transcription/WhisperLiveRecognizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <whisper.h>

#include <QTemporaryDir>

#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <numbers>
#include <thread>

using namespace kavu;

namespace {

// A buffer in the writer's format whose every sample is `value`.
PcmBuffer buffer(quint32 frames, float value = 0)
{
    // The tests count in 16000 frames a second: 1600 frames are 0.1 s and 12800 are 0.8 s.
    auto made = PcmBuffer::make(PCMFileWriter::targetFormat(), frames);
    made->setFrameLength(frames);
    std::fill_n(made->floatChannel(0), frames, value);
    return std::move(*made);
}

// Collects the "Kavu: " lines written while it lives.
class LogCapture {
public:
    // One capture at a time: the list is shared, and a new capture empties it. It is emptied
    // before the handler goes in, while no message can be added to it yet.
    LogCapture()
    {
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and reaches
        // the list and its lock through static functions. It keeps messages of every type and
        // passes none on, so comparing taken() with one line also shows that nothing else was
        // logged.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            std::lock_guard guard(lock());
            lines().push_back(text);
        });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList taken()
    {
        // Messages can come from the transcriber's threads, so the list is copied under the lock.
        std::lock_guard guard(lock());
        return lines();
    }

private:
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    QtMessageHandler m_previous;
};

// Held by the recogniser, its recognitions and the test, so a test can still read it once the
// transcriber has dropped the recognition.
struct FakeState {
    std::mutex lock;
    // Samples of all feeds run together; the borders between buffers are not kept, only the order.
    std::vector<float> fed;
    int starts = 0;
    bool finished = false;
    bool cancelled = false;
    // When set, finish() returns it as the error.
    std::optional<QString> failure;
    // The handler given to the latest start, kept so that a test can report segments as the
    // recogniser would.
    LiveRecognizer::SegmentHandler handler;
};

class FakeRecognition : public LiveRecognition {
public:
    explicit FakeRecognition(std::shared_ptr<FakeState> state) : m_state(std::move(state)) {}
    void feed(std::vector<float> samples) override
    {
        std::lock_guard guard(m_state->lock);
        m_state->fed.insert(m_state->fed.end(), samples.begin(), samples.end());
    }
    std::expected<void, QString> finish() override
    {
        std::lock_guard guard(m_state->lock);
        // Recorded before the failure is looked at, so a failing finish counts as finished too.
        m_state->finished = true;
        if (m_state->failure)
            return std::unexpected(*m_state->failure);
        return {};
    }
    void cancel() override
    {
        std::lock_guard guard(m_state->lock);
        m_state->cancelled = true;
    }

private:
    std::shared_ptr<FakeState> m_state;
};

// Knows English and Spanish; Spanish is not installed.
class FakeRecognizer : public LiveRecognizer {
public:
    std::optional<QString> supportedLanguage(const QLocale& locale) override
    {
        // Only the language is compared, so a locale of any territory matches.
        if (locale.language() == QLocale::English)
            return QStringLiteral("en");
        if (locale.language() == QLocale::Spanish)
            return QStringLiteral("es");
        return std::nullopt;
    }
    // Spanish passes supportedLanguage and fails here, which gives begin two separate reasons to
    // give up.
    bool isInstalled(const QString& language) override { return language == QStringLiteral("en"); }
    std::unique_ptr<LiveRecognition> start(const QString&, SegmentHandler onSegment) override
    {
        // Signalled before the wait at the gate, so a test that sees it knows start is in
        // progress. A promise can be set once, so a recogniser with `entered` serves a single
        // start.
        if (entered)
            entered->set_value();
        if (gate)
            gate->wait();
        // Taken only after the gate, so the state stays open to others while start is held.
        std::lock_guard guard(state->lock);
        // A refused start is counted too and leaves its handler behind; only the returned null
        // tells it apart.
        ++state->starts;
        state->handler = std::move(onSegment);
        if (refuseStart)
            return nullptr;
        return std::make_unique<FakeRecognition>(state);
    }

    std::shared_ptr<FakeState> state = std::make_shared<FakeState>();
    std::optional<std::shared_future<void>> gate;
    std::optional<std::promise<void>> entered;
    bool refuseStart = false;
};

const QLocale english(QLocale::English, QLocale::UnitedStates);

class LiveTranscriberTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeRecognizer> m_recognizer = std::make_shared<FakeRecognizer>();
    // Built from m_recognizer, which must therefore stay declared above it.
    std::shared_ptr<LiveTranscriber> m_live = LiveTranscriber::make(m_recognizer);
};

TEST_F(LiveTranscriberTest, PendingSamplesAreTheNewestBuffersCoveringTheRequest)
{
    EXPECT_TRUE(m_live->pendingSamples(30).empty());

    // 0.8 s buffers: 30 s needs the newest 38 (30.4 s).
    struct Case {
        int held;
        int expectedFirst;
    };
    // 37 buffers would cover only 29.6 s, so of 60 held the first 22 are left out and the result
    // starts at number 22. Twelve buffers are 9.6 s, less than asked for, and all come back.
    for (const Case c : {Case{12, 0}, Case{60, 22}}) {
        auto live = LiveTranscriber::make(m_recognizer);
        for (int i = 0; i < c.held; ++i)
            live->append(buffer(12800, float(i)));
        const auto samples = live->pendingSamples(30);
        ASSERT_EQ(samples.size(), size_t(c.held - c.expectedFirst) * 12800) << c.held;
        // Each buffer is filled with its own number, so its first sample shows which buffer stands
        // at that place.
        for (size_t i = 0; i < samples.size(); i += 12800)
            EXPECT_EQ(samples[i], float(c.expectedFirst + int(i / 12800))) << c.held;
        EXPECT_EQ(samples.back(), float(c.held - 1));
    }
}

TEST_F(LiveTranscriberTest, HeldAudioGoesFirstThenLaterBuffersInOrder)
{
    // Half a second is held before begin, and another half second follows it.
    for (int i = 0; i < 5; ++i)
        m_live->append(buffer(1600, float(i)));
    ASSERT_TRUE(m_live->begin(english).result());
    // Once begin has succeeded, the held audio belongs to the recogniser and is no longer pending.
    EXPECT_TRUE(m_live->pendingSamples(30).empty());
    for (int i = 5; i < 10; ++i)
        m_live->append(buffer(1600, float(i)));
    m_live->append(buffer(0)); // an empty buffer reaches nobody

    std::vector<float> expected;
    for (int i = 0; i < 10; ++i)
        expected.insert(expected.end(), 1600, float(i));
    // Read with no wait, so append must have fed the recogniser by the time it returns.
    EXPECT_EQ(m_recognizer->state->fed, expected);

    const auto segments = m_live->finish().result();
    ASSERT_TRUE(segments.has_value());
    // A recognition that reported nothing still succeeded: an empty list, not a missing value.
    EXPECT_TRUE(segments->empty());
    EXPECT_TRUE(m_recognizer->state->finished);
}

// Whatever the reason for giving up, it is final: held audio goes, later audio is not kept, and
// neither a second begin nor finish brings anything back.
TEST_F(LiveTranscriberTest, BeginThatGivesUpDropsTheTrack)
{
    struct Case {
        const char* label;
        QLocale locale;
        bool refuseStart;
    };
    for (const Case& c : {Case{"unsupported language", QLocale(QLocale::Japanese), false},
                          Case{"models not installed", QLocale(QLocale::Spanish), false},
                          Case{"recogniser does not start", english, true}}) {
        auto recognizer = std::make_shared<FakeRecognizer>();
        recognizer->refuseStart = c.refuseStart;
        auto live = LiveTranscriber::make(recognizer);
        live->append(buffer(16000, 0.5f));
        EXPECT_FALSE(live->begin(c.locale).result()) << c.label;
        EXPECT_TRUE(live->pendingSamples(30).empty()) << c.label;
        live->append(buffer(16000, 0.5f));
        EXPECT_TRUE(live->pendingSamples(30).empty()) << c.label;
        // English would have begun on a fresh transcriber in the first two cases, so false here
        // comes from the earlier failure and not from the locale.
        EXPECT_FALSE(live->begin(english).result()) << c.label;
        EXPECT_FALSE(live->finish().result().has_value()) << c.label;
        EXPECT_TRUE(recognizer->state->fed.empty()) << c.label;
    }
}

TEST_F(LiveTranscriberTest, TenMinutesWithoutBeginGivesUpSilently)
{
    LogCapture log;
    for (int i = 0; i < 600; ++i)
        m_live->append(buffer(16000, 0.1f));
    // Exactly 600 s is still kept whole. Asking for 1000 s, more than is held, returns all
    // 9,600,000 samples.
    EXPECT_EQ(m_live->pendingSamples(1000).size(), size_t(600 * 16000));
    // One tenth of a second past the limit drops the whole track, not just its oldest part.
    m_live->append(buffer(1600, 0.1f)); // 600.1 s
    EXPECT_TRUE(m_live->pendingSamples(1000).empty());
    EXPECT_FALSE(m_live->begin(english).result());
    // begin must fail without going to the recogniser at all.
    EXPECT_EQ(m_recognizer->state->starts, 0);
    EXPECT_FALSE(m_live->finish().result().has_value());
    EXPECT_TRUE(log.taken().isEmpty()) << log.taken().join(u'\n').toStdString();
}

TEST_F(LiveTranscriberTest, FinishBeforeBeginAndBeginEndingAfterFinish)
{
    // finish closes the transcriber even when nothing was begun, so the begin after it fails.
    EXPECT_FALSE(m_live->finish().result().has_value());
    EXPECT_FALSE(m_live->begin(english).result());

    // A begin still starting its recogniser when the recording stops.
    std::promise<void> release;
    auto recognizer = std::make_shared<FakeRecognizer>();
    // Holds start() until the test calls set_value on `release`.
    recognizer->gate = release.get_future().share();
    recognizer->entered.emplace();
    auto startedLoading = recognizer->entered->get_future();
    auto live = LiveTranscriber::make(recognizer);
    live->append(buffer(16000, 0.2f));
    // begin has to return while start is still blocked; if it ran start on this thread, the gate
    // would never open.
    auto begun = live->begin(english);
    // Finish only once the recogniser is loading; earlier, begin rightly loads nothing.
    startedLoading.wait();
    // finish must answer at once and not wait for the loading recogniser, since the gate opens
    // only on the next line.
    EXPECT_FALSE(live->finish().result().has_value());
    release.set_value();
    // Waiting for this result first lets the late start settle, so the state below can be read
    // without its lock.
    EXPECT_FALSE(begun.result());
    EXPECT_EQ(recognizer->state->starts, 1);
    // The recognition that arrived too late is cancelled, and the held second is not fed to it.
    EXPECT_TRUE(recognizer->state->cancelled);
    EXPECT_TRUE(recognizer->state->fed.empty());
}

TEST_F(LiveTranscriberTest, FinishReturnsTheSegmentsReportedInTheirOrder)
{
    std::mutex lock;
    std::vector<WhisperSegment> reported;
    m_live->setOnSegment([&](const WhisperSegment& s) {
        // The handler is called from the thread below, not from the test's own.
        std::lock_guard guard(lock);
        reported.push_back(s);
    });
    ASSERT_TRUE(m_live->begin(english).result());
    // The handler exists only after begin has succeeded, since start() is what stores it.
    std::thread recogniser([handler = m_recognizer->state->handler] {
        for (int i = 0; i < 20; ++i)
            handler(WhisperSegment{double(i), double(i) + 0.5, QStringLiteral("segmento %1").arg(i), {}});
    });
    // Joined before finish, so all 20 segments have been reported when the list is closed.
    recogniser.join();
    const auto segments = m_live->finish().result();
    ASSERT_TRUE(segments.has_value());
    ASSERT_EQ(segments->size(), 20u);
    EXPECT_EQ(*segments, reported);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ((*segments)[size_t(i)].start, double(i));
}

TEST_F(LiveTranscriberTest, UnusableAudioAbandonsWithTheLogLine)
{
    const QString line =
        QStringLiteral("Kavu: transcripción en vivo descartada (no se pudo convertir el audio); se usará el archivo");
    {
        SCOPED_TRACE("a buffer that cannot be copied");
        LogCapture log;
        auto live = LiveTranscriber::make(m_recognizer);
        live->append(buffer(1600, 0.3f));
        // Made before the limit is lowered, as making it under the limit would fail in the test
        // itself and not in append.
        const PcmBuffer big = buffer(16000, 0.3f);
        PcmBuffer::setAllocationLimit(1000);
        live->append(big);
        // The limit is static and holds for every PcmBuffer, so it is lifted before any other
        // buffer is made.
        PcmBuffer::setAllocationLimit(std::numeric_limits<std::size_t>::max());
        // The good buffer held earlier goes too: a track with a hole in it is not used.
        EXPECT_TRUE(live->pendingSamples(30).empty());
        EXPECT_FALSE(live->begin(english).result());
        EXPECT_FALSE(live->finish().result().has_value());
        // One line only, although begin and finish failed after it as well.
        EXPECT_EQ(log.taken(), QStringList{line});
    }
    {
        SCOPED_TRACE("a buffer in another format, after begin");
        LogCapture log;
        auto recognizer = std::make_shared<FakeRecognizer>();
        auto live = LiveTranscriber::make(recognizer);
        // begin needs no held audio to succeed.
        ASSERT_TRUE(live->begin(english).result());
        live->append(buffer(1600, 0.3f));
        PcmFormat stereo = PCMFileWriter::targetFormat();
        // This format differs from the writer's in its rate alone, which is enough to make the
        // buffer unusable; 4800 frames are again 0.1 s.
        stereo.sampleRate = 48000;
        auto other = PcmBuffer::make(stereo, 4800);
        other->setFrameLength(4800);
        live->append(*other);
        live->append(buffer(1600, 0.3f));
        live->append(*other);
        // Only the first buffer was fed. The one after the foreign buffer has the right format but
        // comes when the track is already given up.
        EXPECT_EQ(recognizer->state->fed.size(), 1600u);
        EXPECT_FALSE(live->finish().result().has_value());
        // The second foreign buffer adds no second line.
        EXPECT_EQ(log.taken(), QStringList{line});
    }
}

TEST_F(LiveTranscriberTest, RecognitionFailingAtTheEndGivesNoText)
{
    LogCapture log;
    // Only finish() looks at this, so begin and append go on as usual and the error shows at the
    // end: logged with its text, and no value returned.
    m_recognizer->state->failure = QStringLiteral("whisper.cpp devolvió el error -6.");
    ASSERT_TRUE(m_live->begin(english).result());
    m_live->append(buffer(16000, 0.3f));
    EXPECT_FALSE(m_live->finish().result().has_value());
    EXPECT_EQ(log.taken(),
              QStringList{QStringLiteral("Kavu: la transcripción en vivo falló: whisper.cpp devolvió el error -6.")});
}

// whisper.cpp on a generated English-only model with random weights.
class WhisperLiveTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test's body from running, so no test goes on without its
    // model file.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(modelgen::writeWhisperModel(modelPath().toStdString(), modelgen::WhisperModelSpec::tiny()));
    }

    QString modelPath() const { return m_dir.filePath(QStringLiteral("ggml-tiny-test.bin")); }

    std::shared_ptr<WhisperLiveRecognizer> recognizer(const QString& path)
    {
        auto made = std::make_shared<WhisperLiveRecognizer>(path);
        // The observer uses this fixture's members, so no recognition may outlive the test. It
        // sees the parameters before the run and on the run's own thread, so blocking in it holds
        // the run.
        made->setParamsObserver([this](whisper_full_params& p) {
            // Random weights fail every quality check; one decoder per
            // fallback keeps a window short.
            p.greedy.best_of = 1;
            // One thread: ggml's threads wait for each other by spinning, and beside
            // other tests on a busy machine that turned seconds into minutes.
            p.n_threads = 1;
            // The wait below gives the lock up while it sleeps, so runs() and hold() still work
            // during a held run.
            std::unique_lock guard(m_lock);
            // Counted before the hold, so a test can wait for a run that has begun but is not let
            // through.
            ++m_runs;
            m_wake.notify_all();
            m_language = QString::fromUtf8(p.language);
            m_tokenTimestamps = p.token_timestamps;
            m_wake.wait(guard, [this] { return !m_hold; });
        });
        return made;
    }

    // One second of a chord with a slow tremolo.
    static PcmBuffer second(int index)
    {
        PcmBuffer b = buffer(16000);
        for (int i = 0; i < 16000; ++i) {
            // The tones and the tremolo are whole numbers of hertz, so each second ends where the
            // next begins, with no jump between buffers. The tremolo factor swings between 0.2 and
            // 1.0, and the peak stays within 0.3 * 1.5 = 0.45.
            const double t = index + i / 16000.0;
            b.floatChannel(0)[i] = float(0.3 * (std::sin(2 * std::numbers::pi * 220 * t)
                                                + 0.5 * std::sin(2 * std::numbers::pi * 330 * t))
                                         * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3 * t)));
        }
        return b;
    }

    // Turning it on catches the next run, not one already past the observer. Turning it off wakes
    // the held run, without which finish() would wait for it forever.
    void hold(bool on)
    {
        {
            std::lock_guard guard(m_lock);
            m_hold = on;
        }
        m_wake.notify_all();
    }

    int runs()
    {
        std::lock_guard guard(m_lock);
        return m_runs;
    }

    QTemporaryDir m_dir;
    // Guards the hold flag, the run count and the parameters noted by the observer, which runs on
    // the recognition's thread.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_hold = false;
    int m_runs = 0;
    QString m_language;
    bool m_tokenTimestamps = false;
};

TEST_F(WhisperLiveTest, LanguagesTheModelCannotServeGiveUp)
{
    struct Case {
        const char* label;
        QString path;
        QLocale locale;
        bool begins;
    };
    for (const Case& c : {Case{"English on an English-only model", modelPath(), english, true},
                          Case{"Spanish on an English-only model", modelPath(), QLocale(QLocale::Spanish), false},
                          Case{"a language whisper lacks", modelPath(), QLocale(QLocale::Cherokee), false},
                          Case{"no model file", m_dir.filePath(QStringLiteral("missing.bin")), english, false}}) {
        auto live = LiveTranscriber::make(recognizer(c.path));
        live->append(second(0));
        // A begin that succeeds must also finish with a value, and one that fails without, so one
        // flag serves both checks.
        EXPECT_EQ(live->begin(c.locale).result(), c.begins) << c.label;
        EXPECT_EQ(live->finish().result().has_value(), c.begins) << c.label;
    }
}

// The system's locale can be C or POSIX: that names no language, and whisper
// then detects it itself; a language is passed under whisper's own code.
TEST_F(WhisperLiveTest, ALocaleNamingNoLanguageLeavesItToWhisper)
{
    // Asked directly, the recogniser answers from the locale alone: Spanish gives "es" although
    // this model knows only English. That mismatch is what the test above sees refused in begin.
    WhisperLiveRecognizer live(modelPath());
    struct Case {
        const char* label;
        QLocale locale;
        // No value means the language cannot be served and begin gives up; "auto" is a valid
        // answer that lets it go on.
        std::optional<QString> language;
    };
    for (const Case& c : {Case{"C", QLocale::c(), QStringLiteral("auto")},
                          Case{"POSIX", QLocale(QStringLiteral("POSIX")), QStringLiteral("auto")},
                          Case{"C.UTF-8", QLocale(QStringLiteral("C.UTF-8")), QStringLiteral("auto")},
                          Case{"no name", QLocale(QString()), QStringLiteral("auto")},
                          Case{"Spanish", QLocale(QStringLiteral("es_MX")), QStringLiteral("es")},
                          Case{"English", english, QStringLiteral("en")},
                          Case{"a language with no two-letter code", QLocale(QLocale::Hawaiian), QStringLiteral("haw")},
                          Case{"a language whisper lacks", QLocale(QLocale::Cherokee), std::nullopt}})
        EXPECT_EQ(live.supportedLanguage(c.locale), c.language) << c.label;

    // On a multilingual model the recognition begins and whisper is asked to detect.
    modelgen::WhisperModelSpec multilingual = modelgen::WhisperModelSpec::tiny();
    // whisper.cpp tells a multilingual model by its vocabulary, from 51865 entries up. The tiny
    // spec unchanged gives an English-only model, which could not detect a language.
    multilingual.nVocab = 51865;
    const QString path = m_dir.filePath(QStringLiteral("ggml-tiny-multilingual.bin"));
    ASSERT_TRUE(modelgen::writeWhisperModel(path.toStdString(), multilingual));
    auto transcriber = LiveTranscriber::make(recognizer(path));
    transcriber->append(second(0));
    ASSERT_TRUE(transcriber->begin(QLocale::c()).result());
    transcriber->append(second(1));
    ASSERT_TRUE(transcriber->finish().result().has_value());
    EXPECT_GE(runs(), 1);
    // Read after finish has returned its result, when no run is left to change it.
    EXPECT_EQ(m_language, QStringLiteral("auto"));
}

TEST_F(WhisperLiveTest, WindowsRunOnTheirOwnThreadWhileTheWriterGoesOn)
{
    std::vector<WhisperSegment> reported;
    auto live = LiveTranscriber::make(recognizer(modelPath()));
    live->setOnSegment([&](const WhisperSegment& s) { reported.push_back(s); }); // one recognition thread
    // The callback keeps its own shared pointer to the transcriber, so the writer can hand over
    // buffers for as long as it lives.
    auto writer = PCMFileWriter::open(m_dir.filePath(QStringLiteral("mic.wav")), std::nullopt,
                                      [live](const PcmBuffer& b) { live->append(b); });
    ASSERT_TRUE(writer.has_value());
    // Three seconds are written before begin, so the first window is built from held audio and
    // later audio together.
    for (int i = 0; i < 3; ++i)
        (*writer)->append(second(i));
    (*writer)->waitUntilWritten();
    // Set before begin, so the very first run is caught however soon it comes.
    hold(true);
    ASSERT_TRUE(live->begin(english).result());
    // Twelve seconds in total by now, enough to fill a first window of 8 to 10 s.
    for (int i = 3; i < 12; ++i)
        (*writer)->append(second(i));
    {
        std::unique_lock guard(m_lock);
        m_wake.wait(guard, [this] { return m_runs == 1; });
    }
    // The first window is held inside whisper.cpp; the writer still writes.
    for (int i = 12; i < 25; ++i)
        (*writer)->append(second(i));
    (*writer)->waitUntilWritten();
    // All 400,000 frames are on record while the first window is still held, so the writer did not
    // wait for whisper.
    EXPECT_EQ((*writer)->framesWritten(), 25 * 16000);
    // 25 s have arrived, more than a second window needs, yet it must not start beside the held
    // one.
    EXPECT_EQ(runs(), 1);
    (*writer)->close();
    // Let go before finish, whose result needs the held window to end.
    hold(false);

    // Two windows take 16 to 20 of the 25 s, so 5 to 9 s remain for the third run, which finish
    // starts.
    const auto segments = live->finish().result();
    ASSERT_TRUE(segments.has_value());
    // 25 s: two windows of 8 to 10 s, then the rest at the end.
    EXPECT_EQ(runs(), 3);
    EXPECT_EQ(m_language, QStringLiteral("en"));
    EXPECT_TRUE(m_tokenTimestamps);
    EXPECT_EQ(*segments, reported);
    // Random weights give no predictable text, so only the limits are checked: times in order and
    // inside the 25 s of the whole recording, and no empty segment.
    for (const WhisperSegment& s : *segments) {
        EXPECT_GE(s.start, 0.0);
        EXPECT_LE(s.start, s.end);
        EXPECT_LE(s.end, 25.0);
        EXPECT_FALSE(s.text.isEmpty());
    }
}

} // namespace
