/*
 * Checks how CalendarService gates, merges, filters and ranks what its sources answer. Tests build
 * a Fixture, which puts two FakeSource objects behind one service over a temporary settings file.
 * The fakes count their queries and keep the last range, so a test can tell what the service asked
 * for from what it answered. Event times are offsets in seconds from one fixed instant, and the
 * service's coroutines are run to their end with QCoro::waitFor.
 */
#include "foundation/Settings.h"
#include "calendar/CalendarService.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace kavu;

namespace {

const QDateTime t = QDateTime(QDate(2025, 3, 10), QTime(10, 0), QTimeZone::UTC);

// A source that answers a fixed list, filtered by the range like a store.
class FakeSource final : public CalendarSource {
public:
    FakeSource(QString id, bool authorized, std::vector<CalendarEvent> events)
        : m_id(std::move(id)), m_authorized(authorized), m_events(std::move(events)) {}
    QString id() const override { return m_id; }
    bool isAuthorized() const override { return m_authorized; }
    // The start may equal `to`, but the end must be later than `from`: an event that ends exactly
    // at `from` is out.
    QFuture<std::vector<CalendarEvent>> events(const QDateTime& from, const QDateTime& to) override
    {
        ++queries;
        lastRange = {from, to};
        std::vector<CalendarEvent> out;
        for (const auto& e : m_events)
            if (e.start <= to && e.end > from)
                out.push_back(e);
        return QtFuture::makeReadyValueFuture(out);
    }
    QFuture<bool> requestAccess() override
    {
        ++accessRequests;
        // Access once given is kept, and a test can turn `grants` on later to make the next
        // request succeed.
        m_authorized = m_authorized || grants;
        return QtFuture::makeReadyValueFuture(m_authorized);
    }

    bool grants = false;
    int queries = 0;
    int accessRequests = 0;
    std::pair<QDateTime, QDateTime> lastRange;

private:
    QString m_id;
    bool m_authorized;
    std::vector<CalendarEvent> m_events;
};

// Offsets are seconds from t, so ev("e", -600, 2400) began ten minutes earlier. Invitees are named
// P0, P1 and so on, without an address.
CalendarEvent ev(const char* id, qint64 startOffset, qint64 endOffset, int invitees = 0, bool link = false)
{
    CalendarEvent e;
    e.source = QStringLiteral("fake");
    e.eventID = QString::fromLatin1(id);
    e.title = e.eventID;
    e.start = t.addSecs(startOffset);
    e.end = t.addSecs(endOffset);
    for (int i = 0; i < invitees; ++i)
        e.invitees.push_back({QStringLiteral("P%1").arg(i), std::nullopt});
    e.hasVideoLink = link;
    return e;
}

QStringList ids(const std::vector<CalendarEvent>& events)
{
    QStringList out;
    for (const auto& e : events)
        out << e.eventID;
    return out;
}

// The service owns both sources; `first` and `second` just point at them and are valid as long as
// it lives. It is declared last, so it is destroyed before the settings it works on.
struct Fixture {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.json"))};
    FakeSource* first = nullptr;
    FakeSource* second = nullptr;
    std::unique_ptr<CalendarService> service;

    Fixture(std::vector<CalendarEvent> events, bool enabled = true, bool authorized = true,
            std::vector<CalendarEvent> more = {})
    {
        settings.setBool(QStringLiteral("calendarEnabled"), enabled);
        std::vector<std::unique_ptr<CalendarSource>> sources;
        auto a = std::make_unique<FakeSource>(QStringLiteral("a"), authorized, std::move(events));
        // The second source has access just when it was given events. std::move is a mere cast
        // here: the vector is emptied inside make_unique, after more.empty() was evaluated.
        auto b = std::make_unique<FakeSource>(QStringLiteral("b"), !more.empty(), std::move(more));
        first = a.get();
        second = b.get();
        sources.push_back(std::move(a));
        sources.push_back(std::move(b));
        service = std::make_unique<CalendarService>(settings, std::move(sources));
    }
};

} // namespace

TEST(CalendarService, OffOrWithoutAccessAnswersNothing)
{
    // Access is there and the switch is off, so the zero query count shows that the switch alone
    // keeps the service from asking.
    Fixture off({ev("a", 0, 3600, 2, true)}, false);
    EXPECT_FALSE(off.service->isEnabled());
    EXPECT_TRUE(off.service->isAuthorized());
    EXPECT_TRUE(QCoro::waitFor(off.service->events(t, t)).empty());
    EXPECT_TRUE(QCoro::waitFor(off.service->candidates(t)).empty());
    EXPECT_TRUE(QCoro::waitFor(off.service->upcoming(t, 3)).empty());
    EXPECT_EQ(off.first->queries, 0);

    Fixture denied({ev("a", 0, 3600, 2, true)}, true, false);
    EXPECT_FALSE(denied.service->isAuthorized());
    EXPECT_TRUE(QCoro::waitFor(denied.service->candidates(t)).empty());
    EXPECT_EQ(denied.first->queries, 0);

    Fixture empty({});
    EXPECT_TRUE(QCoro::waitFor(empty.service->events(t, t.addSecs(3600))).empty());
    EXPECT_TRUE(QCoro::waitFor(empty.service->candidates(t)).empty());
    EXPECT_TRUE(QCoro::waitFor(empty.service->upcoming(t, 3)).empty());
}

TEST(CalendarService, EventsAroundAreNearestFirstOverTheWindow)
{
    Fixture f({ev("after15", 900, 3600), ev("before10", -600, 1800), ev("far", -7200, -3600)},
              true, true, {ev("other", 600, 1200)});
    // Starts lie 600, 600 and 900 seconds from t. The tie between "before10" and "other" keeps the
    // order of the sources, and "far" ended before the window opened.
    EXPECT_EQ(ids(QCoro::waitFor(f.service->events(t, t.addSecs(3600)))),
              (QStringList{"before10", "other", "after15"}));
    // The window reaches 30 minutes before the start and 15 minutes past the end.
    EXPECT_EQ(f.first->lastRange.first, t.addSecs(-1800));
    EXPECT_EQ(f.first->lastRange.second, t.addSecs(3600 + 900));
    EXPECT_EQ(f.second->queries, 1);
}

TEST(CalendarService, CandidatesAreFilteredAndScored)
{
    struct Case { const char* name; std::vector<CalendarEvent> events; QStringList expected; };
    const std::vector<Case> cases{
        {"twenty minutes early, nobody invited, no link: dropped", {ev("e", -1200, 2400)}, {}},
        {"ten minutes early, nobody invited: kept", {ev("e", -600, 2400)}, {"e"}},
        {"starts at t + 900: kept", {ev("e", 900, 3600, 1)}, {"e"}},
        {"starts at t + 901: dropped", {ev("e", 901, 3600, 1)}, {}},
        {"ends exactly at t: dropped", {ev("e", -1500, 0, 1, true)}, {}},
        {"a running call with a link beats invitees starting now",
         {ev("invitees", 0, 3600, 3), ev("link", -1500, 1800, 0, true)}, {"link", "invitees"}},
        {"equal scores keep the collected order", {ev("later", 300, 3600), ev("earlier", -300, 3600)},
         {"later", "earlier"}},
        {"nearer start wins among the rest", {ev("far", -500, 3600), ev("near", 100, 3600)}, {"near", "far"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.events);
        EXPECT_EQ(ids(QCoro::waitFor(f.service->candidates(t))), c.expected);
    }
    // A link counts 2 and invitees count 1, less the distance of the start in hours: 1200 s takes
    // off a third. So the running call above scores 2 - 1500/3600, about 1.58, and beats the 1.0
    // of invitees starting now.
    EXPECT_NEAR(CalendarService::score(ev("e", -1200, 2400, 1), t), 1.0 - 1.0 / 3.0, 1e-9);
    EXPECT_NEAR(CalendarService::score(ev("e", -1500, 1800, 0, true), t), 2.0 - 1500.0 / 3600.0, 1e-9);
}

TEST(CalendarService, UpcomingLeavesOutWhatAlreadyBegan)
{
    // Three hours are 10800 s: "beyond" starts at 10860 and falls outside the query. The fake does
    // return "running", so the service itself has to drop it, and it has to sort "soon" before
    // "late".
    Fixture f({ev("late", 7200, 9000), ev("running", -300, 1800), ev("soon", 60, 600), ev("beyond", 3 * 3600 + 60, 4 * 3600)});
    EXPECT_EQ(ids(QCoro::waitFor(f.service->upcoming(t, 3))), (QStringList{"soon", "late"}));
    EXPECT_EQ(f.first->lastRange.second, t.addSecs(3 * 3600));
}

TEST(CalendarService, SwitchAndAccess)
{
    Fixture f({}, false, false);
    QSignalSpy enabled(f.service.get(), &CalendarService::isEnabledChanged);
    QSignalSpy changed(f.service.get(), &CalendarService::changed);

    // With the key gone, setEnabled(false) has to store an explicit false, and both steps together
    // give one notice.
    f.settings.remove(QStringLiteral("calendarEnabled"));
    f.service->setEnabled(false);
    EXPECT_EQ(f.settings.boolValue(QStringLiteral("calendarEnabled")), false);
    EXPECT_EQ(enabled.count(), 1);
    f.service->setEnabled(true);
    EXPECT_EQ(f.settings.boolValue(QStringLiteral("calendarEnabled")), true);
    EXPECT_TRUE(CalendarService(f.settings, {}).isEnabled());

    // A refused request is announced through changed() as well.
    EXPECT_FALSE(QCoro::waitFor(f.service->requestAccess()));
    EXPECT_EQ(changed.count(), 1);
    f.second->grants = true;
    EXPECT_TRUE(QCoro::waitFor(f.service->requestAccess()));
    EXPECT_EQ(f.first->accessRequests, 2); // every source is asked, in order
    EXPECT_EQ(f.second->accessRequests, 2);
    EXPECT_EQ(changed.count(), 2);
    // One source with access is enough; the first still has none.
    EXPECT_TRUE(f.service->isAuthorized());
}

TEST(CalendarService, ForwardsSourceChanges)
{
    Fixture f({});
    QSignalSpy spy(f.service.get(), &CalendarService::eventsChanged);
    // No event loop runs before the count is read, so the signal has to be passed on within the
    // emit.
    emit f.first->storeChanged();
    EXPECT_EQ(spy.count(), 1);
}
