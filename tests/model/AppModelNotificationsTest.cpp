/*
 * Checks how AppModel learns whether notifications may be shown, and what it does with the answer.
 * The first two tests go through DBusNotifications to a NotificationServer on a private bus, while
 * the later ones set the fixture's notifications object by hand. Bus replies arrive through the
 * event loop, so a test runs settle() before it looks at the model or the server. Log lines are
 * collected in g_log for the length of each test, because the status line written by the model is
 * part of what is checked.
 */
#include "ModelTestSupport.h"
#include "NotificationServer.h"

#include "platform/DBusNotifications.h"

#include <QCoroTimer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDBusConnectionInterface>

namespace kavu::test {
namespace {

// Global because a Qt message handler is a plain function and can't carry a pointer to the
// fixture.
std::vector<QString> g_log;

// Stores the text and forwards nothing, so Qt messages don't reach the console while a test of
// this fixture runs.
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log.push_back(message);
}

class AppModelNotificationsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs before the handler is installed, so its messages stay out of g_log;
        // the clear drops the lines of the previous test.
        ModelFixture::SetUp();
        g_log.clear();
        m_previous = qInstallMessageHandler(keepLog);
    }
    void TearDown() override
    {
        // Put back before the base teardown, whose messages then go to the usual handler again.
        qInstallMessageHandler(m_previous);
        ModelFixture::TearDown();
    }

    // Lets the bus round trips of detached tasks finish.
    void settle()
    {
        // waitFor spins an event loop, which a plain sleep would not do. The wait is a fixed 100
        // ms and checks no condition.
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(100)));
    }

    // Compares the whole line, so one differing number in a status line counts as not logged.
    bool logged(const QString& line) const { return std::ranges::find(g_log, line) != g_log.end(); }

    QtMessageHandler m_previous = nullptr;
};

TEST_F(AppModelNotificationsTest, AllowedWithAServerAndNotWithoutOne)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection client = bus.connect(QStringLiteral("client-allowed"));
    ASSERT_TRUE(client.isConnected());

    {
        // env holds a bare pointer to the layer, so the layer is declared before the model and
        // outlives it. The inner block ends both before the connection names are dropped.
        DBusNotifications layer(client, clock);
        auto env = environment();
        env.notifications = &layer;
        AppModel model(std::move(env));
        settle();
        EXPECT_EQ(model.notificationsAllowed(), std::optional<bool>(false));
        EXPECT_TRUE(logged(QStringLiteral("Kavu: notificaciones: estado 1, alertas 1, estilo 0")));
    }

    NotificationServer server;
    QDBusConnection serving = bus.connect(QStringLiteral("server-allowed"));
    // The object is registered before the service name, so a client that sees the name finds
    // something answering at the path.
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.Notifications")));
    {
        // Same client connection, but a new layer and model: the answer must now come out true
        // with nothing carried over from the first block.
        DBusNotifications layer(client, clock);
        auto env = environment();
        env.notifications = &layer;
        AppModel model(std::move(env));
        settle();
        EXPECT_EQ(model.notificationsAllowed(), std::optional<bool>(true));
        EXPECT_TRUE(logged(QStringLiteral("Kavu: notificaciones: estado 2, alertas 2, estilo 1")));
    }
    // Qt keeps named connections for the whole process, so each test uses its own names and drops
    // them at the end.
    QDBusConnection::disconnectFromBus(QStringLiteral("server-allowed"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client-allowed"));
}

TEST_F(AppModelNotificationsTest, TheTestReminderShowsThreeSecondsLaterAndTwoPressesGiveOne)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    NotificationServer server;
    // Set before the layer exists. The body-markup entry is what makes the escaping checked
    // further down necessary.
    server.capabilities = {QStringLiteral("body"), QStringLiteral("body-markup")};
    QDBusConnection serving = bus.connect(QStringLiteral("server-reminder"));
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.Notifications")));
    {
        DBusNotifications layer(bus.connect(QStringLiteral("client-reminder")), clock);
        auto env = environment();
        env.notifications = &layer;
        AppModel model(std::move(env));
        QCoro::waitFor(model.sendTestReminder());
        clock.advance(1);
        QCoro::waitFor(model.sendTestReminder()); // within 3 s: replaces the held one
        // The second press took the place of the first, so one request is held and not two.
        EXPECT_EQ(layer.pendingCount(), 1u);
        // The first press would fall due 3 s after it was made, which is now + 2 since the clock
        // moved by 1. Nothing shown at that time proves it was really replaced; the second press
        // is due at now + 3.
        layer.deliverDue(clock.now().addSecs(2));
        settle();
        EXPECT_TRUE(server.notified.empty());
        layer.deliverDue(clock.now().addSecs(3));
        settle();
        ASSERT_EQ(server.notified.size(), 1u);
        // A reference into the server's list, so it is read before the requests below add more
        // entries.
        const auto& shown = server.notified[0];
        EXPECT_EQ(shown.summary, QStringLiteral("En 10 min: Sync con Rosa"));
        EXPECT_EQ(shown.body,
                  QStringLiteral("Así se ve el aviso antes de una reunión: lo que quedó pendiente la vez pasada."));
        EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("local.kavu.Kavu"));
        EXPECT_TRUE(shown.hints.contains(QStringLiteral("sound-name")));

        // An immediate request of the same identifier replaces the shown one;
        // outside text is escaped for a server that reads markup.
        QCoro::waitFor(layer.add({QStringLiteral("recording-started"), QStringLiteral("Kavu"),
                                  QStringLiteral("<b>Zoom</b> & co"), false, 0, {}, {}, {}}));
        QCoro::waitFor(layer.add({QStringLiteral("recording-started"), QStringLiteral("Kavu"), QStringLiteral("otra"),
                                  false, 0, {}, {}, {}}));
        ASSERT_EQ(server.notified.size(), 3u);
        EXPECT_EQ(server.notified[1].body, QStringLiteral("&lt;b&gt;Zoom&lt;/b&gt; &amp; co"));
        EXPECT_TRUE(server.notified[1].hints.value(QStringLiteral("suppress-sound")).toBool());
        // In the notification protocol 0 means a new notification. The reminder was number 1, so
        // this one is number 2, and the next request with the same identifier must name 2 as the
        // one it replaces.
        EXPECT_EQ(server.notified[1].replaces, 0u);
        EXPECT_EQ(server.notified[2].replaces, 2u);
        layer.remove(QStringLiteral("recording-started"));
        settle();
        // The replacement kept number 2, so removing the identifier closes that number, once, and
        // leaves the reminder alone.
        EXPECT_EQ(server.closed, std::vector<uint>{2u});
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("server-reminder"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client-reminder"));
}

TEST_F(AppModelNotificationsTest, ActivationReadsTheStatusAgain)
{
    // Refused at start; allowed in the desktop's settings while away.
    notifications.current.authorization = NotificationAuthorization::denied;
    AppModel model(environment());
    // Runs events until the condition holds or 30 s pass. It returns the condition itself, so
    // running out of time gives false and fails the assertion around it.
    const auto waitFor = [](const auto& done) {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    // The answer is empty until the first read has finished, so has_value() marks the end of the
    // read made at start.
    ASSERT_TRUE(waitFor([&] { return model.notificationsAllowed().has_value(); }));
    EXPECT_EQ(model.notificationsAllowed(), std::optional<bool>(false));

    notifications.current = NotificationSettings{NotificationAuthorization::authorized, NotificationAlertSetting::enabled,
                                                 NotificationAlertStyle::banner};
    // Gives an unwanted read time to happen, so that the unchanged false below means something.
    settle();
    EXPECT_EQ(model.notificationsAllowed(), std::optional<bool>(false)); // nothing reads it by itself
    model.handleActivation();
    ASSERT_TRUE(waitFor([&] { return model.notificationsAllowed() == std::optional<bool>(true); }));
}

TEST_F(AppModelNotificationsTest, WantsNotificationsOnItsTable)
{
    struct Row {
        bool briefs, calendarEnabled, calendarAuthorized, digest, wants;
    };
    // The first row has briefs on with the calendar enabled and authorised; the next two each take
    // away one calendar condition. In the fourth the digest is enough with briefs off. No row has
    // the digest on without the calendar.
    const std::vector<Row> table = {
        {true, true, true, false, true},
        {true, true, false, false, false},
        {true, false, true, false, false},
        {false, true, true, true, true},
        {false, false, false, false, false},
    };
    auto model = makeModel();
    for (const Row& row : table) {
        // Message writes a bool as a word, so a failure in the first row is labelled
        // truetruetruefalse.
        SCOPED_TRACE(testing::Message() << row.briefs << row.calendarEnabled << row.calendarAuthorized << row.digest);
        // One model serves all the rows, so each row sets all four inputs; one left out would keep
        // the value of the row before.
        model->setBriefsEnabled(row.briefs);
        model->calendar().setEnabled(row.calendarEnabled);
        calendarSource->authorized = row.calendarAuthorized;
        model->setWeeklyDigestEnabled(row.digest);
        EXPECT_EQ(model->wantsNotifications(), row.wants);
    }
}

TEST_F(AppModelNotificationsTest, AllowingOpensTheSettingsOrAsksAndThenRefreshesTheBriefs)
{
    auto model = makeModel();
    // Drops the calls made while the model was built, so the exact comparison below sees just
    // those of allowNotifications().
    seams.calls.clear();
    notifications.current = {NotificationAuthorization::denied, NotificationAlertSetting::disabled,
                             NotificationAlertStyle::none};
    QCoro::waitFor(model->allowNotifications());
    EXPECT_EQ(notifications.settingsOpened, 1);
    EXPECT_EQ(notifications.authorizationRequests, 0);
    EXPECT_EQ(model->notificationsAllowed(), std::optional<bool>(false));
    EXPECT_EQ(seams.calls, std::vector<QString>{QStringLiteral("briefs.refresh")});
    EXPECT_FALSE(model->lastError());

    // No settings program on this desktop: the user reads what to check.
    notifications.settingsOpen = false;
    QCoro::waitFor(model->allowNotifications());
    // The counters run on through the test: the failed attempt counts as the second opening.
    EXPECT_EQ(notifications.settingsOpened, 2);
    EXPECT_EQ(model->lastError(), Notifications::noSettingsText());
    notifications.settingsOpen = true;
    model->setLastError(std::nullopt);

    // Default settings are not a refusal, so the model asks: the opening count stays at 2 and one
    // request is made.
    notifications.current = {};
    QCoro::waitFor(model->allowNotifications());
    EXPECT_EQ(notifications.settingsOpened, 2);
    EXPECT_EQ(notifications.authorizationRequests, 1);
    EXPECT_EQ(model->notificationsAllowed(), std::optional<bool>(true));
}

TEST_F(AppModelNotificationsTest, AllowedOnlyWhenAuthorisedWithAlertsAndAStyle)
{
    using A = NotificationAuthorization;
    using S = NotificationAlertSetting;
    using Y = NotificationAlertStyle;
    // The last four rows each spoil one thing: the style, the alert setting, then the
    // authorization twice. Provisional counts as allowed, ephemeral does not.
    const std::vector<std::pair<NotificationSettings, bool>> table = {
        {{A::provisional, S::enabled, Y::banner}, true},
        {{A::authorized, S::enabled, Y::alert}, true},
        {{A::authorized, S::enabled, Y::none}, false},
        {{A::authorized, S::disabled, Y::banner}, false},
        {{A::ephemeral, S::enabled, Y::banner}, false},
        {{A::notDetermined, S::enabled, Y::banner}, false},
    };
    // The two printed numbers are enough to find the row, as no two rows share both authorization
    // and style.
    for (const auto& [settings, allowed] : table)
        EXPECT_EQ(settings.allowsAlerts(), allowed) << int(settings.authorization) << int(settings.alertStyle);
}

} // namespace
} // namespace kavu::test

