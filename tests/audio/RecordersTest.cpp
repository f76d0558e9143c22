/*
 * Runs the microphone recorder and the system-audio tap against an in-memory sound server, and at
 * the end against a real private one. A fake-server test sets the default device and the source
 * list, starts a recorder, feeds or loses the latest capture, and then checks the recorder's state
 * and often the WAV file it wrote. Work that the microphone recorder leaves to the Qt event loop
 * has to be let through with settle() or waitUntil() before its result is checked. Where the
 * length of a track is checked, the test moves the uptime by hand before feeding a buffer, because
 * the silence to insert is worked out from it.
 */
#include "AudioTestSupport.h"
#include "PrivateSoundServer.h"
#include "platform/FakeAudioServer.h"
#include "platform/PulseAudioServer.h"
#include "audio/MicrophoneRecorder.h"
#include "audio/SystemAudioTap.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <QTest>
#include <QTemporaryDir>

#include <atomic>

using namespace kavu;
using namespace kavu::test;

namespace {

// The defaults describe a 48 kHz stereo input that is no monitor, so a test spells out only what
// matters to it.
AudioSourceInfo source(const QString& name, int rate = 48000, int channels = 2, bool monitor = false)
{
    return {name, rate, channels, monitor};
}

// Uptime and wall clock under the test's control, for the writer's gaps.
struct TestClocks {
    // Shared, because the function handed out by clocks() keeps its own reference: a later store()
    // is seen by a recorder that already has its clocks. The tests count only differences from the
    // starting 500 s.
    std::shared_ptr<std::atomic<double>> uptime = std::make_shared<std::atomic<double>>(500.0);
    FixedClock wall{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::UTC)};
    // The result points at `wall` inside this object, so the TestClocks must outlive the recorder
    // that gets it. Declaring it before the recorder is enough, since locals are destroyed in
    // reverse order.
    WriterClocks clocks()
    {
        WriterClocks c;
        c.uptime = [u = uptime] { return u->load(); };
        c.wall = &wall;
        return c;
    }
};

// Delivers what is already queued on this thread, then whatever that work posted in turn. It does
// not wait for a timer that is not yet due.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Runs the event loop until `done` holds or ten seconds pass, so a timer due
// in a second may fire late on a loaded machine without failing the test.
void waitUntil(const std::function<bool()>& done)
{
    // The condition is tested before each 20 ms slice, so one that already holds costs no wait.
    // Running out of time is not reported here; the caller's own expectations have to show it.
    for (int waited = 0; waited < 10000 && !done(); waited += 20)
        QTest::qWait(20);
    settle();
}

} // namespace

// device() names a requested source only while that source is really in use. Asking for
// "unplugged" therefore opens "laptop" and leaves device() empty, just as asking for nothing does.
TEST(MicrophoneRecorder, ChoosesTheRequestedSourceElseTheDefault)
{
    struct Case { const char* name; std::optional<QString> requested; QString used; std::optional<QString> deviceAfter; };
    const std::vector<Case> cases = {
        {"the call's own source", QStringLiteral("headset"), QStringLiteral("headset"), QStringLiteral("headset")},
        {"no source asked for", std::nullopt, QStringLiteral("laptop"), std::nullopt},
        {"a source that is gone", QStringLiteral("unplugged"), QStringLiteral("laptop"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        FakeAudioServer server;
        server.defaultSource = QStringLiteral("laptop");
        server.sources = {source(QStringLiteral("laptop"), 44100, 1), source(QStringLiteral("headset"), 16000, 1)};
        MicrophoneRecorder recorder(server);
        ASSERT_TRUE(recorder.start(dir.filePath(QStringLiteral("mic.wav")), QDateTime::currentDateTimeUtc(), c.requested));
        ASSERT_TRUE(server.lastCapture());
        EXPECT_EQ(server.lastCapture()->source, c.used);
        EXPECT_EQ(recorder.device(), c.deviceAfter);
        recorder.stop();
        // Stopping has to end the capture on the server as well as close the track.
        EXPECT_EQ(server.runningCaptures(), 0);
    }
}

// An empty default, a default that is a monitor and a source with rate 0 all end in the same error
// and message. A track that cannot be created is a different error, checked last.
TEST(MicrophoneRecorder, NoUsableInputFailsTheStartAndLeavesAClosedTrack)
{
    struct Case { const char* name; QString defaultSource; std::vector<AudioSourceInfo> sources; };
    const std::vector<Case> cases = {
        {"no default input", QString(), {}},
        {"only an output's monitor", QStringLiteral("speakers.monitor"), {source(QStringLiteral("speakers.monitor"), 48000, 2, true)}},
        {"a source without a rate", QStringLiteral("odd"), {source(QStringLiteral("odd"), 0, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        FakeAudioServer server;
        server.defaultSource = c.defaultSource;
        server.sources = c.sources;
        MicrophoneRecorder recorder(server);
        const QString path = dir.filePath(QStringLiteral("mic.wav"));
        auto started = recorder.start(path, QDateTime::currentDateTimeUtc(), std::nullopt);
        ASSERT_FALSE(started);
        ASSERT_TRUE(std::holds_alternative<MicrophoneError>(started.error()));
        EXPECT_EQ(describe(started.error()), QStringLiteral("No hay ningún micrófono disponible."));
        EXPECT_EQ(server.runningCaptures(), 0);
        // A failed start must also give up its event subscription, or later server events would
        // still reach a recorder that is not running.
        EXPECT_TRUE(server.subscribers.empty());
        auto wav = readWav(path);
        ASSERT_TRUE(wav);
        // 44 bytes is a bare WAV header: 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for the
        // head of the data chunk. The track exists but holds no samples.
        EXPECT_EQ(wav->fileSize, 44);
        recorder.stop();
    }

    QTemporaryDir dir;
    FakeAudioServer server;
    MicrophoneRecorder recorder(server);
    // The folder "gone" does not exist in the fresh temporary directory, so creating the track
    // fails. The caller can tell this from a missing input by the type held in the error.
    auto noFolder = recorder.start(dir.filePath(QStringLiteral("gone/mic.wav")), QDateTime::currentDateTimeUtc(), std::nullopt);
    ASSERT_FALSE(noFolder);
    EXPECT_TRUE(std::holds_alternative<FileError>(noFolder.error()));
}

// One track spans two captures: 2000 samples from the headset, a hole of 2 s, and 2000 samples
// from the laptop.
TEST(MicrophoneRecorder, ALostSourceRestartsOnTheDefaultAndTheHoleBecomesSilence)
{
    QTemporaryDir dir;
    TestClocks time;
    FakeAudioServer server;
    server.defaultSource = QStringLiteral("laptop");
    server.sources = {source(QStringLiteral("laptop"), 16000, 1), source(QStringLiteral("headset"), 16000, 1)};
    MicrophoneRecorder recorder(server, time.clocks());
    const QString path = dir.filePath(QStringLiteral("mic.wav"));
    ASSERT_TRUE(recorder.start(path, time.wall.now(), QStringLiteral("headset")));
    auto headset = server.lastCapture();

    // 2000 frames at 16 kHz last 0.125 s. The clock is set to the moment the buffer ends, so its
    // start falls on 500 and no silence goes before it.
    time.uptime->store(500.125);
    FakeAudioServer::feed(*headset, sine(16000, 1, 2000, 440, 0.5f));
    // The headset is unplugged; capture resumes 2 s later on the default.
    server.sources.erase(server.sources.begin() + 1);
    // The headset is already off the list when the loss is announced, so the restart finds a
    // server that has only the laptop.
    server.lose(*headset);
    settle();
    auto laptop = server.lastCapture();
    // Without a restart lastCapture() would still be the headset's, and the buffer fed below would
    // prove nothing.
    ASSERT_NE(laptop, headset);
    EXPECT_EQ(laptop->source, QStringLiteral("laptop"));
    EXPECT_FALSE(recorder.device());
    // The hole runs to the start of the next buffer, not to its arrival. Of the 2.125 s that
    // passed, 0.125 s is the buffer itself, which leaves 2.0 * 16000 = 32000 samples of silence.
    time.uptime->store(500.125 + 2.0 + 0.125);
    FakeAudioServer::feed(*laptop, sine(16000, 1, 2000, 440, 0.5f));
    recorder.stop();

    EXPECT_FALSE(recorder.writeFailed());
    EXPECT_FALSE(recorder.restartFailed());
    auto wav = readWav(path);
    ASSERT_TRUE(wav);
    // This has to be fatal: the loop below reads up to index 33999 and would run past the end of a
    // shorter track.
    ASSERT_EQ(wav->samples.size(), size_t(2000 + 32000 + 2000));
    for (size_t i = 2000; i < 34000; ++i)
        ASSERT_EQ(wav->samples[i], 0) << i;
    // A tone at half of full scale peaks near 16384 in 16-bit samples, so this shows that sound
    // was written around the hole.
    EXPECT_GT(wav->peak(), 10000);
}

// Both recorders begin on "laptop", one because it is the default and the other because it was
// asked for. They differ only in what a change of the default does to them.
TEST(MicrophoneRecorder, FollowsANewDefaultInputOnlyWhenNoSourceWasAsked)
{
    QTemporaryDir dir;
    FakeAudioServer server;
    server.defaultSource = QStringLiteral("laptop");
    server.sources = {source(QStringLiteral("laptop")), source(QStringLiteral("usb"))};
    MicrophoneRecorder following(server);
    ASSERT_TRUE(following.start(dir.filePath(QStringLiteral("a.wav")), QDateTime::currentDateTimeUtc(), std::nullopt));
    MicrophoneRecorder pinned(server);
    ASSERT_TRUE(pinned.start(dir.filePath(QStringLiteral("b.wav")), QDateTime::currentDateTimeUtc(), QStringLiteral("laptop")));
    EXPECT_EQ(server.runningCaptures(), 2);

    server.send(AudioServerEvent::sourcesChanged); // something unrelated
    settle();
    EXPECT_EQ(server.captures.size(), 2u);

    server.defaultSource = QStringLiteral("usb");
    server.send(AudioServerEvent::defaultsChanged);
    settle();
    EXPECT_EQ(following.currentSource(), QStringLiteral("usb"));
    EXPECT_EQ(pinned.currentSource(), QStringLiteral("laptop"));
    // Still two, because the capture on the old default is ended when the one on "usb" takes over.
    EXPECT_EQ(server.runningCaptures(), 2);

    following.stop();
    pinned.stop();
    // A change after the stop does nothing.
    server.defaultSource = QStringLiteral("laptop");
    server.send(AudioServerEvent::defaultsChanged);
    settle();
    // The list keeps ended captures too: two starts and one switch make 3. A recorder still
    // listening after its stop would make it 4.
    EXPECT_EQ(server.captures.size(), 3u);
}

// With one failure ahead the first restart fails and the retry works. With two the retry fails as
// well, and the recorder gives up and reports it.
TEST(MicrophoneRecorder, AFailedRestartIsRetriedOnceASecondLater)
{
    for (int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        QTemporaryDir dir;
        FakeAudioServer server;
        server.defaultSource = QStringLiteral("laptop");
        server.sources = {source(QStringLiteral("laptop"))};
        MicrophoneRecorder recorder(server);
        ASSERT_TRUE(recorder.start(dir.filePath(QStringLiteral("mic.wav")), QDateTime::currentDateTimeUtc(), std::nullopt));
        // Set after the start, which would otherwise use up a failure itself.
        server.failCaptures = failures;
        server.lose(*server.lastCapture());
        settle();
        // In both rounds the first restart has failed by now and the retry is still about a second
        // away.
        EXPECT_FALSE(recorder.isCapturing());
        // The retry uses up the second failure, or succeeds.
        waitUntil([&] { return server.failCaptures == 0 && (failures == 2 || recorder.isCapturing()); });
        EXPECT_EQ(recorder.isCapturing(), failures == 1);
        EXPECT_EQ(recorder.restartFailed(), failures == 2);
        recorder.stop();
    }
}

TEST(SystemAudioTap, FollowsTheDefaultOutputAndFillsTheSwitchWithSilence)
{
    QTemporaryDir dir;
    TestClocks time;
    FakeAudioServer server;
    server.defaultMonitor = QStringLiteral("speakers.monitor");
    server.sources = {source(QStringLiteral("speakers.monitor"), 16000, 2, true),
                      source(QStringLiteral("headphones.monitor"), 16000, 2, true)};
    SystemAudioTap tap(server, time.clocks());
    const QString path = dir.filePath(QStringLiteral("system.wav"));
    ASSERT_TRUE(tap.start(path, time.wall.now()));
    EXPECT_EQ(tap.currentSource(), QStringLiteral("speakers.monitor"));
    auto speakers = server.lastCapture();

    time.uptime->store(500.125);
    // The buffer gets a length but no sound. It counts as a callback and as 2000 frames, yet
    // leaves the peak to the next buffer.
    FakeAudioServer::feed(*speakers, *PcmBuffer::make({16000, 2, SampleType::float32, true}, 2000).and_then([](PcmBuffer b) {
        b.setFrameLength(2000);
        return std::optional(std::move(b));
    }));
    server.send(AudioServerEvent::sinksChanged); // the default did not change
    EXPECT_EQ(tap.currentSource(), QStringLiteral("speakers.monitor"));
    EXPECT_EQ(server.captures.size(), 1u);

    server.defaultMonitor = QStringLiteral("headphones.monitor");
    server.send(AudioServerEvent::defaultsChanged);
    // Read with no settle() in between: the tap must have switched by the time send() returns.
    EXPECT_EQ(tap.currentSource(), QStringLiteral("headphones.monitor"));
    EXPECT_FALSE(speakers->running);
    // One second without audio plus the 0.125 s of the buffer itself, which puts 16000 frames of
    // silence between the two buffers.
    time.uptime->store(500.125 + 1.0 + 0.125);
    FakeAudioServer::feed(*server.lastCapture(), sine(16000, 2, 2000, 440, 0.5f, true));
    tap.stop();
    // A second stop must leave the counters and the file as the first one did.
    tap.stop();

    EXPECT_EQ(tap.callbackCount(), 2);
    // Counts the frames the captures delivered, 2 * 2000. The silence filled in between is in the
    // file but not in this number.
    EXPECT_EQ(tap.frameCount(), 4000);
    EXPECT_NEAR(tap.peakLevel(), 0.5f, 0.01f); // the first buffer that was not silent
    EXPECT_FALSE(tap.writeFailed());
    EXPECT_FALSE(tap.rebuildFailed());
    auto wav = readWav(path);
    ASSERT_TRUE(wav);
    // One sample for each frame: the captures are stereo but the track is mono, so this is 20000
    // and not 40000.
    EXPECT_EQ(wav->samples.size(), size_t(2000 + 16000 + 2000));

    server.defaultMonitor = QStringLiteral("speakers.monitor");
    server.send(AudioServerEvent::defaultsChanged);
    EXPECT_EQ(server.captures.size(), 2u);
}

// Each case gets one step further: no monitor name, a monitor without rate and channels, then a
// usable monitor whose capture is refused. The error type is the same, so `operation` is what
// tells the steps apart.
TEST(SystemAudioTap, StartFailuresLeaveNothingRunning)
{
    struct Case { const char* name; QString monitor; std::vector<AudioSourceInfo> sources; int failCaptures; QString operation; };
    const std::vector<Case> cases = {
        {"no default output", QString(), {}, 0, QStringLiteral("Leer salida predeterminada")},
        {"a monitor without a format", QStringLiteral("m"), {source(QStringLiteral("m"), 0, 0, true)}, 0, QStringLiteral("Leer formato de la salida")},
        {"the capture does not start", QStringLiteral("m"), {source(QStringLiteral("m"), 48000, 2, true)}, 1, QStringLiteral("Iniciar captura del sistema")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        FakeAudioServer server;
        server.defaultMonitor = c.monitor;
        server.sources = c.sources;
        server.failCaptures = c.failCaptures;
        SystemAudioTap tap(server);
        auto started = tap.start(dir.filePath(QStringLiteral("system.wav")), QDateTime::currentDateTimeUtc());
        ASSERT_FALSE(started);
        ASSERT_TRUE(std::holds_alternative<AudioServerError>(started.error()));
        EXPECT_EQ(std::get<AudioServerError>(started.error()).operation, c.operation);
        EXPECT_EQ(server.runningCaptures(), 0);
        EXPECT_TRUE(server.subscribers.empty());
    }
}

TEST(SystemAudioTap, ALostOutputIsRebuiltOnceMoreASecondLater)
{
    for (int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        QTemporaryDir dir;
        FakeAudioServer server;
        server.defaultMonitor = QStringLiteral("speakers.monitor");
        server.sources = {source(QStringLiteral("speakers.monitor"), 48000, 2, true)};
        SystemAudioTap tap(server);
        ASSERT_TRUE(tap.start(dir.filePath(QStringLiteral("system.wav")), QDateTime::currentDateTimeUtc()));
        server.failCaptures = failures;
        server.lose(*server.lastCapture());
        // A count of 0 says only that the failures are used up. With a single failure the tap must
        // also have a source again, which comes with the retry.
        waitUntil([&] { return server.failCaptures == 0 && (failures == 2 || !tap.currentSource().isEmpty()); });
        EXPECT_EQ(tap.currentSource().isEmpty(), failures == 2);
        tap.stop();
        // Read after the stop, which must not clear the failure.
        EXPECT_EQ(tap.rebuildFailed(), failures == 2);
        // Zero-filled or absent audio leaves the peak at 0.
        EXPECT_EQ(tap.peakLevel(), 0.0f);
    }
}

// Under a private sound server: a tone played into the default output
// reaches system.wav, and one played into the virtual microphone reaches
// mic.wav.
TEST(Recorders, RecordWhatAPrivateSoundServerCarries)
{
    // Declared first and so destroyed last, after the recorders and the server connection below.
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready());
    QTemporaryDir dir;
    const QString toneA = dir.filePath(QStringLiteral("a.wav"));
    const QString toneB = dir.filePath(QStringLiteral("b.wav"));
    // Each tone lasts 24000 / 16000 = 1.5 s, which is where the limits of 1.3 s and 1.4 s below
    // come from.
    for (const auto& [path, frequency] : {std::pair{toneA, 440}, std::pair{toneB, 880}}) {
        auto writer = PCMFileWriter::open(path, std::nullopt);
        ASSERT_TRUE(writer);
        (*writer)->append(sine(16000, 1, 24000, frequency, 0.6f));
        (*writer)->close();
    }

    PulseAudioServer server;
    SystemAudioTap tap(server);
    MicrophoneRecorder mic(server);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    auto tapStarted = tap.start(dir.filePath(QStringLiteral("system.wav")), start);
    ASSERT_TRUE(tapStarted) << describe(tapStarted.error()).toStdString();
    auto micStarted = mic.start(dir.filePath(QStringLiteral("mic.wav")), start, std::nullopt);
    ASSERT_TRUE(micStarted) << describe(micStarted.error()).toStdString();
    // No source was asked for, so this is the private server's default input.
    EXPECT_EQ(mic.currentSource(), QStringLiteral("mic"));
    EXPECT_EQ(tap.currentSource(), QStringLiteral("speakers.monitor"));

    auto system = sound.client(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), toneA});
    auto voice = sound.client(QStringLiteral("paplay"), {QStringLiteral("--device=micfeed"), toneB});
    EXPECT_TRUE(system->waitForFinished(10000));
    EXPECT_TRUE(voice->waitForFinished(10000));
    // paplay returns once the server played the tone; the captures may still
    // be a buffer or two behind.
    waitUntil([&] { return tap.secondsWithSound() >= 1.3 && mic.secondsWithSound() >= 1.3; });
    tap.stop();
    mic.stop();

    EXPECT_GT(tap.callbackCount(), 0);
    // The peak kept is that of the first buffer with sound, which may hold
    // only the tone's onset; the files' peaks below check the level.
    EXPECT_GT(tap.peakLevel(), 0.0f);
    EXPECT_FALSE(tap.writeFailed());
    EXPECT_FALSE(mic.writeFailed());
    for (const QString& name : {QStringLiteral("system.wav"), QStringLiteral("mic.wav")}) {
        SCOPED_TRACE(name.toStdString());
        auto wav = readWav(dir.filePath(name));
        ASSERT_TRUE(wav);
        EXPECT_EQ(wav->rate, 16000u);
        EXPECT_EQ(wav->channels, 1);
        EXPECT_GT(wav->seconds(), 1.4);
        // At 0.6 of full scale the tone peaks near 19660, so the check still passes if the level
        // falls to about half on its way through the server.
        EXPECT_GT(wav->peak(), 8000); // the tone, well above silence
    }
}
