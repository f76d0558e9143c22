// The meeting page's rules against a real AppModel over a temporary data
// folder: jumps, the rename request, the toolbar and actions menu, copies,
// and find on both tabs.
#include "model/ModelTestSupport.h"
#include "ui/library/MarkdownView.h"
#include "ui/library/MeetingPageViewModel.h"

#include "platform/FakePasteboard.h"
#include "records/MeetingStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

// Builds a line spoken by the others unless told otherwise. That default matters to the find
// tests, which give the others' speaker a name and check that a search does not look at it.
TranscriptSegment segment(double start, double end, const QString& text, Speaker speaker = Speaker::others())
{
    TranscriptSegment s;
    s.speaker = speaker;
    s.start = start;
    s.end = end;
    s.text = text;
    return s;
}

// The find tests address these lines by position, with blank lines not counted, so adding or
// moving a line shifts the expected ids. "Reunión" and "REUNIÓN" differ in case and carry an
// accent, which lets one query, "reunion", prove the folding. "**mar**tes" splits a single word
// over bold and plain text.
const QString minutes = uR"(Repaso general de la Reunión.

## Acuerdos
- Lanzar el **mar**tes
- La REUNIÓN de cierre será el viernes

## Tareas
- [ ] Mandar contrato — Marta
)"_s;

// Everything the page asked of the model, in order.
struct ActionLog {
    // An entry is the action's name followed by its arguments, joined by spaces. Tests compare the
    // whole vector, so an extra call or a changed order fails as well as a missing one.
    std::vector<QString> calls;
};

// Meetings go in first, then page() starts the model on first use and builds a page over it with
// logged actions. The model, clock, pasteboard and log belong to the fixture and are used by the
// page, so a page has to be destroyed before them.
class MeetingPageTest : public test::ModelFixture {
protected:
    // A meeting written to the data folder before the model loads it.
    QString addMeeting(const std::function<void(Meeting&)>& fill, bool withAudio = false)
    {
        // Before the model starts its own store reads the files; after, it
        // is the one store that writes.
        std::optional<MeetingStore> own;
        if (!model)
            own.emplace(dataFolder, clock);
        // The reference may point into `own`, which lives until this function returns; that covers
        // the folder lookup for the audio further down.
        MeetingStore& store = model ? model->store() : *own;
        auto created = store.create(u"Zoom"_s);
        EXPECT_TRUE(created.has_value());
        Meeting meeting = *created;
        meeting.status = MeetingStatus::done;
        meeting.endedAt = meeting.startedAt.addSecs(1800);
        // Runs after the defaults, so a test can override the finished status or the end time as
        // well as add text.
        fill(meeting);
        store.save(meeting);
        // The meeting's folder already exists from create(), so the file can be opened straight
        // away. Four bytes are enough here because the tests depend on the audio being present,
        // not on its contents.
        if (withAudio) {
            QFile audio(*store.folderPath(meeting.id) + u"/mic.wav"_s);
            EXPECT_TRUE(audio.open(QIODevice::WriteOnly));
            audio.write("RIFF");
        }
        // Moves the shared clock on so that meetings added one after another are not created at
        // the same instant.
        clock.advance(5);
        return meeting.id;
    }

    // The lambdas write to the fixture's log and leave the store alone, so a test using them sees
    // what the page asked for and not its effect. TitleCommit needs the effect and takes the
    // model's own actions instead.
    MeetingPageViewModel::Actions actions()
    {
        MeetingPageViewModel::Actions a;
        a.resummarize = [this](const QString& id) { log.calls.push_back(u"resummarize "_s + id); };
        a.reprocess = [this](const QString& id) { log.calls.push_back(u"reprocess "_s + id); };
        a.setTemplate = [this](MeetingTemplate kind, const QString& id) {
            log.calls.push_back(u"setTemplate "_s + rawValue(kind) + u' ' + id);
        };
        a.setTitle = [this](const QString& id, const QString& title) {
            log.calls.push_back(u"setTitle "_s + id + u' ' + title);
        };
        a.reveal = [this](const QString& folder) { log.calls.push_back(u"reveal "_s + folder); };
        return a;
    }

    // Does not call appear(): tests about jumps, rename requests or the title do that themselves,
    // since what happens before and after it is part of what they check. Creating the model here
    // means that meetings added earlier are already on disk when it loads.
    std::unique_ptr<MeetingPageViewModel> page(const QString& id)
    {
        if (!model)
            model = makeModel();
        return std::make_unique<MeetingPageViewModel>(*model, id, actions(), clock, &pasteboard);
    }

    // Changes the stored meeting the way the model does.
    void change(const QString& id, const std::function<void(Meeting&)>& edit)
    {
        // Edits a copy and saves it whole, which is what makes an open page reread the meeting. It
        // needs a running model, so call page() or makeModel() first, and the id must exist
        // because the optional is dereferenced unchecked.
        Meeting meeting = *model->store().meeting(id);
        edit(meeting);
        model->store().save(meeting);
    }

    // Moves the fake clock and then runs the due steps by hand, because a test body does not
    // return to the event loop between checks. Delays of seconds are thus tested to the
    // millisecond without waiting.
    void stepClock(qint64 ms, MeetingPageViewModel& vm)
    {
        clock.set(clock.now().addMSecs(ms));
        vm.runDueJumpSteps();
    }

    // Null until page() or the test creates it. addMeeting reads that null as the sign to write
    // through a store of its own.
    std::unique_ptr<test::TestableAppModel> model;
    FakePasteboard pasteboard;
    ActionLog log;
};

// Takes start and end pairs in seconds. The text is the same throughout, as the tests that use it
// look at times and row counts.
std::vector<TranscriptSegment> starts(std::initializer_list<std::pair<double, double>> spans)
{
    std::vector<TranscriptSegment> segments;
    for (const auto& [start, end] : spans)
        segments.push_back(segment(start, end, u"x"_s));
    return segments;
}

} // namespace

// The choice has three steps: the first start in the second that begins at t, else the first
// segment ending after t, else the last one.
TEST(MeetingPageJump, ChoosesTheSegment)
{
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> transcript;
        double t;
        // Unset when there is no line to jump to, which happens with an empty transcript.
        std::optional<int> line;
    };
    const std::vector<Case> cases{
        {"a start in [t, t+1)", starts({{9.2, 10.4}, {10.4, 12.0}, {12.0, 14.0}}), 10.0, 1},
        {"no start: the first ending after t", starts({{8.0, 12.0}, {11.0, 13.0}}), 10.0, 0},
        {"past the end: the last", starts({{1.0, 2.0}, {2.0, 3.0}}), 50.0, 1},
        {"a start at t + 1 is not in the window", starts({{5.0, 9.0}, {11.0, 12.0}}), 10.0, 1},
        {"a start exactly at t", starts({{8.0, 10.5}, {10.0, 11.0}}), 10.0, 1},
        {"no segments", {}, 10.0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingPageViewModel::jumpLine(c.transcript, c.t), c.line) << c.name;
}

// The raw values are the Spanish tab labels, accent included. An English name is not accepted and
// yields no tab, so the caller has to handle the unset result.
TEST(MeetingPageTabs, RawValues)
{
    EXPECT_EQ(MeetingPageViewModel::tabFromRawValue(u"Resumen"_s), MeetingPageViewModel::Tab::summary);
    EXPECT_EQ(MeetingPageViewModel::tabFromRawValue(u"Transcripción"_s), MeetingPageViewModel::Tab::transcript);
    EXPECT_EQ(MeetingPageViewModel::tabFromRawValue(u"transcript"_s), std::nullopt);
}

// Follows one jump through its timetable: the row is marked at once, the scroll comes after 150
// ms, and the mark goes 3000 ms after the scroll.
TEST_F(MeetingPageTest, InitialMomentMarksScrollsAndUnmarks)
{
    const QString id = addMeeting([](Meeting& m) { m.transcript = starts({{9.2, 10.4}, {10.4, 12.0}, {12.0, 14.0}}); });
    auto vm = page(id);
    QSignalSpy scrolls(vm.get(), &MeetingPageViewModel::scrollRequested);
    vm->setInitialMoment(10.0);
    vm->appear();

    EXPECT_EQ(vm->tab(), MeetingPageViewModel::Tab::transcript);
    EXPECT_EQ(vm->highlightedLine(), 1);
    EXPECT_TRUE(vm->isMarked(1));
    EXPECT_FALSE(vm->isMarked(0));
    EXPECT_EQ(vm->transcriptRows().data(vm->transcriptRows().index(1), MeetingTranscriptRows::markedRole), true);
    // At 100 ms the scroll is not due yet; the next 50 ms bring it to exactly 150.
    stepClock(100, *vm);
    EXPECT_EQ(scrolls.count(), 0);
    stepClock(50, *vm);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls[0][0].toString(), u"line-1"_s);
    // Now at 150 + 2999 = 3149 ms, one short of the end, so both the mark and the target still
    // stand. The last millisecond clears them and leaves no step queued.
    stepClock(2999, *vm);
    EXPECT_EQ(vm->highlightedLine(), 1);
    EXPECT_EQ(vm->jumpTarget(), 10.0);
    stepClock(1, *vm);
    EXPECT_EQ(vm->highlightedLine(), std::nullopt);
    EXPECT_EQ(vm->jumpTarget(), std::nullopt);
    EXPECT_FALSE(vm->hasPendingJumpSteps());
}

// Each jump keeps its own timetable, so a later one does not cancel the earlier one's steps. The
// clean-up therefore has to check whether the marked row is still its own.
TEST_F(MeetingPageTest, JumpsOverlapAndRepeat)
{
    const QString id = addMeeting([](Meeting& m) { m.transcript = starts({{0, 5}, {5, 10}, {10, 15}}); });
    auto vm = page(id);
    vm->appear();
    QSignalSpy scrolls(vm.get(), &MeetingPageViewModel::scrollRequested);

    // Taking this call as 0 ms, its clean-up falls at 3150. The second jump starts at 1000, so its
    // own falls at 4150.
    vm->showMoment(0);
    stepClock(1000, *vm);
    vm->showMoment(10);
    EXPECT_EQ(vm->highlightedLine(), 2);
    // The first jump's clean-up leaves the second row marked.
    stepClock(2200, *vm);
    // The clock stands at 3200, past the first clean-up and before the second. The jump target is
    // already cleared while the newer mark remains; at 4200 the mark goes too.
    EXPECT_EQ(vm->highlightedLine(), 2);
    EXPECT_EQ(vm->jumpTarget(), std::nullopt);
    stepClock(1000, *vm);
    EXPECT_EQ(vm->highlightedLine(), std::nullopt);

    // Asking again during a jump changes nothing; once it ended it jumps again.
    scrolls.clear();
    vm->showMoment(5);
    stepClock(150, *vm);
    // The target is still 5 here, so the call is ignored: by 300 ms there has been one scroll, not
    // two. Once the clean-up has cleared the target, the same moment counts as a new request.
    vm->showMoment(5);
    stepClock(150, *vm);
    EXPECT_EQ(scrolls.count(), 1);
    stepClock(3000, *vm);
    EXPECT_EQ(vm->jumpTarget(), std::nullopt);
    vm->showMoment(5);
    EXPECT_EQ(vm->highlightedLine(), 1);
    stepClock(150, *vm);
    EXPECT_EQ(scrolls.count(), 2);
}

// With no line to jump to, the page must not switch to the transcript tab or queue any step, or
// the reader would be taken from the summary to an empty list.
TEST_F(MeetingPageTest, JumpWithoutTranscriptChangesNothing)
{
    const QString id = addMeeting([](Meeting& m) { m.summary = minutes; });
    auto vm = page(id);
    vm->appear();
    vm->showMoment(10);
    EXPECT_EQ(vm->tab(), MeetingPageViewModel::Tab::summary);
    EXPECT_EQ(vm->highlightedLine(), std::nullopt);
    EXPECT_FALSE(vm->hasPendingJumpSteps());
}

// Here real time passes: qWait runs the event loop for 200 ms, beyond the 150 ms scroll delay.
// There is no value to check, so the test passes by getting through the wait without a crash.
TEST_F(MeetingPageTest, JumpTimersDieWithThePage)
{
    const QString id = addMeeting([](Meeting& m) { m.transcript = starts({{0, 5}}); });
    auto vm = page(id);
    vm->appear();
    vm->showMoment(0);
    EXPECT_TRUE(vm->hasPendingJumpSteps());
    vm.reset();
    // A timer left behind would call into the freed page here.
    QTest::qWait(200);
    SUCCEED();
}

// A request is acted on when it names the page's meeting and the page has appeared. It is then
// cleared and announced once, and the title field opens. A request for another meeting stays as it
// was, with no signal.
TEST_F(MeetingPageTest, RenameRequest)
{
    // Both titles are set to show which one the field starts from: the automatic title goes before
    // the stored "Zoom".
    const QString mine = addMeeting([](Meeting& m) { m.title = u"Zoom"_s; m.autoTitle = u"Plan de lanzamiento"_s; });
    const QString other = addMeeting([](Meeting&) {});
    struct Case {
        const char* name;
        QString request;
        bool onAppear;
        bool consumed;
    };
    const std::vector<Case> cases{
        {"this meeting, on appearance", mine, true, true},
        {"this meeting, while shown", mine, false, true},
        {"another meeting", other, true, false},
        {"another meeting, while shown", other, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = page(mine);
        QSignalSpy consumed(vm.get(), &MeetingPageViewModel::renameRequestConsumed);
        if (c.onAppear) {
            vm->setRenameRequest(c.request);
            EXPECT_FALSE(vm->isEditingTitle()); // nothing before the page shows
            vm->appear();
        } else {
            vm->appear();
            vm->setRenameRequest(c.request);
        }
        EXPECT_EQ(consumed.count(), c.consumed ? 1 : 0);
        EXPECT_EQ(vm->renameRequest(), c.consumed ? QString() : c.request);
        EXPECT_EQ(vm->isEditingTitle(), c.consumed);
        EXPECT_EQ(vm->titleDraft(), c.consumed ? u"Plan de lanzamiento"_s : QString());
    }
}

// Runs on the model's own actions, so the commit travels through the model to the store and back
// to the page.
TEST_F(MeetingPageTest, TitleCommit)
{
    const QString id = addMeeting([](Meeting& m) { m.title = u"Zoom"_s; });
    // Created by hand because page() would attach the logging actions, and then nothing would be
    // stored.
    model = makeModel();
    auto vm = std::make_unique<MeetingPageViewModel>(*model, id, MeetingPageViewModel::modelActions(*model), clock,
                                                     &pasteboard);
    vm->appear();
    vm->beginEditingTitle();
    EXPECT_EQ(vm->titleDraft(), u"Zoom"_s);
    // The outer spaces are trimmed on commit; the one between the words stays.
    vm->setTitleDraft(u"  Revisión semanal "_s);
    QSignalSpy changed(vm.get(), &MeetingPageViewModel::meetingChanged);
    vm->commitTitle();
    EXPECT_FALSE(vm->isEditingTitle());
    EXPECT_EQ(model->store().meeting(id)->customTitle, u"Revisión semanal"_s);
    EXPECT_EQ(vm->shownTitle(), u"Revisión semanal"_s);
    // At least one, since how many times the page announces a change for a single commit is not
    // part of the rule.
    EXPECT_GE(changed.count(), 1);

    // An emptied field clears the custom title: the stored title shows again.
    vm->beginEditingTitle();
    // Blanks alone trim to nothing, which removes the custom title rather than storing an empty
    // one.
    vm->setTitleDraft(u"   "_s);
    vm->commitTitle();
    EXPECT_EQ(model->store().meeting(id)->customTitle, std::nullopt);
    EXPECT_EQ(vm->shownTitle(), u"Zoom"_s);
}

// Copying depends on the text alone, whatever the status. Follow-up also needs a status that is
// not in progress, as does resummarizing, which requires a transcript. Reprocessing needs the
// audio and a settled status, done or failed.
TEST_F(MeetingPageTest, ActionsEnableTable)
{
    const auto transcript = starts({{0, 5}});
    struct Case {
        const char* name;
        MeetingStatus status;
        bool summary;
        bool transcript;
        bool audio;
        // follow-up, copy summary, copy transcript, resummarize, reprocess
        bool followUp, copySummary, copyTranscript, resummarize, reprocess;
        // Follows the missing audio and not the status: the meeting left in recording shows the
        // tip too, as it has no audio file.
        bool deletedAudioTip;
    };
    const std::vector<Case> cases{
        {"done with everything", MeetingStatus::done, true, true, true, true, true, true, true, true, false},
        {"no summary", MeetingStatus::done, false, true, true, false, false, true, true, true, false},
        {"failed, no transcript", MeetingStatus::failed, false, false, true, false, false, false, false, true, false},
        {"audio deleted", MeetingStatus::done, true, true, false, true, true, true, true, false, true},
        {"summarizing with audio", MeetingStatus::summarizing, true, true, true, false, true, true, false, false, false},
        {"transcribing", MeetingStatus::transcribing, false, false, true, false, false, false, false, false, false},
        {"recording left from a crash", MeetingStatus::recording, true, true, false, false, true, true, false, false, true},
    };
    // Filled in the order of the cases, so ids[i] belongs to cases[i] in both loops below.
    std::vector<QString> ids;
    for (const Case& c : cases)
        ids.push_back(addMeeting(
            [&](Meeting& m) {
                if (c.summary)
                    m.summary = minutes;
                if (c.transcript)
                    m.transcript = transcript;
            },
            c.audio));
    // Statuses set once the model runs: at start it settles unfinished ones.
    model = makeModel();
    for (size_t i = 0; i < cases.size(); ++i)
        change(ids[i], [&](Meeting& m) { m.status = cases[i].status; });
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        auto vm = page(ids[i]);
        EXPECT_EQ(vm->canFollowUp(), c.followUp);
        EXPECT_EQ(vm->canCopySummary(), c.copySummary);
        EXPECT_EQ(vm->canCopyTranscript(), c.copyTranscript);
        EXPECT_EQ(vm->canResummarize(), c.resummarize);
        EXPECT_EQ(vm->canReprocess(), c.reprocess);
        EXPECT_EQ(vm->reprocessTooltip(),
                  c.deletedAudioTip ? u"El audio de esta reunión ya se borró (Ajustes › Grabación)."_s : QString());

        log.calls.clear();
        // The three actions are called even when disabled, because the page itself must refuse
        // them; a call that got through would show up in the log.
        vm->resummarize();
        vm->reprocess();
        vm->chooseTemplate(u"sales"_s);
        std::vector<QString> expected;
        if (c.resummarize)
            expected.push_back(u"resummarize "_s + ids[i]);
        if (c.reprocess)
            expected.push_back(u"reprocess "_s + ids[i]);
        // Choosing a type follows the same condition as resummarizing, so a page that cannot
        // resummarize passes no type on either.
        if (c.resummarize)
            expected.push_back(u"setTemplate sales "_s + ids[i]);
        EXPECT_EQ(log.calls, expected);
    }
}

// Without a stored type the menu falls back on the summary: if there is one the type reads as
// General and is checked, otherwise it reads as unidentified and nothing is checked.
TEST_F(MeetingPageTest, TemplateSubmenu)
{
    struct Case {
        const char* name;
        bool summary;
        std::optional<MeetingTemplate> stored;
        QString title;
        QString checked; // raw value, empty: none
    };
    const std::vector<Case> cases{
        {"no summary, no type", false, std::nullopt, u"Tipo de reunión: Sin identificar"_s, QString()},
        {"a summary, no type", true, std::nullopt, u"Tipo de reunión: General"_s, u"general"_s},
        {"a stored type", true, MeetingTemplate::oneOnOne, u"Tipo de reunión: 1:1"_s, u"one-on-one"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = addMeeting([&](Meeting& m) {
            // Present in all cases, since chooseTemplate does nothing for a meeting that cannot be
            // resummarized.
            m.transcript = starts({{0, 5}});
            if (c.summary)
                m.summary = minutes;
            m.templateKind = c.stored;
        });
        auto vm = page(id);
        EXPECT_EQ(vm->templateMenuTitle(), c.title);
        QStringList raws;
        QStringList checked;
        for (const QVariant& item : vm->templateItems()) {
            const QVariantMap map = item.toMap();
            raws << map[u"raw"_s].toString();
            if (map[u"checked"_s].toBool())
                checked << map[u"raw"_s].toString();
        }
        // The order is part of the check: it is the order in which the menu lists the types.
        EXPECT_EQ(raws, (QStringList{u"general"_s, u"one-on-one"_s, u"sales"_s, u"interview"_s, u"standup"_s}));
        EXPECT_EQ(checked, c.checked.isEmpty() ? QStringList() : QStringList{c.checked});

        // Choosing the current type asks again all the same.
        log.calls.clear();
        vm->chooseTemplate(c.checked.isEmpty() ? u"general"_s : c.checked);
        EXPECT_EQ(log.calls, std::vector<QString>{u"setTemplate "_s + (c.checked.isEmpty() ? u"general"_s : c.checked)
                                                  + u' ' + id});
    }
}

// Covers what each copy puts on the pasteboard and the folder passed to reveal.
TEST_F(MeetingPageTest, CopiesAndReveal)
{
    const QString id = addMeeting([](Meeting& m) {
        m.summary = u"Intro sin título.\n\n## Acuerdos\n- Lanzar\n\n## Tareas\n- [ ] Mandar contrato — Marta\n"_s;
        m.transcript = {segment(0, 4, u"Hola a todos"_s, Speaker::me()), segment(4, 9, u"Empecemos"_s)};
    });
    auto vm = page(id);

    // The text before the first heading is not a section, so the indexes start at "Acuerdos" and
    // copySection(1) below means "Tareas". Copying the whole summary does include that opening
    // text.
    EXPECT_EQ(vm->sectionTitles(), (QStringList{u"Acuerdos"_s, u"Tareas"_s}));

    vm->copySection(1);
    ASSERT_TRUE(pasteboard.contents.has_value());
    EXPECT_TRUE(pasteboard.contents->plainText.contains(u"Mandar contrato"_s));
    EXPECT_FALSE(pasteboard.contents->plainText.contains(u"Lanzar"_s));

    vm->copySummary();
    EXPECT_TRUE(pasteboard.contents->plainText.contains(u"Intro sin título."_s));
    EXPECT_TRUE(pasteboard.contents->plainText.contains(u"Lanzar"_s));

    pasteboard.calls.clear();
    vm->copyTranscript();
    // One clear, then one write. The order matters, as a clear that came last would throw away the
    // copied text.
    EXPECT_EQ(pasteboard.calls, (QStringList{u"clear"_s, u"write"_s}));
    EXPECT_EQ(pasteboard.contents->plainText, model->store().meeting(id)->displayTranscriptText());
    // The transcript is copied as plain text alone, with neither HTML nor RTF beside it.
    EXPECT_TRUE(pasteboard.contents->html.isEmpty());
    EXPECT_FALSE(pasteboard.contents->rtf.has_value());

    vm->revealFolder();
    EXPECT_EQ(log.calls, std::vector<QString>{u"reveal "_s + *model->store().folderPath(id)});
}

// No summary means no sections, so index 0 is already out of range. Neither call may touch the
// pasteboard, not even to clear it, or the user would lose what was copied before.
TEST_F(MeetingPageTest, CopyWithoutSummaryDoesNothing)
{
    const QString id = addMeeting([](Meeting& m) { m.transcript = starts({{0, 5}}); });
    auto vm = page(id);
    EXPECT_TRUE(vm->sectionTitles().isEmpty());
    vm->copySummary();
    vm->copySection(0);
    EXPECT_TRUE(pasteboard.calls.isEmpty());
}

TEST_F(MeetingPageTest, FollowUpSheet)
{
    const QString id = addMeeting([](Meeting& m) { m.summary = minutes; });
    auto vm = page(id);
    QSignalSpy spy(vm.get(), &MeetingPageViewModel::showFollowUpChanged);
    EXPECT_FALSE(vm->showFollowUp());
    vm->openFollowUp();
    EXPECT_TRUE(vm->showFollowUp());
    vm->closeFollowUp();
    EXPECT_FALSE(vm->showFollowUp());
    // One signal for opening and one for closing.
    EXPECT_EQ(spy.count(), 2);
}

// A page is live when the model says it is recording this very meeting. The stored status is not
// enough, as the stale meeting shows: it says recording but is drawn from its stored segments.
TEST_F(MeetingPageTest, TranscriptTabStates)
{
    const QString rows = addMeeting([](Meeting& m) { m.transcript = starts({{0, 5}, {5, 9}}); });
    const QString empty = addMeeting([](Meeting&) {});
    const QString stale = addMeeting([](Meeting& m) { m.transcript = starts({{0, 5}}); });
    const QString recording = addMeeting([](Meeting&) {});
    model = makeModel();
    change(stale, [](Meeting& m) { m.status = MeetingStatus::recording; });
    change(recording, [](Meeting& m) { m.status = MeetingStatus::recording; });
    // Writing the field directly sends no signal, so it is emitted by hand on the next line.
    model->m_recordingID = recording;
    emit model->recordingIDChanged();

    struct Case {
        const char* name;
        QString id;
        bool live;
        MeetingPageViewModel::TranscriptState state;
        int rowCount;
    };
    const std::vector<Case> cases{
        {"segments", rows, false, MeetingPageViewModel::TranscriptState::rows, 2},
        {"none", empty, false, MeetingPageViewModel::TranscriptState::empty, 0},
        {"a recording status left from a crash", stale, false, MeetingPageViewModel::TranscriptState::rows, 1},
        {"the recording", recording, true, MeetingPageViewModel::TranscriptState::live, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = page(c.id);
        vm->setTab(MeetingPageViewModel::Tab::transcript);
        EXPECT_EQ(vm->isLive(), c.live);
        EXPECT_EQ(vm->transcriptState(), c.state);
        EXPECT_EQ(vm->transcriptRows().rowCount(), c.rowCount);
    }
}

// The open page must follow a save without being reopened. Going from no transcript to three
// segments changes both the row count and the actions on offer.
TEST_F(MeetingPageTest, RereadsTheMeetingWhenTheStoreChanges)
{
    const QString id = addMeeting([](Meeting& m) { m.status = MeetingStatus::transcribing; });
    auto vm = page(id);
    vm->setTab(MeetingPageViewModel::Tab::transcript);
    EXPECT_FALSE(vm->canCopyTranscript());
    change(id, [](Meeting& m) {
        m.status = MeetingStatus::done;
        m.transcript = starts({{0, 5}, {5, 9}, {9, 12}});
    });
    EXPECT_TRUE(vm->canResummarize());
    EXPECT_EQ(vm->transcriptRows().rowCount(), 3);
}

// Find ----------------------------------------------------------------------

class MeetingPageFindTest : public MeetingPageTest {
protected:
    // Adds the meeting before the page, so the model finds it on disk when page() starts it. The
    // find bar is left closed; each test opens it if it needs to.
    void SetUp() override
    {
        MeetingPageTest::SetUp();
        id = addMeeting([](Meeting& m) {
            m.summary = minutes;
            // Chosen for the counts below: each text has an "a", which gives that query four
            // matches, and the third says "reunión" twice to show that a segment counts once.
            m.transcript = {
                segment(0, 4, u"Bienvenidos a la reunión"_s, Speaker::me()),
                segment(4, 9, u"Hablemos del martes"_s),
                segment(9, 12, u"Otra REUNIÓN el viernes, reunión corta"_s),
                segment(12, 15, u"Gracias"_s),
            };
            // Makes "Marta" a name belonging to drawn rows but found in none of the spoken texts,
            // so a match on the transcript tab could come only from the name.
            m.speakerNames = std::map<QString, QString>{{Speaker::others().rawValue(), u"Marta"_s}};
        });
        vm = page(id);
        vm->appear();
    }

    QString id;
    // Being a member of the derived fixture, the page is destroyed before the model, pasteboard
    // and log in the base.
    std::unique_ptr<MeetingPageViewModel> vm;
};

// Matches are row ids, one per line or segment however often the text occurs in it. The search
// works on the text as drawn, and each new tab or query starts again at the first match.
TEST_F(MeetingPageFindTest, Matches)
{
    using Tab = MeetingPageViewModel::Tab;
    // Display lines of the minutes: 0 intro, 1 "## Acuerdos", 2 "- Lanzar el **mar**tes",
    // 3 "- La REUNIÓN…", 4 "## Tareas", 5 the to-do.
    struct Case {
        const char* name;
        Tab tab;
        QString query;
        QStringList matches;
        QString counter;
    };
    // Blank and unmatched queries differ in the counter: spaces alone leave it empty, while a real
    // query with no match reads "Sin resultados".
    const std::vector<Case> cases{
        {"folded on the summary", Tab::summary, u"reunion"_s, {u"summary-line-0"_s, u"summary-line-3"_s}, u"1 de 2"_s},
        {"folded on the transcript, once per segment", Tab::transcript, u"reunion"_s, {u"line-0"_s, u"line-2"_s},
         u"1 de 2"_s},
        {"a word broken by markup is found as drawn", Tab::summary, u"martes"_s, {u"summary-line-2"_s}, u"1 de 1"_s},
        {"markup marks are not drawn, so not found", Tab::summary, u"**mar**"_s, {}, u"Sin resultados"_s},
        {"nor heading signs", Tab::summary, u"##"_s, {}, u"Sin resultados"_s},
        {"nor a to-do's box", Tab::summary, u"[ ]"_s, {}, u"Sin resultados"_s},
        {"a to-do's text", Tab::summary, u"contrato"_s, {u"summary-line-5"_s}, u"1 de 1"_s},
        {"a speaker's name is not searched", Tab::transcript, u"Marta"_s, {}, u"Sin resultados"_s},
        {"nor a time", Tab::transcript, u"00:04"_s, {}, u"Sin resultados"_s},
        {"spaces only", Tab::transcript, u"  \t "_s, {}, QString()},
        {"trimmed of spaces and tabs", Tab::transcript, u"\tgracias  "_s, {u"line-3"_s}, u"1 de 1"_s},
    };
    vm->openFind();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm->setTab(c.tab);
        vm->setFindQuery(c.query);
        EXPECT_EQ(vm->findMatches(), c.matches);
        EXPECT_EQ(vm->findCounter(), c.counter);
        EXPECT_EQ(vm->findTarget(), c.matches.isEmpty() ? std::nullopt : std::optional<QString>(c.matches[0]));
        EXPECT_EQ(vm->canStepFind(), c.matches.size() >= 2);
        // The query is handed on as typed, spaces and tabs included, so whatever paints it has to
        // trim it the same way the search does.
        EXPECT_EQ(vm->findHighlight(), c.query);
        if (c.tab != Tab::summary)
            continue;
        // The counted lines are exactly the painted ones.
        MarkdownView painter;
        painter.setMarkdown(minutes);
        painter.setHighlight(vm->findHighlight());
        QStringList painted;
        // A row counts once however many of its runs are found. "martes" is spread over a bold run
        // and a plain one but still adds a single id.
        for (const MarkdownView::Row& row : painter.rows())
            if (std::ranges::any_of(row.text.runs, &InlineRun::found))
                painted.append(row.id);
        EXPECT_EQ(painted, c.matches);
    }
}

// A query can be set while the bar is closed, but it must have no effect on the matches or on the
// summary's painting.
TEST_F(MeetingPageFindTest, ClosedBarFindsAndPaintsNothing)
{
    vm->setFindQuery(u"reunion"_s);
    EXPECT_TRUE(vm->findMatches().isEmpty());
    EXPECT_EQ(vm->findHighlight(), QString());
    EXPECT_EQ(vm->summaryView().highlight(), QString());
}

// Positions count from 0 and the counter from 1, so number 1 reads "2 de 4". Next from 3 returns
// to 0, and previous from 0 goes to 3.
TEST_F(MeetingPageFindTest, SteppingWrapsAround)
{
    vm->openFind();
    vm->setTab(MeetingPageViewModel::Tab::transcript);
    vm->setFindQuery(u"a"_s); // every segment
    ASSERT_EQ(vm->findMatches().size(), 4);
    struct Step {
        bool next;
        int number;
        QString counter;
    };
    const std::vector<Step> steps{
        {true, 1, u"2 de 4"_s}, {true, 2, u"3 de 4"_s}, {true, 3, u"4 de 4"_s},
        {true, 0, u"1 de 4"_s}, {false, 3, u"4 de 4"_s}, {false, 2, u"3 de 4"_s},
    };
    QSignalSpy scrolls(vm.get(), &MeetingPageViewModel::scrollRequested);
    for (const Step& step : steps) {
        step.next ? vm->findNext() : vm->findPrevious();
        EXPECT_EQ(vm->findNumber(), step.number);
        EXPECT_EQ(vm->findCounter(), step.counter);
        // takeLast() needs a non-empty list, hence the assertion that stops the test first. The
        // last scroll must lead to the match the step has just reached.
        ASSERT_FALSE(scrolls.isEmpty());
        EXPECT_EQ(scrolls.takeLast()[0].toString(), vm->findTarget());
    }
    // The current match is marked on the transcript tab only.
    EXPECT_TRUE(vm->isMarked(2));
    EXPECT_EQ(vm->transcriptRows().data(vm->transcriptRows().index(2), MeetingTranscriptRows::markedRole), true);
    // Row text is HTML, and the found words are wrapped in a span with a background colour.
    EXPECT_TRUE(vm->transcriptRows().textAt(2).contains(u"background-color"_s));
}

// With a single match a step stays on it. With none there is nothing to wrap around, so the
// position stays at 0 and there is no target.
TEST_F(MeetingPageFindTest, OneMatchKeepsItsPlace)
{
    vm->openFind();
    vm->setTab(MeetingPageViewModel::Tab::transcript);
    vm->setFindQuery(u"gracias"_s);
    vm->findNext();
    EXPECT_EQ(vm->findNumber(), 0);
    EXPECT_EQ(vm->findCounter(), u"1 de 1"_s);
    vm->setFindQuery(u"nada de esto"_s);
    vm->findNext();
    vm->findPrevious();
    EXPECT_EQ(vm->findNumber(), 0);
    EXPECT_EQ(vm->findTarget(), std::nullopt);
}

// The stored position is not corrected when matches disappear; it is limited to the last one when
// read. Position 3 with two matches left therefore shows "2 de 2" and targets line-1, while
// findNumber still says 3.
TEST_F(MeetingPageFindTest, PositionPastTheCountReadsAsTheLast)
{
    vm->openFind();
    vm->setTab(MeetingPageViewModel::Tab::transcript);
    vm->setFindQuery(u"a"_s);
    for (int i = 0; i < 3; ++i)
        vm->findNext();
    ASSERT_EQ(vm->findNumber(), 3);
    // The meeting's text changes: two matches are left.
    change(id, [](Meeting& m) { m.transcript.resize(2); });
    EXPECT_EQ(vm->findMatches().size(), 2);
    EXPECT_EQ(vm->findNumber(), 3);
    EXPECT_EQ(vm->findCounter(), u"2 de 2"_s);
    EXPECT_EQ(vm->findTarget(), u"line-1"_s);
    // A step brings the position back into range, here by wrapping from the last match to the
    // first.
    vm->findNext();
    EXPECT_EQ(vm->findNumber(), 0);
    EXPECT_EQ(vm->findTarget(), u"line-0"_s);
}

// The query is shared by the two tabs, but the position is not: a switch goes back to the first
// match of the new tab and scrolls to it.
TEST_F(MeetingPageFindTest, TabSwitchKeepsTheQueryAndClosingClearsIt)
{
    vm->openFind();
    vm->setFindQuery(u"reunion"_s);
    vm->findNext();
    EXPECT_EQ(vm->findTarget(), u"summary-line-3"_s);
    EXPECT_EQ(vm->summaryView().currentID(), u"summary-line-3"_s);
    EXPECT_EQ(vm->summaryView().highlight(), u"reunion"_s);
    // The summary's current match marks no transcript row.
    EXPECT_FALSE(vm->isMarked(3));

    QSignalSpy scrolls(vm.get(), &MeetingPageViewModel::scrollRequested);
    vm->setTab(MeetingPageViewModel::Tab::transcript);
    EXPECT_EQ(vm->findQuery(), u"reunion"_s);
    EXPECT_EQ(vm->findNumber(), 0);
    EXPECT_EQ(vm->findCounter(), u"1 de 2"_s);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls[0][0].toString(), u"line-0"_s);

    // Ctrl+F with the bar open keeps the query and refocuses the field.
    QSignalSpy focus(vm.get(), &MeetingPageViewModel::findFocusRequested);
    vm->openFind();
    EXPECT_EQ(focus.count(), 1);
    EXPECT_EQ(vm->findQuery(), u"reunion"_s);

    vm->closeFind();
    EXPECT_FALSE(vm->showFind());
    EXPECT_EQ(vm->findQuery(), QString());
    EXPECT_EQ(vm->findNumber(), 0);
    EXPECT_TRUE(vm->findMatches().isEmpty());
    EXPECT_FALSE(vm->transcriptRows().textAt(0).contains(u"background-color"_s));
    // While painted, "reunión" sits in its own span, which breaks up the sentence. Finding it
    // whole again shows that the row text was rebuilt without the highlight.
    EXPECT_TRUE(vm->transcriptRows().textAt(0).contains(u"Bienvenidos a la reunión"_s));
}

// The same page object moves to another meeting. Both have the same minutes, so a query that
// survived would still find matches; the bar and query must go all the same.
TEST_F(MeetingPageFindTest, AnotherMeetingClosesTheBar)
{
    const QString other = addMeeting([](Meeting& m) { m.summary = minutes; });
    vm->openFind();
    vm->setFindQuery(u"reunion"_s);
    vm->setMeetingID(other);
    EXPECT_FALSE(vm->showFind());
    EXPECT_EQ(vm->findQuery(), QString());
}

TEST_F(MeetingPageFindTest, LiveTranscriptFindsNothing)
{
    // The model already exists from SetUp. The id and the status are both in place before the
    // signal goes out, so a page that reacts to it sees a complete recording.
    model->m_recordingID = id;
    change(id, [](Meeting& m) { m.status = MeetingStatus::recording; });
    emit model->recordingIDChanged();
    ASSERT_TRUE(vm->isLive());
    vm->openFind();
    vm->setTab(MeetingPageViewModel::Tab::transcript);
    vm->setFindQuery(u"reunion"_s);
    // The stored segments do contain "reunión", but a live transcript tab does not search them.
    // The counter still treats it as a query without results.
    EXPECT_TRUE(vm->findMatches().isEmpty());
    EXPECT_EQ(vm->findCounter(), u"Sin resultados"_s);
    // The summary tab still finds in the minutes.
    vm->setTab(MeetingPageViewModel::Tab::summary);
    EXPECT_EQ(vm->findMatches().size(), 2);
}
