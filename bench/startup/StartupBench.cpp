// Starts the real kavu executable over a generated data folder, off screen
// (QT_QPA_PLATFORM=offscreen, where no tray host exists, so the library
// window opens at once), and times it to the first frame of the library
// window: wall time from the launch, the main thread's processor time and
// the peak resident memory, as the program's own start-up trace reports
// them. The last run's trace is printed step by step.
//
//   startup_bench [meetings=1000] [segments=1000] [runs=3]
//
// Everything stays in a temporary home: data, settings, caches, runtime
// folder; no session bus or sound server answers, telemetry is off.
#include "support/GeneratedMeetings.h"
#include "support/Measures.h"
#include "support/QuietHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavu;

namespace {

const QString kFirstFrame = QStringLiteral("library window first frame");
const QString kDeferredDone = QStringLiteral("deferred services started");

struct Run {
    double launchMs = 0;  // wall time from the launch, measured here
    double mainMs = 0;    // from main, as the program saw it
    double mainCpuMs = 0; // the main thread's processor time
    double processCpuMs = 0;
    double peakMB = 0;
    QStringList trace;
};

// One launch to the first frame, then a polite stop; nothing on failure.
std::optional<Run> launch(const QString& home)
{
    QProcess app;
    app.setProcessEnvironment(test::quietHomeEnvironment(home));
    app.setProcessChannelMode(QProcess::SeparateChannels);
    // The trace comes on standard error: waiting on standard output would
    // only wake at each time-out and round the launch time up to it.
    app.setReadChannel(QProcess::StandardError);
    Run run;
    QString pending;
    bool framed = false;
    QElapsedTimer wall;
    wall.start();
    app.start(QStringLiteral(KAVU_APP_PATH), {});
    if (!app.waitForStarted(30000)) {
        std::fprintf(stderr, "kavu did not start: %s\n", qPrintable(app.errorString()));
        return std::nullopt;
    }
    static const QRegularExpression numbers(
        QStringLiteral(R"(wall\s+([\d.]+) ms\s+main cpu\s+([\d.]+) ms\s+process cpu\s+([\d.]+) ms\s+peak\s+([\d.]+) MB)"));
    // After the frame, the trace goes on to the services started behind it.
    bool deferredDone = false;
    // A build that defers nothing prints no such line: 10 s after the frame
    // at most.
    while (!deferredDone && wall.elapsed() < (framed ? run.launchMs + 10000 : 60000)
           && app.state() == QProcess::Running) {
        app.waitForReadyRead(1000);
        pending += QString::fromUtf8(app.readAllStandardError());
        qsizetype end;
        while (!deferredDone && (end = pending.indexOf(u'\n')) >= 0) {
            const QString line = pending.left(end);
            pending.remove(0, end + 1);
            if (!line.startsWith(QStringLiteral("kavu-startup:")))
                continue;
            run.trace << line.mid(14);
            if (line.contains(kDeferredDone))
                deferredDone = true;
            if (framed)
                continue;
            if (!line.contains(kFirstFrame))
                continue;
            run.launchMs = wall.nsecsElapsed() / 1e6;
            const auto m = numbers.match(line);
            if (!m.hasMatch())
                break;
            run.mainMs = m.captured(1).toDouble();
            run.mainCpuMs = m.captured(2).toDouble();
            run.processCpuMs = m.captured(3).toDouble();
            run.peakMB = m.captured(4).toDouble();
            framed = true;
        }
    }
    app.terminate();
    if (!app.waitForFinished(30000)) {
        app.kill();
        app.waitForFinished(30000);
    }
    if (!framed) {
        std::fprintf(stderr, "no first frame of the library window; the program said:\n%s\n%s\n",
                     qPrintable(run.trace.join(u'\n')), app.readAllStandardError().constData());
        return std::nullopt;
    }
    return run;
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const std::optional<bench::Arguments> args = bench::arguments(argc, argv, "runs", 3);
    if (!args)
        return 2;
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    if (!test::makeQuietHome(home.path()))
        return 1;
    const QString data = home.filePath(QStringLiteral("data/Kavu"));
    if (bench::writeMeetings(data, args->meetings, args->segments, QDateTime::currentDateTimeUtc().addSecs(-3600)) < 0)
        return 1;
    std::printf("data folder: %d meetings of %d segments (page cache warm); off screen (QT_QPA_PLATFORM=offscreen)\n",
                args->meetings, args->segments);

    std::vector<double> afterLaunch, fromMain, mainCpu, processCpu, peak;
    QStringList lastTrace;
    // A first launch warms the page cache and Qt's own caches; not counted.
    for (int i = 0; i <= args->count; ++i) {
        const std::optional<Run> run = launch(home.path());
        if (!run)
            return 1;
        if (i == 0)
            continue;
        afterLaunch.push_back(run->launchMs);
        fromMain.push_back(run->mainMs);
        mainCpu.push_back(run->mainCpuMs);
        processCpu.push_back(run->processCpuMs);
        peak.push_back(run->peakMB);
        lastTrace = run->trace;
    }
    std::printf("last run, step by step (times since main):\n");
    for (const QString& line : std::as_const(lastTrace))
        std::printf("  %s\n", qPrintable(line));
    std::printf("library window's first frame, median of %d runs:\n", args->count);
    std::printf("  %8.1f ms after launch (%.1f ms after main)\n", median(afterLaunch), median(fromMain));
    std::printf("  %8.1f ms main-thread processor time, %.1f ms for the whole process\n", median(mainCpu), median(processCpu));
    std::printf("  %8.1f MB peak resident\n", median(peak));
    return 0;
}
