#include "ModelTestSupport.h"

#include "audio/AudioTestSupport.h"
#include "support/SmallDisk.h"

#include <QFile>
#include <QJsonDocument>

namespace kavu::test {
namespace {

// Recordings whose data folder is a small disk that the tracks fill.
class AppModelFullDiskTest : public RecordingFixture {
protected:
    AppModel::Environment environment()
    {
        auto env = RecordingFixture::environment();
        // The queued meeting fails its transcription at once: no model here.
        env.transcriptionParts.isDownloaded = [](WhisperModel) { return true; };
        env.transcriptionParts.load = [](WhisperModel) -> QCoro::Task<std::shared_ptr<ChannelTranscriber>> {
            throw TranscriptionFailure(QStringLiteral("sin modelo"), QStringLiteral("noModel"));
            co_return nullptr;
        };
        return env;
    }
};

TEST_F(AppModelFullDiskTest, AFullDiskIsTheStopsOneNoticeAndLeavesWholeFiles)
{
    struct Row {
        const char* name;
        float systemAmplitude;
        bool heard;
    };
    // With silent system audio too, only the write failure is told; the
    // flag still says what the tap heard.
    const std::vector<Row> table = {{"system audio with sound", 0.5f, true}, {"silent system audio", 0.0f, false}};
    int row = 0;
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        settings->remove(QStringLiteral("systemAudioHeard"));
        dataFolder = dir.filePath(QStringLiteral("disk%1/Kavu").arg(++row));
        // Room for the meeting and a few seconds of both tracks.
        SmallDisk disk(dataFolder, 256);
        if (!disk.mounted())
            GTEST_SKIP() << "no small disk: " << disk.error().toStdString();
        auto model = std::make_unique<TestableAppModel>(environment());
        const auto id = QCoro::waitFor(model->startRecording(QStringLiteral("Grabación manual"), false));
        ASSERT_TRUE(id.has_value());
        const auto mic = captureOf(QStringLiteral("laptop"));
        const auto system = captureOf(QStringLiteral("speakers.monitor"));
        ASSERT_TRUE(mic && system);
        // Ten seconds of each track: twice what the disk holds.
        for (int i = 0; i < 40; ++i) {
            FakeAudioServer::feed(*mic, sine(16000, 1, 4000, 440, 0.5f));
            FakeAudioServer::feed(*system, sine(16000, 1, 4000, 660, r.systemAmplitude));
        }
        clock.advance(10);
        std::vector<QString> notices;
        QObject::connect(model.get(), &AppModel::lastErrorChanged, model.get(), [&] {
            if (model->lastError())
                notices.push_back(*model->lastError());
        });
        model->stopRecording();

        // Right after the stop, once the store's writer is done and before
        // anything else runs: the meeting's file on disk is whole, and holds
        // the stop's change unless the store knows that save failed too (the
        // disk may have no page left for it).
        model->store().flush();
        {
            QFile file(model->store().meetingsFolder() + u'/' + *id + QStringLiteral("/meeting.json"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QJsonDocument onDisk = QJsonDocument::fromJson(file.readAll());
            EXPECT_EQ(onDisk[QStringLiteral("id")].toString(), *id);
            const bool unsaved = model->store().unsaved().contains(*id);
            EXPECT_EQ(onDisk[QStringLiteral("status")].toString(),
                      unsaved ? QStringLiteral("recording") : QStringLiteral("transcribing"));
            EXPECT_EQ(model->store().saveError().has_value(), unsaved);
        }
        const auto meeting = model->store().meeting(*id);
        ASSERT_TRUE(meeting);
        EXPECT_EQ(meeting->status, MeetingStatus::transcribing);
        EXPECT_EQ(meeting->endedAt, clock.now());
        EXPECT_FALSE(model->recordingID().has_value());

        // The stop's one audio notice is the write failure, never the silent
        // system audio one; the store's own failure may follow it.
        const QString written = QStringLiteral("Parte del audio no se pudo guardar. Revisa que haya espacio libre en el disco.");
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.front(), written);
        for (const QString& notice : notices)
            EXPECT_FALSE(notice.startsWith(QStringLiteral("El audio del sistema"))) << notice.toStdString();
        EXPECT_EQ(model->systemAudioHeard(), std::optional<bool>(r.heard));

        // Each track holds what fitted, and its header says exactly that much.
        const QString folder = model->store().meetingsFolder() + u'/' + *id;
        double kept = 0;
        for (const QString& track : {QStringLiteral("mic.wav"), QStringLiteral("system.wav")}) {
            SCOPED_TRACE(track.toStdString());
            const auto wav = readWav(folder + u'/' + track);
            ASSERT_TRUE(wav);
            EXPECT_EQ(qint64(wav->dataSize), wav->fileSize - 44);
            EXPECT_EQ(wav->riffSize, wav->dataSize + 36);
            EXPECT_GT(wav->seconds(), 0.5);
            kept += wav->seconds();
        }
        EXPECT_LT(kept, 10.0); // not all twenty seconds fitted
        const auto micTrack = readWav(folder + QStringLiteral("/mic.wav"));
        ASSERT_TRUE(micTrack);
        EXPECT_NEAR(micTrack->peak(), 16384, 200); // the tone itself, no stray bytes
        model.reset();
    }
}

} // namespace
} // namespace kavu::test
