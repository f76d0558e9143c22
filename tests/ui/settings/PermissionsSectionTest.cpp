#include "SettingsFixture.h"
#include "model/NotificationServer.h"
#include "support/FakePrograms.h"

#include "platform/DBusNotifications.h"
#include "platform/DesktopPermissions.h"
#include "platform/FakeAudioServer.h"
#include "platform/FakePermissions.h"
#include "platform/Notifications.h"
#include "ui/settings/PermissionsSectionViewModel.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtCore/qtestsupport_core.h>

using namespace kavu;
using namespace kavu::test;

namespace {

class PermissionsSectionTest : public SettingsFixture {
protected:
    FakePermissions permissions;
};

} // namespace

TEST_F(PermissionsSectionTest, RowsByState)
{
    const struct {
        const char* name;
        Access microphone;
        Access notifications;
        bool calendar;
    } cases[] = {
        {"all granted", Access::authorized, Access::authorized, true},
        {"microphone missing", Access::denied, Access::authorized, true},
        {"notifications off", Access::authorized, Access::denied, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        permissions.statuses[Permission::microphone] = c.microphone;
        permissions.statuses[Permission::notifications] = c.notifications;
        auto model = makeModel();
        calendarSource->authorized = c.calendar;
        PermissionsSectionViewModel section(permissions, *model, {});
        EXPECT_EQ(section.microphoneGranted(), c.microphone == Access::authorized);
        EXPECT_EQ(section.notificationsGranted(), c.notifications == Access::authorized);
        EXPECT_EQ(section.calendarGranted(), c.calendar);
    }
}

// The onboarding's check of the system audio is the settings' answer too.
TEST_F(PermissionsSectionTest, SystemAudioHeardElsewhereReadsAsDone)
{
    const struct {
        const char* name;
        std::optional<bool> storedHeard;
        bool done;
    } cases[] = {
        {"never checked", std::nullopt, false},
        {"heard by the onboarding's check", true, true},
        {"silent last time", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->remove(QStringLiteral("systemAudioHeard"));
        if (c.storedHeard)
            settings->setBool(QStringLiteral("systemAudioHeard"), *c.storedHeard);
        auto model = makeModel();
        PermissionsSectionViewModel section(permissions, *model, {});
        EXPECT_EQ(section.systemAudioHeard(), c.done);
        // A check heard now turns it at once.
        model->setSystemAudioHeard(true);
        EXPECT_TRUE(section.systemAudioHeard());
    }
}

TEST_F(PermissionsSectionTest, ButtonsOpenTheDesktopsSettingsOnceAsked)
{
    auto model = makeModel();
    int chooserOpened = 0;
    PermissionsSectionViewModel section(permissions, *model, [&] { ++chooserOpened; });

    // Denied microphone and notifications: their settings.
    permissions.statuses[Permission::microphone] = Access::denied;
    permissions.statuses[Permission::notifications] = Access::denied;
    section.refresh();
    section.allowMicrophone();
    section.allowNotifications();
    section.reviewSystemAudio();
    EXPECT_EQ(permissions.openedPanes,
              QStringList({PermissionPane::microphone, PermissionPane::notifications, PermissionPane::systemAudio}));
    EXPECT_TRUE(permissions.requests.empty());

    // Never asked: the request, then the status read again.
    permissions.statuses[Permission::notifications] = Access::notDetermined;
    permissions.answers[Permission::notifications] = Access::authorized;
    section.refresh();
    section.allowNotifications();
    EXPECT_EQ(permissions.requests[Permission::notifications], 1);
    EXPECT_TRUE(section.notificationsGranted());

    // Calendar never asked: the model turns it on and asks for access.
    permissions.statuses[Permission::calendar] = Access::notDetermined;
    calendarSource->authorized = true;
    section.allowCalendar();
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->calendar().isEnabled());
    EXPECT_EQ(chooserOpened, 0);

    // Calendar refused before: the folder chooser at once, in the settings.
    permissions.statuses[Permission::calendar] = Access::denied;
    section.allowCalendar();
    EXPECT_EQ(chooserOpened, 1);
}

TEST_F(PermissionsSectionTest, NotificationSettingsThatCannotBeOpenedSayWhatToCheck)
{
    auto model = makeModel();
    PermissionsSectionViewModel section(permissions, *model, {});
    permissions.statuses[Permission::notifications] = Access::denied;
    section.refresh();
    permissions.settingsFound = false;
    section.allowNotifications();
    EXPECT_EQ(section.notificationSettingsHelp(), Notifications::noSettingsText());
    EXPECT_FALSE(section.notificationSettingsHelp().isEmpty());
    permissions.settingsFound = true;
    section.allowNotifications();
    EXPECT_TRUE(section.notificationSettingsHelp().isEmpty());
}

TEST_F(PermissionsSectionTest, ActivationRefreshesMicrophoneAndNotifications)
{
    auto model = makeModel();
    PermissionsSectionViewModel section(permissions, *model, {});
    ASSERT_TRUE(section.microphoneGranted());
    ASSERT_TRUE(section.notificationsGranted());

    permissions.statuses[Permission::microphone] = Access::denied;
    permissions.statuses[Permission::notifications] = Access::denied;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(section.microphoneGranted()) << "only becoming active reads again";
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(section.microphoneGranted());
    EXPECT_FALSE(section.notificationsGranted());
}

// The button asks the bus again: a notification service started after the
// section's last look is the one whose settings open, and the row says it
// answers.
TEST_F(PermissionsSectionTest, TheNotificationButtonFindsAServiceStartedSinceTheLastLook)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    const std::optional<QByteArray> desktop =
        qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP") ? std::optional(qgetenv("XDG_CURRENT_DESKTOP")) : std::nullopt;
    qputenv("XDG_CURRENT_DESKTOP", "i3");
    FakePrograms programs({QStringLiteral("xfce4-notifyd-config")});
    const QString ran = programs.ran(QStringLiteral("xfce4-notifyd-config"));
    auto model = makeModel();
    FakeAudioServer audio;
    NotificationServer server;
    server.name = QStringLiteral("Xfce Notify Daemon");
    server.vendor = QStringLiteral("Xfce");
    {
        DBusNotifications layer(bus.connect(QStringLiteral("client-section")));
        DesktopPermissions desktopPermissions(audio, layer, {});
        PermissionsSectionViewModel section(desktopPermissions, *model, {});
        QSignalSpy settled(&section, &PermissionsSectionViewModel::settled);
        // The section's own look, made while no service runs.
        ASSERT_TRUE(settled.wait(30000));
        EXPECT_FALSE(section.notificationsGranted());

        QDBusConnection serving = bus.connect(QStringLiteral("server-section"));
        ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.Notifications")));
        section.allowNotifications();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return section.notificationsGranted() || !section.notificationSettingsHelp().isEmpty(); }, 30000));
        EXPECT_TRUE(section.notificationsGranted());
        EXPECT_EQ(section.notificationSettingsHelp(), QString());
        // The service's own settings program: it runs detached, so wait for what it wrote.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, 30000));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("server-section"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client-section"));
    if (desktop)
        qputenv("XDG_CURRENT_DESKTOP", *desktop);
    else
        qunsetenv("XDG_CURRENT_DESKTOP");
}
