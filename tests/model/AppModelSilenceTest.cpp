/*
 * Drives an AppModel through a recording with fake audio, a fixture clock and in-memory telemetry
 * and notification sinks, and checks how it warns about silence and how it ends a recording on
 * stop, sleep or quit. checkSilence is handed the moment it should judge, so three minutes pass
 * without waiting. A silence test starts the recording first, which also fixes the moment its
 * offsets count from, then feeds sound, then checks.
 */
#include "ModelTestSupport.h"
#include "foundation/AppLanguage.h"

#include "audio/AudioTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

namespace kavu::test {
namespace {

// Compared whole with lastError, so a change to the model's wording has to be made here too.
const QString kSilence = QStringLiteral(
    "Kavu no está escuchando nada en esta grabación. Revisa el micrófono y que el audio de la reunión suene en este "
    "equipo.");

class AppModelSilenceTest : public RecordingFixture {
protected:
    // `seconds` of sound on one track.
    void sound(const QString& track, double seconds)
    {
        // Length becomes a frame count at 16000 Hz: 0.5 s is 8000 frames. The track's capture is
        // dereferenced, so the recording must already be running.
        FakeAudioServer::feed(*captureOf(track), sine(16000, 1, quint32(seconds * 16000), 440, 0.5f));
    }

    QString startRecording(AppModel& model)
    {
        // waitFor runs the event loop until the coroutine ends, so the recording is up when this
        // returns. EXPECT is used because gtest's ASSERT macros need a void function; a failed
        // start yields an empty id.
        const auto id = QCoro::waitFor(model.startRecording(QStringLiteral("Grabación manual"), false));
        EXPECT_TRUE(id.has_value());
        start = clock.now();
        return id.value_or(QString());
    }

    // Gives work the model has posted to the event loop its turn before a test counts
    // notifications or reads the result.
    void settle() { QCoreApplication::processEvents(); }

    QDateTime start;
};

TEST_F(AppModelSilenceTest, UnderTwoSecondsOfSoundInThreeMinutesWarnsOnce)
{
    struct Row {
        const char* name;
        QString track;
        double seconds;
        bool warns;
    };
    // The limit is two seconds on either track: 1.9 s still warns, exactly 2.0 s does not.
    const std::vector<Row> table = {
        {"1.9 s on the microphone", QStringLiteral("laptop"), 1.9, true},
        {"2.0 s on the microphone", QStringLiteral("laptop"), 2.0, false},
        {"2.0 s on the system track", QStringLiteral("speakers.monitor"), 2.0, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // These sinks belong to the fixture and outlive each row's model, so events left by the
        // previous row, its stop included, would upset the counts below.
        telemetry.events.clear();
        notifications.added.clear();
        auto model = makeModel();
        startRecording(*model);
        sound(row.track, row.seconds);
        // One second short of the three minutes, even the row that will warn stays quiet.
        model->checkSilence(start.addSecs(179));
        EXPECT_FALSE(model->lastError().has_value());
        model->checkSilence(start.addSecs(180));
        settle();
        EXPECT_EQ(model->lastError().has_value(), row.warns);
        EXPECT_EQ(model->silenceWarning().has_value(), row.warns);
        EXPECT_EQ(notifications.added.size(), row.warns ? 1u : 0u);
        EXPECT_EQ(telemetry.events.size(), row.warns ? 1u : 0u);
        if (row.warns) {
            EXPECT_EQ(*model->lastError(), kSilence);
            EXPECT_EQ(telemetry.events[0].name, QStringLiteral("silence_warning"));
            EXPECT_EQ(notifications.added[0].identifier, QStringLiteral("recording-silent"));
            EXPECT_EQ(notifications.added[0].title, QStringLiteral("Kavu no está escuchando la llamada"));
            EXPECT_FALSE(notifications.added[0].sound);
            // After a warning the next look comes 15 seconds later: 180 + 15 = 195.
            EXPECT_EQ(model->nextSilenceCheck(), std::optional<QDateTime>(start.addSecs(195)));
        } else {
            EXPECT_FALSE(model->nextSilenceCheck().has_value()); // heard: never checked again
        }
        model->stopRecording();
    }
}

TEST_F(AppModelSilenceTest, TheWarningIsTakenBackAtBasePlusTwoSeconds)
{
    auto model = makeModel();
    startRecording(*model);
    sound(QStringLiteral("laptop"), 0.5);
    model->checkSilence(start.addSecs(180));
    ASSERT_EQ(model->lastError(), std::optional<QString>(kSilence));
    // The base is the 0.5 s heard when the warning appeared, so it takes 2.5 s in total to clear
    // it. Both tracks add up: 0.5 + 1.5 = 2.0 falls short, and the next 0.5 s reaches 2.5.
    sound(QStringLiteral("speakers.monitor"), 1.5);
    model->checkSilence(start.addSecs(195));
    EXPECT_EQ(model->lastError(), std::optional<QString>(kSilence)); // 2.0 < 0.5 + 2
    sound(QStringLiteral("laptop"), 0.5);
    model->checkSilence(start.addSecs(210));
    EXPECT_FALSE(model->lastError().has_value());
    EXPECT_FALSE(model->silenceWarning().has_value());
    model->checkSilence(start.addSecs(225)); // the loop ends
    EXPECT_FALSE(model->nextSilenceCheck().has_value());
    model->stopRecording();
}

TEST_F(AppModelSilenceTest, ANoticeThatReplacedTheWarningStays)
{
    auto model = makeModel();
    startRecording(*model);
    model->checkSilence(start.addSecs(180));
    model->setLastError(QStringLiteral("Otro aviso"));
    // Base 0 plus two seconds is reached, so the silence warning ends, but lastError now holds
    // another text and must not be wiped with it.
    sound(QStringLiteral("laptop"), 2.0);
    model->checkSilence(start.addSecs(195));
    EXPECT_EQ(model->lastError(), std::optional<QString>(QStringLiteral("Otro aviso")));
    EXPECT_FALSE(model->silenceWarning().has_value());
    model->stopRecording();
}

TEST_F(AppModelSilenceTest, TheStopClearsTheWarningAndNoServerMeansNoNotification)
{
    // With permission refused, the warning still shows inside the application; only the desktop
    // notification is dropped.
    notifications.grantOnRequest = false;
    auto model = makeModel();
    startRecording(*model);
    model->checkSilence(start.addSecs(180));
    settle();
    EXPECT_EQ(model->lastError(), std::optional<QString>(kSilence));
    EXPECT_TRUE(notifications.added.empty());
    model->stopRecording();
    EXPECT_FALSE(model->lastError().has_value());
    EXPECT_FALSE(model->silenceWarning().has_value());
    model->checkSilence(start.addSecs(195));
    EXPECT_FALSE(model->nextSilenceCheck().has_value());
}

TEST_F(AppModelSilenceTest, SleepStopsARecordingAndWakeResumesOnlyARunningCall)
{
    settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
    settings->setBool(QStringLiteral("autoRecord"), true);
    auto model = makeModel();
    const QString manual = startRecording(*model);
    model->handleSleep();
    EXPECT_FALSE(model->recordingID().has_value());
    // Read before any event is processed: handleSleep has to finish the stop before it returns.
    EXPECT_EQ(model->store().meeting(manual)->status, MeetingStatus::transcribing);
    model->runWakeTask(); // no call
    settle();
    EXPECT_FALSE(model->recordingID().has_value());

    {
        // The braces release the mutex before runWakeTask, whose detector looks at these clients.
        std::lock_guard lock(audio.mutex);
        audio.clients = {zoomCall()};
    }
    model->runWakeTask(); // the detector answers at once
    settle();
    ASSERT_TRUE(model->recordingID().has_value());
    EXPECT_NE(*model->recordingID(), manual);
    EXPECT_TRUE(model->startedAutomatically());
    // The slept recording went to processing, which may already have taken it
    // (and then waits on the fixture's held model download).
    const bool queued = !model->processingQueue().empty() && model->processingQueue().front().id == manual;
    EXPECT_TRUE(queued || model->processingID() == manual);
    model->stopRecording();
}

TEST_F(AppModelSilenceTest, QuittingLeavesAFailedMeetingWithWholeFilesAndQueuesNothing)
{
    auto model = makeModel();
    const QString id = startRecording(*model);
    sound(QStringLiteral("laptop"), 1.0);
    sound(QStringLiteral("speakers.monitor"), 1.0);
    clock.advance(30);
    // No event is processed afterwards, so the files and the meeting must be complete when this
    // call returns.
    model->finishRecordingForShutdown();
    EXPECT_FALSE(model->recordingID().has_value());
    EXPECT_TRUE(model->processingQueue().empty());
    EXPECT_TRUE(telemetry.events.empty());
    const auto meeting = model->store().meeting(id);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->status, MeetingStatus::failed);
    EXPECT_EQ(meeting->statusDetail, std::optional<QString>(QStringLiteral("Kavu se cerró mientras grababa.")));
    // The clock has not moved since the advance, so the end is 30 seconds after the start.
    EXPECT_EQ(meeting->endedAt, clock.now());
    for (const char* name : {"mic.wav", "system.wav"}) {
        QFile file(model->store().meetingsFolder() + u'/' + id + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        ASSERT_GT(bytes.size(), 44) << name;
        // A WAV header stores the file size less its first 8 bytes at offset 4, and the sample
        // bytes after the 44-byte header at offset 40. With 32000 bytes of samples the file has
        // 32044, and the fields read 32036 and 32000.
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8)) << name;
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44)) << name;
    }
    // Nothing running: nothing changes.
    model->finishRecordingForShutdown();
    EXPECT_EQ(model->store().meeting(id)->status, MeetingStatus::failed);
}

TEST_F(AppModelSilenceTest, TheModelsOwnTextsFollowTheInterfaceLanguage)
{
    // The model's texts are looked up in the application's tables, not under
    // the class's own context, so an English interface shows them in English.
    AppLanguage::setCurrent(AppLanguage::english);
    auto model = makeModel();
    const QString id = startRecording(*model);
    model->finishRecordingForShutdown();
    const auto meeting = model->store().meeting(id);
    // The language is process-wide, so it is put back before the first ASSERT, which would leave
    // the test early and pass English on to later ones. The saved detail keeps the language it was
    // written in.
    AppLanguage::setCurrent(AppLanguage::spanish);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->statusDetail, std::optional<QString>(QStringLiteral("Kavu quit while recording.")));
}

} // namespace
} // namespace kavu::test
