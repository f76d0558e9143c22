#include "ModelTestSupport.h"

#include "transcription/LiveTranscriber.h"
#include "transcription/WhisperLiveRecognizer.h"

#include <QCoroTimer>

namespace kavu::test {
namespace {

class AppModelLiveTest : public RecordingFixture {
protected:
    // Live recognisers on a model file that is not there: they never begin.
    std::unique_ptr<TestableAppModel> makeModel()
    {
        auto env = environment();
        env.makeLiveRecognizer = [this](const QString&) {
            return std::make_shared<WhisperLiveRecognizer>(dir.filePath(QStringLiteral("no-model.bin")));
        };
        return std::make_unique<TestableAppModel>(std::move(env));
    }

    QString record(AppModel& model)
    {
        return QCoro::waitFor(model.startRecording(QStringLiteral("Grabación manual"), false)).value_or(QString());
    }

    static WhisperSegment segment(double start, const char* text)
    {
        WhisperSegment s;
        s.start = start;
        s.end = start + 1;
        s.text = QString::fromUtf8(text);
        return s;
    }
};

TEST(LiveSamplesTest, TwentyFourVoicedHalfSecondWindowsQualify)
{
    const auto loud = [](size_t n) { return std::vector<float>(n, 0.2f); };
    struct Row {
        const char* name;
        std::vector<float> samples;
        bool qualifies;
    };
    std::vector<float> withRest = loud(23 * 8000 + 7999); // the partial rest is not tested
    std::vector<float> atThreshold = loud(23 * 8000);
    atThreshold.resize(24 * 8000, 0.01f); // RMS 0.01 does not count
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
    model->appendLive(segment(9.0, "tarde"), Speaker::me(), id);
    EXPECT_TRUE(model->liveLines().empty());
    EXPECT_EQ(model->liveState(), AppModel::LiveState::off);
    EXPECT_TRUE(model->takeFinishedLiveSession(id).has_value());
    EXPECT_FALSE(model->takeFinishedLiveSession(id).has_value());
}

TEST_F(AppModelLiveTest, AFixedLanguageBeginsAtOnceAndNeitherBeginningIsUnavailable)
{
    settings->setString(QStringLiteral("language"), QStringLiteral("en"));
    auto model = makeModel();
    record(*model);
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
    EXPECT_EQ(model->finishedLiveSessions().count(id), 0u);
}

TEST_F(AppModelLiveTest, TheProbeWaitsWithoutTheWhisperModel)
{
    auto model = makeModel(); // "auto"; no model file downloaded
    record(*model);
    model->probeLiveLanguage(); // nothing held yet
    EXPECT_EQ(model->liveState(), AppModel::LiveState::waiting);
    model->stopRecording();
    EXPECT_EQ(AppModel::liveAssetLanguages(QStringLiteral("auto")), (QStringList{QStringLiteral("es"), QStringLiteral("en")}));
    EXPECT_EQ(AppModel::liveAssetLanguages(QStringLiteral("es")), (QStringList{QStringLiteral("es"), QStringLiteral("en")}));
    EXPECT_EQ(AppModel::liveAssetLanguages(QStringLiteral("pt")),
              (QStringList{QStringLiteral("es"), QStringLiteral("en"), QStringLiteral("pt")}));
}

} // namespace
} // namespace kavu::test
