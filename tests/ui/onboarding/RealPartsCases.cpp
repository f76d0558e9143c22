// The permissions step on the desktop's real layers: a private PulseAudio
// daemon with null sinks, a private session bus with the test's own
// notification server, a temporary calendar folder of .ics files and the
// XDG autostart entry in a temporary folder.
#include "OnboardingFixture.h"
#include "audio/PrivateSoundServer.h"
#include "model/NotificationServer.h"

#include "calendar/CalendarService.h"
#include "calendar/IcsCalendarSource.h"
#include "platform/AutostartLoginItem.h"
#include "platform/DBusNotifications.h"
#include "platform/PulseAudioServer.h"
#include "ui/onboarding/DoneStep.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/PermissionsStep.h"
#include "support/FakePrograms.h"

#include <QFuture>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace kavu::test {
namespace {

using SystemAudio = PermissionsStep::SystemAudioState;

const QByteArray kEvent = R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Kavu tests//EN
BEGIN:VEVENT
UID:weekly-1
DTSTAMP:20260301T090000Z
DTSTART:20260302T100000Z
DTEND:20260302T103000Z
SUMMARY:Revisión semanal
END:VEVENT
END:VCALENDAR
)";

class RealPartsTest : public OnboardingFixture {
protected:
    void SetUp() override
    {
        OnboardingFixture::SetUp();
        if (!sound.ready())
            GTEST_SKIP() << "pulseaudio did not start";
        pulse = std::make_unique<PulseAudioServer>();
    }
    void TearDown() override
    {
        vm.reset();
        model.reset();
        pulse.reset();
        OnboardingFixture::TearDown();
    }

    // The model on the private sound server, the .ics folder and the real
    // autostart entry; `sink` is where the check's test sound is played.
    OnboardingTestModel& realModel(const QString& sink = u"speakers"_s)
    {
        auto env = environment();
        env.audio = pulse.get();
        env.calendarSources.reset();
        env.loginItem = &autostart;
        env.playTestSound = [this, sink](const QString& path) {
            players.push_back(sound.client(u"paplay"_s, {u"--device="_s + sink, path}));
            return players.back()->state() != QProcess::NotRunning;
        };
        model = std::make_unique<OnboardingTestModel>(std::move(env));
        return *model;
    }
    PermissionsStep& step()
    {
        if (!vm) {
            vm = std::make_unique<PermissionsStep>();
            vm->setModel(model.get());
        }
        return *vm;
    }
    bool waitWhileChecking()
    {
        return QTest::qWaitFor([&] { return step().systemAudio() != SystemAudio::checking; }, 15000);
    }

    PrivateSoundServer sound;
    std::unique_ptr<PulseAudioServer> pulse;
    QTemporaryDir autostartDir;
    AutostartLoginItem autostart{u"/usr/bin/kavu"_s, autostartDir.path()};
    std::vector<std::unique_ptr<QProcess>> players;
    std::unique_ptr<PermissionsStep> vm;
};

TEST_F(RealPartsTest, MicrophoneIsReadyWithAnInputSourceAndPendingWithoutOne)
{
    realModel();
    step().appear();
    EXPECT_TRUE(step().microphone());

    // Without the remapped input only monitors remain.
    ASSERT_TRUE(sound.pactl({u"unload-module"_s, u"module-remap-source"_s}));
    step().activated();
    EXPECT_FALSE(step().microphone());
    EXPECT_EQ(step().missingCount(), 2);
    DoneStep done;
    done.setModel(model.get());
    EXPECT_FALSE(done.microphone());
    EXPECT_TRUE(done.readiness().contains(u"microphone"_s));
}

TEST_F(RealPartsTest, SystemAudioCheckHearsTheMonitoredSinkAndNotAnother)
{
    // The test sound goes to a second null sink: the monitored one hears nothing.
    realModel(u"micfeed"_s);
    step().appear();
    step().verify();
    ASSERT_TRUE(waitWhileChecking());
    EXPECT_EQ(step().systemAudio(), SystemAudio::silent);
    EXPECT_FALSE(step().ready());

    // Played to the default output, an activation's check hears it.
    vm.reset();
    model.reset();
    realModel(u"speakers"_s);
    step().appear();
    step().verify();
    ASSERT_TRUE(waitWhileChecking());
    EXPECT_EQ(step().systemAudio(), SystemAudio::granted);
    EXPECT_TRUE(step().ready());
    EXPECT_EQ(step().statusText(), u"Listo: Kavu ya puede grabar tus reuniones."_s);
}

TEST_F(RealPartsTest, SilentThenActivationRunsTheCheckAgain)
{
    QString sink = u"micfeed"_s;
    auto env = environment();
    env.audio = pulse.get();
    env.playTestSound = [&](const QString& path) {
        players.push_back(sound.client(u"paplay"_s, {u"--device="_s + sink, path}));
        return true;
    };
    model = std::make_unique<OnboardingTestModel>(std::move(env));
    step().appear();
    step().verify();
    ASSERT_TRUE(waitWhileChecking());
    ASSERT_EQ(step().systemAudio(), SystemAudio::silent);
    sink = u"speakers"_s; // the user fixed the output
    step().activated();
    EXPECT_EQ(step().systemAudio(), SystemAudio::checking);
    ASSERT_TRUE(waitWhileChecking());
    EXPECT_EQ(step().systemAudio(), SystemAudio::granted);
}

TEST_F(RealPartsTest, NotificationsAreAllowedWhenTheServerAnswers)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection client = bus.connect(u"onboarding-client"_s);
    DBusNotifications layer(client, clock);
    auto env = environment();
    env.audio = pulse.get();
    env.notifications = &layer;

    model = std::make_unique<OnboardingTestModel>(std::move(env));
    step().appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step().notifications() != 0; }, 30000));
    EXPECT_FALSE(step().notificationsAllowed()); // no server on the bus

    NotificationServer server;
    QDBusConnection serving = bus.connect(u"onboarding-server"_s);
    ASSERT_TRUE(serving.registerObject(u"/org/freedesktop/Notifications"_s, &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(u"org.freedesktop.Notifications"_s));
    step().activated();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step().notificationsAllowed(); }, 30000));
    vm.reset();
    model.reset();
    QDBusConnection::disconnectFromBus(u"onboarding-server"_s);
    QDBusConnection::disconnectFromBus(u"onboarding-client"_s);
}

// "Abrir Configuración" asks the bus again: a notification service started
// since the step's last look is the one whose settings open.
TEST_F(RealPartsTest, NotificationSettingsOpenAServiceStartedSinceTheLastLook)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    const std::optional<QByteArray> desktop =
        qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP") ? std::optional(qgetenv("XDG_CURRENT_DESKTOP")) : std::nullopt;
    qputenv("XDG_CURRENT_DESKTOP", "i3");
    QDBusConnection client = bus.connect(u"onboarding-settings-client"_s);
    DBusNotifications layer(client, clock);
    auto env = environment();
    env.audio = pulse.get();
    env.notifications = &layer;
    model = std::make_unique<OnboardingTestModel>(std::move(env));
    step().appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step().notifications() != 0; }, 30000));
    EXPECT_FALSE(step().notificationsAllowed()); // no server on the bus

    NotificationServer server;
    server.name = u"Xfce Notify Daemon"_s;
    server.vendor = u"Xfce"_s;
    QDBusConnection serving = bus.connect(u"onboarding-settings-server"_s);
    ASSERT_TRUE(serving.registerObject(u"/org/freedesktop/Notifications"_s, &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(u"org.freedesktop.Notifications"_s));
    {
        FakePrograms programs({u"xfce4-notifyd-config"_s});
        step().openSettings(u"notifications"_s);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return step().notificationsAllowed() || !step().notificationSettingsHelp().isEmpty(); }, 30000));
        EXPECT_TRUE(step().notificationsAllowed());
        EXPECT_EQ(step().notificationSettingsHelp(), QString());
        // It runs detached: wait for what it wrote.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(programs.ran(u"xfce4-notifyd-config"_s)); }, 30000));
    }
    vm.reset();
    model.reset();
    QDBusConnection::disconnectFromBus(u"onboarding-settings-server"_s);
    QDBusConnection::disconnectFromBus(u"onboarding-settings-client"_s);
    if (desktop)
        qputenv("XDG_CURRENT_DESKTOP", *desktop);
    else
        qunsetenv("XDG_CURRENT_DESKTOP");
}

TEST_F(RealPartsTest, ChoosingACalendarFolderTurnsCalendarUseOnAndClearsTheNotice)
{
    QTemporaryDir calendars;
    QFile ics(calendars.filePath(u"work.ics"_s));
    ASSERT_TRUE(ics.open(QIODevice::WriteOnly));
    ics.write(kEvent);
    ics.close();

    auto& m = realModel();
    // The application's folder chooser, as the shell hands it to the calendar.
    std::optional<QString> answer;
    int asked = 0;
    for (const auto& source : m.calendar().sources())
        if (auto* ics = qobject_cast<IcsCalendarSource*>(source.get()))
            ics->setFolderChooser([&] {
                ++asked;
                return QtFuture::makeReadyValueFuture(answer);
            });

    // A chooser the user cancels: asked once, never a second chooser;
    // nothing chosen, the model's notice stays.
    step().requestCalendar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step().calendarDenied(); }, 30000));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(m.calendar().isEnabled());
    ASSERT_TRUE(m.lastError().has_value());
    const QString notice = *m.lastError();

    // A folder chosen: calendar use on, access granted, the notice gone.
    answer = calendars.path();
    step().requestCalendar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step().calendarReady(); }, 30000));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(step().calendarDenied());
    EXPECT_TRUE(m.calendar().isEnabled());
    EXPECT_FALSE(m.lastError().has_value()) << notice.toStdString();
    EXPECT_EQ(settings->string(u"calendarFolder"_s), std::optional(calendars.path()));

    // Authorised but turned off: "Permitir" turns it on without asking.
    m.calendar().setEnabled(false);
    step().requestCalendar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return step().calendarReady(); }, 30000));
    EXPECT_EQ(asked, 2);
}

TEST_F(RealPartsTest, TheAutostartEntryIsWrittenOnceAndNeverAgainAfterItWasRemoved)
{
    realModel();
    step().appear();
    EXPECT_FALSE(QFile::exists(autostart.entryPath())); // not before the end
    const auto reachTheEnd = [&] {
        OnboardingView flow;
        flow.setModel(model.get());
        for (int i = 0; i < 4; ++i)
            flow.move(1);
    };
    reachTheEnd();
    ASSERT_TRUE(QFile::exists(autostart.entryPath()));
    EXPECT_TRUE(model->launchesAtLogin());
    DoneStep done;
    done.setModel(model.get());
    EXPECT_TRUE(done.choiceLines()[2].toMap()[u"on"_s].toBool());

    ASSERT_TRUE(QFile::remove(autostart.entryPath())); // the user took it away
    vm.reset();
    step().appear();
    reachTheEnd();
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    EXPECT_FALSE(model->launchesAtLogin());
    done.refresh();
    EXPECT_FALSE(done.choiceLines()[2].toMap()[u"on"_s].toBool());
}

} // namespace
} // namespace kavu::test
