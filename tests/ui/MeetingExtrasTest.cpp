// The user's own to-dos and notes under a meeting: rows from the meeting and
// the task store, the entry draft kept until an add succeeds, and notes saved
// once per 0.8 s pause under the meeting they were typed for.
#include "QmlHarness.h"
#include "support/RecordingTelemetry.h"
#include "ui/panels/AddedTasksSection.h"
#include "ui/panels/NotesSection.h"

#include "records/MeetingStore.h"
#include "records/TaskStore.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

// Runs the to-do and notes sections against real stores in a temporary directory. The sections do
// their writing through the callbacks built in the constructor, which change the meeting in the
// store, and the tests read the result back from the section, from the stores or from the list of
// note saves. Two meetings exist from the start, so a test can switch between them and see under
// which one something was stored.
class MeetingExtrasTest : public ::testing::Test {
protected:
    MeetingExtrasTest()
        : clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::UTC)),
          store(dir.path(), clock), tasks(telemetry, dir.path(), Settings::shared(), clock)
    {
        first = *store.create(u"Meet"_s);
        second = *store.create(u"Zoom"_s);
        // The result decides what happens to the draft: on false, for text that yields no task or
        // a meeting the store does not know, the section keeps what was typed.
        actions.addTask = [this](const QString& typed, const QString& id) {
            // What the application model's addTask does with a meeting.
            std::optional<AddedTask> task = addedTaskFromTyped(typed, clock);
            std::optional<Meeting> meeting = store.meeting(id);
            if (!task || !meeting)
                return false;
            // The list is optional and unset until the first add. Filling it with an empty vector
            // here gives push_back something to work on; dereferencing the unset optional would be
            // undefined.
            meeting->addedTasks = meeting->addedTasks.value_or(std::vector<AddedTask>{});
            meeting->addedTasks->push_back(*task);
            store.save(*meeting);
            return true;
        };
        actions.deleteAddedTask = [this](const ActionItem& item) {
            std::optional<Meeting> meeting = store.meeting(item.meetingID);
            if (!meeting || !item.addedID || !meeting->addedTasks)
                return;
            // Matched by the task's own id and not by its key, because two tasks with the same
            // wording share a key and just one of them is to go.
            std::erase_if(*meeting->addedTasks, [&](const AddedTask& t) { return t.id == *item.addedID; });
            store.save(*meeting);
            // Status is held per key, apart from the meeting. Without this reset, typing the same
            // text again after deleting a finished task would bring it back as done.
            tasks.set(ActionStatus::open, item.key);
        };
        actions.userName = [this] { return userName; };
        // The call is noted before the meeting is looked up, so `saves` counts what the section
        // asked for, whether or not something was stored.
        setNotes = [this](const QString& text, const QString& id) {
            saves.push_back({text, id});
            if (std::optional<Meeting> meeting = store.meeting(id)) {
                // Trimming serves the blank test alone; text that is not blank is stored with its
                // spaces as typed.
                meeting->notes = text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
                store.save(*meeting);
            }
        };
    }

    // The order of these members matters: the stores are built from the directory, the clock and
    // the telemetry, so those come first. Destruction runs backwards, and the directory is removed
    // after the stores are gone.
    QTemporaryDir dir;
    FixedClock clock;
    test::RecordingTelemetry telemetry;
    MeetingStore store;
    TaskStore tasks;
    Meeting first;
    Meeting second;
    // A task typed without an owner gets this name, and a typed owner that differs from it by case
    // alone still counts as the user.
    QString userName = u"Ana Ruiz"_s;
    AddedTasksSection::Actions actions;
    NotesSection::SetNotes setNotes;
    std::vector<std::pair<QString, QString>> saves;
};

} // namespace

TEST_F(MeetingExtrasTest, AddedToDosWithOwnersAndTheDraft)
{
    AddedTasksSection section(store, tasks, first.id, actions);
    EXPECT_TRUE(section.rows().isEmpty());

    section.setDraft(u"  \t "_s);
    EXPECT_FALSE(section.canAdd());
    section.add();
    EXPECT_EQ(section.draft(), u"  \t "_s); // refused and kept
    EXPECT_TRUE(section.items().empty());

    // Text after the dash is the owner: "Mandar el contrato — Marta" becomes the text "Mandar el
    // contrato" and the owner "Marta". The second entry names the user in lower case and the third
    // names nobody.
    for (const QString& typed : {u"Mandar el contrato — Marta"_s, u"Revisar precios — ana ruiz"_s, u"Llamar al banco"_s}) {
        section.setDraft(typed);
        EXPECT_TRUE(section.canAdd());
        section.add();
        EXPECT_TRUE(section.draft().isEmpty());
    }
    const std::vector<ActionItem> items = section.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, u"Mandar el contrato"_s);
    EXPECT_EQ(items[0].owner, std::optional<QString>(u"Marta"_s));
    EXPECT_FALSE(items[0].isMine);
    // The key joins the meeting id and the lower-cased text without its owner, so the same wording
    // in another meeting has another status.
    EXPECT_EQ(items[0].key, first.id + u"|mandar el contrato"_s);
    EXPECT_EQ(items[0].meetingTitle, u"Meet"_s);
    EXPECT_TRUE(items[1].isMine); // an owner among the user's labels
    EXPECT_TRUE(items[2].isMine);
    EXPECT_EQ(items[2].owner, std::optional<QString>(u"Ana Ruiz"_s));

    const QVariantList rows = section.rows();
    EXPECT_EQ(rows[0].toMap()[u"owner"_s].toString(), u"Marta"_s);
    // Rows leave the owner out when the task is the user's own, although the item behind row 2
    // does carry the user's name.
    EXPECT_TRUE(rows[1].toMap()[u"owner"_s].toString().isEmpty());
    EXPECT_TRUE(rows[2].toMap()[u"owner"_s].toString().isEmpty());

    // A meeting that is gone refuses the add and keeps the text.
    AddedTasksSection orphan(store, tasks, u"gone"_s, actions);
    orphan.setDraft(u"Algo"_s);
    orphan.add();
    EXPECT_EQ(orphan.draft(), u"Algo"_s);
}

TEST_F(MeetingExtrasTest, BoxesCycleAndOneTextSharesOneStatus)
{
    AddedTasksSection section(store, tasks, first.id, actions);
    section.setDraft(u"Revisar fecha"_s);
    section.add();
    // Case and runs of spaces do not count in the key: both entries reduce to "revisar fecha".
    section.setDraft(u"revisar   FECHA"_s);
    section.add();
    ASSERT_EQ(section.items().size(), 2u);
    EXPECT_EQ(section.items()[0].key, section.items()[1].key);

    // The box clicked is row 1 and the checks read row 0, which shows that the change went to the
    // shared key.
    section.toggle(1);
    EXPECT_EQ(section.rows()[0].toMap()[u"status"_s].toString(), u"done"_s);
    EXPECT_EQ(section.rows()[0].toMap()[u"symbol"_s].toString(), u"checkmark.square.fill"_s);
    EXPECT_TRUE(section.rows()[0].toMap()[u"struck"_s].toBool());
    EXPECT_EQ(section.rows()[0].toMap()[u"help"_s].toString(), u"Reabrir"_s);
    section.toggle(0);
    EXPECT_EQ(tasks.status(section.items()[1]), ActionStatus::open);

    // Set in the store behind the section's back; rows() must show it without being told.
    tasks.set(ActionStatus::dismissed, section.items()[0].key);
    EXPECT_EQ(section.rows()[1].toMap()[u"symbol"_s].toString(), u"minus.square"_s);
    // A dismissed task goes back to open, not on to done.
    section.toggle(0);
    EXPECT_EQ(tasks.status(section.items()[0]), ActionStatus::open);

    // Delete, then the same text again starts open.
    section.toggle(0);
    // Rows move up after a removal, so index 0 is the first task here and the second one in the
    // next call.
    section.remove(0);
    section.remove(0);
    EXPECT_TRUE(section.items().empty());
    section.setDraft(u"Revisar fecha"_s);
    section.add();
    // The task was done when it was removed, so open here comes from the reset made on deletion.
    EXPECT_EQ(tasks.status(section.items()[0]), ActionStatus::open);
}

TEST_F(MeetingExtrasTest, NotesAreSavedOncePerPause)
{
    NotesSection notes(store, setNotes);
    notes.show(first.id);
    EXPECT_TRUE(notes.draft().isEmpty());

    notes.setDraft(u"Id"_s);
    notes.setDraft(u"Idea"_s); // restarts the wait
    EXPECT_TRUE(notes.saveTimerActive());
    EXPECT_TRUE(saves.empty());
    // Called by hand in place of the timer, so the test need not sit through the pause.
    notes.runDueSave(); // the pause is over
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], std::make_pair(u"Idea"_s, first.id));
    EXPECT_FALSE(notes.saveTimerActive());
    notes.runDueSave();
    EXPECT_EQ(saves.size(), 1u);

    // Loading never writes back.
    notes.show(second.id);
    notes.show(first.id);
    // The text comes back from the store, where the callback put it. Showing it sets the draft
    // without counting as an edit, or each switch would cause a save.
    EXPECT_EQ(notes.draft(), u"Idea"_s);
    EXPECT_EQ(saves.size(), 1u);
}

TEST_F(MeetingExtrasTest, ThePauseIsTimedWhateverTheWallClockSays)
{
    // The wall clock of the fixture stands still; the save comes anyway, once.
    NotesSection notes(store, setNotes);
    notes.show(first.id);
    // Started before the edit, so the measured time covers the pause from its very beginning.
    QElapsedTimer elapsed;
    elapsed.start();
    notes.setDraft(u"Sin reloj"_s);
    // Waiting here runs the event loop, which the section's timer needs in order to fire. The 60 s
    // limit matters just for a failing run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves.size() == size_t(1); }, 60000));
    EXPECT_GE(elapsed.elapsed(), 500); // a pause, not at once (a coarse timer may end a little early)
    EXPECT_EQ(saves[0], std::make_pair(u"Sin reloj"_s, first.id));
    EXPECT_FALSE(notes.hasPendingSave());
}

TEST_F(MeetingExtrasTest, SwitchingMeetingsSavesUnderTheFirst)
{
    NotesSection notes(store, setNotes);
    notes.show(first.id);
    notes.setDraft(u"de la primera"_s);
    notes.show(second.id); // right after typing
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], std::make_pair(u"de la primera"_s, first.id));
    EXPECT_TRUE(notes.draft().isEmpty());
    // The second meeting is on show now. A save left over from the first would put its text, or an
    // empty draft, under the wrong id.
    notes.runDueSave(); // the cancelled save stores nothing
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_FALSE(store.meeting(second.id)->notes.has_value());
    EXPECT_EQ(store.meeting(first.id)->notes, std::optional<QString>(u"de la primera"_s));
}

TEST_F(MeetingExtrasTest, LeavingSavesAtOnceAndBlankNotesAreNone)
{
    NotesSection notes(store, setNotes);
    notes.show(first.id);
    notes.setDraft(u"algo"_s);
    notes.leave();
    ASSERT_EQ(saves.size(), 1u);
    notes.runDueSave(); // still scheduled, finds nothing to change
    EXPECT_EQ(saves.size(), 1u);

    // The section still takes edits after leave(). The blank text is passed on as typed, which
    // makes the second entry in `saves`, and the callback turns it into no notes.
    notes.setDraft(u"  \n"_s);
    notes.runDueSave();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_FALSE(store.meeting(first.id)->notes.has_value());
}

TEST_F(MeetingExtrasTest, QmlAddsFromTheFieldAndDrawsRows)
{
    AddedTasksSection section(store, tasks, first.id, actions);
    NotesSection notes(store, setNotes);
    notes.show(first.id);
    // Declared after the two sections, so the window goes first when the test ends; its QML holds
    // plain pointers to them.
    test::QmlHarness harness;
    ASSERT_TRUE(harness.load(u"qrc:/kavu/panels/MeetingExtrasView.qml"_s,
                             {{u"tasks"_s, QVariant::fromValue<QObject*>(&section)},
                              {u"notes"_s, QVariant::fromValue<QObject*>(&notes)}}))
        << harness.warnings().join(u'\n').toStdString();
    EXPECT_FALSE(harness.find(u"tasksHeading"_s)->isVisible());
    harness.grab(u"extras-empty"_s);

    QQuickItem* input = harness.find(u"taskInput"_s);
    ASSERT_NE(input, nullptr);
    input->forceActiveFocus();
    // The dash is outside Latin-1, which QTest::keyClick's char form cannot carry, so each
    // character travels as the text of a key event without a key code.
    for (const QChar c : u"Mandar el contrato — Marta"_s)
        QTest::sendKeyEvent(QTest::Click, harness.window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(harness.window(), Qt::Key_Return);
    harness.settle();
    ASSERT_EQ(section.items().size(), 1u);
    EXPECT_EQ(section.items()[0].owner, std::optional<QString>(u"Marta"_s));
    EXPECT_TRUE(section.draft().isEmpty());
    EXPECT_TRUE(harness.find(u"tasksHeading"_s)->isVisible());
    EXPECT_TRUE(input->property("text").toString().isEmpty()); // the field follows the emptied draft

    // Notes typed in the editor reach the section; another meeting's notes
    // replace the editor's text.
    QQuickItem* editor = harness.find(u"notesEditor"_s);
    ASSERT_NE(editor, nullptr);
    editor->forceActiveFocus();
    for (const QChar c : u"Idea"_s)
        QTest::sendKeyEvent(QTest::Click, harness.window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    EXPECT_EQ(notes.draft(), u"Idea"_s);
    Meeting other = *store.meeting(second.id);
    other.notes = u"Notas de la otra"_s;
    // Written straight to the store and not through setNotes, so `saves` holds nothing but what
    // the editor caused.
    store.save(other);
    notes.show(second.id);
    harness.settle();
    EXPECT_EQ(editor->property("text").toString(), u"Notas de la otra"_s);
    // One save is right whether the pause ended during the steps above or show() had to store the
    // pending text itself.
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], std::make_pair(u"Idea"_s, first.id));
    notes.show(first.id);
    harness.settle();

    // The box is looked up inside its row, as rows share that object name.
    harness.click(harness.find(u"box"_s, harness.find(u"addedTask-0"_s)));
    EXPECT_EQ(tasks.status(section.items()[0]), ActionStatus::done);
    harness.grab(u"extras-with-task"_s);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}
