#include "FakeBackend.h"
#include "support/SpecialFiles.h"

#include "backend/Telemetry.h"
#include "foundation/Clock.h"
#include "foundation/Settings.h"
#include "platform/CrashMarker.h"
#include "platform/HangWatchdog.h"
#include "platform/LinuxDiagnostics.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

TEST(DiagnosticsTest, CrashedChildLeavesAReportTheNextStartQueues)
{
    QTemporaryDir folder;
    const QString marker = folder.filePath(QStringLiteral("data/crash-marker.json"));
    QDir().mkpath(folder.filePath(QStringLiteral("data")));
    QProcess child;
    child.start(QStringLiteral(KAVU_CRASH_CHILD), {marker});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFile::exists(marker));

    test::FakeBackend backend;
    QNetworkAccessManager network;
    Settings settings(folder.filePath(QStringLiteral("settings.json")));
    LinuxDiagnostics diagnostics(marker);
    Telemetry::Options options;
    options.config = Account::Config{backend.url(), QStringLiteral("pk")};
    options.dataFolder = folder.filePath(QStringLiteral("data"));
    options.settings = &settings;
    options.network = &network;
    options.diagnostics = &diagnostics;
    options.environment = QProcessEnvironment();
    Telemetry telemetry(options);
    bool recorded = false;
    QObject::connect(&telemetry, &Telemetry::diagnosticsRecorded, [&] { recorded = true; });
    telemetry.start();
    QDeadlineTimer deadline(30000);
    while (!recorded && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    ASSERT_EQ(telemetry.queue().errors.size(), 1u);
    const auto& report = telemetry.queue().errors[0].value;
    EXPECT_EQ(report.stage, QStringLiteral("crash"));
    EXPECT_EQ(report.message, QStringLiteral(" signal %1").arg(SIGSEGV));
    EXPECT_TRUE(report.detail->contains(QStringLiteral("\"signal\":%1").arg(SIGSEGV)));
    EXPECT_FALSE(QFile::exists(marker)); // reported once only
}

// Something else under the marker's name is no crash, holds no start and is
// cleared, so the next crash can leave its marker; a crash still leaves one.
TEST(DiagnosticsTest, AMarkerThatIsNoFileIsNoCrashAndIsCleared)
{
    for (const test::SpecialFile kind : {test::SpecialFile::deviceLink, test::SpecialFile::fifo}) {
        SCOPED_TRACE(test::nameOf(kind));
        QTemporaryDir folder;
        const QString marker = folder.filePath(QStringLiteral("crash-marker.json"));
        ASSERT_TRUE(test::makeSpecialFile(kind, marker));
        test::FifoWatch watch(marker);
        EXPECT_FALSE(CrashMarker::takePending(marker).has_value());
        EXPECT_FALSE(watch.stop()) << "the start waited at the marker";
        EXPECT_FALSE(QFileInfo::exists(marker) || QFileInfo(marker).isSymLink());
    }

    QTemporaryDir folder;
    const QString marker = folder.filePath(QStringLiteral("crash-marker.json"));
    QFile large(marker);
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_EQ(large.write(QByteArray(100 * 1024, ' ')), 100 * 1024);
    large.close();
    const std::optional<CrashDiagnostic> crash = CrashMarker::takePending(marker);
    ASSERT_TRUE(crash.has_value());
    EXPECT_EQ(crash->json, QByteArray("{}"));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(DiagnosticsTest, WatchdogReportsLateTicksOnly)
{
    HangWatchdog watchdog(2000);
    std::vector<double> hangs;
    QObject::connect(&watchdog, &HangWatchdog::hangDetected, [&](double seconds) { hangs.push_back(seconds); });
    for (const qint64 now : {0, 250, 500, 2749, 5000, 5250})
        watchdog.tick(now);
    ASSERT_EQ(hangs.size(), 1u);
    EXPECT_DOUBLE_EQ(hangs[0], 2.001);
}

} // namespace
