/*
 * Exercises the checks a user runs while setting up: hearing the system audio, making a short test
 * recording and downloading the transcription model. The fixture's makeModel(bool) swaps in a
 * player that feeds the fake monitor capture directly, so the real check runs without sound
 * hardware. The actions are coroutines: QCoro::waitFor runs the event loop until one ends, and
 * keeping the task unawaited lets a test act while it is still in progress. Results are read from
 * the model, the settings and the fakes for audio, shell and telemetry.
 */
#include "ModelTestSupport.h"

#include "audio/AudioTestSupport.h"
#include "models/ModelServer.h"
#include "models/WhisperModel.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFileInfo>

namespace kavu::test {
namespace {

class AppModelSetupChecksTest : public RecordingFixture {
protected:
    // A player that the monitor hears, or one that plays nothing.
    std::unique_ptr<TestableAppModel> makeModel(bool playerHeard)
    {
        auto env = environment();
        // The lambda holds this and writes to played, so the model must not outlive the fixture.
        // It returns true in both modes: the player reports success even when nothing can be
        // heard.
        env.playTestSound = [this, playerHeard](const QString& path) {
            played.push_back(path);
            // The sound file has to exist at the moment of playing; the first test checks that it
            // is gone afterwards.
            EXPECT_TRUE(QFileInfo::exists(path));
            if (playerHeard)
                FakeAudioServer::feed(*captureOf(QStringLiteral("speakers.monitor")), sine(16000, 1, 4800, 880, 0.3f));
            else
                FakeAudioServer::feed(*captureOf(QStringLiteral("speakers.monitor")), sine(16000, 1, 4800, 880, 0.0f));
            return true;
        };
        return std::make_unique<TestableAppModel>(std::move(env));
    }

    std::vector<QString> played;
};

TEST_F(AppModelSetupChecksTest, SystemAudioCheckHearsThePlayerOrNot)
{
    for (const bool heard : {true, false}) {
        SCOPED_TRACE(heard);
        // Leftover paths from the first pass would break the size check of 1 below.
        played.clear();
        auto model = makeModel(heard);
        EXPECT_EQ(QCoro::waitFor(model->verifySystemAudio()), heard);
        EXPECT_EQ(model->systemAudioVerified(), std::optional<bool>(heard));
        EXPECT_EQ(model->systemAudioHeard(), std::optional<bool>(heard));
        // A negative result is stored too: the second pass replaces the true left by the first
        // with false.
        EXPECT_EQ(settings->boolValue(QStringLiteral("systemAudioHeard")), std::optional<bool>(heard));
        ASSERT_EQ(played.size(), 1u);
        // Whether or not the sound was heard, the check removes its file and its temporary folder
        // and stops its capture.
        EXPECT_FALSE(QFileInfo::exists(played[0]));
        EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("kavu-audio-check-*")}).isEmpty());
        EXPECT_EQ(audio.runningCaptures(), 0);
    }
}

TEST_F(AppModelSetupChecksTest, SystemAudioCheckDuringARecordingOrAnotherCheck)
{
    auto model = makeModel(true);
    ASSERT_TRUE(QCoro::waitFor(model->startRecording(QStringLiteral("Grabación manual"), false)));
    const size_t captures = audio.captures.size();
    EXPECT_TRUE(QCoro::waitFor(model->verifySystemAudio())); // at once, nothing captured
    EXPECT_EQ(audio.captures.size(), captures);
    // The check answered true because a recording was running, but it measured nothing, so no
    // result is recorded.
    EXPECT_FALSE(model->systemAudioVerified().has_value());
    model->stopRecording();

    // A QCoro task starts running when it is called, so this check is already under way when the
    // next line asks for another. The second returns false without playing anything, and the first
    // still finishes with its own result.
    auto first = model->verifySystemAudio();
    EXPECT_FALSE(QCoro::waitFor(model->verifySystemAudio())); // overlapping
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(AppModelSetupChecksTest, TestRecordingStopsByItselfOnlyWhenStillRunning)
{
    auto model = makeModel(true);
    // Returns after the recording has stopped by itself, so the lines below see the finished
    // state: the meeting shown, no recording running and no end time left.
    QCoro::waitFor(model->startTestRecording(0.2));
    ASSERT_EQ(shell.shown.size(), 1u);
    const QString id = shell.shown[0].meetingID.value_or(QString());
    EXPECT_FALSE(shell.shown[0].seriesKey.has_value());
    EXPECT_FALSE(shell.shown[0].openTask);
    EXPECT_FALSE(model->recordingID().has_value());
    EXPECT_FALSE(model->testRecordingEndsAt().has_value());
    EXPECT_EQ(model->store().meeting(id)->appName, QStringLiteral("Grabación de prueba"));
    EXPECT_EQ(model->store().meeting(id)->status, MeetingStatus::transcribing);
    EXPECT_EQ(telemetry.events.size(), 1u);

    // The user stops it first: no second stop, and the end is cleared later.
    auto second = model->startTestRecording(0.3);
    EXPECT_TRUE(model->testRecordingEndsAt().has_value());
    // Stops before the 0.3 has run out, then starts a different recording. When the wait in second
    // ends it finds a recording running that is not its own, and must leave it alone.
    model->stopRecording();
    ASSERT_TRUE(QCoro::waitFor(model->startRecording(QStringLiteral("Grabación manual"), false)));
    QCoro::waitFor(std::move(second));
    EXPECT_TRUE(model->recordingID().has_value()); // the user's new recording runs on
    EXPECT_FALSE(model->testRecordingEndsAt().has_value());
    EXPECT_EQ(telemetry.events.size(), 2u);
    model->stopRecording();
}

TEST_F(AppModelSetupChecksTest, ModelPreparationMakesOneDownloadAndKeepsItsFailure)
{
    ModelServer server; // answers nothing it was not told: the download fails
    // Set on the class rather than on a model, and needed before the first
    // prepareTranscriptionModel() so that the request goes to the local server.
    WhisperModel::setRepository({server.host(), QStringLiteral("owner")});
    auto model = makeModel(true);
    model->setModelName(QStringLiteral("base"));
    model->prepareTranscriptionModel();
    // A call during a running preparation is ignored; the request count of 1 below covers both
    // calls.
    model->prepareTranscriptionModel();
    EXPECT_TRUE(model->isPreparingModel());
    QDeadlineTimer deadline(10000);
    // The download advances through the event loop, so the wait has to process events; the
    // deadline of 10 seconds keeps a stuck one from hanging the test.
    while (model->isPreparingModel() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(50))); // late progress, if any
    EXPECT_FALSE(model->isPreparingModel());
    EXPECT_EQ(server.totalRequests(), 1);
    ASSERT_TRUE(model->modelPreparationError().has_value());
    EXPECT_FALSE(model->downloadProgress().has_value());

    // Present: nothing at all changes, the old failure text stays.
    const WhisperModel base(WhisperModel::base);
    // Both the model and the VAD file must be in place. Their content is just the word "present",
    // which is enough here because the preparation asks for no download once the files exist.
    for (const QString& path : {base.fileURL(), WhisperModel::vadFileURL()}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("present");
    }
    const auto error = model->modelPreparationError();
    model->prepareTranscriptionModel();
    EXPECT_FALSE(model->isPreparingModel());
    EXPECT_EQ(model->modelPreparationError(), error);
    EXPECT_EQ(server.totalRequests(), 1);
}

} // namespace
} // namespace kavu::test
