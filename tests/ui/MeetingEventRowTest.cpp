// The calendar-event row of a meeting without a window: what it says, the
// window the chooser asks for, the check by identity, and what choosing does.
#include "MeetingPageTestSupport.h"

#include "ui/panels/MeetingEventRowModel.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {

const QDateTime nine(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::UTC);

// Makes a half-hour event (1800 s). The source is fixed and the title is built from the id, so two
// events made with the same id differ by their start and end alone.
CalendarEvent event(const QString& id, const QDateTime& start, const QStringList& invitees = {})
{
    CalendarEvent e;
    e.source = u"test"_s;
    e.eventID = id;
    e.title = u"Evento "_s + id;
    e.start = start;
    e.end = start.addSecs(1800);
    for (const QString& name : invitees)
        e.invitees.push_back({name, std::nullopt});
    return e;
}

// Adds a usable calendar to the meeting page fixture. A test fills calendarSource->stored, adds a
// meeting, binds a row model to it with row() and lets loadChoices() wait for the list; what a
// choice did is then read back through stored().
class MeetingEventRowTest : public test::MeetingPageModelFixture {
protected:
    void SetUp() override
    {
        MeetingPageModelFixture::SetUp();
        // Access is granted before the calendar is turned on, so that enabling it already finds
        // the source authorized.
        calendarSource->authorized = true;
        model->calendar().setEnabled(true);
    }

    // The caller owns the row, which holds on to the fixture's model; as a local of the test body
    // it is gone before TearDown runs.
    std::unique_ptr<MeetingEventRowModel> row(const QString& id)
    {
        auto row = std::make_unique<MeetingEventRowModel>();
        row->setModelObject(model.get());
        row->setMeetingID(id);
        return row;
    }

    // The spy exists before load() is called, so a signal sent from inside load() is counted too.
    // The wait is skipped in that case, as it would look for a second signal and time out. A
    // failed ASSERT here leaves this helper but not the test that called it.
    void loadChoices(MeetingEventRowModel& row)
    {
        QSignalSpy loaded(&row, &MeetingEventRowModel::choicesLoaded);
        row.load();
        if (loaded.isEmpty()) {
            ASSERT_TRUE(loaded.wait(30000));
        }
    }

    // Titles do not tell two occurrences of one event apart, so a test that cares which one is
    // checked must also look at the index.
    static QStringList checkedTitles(const MeetingEventRowModel& row)
    {
        QStringList titles;
        for (const QVariant& choice : row.choiceValues())
            if (choice.toMap()[u"checked"_s].toBool())
                titles.append(choice.toMap()[u"title"_s].toString());
        return titles;
    }
};

TEST_F(MeetingEventRowTest, ThreeContents)
{
    struct Case {
        const char* name;
        std::function<void(Meeting&)> fill;
        QString content;
        QString button;
        QString count;
        QString names;
    };
    // The last three cases keep the flag's states apart: true gives "pending", while false and
    // unset both give "none". The count has its own singular form, and both invitee texts are
    // empty when nobody is invited.
    const std::vector<Case> cases{
        {"an event with invitees", [](Meeting& m) { m.calendarEvent = event(u"a"_s, m.startedAt, {u"Marta"_s, u"Luis"_s, u"Ana"_s}); },
         u"event"_s, u"Cambiar"_s, u"3 invitados"_s, u"Marta, Luis, Ana"_s},
        {"one invitee", [](Meeting& m) { m.calendarEvent = event(u"a"_s, m.startedAt, {u"Marta"_s}); }, u"event"_s,
         u"Cambiar"_s, u"1 invitado"_s, u"Marta"_s},
        {"an event without invitees", [](Meeting& m) { m.calendarEvent = event(u"a"_s, m.startedAt); }, u"event"_s,
         u"Cambiar"_s, QString(), QString()},
        {"pending choice", [](Meeting& m) { m.eventChoicePending = true; }, u"pending"_s, u"Elegir"_s, QString(), QString()},
        {"flag false", [](Meeting& m) { m.eventChoicePending = false; }, u"none"_s, u"Elegir"_s, QString(), QString()},
        {"nothing", [](Meeting&) {}, u"none"_s, u"Elegir"_s, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = row(addMeeting(c.fill));
        EXPECT_EQ(r->content(), c.content);
        EXPECT_EQ(r->buttonTitle(), c.button);
        EXPECT_EQ(r->inviteeCount(), c.count);
        EXPECT_EQ(r->inviteeNames(), c.names);
        EXPECT_EQ(r->eventTime().isEmpty(), c.content != u"event"_s);
    }
}

// No time zone is given, so both times are local and the expected digits do not depend on where
// the test runs. Looking for "9:05" also accepts "09:05" or a suffix after it.
TEST_F(MeetingEventRowTest, TimeRangeInTheShortStyle)
{
    CalendarEvent e = event(u"a"_s, QDateTime(QDate(2026, 3, 2), QTime(9, 5)));
    e.end = QDateTime(QDate(2026, 3, 2), QTime(10, 40));
    const QString range = MeetingEventRowModel::timeRange(e);
    EXPECT_TRUE(range.contains(u" – "_s)) << range.toStdString();
    EXPECT_TRUE(range.contains(u"9:05"_s)) << range.toStdString();
    EXPECT_TRUE(range.contains(u"10:40"_s)) << range.toStdString();
}

// The window opens 1800 s before the meeting starts and closes 900 s after its end, or after now
// while it has no end. With the clock at start + 600 the upper bound is start + 1500; at start +
// 1500 it is start + 2400.
TEST_F(MeetingEventRowTest, ChooserWindowFollowsTheClockWhileRecording)
{
    const QString id = addMeeting([](Meeting& m) {
        m.status = MeetingStatus::recording;
        m.endedAt.reset();
    });
    const QDateTime start = stored(id).startedAt;
    auto r = row(id);
    clock.set(start.addSecs(600));
    loadChoices(*r);
    ASSERT_EQ(calendarSource->asked.size(), 1u);
    EXPECT_EQ(calendarSource->asked[0].first, start.addSecs(-1800));
    EXPECT_EQ(calendarSource->asked[0].second, start.addSecs(600 + 900));

    // A later opening asks up to the new now.
    clock.set(start.addSecs(1500));
    // The same row object is loaded again, so a bound kept from the first opening would show up
    // here.
    loadChoices(*r);
    EXPECT_EQ(calendarSource->asked.back().second, start.addSecs(1500 + 900));

    // A finished meeting asks up to its end.
    const QString done = addMeeting();
    auto finished = row(done);
    loadChoices(*finished);
    EXPECT_EQ(calendarSource->asked.back().second, stored(done).endedAt->addSecs(900));
}

TEST_F(MeetingEventRowTest, CheckByIdentityAndChoosing)
{
    const QDateTime start = clock.now();
    // Two occurrences of one repeating event: same source and id.
    const CalendarEvent monday = event(u"weekly"_s, start);
    const CalendarEvent later = event(u"weekly"_s, start.addSecs(3600));
    // The starts lie 0, 3600 and 600 s after the clock's time, so the list comes out as monday,
    // other, later, which is not the order stored here.
    calendarSource->stored = {monday, later, event(u"other"_s, start.addSecs(600))};
    const QString id = addMeeting([&](Meeting& m) { m.calendarEvent = monday; });
    auto r = row(id);
    EXPECT_FALSE(r->loaded());
    loadChoices(*r);
    ASSERT_EQ(r->choiceValues().size(), 3);
    // Both weekly occurrences carry this title. A check by source and eventID alone would return
    // it twice.
    EXPECT_EQ(checkedTitles(*r), QStringList{u"Evento weekly"_s});
    EXPECT_TRUE(r->choiceValues()[0].toMap()[u"checked"_s].toBool());
    EXPECT_FALSE(r->choiceValues()[2].toMap()[u"checked"_s].toBool());
    EXPECT_TRUE(r->offersNoEvent());

    // Choosing the stored event again still goes through the model.
    EXPECT_EQ(stored(id).calendarResolved, std::nullopt);
    r->choose(0);
    // The event itself is the same as before, so the flag going from unset to true is what proves
    // that the choice was stored.
    EXPECT_EQ(stored(id).calendarResolved, true);

    // Nearest start first: the later occurrence is last.
    EXPECT_EQ(r->choiceValues()[2].toMap()[u"id"_s].toString(), later.id());
    // The list is not loaded again after this; the check mark has to move from entry 0 to entry 2
    // in the choices already held.
    r->choose(2);
    ASSERT_TRUE(stored(id).calendarEvent.has_value());
    EXPECT_EQ(stored(id).calendarEvent->id(), later.id());
    EXPECT_EQ(r->choiceValues()[2].toMap()[u"checked"_s].toBool(), true);
    EXPECT_EQ(r->choiceValues()[0].toMap()[u"checked"_s].toBool(), false);
    r->choose(7); // gone: nothing
    EXPECT_EQ(stored(id).calendarEvent->id(), later.id());
}

TEST_F(MeetingEventRowTest, StoredEventMissingFromTheList)
{
    calendarSource->stored = {event(u"other"_s, clock.now())};
    auto r = row(addMeeting([](Meeting& m) { m.calendarEvent = event(u"deleted"_s, m.startedAt); }));
    loadChoices(*r);
    EXPECT_TRUE(checkedTitles(*r).isEmpty());
    // The meeting still holds an event, even though the calendar no longer lists it, so it must
    // remain possible to drop it.
    EXPECT_TRUE(r->offersNoEvent());
}

TEST_F(MeetingEventRowTest, NoEventOnlyWithAnEventOrThePendingFlag)
{
    auto plain = row(addMeeting());
    loadChoices(*plain);
    EXPECT_TRUE(plain->choiceValues().isEmpty());
    EXPECT_FALSE(plain->offersNoEvent());

    const QString id = addMeeting([](Meeting& m) { m.eventChoicePending = true; });
    auto pending = row(id);
    loadChoices(*pending);
    EXPECT_TRUE(pending->choiceValues().isEmpty());
    EXPECT_TRUE(pending->offersNoEvent());
    // Declining settles the question: the flag is cleared to unset, not set to false, and the
    // meeting counts as resolved. Both reasons for offering "no event" are then gone.
    pending->chooseNone();
    EXPECT_EQ(stored(id).eventChoicePending, std::nullopt);
    EXPECT_EQ(stored(id).calendarResolved, true);
    EXPECT_EQ(pending->content(), u"none"_s);
    EXPECT_FALSE(pending->offersNoEvent());
}

TEST_F(MeetingEventRowTest, ALoadLandsOnlyWhileTheChooserIsOpen)
{
    calendarSource->stored = {event(u"a"_s, clock.now())};
    calendarSource->deferred = true;
    auto r = row(addMeeting());
    r->load();
    r->cancelLoad();
    // load() and cancelLoad() ran with no turn of the event loop between them. This wait runs the
    // loop, so an answer arriving late would be seen in loaded().
    QTest::qWait(50);
    EXPECT_FALSE(r->loaded());
    // Cancelling does not use up the row: a second load on it still completes.
    loadChoices(*r);
    EXPECT_TRUE(r->loaded());
    // A row gone before its load lands is left alone.
    auto gone = row(addMeeting());
    gone->load();
    gone.reset();
    // Nothing is compared after this wait; the test passes if the answer for the destroyed row can
    // arrive without touching it.
    QTest::qWait(50);
}

} // namespace
