/*
 * Sends notifications through DBusNotifications over a private bus to a server the test owns, and
 * checks what arrives there, what a click brings back and what the queue file holds. Requests with
 * a fire time wait in the layer until deliverDue() is given a time that reaches it, or until a new
 * layer opens the same file and finds them overdue. Destroying the layer and opening another
 * stands for ending and restarting the app. D-Bus traffic is asynchronous, so the tests let the
 * event loop run before they look at the server.
 */
#include "BriefsFixture.h"
#include "model/NotificationServer.h"
#include "platform/DBusNotifications.h"
#include "support/SpecialFiles.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

using namespace kavu;
using namespace kavu::test;

namespace {

// Holds characters that mean something in markup, to show that a title reaches the server
// unchanged.
const QString kSeries = QStringLiteral("Revisión <b>Q1</b> & plan");

// The messages caught while keepLog is installed as Qt's message handler. A handler is a plain
// function and cannot capture, so the list is a global.
std::vector<QString> g_log;

void keepLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log.push_back(message);
}

// A file that cannot be opened reads as empty bytes.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeTo(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The identifiers of the queue Kavu wrote at `path`.
QStringList queueAt(const QString& path)
{
    QStringList ids;
    // A missing file or one that is not valid JSON gives an empty list, since each step of the
    // lookup falls back to an empty value.
    for (const QJsonValue& request : QJsonDocument::fromJson(contentOf(path)).object().value(QStringLiteral("requests")).toArray())
        ids << request.toObject().value(QStringLiteral("identifier")).toString();
    return ids;
}

// A private bus with a notification server the test owns, and the
// desktop's notification layer over it.
class NotificationRoundTripTest : public BriefsFixture {
protected:
    void SetUp() override
    {
        BriefsFixture::SetUp();
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        // What the server claims to support shapes what it is sent: "body-markup" calls for an
        // escaped body, and "actions" lets a notification be clicked.
        server.capabilities = {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};
        serving = bus.connect(QStringLiteral("server"));
        // The object is exported before the name is claimed, so whoever finds the service can
        // already call it.
        ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.Notifications")));
        pendingFile = dataFolder + QStringLiteral("/notifications.json");
    }
    // The model goes first, in the base class, because it may hold a plain pointer to the layer.
    // The layer follows, and only then are the connections it used closed.
    void TearDown() override
    {
        BriefsFixture::TearDown();
        layer.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        for (int i = 1; i <= clients; ++i)
            QDBusConnection::disconnectFromBus(QStringLiteral("client%1").arg(i));
    }

    // Opens a layer as a fresh start of the app would. Qt keeps connections by name, so each layer
    // gets a numbered name and with it a connection of its own. The click handler is set before
    // the file is read, as reading it may already show overdue requests.
    std::unique_ptr<DBusNotifications> openLayer()
    {
        auto made = std::make_unique<DBusNotifications>(bus.connect(QStringLiteral("client%1").arg(++clients)), clock);
        made->setActivationHandler([this](const QVariantMap& info) { taps.push_back(info); });
        made->keepPendingIn(pendingFile);
        return made;
    }

    // Keeps the event loop running for 150 ms, so calls and signals can cross the bus in both
    // directions.
    void settle() { QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(150))); }

    PrivateBus bus;
    NotificationServer server;
    // QDBusConnection has no default constructor; this unconnected one is replaced in SetUp().
    QDBusConnection serving{QString()};
    QString pendingFile;
    int clients = 0;
    std::unique_ptr<DBusNotifications> layer;
    std::vector<QVariantMap> taps;
};

} // namespace

TEST_F(NotificationRoundTripTest, ABriefDueAtOnceArrivesEscapedAndItsClickCarriesTheUserInfo)
{
    const Meeting last = seriesMeeting(kSeries, clock.now().addDays(-7), QStringLiteral("- [ ] Mandar <i>cifras</i> — Luis"));
    events = {event(QStringLiteral("ev1"), kSeries, clock.now().addSecs(240))};
    layer = openLayer();
    // The environment is built here instead of with start(), which would keep the fixture's
    // recorded notifications. The layer takes their place, so the brief goes all the way from the
    // calendar to the bus.
    AppModel::Environment env = environment();
    env.notifications = layer.get();
    auto source = std::make_unique<EventCalendar>();
    source->list = events;
    std::vector<std::unique_ptr<CalendarSource>> sources;
    sources.push_back(std::move(source));
    env.calendarSources = std::move(sources);
    env.makeBriefs = [](AppModel& m) { return std::make_unique<MeetingBriefs>(m); };
    model = std::make_unique<TestableAppModel>(std::move(env));
    // Waits for the scheduler first and the bus second: the notification is sent during the pass
    // and arrives after it.
    waitForPasses();
    settle();

    ASSERT_EQ(server.notified.size(), 1u);
    // The event is 240 seconds away, inside the ten-minute lead, so the brief is shown at once and
    // names the 4 minutes left.
    const auto& shown = server.notified[0];
    // Titles are never markup; the body is escaped for a markup server.
    EXPECT_EQ(shown.summary, QStringLiteral("En 4 min: ") + kSeries);
    EXPECT_EQ(shown.body, QStringLiteral("Te deben 1"));
    // Actions travel as a flat list of key and label pairs, so two entries are one action. The key
    // "default" is the one for a click on the notification itself.
    ASSERT_EQ(shown.actions.size(), 2);
    EXPECT_EQ(shown.actions[0], QStringLiteral("default"));

    server.click(1);
    settle();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].value(QStringLiteral("seriesKey")).toString(), *MeetingSeries::seriesKey(kSeries));
    EXPECT_EQ(taps[0].value(QStringLiteral("meetingID")).toString(), last.id);
    // Another action or an unknown notification reaches nobody.
    server.click(1, QStringLiteral("other"));
    server.click(99);
    settle();
    EXPECT_EQ(taps.size(), 1u);
}

TEST_F(NotificationRoundTripTest, MarkupInTheBodyIsEscaped)
{
    layer = openLayer();
    NotificationRequest request;
    request.identifier = QStringLiteral("x");
    request.title = QStringLiteral("<b>Título</b>");
    request.body = QStringLiteral("Pedir <b>sala</b> & café");
    // No fire time is set, so the request goes to the server at once instead of into the queue.
    ASSERT_TRUE(QCoro::waitFor(layer->add(request)));
    ASSERT_EQ(server.notified.size(), 1u);
    EXPECT_EQ(server.notified[0].body, QStringLiteral("Pedir &lt;b&gt;sala&lt;/b&gt; &amp; café"));
    EXPECT_TRUE(server.notified[0].actions.isEmpty()); // no user info: nothing to click for
}

TEST_F(NotificationRoundTripTest, ATriggerFiresAtItsTimeAndRemovalCancelsIt)
{
    layer = openLayer();
    NotificationRequest first;
    first.identifier = QStringLiteral("brief:a");
    first.title = QStringLiteral("Primero");
    first.fireAt = clock.now().addSecs(600);
    first.userInfo = {{QStringLiteral("openTask"), true}};
    // A copy with the same fire time and user info. Only the identifier and the title differ, so
    // removing one must leave the other alone.
    NotificationRequest second = first;
    second.identifier = QStringLiteral("brief:b");
    second.title = QStringLiteral("Segundo");
    ASSERT_TRUE(QCoro::waitFor(layer->add(first)));
    ASSERT_TRUE(QCoro::waitFor(layer->add(second)));
    EXPECT_EQ(QCoro::waitFor(layer->pendingIdentifiers()), (QStringList{QStringLiteral("brief:a"), QStringLiteral("brief:b")}));

    layer->remove(QStringLiteral("brief:b"));
    EXPECT_EQ(QCoro::waitFor(layer->pendingIdentifiers()), QStringList{QStringLiteral("brief:a")});

    // One second early: nothing may be shown. The time is passed in, so this looks ahead without
    // moving the clock.
    layer->deliverDue(clock.now().addSecs(599));
    settle();
    EXPECT_TRUE(server.notified.empty());
    clock.advance(600);
    layer->deliverDue(clock.now());
    settle();
    ASSERT_EQ(server.notified.size(), 1u);
    EXPECT_EQ(server.notified[0].summary, QStringLiteral("Primero"));
    // A delivered request leaves the queue; otherwise the next check would show it again.
    EXPECT_TRUE(QCoro::waitFor(layer->pendingIdentifiers()).isEmpty());

    server.click(1);
    settle();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].value(QStringLiteral("openTask")), QVariant(true));
}

TEST_F(NotificationRoundTripTest, PendingRequestsOutliveTheLayerAndOverdueOnesShowAtStart)
{
    layer = openLayer();
    NotificationRequest later;
    later.identifier = QStringLiteral("weekly-digest");
    later.title = QStringLiteral("Tu semana");
    later.body = QStringLiteral("Te deben 2: Marta.");
    later.fireAt = clock.now().addSecs(7200);
    later.userInfo = {{QStringLiteral("openTask"), true}};
    // Added second but due first, so it is the one overdue after 900 seconds (600 < 900 < 7200),
    // while the digest still waits.
    NotificationRequest sooner = later;
    sooner.identifier = QStringLiteral("brief:cal:ev:1.0");
    sooner.title = QStringLiteral("En 10 min: Comité");
    sooner.fireAt = clock.now().addSecs(600);
    sooner.userInfo = {{QStringLiteral("seriesKey"), QStringLiteral("comite")}};
    ASSERT_TRUE(QCoro::waitFor(layer->add(later)));
    ASSERT_TRUE(QCoro::waitFor(layer->add(sooner)));
    layer.reset(); // the process ends

    // Started again after the sooner one's time.
    clock.advance(900);
    layer = openLayer();
    settle();
    ASSERT_EQ(server.notified.size(), 1u);
    EXPECT_EQ(server.notified[0].summary, QStringLiteral("En 10 min: Comité"));
    EXPECT_EQ(QCoro::waitFor(layer->pendingIdentifiers()), QStringList{QStringLiteral("weekly-digest")});
    server.click(1);
    settle();
    ASSERT_EQ(taps.size(), 1u);
    // The user info was set in the earlier layer, so it can only have come from the file.
    EXPECT_EQ(taps[0].value(QStringLiteral("seriesKey")).toString(), QStringLiteral("comite"));

    // The one still ahead keeps its content and its wall-clock time.
    layer.reset();
    layer = openLayer();
    // 900 + 6300 = 7200 seconds after the requests were made, the exact fire time of the digest.
    // It has been through two restarts by then.
    clock.advance(6300);
    layer->deliverDue(clock.now());
    settle();
    ASSERT_EQ(server.notified.size(), 2u);
    EXPECT_EQ(server.notified[1].summary, QStringLiteral("Tu semana"));
    EXPECT_EQ(server.notified[1].body, QStringLiteral("Te deben 2: Marta."));
}

TEST_F(NotificationRoundTripTest, StaleRequestsAreDroppedAtStartInsteadOfShown)
{
    // Each held request is due 10 min from now; Kavu starts again later.
    struct Case {
        const char* identifier;
        qint64 staleAfter; // seconds from now; 0: never stale
        qint64 away;       // seconds until the next start
        bool shown;
    };
    // A request is stale from `staleAt` on, the very moment included: with a limit of 1200
    // seconds, a start after 900 shows it and one after 1200 does not. The digest's limit is a day
    // after its due time, 600 + 86400, so two hours late is still shown and a day and a minute
    // late is not.
    const std::vector<Case> cases{
        {"brief, meeting not begun yet", 1200, 900, true},
        {"brief, meeting begun", 1200, 1200, false},
        {"brief, after a weekend away", 1200, 3 * 86400, false},
        {"digest, two hours late", 600 + 86400, 600 + 7200, true},
        {"digest, more than a day late", 600 + 86400, 600 + 86400 + 60, false},
        {"no limit, days late", 0, 3 * 86400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // The server and the file are shared by the cases, so both are cleared to keep one case's
        // requests out of the next.
        server.notified.clear();
        QFile::remove(pendingFile);
        layer = openLayer();
        NotificationRequest request;
        request.identifier = QString::fromUtf8(c.identifier);
        request.title = request.identifier;
        request.fireAt = clock.now().addSecs(600);
        if (c.staleAfter > 0)
            request.staleAt = clock.now().addSecs(c.staleAfter);
        ASSERT_TRUE(QCoro::waitFor(layer->add(request)));
        layer.reset(); // the process ends

        // Each case moves the clock further on; the times of the next one are taken from wherever
        // it then stands.
        clock.advance(c.away);
        layer = openLayer();
        // Empty in each case: an overdue request was either shown or dropped, and neither may stay
        // queued for a later start.
        EXPECT_TRUE(QCoro::waitFor(layer->pendingIdentifiers()).isEmpty());
        // A request shown at once after the start arrives after anything the start showed.
        NotificationRequest marker;
        marker.identifier = QStringLiteral("marker");
        marker.title = QStringLiteral("marker");
        ASSERT_TRUE(QCoro::waitFor(layer->add(marker)));
        QStringList titles;
        // Waiting for the marker is what makes an absence provable: once it has arrived, a request
        // that is not there was dropped and is not merely late. The limit is 30 seconds of real
        // time, apart from the test clock.
        const QDeadlineTimer deadline(30'000);
        while (!titles.contains(QStringLiteral("marker")) && !deadline.hasExpired()) {
            QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(20)));
            titles.clear();
            for (const auto& shown : server.notified)
                titles << shown.summary;
        }
        QStringList expected{QStringLiteral("marker")};
        if (c.shown)
            expected << request.title;
        // Only which titles arrived is compared, not their order.
        titles.sort();
        expected.sort();
        EXPECT_EQ(titles, expected);
        layer.reset();
    }
}

TEST_F(NotificationRoundTripTest, AnUnreadablePendingFileIsSetAsideNotOverwritten)
{
    QFile file(pendingFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    layer = openLayer();
    // The new name adds a suffix to the old one, so it is looked up by pattern.
    const QStringList aside = QDir(dataFolder).entryList({QStringLiteral("notifications.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(dataFolder).filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The bytes must be the ones written above: setting the file aside may not alter it.
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
    EXPECT_TRUE(QCoro::waitFor(layer->pendingIdentifiers()).isEmpty());
}

TEST_F(NotificationRoundTripTest, APendingFileThatIsNoRegularFileIsSetAsideAsItIs)
{
    // A device never ends and a FIFO waits for a writer: either would hold
    // the start for good.
    for (const auto kind : {test::SpecialFile::deviceLink, test::SpecialFile::fifo}) {
        SCOPED_TRACE(test::nameOf(kind));
        // Clears what the previous round left behind. QDir lists a FIFO or a device only when
        // QDir::System is asked for, so without that flag the files would stay and spoil the count
        // below.
        for (const QString& name : QDir(dataFolder).entryList({QStringLiteral("notifications.json*")}, QDir::AllEntries | QDir::System))
            ASSERT_TRUE(QFile::remove(QDir(dataFolder).filePath(name)));
        ASSERT_TRUE(test::makeSpecialFile(kind, pendingFile));
        std::optional<test::FifoWatch> watch;
        if (kind == test::SpecialFile::fifo)
            watch.emplace(pendingFile);
        layer = openLayer();
        // The watch exists only for the FIFO; for the device link the condition is false without
        // it.
        EXPECT_FALSE(watch && watch->stop()) << "the start waited at the FIFO";
        const QStringList aside = QDir(dataFolder).entryList({QStringLiteral("notifications.json.unreadable-*")}, QDir::AllEntries | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        // What was moved must still be the link or the FIFO itself, not a regular file made by
        // copying its content.
        EXPECT_TRUE(test::isStill(kind, QDir(dataFolder).filePath(aside[0])));
        EXPECT_TRUE(QCoro::waitFor(layer->pendingIdentifiers()).isEmpty());
        layer.reset();
    }
}

// A file Kavu would not write as it stands is none of its queues: the
// requests in it are not Kavu's to drop, so it is kept whole under another
// name before anything is written under its own.
TEST_F(NotificationRoundTripTest, APendingFileKavuCannotUseIsSetAsideWholeBeforeAnythingIsWritten)
{
    // Valid requests, more of them than Kavu ever holds.
    QByteArray huge = "{\"requests\": [";
    for (int i = 0; huge.size() < 5 * 1024 * 1024; ++i)
        huge += QStringLiteral(R"({"identifier": "brief:%1", "title": "En 10 min: Comité", "body": "", "sound": true, )"
                               R"("userInfo": {}, "fireAt": "2099-01-05T10:00:00"},)")
                    .arg(i)
                    .toUtf8();
    // Takes off the comma after the last request, which would make the JSON invalid and turn this
    // into a test of something else.
    huge.chop(1);
    huge += "]}";
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"an object of another version's fields", R"({"version": 2, "queue": [{"id": "brief:a", "at": 4102444800}]})"},
        {"a request with a field of another version",
         R"({"requests": [{"identifier": "brief:a", "title": "A", "fireAt": "2099-01-05T10:00:00", "repeat": "weekly"}]})"},
        {"a request without its time", R"({"requests": [{"identifier": "brief:a", "title": "A"}]})"},
        {"a request of another type", R"({"requests": ["brief:a"]})"},
        {"a valid object larger than Kavu writes", huge},
        {"not an object", "[1, 2, 3]"},
    };
    const QtMessageHandler previous = qInstallMessageHandler(keepLog);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        // Removes the queue and any file set aside by the previous case, so the count below speaks
        // for this case only.
        for (const QString& name : QDir(dataFolder).entryList({QStringLiteral("notifications.json*")}))
            ASSERT_TRUE(QFile::remove(QDir(dataFolder).filePath(name)));
        writeTo(pendingFile, c.bytes);
        layer = openLayer();
        // None of the requests is taken over, not even from a file whose entries are partly
        // familiar.
        EXPECT_TRUE(QCoro::waitFor(layer->pendingIdentifiers()).isEmpty());
        // Adding a request makes the layer write its queue. Without that write, the test could not
        // tell a file that was set aside from one that was about to be overwritten.
        NotificationRequest digest;
        digest.identifier = QStringLiteral("weekly-digest");
        digest.title = QStringLiteral("Tu semana");
        digest.fireAt = clock.now().addSecs(7200);
        ASSERT_TRUE(QCoro::waitFor(layer->add(digest)));
        layer.reset(); // its writes land

        EXPECT_EQ(queueAt(pendingFile), QStringList{QStringLiteral("weekly-digest")});
        const QStringList aside = QDir(dataFolder).entryList({QStringLiteral("notifications.json.unreadable-*")});
        EXPECT_EQ(aside.size(), 1) << "not set aside";
        // The checks below read the first entry, so a case without exactly one file stops here and
        // the other cases still run.
        if (aside.size() != 1)
            continue;
        // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of JSON.
        EXPECT_TRUE(contentOf(QDir(dataFolder).filePath(aside[0])) == c.bytes) << "the file set aside is not whole";
        // A message must give the new name, since that is how the user can find the file again.
        EXPECT_TRUE(std::ranges::any_of(g_log, [&](const QString& line) {
            return line.startsWith(QStringLiteral("Kavu: ")) && line.contains(aside[0]);
        })) << "no log line names where it went";
    }
    qInstallMessageHandler(previous);
}

// While the file cannot be moved aside nothing goes over it: the requests
// are held for the run only, and the first save once the move works puts
// the file aside and writes the queue.
TEST_F(NotificationRoundTripTest, APendingFileThatCannotBeSetAsideIsNeverWrittenOver)
{
    const QByteArray other = R"({"version": 2, "queue": [{"id": "brief:a", "at": 4102444800}]})";
    writeTo(pendingFile, other);
    // The name it would go to is taken, and that file must not be replaced either.
    const QString taken = pendingFile + QStringLiteral(".unreadable-") + QString::number(clock.now().toSecsSinceEpoch());
    // The name is made from the clock's seconds. The clock is never moved in this test, so each
    // attempt to set the file aside aims at this same name.
    writeTo(taken, "earlier");

    layer = openLayer();
    NotificationRequest sooner;
    sooner.identifier = QStringLiteral("brief:b");
    sooner.title = QStringLiteral("En 10 min: Comité");
    sooner.fireAt = clock.now().addSecs(600);
    NotificationRequest later = sooner;
    later.identifier = QStringLiteral("weekly-digest");
    later.title = QStringLiteral("Tu semana");
    later.fireAt = clock.now().addSecs(7200);
    // Adding succeeds although nothing can be saved: the request is accepted for this run.
    ASSERT_TRUE(QCoro::waitFor(layer->add(sooner)));
    ASSERT_TRUE(QCoro::waitFor(layer->add(later)));
    // Held in memory: it still fires in this run. (The clock itself stays,
    // so the name the file would go to stays taken.)
    layer->deliverDue(clock.now().addSecs(600));
    settle();
    ASSERT_EQ(server.notified.size(), 1u);
    EXPECT_EQ(server.notified[0].summary, QStringLiteral("En 10 min: Comité"));
    layer.reset(); // any write handed over lands
    // Both files must be untouched after two adds, a delivery and the end of the layer, each a
    // chance to write.
    EXPECT_EQ(contentOf(pendingFile), other);
    EXPECT_EQ(contentOf(taken), QByteArray("earlier"));

    // The next start meets the same file; once the name it goes to is free,
    // the next save moves it there first.
    layer = openLayer();
    // Removed only after the layer has opened, so the start itself still found the name taken. The
    // move is therefore left to the save that the next add causes.
    ASSERT_TRUE(QFile::remove(taken));
    ASSERT_TRUE(QCoro::waitFor(layer->add(later)));
    layer.reset();
    // The old content now lies under the freed name, and the queue holds the digest alone: the
    // brief of the earlier run was delivered and never reached the file.
    EXPECT_EQ(contentOf(taken), other);
    EXPECT_EQ(queueAt(pendingFile), QStringList{QStringLiteral("weekly-digest")});
}
