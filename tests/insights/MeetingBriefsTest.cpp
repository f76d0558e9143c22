/*
 * Drives the brief scheduler through whole passes with a test clock, a test calendar and recorded
 * notifications. Each test puts events in the calendar, runs a pass by starting the model,
 * refreshing or changing a setting, and then compares three outcomes: the requests added or
 * pending, the sent entries in the settings, and the model's upcoming brief. The fixture stores
 * one finished meeting of a series beforehand, because an event gets its brief from the earlier
 * meetings that share its title. Time moves only when a test moves the clock.
 */
#include "BriefsFixture.h"

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

const QString kSeries = QStringLiteral("Comité semanal");

// Stores a meeting held a week ago, before the model starts, with two open tasks: one assigned to
// "Yo" and one to Luis. They become the "Debes 1 pendiente" and "Te deben 1" of the expected body.
class MeetingBriefsTest : public BriefsFixture {
protected:
    void SetUp() override
    {
        BriefsFixture::SetUp();
        last = seriesMeeting(kSeries, clock.now().addDays(-7),
                             QStringLiteral("## Tareas\n- [ ] Enviar las cifras — Yo\n- [ ] Revisar el contrato — Luis"));
    }

    QString idOf(const CalendarEvent& e) const { return MeetingBriefs::requestIdentifier(e); }
    // The time recorded for the event's request, or an invalid QDateTime when there is no entry.
    QDateTime sentAt(const CalendarEvent& e) const
    {
        return QDateTime::fromString(sent().value(idOf(e)).toString(), Qt::ISODateWithMs);
    }

    Meeting last;
};

} // namespace

TEST_F(MeetingBriefsTest, RequestIdentifierWritesTheStartAsAShortDecimal)
{
    struct Case { qint64 msecs; QString tail; };
    // The tail is the start in seconds with no more decimals than it needs, but at least one:
    // 1772442000500 ms gives "1772442000.5", and a whole second still ends in ".0". The start is
    // part of the identifier, so the same event at another time is another request.
    const std::vector<Case> cases = {
        {1'772'442'000'000, QStringLiteral("1772442000.0")},
        {1'772'442'000'500, QStringLiteral("1772442000.5")},
        {1'772'442'000'001, QStringLiteral("1772442000.001")},
        {0, QStringLiteral("0.0")},
    };
    for (const Case& c : cases) {
        CalendarEvent e = event(QStringLiteral("ev1"), kSeries, QDateTime::fromMSecsSinceEpoch(c.msecs, QTimeZone::UTC));
        EXPECT_EQ(MeetingBriefs::requestIdentifier(e), QStringLiteral("brief:cal:ev1:") + c.tail);
    }
}

TEST_F(MeetingBriefsTest, AFarEventGetsATriggerAtStartLessTheLeadAndIsReplacedOnEveryPass)
{
    // Two hours away with a lead of ten minutes, so the request should fire 7200 - 600 = 6600
    // seconds from now.
    const CalendarEvent standup = event(QStringLiteral("ev1"), kSeries, clock.now().addSecs(7200));
    events = {standup};
    start();

    const NotificationRequest* request = notifications.pendingRequest(idOf(standup));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->title, QStringLiteral("En 10 min: ") + kSeries);
    EXPECT_EQ(request->body, QStringLiteral("Debes 1 pendiente · Te deben 1"));
    ASSERT_TRUE(request->fireAt.has_value());
    EXPECT_EQ(*request->fireAt, standup.start.addSecs(-600));
    EXPECT_EQ(request->staleAt, std::optional<QDateTime>(standup.start)); // dropped once the meeting began
    EXPECT_EQ(request->userInfo.value(QStringLiteral("seriesKey")).toString(), *MeetingSeries::seriesKey(kSeries));
    EXPECT_EQ(request->userInfo.value(QStringLiteral("meetingID")).toString(), last.id);
    // For a request with a trigger, the sent entry holds the time it will fire and not the time it
    // was added.
    EXPECT_EQ(sentAt(standup), standup.start.addSecs(-600));
    // Outside the hour: nothing to offer in the library yet.
    EXPECT_EQ(model->upcomingBrief(), std::nullopt);

    const auto addedBefore = notifications.added.size();
    clock.advance(300);
    pass();
    // Five minutes later the fire time is still ahead, so the pass adds the request again under
    // the same identifier. One more add but still a single pending request shows that it was
    // replaced and not doubled.
    EXPECT_EQ(notifications.added.size(), addedBefore + 1);
    EXPECT_EQ(notifications.added.back().identifier, idOf(standup));
    EXPECT_EQ(notifications.pending.size(), 1u);
}

TEST_F(MeetingBriefsTest, ABriefDueAtOnceIsDeliveredWithTheMinutesLeftAndOnlyOnce)
{
    struct Case { qint64 secondsAway; QString title; };
    // With a lead of 600 seconds the fire times are 270 seconds ago, 570 seconds ago and now, so
    // none is in the future. The title tells the time really left: 330 seconds, or 5.5 minutes,
    // reads 5, and 30 seconds reads 1 and not 0.
    const std::vector<Case> cases = {
        {330, QStringLiteral("En 5 min: ")},
        {30, QStringLiteral("En 1 min: ")},
        {600, QStringLiteral("En 10 min: ")}, // fire exactly now
    };
    int n = 0;
    for (const Case& c : cases)
        events.push_back(event(QStringLiteral("ev%1").arg(++n), kSeries, clock.now().addSecs(c.secondsAway)));
    start();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto delivered = std::ranges::find(notifications.added, idOf(events[i]), &NotificationRequest::identifier);
        ASSERT_NE(delivered, notifications.added.end()) << i;
        EXPECT_EQ(delivered->title, cases[i].title + kSeries);
        // No fire time means the request is shown at once, and its sent entry is then the current
        // time.
        EXPECT_FALSE(delivered->fireAt.has_value());
        EXPECT_EQ(sentAt(events[i]), clock.now());
    }
    EXPECT_TRUE(notifications.pending.empty());
    ASSERT_TRUE(model->upcomingBrief().has_value());
    EXPECT_EQ(model->upcomingBrief()->event, events[1]); // the nearest

    // Later passes find it sent and not pending: nothing more.
    const auto added = notifications.added.size();
    // Ten seconds on, the nearest event is still 20 seconds ahead, so it is the sent entry that
    // holds back a second notification and not a meeting that has begun.
    clock.advance(10);
    pass();
    EXPECT_EQ(notifications.added.size(), added);
}

TEST_F(MeetingBriefsTest, ChangingTheLeadTime)
{
    const CalendarEvent standup = event(QStringLiteral("ev1"), kSeries, clock.now().addSecs(3600));
    events = {standup};
    // Set before the start, so the first pass already uses a lead of 20 minutes: the request fires
    // 2400 seconds from now. Lowering the lead to 10 below moves that to 3000.
    settings->setInteger(QStringLiteral("briefMinutes"), 20);
    start();
    ASSERT_NE(notifications.pendingRequest(idOf(standup)), nullptr);
    EXPECT_EQ(*notifications.pendingRequest(idOf(standup))->fireAt, standup.start.addSecs(-1200));

    // Lowered while the fire date is ahead: replaced with the later one.
    model->setBriefMinutes(10);
    waitForPasses();
    ASSERT_NE(notifications.pendingRequest(idOf(standup)), nullptr);
    EXPECT_EQ(*notifications.pendingRequest(idOf(standup))->fireAt, standup.start.addSecs(-600));
    EXPECT_EQ(sentAt(standup), standup.start.addSecs(-600));

    // Raised 15 minutes before: the new fire date has passed, so the pending
    // request stays as it was and fires at its old time.
    clock.set(standup.start.addSecs(-900));
    const auto added = notifications.added.size();
    // A lead of 20 minutes would put the fire time at 1200 seconds before the start, which was 300
    // seconds ago. The old one, 600 seconds before the start, is still 300 seconds ahead.
    // Delivering at once here would announce the same meeting twice.
    model->setBriefMinutes(20);
    waitForPasses();
    EXPECT_EQ(notifications.added.size(), added);
    ASSERT_NE(notifications.pendingRequest(idOf(standup)), nullptr);
    EXPECT_EQ(*notifications.pendingRequest(idOf(standup))->fireAt, standup.start.addSecs(-600));
}

TEST_F(MeetingBriefsTest, AMovedEventLosesItsOldRequest)
{
    const CalendarEvent before = event(QStringLiteral("ev1"), kSeries, clock.now().addSecs(7200));
    events = {before};
    start();
    ASSERT_NE(notifications.pendingRequest(idOf(before)), nullptr);

    // The event keeps its ID but not its start, so its request identifier changes. The pass has to
    // remove the request under the old identifier as well as add the new one, or the brief would
    // also fire for the old time.
    CalendarEvent moved = before;
    moved.start = before.start.addSecs(1800);
    calendar->list = {moved};
    pass();
    EXPECT_EQ(notifications.pendingRequest(idOf(before)), nullptr);
    EXPECT_NE(notifications.pendingRequest(idOf(moved)), nullptr);
}

TEST_F(MeetingBriefsTest, TheUpcomingBriefIsTheNearestEventWithinTheHour)
{
    // `upcoming` is an index into `secondsAway`; without a value no brief is expected.
    struct Case { std::vector<qint64> secondsAway; std::optional<std::size_t> upcoming; };
    const std::vector<Case> cases = {
        {{5400, 2400}, 1},
        {{4200}, std::nullopt}, // 70 minutes
        {{3600, 3600}, 0},      // equal starts: the first listed stays
        {{3601}, std::nullopt},
    };
    // Starts with an empty calendar; each case then replaces the list and runs a pass. The clock
    // stands still, so the distances are exact: 3600 seconds is still within the hour and 3601 is
    // not.
    start();
    for (const Case& c : cases) {
        std::vector<CalendarEvent> list;
        int n = 0;
        for (qint64 away : c.secondsAway)
            list.push_back(event(QStringLiteral("e%1").arg(++n), kSeries, clock.now().addSecs(away)));
        calendar->list = list;
        pass();
        // The hour limits only the upcoming brief: an event 70 minutes away has its notification
        // scheduled all the same.
        for (const CalendarEvent& e : list)
            EXPECT_NE(notifications.pendingRequest(idOf(e)), nullptr);
        if (c.upcoming) {
            ASSERT_TRUE(model->upcomingBrief().has_value());
            EXPECT_EQ(model->upcomingBrief()->event, list[*c.upcoming]);
            EXPECT_EQ(model->upcomingBrief()->seriesKey, *MeetingSeries::seriesKey(kSeries));
        } else {
            EXPECT_EQ(model->upcomingBrief(), std::nullopt);
        }
    }
}

TEST_F(MeetingBriefsTest, EventsWithoutABriefGetNothing)
{
    // Both events are 20 minutes away, near enough for an upcoming brief, so time is not what
    // rules them out. The first title has no earlier meeting, and the second is only spaces.
    events = {event(QStringLiteral("other"), QStringLiteral("Reunión nueva"), clock.now().addSecs(1200)),
              event(QStringLiteral("blank"), QStringLiteral("  "), clock.now().addSecs(1200))};
    start();
    EXPECT_TRUE(notifications.added.empty());
    EXPECT_EQ(model->upcomingBrief(), std::nullopt);
}

TEST_F(MeetingBriefsTest, ABriefWithNothingOpenNamesTheLastMeetingsDate)
{
    const QString series = QStringLiteral("Revisión mensual");
    seriesMeeting(series, test::local(2026, 2, 27, 10, 0), QStringLiteral("## Resumen\nTodo cerrado."));
    events = {event(QStringLiteral("ev1"), series, clock.now().addSecs(7200))};
    start();
    const NotificationRequest* request = notifications.pendingRequest(idOf(events[0]));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->body, QStringLiteral("La última fue el 27 feb. No quedaron pendientes abiertos."));

    // One earlier the same day is "hoy", not its date.
    const QDateTime later = clock.now().addSecs(7200);
    const QDateTime morning(later.toLocalTime().date(), QTime(8, 0));
    // Built by hand and passed straight to content(), without a pass. The last meeting was at 8:00
    // on the event's own local day; with no open tasks set, the body takes the same form as above.
    MeetingBrief sameDay;
    sameDay.lastDate = morning;
    EXPECT_EQ(MeetingBriefs::content(sameDay, event(QStringLiteral("ev2"), series, later), 10).body,
              QStringLiteral("La última fue hoy. No quedaron pendientes abiertos."));
}

TEST_F(MeetingBriefsTest, SentEntriesAreKeptForTwoDays)
{
    QJsonObject old;
    // The limit is 172800 seconds, two days. An entry exactly that old is dropped, and one a
    // second younger stays. Both are written before the start, so the first pass is the one that
    // clears them.
    old.insert(QStringLiteral("brief:cal:gone:1.0"), clock.now().addSecs(-172'800).toString(Qt::ISODateWithMs));
    old.insert(QStringLiteral("brief:cal:kept:1.0"), clock.now().addSecs(-172'799).toString(Qt::ISODateWithMs));
    settings->setObject(MeetingBriefs::sentKey, old);
    start();
    EXPECT_FALSE(sent().contains(QStringLiteral("brief:cal:gone:1.0")));
    EXPECT_TRUE(sent().contains(QStringLiteral("brief:cal:kept:1.0")));

    // A value of another kind counts as empty and is overwritten.
    settings->setString(MeetingBriefs::sentKey, QStringLiteral("broken"));
    pass();
    EXPECT_TRUE(settings->object(MeetingBriefs::sentKey).has_value());
}

TEST_F(MeetingBriefsTest, SwitchingBriefsOffRemovesOnlyBriefRequests)
{
    events = {event(QStringLiteral("ev1"), kSeries, clock.now().addSecs(2400))};
    start();
    ASSERT_TRUE(model->upcomingBrief().has_value());
    // Put straight into the pending list under an identifier without the "brief:" prefix, to stand
    // for a request that another part of the app scheduled. Switching briefs off must not touch
    // it.
    NotificationRequest digest;
    digest.identifier = QStringLiteral("weekly-digest");
    digest.fireAt = clock.now().addDays(2);
    notifications.pending.push_back(digest);

    model->setBriefsEnabled(false);
    waitForPasses();
    EXPECT_EQ(notifications.pendingRequest(idOf(events[0])), nullptr);
    EXPECT_NE(notifications.pendingRequest(QStringLiteral("weekly-digest")), nullptr);
    EXPECT_EQ(model->upcomingBrief(), std::nullopt);
}

TEST_F(MeetingBriefsTest, RefusedNotificationsMakeNoRequestButKeepTheUpcomingBrief)
{
    notifications.grantOnRequest = false;
    events = {event(QStringLiteral("ev1"), kSeries, clock.now().addSecs(2400))};
    start();
    EXPECT_GE(notifications.authorizationRequests, 1);
    EXPECT_TRUE(notifications.added.empty());
    // Without permission no sent entry may be written: it would make later passes take the brief
    // as already announced.
    EXPECT_FALSE(sent().contains(idOf(events[0])));
    // The upcoming brief is shown by the app itself, so it does not depend on the permission to
    // notify.
    EXPECT_TRUE(model->upcomingBrief().has_value());
}

TEST_F(MeetingBriefsTest, AFailedAddIsNeitherKeptNorSent)
{
    events = {event(QStringLiteral("ev1"), kSeries, clock.now().addSecs(7200))};
    start();
    ASSERT_NE(notifications.pendingRequest(idOf(events[0])), nullptr);
    const QJsonObject before = sent();

    notifications.failAdds = true;
    pass();
    // The older pending request goes; the next pass tries again.
    EXPECT_EQ(notifications.pendingRequest(idOf(events[0])), nullptr);
    // The entry from the first pass stays as it was, with a fire time still ahead. It must not
    // stop the next pass from adding the request again, since nothing is pending any more.
    EXPECT_EQ(sent(), before);
    notifications.failAdds = false;
    pass();
    EXPECT_NE(notifications.pendingRequest(idOf(events[0])), nullptr);
}

TEST_F(MeetingBriefsTest, RefreshesDuringAPassLeadToExactlyOneMorePass)
{
    events = {event(QStringLiteral("ev1"), kSeries, clock.now().addSecs(7200))};
    start();
    // start() has already run a pass with its own query, so the count begins again here.
    calendar->queries = 0;
    calendar->onQuery = [this] {
        // Refreshes only during the first query; doing so in each one would ask for a further pass
        // every time. The three calls must merge into one, which makes two queries: the pass under
        // way and the one after it.
        if (calendar->queries == 1) {
            briefs().refresh();
            briefs().refresh();
            briefs().refresh();
        }
    };
    pass();
    EXPECT_EQ(calendar->queries, 2);
}
