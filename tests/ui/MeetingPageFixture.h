#pragma once

// A real application model over a temporary data folder, with fakes for its
// services, for the meeting page's view models and their QML.
#include "model/ModelTestSupport.h"

#include "transcription/WhisperLiveRecognizer.h"

#include <QCoroTask>

namespace kavu::test {

// Opens the recording and live state setters to the page tests.
class PageModel final : public AppModel {
public:
    using AppModel::AppModel;
    using AppModel::endLiveSession;
    using AppModel::setLiveState;
    using AppModel::setRecording;
    using AppModel::setTestRecordingEndsAt;
};

class MeetingPageFixture : public RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        auto env = environment();
        // Live recognisers on a model file that is not there: they never begin.
        env.makeLiveRecognizer = [this](const QString&) {
            return std::make_shared<WhisperLiveRecognizer>(dir.filePath(QStringLiteral("no-model.bin")));
        };
        model = std::make_unique<PageModel>(std::move(env));
    }

    void TearDown() override
    {
        model.reset();
        RecordingFixture::TearDown();
    }

    // A stored meeting changed by `edit`.
    Meeting add(const std::function<void(Meeting&)>& edit = {})
    {
        auto meeting = model->store().create(QStringLiteral("Zoom"));
        EXPECT_TRUE(meeting.has_value());
        meeting->status = MeetingStatus::done;
        meeting->endedAt = meeting->startedAt.addSecs(1800);
        if (edit)
            edit(*meeting);
        model->store().save(*meeting);
        clock.advance(5);
        return *model->store().meeting(meeting->id);
    }

    void update(const QString& id, const std::function<void(Meeting&)>& edit)
    {
        std::optional<Meeting> meeting = model->store().meeting(id);
        ASSERT_TRUE(meeting.has_value());
        edit(*meeting);
        model->store().save(*meeting);
    }

    static TranscriptSegment line(double start, const char* text, Speaker speaker = Speaker::me())
    {
        TranscriptSegment s;
        s.speaker = speaker;
        s.start = start;
        s.end = start + 2;
        s.text = QString::fromUtf8(text);
        return s;
    }

    // Live lines of the running recording `id`, with the given speakers in turn.
    void appendLive(const QString& id, int count, const std::vector<Speaker>& speakers = {Speaker::me()})
    {
        for (int i = 0; i < count; ++i) {
            WhisperSegment s;
            s.start = 4.0 * (int(model->liveLines().size()) + 1);
            s.end = s.start + 3;
            s.text = QStringLiteral("Línea %1").arg(model->liveLines().size() + 1);
            model->appendLive(s, speakers[size_t(i) % speakers.size()], id);
        }
    }

    std::unique_ptr<PageModel> model;
};

} // namespace kavu::test
