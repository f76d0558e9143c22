#include "ModelTestSupport.h"
#include "NotificationServer.h"

#include "audio/AudioTestSupport.h"
#include "audio/MicrophoneRecorder.h"
#include "audio/PrivateSoundServer.h"
#include "platform/DBusNotifications.h"
#include "platform/PulseAudioServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kavu::test {
namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// A player whose stream the server copies into the default output and the
// microphone's feed alike: two players would start apart by however long the
// busy machine takes to wake each.
std::unique_ptr<QProcess> playerIntoBoth(const PrivateSoundServer& sound)
{
    if (!sound.pactl({QStringLiteral("load-module"), QStringLiteral("module-combine-sink"), QStringLiteral("sink_name=both"),
                      QStringLiteral("slaves=speakers,micfeed")}))
        return nullptr;
    return sound.player(QStringLiteral("both"));
}

// Half a second of a 440 Hz tone into the player; true once it has played it out.
bool playTone(QProcess& player)
{
    const PcmBuffer tone = sine(16000, 1, 8000, 440, 0.6f);
    player.write(reinterpret_cast<const char*>(tone.floatChannel(0)), qint64(tone.frameLength() * sizeof(float)));
    player.closeWriteChannel();
    return player.waitForFinished(60000) && player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
}

// Where a track first carries the tone, in seconds; none when it never does.
std::optional<double> onset(const WavFile& wav)
{
    for (size_t i = 0; i < wav.samples.size(); ++i)
        if (std::abs(int(wav.samples[i])) > 4000)
            return double(i) / wav.rate;
    return std::nullopt;
}

// The model on a private sound server and a private session bus: parecord
// recording the microphone stands for the call application.
class AppModelSoundServerTest : public ModelFixture {
protected:
    AppModel::Environment environment()
    {
        auto env = ModelFixture::environment();
        // The queued meeting fails its transcription at once: no model here.
        env.transcriptionParts.isDownloaded = [](WhisperModel) { return true; };
        env.transcriptionParts.load = [](WhisperModel) -> QCoro::Task<std::shared_ptr<ChannelTranscriber>> {
            throw TranscriptionFailure(QStringLiteral("sin modelo"), QStringLiteral("noModel"));
            co_return nullptr;
        };
        return env;
    }
};

TEST_F(AppModelSoundServerTest, ACallOnTheMicrophoneIsRecordedAutomaticallyUntilItEnds)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready());
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    NotificationServer server;
    QDBusConnection serving = bus.connect(QStringLiteral("notification-server"));
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QDBusConnection client = bus.connect(QStringLiteral("notification-client"));
    ASSERT_TRUE(client.isConnected());

    settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
    settings->setBool(QStringLiteral("autoRecord"), true);
    settings->setBool(QStringLiteral("liveTranscription"), false);
    PulseAudioServer pulse;
    DBusNotifications notificationLayer(client, Clock::system());
    const std::vector<KnownApp> callApps = {{QStringLiteral("pacat"), QStringLiteral("Grabadora")}};
    auto env = environment();
    env.clock = &Clock::system();
    env.audio = &pulse;
    env.notifications = &notificationLayer;
    env.callApps = callApps;
    auto model = std::make_unique<TestableAppModel>(std::move(env));
    // The test polls by hand: its own count of confirmations.
    for (QTimer* timer : model->detector().findChildren<QTimer*>())
        timer->stop();

    auto call = sound.client(QStringLiteral("parecord"), {QStringLiteral("--device=mic"), QStringLiteral("/dev/null")});
    ASSERT_TRUE(waitUntil([&] { return MeetingDetector::appUsingMicrophone(pulse, callApps).has_value(); }));
    model->detector().poll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->recordingID().has_value()); // one reading is not yet a call
    model->detector().poll();
    ASSERT_TRUE(waitUntil([&] { return model->recordingID().has_value(); }));
    const QString id = *model->recordingID();
    EXPECT_TRUE(model->startedAutomatically());
    ASSERT_TRUE(model->micRecorder());
    ASSERT_TRUE(model->systemTap());
    EXPECT_EQ(model->micRecorder()->currentSource(), QStringLiteral("mic")); // the call's own source

    // The start notification, with its texts, on the test's server.
    ASSERT_TRUE(waitUntil([&] { return !server.notified.empty(); }));
    EXPECT_EQ(server.notified[0].summary, QStringLiteral("Kavu está grabando · Grabadora"));
    EXPECT_EQ(server.notified[0].body, QStringLiteral("Avisa a los participantes. Para detener la grabación, usa el "
                                                      "icono de Kavu en la bandeja del sistema."));

    // One tone into the default output and the microphone at once, more than
    // a second into the recording: one stream that the server copies into both.
    auto both = playerIntoBoth(sound);
    ASSERT_TRUE(both);
    QThread::msleep(1500);
    EXPECT_TRUE(playTone(*both));
    QThread::msleep(300);

    // The call ends: three readings without it keep recording, the fourth stops.
    call->kill();
    call->waitForFinished();
    ASSERT_TRUE(waitUntil([&] { return !MeetingDetector::appUsingMicrophone(pulse, callApps).has_value(); }));
    for (int i = 0; i < 3; ++i) {
        model->detector().poll();
        EXPECT_EQ(model->recordingID(), std::optional<QString>(id));
    }
    model->detector().poll();
    EXPECT_FALSE(model->recordingID().has_value());

    const auto meeting = model->store().meeting(id);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->status, MeetingStatus::transcribing);
    EXPECT_EQ(meeting->appName, QStringLiteral("Grabadora"));
    const auto recorded = std::ranges::find(telemetry.events, QStringLiteral("meeting_recorded"),
                                            &RecordingTelemetry::Event::name);
    ASSERT_NE(recorded, telemetry.events.end());
    const std::map<QString, QString> properties{{QStringLiteral("minutes"), QStringLiteral("0")},
                                                {QStringLiteral("automatic"), QStringLiteral("true")},
                                                {QStringLiteral("app"), QStringLiteral("Grabadora")}};
    EXPECT_EQ(recorded->properties, properties);
    EXPECT_EQ(model->systemAudioHeard(), std::optional<bool>(true));

    // Both tracks on one time axis: the tone begins at the same second in each.
    const QString folder = model->store().meetingsFolder() + u'/' + id;
    const auto micTrack = readWav(folder + QStringLiteral("/mic.wav"));
    const auto systemTrack = readWav(folder + QStringLiteral("/system.wav"));
    ASSERT_TRUE(micTrack && systemTrack);
    const auto micOnset = onset(*micTrack);
    const auto systemOnset = onset(*systemTrack);
    ASSERT_TRUE(micOnset && systemOnset);
    EXPECT_GT(*micOnset, 1.0);
    EXPECT_GT(*systemOnset, 1.0);
    // The microphone's sound takes one more hop (the remapped monitor of the
    // feed sink).
    EXPECT_NEAR(*micOnset, *systemOnset, 0.3);
    EXPECT_NEAR(micTrack->seconds(), systemTrack->seconds(), 0.3);
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-client"));
}

// A call's first words: a tone that begins as the recording starts is in
// both tracks from its own start, not from whenever the server first
// delivers.
TEST_F(AppModelSoundServerTest, AToneAsTheRecordingStartsIsInBothTracksFromItsStart)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready());
    settings->setBool(QStringLiteral("liveTranscription"), false);
    PulseAudioServer pulse;
    auto env = environment();
    env.clock = &Clock::system();
    env.audio = &pulse;
    auto model = std::make_unique<TestableAppModel>(std::move(env));

    auto both = playerIntoBoth(sound);
    ASSERT_TRUE(both);

    const auto id = QCoro::waitFor(model->startRecording(QStringLiteral("Grabación manual"), false));
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(model->micRecorder() && model->systemTap());
    const QDateTime startedAt = *model->recordingStartedAt();
    const double playedAt = double(startedAt.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    EXPECT_TRUE(playTone(*both));
    QThread::msleep(400);
    model->stopRecording();

    const QString folder = model->store().meetingsFolder() + u'/' + *id;
    for (const QString& track : {QStringLiteral("system.wav"), QStringLiteral("mic.wav")}) {
        SCOPED_TRACE(track.toStdString());
        const auto wav = readWav(folder + u'/' + track);
        ASSERT_TRUE(wav);
        const auto heard = onset(*wav);
        ASSERT_TRUE(heard) << "the tone is missing";
        // Not before it was played (less the few blocks by which a track's
        // first sample, the server's first delivery, follows the stamped
        // start on a busy machine), and no later than a player's wake-up and
        // one block of the server (a server that loses the first block puts
        // it 1 to 2 s late).
        EXPECT_GE(*heard, playedAt - 0.25);
        EXPECT_LE(*heard, playedAt + 0.6) << "played " << playedAt << " s into the recording";
    }
}

} // namespace
} // namespace kavu::test
