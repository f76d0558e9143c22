// Opens the brief page and the series and project pages (their view models,
// as the QML drives them) over a generated data folder whose meetings all
// belong to one weekly series and one project, then marks a to-do and saves
// a meeting with each page open. For every step it reports the longest
// turn of the main thread (wall and main-thread CPU: what a window would
// feel) and the time until the page shows the change. The brief built once
// on the main thread, as the pages did on every property read, is printed
// for comparison.
//
//   series_pages_bench [meetings=1000] [segments=1000] [runs=3]
#include "model/AppModel.h"
#include "records/ActionItem.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "records/TaskStore.h"
#include "support/Measures.h"
#include "support/QuietModel.h"
#include "ui/panels/MeetingBriefViewModel.h"
#include "ui/panels/SeriesPageViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace kavu;

namespace {

struct Turns {
    double longestWallMs = 0;
    double longestCpuMs = 0;
    double wholeMs = 0;
};

// Runs `start` as one turn, then the event loop until `done`, timing every
// turn between two passes of a zero timer.
Turns turns(const std::function<void()>& start, const std::function<bool()>& done)
{
    Turns out;
    QElapsedTimer since;
    double tickCpu = 0;
    const auto turnEnds = [&] {
        out.longestWallMs = std::max(out.longestWallMs, since.nsecsElapsed() / 1e6);
        const double cpu = bench::threadSeconds();
        out.longestCpuMs = std::max(out.longestCpuMs, (cpu - tickCpu) * 1e3);
        tickCpu = cpu;
        since.restart();
    };
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, turnEnds);
    QElapsedTimer whole;
    whole.start();
    since.start();
    tickCpu = bench::threadSeconds();
    start();
    turnEnds();
    ticks.start(0);
    while (!done() && whole.elapsed() < 600'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ticks.stop();
    out.wholeMs = whole.nsecsElapsed() / 1e6;
    return out;
}

void report(const char* page, const char* step, const Turns& t)
{
    std::printf("%-8s %-16s longest turn %7.1f ms wall, %7.1f ms main-thread CPU (goal <= 100 ms); shown after %8.1f ms\n",
                page, step, t.longestWallMs, t.longestCpuMs, t.wholeMs);
}

// The best (shortest longest turn) of `runs`.
Turns best(int runs, const std::function<Turns()>& run)
{
    Turns out = run();
    for (int i = 1; i < runs; ++i) {
        const Turns next = run();
        if (next.longestCpuMs < out.longestCpuMs)
            out = next;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::optional<bench::Arguments> args = bench::arguments(argc, argv, "runs", 3);
    if (!args)
        return 2;
    bench::QuietLibrary folder;
    if (!folder.root.isValid())
        return 1;
    // A weekly meeting held for years: every meeting in the series and the project.
    std::mt19937 rng(42);
    const QDateTime last = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < args->meetings; ++i) {
        Meeting m = bench::generate(i, args->segments, rng);
        m.startedAt = last.addDays(-7 * qint64(args->meetings - 1 - i));
        m.endedAt = m.startedAt.addSecs(3600);
        m.id = m.startedAt.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        m.customTitle = QStringLiteral("Semanal de ventas");
        if (bench::writeMeeting(folder.data, m) < 0)
            return 1;
    }
    folder.quiet.emplace(folder.data, folder.root.filePath(QStringLiteral("settings.json")), QStringLiteral("Persona 2"));
    AppModel& model = folder.model();
    const std::optional<QString> project = model.projects().registerName(QStringLiteral("Ventas"));
    if (!project)
        return 1;
    const QString seriesKey = QStringLiteral("semanal de ventas");
    std::printf("data folder: %d meetings of %d segments, one weekly series and one project\n", args->meetings,
                args->segments);

    QElapsedTimer timer;
    timer.start();
    const std::optional<MeetingBrief> once = model.brief(seriesKey, QDateTime::currentDateTimeUtc());
    std::printf("the brief built once on the main thread: %8.1f ms (%zu open, %zu meetings)\n", timer.nsecsElapsed() / 1e6,
                once ? once->open.size() : size_t(0), once ? once->earlier.size() : size_t(0));
    if (!once || once->open.empty())
        return 1;

    // Each step changes something else, so that every run has work to do.
    int marked = 0;
    const auto markOne = [&] {
        const std::optional<MeetingBrief> brief = model.brief(seriesKey, QDateTime::currentDateTimeUtc());
        return brief ? brief->open.at(size_t(marked++) % brief->open.size()).key : QString();
    };
    int saved = 0;
    const auto saveOne = [&] {
        std::optional<Meeting> meeting = model.store().meeting(model.store().meetings().back().id);
        meeting->notes = QStringLiteral("Nota %1").arg(++saved);
        model.store().save(*meeting);
    };

    // The brief page.
    {
        std::unique_ptr<MeetingBriefViewModel> page;
        report("brief", "open", best(args->count, [&] {
                   page.reset();
                   return turns(
                       [&] {
                           page = std::make_unique<MeetingBriefViewModel>();
                           page->setProperty("canOpenSeries", true);
                           page->setModel(&model);
                           page->setSeriesKey(seriesKey);
                       },
                       [&] { return !page->deriving(); });
               }));
        if (!page->hasBrief())
            return 1;
        report("brief", "to-do marked", best(args->count, [&] {
                   const QString id = page->sections().value(0).toMap().value(QStringLiteral("rows")).toList().value(0).toMap().value(QStringLiteral("id")).toString();
                   return turns([&] { page->markDone(id); }, [&] { return !page->deriving(); });
               }));
        report("brief", "meeting saved", best(args->count, [&] {
                   return turns(saveOne, [&] { return !page->deriving(); });
               }));
    }

    // The series and the project page.
    for (const QString& selection : {QStringLiteral("series:") + seriesKey, QStringLiteral("project:") + *project}) {
        const QByteArray name = selection.section(u':', 0, 0).toUtf8();
        std::unique_ptr<SeriesPageViewModel> page;
        report(name.constData(), "open", best(args->count, [&] {
                   page.reset();
                   return turns(
                       [&] {
                           page = std::make_unique<SeriesPageViewModel>();
                           page->setModel(&model);
                           page->setSelection(selection);
                           page->setActions(true, true);
                       },
                       [&] { return !page->deriving(); });
               }));
        if (page->openCount() == 0)
            return 1;
        report(name.constData(), "to-do marked", best(args->count, [&] {
                   const QString key = markOne();
                   return turns([&] { model.tasks().set(ActionStatus::done, key); }, [&] { return !page->deriving(); });
               }));
        report(name.constData(), "meeting saved", best(args->count, [&] {
                   return turns(saveOne, [&] { return !page->deriving(); });
               }));
    }
    return 0;
}
