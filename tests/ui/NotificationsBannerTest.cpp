/*
 * Checks when the banner that asks for notifications shows, and what its two answers do. Most
 * tests build a real application model over the fixture's settings and notification layer, attach
 * a NotificationsBannerModel to it, change one input and read shown() again. One test swaps in a
 * D-Bus layer on a private bus, and the last one loads the QML strip and clicks its buttons.
 * Settings the model should find at launch are written before start(), and reads that finish later
 * need settle() before their result is checked.
 */
#include "QmlHarness.h"

#include "model/ModelTestSupport.h"
#include "model/NotificationServer.h"
#include "platform/DBusNotifications.h"
#include "shell/Theme.h"
#include "ui/tasks/NotificationsBannerModel.h"
#include "ui/tasks/TasksQml.h"

#include <QCoroTimer>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;

namespace {

// Opens the notification state's setter, so "not read yet" can be shown.
class BannerAppModel final : public AppModel {
public:
    using AppModel::AppModel;
    using AppModel::setNotificationsAllowed;
};

class NotificationsBannerTest : public ModelFixture {
protected:
    // The model was made over the fixture's environment, so it goes before the base class takes
    // that down.
    void TearDown() override
    {
        model.reset();
        ModelFixture::TearDown();
    }

    // Without a layer the model keeps the one environment() supplies. A layer passed in is held by
    // pointer only, so the caller must keep it alive until the model is reset.
    void start(Notifications* layer = nullptr)
    {
        auto env = environment();
        if (layer)
            env.notifications = layer;
        model = std::make_unique<BannerAppModel>(std::move(env));
    }

    // Runs the event loop for a fixed 100 ms, so that coroutines and D-Bus replies already under
    // way can finish.
    static void settle() { QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(100))); }

    std::unique_ptr<BannerAppModel> model;
};

TEST_F(NotificationsBannerTest, ShowsOnlyWhenWantedKnownOffAndNotDismissed)
{
    struct Case {
        bool wanted;
        // Empty means the state has not been read yet, which is different from a known false.
        std::optional<bool> allowed;
        bool dismissed;
        bool shown;
    };
    // Two wishes, three states and two dismissals give 12 cases, and just one shows the banner:
    // wanted, known false, not dismissed. An empty optional does not compare equal to false, so an
    // unread state expects a hidden banner.
    std::vector<Case> cases;
    for (bool wanted : {false, true})
        for (std::optional<bool> allowed : {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)})
            for (bool dismissed : {false, true})
                cases.push_back({wanted, allowed, dismissed, wanted && allowed == false && !dismissed});
    // One model and one banner go through the whole table, so the banner has to follow each change
    // both ways, with no event loop run in between.
    start();
    NotificationsBannerModel banner;
    banner.setModel(model.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wanted " << c.wanted << " allowed "
                                        << (c.allowed ? (*c.allowed ? "true" : "false") : "none") << " dismissed "
                                        << c.dismissed);
        // The weekly digest alone wants notifications.
        model->setBriefsEnabled(false);
        model->setWeeklyDigestEnabled(c.wanted);
        ASSERT_EQ(model->wantsNotifications(), c.wanted);
        model->setNotificationsAllowed(c.allowed);
        // The not dismissed cases remove the key instead of storing false, as in settings where
        // the banner was never answered.
        if (c.dismissed)
            settings->setBool(QStringLiteral("notificationsBannerDismissed"), true);
        else
            settings->remove(QStringLiteral("notificationsBannerDismissed"));
        EXPECT_EQ(banner.shown(), c.shown);
    }
}

TEST_F(NotificationsBannerTest, BriefsWantNotificationsOnlyWithAnAuthorisedEnabledCalendar)
{
    start();
    NotificationsBannerModel banner;
    banner.setModel(model.get());
    // With the digest off, the briefs are the one possible reason to want notifications.
    model->setWeeklyDigestEnabled(false);
    model->setBriefsEnabled(true);
    model->setNotificationsAllowed(false);
    EXPECT_FALSE(banner.shown()) << "no calendar";
    calendarSource->authorized = true;
    // waitFor runs the task to its end, so the next check already sees the enabled calendar.
    QCoro::waitFor(model->setCalendarEnabled(true));
    EXPECT_TRUE(banner.shown());
}

TEST_F(NotificationsBannerTest, NotNowLastsAcrossARestart)
{
    start();
    model->setWeeklyDigestEnabled(true);
    model->setNotificationsAllowed(false);
    {
        // The banner lives in its own scope so that it is gone before the model it points to is
        // reset.
        NotificationsBannerModel banner;
        banner.setModel(model.get());
        ASSERT_TRUE(banner.shown());
        banner.dismiss();
        EXPECT_FALSE(banner.shown());
    }
    model.reset();
    // A new settings object over the same file, as after a relaunch.
    settings.reset();
    settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.json")));
    start();
    // The permission state is given again because the new model starts without it; the digest is
    // not set again and has to come from the file.
    model->setNotificationsAllowed(false);
    NotificationsBannerModel banner;
    banner.setModel(model.get());
    // Without this check the banner could be hidden merely because nothing wants notifications,
    // and the dismissal would go untested.
    EXPECT_TRUE(model->wantsNotifications());
    EXPECT_FALSE(banner.shown());
}

TEST_F(NotificationsBannerTest, AllowAsksWhenNeverAskedAndOpensTheSettingsOtherwise)
{
    notifications.current = {NotificationAuthorization::notDetermined, NotificationAlertSetting::notSupported,
                             NotificationAlertStyle::none};
    notifications.grantOnRequest = true;
    settings->setBool(QStringLiteral("weeklyDigestEnabled"), true);
    start();
    // Lets the model's first read of the permission finish; until then the state is unknown and
    // the banner stays hidden.
    settle();
    NotificationsBannerModel banner;
    banner.setModel(model.get());
    ASSERT_TRUE(banner.shown());
    banner.allow();
    settle();
    EXPECT_EQ(notifications.authorizationRequests, 1);
    EXPECT_FALSE(banner.shown());

    // Denied earlier: the settings open and the banner stays.
    notifications.current = {NotificationAuthorization::denied, NotificationAlertSetting::disabled,
                             NotificationAlertStyle::none};
    // Changing the fake's state tells the model nothing by itself, so it is made to read it again.
    QCoro::waitFor(model->refreshNotificationStatus());
    ASSERT_TRUE(banner.shown());
    banner.allow();
    settle();
    // The second press adds an opening of the settings, while the banner stays because the state
    // is still denied.
    EXPECT_EQ(notifications.settingsOpened, 1);
    EXPECT_TRUE(banner.shown());
}

TEST_F(NotificationsBannerTest, AServerOnThePrivateSessionBusMakesTheBannerGo)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection client = bus.connect(QStringLiteral("client-banner"));
    ASSERT_TRUE(client.isConnected());
    // A local object, while the model is a fixture member that would outlive it; hence the
    // explicit reset at the end of the test.
    DBusNotifications layer(client, clock);
    settings->setBool(QStringLiteral("weeklyDigestEnabled"), true);
    start(&layer);
    settle();
    NotificationsBannerModel banner;
    banner.setModel(model.get());
    EXPECT_TRUE(banner.shown()) << "no server answers";

    NotificationServer server;
    // The server gets a connection of its own, so calls from the layer really cross the bus.
    QDBusConnection serving = bus.connect(QStringLiteral("server-banner"));
    // The object is registered before the service name, so whoever sees the name can already call
    // the object.
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // "Permitir" reads the state again.
    banner.allow();
    settle();
    EXPECT_FALSE(banner.shown());
    model.reset();
    // Qt keeps connections by name for the whole process, so both names are released here and not
    // left for later tests.
    QDBusConnection::disconnectFromBus(QStringLiteral("server-banner"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client-banner"));
}

TEST_F(NotificationsBannerTest, TheStripDrawsAndItsButtonsAct)
{
    // Denied from the start, so the allow button leads to the settings and not to a permission
    // request.
    notifications.current = {NotificationAuthorization::denied, NotificationAlertSetting::disabled,
                             NotificationAlertStyle::none};
    settings->setBool(QStringLiteral("weeklyDigestEnabled"), true);
    start();
    settle();
    // Being local, the harness and its QML items go before TearDown resets the model they are
    // bound to.
    QmlHarness harness;
    registerTasksQml();
    ASSERT_TRUE(harness.load(QStringLiteral("qrc:/kavu/tasks/NotificationsBanner.qml"),
                             {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(model.get())}}, 760))
        << harness.warnings().join(u'\n').toStdString();
    QQuickItem* strip = harness.root();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_GT(strip->implicitHeight(), 30);
    harness.grab(QStringLiteral("notifications-banner"));

    harness.click(harness.find(QStringLiteral("allowNotificationsButton")));
    settle();
    EXPECT_EQ(notifications.settingsOpened, 1);
    harness.click(harness.find(QStringLiteral("notNowButton")));
    EXPECT_FALSE(strip->isVisible());
    // Being invisible is not enough: a height left over would keep an empty gap above the list in
    // a layout that uses it.
    EXPECT_EQ(strip->implicitHeight(), 0);
    EXPECT_EQ(settings->boolValue(QStringLiteral("notificationsBannerDismissed")), std::optional<bool>(true));
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

} // namespace
