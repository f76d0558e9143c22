/*
 * Exercises how a recording is matched to a calendar event: at its start, by the user's own
 * choice, or as the continuation of an earlier recording. One test feeds the pure choice function
 * from a table; the others run a whole model against a real .ics folder read through a source that
 * counts queries and can hold back its answers. Pairing finishes after startRecording has
 * returned, so the tests turn the event loop until the stored meeting changes, or for a fixed time
 * when nothing is supposed to change. The fixture's settings and clock carry over between models
 * made in one test, which makes the order of the setup steps matter.
 */
#include "ModelTestSupport.h"
#include "StoreFixture.h"
#include "calendar/IcsCalendarSource.h"
#include "foundation/AppLanguage.h"
#include "model/MeetingTranscription.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPromise>

#include <qcorotask.h>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

// The .ics folder's events, held back while `hold` is set until the test
// lets them go, so a test can act while pairing waits for the calendar.
class GatedIcsSource final : public CalendarSource {
public:
    explicit GatedIcsSource(Settings& settings) : m_inner(settings) {}
    QString id() const override { return m_inner.id(); }
    bool isAuthorized() const override { return m_inner.isAuthorized(); }
    QFuture<std::vector<CalendarEvent>> events(const QDateTime& from, const QDateTime& to) override
    {
        // Counted before the gate, so held and direct queries both show up and a test can assert
        // that the calendar was not asked at all.
        ++queries;
        if (!hold)
            return m_inner.events(from, to);
        // A started promise without a result leaves its future unfinished, so whoever awaits the
        // events stays suspended until release() fills it in. The shared pointer keeps the promise
        // alive in the held list after this call returns.
        auto promise = std::make_shared<QPromise<std::vector<CalendarEvent>>>();
        promise->start();
        held.push_back({promise, from, to});
        return promise->future();
    }
    QFuture<bool> requestAccess() override { return m_inner.requestAccess(); }

    // Answers the held queries with what the folder contains now, not at the time of asking.
    // finish() is what completes the future and lets the waiting pairing go on. The hold flag is
    // left as it was, so a later query is held again while it is set.
    void release()
    {
        for (auto& h : held) {
            h.promise->addResult(m_inner.events(h.from, h.to).result());
            h.promise->finish();
        }
        held.clear();
    }

    struct Held {
        std::shared_ptr<QPromise<std::vector<CalendarEvent>>> promise;
        QDateTime from;
        QDateTime to;
    };
    bool hold = false;
    int queries = 0;
    std::vector<Held> held;

private:
    IcsCalendarSource m_inner;
};

// The extra text is placed directly before END:VEVENT, so it has to consist of whole lines that
// end in CRLF themselves. The four-argument arg() substitutes in one pass, so a percent sign
// inside an argument is not taken for a placeholder.
QString icsEvent(const QString& uid, const QString& start, const QString& end, const QString& extra)
{
    return QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20250101T000000Z\r\nDTSTART:%2\r\nDTEND:%3\r\n%4END:VEVENT\r\n")
        .arg(uid, start, end, extra);
}

// Keeps the event loop turning, since the model's coroutines make progress only there. The
// condition is evaluated once more at the end, so the result tells success from a timeout. With a
// condition that is never true it serves as a plain pause of the given length during which events
// are still handled.
bool waitUntil(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The link flag follows the host, so a candidate without a host is an event with no video link at
// all, not one with an unknown service.
CalendarEvent candidate(const char* id, const QDateTime& start, std::optional<QString> host = std::nullopt)
{
    CalendarEvent e = event(QString::fromLatin1(id), start);
    e.hasVideoLink = host.has_value();
    e.videoHost = std::move(host);
    return e;
}

class AppModelCalendarPairingTest : public RecordingFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. Spanish is fixed because a later test compares an
        // error message word for word. The calendar folder is only named here; it comes into being
        // when writeCalendar() runs.
        RecordingFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
        calendarFolder = dir.filePath(QStringLiteral("calendars"));
    }

    // A daily one-to-one with Marta at 09:00 UTC with a Zoom link, and a
    // Teams call at the same time on 2 March with three people.
    void writeCalendar()
    {
        ASSERT_TRUE(QDir().mkpath(calendarFolder));
        QFile file(calendarFolder + QStringLiteral("/work.ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The daily event has ten occurrences, from 26 February to 7 March, so the one on 2 March
        // comes from the recurrence rule and not from DTSTART itself. The Teams call runs from
        // 08:55 to 10:00 that day, so both events are running at 09:01, when the recordings start.
        const QString body =
            icsEvent(QStringLiteral("sync"), QStringLiteral("20260226T090000Z"), QStringLiteral("20260226T093000Z"),
                     QStringLiteral("SUMMARY:Sync con Marta\r\nRRULE:FREQ=DAILY;COUNT=10\r\n"
                                    "LOCATION:https://zoom.us/j/123\r\n"
                                    "ATTENDEE;CN=Carla:mailto:me@example.com\r\n"
                                    "ATTENDEE;CN=Marta Ruiz:mailto:marta@example.com\r\n"))
            + icsEvent(QStringLiteral("teams"), QStringLiteral("20260302T085500Z"), QStringLiteral("20260302T100000Z"),
                       QStringLiteral("SUMMARY:Revisión trimestral\r\nLOCATION:https://teams.microsoft.com/l/x\r\n"
                                      "ATTENDEE;CN=Carla:mailto:me@example.com\r\n"
                                      "ATTENDEE;CN=Luis:mailto:luis@example.com\r\n"
                                      "ATTENDEE;CN=Eva:mailto:eva@example.com\r\n"));
        file.write((QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//kavu//tests//EN\r\n") + body
                    + QStringLiteral("END:VCALENDAR\r\n"))
                       .toUtf8());
    }

    // The settings are written before the model is built. Passing false for the folder does not
    // erase a folder stored by an earlier call, so a test that makes several models has to remove
    // that key itself or begin with the case that has no folder.
    std::unique_ptr<TestableAppModel> makeCalendarModel(bool withFolder = true, bool enabled = true)
    {
        if (withFolder) {
            writeCalendar();
            settings->setString(QString::fromLatin1(IcsCalendarSource::folderKey), calendarFolder);
        }
        settings->setString(QString::fromLatin1(IcsCalendarSource::userEmailKey), QStringLiteral("me@example.com"));
        settings->setBool(QString::fromLatin1(CalendarService::enabledKey), enabled);
        settings->setString(QStringLiteral("userName"), QStringLiteral("Carla"));
        AppModel::Environment env = environment();
        auto source = std::make_unique<GatedIcsSource>(*settings);
        // The model takes ownership of the source, so the pointer is taken before the move. It is
        // valid as long as that model lives and is replaced by the next call.
        gated = source.get();
        std::vector<std::unique_ptr<CalendarSource>> sources;
        sources.push_back(std::move(source));
        env.calendarSources = std::move(sources);
        // A stopped recording fails at once in the queue instead of
        // fetching a whisper model.
        env.transcriptionParts.isDownloaded = [](WhisperModel) { return true; };
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // failure is therefore delivered through the task when it is awaited; without it the
        // exception would escape from the call itself.
        env.transcriptionParts.load = [](WhisperModel) -> QCoro::Task<std::shared_ptr<ChannelTranscriber>> {
            throw TranscriptionFailure(QStringLiteral("sin modelo"), QStringLiteral("noModel"));
            co_return nullptr;
        };
        return std::make_unique<TestableAppModel>(std::move(env));
    }

    // An EXPECT is used because a fatal ASSERT returns without a value and does not compile in a
    // function that returns a meeting.
    Meeting add(AppModel& model, Meeting m)
    {
        EXPECT_TRUE(QDir().mkpath(model.store().meetingsFolder() + u'/' + m.id));
        model.store().save(m);
        return m;
    }

    QString calendarFolder;
    GatedIcsSource* gated = nullptr;
};

} // namespace

TEST_F(AppModelCalendarPairingTest, ChoosingAmongCandidates)
{
    const QDateTime start = utc(2026, 3, 2, 9);
    const CalendarEvent zoom = candidate("zoom", start, QStringLiteral("zoom"));
    const CalendarEvent zoom2 = candidate("zoom2", start, QStringLiteral("zoom"));
    const CalendarEvent plain = candidate("plain", start);
    const CalendarEvent teams = candidate("teams", start, QStringLiteral("teams"));
    // An earlier recording of the "plain" occurrence, ending `gap` seconds
    // before this start (negative: after it).
    const auto earlier = [&](qint64 gap, CalendarEvent held) {
        // The earlier recording lasts 20 minutes: with a gap of 120 it runs from 08:38 to 08:58
        // for a start at 09:00. A meeting without an event precedes it in the list, so the choice
        // has to look past unpaired meetings.
        Meeting m = makeMeeting(QStringLiteral("earlier"), start.addSecs(-gap - 1200));
        m.endedAt = start.addSecs(-gap);
        m.calendarEvent = std::move(held);
        return std::vector<Meeting>{makeMeeting(QStringLiteral("unpaired"), start.addSecs(-300)), m};
    };
    using C = AppModel::EventChoice;
    // An event that ends exactly at the new start no longer runs, so even a gap of 60 seconds
    // gives no continuation.
    CalendarEvent ended = plain;
    ended.end = start;
    // The same id with another start is another occurrence. It shows that an occurrence counts as
    // taken by id and start together, not by id alone.
    CalendarEvent otherDay = plain;
    otherDay.start = plain.start.addDays(-1);
    otherDay.end = plain.end.addDays(-1);
    // Candidates of another call service drop out first, then an event of the call's own service
    // beats one without a link, and a tie is left to the user. The time cases bracket the
    // continuation window: a gap of 180 seconds still counts and 240 does not, while an earlier
    // recording may overlap the new start by 20 seconds but not by 40.
    const struct {
        const char* name;
        const char* app;
        std::vector<CalendarEvent> candidates;
        std::vector<Meeting> others;
        C expected;
    } cases[] = {
        {"nothing", "Zoom", {}, {}, C::nothing()},
        {"one", "Zoom", {plain}, {}, C::of(plain)},
        {"the call's service wins over no link", "Zoom", {plain, zoom}, {}, C::of(zoom)},
        {"two of the call's service: ask", "Zoom", {zoom, zoom2}, {}, C::asking()},
        {"another service's event is dropped", "Zoom", {teams, plain}, {}, C::of(plain)},
        {"another service's event alone: none", "Zoom", {teams}, {}, C::nothing()},
        {"a manual recording with two: ask", "Grabación manual", {zoom, teams}, {}, C::asking()},
        {"a taken occurrence is not offered", "Zoom", {plain, zoom}, earlier(3600, plain), C::of(zoom)},
        {"the same event on another day is free", "Zoom", {plain}, earlier(3600, otherDay), C::of(plain)},
        {"ended 2 min before, event running: continuation", "Zoom", {plain}, earlier(120, plain),
         C::continuing(QStringLiteral("earlier"))},
        {"ended 180 s before: continuation", "Zoom", {plain}, earlier(180, plain), C::continuing(QStringLiteral("earlier"))},
        {"ended 4 min before: none", "Zoom", {plain}, earlier(240, plain), C::nothing()},
        {"ended 20 s after the start: continuation", "Zoom", {plain}, earlier(-20, plain),
         C::continuing(QStringLiteral("earlier"))},
        {"ended 40 s after the start: none", "Zoom", {plain}, earlier(-40, plain), C::nothing()},
        {"the earlier event is over: none", "Zoom", {}, earlier(60, ended), C::nothing()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Meeting meeting = makeMeeting(QStringLiteral("now"), start);
        meeting.appName = QString::fromUtf8(c.app);
        EXPECT_EQ(AppModel::chooseEvent(meeting, c.candidates, c.others), c.expected);
    }
}

TEST_F(AppModelCalendarPairingTest, ARecordingIsPairedAtItsStartAndNotAgainAtItsStop)
{
    auto model = makeCalendarModel();
    clock.set(utc(2026, 3, 2, 9, 1));
    const auto id = QCoro::waitFor(model->startRecording(QStringLiteral("Zoom"), false));
    ASSERT_TRUE(id);
    // startRecording returns the id before the calendar has answered, so the pairing is awaited
    // here. The flag is an optional, and the comparison with true also stays false while it is
    // unset.
    ASSERT_TRUE(waitUntil([&] { return model->store().meeting(*id)->calendarResolved == true; }));
    const Meeting paired = *model->store().meeting(*id);
    ASSERT_TRUE(paired.calendarEvent);
    // The Zoom call takes the Zoom event, not the Teams call running then.
    EXPECT_EQ(paired.calendarEvent->title, QStringLiteral("Sync con Marta"));
    // The start is that of the 2 March occurrence, not of the series' first day, 26 February.
    EXPECT_EQ(paired.calendarEvent->start, utc(2026, 3, 2, 9));
    EXPECT_EQ(paired.customTitle, QStringLiteral("Sync con Marta"));
    EXPECT_FALSE(paired.eventChoicePending);
    // The count is compared with its own earlier value, so the check does not depend on how many
    // queries the start needed.
    const int queries = gated->queries;
    model->stopRecording();
    QCoreApplication::processEvents();
    EXPECT_EQ(gated->queries, queries); // settled: the stop asks nothing

    // A second recording of the same occurrence right after: a continuation.
    clock.advance(60);
    // The second recording starts at 09:02, one minute after the first stopped and well before the
    // event ends at 09:30. That makes it a continuation instead of a new pairing, because the
    // occurrence is already taken.
    const auto second = QCoro::waitFor(model->startRecording(QStringLiteral("Zoom"), false));
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&] { return model->store().meeting(*second)->continuationOf.has_value(); }));
    EXPECT_EQ(model->store().meeting(*second)->continuationOf, id);
    // This tests that the optional holds no value: a suggested continuation leaves the calendar
    // question open until the user accepts it, and accepting then copies the event and title and
    // settles it.
    EXPECT_FALSE(model->store().meeting(*second)->calendarResolved);
    model->acceptContinuation(*second);
    const Meeting continued = *model->store().meeting(*second);
    EXPECT_FALSE(continued.continuationOf);
    EXPECT_EQ(continued.calendarEvent, paired.calendarEvent);
    EXPECT_EQ(continued.customTitle, QStringLiteral("Sync con Marta"));
    EXPECT_EQ(continued.calendarResolved, true);
    model->stopRecording();
}

TEST_F(AppModelCalendarPairingTest, APairingTheUserSettlesWhileItWaitsWritesNothing)
{
    auto model = makeCalendarModel();
    gated->hold = true;
    clock.set(utc(2026, 3, 2, 9, 1));
    const auto id = QCoro::waitFor(model->startRecording(QStringLiteral("Zoom"), false));
    ASSERT_TRUE(id);
    // The query must already be waiting at this point, otherwise the user's choice below would
    // come before the pairing and the race would not be tested.
    ASSERT_EQ(gated->held.size(), 1u);
    model->setEvent(std::nullopt, *id); // the user: no event
    model->stopRecording();             // settled: no second pass
    EXPECT_EQ(gated->held.size(), 1u);
    gated->release();
    QCoreApplication::processEvents();
    // A wrong late write cannot be awaited, so the loop runs for 100 ms to give the released
    // pairing time to finish before the meeting is read.
    waitUntil([] { return false; }, 100);
    const Meeting settled = *model->store().meeting(*id);
    EXPECT_FALSE(settled.calendarEvent);
    EXPECT_EQ(settled.calendarResolved, true);
    EXPECT_FALSE(settled.eventChoicePending);
    EXPECT_FALSE(settled.customTitle);
}

TEST_F(AppModelCalendarPairingTest, WithoutTheCalendarNothingIsAsked)
{
    // The two passes cover both ways of having no calendar: first switched on without a folder,
    // then with a folder but switched off. The pass without a folder has to come first, because
    // the other one stores the folder in the same settings.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "calendar off" : "no readable folder");
        auto model = makeCalendarModel(folder, /*enabled=*/!folder);
        clock.set(utc(2026, 3, 2, 9, 1));
        const auto id = QCoro::waitFor(model->startRecording(QStringLiteral("Zoom"), false));
        ASSERT_TRUE(id);
        model->stopRecording();
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(gated->queries, 0);
        EXPECT_FALSE(model->store().meeting(*id)->calendarEvent);
        EXPECT_FALSE(model->store().meeting(*id)->calendarResolved);
        clock.advance(600);
    }
}

TEST_F(AppModelCalendarPairingTest, TheTitleFollowsTheEventUnlessTheUserTypedOne)
{
    CalendarEvent old = event(QStringLiteral("Planificación"));
    CalendarEvent fresh = event(QStringLiteral("Retro"));
    // Carla is the user name that makeCalendarModel() stores, which leaves Marta as the single
    // other person.
    fresh.invitees = {{QStringLiteral("Carla"), std::nullopt}, {QStringLiteral("Marta"), std::nullopt}};
    // A title equal to the old event's title is treated as belonging to that event, so it is
    // replaced or removed with it. Any other title counts as typed and survives, even when the
    // event is taken away.
    const struct {
        const char* name;
        std::optional<CalendarEvent> before;
        std::optional<QString> customTitle;
        std::optional<CalendarEvent> chosen;
        std::optional<QString> titleAfter;
    } cases[] = {
        {"no title: the event's", std::nullopt, std::nullopt, fresh, QStringLiteral("Retro")},
        {"the old event's title: the new one's", old, QStringLiteral("Planificación"), fresh, QStringLiteral("Retro")},
        {"a typed title stays", old, QStringLiteral("Mi reunión"), fresh, QStringLiteral("Mi reunión")},
        {"no event: the old event's title goes", old, QStringLiteral("Planificación"), std::nullopt, std::nullopt},
        {"no event: a typed title stays", old, QStringLiteral("Mi reunión"), std::nullopt, QStringLiteral("Mi reunión")},
    };
    auto model = makeCalendarModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index in the table makes the id unique, since the cases share one model and its
        // store.
        Meeting m = makeMeeting(QStringLiteral("m-%1").arg(&c - cases), clock.now());
        m.calendarEvent = c.before;
        m.customTitle = c.customTitle;
        // The pending flag starts out set so that the check below proves setEvent() clears it.
        m.eventChoicePending = true;
        m.suggestedSeries = QStringLiteral("Retro");
        m.transcript = {{Speaker::me(), 0, 2, QStringLiteral("Hola.")}, {Speaker::others(), 3, 5, QStringLiteral("Hola.")}};
        add(*model, m);
        model->setEvent(c.chosen, m.id);
        const Meeting after = *model->store().meeting(m.id);
        EXPECT_EQ(after.calendarEvent, c.chosen);
        EXPECT_EQ(after.calendarResolved, true);
        EXPECT_FALSE(after.eventChoicePending);
        EXPECT_EQ(after.customTitle, c.titleAfter);
        // The other side of a one-to-one event is named after its invitee.
        const std::optional<QString> other =
            after.speakerNames ? std::optional(after.speakerNames->at(QStringLiteral("others"))) : std::nullopt;
        EXPECT_EQ(other, c.chosen ? std::optional(QStringLiteral("Marta")) : std::nullopt);
    }
}

TEST_F(AppModelCalendarPairingTest, AcceptingAContinuation)
{
    auto model = makeCalendarModel();
    Meeting withEvent = makeMeeting(QStringLiteral("with-event"), clock.now().addSecs(-3600));
    withEvent.calendarEvent = event(QStringLiteral("Sync"));
    withEvent.customTitle = QStringLiteral("Sync");
    Meeting titled = makeMeeting(QStringLiteral("titled"), clock.now().addSecs(-3600));
    // This meeting has just an automatic title. Accepting a continuation of it turns that text
    // into the new meeting's custom title.
    titled.autoTitle = QStringLiteral("Resumen del lanzamiento");
    add(*model, withEvent);
    add(*model, titled);
    const struct {
        const char* name;
        QString earlier;
        std::optional<CalendarEvent> event;
        std::optional<QString> title;
        bool suggestionLeft;
    } cases[] = {
        {"an earlier meeting with an event", QStringLiteral("with-event"), withEvent.calendarEvent, QStringLiteral("Sync"), false},
        {"an earlier meeting without one", QStringLiteral("titled"), std::nullopt, QStringLiteral("Resumen del lanzamiento"),
         false},
        {"an earlier meeting that is gone", QStringLiteral("gone"), std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Meeting m = makeMeeting(QStringLiteral("c-%1").arg(&c - cases), clock.now());
        m.continuationOf = c.earlier;
        add(*model, m);
        model->acceptContinuation(m.id);
        const Meeting after = *model->store().meeting(m.id);
        EXPECT_EQ(after.continuationOf.has_value(), c.suggestionLeft);
        EXPECT_EQ(after.calendarEvent, c.event);
        // Only an inherited event settles the calendar question. With a title alone the flag stays
        // unset, and when the earlier meeting is gone nothing is copied and the suggestion
        // remains.
        EXPECT_EQ(after.calendarResolved, c.event ? std::optional(true) : std::nullopt);
        EXPECT_EQ(after.customTitle, c.title);
    }
}

TEST_F(AppModelCalendarPairingTest, TurningTheCalendarOnNeedsAReadableFolder)
{
    const struct {
        const char* name;
        bool folder;
        bool wanted;
        bool enabled;
        std::optional<QString> error;
    } cases[] = {
        {"on without a folder: refused", false, true, false,
         QStringLiteral("Kavu no tiene acceso al Calendario. Elige una carpeta de calendarios en los ajustes de Kavu.")},
        {"on with a folder", true, true, true, std::nullopt},
        {"off", true, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are shared by the cases, so a folder stored by one case would otherwise
        // make the refused case succeed in another order.
        settings->remove(QString::fromLatin1(IcsCalendarSource::folderKey));
        // The model starts in the opposite state, so the call under test has something to change.
        auto model = makeCalendarModel(c.folder, !c.wanted);
        // Calls made while the model was built are dropped, so the single refresh counted below
        // belongs to the switch. A refused switch refreshes the briefs as well.
        seams.calls.clear();
        QCoro::waitFor(model->setCalendarEnabled(c.wanted));
        EXPECT_EQ(model->calendar().isEnabled(), c.enabled);
        EXPECT_EQ(settings->boolValue(QString::fromLatin1(CalendarService::enabledKey)), c.enabled);
        EXPECT_EQ(model->lastError(), c.error);
        // Upcoming briefs follow the new state.
        EXPECT_EQ(std::ranges::count(seams.calls, QStringLiteral("briefs.refresh")), 1);
    }
}
