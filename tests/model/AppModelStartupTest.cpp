/*
 * Starts the application model on prepared folders and settings, then checks what it decides,
 * stores and sets going. A test fills the fixture's store and settings first, because the model
 * judges both while it is being made, and afterwards reads the model, the settings keys and the
 * fixture's counters. Some tests drop the model and make another on the same data, to see what one
 * launch leaves for the next. The last test replaces the fixture's notification and audio parts
 * with the D-Bus and PulseAudio ones, which find nothing to talk to.
 */
#include "ModelTestSupport.h"

#include "foundation/AtomicFile.h"

#include "platform/DBusNotifications.h"
#include "platform/PulseAudioServer.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace kavu::test {
namespace {

class AppModelStartupTest : public ModelFixture {};

// The first start of a new data folder stores the recording switch, so that
// no later start takes the folder for one from before automatic recording.
TEST_F(AppModelStartupTest, FirstLaunchTakesEveryDefaultAndStoresOnlyTheRecordingSwitch)
{
    auto model = makeModel();
    EXPECT_TRUE(model->autoRecord());
    EXPECT_FALSE(model->hasCompletedOnboarding());
    EXPECT_FALSE(model->showCosts());
    EXPECT_EQ(settings->boolValue(QStringLiteral("autoRecord")), std::optional<bool>(true));
    EXPECT_FALSE(settings->contains(QStringLiteral("hasCompletedOnboarding")));
    EXPECT_FALSE(settings->contains(QStringLiteral("showCosts")));
    EXPECT_EQ(loginItem.registrations, 0); // onboarding not done
    EXPECT_FALSE(model->lastError().has_value());
    EXPECT_TRUE(telemetry.errors.empty());
}

// One launch: what the folder and the settings hold before it, and what must be true after it. An
// empty optional means the key is not written at all, which is not the same as a stored false:
// with cloud usage, an absent showCosts ends up true, while a stored false stays false.
struct StoredState {
    const char* name;
    int meetings;
    bool cloudUsage;
    std::optional<bool> onboarding;
    std::optional<bool> autoRecord;
    std::optional<bool> showCosts;
    // Expected after start-up.
    bool onboardingAfter;
    bool autoRecordAfter;
    bool showCostsAfter;
    // These lists test whether a key is present, not its value; the values are compared through
    // the model's getters.
    std::vector<const char*> keysAfter;
    std::vector<const char*> keysAbsent;
};

TEST_F(AppModelStartupTest, MigrationsOnATableOfStoredStates)
{
    const std::vector<StoredState> table = {
        {"no keys, no meetings", 0, false, {}, {}, {}, false, true, false, {"autoRecord"}, {"hasCompletedOnboarding", "showCosts"}},
        {"this build's folder, onboarding left unfinished, a meeting", 1, false, {}, true, {}, false, true, false,
         {"autoRecord"}, {"hasCompletedOnboarding", "showCosts"}},
        {"meetings without onboarding key", 1, false, {}, {}, {}, true, false, false,
         {"hasCompletedOnboarding", "autoRecord"}, {"showCosts"}},
        {"onboarding done, autoRecord absent", 0, false, true, {}, {}, true, false, false, {"autoRecord"}, {"showCosts"}},
        {"onboarding done, autoRecord kept on", 0, false, true, true, {}, true, true, false, {"autoRecord"}, {}},
        {"cloud usage, showCosts absent", 1, true, true, true, {}, true, true, true, {"showCosts"}, {}},
        {"cloud usage, showCosts stored off", 1, true, true, true, false, true, true, false, {"showCosts"}, {}},
    };
    for (const StoredState& row : table) {
        SCOPED_TRACE(row.name);
        QTemporaryDir fresh;
        // The row's name makes the folder's name, so no row sees the meetings of another. "no
        // keys, no meetings" ends in Kavu-no-keys-no-meetings: spaces become dashes, then the
        // commas go.
        dataFolder = dir.filePath(QStringLiteral("share/Kavu-") + QString::fromLatin1(row.name).replace(u' ', u'-').remove(u','));
        settings = std::make_unique<Settings>(fresh.filePath(QStringLiteral("settings.json")));
        // Stored before the model is made, since their mere presence changes the result: without
        // any key, one meeting turns "onboarding open, recording on" into "onboarding done,
        // recording off".
        for (int i = 0; i < row.meetings; ++i)
            storedMeeting(row.cloudUsage);
        // Writes the key just for rows that give a value, so that an absent key stays absent.
        if (row.onboarding)
            settings->setBool(QStringLiteral("hasCompletedOnboarding"), *row.onboarding);
        if (row.autoRecord)
            settings->setBool(QStringLiteral("autoRecord"), *row.autoRecord);
        if (row.showCosts)
            settings->setBool(QStringLiteral("showCosts"), *row.showCosts);

        auto model = makeModel();
        EXPECT_EQ(model->hasCompletedOnboarding(), row.onboardingAfter);
        EXPECT_EQ(model->autoRecord(), row.autoRecordAfter);
        EXPECT_EQ(model->showCosts(), row.showCostsAfter);
        for (const char* key : row.keysAfter)
            EXPECT_TRUE(settings->contains(QString::fromLatin1(key))) << key;
        for (const char* key : row.keysAbsent)
            EXPECT_FALSE(settings->contains(QString::fromLatin1(key))) << key;
        // A second launch changes nothing more.
        model.reset();
        // This launch finds the keys the first one stored, so it takes another path than a first
        // start and must still reach the same values.
        auto again = makeModel();
        EXPECT_EQ(again->autoRecord(), row.autoRecordAfter);
        EXPECT_EQ(again->showCosts(), row.showCostsAfter);
        // The model goes before the settings it was made with.
        again.reset();
        // The settings are written off this thread; their folder goes now.
        settings.reset();
    }
}

TEST_F(AppModelStartupTest, ShowCostsTurnsOnAtALaterLaunchAfterACloudSummary)
{
    storedMeeting(false);
    // A launch without cloud usage must leave the key absent. A stored false would count as a
    // choice already made and keep the later launch from turning costs on.
    makeModel().reset();
    EXPECT_FALSE(settings->contains(QStringLiteral("showCosts")));
    storedMeeting(true);
    auto model = makeModel();
    EXPECT_TRUE(model->showCosts());
    EXPECT_EQ(settings->boolValue(QStringLiteral("showCosts")), std::optional<bool>(true));
}

TEST_F(AppModelStartupTest, AStoreThatFailsToLoadPutsItsTextInLastErrorWithOneReport)
{
    const QString folder = dataFolder + QStringLiteral("/meetings/2026-01-01_10-00-00");
    QDir().mkpath(folder);
    // The folder and file name are those of a real meeting, but the text is not valid JSON, so
    // loading fails while the model is being made.
    ASSERT_TRUE(writeFileAtomically(folder + QStringLiteral("/meeting.json"), "{ not json").has_value());

    auto model = makeModel();
    ASSERT_TRUE(model->lastError().has_value());
    EXPECT_EQ(*model->lastError(), *model->store().saveError());
    // Asserted, not expected, because the next lines index the first report.
    ASSERT_EQ(telemetry.errors.size(), 1u);
    EXPECT_EQ(telemetry.errors[0].area, QStringLiteral("app"));
    EXPECT_EQ(telemetry.errors[0].message, *model->lastError());
    EXPECT_FALSE(telemetry.errors[0].detail.has_value());
}

TEST_F(AppModelStartupTest, LastErrorReportsEachNewDistinctText)
{
    struct Row {
        const char* name;
        std::vector<std::optional<QString>> assignments;
        // A report is due when a text is set that differs from the current one. Set, cleared and
        // set again gives 2, because clearing forgets the first text; the same text twice gives 1.
        size_t reports;
    };
    const QString a = QStringLiteral("Falló A");
    const QString b = QStringLiteral("Falló B");
    const std::vector<Row> table = {
        {"same text twice", {a, a}, 1},
        {"set, cleared, set again", {a, std::nullopt, a}, 2},
        {"two texts", {a, b}, 2},
        {"clearing only", {std::nullopt, std::nullopt}, 0},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        auto model = makeModel();
        // Drops anything reported while the model was made, so that the count covers the
        // assignments alone.
        telemetry.errors.clear();
        for (const auto& text : row.assignments)
            model->setLastError(text);
        EXPECT_EQ(telemetry.errors.size(), row.reports);
        for (const auto& report : telemetry.errors)
            EXPECT_EQ(report.area, QStringLiteral("app"));
        // The last assignment is what remains, whether or not it caused a report.
        EXPECT_EQ(model->lastError(), row.assignments.back());
    }
}

TEST_F(AppModelStartupTest, BusyForUpdateOnEachOfItsConditions)
{
    auto model = makeModel();
    EXPECT_FALSE(model->isBusyForUpdate());
    // Each flag is raised alone and lowered before the next, so that a true answer can come from
    // that condition only. The recording id counts by being set, not by its text.
    model->m_recordingID = QStringLiteral("x");
    EXPECT_TRUE(model->isBusyForUpdate());
    model->m_recordingID.reset();
    model->m_isStartingRecording = true;
    EXPECT_TRUE(model->isBusyForUpdate());
    model->m_isStartingRecording = false;
    model->m_isProcessing = true; // the loop still runs with an empty queue
    EXPECT_TRUE(model->isBusyForUpdate());
    model->m_isProcessing = false;
    // No turn of the event loop follows, so the meeting is still at the front of the queue when it
    // is read below.
    model->enqueue(QStringLiteral("m1"), false);
    EXPECT_TRUE(model->isBusyForUpdate());
    EXPECT_EQ(model->processingQueue().front(), (AppModel::QueuedMeeting{QStringLiteral("m1"), false}));
}

TEST_F(AppModelStartupTest, StartUpCallsTheSeamsInOrderAtOnceOrWhenTheShellLetsThem)
{
    const std::vector<QString> expected = {QStringLiteral("updater.start"), QStringLiteral("briefs.start"),
                                           QStringLiteral("digest.start"), QStringLiteral("telemetry.start")};
    // Both rounds must end in the same state; they differ in who triggers the start. The counters
    // are set back in each round because the fixture's parts are shared by the two.
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred by the shell" : "at once");
        QTemporaryDir fresh;
        settings = std::make_unique<Settings>(fresh.filePath(QStringLiteral("settings.json")));
        // With onboarding done the login item is registered at start-up; the first test shows no
        // registration without it.
        settings->setBool(QStringLiteral("hasCompletedOnboarding"), true);
        seams.calls.clear();
        loginItem.current = LoginItem::Status::notRegistered;
        loginItem.registrations = 0;
        notifications.settingsReads = 0;
        auto env = environment();
        std::function<void()> start;
        int handedOver = 0;
        // Without this function the model starts its services itself. With it, the model hands
        // over a callback, which is kept here and called by the test.
        if (deferred)
            env.deferServices = [&](std::function<void()> later) {
                ++handedOver;
                start = std::move(later);
            };
        auto model = std::make_unique<TestableAppModel>(std::move(env));
        // Lets the launch tasks run in the immediate round. In the deferred round it gives a task
        // started too early the chance to show itself in the checks below.
        QCoreApplication::processEvents();
        if (deferred) {
            // Nothing of it runs before the shell says so, not even on the
            // event loop.
            EXPECT_EQ(handedOver, 1);
            ASSERT_TRUE(start);
            EXPECT_TRUE(seams.calls.empty());
            EXPECT_EQ(loginItem.registrations, 0);
            EXPECT_EQ(notifications.settingsReads, 0);
            EXPECT_EQ(model->audioCleanupTimer(), nullptr);
            start();
            start(); // a second call starts nothing twice
        }
        EXPECT_EQ(seams.calls, expected);
        EXPECT_EQ(loginItem.registrations, 1);
        // The notification status is read by a launch task.
        EXPECT_EQ(notifications.settingsReads, 1);
        EXPECT_EQ(model->notificationsAllowed(), std::optional<bool>(false));
        ASSERT_NE(model->audioCleanupTimer(), nullptr);
        // 21600 seconds in milliseconds: the timer fires every six hours.
        EXPECT_EQ(model->audioCleanupTimer()->interval(), 21600 * 1000);

        // A start handed over after the model went does nothing.
        if (deferred) {
            auto env2 = environment();
            std::function<void()> orphan;
            env2.deferServices = [&](std::function<void()> later) { orphan = std::move(later); };
            seams.calls.clear();
            // The model is made and destroyed in one statement, so the callback kept in orphan
            // outlives it. Calling it must neither reach into the destroyed model nor start a
            // service.
            std::make_unique<TestableAppModel>(std::move(env2)).reset();
            ASSERT_TRUE(orphan);
            orphan();
            EXPECT_TRUE(seams.calls.empty());
        }
        model.reset();
        // The settings are written off this thread; their folder goes now.
        settings.reset();
    }
}

TEST_F(AppModelStartupTest, OwnedObjectsChangesAreTheModelsChanges)
{
    auto model = makeModel();
    int changes = 0;
    QObject::connect(model.get(), &AppModel::changed, [&] { ++changes; });
    model->calendar().setEnabled(true);
    // At least one, as enabling the calendar may announce more than one change. The second check
    // therefore compares with the count reached here, not with a fixed number.
    EXPECT_GE(changes, 1);
    const int afterCalendar = changes;
    model->projects().registerName(QStringLiteral("Alfa"));
    EXPECT_GT(changes, afterCalendar);
}

TEST_F(AppModelStartupTest, StartsWithNoSessionBusNoSoundServerAndNoCalendarFolder)
{
    // The real layers, each pointed at nothing.
    qputenv("PULSE_SERVER", QByteArray("unix:") + dir.filePath(QStringLiteral("no-such-socket")).toUtf8());
    // The address names a socket that does not exist, so the connection fails at once and the
    // desktop's session bus is not touched.
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")), QStringLiteral("nowhere"));
    ASSERT_FALSE(nowhere.isConnected());
    auto env = environment();
    auto notifier = std::make_unique<DBusNotifications>(nowhere, clock);
    auto pulse = std::make_unique<PulseAudioServer>();
    env.notifications = notifier.get();
    env.audio = pulse.get();
    env.calendarSources.reset();
    {
        // The environment holds plain pointers to the notifier and the sound server, so the model
        // must end before they do. The inner block also ends it before the variable is unset.
        AppModel model(std::move(env));
        EXPECT_FALSE(model.detector().activeMeeting().has_value());
        // The answer is a definite false, not an empty optional: a missing bus counts as "not
        // allowed", not as "not known yet".
        EXPECT_EQ(model.notificationsAllowed(), std::optional<bool>(false));
        EXPECT_FALSE(model.calendar().isAuthorized());
    }
    // The variable belongs to the whole process; left set, later tests would look for their sound
    // server at the missing socket.
    qunsetenv("PULSE_SERVER");
}

} // namespace
} // namespace kavu::test
