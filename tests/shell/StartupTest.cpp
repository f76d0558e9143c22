// Start-up checks: which copy stays, the lock file, the former settings and
// the first-run decision.
#include "shell/RunningInstance.h"
#include "shell/StartupChecks.h"

#include "foundation/Settings.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace kavu;
using Entry = RunningInstance::Entry;

TEST(RunningInstance, StartedBeforeRule)
{
    struct Case { Entry a; Entry b; bool before; };
    const Case cases[] = {
        {{10, 100}, {20, 200}, true},          // earlier start
        {{20, 100}, {10, 200}, true},          // earlier start wins over a lower id
        {{10, 200}, {20, 100}, false},
        {{10, 100}, {20, 100}, true},          // equal starts: lower id stays
        {{20, 100}, {10, 100}, false},
        {{30, std::nullopt}, {10, 5}, true},   // unknown start counts as oldest
        {{30, 5}, {10, std::nullopt}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunningInstance::startedBefore(c.a, c.b), c.before)
            << c.a.pid << " vs " << c.b.pid;
}

class RunningInstanceCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        older.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(older.waitForStarted());
        olderEntry = {older.processId(), RunningInstance::startTimeOf(older.processId())};
        ASSERT_TRUE(olderEntry.startTime);
    }
    void TearDown() override
    {
        older.kill();
        older.waitForFinished();
    }
    void writeLock(const QList<Entry>& entries)
    {
        QFile file(RunningInstance::lockPath(runtime.path(), appId));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const Entry& e : entries)
            file.write(QByteArray::number(e.pid) + ' ' + QByteArray::number(e.startTime.value_or(0)) + '\n');
    }

    QTemporaryDir runtime;
    const QString appId = QStringLiteral("local.kavu.Kavu");
    QProcess older;
    Entry olderEntry;
};

TEST_F(RunningInstanceCheck, NewerCopyHandsItsMessagesOverAndYields)
{
    SingleInstance server(RunningInstance::socketPath(runtime.path(), appId));
    ASSERT_TRUE(server.listen());
    QStringList received;
    QObject::connect(&server, &SingleInstance::messageReceived, [&](const QString& m) { received << m; });
    writeLock({olderEntry});

    // The hand-over blocks on the socket, so the listening side runs in
    // this thread's loop only once check() returns: send from a helper.
    std::optional<RunningInstance::Outcome> outcome;
    std::thread newer([&] {
        outcome = RunningInstance::check(runtime.path(), appId,
                                         {QStringLiteral("activate"), QStringLiteral("kavu://auth?code=1")},
                                         Entry{olderEntry.pid + 100000, *olderEntry.startTime + 50});
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
    newer.join();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, RunningInstance::Outcome::yield);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 30000));
    EXPECT_EQ(received, (QStringList{QStringLiteral("activate"), QStringLiteral("kavu://auth?code=1")}));
}

TEST_F(RunningInstanceCheck, EqualStartsKeepTheLowerProcessId)
{
    writeLock({olderEntry});
    const quint64 start = *olderEntry.startTime;
    // A higher id with the same start leaves (no socket: it gives up sending).
    EXPECT_EQ(RunningInstance::check(runtime.path(), appId, {}, Entry{olderEntry.pid + 1, start}),
              RunningInstance::Outcome::yield);
    // A lower id with the same start stays.
    writeLock({olderEntry});
    EXPECT_EQ(RunningInstance::check(runtime.path(), appId, {}, Entry{olderEntry.pid - 1, start}),
              RunningInstance::Outcome::stay);
}

TEST_F(RunningInstanceCheck, DeadAndReusedEntriesAreIgnored)
{
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
    // A dead copy, and the live process recorded with another start time
    // (its id reused), both count for nothing.
    writeLock({{deadPid, 1}, {olderEntry.pid, *olderEntry.startTime - 1}});
    EXPECT_EQ(RunningInstance::check(runtime.path(), appId, {}, Entry{olderEntry.pid + 100000, *olderEntry.startTime + 10}),
              RunningInstance::Outcome::stay);
    QFile lock(RunningInstance::lockPath(runtime.path(), appId));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    const QByteArray kept = lock.readAll();
    EXPECT_FALSE(kept.contains(QByteArray::number(deadPid) + ' '));
    EXPECT_EQ(kept.count('\n'), 1);
}

TEST_F(RunningInstanceCheck, NoApplicationIdSkipsTheCheck)
{
    writeLock({olderEntry});
    EXPECT_EQ(RunningInstance::check(runtime.path(), QString(), {QStringLiteral("activate")}, Entry{olderEntry.pid + 1, *olderEntry.startTime + 1}),
              RunningInstance::Outcome::noCheck);
}

TEST(RunningInstance, StartTimeOfThisProcessAndOfNone)
{
    EXPECT_TRUE(RunningInstance::startTimeOf(QCoreApplication::applicationPid()));
    EXPECT_FALSE(RunningInstance::startTimeOf(0x7ffffff0));
}

namespace {

QString writeFormer(const QTemporaryDir& dir, const QByteArray& json)
{
    const QString path = dir.filePath(QStringLiteral("former.json"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    return path;
}

} // namespace

TEST(StartupChecks, MigrationCopiesOnlyAbsentKeysOnce)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.json")));
    settings.setBool(QStringLiteral("autoRecord"), false);
    settings.setBool(QStringLiteral("didConfigureLoginItem"), true);
    const QString former = writeFormer(dir, R"({"autoRecord": true, "appLanguage": "en", "summaryTemplate": 3})");
    const QByteArray formerBytes = [&] { QFile f(former); EXPECT_TRUE(f.open(QIODevice::ReadOnly)); return f.readAll(); }();

    StartupChecks::migrateSettings(settings, former);
    EXPECT_EQ(settings.string(QStringLiteral("appLanguage")), QStringLiteral("en"));
    EXPECT_EQ(settings.number(QStringLiteral("summaryTemplate")), 3);
    EXPECT_EQ(settings.boolValue(QStringLiteral("autoRecord")), false);
    EXPECT_FALSE(settings.contains(QStringLiteral("didConfigureLoginItem")));
    EXPECT_EQ(settings.boolValue(QStringLiteral("migratedFromLocalVelkor")), true);

    // The next launch reads nothing of the former file.
    settings.remove(QStringLiteral("appLanguage"));
    StartupChecks::migrateSettings(settings, former);
    EXPECT_FALSE(settings.contains(QStringLiteral("appLanguage")));
    QFile f(former);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), formerBytes);
}

TEST(StartupChecks, NoFormerSettingsWritesNothing)
{
    QTemporaryDir dir;
    for (const QByteArray& json : {QByteArray(), QByteArray("{}"), QByteArray("not json")}) {
        Settings settings(dir.filePath(QStringLiteral("settings.json")));
        settings.setBool(QStringLiteral("didConfigureLoginItem"), true);
        const QString former = json.isNull() ? dir.filePath(QStringLiteral("absent.json")) : writeFormer(dir, json);
        StartupChecks::migrateSettings(settings, former);
        EXPECT_FALSE(settings.contains(QStringLiteral("migratedFromLocalVelkor"))) << json.constData();
        EXPECT_EQ(settings.boolValue(QStringLiteral("didConfigureLoginItem")), true);
    }
}

TEST(StartupChecks, FirstRunDecision)
{
    QTemporaryDir dir;
    const QString meetings = dir.filePath(QStringLiteral("meetings"));
    Settings settings(dir.filePath(QStringLiteral("settings.json")));

    // No folder at all: onboarding.
    EXPECT_TRUE(StartupChecks::needsOnboarding(settings, meetings));
    // Only hidden entries: onboarding.
    QDir().mkpath(meetings + QStringLiteral("/.trash"));
    ASSERT_TRUE(QFile(meetings + QStringLiteral("/.DS_Store")).open(QIODevice::WriteOnly));
    EXPECT_TRUE(StartupChecks::needsOnboarding(settings, meetings));
    EXPECT_FALSE(settings.contains(QStringLiteral("hasCompletedOnboarding")));
    // One meeting folder: no onboarding, and the flag is set.
    QDir().mkpath(meetings + QStringLiteral("/2026-12-01-abc"));
    EXPECT_FALSE(StartupChecks::needsOnboarding(settings, meetings));
    EXPECT_EQ(settings.boolValue(QStringLiteral("hasCompletedOnboarding")), true);
    // With the flag set the folder is not read: an unreadable folder is fine.
    QDir(meetings).removeRecursively();
    ASSERT_TRUE(QFile(meetings).open(QIODevice::WriteOnly));
    QFile::setPermissions(meetings, {});
    EXPECT_FALSE(StartupChecks::needsOnboarding(settings, meetings));

    // A data folder of this build stored the recording switch at its first
    // start: its meetings do not stand for a finished onboarding.
    QTemporaryDir fresh;
    const QString newMeetings = fresh.filePath(QStringLiteral("meetings"));
    QDir().mkpath(newMeetings + QStringLiteral("/2026-12-01-abc"));
    Settings newSettings(fresh.filePath(QStringLiteral("settings.json")));
    newSettings.setBool(QStringLiteral("autoRecord"), true);
    EXPECT_TRUE(StartupChecks::needsOnboarding(newSettings, newMeetings));
    EXPECT_FALSE(newSettings.contains(QStringLiteral("hasCompletedOnboarding")));
}

TEST(StartupChecks, SoftwareDrawingOnlyWithoutAGraphicsDeviceOrAChoiceOfTheUser)
{
    const QByteArray kept = qgetenv("QT_QUICK_BACKEND");
    qunsetenv("QT_QUICK_BACKEND");
    qunsetenv("QSG_RHI_BACKEND");
    qunsetenv("QMLSCENE_DEVICE");
    QTemporaryDir dir;
    const QString dri = dir.filePath(QStringLiteral("dri"));
    // No folder, or one without devices: software.
    EXPECT_TRUE(StartupChecks::drawsInSoftware(dri));
    QDir().mkpath(dri + QStringLiteral("/by-path"));
    EXPECT_TRUE(StartupChecks::drawsInSoftware(dri));
    // A render node, or only a card: the default renderer.
    for (const char* device : {"renderD128", "card0"}) {
        QFile node(dri + u'/' + QLatin1StringView(device));
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
        node.close();
        EXPECT_FALSE(StartupChecks::drawsInSoftware(dri)) << device;
        node.remove();
    }
    // A backend the user names wins, even without a device.
    qputenv("QT_QUICK_BACKEND", "opengl");
    EXPECT_FALSE(StartupChecks::drawsInSoftware(dri));
    if (kept.isNull())
        qunsetenv("QT_QUICK_BACKEND");
    else
        qputenv("QT_QUICK_BACKEND", kept);
}
