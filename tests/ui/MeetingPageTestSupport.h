#pragma once

// A real application model over a temporary data folder and the meeting
// page's view model over one of its meetings, with the page's calls to the
// model written to a log.
#include "model/ModelTestSupport.h"
#include "ui/library/MeetingPageViewModel.h"

#include "records/MeetingStore.h"

#include <QFile>

namespace kavu::test {

class MeetingPageModelFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        auto env = environment();
        env.transcriptionParts.isDownloaded = [this](WhisperModel whisper) {
            return whisperOnDisk.value_or(whisper.isDownloaded());
        };
        model = std::make_unique<TestableAppModel>(std::move(env));
    }

    void TearDown() override
    {
        model.reset();
        ModelFixture::TearDown();
    }

    // A finished half-hour meeting changed by `fill`, with audio on request.
    QString addMeeting(const std::function<void(Meeting&)>& fill = {}, bool withAudio = false)
    {
        auto created = model->store().create(QStringLiteral("Zoom"));
        EXPECT_TRUE(created.has_value());
        Meeting meeting = *created;
        meeting.status = MeetingStatus::done;
        meeting.endedAt = meeting.startedAt.addSecs(1800);
        if (fill)
            fill(meeting);
        model->store().save(meeting);
        if (withAudio) {
            QFile audio(*model->store().folderPath(meeting.id) + QStringLiteral("/mic.wav"));
            EXPECT_TRUE(audio.open(QIODevice::WriteOnly));
            audio.write("RIFF");
        }
        clock.advance(5);
        return meeting.id;
    }

    Meeting stored(const QString& id) { return *model->store().meeting(id); }

    void change(const QString& id, const std::function<void(Meeting&)>& edit)
    {
        Meeting meeting = stored(id);
        edit(meeting);
        model->store().save(meeting);
    }

    // A page whose reprocess, resummarize and title calls are only logged.
    std::unique_ptr<MeetingPageViewModel> loggedPage(const QString& id)
    {
        MeetingPageViewModel::Actions actions;
        actions.resummarize = [this](const QString& m) { calls.push_back(QStringLiteral("resummarize ") + m); };
        actions.reprocess = [this](const QString& m) { calls.push_back(QStringLiteral("reprocess ") + m); };
        actions.setTitle = [this](const QString& m, const QString& title) {
            calls.push_back(QStringLiteral("rename ") + m + QStringLiteral(" [") + title + u']');
        };
        auto vm = std::make_unique<MeetingPageViewModel>(*model, id, std::move(actions), clock);
        vm->appear();
        return vm;
    }

    // A page on the model's own actions.
    std::unique_ptr<MeetingPageViewModel> page(const QString& id)
    {
        auto vm = std::make_unique<MeetingPageViewModel>(*model, id, MeetingPageViewModel::modelActions(*model), clock);
        vm->appear();
        return vm;
    }

    static TranscriptSegment line(double start, const QString& text, Speaker speaker)
    {
        TranscriptSegment s;
        s.speaker = speaker;
        s.start = start;
        s.end = start + 4;
        s.text = text;
        return s;
    }

    std::unique_ptr<TestableAppModel> model;
    std::vector<QString> calls;
    // Whether the chosen transcription model is on disk; unset: as the data folder says.
    std::optional<bool> whisperOnDisk;
};

} // namespace kavu::test
