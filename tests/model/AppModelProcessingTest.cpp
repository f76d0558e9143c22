/*
 * Runs a recorded meeting through the processing queue of a real AppModel, with the language model
 * replaced by a fixed answer, and checks the stored summary and when the audio is deleted.
 * recordedMeeting() puts the meeting on disk first, then a model is built with
 * processingEnvironment() and the meeting is enqueued. The work advances only while events are
 * processed, so the tests wait in waitUntilIdle() or in a polling loop with a time limit.
 */
#include "ModelTestSupport.h"
#include "model/Processing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <qcorotask.h>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

class AppModelProcessingTest : public ModelFixture {
protected:
    AppModel::Environment processingEnvironment()
    {
        AppModel::Environment env = environment();
        // With no cloud route the summary has to come from the local engine set up below.
        env.hasCloudRoute = [] { return false; };
        // Creates an empty file at each call, so the path handed out exists. The lambda holds the
        // fixture, so the environment must not outlive it.
        env.summaryEngines.localModelPath = [this] {
            const QString path = dir.filePath(QStringLiteral("model.gguf"));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            return path;
        };
        env.summaryEngines.downloadLocalModel = [](ModelDownloader::Progress) {
            // A future that is already finished, so nothing is downloaded.
            return QtFuture::makeReadyValueFuture(DownloadResult{});
        };
        // Loading gives back a second coroutine that answers each prompt. Neither lambda captures
        // anything, which matters: captures live in the lambda object and could be gone when the
        // coroutine resumes.
        env.summaryEngines.loadLocalModel = [](QString) -> QCoro::Task<Summarizer::LocalRespond> {
            co_return [](QString, QString, int) -> QCoro::Task<QString> {
                co_return QStringLiteral("## Resumen\nTexto.\n\n## Tareas\n- [ ] Enviar — Yo");
            };
        };
        return env;
    }

    // A meeting recorded and transcribed, waiting for its minutes, with its
    // microphone track.
    Meeting recordedMeeting()
    {
        Meeting stored = storedMeeting();
        // A short-lived store of its own, gone before the tests build their model.
        MeetingStore store(dataFolder, clock);
        stored.transcript = {{Speaker::me(), 0, 3, QStringLiteral("Enviaré el informe.")}};
        stored.endedAt = stored.startedAt.addSecs(2);
        store.save(stored);
        // Comes after save(), which gives the meeting its folder. The track has no bytes; its
        // presence is enough for hasAudio().
        QFile mic(*store.folderPath(stored.id) + QStringLiteral("/mic.wav"));
        EXPECT_TRUE(mic.open(QIODevice::WriteOnly));
        return stored;
    }

    // Call it with work still queued: if drained was emitted earlier, the loop ends only at the 10
    // s guard. Both endings return alike, so callers check the result themselves.
    void waitUntilIdle(AppModel& model)
    {
        QEventLoop loop;
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&model.processing().queue(), &ProcessingQueue::drained, &loop, &QEventLoop::quit);
        guard.start(10000);
        loop.exec();
    }
};

} // namespace

TEST_F(AppModelProcessingTest, AQueuedMeetingIsSummarisedAndTheModelIsBusyMeanwhile)
{
    const Meeting stored = recordedMeeting();
    auto model = std::make_unique<TestableAppModel>(processingEnvironment());
    EXPECT_FALSE(model->isBusyForUpdate());
    model->enqueue(stored.id, true);
    // Holds straight after enqueue(), before any event has run.
    EXPECT_TRUE(model->isBusyForUpdate());
    EXPECT_EQ(model->processingQueue().size(), 1u);
    waitUntilIdle(*model);
    EXPECT_FALSE(model->isBusyForUpdate());
    EXPECT_EQ(model->processingID(), std::nullopt);

    const Meeting done = *model->store().meeting(stored.id);
    EXPECT_EQ(done.status, MeetingStatus::done);
    ASSERT_TRUE(done.summary);
    EXPECT_TRUE(done.summary->contains(QStringLiteral("Enviar")));
    EXPECT_TRUE(model->hasAudio(stored.id));

    // Keeping no audio deletes it at once, the meeting's file written first.
    model->setAudioRetentionDays(0);
    QElapsedTimer waited;
    waited.start();
    // The deletion needs events to run, so the loop polls for up to 60 s and the expectation after
    // it decides.
    while (model->hasAudio(stored.id) && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(model->hasAudio(stored.id));
    EXPECT_TRUE(model->store().isWritten(stored.id));
}

// With no audio kept, the summary's end deletes the tracks; the meeting's
// file is still on its way to the disk then, so they go once it is written.
TEST_F(AppModelProcessingTest, KeepingNoAudioDeletesItOnceTheSummarisedMeetingIsWritten)
{
    const Meeting stored = recordedMeeting();
    auto model = std::make_unique<TestableAppModel>(processingEnvironment());
    model->setAudioRetentionDays(0);
    // The retention of 0 days must not touch a meeting still waiting for its summary.
    ASSERT_TRUE(model->hasAudio(stored.id));
    int summarised = 0;
    QObject::connect(&model->store(), &MeetingStore::meetingChanged, model.get(), [&] {
        // The signal can come for other changes too, and more than once after the summary, so only
        // the done state counts and the check below is "greater than 0".
        if (model->store().meeting(stored.id)->status == MeetingStatus::done)
            ++summarised;
    });
    model->enqueue(stored.id, true);
    QElapsedTimer waited;
    waited.start();
    // Waits for both the summary and the deletion, as the first can be seen before the second.
    while ((summarised == 0 || model->hasAudio(stored.id)) && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GT(summarised, 0);
    EXPECT_FALSE(model->hasAudio(stored.id));
    // The model goes first, so the new store reads the status from disk and not from the memory of
    // the old one.
    model.reset();
    MeetingStore reopened(dataFolder, clock);
    EXPECT_EQ(reopened.meeting(stored.id)->status, MeetingStatus::done);
}
