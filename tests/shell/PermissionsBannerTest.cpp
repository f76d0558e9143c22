// The permissions banner's rows in both modes, its buttons, the calendar
// "Permitir" in its three branches, and the microphone row following the
// sound server's inputs without a restart.
#include "FakeShellModel.h"
#include "QmlTestSupport.h"

#include "audio/PrivateSoundServer.h"
#include "foundation/Settings.h"
#include "model/ModelTestSupport.h"
#include "platform/PulseAudioServer.h"
#include "shell/AppModelShell.h"
#include "shell/PermissionsBannerViewModel.h"

#include <gtest/gtest.h>

#include <functional>

#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavu;

namespace {

// Keeps the banner's order, so comparisons with this list check the order of the rows as well as
// their presence.
QStringList kinds(const PermissionsBannerViewModel& banner)
{
    QStringList out;
    for (const QVariant& row : banner.rows())
        out << row.toMap().value(QStringLiteral("kind")).toString();
    return out;
}

// Gives an empty list both when the row is absent and when it has no buttons.
QVariantList buttonsOf(const PermissionsBannerViewModel& banner, const QString& kind)
{
    for (const QVariant& row : banner.rows())
        if (row.toMap().value(QStringLiteral("kind")).toString() == kind)
            return row.toMap().value(QStringLiteral("buttons")).toList();
    return {};
}

QStringList labels(const QVariantList& buttons)
{
    QStringList out;
    for (const QVariant& b : buttons)
        out << b.toMap().value(QStringLiteral("label")).toString();
    return out;
}

} // namespace

TEST(PermissionsBanner, RowsInBothModes)
{
    // The expected rows of both modes for one state of the model. `heard` has three values:
    // nullopt when no check has given a result, false when it heard silence and true when it heard
    // sound.
    struct Case {
        const char* name;
        Access microphone;
        std::optional<bool> heard;
        bool meetings;
        bool calendarOn;
        bool calendarAuthorized;
        QStringList full;
        QStringList compact;
    };
    const QString mic = QStringLiteral("microphone"), audio = QStringLiteral("systemAudio"), cal = QStringLiteral("calendar");
    // Stored meetings make up for a check that never ran: with nullopt and `meetings` true there
    // is no audio row. They do not outweigh a failed check, as false with `meetings` true shows
    // it. The calendar row appears when either the switch or the access is lacking, and only in
    // the full banner.
    const Case cases[] = {
        {"fresh installation", Access::denied, std::nullopt, false, false, false, {mic, audio, cal}, {mic, audio}},
        {"stored meetings, check never run", Access::authorized, std::nullopt, true, true, true, {}, {}},
        {"check heard silence", Access::authorized, false, true, true, true, {audio}, {audio}},
        {"calendar on but access revoked", Access::authorized, true, true, true, false, {cal}, {}},
        {"calendar granted but off", Access::authorized, true, true, false, true, {cal}, {}},
        {"everything granted", Access::authorized, true, false, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        FakeShellModel model;
        model.microphone = c.microphone;
        model.heard = c.heard;
        model.meetings = c.meetings;
        model.calendarOn = c.calendarOn;
        model.calendarAuthorizedValue = c.calendarAuthorized;
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("s.json")));
        // The third argument picks the mode, true being compact. Both banners share one model and
        // a new settings file, so no earlier dismissal can hide the calendar row.
        PermissionsBannerViewModel full(model, settings, false, {});
        PermissionsBannerViewModel compact(model, settings, true, {});
        EXPECT_EQ(kinds(full), c.full) << c.name;
        EXPECT_EQ(kinds(compact), c.compact) << c.name;
        EXPECT_EQ(full.isEmpty(), c.full.isEmpty()) << c.name;
        EXPECT_EQ(compact.isEmpty(), c.compact.isEmpty()) << c.name;
    }
}

TEST(PermissionsBanner, SystemAudioButtonsAndTheCheck)
{
    FakeShellModel model;
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("s.json")));
    int soundSettings = 0;
    bool found = true;
    // The compact mode leaves out the calendar row, so the list can become empty once sound and
    // microphone are in order. The first action opens the sound settings, and its result tells the
    // banner whether there was anything to open.
    PermissionsBannerViewModel banner(model, settings, true, {[&] {
                                                                  ++soundSettings;
                                                                  return found;
                                                              },
                                                              {}});

    // The rows follow this field without any notice from the model, so the test sets it and reads
    // them straight away.
    model.heard = std::nullopt;
    EXPECT_EQ(labels(buttonsOf(banner, QStringLiteral("systemAudio"))), QStringList{QStringLiteral("Comprobar")});
    model.heard = false;
    EXPECT_EQ(labels(buttonsOf(banner, QStringLiteral("systemAudio"))),
              (QStringList{QStringLiteral("Abrir Configuración"), QStringLiteral("Comprobar")}));
    banner.press(QStringLiteral("audioSettings"));
    EXPECT_EQ(soundSettings, 1);
    // Returns an empty text when the row is missing, which would satisfy the "does not contain"
    // checks below. The labels compared above have already shown that the row is there.
    const auto detail = [&](const QString& kind) {
        for (const QVariant& row : banner.rows())
            if (row.toMap().value(QStringLiteral("kind")) == kind)
                return row.toMap().value(QStringLiteral("detail")).toString();
        return QString();
    };
    EXPECT_FALSE(detail(QStringLiteral("systemAudio")).contains(QStringLiteral("No encontramos")));
    // Nothing to open the sound settings with: the row says so.
    found = false;
    banner.press(QStringLiteral("audioSettings"));
    EXPECT_TRUE(detail(QStringLiteral("systemAudio")).startsWith(QStringLiteral("No encontramos los ajustes de sonido")))
        << detail(QStringLiteral("systemAudio")).toStdString();
    // The note about missing settings lasts only until a press succeeds.
    found = true;
    banner.press(QStringLiteral("audioSettings"));
    EXPECT_FALSE(detail(QStringLiteral("systemAudio")).contains(QStringLiteral("No encontramos")));
    // The three presses so far brought the count to 3, the failed one included. It goes back to 1
    // so that the microphone's press below is expected to make it 2.
    soundSettings = 1;

    // During a recording the check is disabled and cannot run.
    model.recording = QStringLiteral("r1");
    // With `heard` false the row has two buttons and the check is the last one.
    EXPECT_FALSE(buttonsOf(banner, QStringLiteral("systemAudio")).last().toMap().value(QStringLiteral("enabled")).toBool());
    // press() takes the button's name and does not pass through the disabled control, so the
    // banner itself has to refuse.
    banner.press(QStringLiteral("audioCheck"));
    EXPECT_EQ(model.checks, 0);

    // Idle: "Comprobando…", disabled, until the check returns.
    model.recording.reset();
    banner.press(QStringLiteral("audioCheck"));
    // The second press comes while the first check is still waiting for its answer and must not
    // start another: `checks` is 1, not 2.
    banner.press(QStringLiteral("audioCheck"));
    EXPECT_EQ(model.checks, 1);
    QVariantMap check = buttonsOf(banner, QStringLiteral("systemAudio")).last().toMap();
    EXPECT_EQ(check.value(QStringLiteral("label")).toString(), QStringLiteral("Comprobando…"));
    EXPECT_FALSE(check.value(QStringLiteral("enabled")).toBool());
    // The result is in place before finish() lets the check return, so the row is already gone
    // when `checking` ends.
    model.heard = true;
    model.finish();
    EXPECT_FALSE(banner.checking());
    EXPECT_TRUE(kinds(banner).isEmpty());

    // A denied microphone offers the sound settings.
    model.microphone = Access::denied;
    // The microphone's state is read again on request, so each change of the fake's field is
    // followed by this call.
    banner.refreshMicrophone();
    EXPECT_EQ(labels(buttonsOf(banner, QStringLiteral("microphone"))), QStringList{QStringLiteral("Abrir Configuración")});
    banner.press(QStringLiteral("micSettings"));
    // The microphone's button uses the same action as the audio row's, so the one counter goes
    // from 1 to 2.
    EXPECT_EQ(soundSettings, 2);
    model.microphone = Access::authorized;
    banner.refreshMicrophone();
    EXPECT_TRUE(banner.isEmpty());
}

TEST(PermissionsBanner, CalendarAllowBranchesAndDismiss)
{
    struct Case {
        const char* name;
        Access access;
        bool authorized;
        int requests;
        int settingsOpens;
    };
    // Only a denied access leads to the settings. The other two cases both go through the model's
    // request, even when access is already granted and just the switch is off.
    const Case cases[] = {
        {"not determined: asks through the model", Access::notDetermined, false, 1, 0},
        {"denied: opens Kavu's calendar settings", Access::denied, false, 0, 1},
        {"granted but off: switches it on", Access::authorized, true, 1, 0},
    };
    for (const Case& c : cases) {
        FakeShellModel model;
        model.heard = true;
        model.calendar = c.access;
        model.calendarAuthorizedValue = c.authorized;
        // An earlier notice shows which answers clear it: it goes after a request that ends with
        // the calendar on and authorized, and stays in the other two cases.
        model.error = QStringLiteral("old notice");
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("s.json")));
        int calendarSettings = 0;
        // Only the second action, which opens the calendar settings, is given. The first stays
        // empty because no sound button is pressed here.
        PermissionsBannerViewModel banner(model, settings, false, {{}, [&] { ++calendarSettings; }});
        // The row names the tab that holds the calendar folder's setting.
        for (const QVariant& row : banner.rows()) {
            if (row.toMap().value(QStringLiteral("kind")) == QStringLiteral("calendar")) {
                EXPECT_TRUE(row.toMap().value(QStringLiteral("detail")).toString().contains(
                    QStringLiteral("Ajustes de Kavu › Grabación › Calendario")))
                    << c.name;
            }
        }
        banner.press(QStringLiteral("calendarAllow"));
        EXPECT_EQ(model.calendarRequests.size(), c.requests) << c.name;
        EXPECT_EQ(calendarSettings, c.settingsOpens) << c.name;
        if (c.access == Access::notDetermined) {
            // Granted: the notice is cleared once the model answers.
            model.calendarOn = true;
            model.calendarAuthorizedValue = true;
            // The fake holds the answer back until this call, so the fields set just above are
            // what the banner finds when it arrives.
            model.finish();
            EXPECT_EQ(model.error, std::nullopt) << c.name;
        } else {
            model.finish();
            EXPECT_EQ(model.error, QStringLiteral("old notice")) << c.name;
        }
    }

    // "Ahora no" hides the row for good, whatever the setting becomes.
    FakeShellModel model;
    // With sound already heard, the calendar's row is the only one left in the full banner.
    model.heard = true;
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("s.json")));
    PermissionsBannerViewModel banner(model, settings, false, {});
    EXPECT_EQ(kinds(banner), QStringList{QStringLiteral("calendar")});
    banner.press(QStringLiteral("calendarDismiss"));
    EXPECT_TRUE(banner.isEmpty());
    EXPECT_EQ(settings.boolValue(QStringLiteral("calendarBannerDismissed")), true);
    model.calendarOn = false;
    // A second banner knows of the dismissal only through the stored setting. The calendar is off,
    // which would otherwise bring the row back.
    PermissionsBannerViewModel later(model, settings, false, {});
    EXPECT_TRUE(later.isEmpty());
}

TEST(PermissionsBanner, BothModesOnScreen)
{
    FakeShellModel model;
    model.microphone = Access::denied;
    model.heard = false;
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("s.json")));
    PermissionsBannerViewModel full(model, settings, false, {});
    PermissionsBannerViewModel compact(model, settings, true, {});
    // Declared after the view models, so it is destroyed before them and the QML never outlives
    // the objects it is bound to.
    QmlHarness qml;
    qml.window->resize(720, 420);
    // Both names have to be set before load(), because the QML below binds to them as it is
    // created.
    qml.engine.rootContext()->setContextProperty(QStringLiteral("fullModel"), &full);
    qml.engine.rootContext()->setContextProperty(QStringLiteral("compactModel"), &compact);
    QQuickItem* root = qml.load(R"(
        import QtQuick
        import Kavu
        Column {
            spacing: 20
            PermissionsBanner { width: 700; viewModel: fullModel }
            PermissionsBanner { width: 272; viewModel: compactModel }
        }
    )");
    ASSERT_TRUE(root);
    qml.save(QStringLiteral("banner-both-modes"));

    // Each banner makes the buttons of its own mode only.
    const auto buttonsMade = [](QQuickItem* banner) {
        int made = 0;
        // A std::function rather than `auto`, since the lambda has to call itself. It follows the
        // visual children and counts hidden buttons too, so controls made for the other mode and
        // merely hidden would be noticed.
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            made += item->inherits("QQuickAbstractButton") ? 1 : 0;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(banner);
        return made;
    };
    // The expected number comes from the view model's rows, so the comparison holds whatever
    // buttons a row has.
    const auto buttonsShown = [](const PermissionsBannerViewModel& banner) {
        qsizetype shown = 0;
        for (const QVariant& row : banner.rows())
            shown += row.toMap().value(QStringLiteral("buttons")).toList().size();
        return int(shown);
    };
    // Without this, a banner with no rows would pass by comparing zero with zero.
    ASSERT_GT(buttonsShown(full), 0);
    EXPECT_EQ(buttonsMade(root->childItems().at(0)), buttonsShown(full));
    EXPECT_EQ(buttonsMade(root->childItems().at(1)), buttonsShown(compact));

    // Everything granted: the banner takes no space.
    model.microphone = Access::authorized;
    full.refreshMicrophone();
    compact.refreshMicrophone();
    model.heard = true;
    model.calendarOn = true;
    model.calendarAuthorizedValue = true;
    // Plain writes to the fake's fields tell the QML nothing; this call makes the bindings read
    // the rows again. An invisible child gets no place in a Column, so visibility is enough to
    // check the space.
    model.update();
    EXPECT_EQ(root->childItems().at(0)->isVisible(), false);
    EXPECT_EQ(root->childItems().at(1)->isVisible(), false);
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.warnings.join('\n').toStdString();
}

// --- The microphone row over the application's own model ----------------

namespace {

using kavu::test::PrivateSoundServer;

const QString kMicrophoneTitle = QStringLiteral("Kavu no puede grabar tu voz");

// Goes by the title, not the kind, so it finds only the row that says Kavu cannot record the
// voice.
bool showsMicrophoneRow(const PermissionsBannerViewModel& banner)
{
    for (const QVariant& row : banner.rows())
        if (row.toMap().value(QStringLiteral("title")).toString() == kMicrophoneTitle)
            return true;
    return false;
}

// These tests use the real AppModel through AppModelShell, not the fake, and do not call
// refreshMicrophone(): the row has to follow the sound server by itself.
class MicrophoneRowTest : public kavu::test::RecordingFixture {
protected:
    // The banner waits for the row to be `shown`, with a generous deadline.
    static bool waitForRow(const PermissionsBannerViewModel& banner, bool shown)
    {
        // qWaitFor keeps the event loop running between looks, so changes delivered through it can
        // reach the banner. It returns as soon as the row matches, and the 30 seconds are spent
        // only on a failure.
        return QTest::qWaitFor([&] { return showsMicrophoneRow(banner) == shown; }, 30000);
    }
};

TEST_F(MicrophoneRowTest, FollowsInputsComingAndGoingOnTheServer)
{
    // Started before the server had an input.
    audio.defaultSource.clear();
    AppModel model(environment());
    AppModelShell shell(model);
    PermissionsBannerViewModel compact(shell, *settings, true, {});
    PermissionsBannerViewModel full(shell, *settings, false, {});
    for (auto* banner : {&compact, &full})
        EXPECT_TRUE(showsMicrophoneRow(*banner));

    struct Step {
        const char* what;
        QString defaultSource;
        AudioServerEvent event;
        bool missing;
    };
    // The expected state flips at each step, from the missing row at the start to shown input,
    // missing, input and missing again. A banner that ignored one event would therefore fail its
    // step and not pass on an old state.
    const Step steps[] = {
        {"a headset plugged in", QStringLiteral("laptop"), AudioServerEvent::sourcesChanged, false},
        {"the input removed", QString(), AudioServerEvent::sourcesChanged, true},
        {"the default set again", QStringLiteral("laptop"), AudioServerEvent::defaultsChanged, false},
        {"the server gone", QString(), AudioServerEvent::connectionLost, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        {
            // The source is changed under the fake's lock, and the lock is released before the
            // event is sent, so whoever reacts to the event can take it.
            std::lock_guard lock(audio.mutex);
            audio.defaultSource = step.defaultSource;
        }
        // Made anew in each step and before the event, so it counts only the redraws that this
        // event causes.
        QSignalSpy redraws(&compact, &PermissionsBannerViewModel::changed);
        audio.send(step.event);
        for (auto* banner : {&compact, &full})
            EXPECT_TRUE(waitForRow(*banner, step.missing));
        EXPECT_GE(redraws.size(), 1);
    }

}

TEST_F(MicrophoneRowTest, FollowsAPrivateSoundServer)
{
    PrivateSoundServer server;
    ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
    // The environment holds just a pointer to it, so it is declared before the model and outlives
    // it. The server is started and ready before this client is made.
    PulseAudioServer pulse;
    auto env = environment();
    env.audio = &pulse;
    AppModel model(std::move(env));
    AppModelShell shell(model);
    PermissionsBannerViewModel banner(shell, *settings, true, {});
    EXPECT_FALSE(showsMicrophoneRow(banner)) << "the remapped microphone is an input";

    // Removed: only the sinks' monitors are left.
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
    EXPECT_TRUE(waitForRow(banner, true));

    // A headset plugged in and chosen.
    ASSERT_TRUE(server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                              QStringLiteral("source_name=headset")}));
    // Loading the module only adds the source; this makes it the default, the input that the row
    // depends on.
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-source"), QStringLiteral("headset")}));
    EXPECT_TRUE(waitForRow(banner, false));

    // And pulled out again.
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-source")}));
    // Unloading by name removes the source made above, and the row has to return although the
    // server itself keeps running.
    EXPECT_TRUE(waitForRow(banner, true));
}

TEST_F(MicrophoneRowTest, ASoundServerStartedAfterKavuIsSeen)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    // PulseAudio's client reads this variable to find its server. The path names a socket that
    // does not exist, so Kavu starts with no server to reach.
    qputenv("PULSE_SERVER", "unix:" + dir.filePath(QStringLiteral("no-server-yet")).toUtf8());
    {
        // The inner block ends the banner, the model and the connection before the variable is put
        // back, so none of them sees it change.
        PulseAudioServer pulse;
        auto env = environment();
        env.audio = &pulse;
        AppModel model(std::move(env));
        AppModelShell shell(model);
        PermissionsBannerViewModel banner(shell, *settings, true, {});
        EXPECT_TRUE(showsMicrophoneRow(banner));

        // The call detector's next look reaches the new server.
        PrivateSoundServer server;
        ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
        EXPECT_TRUE(waitForRow(banner, false));
    }
    qputenv("PULSE_SERVER", saved);
}

} // namespace
