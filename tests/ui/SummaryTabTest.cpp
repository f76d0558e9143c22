// The summary tab: its three states by the meeting's status, minutes, live
// recording, transcript and status detail; the reassigned notice; the live
// preview's button; the find bar's painting; and its QML in each state.
#include "MeetingPageFixture.h"
#include "QmlHarness.h"

#include "ui/library/MarkdownView.h"
#include "ui/library/MeetingTipsViewModel.h"
#include "ui/panels/AddedTasksSection.h"
#include "ui/panels/NotesSection.h"
#include "ui/panels/SummaryTabViewModel.h"

#include <QQuickItem>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace kavu::test {
namespace {

// Checks SummaryTabViewModel directly and then through SummaryTab.qml. Tests add a meeting to the
// fixture's model, say which meeting is being recorded where that matters, and read what the tab
// offers for it. Requests to write a summary or save notes end in the recording lists of
// SummaryTabTest, so they can be counted without running the real work. QML builds its own view
// model, so the QML fixture hands it the same actions through the static defaultActions hook,
// which has to be put back afterwards. The text here gives three rows, heading 0, bullet 1 and
// to-do 2, which tests address by MarkdownView::lineID.
const QString minutes = u"## Acuerdos\n- Revisar la reunión del lunes\n- [ ] Mandar contrato — Marta\n"_s;

class SummaryTabTest : public MeetingPageFixture {
protected:
    void SetUp() override
    {
        MeetingPageFixture::SetUp();
        // The recorders only note the call: the meeting's status and notes stay as they were, so a
        // test that needs the effect makes the change itself with update().
        actions.resummarize = [this](const QString& id) { resummarized.push_back(id); };
        actions.setNotes = [this](const QString& text, const QString& id) { notesSaved.push_back({text, id}); };
        actions.addTask = [](const QString&, const QString&) { return true; };
    }

    // The actions go in before the model and the meeting, so that the recorders serve this tab and
    // not the defaultActions hook. The tab comes back with its meeting set, ready to be read.
    std::unique_ptr<SummaryTabViewModel> tab(const QString& id)
    {
        auto vm = std::make_unique<SummaryTabViewModel>();
        vm->setActions(actions);
        vm->setModel(model.get());
        vm->setMeetingID(id);
        return vm;
    }

    SummaryTabViewModel::Actions actions;
    std::vector<QString> resummarized;
    std::vector<std::pair<QString, QString>> notesSaved;
};

TEST_F(SummaryTabTest, StatesByStatusMinutesLiveTranscriptAndDetail)
{
    using S = SummaryTabViewModel::State;
    // An empty string means that nothing is shown. The three texts are compared only in the empty
    // state, but `button` also tells in every row whether writeSummary may reach the action.
    struct Row {
        const char* name;
        MeetingStatus status;
        bool hasMinutes;
        bool live;
        bool lines;
        bool detail;
        S state;
        const char* title;
        const char* description;
        const char* button;
    };
    // Minutes win over the status, so they stay on screen while being rewritten or after a
    // failure. Without them the meeting being recorded is live and the rest are empty. The button
    // needs three things at once: status done, a transcript with lines, and no status detail. Each
    // of the last four rows lacks one of these at most, and only the row that lacks none has the
    // button.
    const std::vector<Row> table = {
        {"done with minutes", MeetingStatus::done, true, false, true, false, S::minutes, "", "", ""},
        {"minutes being rewritten", MeetingStatus::summarizing, true, false, true, true, S::minutes, "", "", ""},
        {"failed, minutes survive", MeetingStatus::failed, true, false, true, true, S::minutes, "", "", ""},
        {"live recording", MeetingStatus::recording, false, true, false, false, S::live, "", "", ""},
        {"recording, not the current one", MeetingStatus::recording, false, false, false, false, S::empty,
         "Preparando el resumen…", "Esto puede tardar unos minutos.", ""},
        // The header says the transcription is under way: the tab agrees.
        {"transcribing", MeetingStatus::transcribing, false, false, false, true, S::empty,
         "Esperando la transcripción…", "El resumen se escribe en cuanto termine. Esto puede tardar unos minutos.", ""},
        {"summarizing without minutes", MeetingStatus::summarizing, false, false, true, true, S::empty,
         "Preparando el resumen…", "Esto puede tardar unos minutos.", ""},
        {"done, empty transcript", MeetingStatus::done, false, false, false, false, S::empty, "Sin resumen", "", ""},
        {"done, lines, no detail", MeetingStatus::done, false, false, true, false, S::empty, "Sin resumen", "",
         "Escribir el resumen"},
        {"done, lines, a detail", MeetingStatus::done, false, false, true, true, S::empty, "Sin resumen", "", ""},
        {"failed without minutes", MeetingStatus::failed, false, false, true, false, S::empty, "Sin resumen", "", ""},
    };
    for (const Row& row : table) {
        const Meeting meeting = add([&](Meeting& m) {
            m.status = row.status;
            if (row.hasMinutes)
                m.summary = minutes;
            if (row.lines)
                m.transcript = {line(1, "Hola")};
            if (row.detail)
                m.statusDetail = u"En cola"_s;
        });
        // Rows that are not live have another meeting, "otra", being recorded. A tab that only
        // asked whether something is being recorded, or only looked at the status, would then fail
        // on "recording, not the current one".
        model->setRecording(row.live ? std::optional(meeting.id) : std::optional<QString>(u"otra"_s),
                            clock.now());
        auto vm = tab(meeting.id);
        EXPECT_EQ(vm->state(), row.state) << row.name;
        EXPECT_EQ(vm->isLive(), row.live) << row.name;
        if (row.state == S::empty) {
            EXPECT_EQ(vm->emptyTitle(), QString::fromUtf8(row.title)) << row.name;
            EXPECT_EQ(vm->emptyDescription(), QString::fromUtf8(row.description)) << row.name;
            EXPECT_EQ(vm->writeButton(), QString::fromUtf8(row.button)) << row.name;
        }
        // The button calls the model only where it shows.
        vm->writeSummary();
        // The first character of an empty string is the terminating zero, so `*row.button` is
        // false for "" and no call is expected; "Escribir el resumen" expects exactly one.
        EXPECT_EQ(resummarized.size(), *row.button ? 1u : 0u) << row.name;
        // Cleared for each row, or the one call of the row with the button would be counted again
        // in the rows after it.
        resummarized.clear();
    }
    // The last row leaves "otra" as the recording, so it is taken back before the fixture is torn
    // down.
    model->setRecording(std::nullopt, std::nullopt);
}

TEST_F(SummaryTabTest, ReassignedNoticeOnlyOverFinishedMinutes)
{
    struct Row {
        const char* name;
        // Three cases: true, false and never set. The last two must both count as not reassigned.
        std::optional<bool> reassigned;
        bool hasMinutes;
        MeetingStatus status;
        bool shows;
    };
    // The notice needs a true flag, minutes to be out of date, and a status other than
    // summarizing. A failed meeting that kept its minutes still gets it, since they can be written
    // again.
    const std::vector<Row> table = {
        {"done", true, true, MeetingStatus::done, true},
        {"failed", true, true, MeetingStatus::failed, true},
        {"being rewritten", true, true, MeetingStatus::summarizing, false},
        {"no minutes", true, false, MeetingStatus::done, false},
        {"not reassigned", std::nullopt, true, MeetingStatus::done, false},
        {"reassigned false", false, true, MeetingStatus::done, false},
    };
    for (const Row& row : table) {
        const Meeting meeting = add([&](Meeting& m) {
            m.status = row.status;
            m.linesReassigned = row.reassigned;
            m.transcript = {line(1, "Hola")};
            if (row.hasMinutes)
                m.summary = minutes;
        });
        auto vm = tab(meeting.id);
        EXPECT_EQ(vm->showsReassignedNotice(), row.shows) << row.name;
        // Called in every row, even where the notice is hidden, because the method has to check
        // the same condition itself: one call where the notice shows, none elsewhere.
        vm->updateSummary();
        EXPECT_EQ(resummarized.size(), row.shows ? 1u : 0u) << row.name;
        resummarized.clear();
    }
}

TEST_F(SummaryTabTest, NoticeGoesAsSoonAsTheMeetingIsInWorkAgain)
{
    const Meeting meeting = add([](Meeting& m) {
        m.summary = minutes;
        m.linesReassigned = true;
        m.transcript = {line(1, "Hola")};
    });
    auto vm = tab(meeting.id);
    QSignalSpy changed(vm.get(), &SummaryTabViewModel::changed);
    ASSERT_TRUE(vm->showsReassignedNotice());
    // What the model's resummarize does to the meeting.
    update(meeting.id, [](Meeting& m) {
        m.status = MeetingStatus::summarizing;
        m.statusDetail = u"En cola"_s;
    });
    // One update may be announced more than once, so the test asks only for at least one signal.
    // Without it a page would keep the old notice on screen.
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(vm->showsReassignedNotice());
    // The existing minutes stay visible while the new ones are written; only the notice goes.
    EXPECT_EQ(vm->state(), SummaryTabViewModel::State::minutes);
}

TEST_F(SummaryTabTest, LivePreviewOffersTheWholeLiveTextFromTheSeventhLine)
{
    const Meeting meeting = add([](Meeting& m) {
        m.status = MeetingStatus::recording;
        m.endedAt.reset();
    });
    // The status alone does not make the tab live; the model must also name this meeting as the
    // one being recorded.
    model->setRecording(meeting.id, clock.now());
    auto vm = tab(meeting.id);
    QSignalSpy transcript(vm.get(), &SummaryTabViewModel::transcriptRequested);
    // No line yet: no "this is the last thing said" over an empty list.
    EXPECT_EQ(vm->state(), SummaryTabViewModel::State::live);
    EXPECT_TRUE(vm->liveIntro().isEmpty());
    // Six lines are the most the preview shows, so nothing is left out yet and there is no button.
    appendLive(meeting.id, 6);
    EXPECT_EQ(vm->state(), SummaryTabViewModel::State::live);
    EXPECT_EQ(vm->liveIntro(), u"El resumen se escribe cuando termines. Mientras, esto es lo último que se dijo:"_s);
    EXPECT_TRUE(vm->allLiveButton().isEmpty());
    // This adds to the six lines already there. The seventh no longer fits the preview, so the
    // button to the whole text appears.
    appendLive(meeting.id, 1);
    EXPECT_EQ(vm->allLiveButton(), u"Ver toda la transcripción en vivo"_s);
    vm->showAllLive();
    // The tab does not switch pages itself; it emits a signal and leaves the move to whoever holds
    // it.
    EXPECT_EQ(transcript.count(), 1);
    model->setRecording(std::nullopt, std::nullopt);
}

TEST_F(SummaryTabTest, FindPaintsTheMinutesOnlyWhileTheBarIsOpen)
{
    const Meeting meeting = add([](Meeting& m) { m.summary = minutes; });
    auto vm = tab(meeting.id);
    // Counts the text runs marked as found over all rows. A match spread over several runs would
    // count more than once; here the one hit lies in a single run, hence 1.
    const auto painted = [&] {
        int runs = 0;
        for (const MarkdownView::Row& row : vm->markdown()->rows())
            for (const InlineRun& run : row.text.runs)
                runs += run.found ? 1 : 0;
        return runs;
    };
    // The query has no accent and still has to find "reunión", so matching ignores accents. It is
    // set before the bar opens to prove that a query alone paints nothing.
    vm->setFindQuery(u"reunion"_s);
    EXPECT_EQ(painted(), 0) << "the bar is closed";
    vm->setShowFind(true);
    EXPECT_EQ(painted(), 1);
    // Row 1 is the bullet with "reunión"; the heading is row 0.
    vm->setCurrentID(MarkdownView::lineID(1));
    EXPECT_TRUE(vm->markdown()->rows()[1].current);
    vm->setShowFind(false);
    EXPECT_EQ(painted(), 0) << "a query typed earlier stays unpainted";
}

TEST_F(SummaryTabTest, MomentsOfTheMinutesReachThePage)
{
    const Meeting meeting = add([](Meeting& m) {
        m.summary = u"## Tareas\n- [ ] Mandar contrato — Marta\n"_s;
        // The key is the task's text in lower case without its owner, so "Mandar contrato — Marta"
        // is looked up as "mandar contrato".
        m.taskContexts = std::map<QString, TaskContext>{{u"mandar contrato"_s, TaskContext{u"Te lo mando hoy."_s, 75.0}}};
    });
    auto vm = tab(meeting.id);
    QSignalSpy moments(vm.get(), &SummaryTabViewModel::momentRequested);
    const auto& rows = vm->markdown()->rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[1].context.has_value());
    // The argument is the row's index, here the to-do under the heading. The request starts in the
    // child view and has to come out as the tab's own signal.
    vm->markdown()->openMoment(1);
    ASSERT_EQ(moments.count(), 1);
    // First emission, first argument: the 75.0 stored in the task's context, passed on unchanged.
    EXPECT_DOUBLE_EQ(moments.at(0).at(0).toDouble(), 75.0);
}

TEST_F(SummaryTabTest, ChildViewsFollowTheMeetingAndNotesAreKeptOnLeaving)
{
    const Meeting first = add([](Meeting& m) { m.summary = minutes; });
    const Meeting second = add([](Meeting& m) { m.notes = u"Otra"_s; });
    auto vm = tab(first.id);
    // The draft is only typed, never saved explicitly; the change of meeting below has to do that.
    vm->notes()->setDraft(u"Llamar a Marta"_s);
    vm->setMeetingID(second.id);
    ASSERT_EQ(notesSaved.size(), 1u);
    // The text must be saved under the meeting being left. Saving after the id had changed would
    // put the first meeting's notes on the second.
    EXPECT_EQ(notesSaved[0], std::make_pair(u"Llamar a Marta"_s, first.id));
    EXPECT_EQ(vm->notes()->draft(), u"Otra"_s);
    vm->notes()->setDraft(u"Otra más"_s);
    // Destroying the view model counts as leaving too. The recorder writes to the fixture's list,
    // which outlives the view model, so the last draft can still be checked.
    vm.reset();
    ASSERT_EQ(notesSaved.size(), 2u);
    EXPECT_EQ(notesSaved[1], std::make_pair(u"Otra más"_s, second.id));
}

TEST_F(SummaryTabTest, TheDefaultActionsHookServesViewModelsGivenNone)
{
    // A line and no minutes make this meeting one that offers the button; otherwise writeSummary
    // would do nothing and the hook's action would not be seen.
    const Meeting meeting = add([](Meeting& m) { m.transcript = {line(1, "Hola")}; });
    std::vector<QString> called;
    SummaryTabViewModel::defaultActions = [&](AppModel& m) {
        EXPECT_EQ(&m, model.get());
        SummaryTabViewModel::Actions a;
        a.resummarize = [&](const QString& id) { called.push_back(id); };
        return a;
    };
    // Built by hand and not with tab(), which would set actions and so bypass the hook.
    SummaryTabViewModel vm;
    vm.setModel(model.get());
    vm.setMeetingID(meeting.id);
    vm.writeSummary();
    // The hook is static and its lambda refers to locals of this test, so it must be put back
    // before they go. An ASSERT above this line could return early and leave it in place for later
    // tests.
    SummaryTabViewModel::defaultActions = &SummaryTabViewModel::modelActions;
    EXPECT_EQ(called, std::vector<QString>{meeting.id});
}

// The QML in each state, with the images written for review.
class SummaryTabQmlTest : public SummaryTabTest {
protected:
    // The view model QML makes takes the application's hook.
    void SetUp() override
    {
        SummaryTabTest::SetUp();
        // The lambda returns `actions` as it stands when the hook is called, so the base SetUp has
        // to fill it first and the QML may only be loaded afterwards.
        SummaryTabViewModel::defaultActions = [this](AppModel&) { return actions; };
    }
    void TearDown() override
    {
        // The lambda holds this fixture, which is destroyed after the test, so the hook may not
        // outlive it.
        SummaryTabViewModel::defaultActions = &SummaryTabViewModel::modelActions;
        SummaryTabTest::TearDown();
    }

    // Passes only what the page would give: the model, the meeting's id and whether the list of
    // tasks can be opened. On false, the harness's warnings say why.
    bool load(const QString& id, int width = 620)
    {
        return harness.load(u"qrc:/kavu/panels/SummaryTab.qml"_s,
                            {{u"model"_s, QVariant::fromValue<QObject*>(model.get())},
                             {u"meetingID"_s, id},
                             {u"canOpenTasks"_s, true}},
                            width);
    }
    // Belongs at the end of a test, so that warnings raised by clicks, property changes and grabs
    // are caught as well as those from loading.
    void expectNoWarnings() { EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString(); }

    QmlHarness harness;
};

TEST_F(SummaryTabQmlTest, MinutesWithGuideNoticeAndFind)
{
    const Meeting meeting = add([](Meeting& m) {
        m.summary = minutes;
        m.linesReassigned = true;
        m.transcript = {line(1, "Hola")};
    });
    ASSERT_TRUE(load(meeting.id)) << harness.warnings().join(u'\n').toStdString();
    // The find bar's state is set from outside on the root item, and the QML has to pass it on to
    // its view model.
    harness.root()->setProperty("findQuery", u"reunion"_s);
    harness.root()->setProperty("showFind", true);
    harness.root()->setProperty("currentID", MarkdownView::lineID(1));
    QQuickItem* minutesState = harness.find(u"minutesState"_s);
    ASSERT_TRUE(minutesState);
    EXPECT_TRUE(minutesState->isVisible());
    EXPECT_FALSE(harness.find(u"emptyState"_s)->isVisible());
    QQuickItem* guide = harness.find(u"summaryGuide"_s);
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_TRUE(harness.find(u"reassignedNotice"_s)->isVisible());
    EXPECT_TRUE(harness.find(MarkdownView::lineID(0)));
    harness.grab(u"summary-tab-minutes"_s);

    // "Ver Pendientes" marks the guide seen and asks the page for the list.
    QSignalSpy openTasks(harness.root(), SIGNAL(openTasks()));
    // The search for the button is limited to the guide's own items.
    harness.click(harness.find(u"tipPrimary"_s, guide));
    EXPECT_EQ(openTasks.count(), 1);
    // The answer is kept in the settings and not just in the item, so the guide can stay away when
    // the tab is built again.
    EXPECT_EQ(settings->boolValue(u"summaryGuideSeen"_s), std::optional<bool>(true));
    EXPECT_FALSE(guide->isVisible());

    // "Actualizar el resumen" goes to the model's resummarize; the grab lays
    // the column out again without the guide first.
    harness.grab(u"summary-tab-minutes-guide-answered"_s);
    harness.click(harness.find(u"updateSummary"_s));
    EXPECT_EQ(resummarized, std::vector<QString>{meeting.id});
    expectNoWarnings();
}

TEST_F(SummaryTabQmlTest, LivePreview)
{
    const Meeting meeting = add([](Meeting& m) {
        m.status = MeetingStatus::recording;
        m.endedAt.reset();
        // Gives one of the three speakers used below a name, so the image shows a named speaker
        // beside the unnamed ones.
        m.speakerNames = std::map<QString, QString>{{u"person-1"_s, u"Marta"_s}};
    });
    model->setRecording(meeting.id, clock.now());
    // Eight lines are two more than the preview holds, which brings out both the limit and the
    // button.
    appendLive(meeting.id, 8, {Speaker::me(), Speaker::person(1), Speaker::others()});
    ASSERT_TRUE(load(meeting.id)) << harness.warnings().join(u'\n').toStdString();
    EXPECT_TRUE(harness.find(u"liveState"_s)->isVisible());
    // The names count from 0, so liveLine-5 is the sixth and last line shown.
    EXPECT_TRUE(harness.find(u"liveLine-5"_s));
    EXPECT_FALSE(harness.find(u"liveLine-6"_s)) << "six lines at most";
    // The signal is declared in QML and has no C++ member to point to, so it is named by the
    // string form of SIGNAL.
    QSignalSpy transcript(harness.root(), SIGNAL(showTranscript()));
    QQuickItem* button = harness.find(u"allLiveButton"_s);
    ASSERT_TRUE(button && button->isVisible());
    harness.grab(u"summary-tab-live"_s);
    harness.click(button);
    EXPECT_EQ(transcript.count(), 1);
    model->setRecording(std::nullopt, std::nullopt);
    expectNoWarnings();
}

TEST_F(SummaryTabQmlTest, AToDoBoxOfTheMinutesIsWrittenToTheTaskFile)
{
    const Meeting meeting = add([](Meeting& m) { m.summary = minutes; });
    ASSERT_TRUE(load(meeting.id)) << harness.warnings().join(u'\n').toStdString();
    // Row 2 is the to-do, after the heading and the bullet. The box is then looked up inside this
    // row.
    QQuickItem* row = harness.find(MarkdownView::lineID(2));
    ASSERT_TRUE(row);
    harness.click(harness.find(u"box"_s, row));
    // Forces the pending change out to disk; without it the file read next might not hold the
    // click yet.
    model->tasks().flush();
    QFile file(dataFolder + u"/tasks.json"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The task's key joins the meeting's id and the lower-case text without its owner, "id|mandar
    // contrato". The id keeps equal tasks of two meetings apart.
    EXPECT_TRUE(stored.contains((meeting.id + u"|mandar contrato"_s).toUtf8())) << stored.toStdString();
    EXPECT_TRUE(stored.contains("done")) << stored.toStdString();
    expectNoWarnings();
}

// One harness at a time: each holds the process's message handler.
TEST_F(SummaryTabTest, EmptyStatesInQml)
{
    struct Row {
        const char* shot;
        MeetingStatus status;
        bool lines;
        bool button;
        const char* symbol; // never the star, which reads as "favourite"
    };
    const std::vector<Row> table = {
        {"summary-tab-preparing", MeetingStatus::transcribing, false, false, "hourglass"},
        {"summary-tab-no-summary-write", MeetingStatus::done, true, true, "doc.plaintext"},
        {"summary-tab-failed", MeetingStatus::failed, true, false, "doc.plaintext"},
    };
    for (const Row& row : table) {
        const Meeting meeting = add([&](Meeting& m) {
            m.status = row.status;
            if (row.lines)
                m.transcript = {line(1, "Hola")};
        });
        // Made inside the loop so that one harness is gone before the next row makes its own. This
        // is also why the test uses SummaryTabTest: the QML fixture already holds a harness as a
        // member.
        QmlHarness shot;
        ASSERT_TRUE(shot.load(u"qrc:/kavu/panels/SummaryTab.qml"_s,
                              {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"meetingID"_s, meeting.id}},
                              620))
            << shot.warnings().join(u'\n').toStdString();
        EXPECT_TRUE(shot.find(u"emptyState"_s)->isVisible()) << row.shot;
        QQuickItem* write = shot.find(u"writeSummary"_s);
        // The button's item exists in all three rows and only its visibility differs, so a missing
        // item is an error even where no button is expected.
        ASSERT_TRUE(write);
        EXPECT_EQ(write->isVisible(), row.button) << row.shot;
        EXPECT_EQ(shot.find(u"emptySymbol"_s)->property("symbol").toString(), QString::fromUtf8(row.symbol)) << row.shot;
        shot.grab(QString::fromUtf8(row.shot));
        EXPECT_TRUE(shot.warnings().isEmpty()) << shot.warnings().join(u'\n').toStdString();
    }
}

} // namespace
} // namespace kavu::test
