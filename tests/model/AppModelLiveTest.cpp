/*
 * Checks the live text shown while a meeting records: which sound qualifies for detecting its
 * language, how lines from two tracks merge, and what the stop leaves behind. Recordings run on a
 * test environment whose recognisers never begin, so the tests push segments in by hand and read
 * the state back. The probe test goes further: a transcription held at a gate keeps the queue's
 * transcriber loaded while a second recording detects its language. That gate has to be finished
 * before the model goes, so that the suspended work can end.
 */
#include "ModelTestSupport.h"

#include "model/LanguageDetector.h"
#include "model/Processing.h"
#include "model/ProcessingQueue.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/WhisperLiveRecognizer.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPromise>

#include <mutex>

namespace kavu::test {
namespace {

class AppModelLiveTest : public RecordingFixture {
protected:
    // Live recognisers on a model file that is not there: they never begin.
    std::unique_ptr<TestableAppModel> makeModel()
    {
        auto env = environment();
        // The factory captures the fixture for its folder, so a model made here must not outlive
        // the test.
        env.makeLiveRecognizer = [this](const QString&) {
            return std::make_shared<WhisperLiveRecognizer>(dir.filePath(QStringLiteral("no-model.bin")));
        };
        return std::make_unique<TestableAppModel>(std::move(env));
    }

    QString record(AppModel& model)
    {
        // A start that fails gives an empty id instead of an error; tests that depend on the
        // recording assert that the id is not empty.
        return QCoro::waitFor(model.startRecording(QStringLiteral("Grabación manual"), false)).value_or(QString());
    }

    static WhisperSegment segment(double start, const char* text)
    {
        WhisperSegment s;
        s.start = start;
        // Each segment lasts one second, so a test only has to choose the start, which is what
        // orders the lines.
        s.end = start + 1;
        s.text = QString::fromUtf8(text);
        return s;
    }
};

// A whisper channel whose transcriptions wait for the test's gate and whose
// language detection answers English.
class HeldChannel final : public ChannelTranscriber, public LanguageDetector {
public:
    HeldChannel(WhisperModel model, QFuture<void> gate) : m_model(model), m_gate(std::move(gate)) {}
    WhisperModel model() const override { return m_model; }
    QCoro::Task<std::vector<WhisperSegment>> transcribe(QString, QString, QString) override
    {
        // Suspends until the test finishes the promise behind the gate. Until then the
        // transcription stays under way, and with it the queue keeps this channel as its
        // transcriber.
        co_await m_gate;
        co_return std::vector<WhisperSegment>{};
    }
    QCoro::Task<std::optional<QString>> detectLanguage(std::vector<float> samples) override
    {
        // Detection does not wait for the gate. It can therefore complete on a borrowed channel
        // while that channel's transcription is still suspended.
        detected.push_back(samples.size());
        co_return QStringLiteral("en");
    }
    std::vector<size_t> detected; // the sample count of each detection

private:
    WhisperModel m_model;
    QFuture<void> m_gate;
};

// Opens the probe's detection step to the test.
class ProbingModel final : public AppModel {
public:
    using AppModel::AppModel;
    using AppModel::detectAndBeginLive;
};

// Says which languages the live transcribers asked for; begins none.
class AskedRecognizer final : public LiveRecognizer {
public:
    std::optional<QString> supportedLanguage(const QLocale& locale) override
    {
        // The lock covers the list on both the writing and the reading side, so the recogniser may
        // be asked on a thread other than the test's.
        std::lock_guard lock(mutex);
        asked.append(QLocale::languageToCode(locale.language()));
        // No supported language means that nothing can begin, but the request has already been
        // noted.
        return std::nullopt;
    }
    bool isInstalled(const QString&) override { return false; }
    std::unique_ptr<LiveRecognition> start(const QString&, SegmentHandler) override { return nullptr; }
    QStringList askedLanguages()
    {
        std::lock_guard lock(mutex);
        return asked;
    }

private:
    std::mutex mutex;
    QStringList asked;
};

TEST(LiveSamplesTest, TwentyFourVoicedHalfSecondWindowsQualify)
{
    // Samples of one constant value have that value as their RMS, so the amplitude of a window is
    // directly what the threshold is compared with.
    const auto loud = [](size_t n) { return std::vector<float>(n, 0.2f); };
    struct Row {
        const char* name;
        std::vector<float> samples;
        bool qualifies;
    };
    // This makes 191999 samples, one short of the 192000 that 24 windows of 8000 need.
    std::vector<float> withRest = loud(23 * 8000 + 7999); // the partial rest is not tested
    std::vector<float> atThreshold = loud(23 * 8000);
    atThreshold.resize(24 * 8000, 0.01f); // RMS 0.01 does not count
    // Windows 0, 2, up to 46 are filled below, which gives 24 voiced windows with silence between
    // them: the voiced ones are counted and need not be adjacent.
    std::vector<float> quietBetween(48 * 8000, 0.0f);
    for (size_t w = 0; w < 48; w += 2)
        std::fill(quietBetween.begin() + w * 8000, quietBetween.begin() + (w + 1) * 8000, 0.05f);
    const std::vector<Row> table = {
        {"7999 samples", loud(7999), false},
        {"8000 samples, one window", loud(8000), false},
        {"24 windows", loud(24 * 8000), true},
        {"23 windows and a rest", withRest, false},
        {"23 windows and one at RMS 0.01", atThreshold, false},
        {"24 voiced among 48", quietBetween, true},
        {"nothing", {}, false},
    };
    for (const Row& row : table)
        EXPECT_EQ(AppModel::liveSamplesQualify(row.samples), row.qualifies) << row.name;
}

TEST_F(AppModelLiveTest, LinesStayInOrderOfStartAndStoppedRecordingsAreIgnored)
{
    auto model = makeModel();
    const QString id = record(*model);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(model->liveState(), AppModel::LiveState::waiting);

    // Arrival order is 2, 5, 3, 3 and 1 seconds. The two at 3 go in before the one at 5, and the
    // last is dropped because it names another recording.
    model->appendLive(segment(2.0, "uno"), Speaker::me(), id);
    model->appendLive(segment(5.0, "tres"), Speaker::me(), id);
    model->appendLive(segment(3.0, "dos"), Speaker::others(), id); // late, from the other track
    model->appendLive(segment(3.0, "dos bis"), Speaker::me(), id); // equal start: after
    model->appendLive(segment(1.0, "otra"), Speaker::me(), QStringLiteral("otra-grabación"));
    std::vector<QString> texts;
    for (const auto& line : model->liveLines())
        texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("dos bis"),
                                           QStringLiteral("tres")}));
    EXPECT_EQ(model->liveLines()[1].speaker, Speaker::others());
    EXPECT_EQ(model->liveState(), AppModel::LiveState::live);
    EXPECT_EQ(model->liveLinesValue().size(), 4);

    // The stop parks the session for the transcription and empties the text.
    model->stopRecording();
    EXPECT_TRUE(model->liveLines().empty());
    EXPECT_EQ(model->liveState(), AppModel::LiveState::off);
    EXPECT_EQ(model->finishedLiveSessions().count(id), 1u);
    // The id is the right one, but its session ended with the stop, so a segment that arrives late
    // must not bring the text back.
    model->appendLive(segment(9.0, "tarde"), Speaker::me(), id);
    EXPECT_TRUE(model->liveLines().empty());
    EXPECT_EQ(model->liveState(), AppModel::LiveState::off);
    // Taking the session also removes it, so the second call finds nothing.
    EXPECT_TRUE(model->takeFinishedLiveSession(id).has_value());
    EXPECT_FALSE(model->takeFinishedLiveSession(id).has_value());
}

TEST_F(AppModelLiveTest, AFixedLanguageBeginsAtOnceAndNeitherBeginningIsUnavailable)
{
    settings->setString(QStringLiteral("language"), QStringLiteral("en"));
    auto model = makeModel();
    record(*model);
    // The recognisers begin asynchronously. Sleeping through QCoro keeps the event loop running,
    // so both attempts can fail before the state is read.
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(300)));
    EXPECT_EQ(model->liveState(), AppModel::LiveState::unavailable);
    model->stopRecording();
}

TEST_F(AppModelLiveTest, WithLiveTextOffARecordingHasNoSession)
{
    settings->setBool(QStringLiteral("liveTranscription"), false);
    auto model = makeModel();
    const QString id = record(*model);
    EXPECT_EQ(model->liveState(), AppModel::LiveState::off);
    model->stopRecording();
    // Without a session the stop has nothing to park for the transcription.
    EXPECT_EQ(model->finishedLiveSessions().count(id), 0u);
}

TEST_F(AppModelLiveTest, TheProbeBorrowsTheQueuesTranscriberOfTheSameModel)
{
    struct Row {
        const char* name;
        std::optional<WhisperModel> queueHolds; // none: the queue is idle
        bool borrows;
    };
    const std::vector<Row> table = {
        {"the queue holds the recording's model", WhisperModel::largeTurbo, true},
        {"the queue holds another model", WhisperModel::small, false},
        {"the queue is idle", std::nullopt, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // The gate, the list and the next model are declared before the app model because the
        // loader refers to them; they are destroyed after it.
        QPromise<void> gate;
        gate.start();
        std::vector<std::shared_ptr<HeldChannel>> loaded;
        // Only the first load takes this value. For the second row the queue asks for its model
        // and gets a channel that says small, which the probe must then refuse.
        std::optional<WhisperModel> nextModel = row.queueHolds;
        auto env = environment();
        env.transcriptionParts.isDownloaded = [](WhisperModel) { return true; };
        env.transcriptionParts.load = [&](WhisperModel model) -> QCoro::Task<std::shared_ptr<ChannelTranscriber>> {
            // The queue's load may claim another model than it was asked for.
            const WhisperModel made = nextModel.value_or(model);
            // Cleared after one use, so that a later load by the probe reports the model it was
            // asked for.
            nextModel.reset();
            loaded.push_back(std::make_shared<HeldChannel>(made, gate.future()));
            co_return std::shared_ptr<ChannelTranscriber>(loaded.back()); // a copy: the list keeps its own
        };
        auto recognizer = std::make_shared<AskedRecognizer>();
        env.makeLiveRecognizer = [recognizer](const QString&) { return recognizer; };
        auto model = std::make_unique<ProbingModel>(std::move(env));
        MeetingTranscription& transcription = model->processing().transcription();

        if (row.queueHolds) {
            // An earlier meeting whose transcription is under way.
            record(*model);
            model->stopRecording();
            QElapsedTimer waited;
            waited.start();
            // Loading runs on the event loop, so events are pumped until the queue has its
            // transcriber, for 30 seconds at most.
            while (!transcription.transcriber() && waited.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_TRUE(transcription.transcriber());
        }
        // One load when the queue is busy and none when it is idle. After the probe the totals are
        // 1, 2 and 1 for the three rows.
        const size_t loadsBefore = loaded.size();
        const QString id = record(*model);
        ASSERT_FALSE(id.isEmpty());
        // Calls the detection step directly: these 16000 samples are two windows and would not
        // pass the check for 24 voiced ones.
        QCoro::waitFor(model->detectAndBeginLive(std::vector<float>(16000, 0.2f), id));

        EXPECT_EQ(loaded.size(), loadsBefore + (row.borrows ? 0 : 1));
        ASSERT_FALSE(loaded.empty());
        EXPECT_EQ(loaded.back()->detected, std::vector<size_t>{16000});
        // The probe's own transcriber is not kept as the queue's.
        EXPECT_EQ(transcription.transcriber() == loaded.back(), row.borrows);
        // The detected language reaches the recogniser twice in each row, whether the channel was
        // borrowed or loaded for the probe.
        EXPECT_EQ(recognizer->askedLanguages(), (QStringList{QStringLiteral("en"), QStringLiteral("en")}));

        model->stopRecording();
        QEventLoop drained;
        QTimer::singleShot(60000, &drained, &QEventLoop::quit);
        // Connected before the gate opens, so the signal cannot be missed. The loop runs only if
        // work is left, since otherwise it would sit until the 60 second timer.
        QObject::connect(&model->processing().queue(), &ProcessingQueue::drained, &drained, &QEventLoop::quit);
        gate.finish();
        if (model->isProcessing() || !model->processingQueue().empty())
            drained.exec();
    }
}

TEST_F(AppModelLiveTest, TheProbeWaitsWithoutTheWhisperModel)
{
    auto model = makeModel(); // "auto"; no model file downloaded
    record(*model);
    model->probeLiveLanguage(); // nothing held yet
    EXPECT_EQ(model->liveState(), AppModel::LiveState::waiting);
    model->stopRecording();
    // Spanish and English come first in these lists, and another fixed language is added after
    // them. Choosing Spanish does not list it twice.
    EXPECT_EQ(AppModel::liveAssetLanguages(QStringLiteral("auto")), (QStringList{QStringLiteral("es"), QStringLiteral("en")}));
    EXPECT_EQ(AppModel::liveAssetLanguages(QStringLiteral("es")), (QStringList{QStringLiteral("es"), QStringLiteral("en")}));
    EXPECT_EQ(AppModel::liveAssetLanguages(QStringLiteral("pt")),
              (QStringList{QStringLiteral("es"), QStringLiteral("en"), QStringLiteral("pt")}));
}

} // namespace
} // namespace kavu::test
