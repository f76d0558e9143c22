/*
 * Drives recordings through the app model from start to stop, with a fake audio server, a clock
 * set by hand, and collected telemetry and notifications. A start is a coroutine that may wait for
 * the microphone permission, and some tests use that gap to start twice or to end the call. Calls
 * reach the model through the detector, which is polled by hand; the event loop then runs to let
 * an automatic start finish. A stop is synchronous: it ends the captures, queues the meeting and
 * reports it, so the checks can follow straight after.
 */
#include "ModelTestSupport.h"

#include "audio/AudioTestSupport.h"
#include "audio/MicrophoneRecorder.h"
#include "audio/SystemAudioTap.h"
#include "platform/MicrophoneAccess.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFileInfo>
#include <QSet>

namespace kavu::test {
namespace {

// Answers after a short wait on the event loop, as a prompt would.
class LateMicrophone final : public MicrophoneAccess {
public:
    explicit LateMicrophone(bool answer) : m_answer(answer) {}
    // The timer suspends the coroutine for 20 ms, so the caller gets control back with its start
    // still open. An answer given at once would leave no gap for the tests that act during the
    // wait.
    QCoro::Task<bool> request() override
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20);
        co_await timer;
        co_return m_answer;
    }

private:
    bool m_answer;
};

class AppModelRecordingTest : public RecordingFixture {
protected:
    // The environment gets the bare pointer, so the microphone must outlive the model; the tests
    // declare it first, and it is destroyed last.
    std::unique_ptr<TestableAppModel> makeModel(MicrophoneAccess* microphone = nullptr)
    {
        auto env = environment();
        env.microphone = microphone;
        return std::make_unique<TestableAppModel>(std::move(env));
    }

    // Changes what the audio server lists, then polls until the detector has taken it in. The
    // tests count on four polls being enough for a call that appears as well as for one that ends.
    void detectCall(TestableAppModel& model, bool present)
    {
        {
            std::lock_guard lock(audio.mutex);
            audio.clients = present ? std::vector<RecordingClient>{zoomCall()} : std::vector<RecordingClient>{};
        }
        for (int i = 0; i < 4; ++i)
            model.detector().poll();
    }

    // Runs the event loop until the start has finished; nullopt means that no recording came of
    // it.
    std::optional<QString> start(AppModel& model, bool automatic = false)
    {
        return QCoro::waitFor(model.startRecording(QStringLiteral("Grabación manual"), automatic));
    }
};

TEST_F(AppModelRecordingTest, AManualRecordingWritesBothTracksAndTheStopQueuesIt)
{
    auto model = makeModel();
    const auto id = start(*model);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(model->recordingID(), id);
    EXPECT_FALSE(model->isStartingRecording());
    ASSERT_TRUE(captureOf(QStringLiteral("laptop")));
    ASSERT_TRUE(captureOf(QStringLiteral("speakers.monitor")));
    FakeAudioServer::feed(*captureOf(QStringLiteral("laptop")), sine(16000, 1, 1600, 440, 0.5f));
    FakeAudioServer::feed(*captureOf(QStringLiteral("speakers.monitor")), sine(16000, 1, 1600, 440, 0.5f));

    // 61 seconds give 61 / 60 = 1 whole minute in the telemetry below.
    clock.advance(61);
    model->stopRecording();
    EXPECT_FALSE(model->recordingID().has_value());
    EXPECT_EQ(audio.runningCaptures(), 0);
    const QString folder = model->store().meetingsFolder() + u'/' + *id;
    // A plain WAV header takes 44 bytes, so a larger file holds samples.
    EXPECT_GT(QFileInfo(folder + QStringLiteral("/mic.wav")).size(), 44);
    EXPECT_GT(QFileInfo(folder + QStringLiteral("/system.wav")).size(), 44);
    const auto meeting = model->store().meeting(*id);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->status, MeetingStatus::transcribing);
    EXPECT_EQ(meeting->endedAt, clock.now());
    // Read before the event loop runs again, since processing could then take the meeting out of
    // the queue.
    ASSERT_EQ(model->processingQueue().size(), 1u);
    EXPECT_EQ(model->processingQueue().front(), (AppModel::QueuedMeeting{*id, false}));
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(telemetry.events[0].name, QStringLiteral("meeting_recorded"));
    const std::map<QString, QString> props{{QStringLiteral("minutes"), QStringLiteral("1")},
                                           {QStringLiteral("automatic"), QStringLiteral("false")},
                                           {QStringLiteral("app"), QStringLiteral("Grabación manual")}};
    EXPECT_EQ(telemetry.events[0].properties, props);
    EXPECT_EQ(model->systemAudioHeard(), std::optional<bool>(true));
    EXPECT_FALSE(model->lastError().has_value());

    // A second stop does nothing.
    model->stopRecording();
    EXPECT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(model->processingQueue().size(), 1u);
}

TEST_F(AppModelRecordingTest, FiftyNineSecondsReportZeroMinutes)
{
    auto model = makeModel();
    ASSERT_TRUE(start(*model));
    // 59 / 60 is cut down to 0, not rounded up to 1.
    clock.advance(59);
    model->stopRecording();
    ASSERT_EQ(telemetry.events.size(), 1u);
    EXPECT_EQ(telemetry.events[0].properties.at(QStringLiteral("minutes")), QStringLiteral("0"));
}

TEST_F(AppModelRecordingTest, StartFailuresOnATable)
{
    struct Row {
        const char* name;
        int failCaptures;     // the tap asks first, then the microphone
        bool micAllowed;
        bool noMicSource;
        bool recording;
        const char* errorStart;
        std::vector<const char*> inOrder;
    };
    // One failed capture hits the tap, as it asks first, so failCaptures can't make the microphone
    // fail alone. For that the row takes the default source away, and "both fail" combines the
    // two. A refused permission is a third way, and the one with a fixed reason in the message.
    const std::vector<Row> table = {
        {"system audio fails", 1, true, false, true, "Grabando solo en parte. Falló audio del sistema: ", {}},
        {"microphone refused", 0, false, false, true, "Grabando solo en parte. Falló micrófono: sin permiso", {}},
        {"microphone fails", 0, true, true, true, "Grabando solo en parte. Falló micrófono: ", {}},
        {"both fail", 1, true, true, false, "No se pudo iniciar la grabación (audio del sistema: ",
         {"audio del sistema: ", "; micrófono: "}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        audio.failCaptures = row.failCaptures;
        audio.defaultSource = row.noMicSource ? QString() : QStringLiteral("laptop");
        LateMicrophone microphone(row.micAllowed);
        auto model = makeModel(&microphone);
        // The rows share a data folder, so recordings of earlier rows may still be listed: what
        // counts is the difference, one more meeting or none.
        const size_t before = model->store().meetings().size();
        const auto id = start(*model);
        EXPECT_EQ(id.has_value(), row.recording);
        EXPECT_EQ(model->recordingID().has_value(), row.recording);
        // An error is set even where the recording goes on, as it tells which track is lacking.
        ASSERT_TRUE(model->lastError().has_value());
        EXPECT_TRUE(model->lastError()->startsWith(QString::fromUtf8(row.errorStart))) << model->lastError()->toStdString();
        qsizetype at = 0;
        for (const char* piece : row.inOrder) {
            at = model->lastError()->indexOf(QString::fromUtf8(piece), at);
            EXPECT_GE(at, 0) << piece;
        }
        if (row.recording) {
            EXPECT_EQ(model->store().meetings().size(), before + 1);
            model->stopRecording();
        } else {
            EXPECT_EQ(model->store().meetings().size(), before); // moved to the Trash
            EXPECT_TRUE(model->lastError()->endsWith(u")."));
        }
        EXPECT_FALSE(model->isStartingRecording());
        audio.failCaptures = 0;
    }
}

TEST_F(AppModelRecordingTest, TwoQuickStartsGiveOneRecording)
{
    LateMicrophone microphone(true);
    auto model = makeModel(&microphone);
    // A QCoro task starts running when it is called, so the first start is already at the
    // permission wait here without being awaited.
    auto first = model->startRecording(QStringLiteral("Grabación manual"), false);
    EXPECT_TRUE(model->isStartingRecording());
    const auto second = QCoro::waitFor(model->startRecording(QStringLiteral("Grabación manual"), false));
    EXPECT_FALSE(second.has_value());
    const auto id = QCoro::waitFor(std::move(first));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(model->store().meetings().size(), 1u);
    // One for the microphone and one for the system audio; a second recording would make it four.
    EXPECT_EQ(audio.runningCaptures(), 2);
    model->stopRecording();
}

TEST_F(AppModelRecordingTest, CallsStartAndStopOnlyAutomaticRecordings)
{
    settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
    settings->setBool(QStringLiteral("autoRecord"), true);
    auto model = makeModel();

    // A manual recording: a call starts nothing, its end stops nothing.
    ASSERT_TRUE(start(*model));
    const QString manual = *model->recordingID();
    detectCall(*model, true);
    // Gives a start that the call might have set off the chance to run; without this the check
    // below would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->recordingID(), manual);
    detectCall(*model, false);
    EXPECT_EQ(model->recordingID(), manual);
    model->stopRecording();

    // A call with nothing running starts an automatic recording; its end
    // stops it.
    detectCall(*model, true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(model->recordingID().has_value());
    EXPECT_TRUE(model->startedAutomatically());
    const QString automatic = *model->recordingID();
    EXPECT_EQ(model->store().meeting(automatic)->appName, QStringLiteral("Zoom"));
    ASSERT_FALSE(notifications.added.empty());
    EXPECT_EQ(notifications.added.back().identifier, QStringLiteral("recording-started"));
    EXPECT_EQ(notifications.added.back().title, QStringLiteral("Kavu está grabando · Zoom"));
    // The stop happens within the polls, so no events need processing before the checks.
    detectCall(*model, false);
    EXPECT_FALSE(model->recordingID().has_value());
    EXPECT_EQ(model->store().meeting(automatic)->status, MeetingStatus::transcribing);
    EXPECT_EQ(telemetry.events.back().properties.at(QStringLiteral("automatic")), QStringLiteral("true"));
    EXPECT_EQ(telemetry.events.back().properties.at(QStringLiteral("app")), QStringLiteral("Zoom"));
}

// The start notification tells where the recording stops: the tray item while
// a host shows it, else the library window's button, as the host comes and goes.
TEST_F(AppModelRecordingTest, TheStartNotificationPointsToWhereTheRecordingStops)
{
    settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
    settings->setBool(QStringLiteral("autoRecord"), true);
    const QString fromTray = QStringLiteral("Avisa a los participantes. Para detener la grabación, usa el icono de Kavu "
                                            "en la bandeja del sistema.");
    const QString fromWindow = QStringLiteral("Avisa a los participantes. Para detener la grabación, usa «Detener y "
                                              "resumir» en la ventana de Kavu.");
    // Captured by reference and declared before the model, so it can change while the model lives
    // and is still there when the model goes.
    bool host = true;
    auto env = environment();
    env.trayHost = [&host] { return host; };
    auto model = std::make_unique<TestableAppModel>(std::move(env));
    // A model that asked for the host only once would fail the second row; one that stuck to the
    // window after the host had gone would fail the third.
    const struct {
        bool host;
        QString body;
    } cases[] = {{true, fromTray}, {false, fromWindow}, {true, fromTray}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host ? "with a tray host" : "without a tray host");
        host = c.host;
        notifications.added.clear();
        detectCall(*model, true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(model->recordingID().has_value());
        ASSERT_EQ(notifications.added.size(), 1u);
        EXPECT_EQ(notifications.added.back().identifier, QStringLiteral("recording-started"));
        EXPECT_EQ(notifications.added.back().body.toStdString(), c.body.toStdString());
        detectCall(*model, false);
        ASSERT_FALSE(model->recordingID().has_value());
    }
}

TEST_F(AppModelRecordingTest, AutoRecordSwitchedOnDuringACallStartsARecording)
{
    settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
    settings->setBool(QStringLiteral("autoRecord"), false);
    auto model = makeModel();
    detectCall(*model, true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->recordingID().has_value());
    // The call is already known and no poll follows, so switching the setting has to look at the
    // present call itself.
    model->setAutoRecord(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->recordingID().has_value());
    model->stopRecording();
}

TEST_F(AppModelRecordingTest, AnAutomaticStartWhoseCallEndedStopsAtOnce)
{
    settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
    settings->setBool(QStringLiteral("autoRecord"), true);
    LateMicrophone microphone(true);
    auto model = makeModel(&microphone);
    // Every meeting the queue ever held: processing may take it, and even
    // finish with it, before the test looks.
    QSet<QString> queued;
    QObject::connect(model.get(), &AppModel::changed, model.get(), [&] {
        for (const AppModel::QueuedMeeting& entry : model->processingQueue())
            queued.insert(entry.id);
        if (model->processingID())
            queued.insert(*model->processingID());
    });
    // The automatic start is now at the permission wait, which can end only once the event loop
    // runs, so the end of the call below falls inside it.
    detectCall(*model, true);
    EXPECT_TRUE(model->isStartingRecording());
    detectCall(*model, false); // during the permission wait
    // 60 ms leave the 20 ms of the permission wait room to end.
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(60)));
    EXPECT_FALSE(model->isStartingRecording());
    EXPECT_FALSE(model->recordingID().has_value());
    // The start isn't called off: it makes its meeting, which is then stopped and queued like any
    // other recording.
    ASSERT_EQ(model->store().meetings().size(), 1u);
    const QString stopped = model->store().meetings().front().id;
    EXPECT_TRUE(queued.contains(stopped));
    // Not compared with transcribing, as processing may have moved the status on by now.
    EXPECT_NE(model->store().meeting(stopped)->status, MeetingStatus::recording);
    EXPECT_TRUE(model->store().meeting(stopped)->endedAt.has_value());
}

// Quitting while a queued meeting waits for its model download: the download
// ends after the model is gone and nothing of the model is touched then.
TEST_F(AppModelRecordingTest, ADownloadThatEndsAfterTheModelIsGoneTouchesNothing)
{
    settings->setBool(QStringLiteral("liveTranscription"), false);
    auto env = environment();
    // Shared, since the download's closure moves into the model while the test goes on reading the
    // flag.
    auto downloading = std::make_shared<bool>(false);
    env.transcriptionParts.isDownloaded = [](WhisperModel) { return false; };
    env.transcriptionParts.download = [downloading](WhisperModel, std::function<void(double)>) -> QCoro::Task<void> {
        *downloading = true;
        // The model is destroyed during this wait. The captures live in the lambda, not in the
        // coroutine, so nothing after this line may use downloading.
        co_await QCoro::sleepFor(std::chrono::milliseconds(40));
        throw TranscriptionFailure(QStringLiteral("sin red"), QStringLiteral("download(sin red)"));
    };
    auto model = std::make_unique<TestableAppModel>(std::move(env));
    ASSERT_TRUE(start(*model));
    model->stopRecording();
    // Up to 500 waits of 10 ms, so about 5 seconds, for processing to reach the download.
    for (int i = 0; i < 500 && !*downloading; ++i)
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(10)));
    ASSERT_TRUE(*downloading);
    const size_t errors = telemetry.errors.size();
    model.reset();
    // Longer than the 40 ms of the download, so its exception is thrown after the model is gone
    // but before the check.
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(120)));
    // The failed download would be reported and written to the meeting by
    // a run that went on.
    EXPECT_EQ(telemetry.errors.size(), errors);
}

TEST_F(AppModelRecordingTest, StopNoticesFromWhatTheSystemTrackHeard)
{
    struct Row {
        const char* name;
        std::optional<float> systemAmplitude; // none: no buffer at all
        std::optional<QString> error;
        std::optional<bool> heard;
    };
    // Silence and no data differ: a buffer of zeros means the track arrived without sound, giving
    // false and a notice, while no buffer says nothing either way and leaves the answer unset.
    const std::vector<Row> table = {
        {"digital silence", 0.0f,
         QStringLiteral("El audio del sistema llegó en silencio. Comprueba que el sonido de la llamada salga por la "
                        "salida de audio predeterminada."),
         false},
        {"no buffer", std::nullopt, std::nullopt, std::nullopt},
        {"sound", 0.5f, std::nullopt, true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // The answer is kept in the settings across models. Without the removal, the false from
        // the first row would still stand in the second, which expects none.
        settings->remove(QStringLiteral("systemAudioHeard"));
        auto model = makeModel();
        ASSERT_TRUE(start(*model));
        if (row.systemAmplitude)
            FakeAudioServer::feed(*captureOf(QStringLiteral("speakers.monitor")),
                                  sine(16000, 1, 1600, 440, *row.systemAmplitude));
        model->stopRecording();
        EXPECT_EQ(model->lastError(), row.error);
        EXPECT_EQ(model->systemAudioHeard(), row.heard);
        EXPECT_EQ(settings->boolValue(QStringLiteral("systemAudioHeard")), row.heard);
    }
}

} // namespace
} // namespace kavu::test
