// Starts Kavu from its application folder on a real X server (Xvfb, no
// window manager) over a generated data folder, and follows its resident
// memory (VmRSS, sampled every 100 ms, and VmHWM) from the launch through
// the first minute, with a walk over the main screens in it: the to-do
// list, the chat over all meetings, the projects, a meeting and its
// transcript, the settings. Two starts: the very first, which makes the
// search index and keeps it, and a later one, which reads it back (the
// usual start); the goal is for the later one.
//
//   startup_x11_bench APP_FOLDER [meetings=1000] [segments=1000] [seconds=60]
//
// APP_FOLDER is made from a Release build by scripts/app-folder.py. The
// home is temporary: data, settings, caches, runtime folder; no session bus
// or sound server answers, telemetry is off.
#include "support/GeneratedMeetings.h"
#include "support/Measures.h"
#include "support/QuietHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace kavu;

namespace {

const QString kFirstFrame = QStringLiteral("library window first frame");

// A field of /proc/PID/status given in kB, in MB; 0 once the process is gone.
double statusMB(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// The mappings holding the most resident memory, largest first: "[heap]",
// "[anon]" for anonymous ones added up, or the file's name.
QStringList largestMappings(qint64 pid, int count)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, double> byName;
    QString name;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            name = fields.size() >= 6 ? QFileInfo(QString::fromUtf8(fields[5])).fileName() : QStringLiteral("[anon]");
            if (name.isEmpty())
                name = QString::fromUtf8(fields[5]);
        } else if (fields.size() >= 2 && fields[0] == "Rss:") {
            byName[name] += fields[1].toDouble() / 1024.0;
        }
    }
    std::vector<std::pair<double, QString>> sorted;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        sorted.emplace_back(it.value(), it.key());
    std::ranges::sort(sorted, std::greater<>());
    QStringList out;
    for (int i = 0; i < count && i < int(sorted.size()); ++i)
        out << QStringLiteral("%1 %2 MB").arg(sorted[size_t(i)].second).arg(sorted[size_t(i)].first, 0, 'f', 1);
    return out;
}

// One step of the walk: at `at` seconds after the first frame, a click or
// keys in the library window (980x640, at the top left without a window
// manager), or a window closed.
struct Step {
    double at;
    const char* what;
    QStringList xWindows; // the helper's arguments after the process id
};

QStringList click(int x, int y)
{
    return {QStringLiteral("click"), QStringLiteral("Kavu"), QString::number(x), QString::number(y)};
}

// Where the sidebar's rows and the meeting page's tabs stand in the window.
const std::vector<Step> kWalk = {
    {10, "the to-do list", click(60, 113)},
    {14, "the chat over all meetings", click(60, 141)},
    {18, "a project", click(60, 203)},
    {22, "a meeting", click(130, 290)},
    {26, "its transcript", click(850, 219)},
    {30, "another meeting", click(130, 365)},
    {34, "the settings", {QStringLiteral("key"), QStringLiteral("Kavu"), QStringLiteral("ctrl+comma")}},
    {38, "the settings closed", {QStringLiteral("close"), QStringLiteral("Ajustes")}},
};

struct Run {
    double frameS = 0;        // wall time from the launch to the first frame
    double atFrameMB = 0;     // VmRSS then
    double peakMB = 0;        // the highest VmRSS sampled over the run
    double peakAtS = 0;       // when, after the first frame
    double peakAnonMB = 0;    // of the peak: anonymous memory (heap, stacks)
    double peakFileMB = 0;    // mapped files (libraries, fonts, the index)
    double peakShmemMB = 0;   // shared memory (window surfaces)
    double beforeWalkMB = 0;  // the highest before the walk
    double hwmMB = 0;         // VmHWM at the end
    double endMB = 0;         // VmRSS at the end
    bool indexKept = false;
    QStringList walked;
    QStringList largest; // at the end
    QStringList largestAtPeak;
};

// One launch, followed for `seconds` after the first frame; nothing on failure.
std::optional<Run> launch(const QString& app, const QString& home, const QString& display, int seconds, bool walk)
{
    QProcessEnvironment env = test::quietHomeEnvironment(home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    QProcess kavu;
    kavu.setProcessEnvironment(env);
    kavu.setProcessChannelMode(QProcess::SeparateChannels);
    kavu.setReadChannel(QProcess::StandardError);
    QElapsedTimer wall;
    wall.start();
    kavu.start(app, {});
    if (!kavu.waitForStarted(30000)) {
        std::fprintf(stderr, "kavu did not start: %s\n", qPrintable(kavu.errorString()));
        return std::nullopt;
    }
    const qint64 pid = kavu.processId();
    const QString kept = home + QStringLiteral("/data/Kavu/search-index.bin");
    Run run;
    QByteArray log;
    double framed = -1; // seconds since the launch
    size_t next = 0;
    while (kavu.state() == QProcess::Running) {
        const double now = wall.nsecsElapsed() / 1e9;
        if (framed < 0 ? now > 120 : now > framed + seconds)
            break;
        kavu.waitForReadyRead(100);
        log += kavu.readAllStandardError();
        const double rss = statusMB(pid, "VmRSS");
        if (framed < 0 && log.contains(kFirstFrame.toUtf8())) {
            framed = wall.nsecsElapsed() / 1e9;
            run.frameS = framed;
            run.atFrameMB = rss;
        }
        if (rss > run.peakMB) {
            run.peakMB = rss;
            run.peakAnonMB = statusMB(pid, "RssAnon");
            run.peakFileMB = statusMB(pid, "RssFile");
            run.peakShmemMB = statusMB(pid, "RssShmem");
            run.peakAtS = framed < 0 ? 0 : now - framed;
            run.largestAtPeak = largestMappings(pid, 12);
        }
        if (framed < 0)
            continue;
        if (next == 0 && walk)
            run.beforeWalkMB = run.peakMB;
        if (walk && next < kWalk.size() && now - framed >= kWalk[next].at) {
            const Step& step = kWalk[next++];
            QStringList arguments{step.xWindows.front(), QString::number(pid)};
            arguments += step.xWindows.mid(1);
            const int result = QProcess::execute(QStringLiteral(KAVU_X_WINDOWS_PATH), arguments);
            run.walked << QString::fromUtf8(step.what) + (result == 0 ? QString() : QStringLiteral(" (failed)"));
        }
    }
    run.hwmMB = statusMB(pid, "VmHWM");
    run.endMB = statusMB(pid, "VmRSS");
    run.largest = largestMappings(pid, 8);
    run.indexKept = QFileInfo::exists(kept);
    kavu.terminate();
    if (!kavu.waitForFinished(30000)) {
        kavu.kill();
        kavu.waitForFinished(30000);
    }
    if (framed < 0) {
        std::fprintf(stderr, "no first frame of the library window; the program said:\n%s\n", log.constData());
        return std::nullopt;
    }
    return run;
}

// A display number no X server holds here.
QString freeDisplay()
{
    for (int n = 90; n < 200; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return {};
}

void print(const char* name, const Run& run)
{
    std::printf("%s:\n", name);
    std::printf("  first frame of the library window %6.2f s after launch, %7.1f MB resident\n", run.frameS,
                run.atFrameMB);
    if (run.beforeWalkMB > 0)
        std::printf("  most before the walk                            %7.1f MB\n", run.beforeWalkMB);
    std::printf("  most resident (VmRSS, sampled)                  %7.1f MB, %.1f s after the frame\n", run.peakMB,
                run.peakAtS);
    std::printf("    of which anonymous %.1f MB, mapped files %.1f MB, shared memory %.1f MB\n", run.peakAnonMB,
                run.peakFileMB, run.peakShmemMB);
    std::printf("  VmHWM at the end                                %7.1f MB (resident at the end %.1f MB)\n", run.hwmMB,
                run.endMB);
    std::printf("  the largest at the end: %s\n", qPrintable(run.largest.join(QStringLiteral(", "))));
    std::printf("  the largest at the peak: %s\n", qPrintable(run.largestAtPeak.join(QStringLiteral(", "))));
    if (!run.walked.isEmpty())
        std::printf("  walked: %s\n", qPrintable(run.walked.join(QStringLiteral(", "))));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s APP_FOLDER [meetings=1000] [segments=1000] [seconds=60]\n", argv[0]);
        return 2;
    }
    const QString app = QDir(QString::fromLocal8Bit(argv[1])).absoluteFilePath(QStringLiteral("kavu"));
    if (!QFileInfo(app).isExecutable()) {
        std::fprintf(stderr, "%s is no application folder (make one with scripts/app-folder.py)\n", argv[1]);
        return 2;
    }
    const std::optional<bench::Arguments> args = bench::arguments(argc - 1, argv + 1, "seconds", 60);
    if (!args)
        return 2;
    QTemporaryDir home;
    if (!home.isValid() || !test::makeQuietHome(home.path()))
        return 1;
    const QString data = home.filePath(QStringLiteral("data/Kavu"));
    if (bench::writeMeetings(data, args->meetings, args->segments, QDateTime::currentDateTimeUtc().addSecs(-3600)) < 0)
        return 1;

    const QString display = freeDisplay();
    QProcess xvfb;
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QElapsedTimer waiting;
    waiting.start();
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    while (!QFileInfo::exists(socket) && waiting.elapsed() < 30000 && xvfb.state() != QProcess::NotRunning)
        xvfb.waitForFinished(100);
    if (!QFileInfo::exists(socket)) {
        std::fprintf(stderr, "Xvfb did not start on %s\n", qPrintable(display));
        return 1;
    }
    // The walk's helper finds the windows on this server.
    qputenv("DISPLAY", display.toLocal8Bit());
    std::printf("data folder: %d meetings of %d segments; X server %s (Xvfb, no window manager); %s\n", args->meetings,
                args->segments, qPrintable(display), qPrintable(app));

    // The very first start makes the index and keeps it a little later.
    const std::optional<Run> first = launch(app, home.path(), display, std::max(args->count, 20), false);
    const std::optional<Run> later = first ? launch(app, home.path(), display, args->count, true) : std::nullopt;
    xvfb.terminate();
    xvfb.waitForFinished(30000);
    if (!later)
        return 1;
    print("the very first start (the search index made afresh)", *first);
    if (!first->indexKept)
        std::printf("  (the search index was not kept: the later start makes it again too)\n");
    print(qPrintable(QStringLiteral("a later start, %1 s after its first frame with the walk over the main screens")
                         .arg(args->count)),
          *later);
    std::printf("goal: <= 300 MB resident through the first minute of a start and the walk\n");
    return 0;
}
