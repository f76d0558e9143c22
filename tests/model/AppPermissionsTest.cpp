/*
 * Checks how the app decides whether it may use the microphone, notifications and the calendar,
 * and which settings program it opens on each desktop. The microphone and notification tests run
 * the platform classes against a private PulseAudio server or D-Bus bus, with the service present
 * and then absent. The calendar tests go through a whole AppModel whose only calendar source reads
 * a folder of .ics files, so one stored setting drives the answer. The settings tests feed tables
 * of desktop, answering service and installed programs to the command pickers, then start a fake
 * program to see that it really runs. Environment variables and named bus connections belong to
 * the whole process, so the tests that set them put them back or drop them at the end.
 */
#include "ModelTestSupport.h"
#include "NotificationServer.h"
#include "audio/PrivateSoundServer.h"

#include "calendar/IcsCalendarSource.h"
#include "model/AppPermissions.h"
#include "platform/DBusNotifications.h"
#include "platform/DesktopPermissions.h"
#include "platform/PulseAudioServer.h"
#include "support/FakePrograms.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <optional>

using namespace kavu;
using namespace kavu::test;

namespace {

// The permissions over a real .ics calendar folder setting.
class AppPermissionsTest : public ModelFixture {
protected:
    // Swaps the fixture's calendar sources for a single .ics source over the shared settings.
    // Ownership leaves with the returned environment, so ics is good only while whatever takes
    // that environment keeps the source alive. A further call points ics at the newer source.
    AppModel::Environment icsEnvironment()
    {
        AppModel::Environment env = environment();
        auto source = std::make_unique<IcsCalendarSource>(*settings);
        // Taken before the move below, which leaves source null.
        ics = source.get();
        // Filled with push_back because a braced initializer list would have to copy the
        // unique_ptr, which can't be copied.
        std::vector<std::unique_ptr<CalendarSource>> sources;
        sources.push_back(std::move(source));
        env.calendarSources = std::move(sources);
        return env;
    }

    // Writes a folder with one valid calendar file and returns its path. Calling it doesn't choose
    // the folder: the setting stays as it was until a test or a chooser stores the path.
    QString fixtureFolder()
    {
        const QString folder = dir.filePath(QStringLiteral("calendars"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/work.ics"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // iCalendar lines end in CRLF. The one event runs from 10:00 to 11:00 UTC on 2 March 2026.
        // The file is flushed and closed when it goes out of scope, before a caller can read it.
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//kavu//tests//EN\r\nBEGIN:VEVENT\r\nUID:a\r\n"
                   "DTSTAMP:20260101T000000Z\r\nDTSTART:20260302T100000Z\r\nDTEND:20260302T110000Z\r\n"
                   "SUMMARY:Plan\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        return folder;
    }

    // Borrowed, not owned, and null until icsEnvironment() runs. Tests use it to put in a folder
    // chooser after the model has taken the source.
    IcsCalendarSource* ics = nullptr;
};

// Runs the event loop until the task finishes, so a test can compare the result of a coroutine in
// a plain expectation.
Access wait(QCoro::Task<Access> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

TEST_F(AppPermissionsTest, MicrophoneNeedsARealInputOnTheSoundServer)
{
    // Declared before the client objects, so it is destroyed after them and they never outlive
    // their sound server.
    PrivateSoundServer server;
    ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
    PulseAudioServer audio;
    FakeNotifications notifications;
    DesktopPermissions permissions(audio, notifications, {});

    // The remapped "mic" source is a real input.
    EXPECT_EQ(wait(permissions.status(Permission::microphone)), Access::authorized);
    EXPECT_EQ(wait(permissions.request(Permission::microphone)), Access::authorized);

    // Without it only the sinks' monitors are left: they record the
    // speakers, so the microphone is missing.
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
    // The same object answered authorized a moment ago, so this also shows that the status is
    // worked out afresh and not kept from the first call.
    EXPECT_EQ(wait(permissions.status(Permission::microphone)), Access::denied);
}

TEST_F(AppPermissionsTest, MicrophoneIsDeniedWithoutASoundServer)
{
    // qgetenv gives an empty array both for an unset variable and for an empty one, so the end of
    // the test turns either into unset.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    // Set before the PulseAudioServer is built, because the PulseAudio client library takes its
    // server address from this variable. The path lies in the fixture's own directory, where this
    // test makes no socket.
    qputenv("PULSE_SERVER", "unix:" + dir.filePath(QStringLiteral("no-such-socket")).toUtf8());
    {
        // The inner block destroys the client while the bad address is still in force, before the
        // variable is put back.
        PulseAudioServer audio;
        FakeNotifications notifications;
        DesktopPermissions permissions(audio, notifications, {});
        EXPECT_EQ(wait(permissions.status(Permission::microphone)), Access::denied);
    }
    if (saved.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

TEST_F(AppPermissionsTest, NotificationsFollowTheServerOnTheSessionBus)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    FakeAudioServer audio;
    {
        // Nothing owns the notification name on this private bus yet, so the layer has a working
        // connection but no service to talk to.
        DBusNotifications layer(bus.connect(QStringLiteral("client-none")), clock);
        DesktopPermissions permissions(audio, layer, {});
        EXPECT_EQ(wait(permissions.status(Permission::notifications)), Access::denied);
        // Nothing to ask on a desktop: the answer stays the server's.
        EXPECT_EQ(wait(permissions.request(Permission::notifications)), Access::denied);
    }
    // Qt keeps connections in a table by name for the whole process. The entry is dropped only
    // after the block has destroyed the layer that used it.
    QDBusConnection::disconnectFromBus(QStringLiteral("client-none"));

    NotificationServer server;
    QDBusConnection serving = bus.connect(QStringLiteral("server-perm"));
    // The object goes on the connection before the name is claimed, so a client that sees the name
    // owned also finds the object behind it.
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.Notifications")));
    {
        // A new layer on a new connection, so nothing learnt while the service was absent can
        // colour this answer.
        DBusNotifications layer(bus.connect(QStringLiteral("client-served")), clock);
        DesktopPermissions permissions(audio, layer, {});
        EXPECT_EQ(wait(permissions.status(Permission::notifications)), Access::authorized);
    }
    // serving still holds a reference here, so the name is freed at once but the connection itself
    // closes when that variable goes out of scope.
    QDBusConnection::disconnectFromBus(QStringLiteral("server-perm"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client-served"));
}

// Separates never having chosen from having chosen badly: a missing key gives notDetermined, while
// a stored path that is gone or isn't a folder gives denied.
TEST_F(AppPermissionsTest, CalendarFollowsTheChosenFolder)
{
    const QString folder = fixtureFolder();
    const struct {
        const char* name;
        // No value means the key is removed, not stored as an empty string.
        std::optional<QString> setting;
        Access expected;
    } cases[] = {
        {"no folder chosen", std::nullopt, Access::notDetermined},
        {"a readable folder", folder, Access::authorized},
        {"a folder that went away", dir.filePath(QStringLiteral("gone")), Access::denied},
        {"a file, not a folder", folder + QStringLiteral("/work.ics"), Access::denied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting)
            settings->setString(QString::fromLatin1(IcsCalendarSource::folderKey), *c.setting);
        else
            settings->remove(QString::fromLatin1(IcsCalendarSource::folderKey));
        // Built after the setting is written and anew for each row, so no row depends on what an
        // earlier model read.
        AppModel model(icsEnvironment());
        auto permissions = makeAppPermissions(model, {});
        EXPECT_EQ(wait(permissions->status(Permission::calendar)), c.expected);
        // The free function must agree with the permissions object, since both report on the same
        // model.
        EXPECT_EQ(calendarAccess(model), c.expected);
    }
}

TEST_F(AppPermissionsTest, ARequestOpensTheChooserAndACancelRefuses)
{
    const QString folder = fixtureFolder();
    AppModel model(icsEnvironment());
    auto permissions = makeAppPermissions(model, {});
    int chooserOpened = 0;

    // An empty optional from the chooser stands for a cancel. The value is wrapped explicitly
    // because makeReadyValueFuture deduces the future's type from its argument.
    ics->setFolderChooser([&] {
        ++chooserOpened;
        return QtFuture::makeReadyValueFuture(std::optional<QString>());
    });
    // A cancel stores nothing, so the state stays notDetermined rather than denied, and the next
    // request can open the chooser again.
    EXPECT_EQ(wait(permissions->request(Permission::calendar)), Access::notDetermined);
    EXPECT_EQ(chooserOpened, 1);
    EXPECT_FALSE(settings->string(QString::fromLatin1(IcsCalendarSource::folderKey)).has_value());

    ics->setFolderChooser([&] {
        ++chooserOpened;
        return QtFuture::makeReadyValueFuture(std::optional<QString>(folder));
    });
    // Choosing a folder writes the setting and gives access within the same request.
    EXPECT_EQ(wait(permissions->request(Permission::calendar)), Access::authorized);
    EXPECT_EQ(chooserOpened, 2);
    EXPECT_EQ(settings->string(QString::fromLatin1(IcsCalendarSource::folderKey)), std::optional<QString>(folder));
    EXPECT_TRUE(model.calendar().isAuthorized());

    // With access in place nothing is asked again.
    EXPECT_EQ(wait(permissions->request(Permission::calendar)), Access::authorized);
    EXPECT_EQ(chooserOpened, 2);

    // Turning the calendar on through the model goes the same way.
    settings->remove(QString::fromLatin1(IcsCalendarSource::folderKey));
    // The key was just removed, so access is open again and the chooser must run a third time. The
    // second chooser is still in place and returns the fixture folder.
    QCoro::waitFor(model.setCalendarEnabled(true));
    EXPECT_EQ(chooserOpened, 3);
    EXPECT_TRUE(model.calendar().isEnabled());
}

// The banner tells the user to choose the calendar folder in the settings:
// once chosen there, the calendar is in use and the refusal that an earlier
// cancel reported is gone; a cancel there changes nothing.
TEST_F(AppPermissionsTest, AFolderChosenInTheSettingsTurnsTheCalendarOnAndClearsTheRefusal)
{
    const QString folder = fixtureFolder();
    AppModel model(icsEnvironment());
    std::optional<QString> answer;
    // Reads answer by reference at each call: while it is empty every choice is a cancel, and
    // assigning a folder changes the next result without a new chooser.
    ics->setFolderChooser([&] { return QtFuture::makeReadyValueFuture(answer); });

    QCoro::waitFor(model.setCalendarEnabled(true));
    EXPECT_FALSE(model.calendar().isEnabled());
    // Must stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(model.lastError());
    const QString refusal = *model.lastError();

    QCoro::waitFor(model.chooseCalendarFolder());
    EXPECT_FALSE(model.calendar().isEnabled()) << "a cancelled chooser";
    // Compared with the saved text, so a cancel may neither clear the refusal nor replace it with
    // another message.
    EXPECT_EQ(model.lastError(), std::optional<QString>(refusal));

    answer = folder;
    QCoro::waitFor(model.chooseCalendarFolder());
    EXPECT_TRUE(model.calendar().isEnabled());
    EXPECT_TRUE(model.calendar().isAuthorized());
    EXPECT_FALSE(model.lastError());

    // Another problem shown is not the calendar's to clear.
    model.setLastError(QStringLiteral("Otro problema"));
    // The chooser still answers with the folder, so this choice succeeds and yet must leave the
    // unrelated message alone.
    QCoro::waitFor(model.chooseCalendarFolder());
    EXPECT_EQ(model.lastError(), std::optional<QString>(QStringLiteral("Otro problema")));
}

TEST_F(AppPermissionsTest, SettingsOpenThePlaceOfEachPane)
{
    AppModel model(icsEnvironment());
    int calendarSettings = 0;
    auto permissions = makeAppPermissions(model, [&] { ++calendarSettings; });
    permissions->openSettings(PermissionPane::notifications);
    EXPECT_EQ(notifications.settingsOpened, 1);
    permissions->openSettings(PermissionPane::calendars);
    EXPECT_EQ(calendarSettings, 1);
    // Checked again after the calendar pane, to show that opening it didn't also reach the
    // notification settings.
    EXPECT_EQ(notifications.settingsOpened, 1);
}

// An expected list holds the program first and then its arguments; an empty one means that no
// known program was found.
TEST(SoundSettings, TheDesktopsOwnFirstThenTheCommonMixers)
{
    struct Case {
        const char* desktop;
        QStringList installed;
        QStringList expected;
    };
    // The desktop outranks the order of installation: KDE gets systemsettings although
    // gnome-control-center is listed first. With no desktop program at hand the mixers follow,
    // pavucontrol before pwvucontrol. An empty desktop name still finds systemsettings when it is
    // installed. "ubuntu:GNOME" shows that a colon-separated value is matched by its parts.
    const Case cases[] = {
        {"GNOME", {"gnome-control-center", "pavucontrol"}, {"gnome-control-center", "sound"}},
        {"KDE", {"gnome-control-center", "systemsettings"}, {"systemsettings", "kcm_pulseaudio"}},
        {"ubuntu:GNOME", {"systemsettings", "gnome-control-center"}, {"gnome-control-center", "sound"}},
        {"XFCE", {"pwvucontrol"}, {"pwvucontrol"}},
        {"XFCE", {"pwvucontrol", "pavucontrol"}, {"pavucontrol"}},
        {"", {"systemsettings"}, {"systemsettings", "kcm_pulseaudio"}},
        {"X-Cinnamon", {"pavucontrol", "cinnamon-settings"}, {"cinnamon-settings", "sound"}},
        {"GNOME", {}, {}},
    };
    for (const Case& c : cases) {
        FakePrograms programs(c.installed);
        EXPECT_EQ(DesktopPermissions::soundSettingsCommand(QString::fromLatin1(c.desktop)), c.expected)
            << c.desktop << " " << c.installed.join(u',').toStdString();
    }
}

TEST(SoundSettings, OpeningStartsTheProgramOrSaysNoneWasFound)
{
    // openSoundSettings() takes no desktop argument, so the test has to name one through the
    // environment.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    {
        FakePrograms programs({QStringLiteral("systemsettings")});
        EXPECT_TRUE(DesktopPermissions::openSoundSettings());
        // The fake program leaves its arguments in this file, which is how the test sees what it
        // was started with.
        QFile ran(programs.ran(QStringLiteral("systemsettings")));
        // The program runs detached: wait for what it wrote.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran.exists() && ran.size() > 0; }, 30000));
        ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
        // Only the argument is recorded, not the program's name, so the panel name stands alone.
        EXPECT_EQ(ran.readAll().trimmed(), QByteArray("kcm_pulseaudio"));
    }
    {
        FakePrograms none({});
        EXPECT_FALSE(DesktopPermissions::openSoundSettings());
        EXPECT_FALSE(DesktopPermissions::noSoundSettingsText().isEmpty());
    }
    qunsetenv("XDG_CURRENT_DESKTOP");
}

TEST(NotificationSettings, TheAnsweringServicesOwnThenTheDesktopsOwn)
{
    using Server = DBusNotifications::Server;
    struct Case {
        const char* desktop;
        // No value means that nothing answers on the bus, which is different from a service that
        // answers but isn't recognised.
        std::optional<Server> server;
        QStringList installed;
        QStringList expected;
    };
    const Server gnomeShell{QStringLiteral("gnome-shell"), QStringLiteral("GNOME")};
    const Server plasma{QStringLiteral("Plasma"), QStringLiteral("KDE")};
    const Server xfce{QStringLiteral("Xfce Notify Daemon"), QStringLiteral("Xfce")};
    const Server dunst{QStringLiteral("dunst"), QStringLiteral("knopwob")};
    // With every program installed, an empty result can only come from the choice itself and not
    // from a missing program.
    const QStringList everything{"gnome-control-center", "systemsettings", "cinnamon-settings", "xfce4-notifyd-config",
                                 "mate-notification-properties", "lxqt-config-notificationd"};
    // Take KDE with the Xfce service: with everything installed the service's xfce4-notifyd-config
    // wins, but with only systemsettings there the desktop's own panel is used. Unlike the sound
    // settings, an empty desktop name with an unknown service gives nothing, even when
    // systemsettings is installed.
    const Case cases[] = {
        {"GNOME", gnomeShell, {"gnome-control-center", "xfce4-notifyd-config"}, {"gnome-control-center", "notifications"}},
        {"ubuntu:GNOME", gnomeShell, {"systemsettings", "gnome-control-center"}, {"gnome-control-center", "notifications"}},
        {"KDE", plasma, {"gnome-control-center", "systemsettings"}, {"systemsettings", "kcm_notifications"}},
        {"X-Cinnamon", Server{QStringLiteral("cinnamon"), QStringLiteral("GNOME")}, {"cinnamon-settings"},
         {"cinnamon-settings", "notifications"}},
        {"XFCE", xfce, {"mate-notification-properties", "xfce4-notifyd-config"}, {"xfce4-notifyd-config"}},
        {"MATE", Server{QStringLiteral("Notification Daemon"), QStringLiteral("MATE")}, everything,
         {"mate-notification-properties"}},
        {"LXQt", Server{QStringLiteral("lxqt-notificationd"), QStringLiteral("lxqt.org")}, everything,
         {"lxqt-config-notificationd"}},
        // The service that shows the notifications decides, wherever it runs.
        {"i3", xfce, {"xfce4-notifyd-config"}, {"xfce4-notifyd-config"}},
        {"KDE", xfce, everything, {"xfce4-notifyd-config"}},
        // ...when its own program is there; else the desktop's own.
        {"KDE", xfce, {"systemsettings"}, {"systemsettings", "kcm_notifications"}},
        // A service we do not know: the desktop's own settings, or none.
        {"GNOME", dunst, everything, {"gnome-control-center", "notifications"}},
        {"i3", dunst, everything, {}},
        {"", dunst, {"systemsettings", "gnome-control-center"}, {}},
        // GNOME's old daemon shares its name with MATE's, not its settings.
        {"i3", Server{QStringLiteral("Notification Daemon"), QStringLiteral("GNOME")}, everything, {}},
        // No service answers: no program would help, however many there are.
        {"i3", std::nullopt, everything, {}},
        {"XFCE", std::nullopt, everything, {}},
        {"GNOME", gnomeShell, {}, {}},
    };
    for (const Case& c : cases) {
        FakePrograms programs(c.installed);
        EXPECT_EQ(DBusNotifications::settingsCommand(QString::fromLatin1(c.desktop), c.server), c.expected)
            << c.desktop << " " << (c.server ? c.server->name.toStdString() : "no service") << " "
            << c.installed.join(u',').toStdString();
    }
}

// The notification pane answers whether a settings program opened, so the
// screens can say what to check instead. As on the screens, the status is
// read before the settings are offered.
TEST(NotificationSettings, OpeningStartsTheServicesProgramOrSaysWhatToCheck)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    DBusNotifications notifications(bus.connect(QStringLiteral("client-settings")));
    // A desktop with no settings program of its own, so any program that opens was picked by the
    // answering service.
    qputenv("XDG_CURRENT_DESKTOP", "i3");
    FakePrograms programs({QStringLiteral("xfce4-notifyd-config")});
    const QString ran = programs.ran(QStringLiteral("xfce4-notifyd-config"));
    // Puts up a service with the given name and vendor, runs the checks while it answers, then
    // takes it down. A failed ASSERT returns from this lambda only: the checks are skipped, but
    // the test goes on.
    const auto serve = [&](const QString& name, const QString& vendor, const auto& then) {
        NotificationServer server;
        server.name = name;
        server.vendor = vendor;
        const QString connection = QStringLiteral("server-") + name;
        {
            // The inner block ends the life of this handle before disconnectFromBus, so no local
            // reference keeps the connection open.
            QDBusConnection serving = bus.connect(connection);
            ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                               QDBusConnection::ExportAllSlots));
            ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.Notifications")));
            then();
            // Given up at once, so that the next server may take the name.
            serving.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        }
        QDBusConnection::disconnectFromBus(connection);
    };
    const auto readStatus = [&] { return QCoro::waitFor(notifications.settings()).allowsAlerts(); };

    // Nothing answers: another service's settings would hide that.
    EXPECT_FALSE(readStatus());
    // Refused although the Xfce program is installed, since no service answers that it could
    // configure.
    EXPECT_FALSE(notifications.openSettings());
    EXPECT_FALSE(QFile::exists(ran));
    EXPECT_TRUE(Notifications::noSettingsText().contains(QStringLiteral("servicio de notificaciones")));

    // A service without a settings program of its own.
    serve(QStringLiteral("dunst"), QStringLiteral("knopwob"), [&] {
        // Alerts can be allowed while no settings program exists: the two answers are independent.
        EXPECT_TRUE(readStatus());
        EXPECT_FALSE(notifications.openSettings());
        EXPECT_FALSE(QFile::exists(ran));
    });

    serve(QStringLiteral("Xfce Notify Daemon"), QStringLiteral("Xfce"), [&] {
        EXPECT_TRUE(readStatus());
        // The same desktop and programs as with dunst, so only the service's identity turns the
        // answer to true.
        EXPECT_TRUE(notifications.openSettings());
        // The program runs detached: wait for what it wrote.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, 30000));
    });
    // Cleared so that the last existence check can only be met by a new run.
    QFile::remove(ran);

    // The service went away since: the status read again says so.
    EXPECT_FALSE(readStatus());
    EXPECT_FALSE(notifications.openSettings());
    EXPECT_FALSE(QFile::exists(ran));

    {
        // Without a bus no service can answer.
        DBusNotifications unconnected(QDBusConnection(QStringLiteral("no-bus")));
        EXPECT_FALSE(QCoro::waitFor(unconnected.settings()).allowsAlerts());
        EXPECT_FALSE(unconnected.openSettings());
    }
    qunsetenv("XDG_CURRENT_DESKTOP");
    QDBusConnection::disconnectFromBus(QStringLiteral("client-settings"));
}
