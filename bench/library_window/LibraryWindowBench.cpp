// Times the library window's work over a generated data folder: opening the
// window's view model (its first rows and route), one redraw of the sidebar
// (open to-dos, groups and the week list derived again, as on every redraw),
// and a search from the end of its pause to its results. The meetings run up
// to now, so the current week holds some of them.
//
// The first search after a start is timed apart from the best run: at the
// very first start the search index is made from every meeting, and the
// newest meetings found so far are shown first; later starts read the index
// the last run kept, and a search right after the start is answered from
// the newest meetings read so far, then whole. Both are timed from a model
// made just before the search, to the first results shown and to the whole.
//
//   library_window_bench [meetings=1000] [segments=1000] [runs=3]
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "support/GeneratedMeetings.h"
#include "support/Measures.h"
#include "support/QuietModel.h"
#include "support/Turns.h"
#include "ui/library/LibraryViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavu;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<bench::Arguments> args = bench::arguments(argc, argv, "runs", 3);
    if (!args)
        return 2;
    const int meetings = args->meetings;
    const int segments = args->segments;
    const int runs = args->count;
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const QString data = root.filePath(QStringLiteral("Kavu"));
    std::mt19937 rng(42);
    // Seven hours apart, ending now.
    const QDateTime last = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int i = 0; i < meetings; ++i) {
        Meeting m = bench::generate(i, segments, rng);
        m.startedAt = last.addSecs(-qint64(meetings - 1 - i) * 7 * 3600);
        m.endedAt = m.startedAt.addSecs(3600);
        m.id = m.startedAt.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        const auto encoded = m.encode();
        const QString folder = data + QStringLiteral("/meetings/") + m.id;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/meeting.json"));
        if (!encoded || !file.open(QIODevice::WriteOnly) || file.write(*encoded) != encoded->size())
            return 1;
    }
    // A start and its first search, timed from the end of the pause to the results.
    // The pause itself is not timed: the search starts when it ends. The
    // longest turn of the main thread, from the typing to the results, is
    // kept too: a search must not freeze the window while it waits.
    // Right after a start the results first shown may come from the newest
    // meetings only (the rest still being made searchable or read): that
    // time is kept apart, in `shown`.
    const auto timedSearch = [](LibraryViewModel& library, bench::Turns* turns = nullptr, double* shown = nullptr) {
        bool finished = false;
        QObject listening;
        QObject::connect(&library, &LibraryViewModel::searchFinished, &listening, [&] { finished = true; });
        QElapsedTimer searchTimer;
        QObject::connect(&library, &LibraryViewModel::searchStarted, &listening, [&] { searchTimer.start(); });
        QObject::connect(&library, &LibraryViewModel::searchResultsChanged, &listening, [&] {
            if (shown && *shown < 0 && library.searchActive())
                *shown = searchTimer.nsecsElapsed() / 1e6;
        });
        const bench::Turns typed = bench::turns([&] { library.setSearchText(QStringLiteral("presupuesto cliente")); },
                                                [&] { return finished; });
        if (turns)
            *turns = typed;
        return searchTimer.nsecsElapsed() / 1e6;
    };
    const auto firstSearch = [&](AppModel& model, bench::Turns* turns = nullptr, double* shown = nullptr) {
        LibraryViewModel library;
        library.setModel(&model);
        library.appear();
        return timedSearch(library, turns, shown);
    };
    const QString settingsPath = root.filePath(QStringLiteral("settings.json"));
    std::optional<bench::QuietModel> quiet;
    quiet.emplace(data, settingsPath, std::nullopt);
    double firstEverShown = -1;
    bench::Turns firstEverTurns;
    const double firstEver = firstSearch(*quiet->model, &firstEverTurns, &firstEverShown);
    // The index kept for the next start, as a run does it a while after a change.
    const QString kept = QDir(data).filePath(QStringLiteral("search-index.bin"));
    QFile::remove(kept);
    quiet->model->saveSearchIndex();
    QElapsedTimer keeping;
    keeping.start();
    while (!QFile::exists(kept) && keeping.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const double keptMs = keeping.nsecsElapsed() / 1e6;
    quiet.reset();
    quiet.emplace(data, settingsPath, std::nullopt);
    bench::Turns afterStart;
    double afterStartShown = -1;
    const double firstAfterStart = firstSearch(*quiet->model, &afterStart, &afterStartShown);
    AppModel& model = *quiet->model;
    std::printf("data folder: %zu meetings of %d segments (page cache warm)\n", model.store().meetings().size(), segments);
    std::printf("  %-40s %8.1f ms (every meeting searched: %.1f ms)\n", "first search at the very first start",
                firstEverShown, firstEver);
    std::printf("  %-40s %8.1f ms (every meeting searched: %.1f ms; %.1f MB, written in %.0f ms)\n",
                "first search after a start", afterStartShown, firstAfterStart, QFileInfo(kept).size() / 1e6, keptMs);
    bench::report("library", "search at the very first start", firstEverTurns);
    bench::report("library", "search after a start", afterStart);

    double open = 0, redraw = 0, search = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        LibraryViewModel library;
        library.setModel(&model);
        library.appear();
        const double opened = timer.nsecsElapsed() / 1e6;

        timer.restart();
        library.refresh();
        const double redrawn = timer.nsecsElapsed() / 1e6;

        const double searched = timedSearch(library);
        if (run == 0 || opened < open)
            open = opened;
        if (run == 0 || redrawn < redraw)
            redraw = redrawn;
        if (run == 0 || searched < search)
            search = searched;
    }
    // What a redraw derives again, part by part.
    LibraryViewModel parts;
    parts.setModel(&model);
    QElapsedTimer partTimer;
    partTimer.start();
    const int open_ = parts.openTaskCount();
    const double tasks = partTimer.nsecsElapsed() / 1e6;
    partTimer.restart();
    const auto projects = model.projects().groups(model.store().meetings());
    const auto series = MeetingSeries::all(model.store().meetings());
    const double groups = partTimer.nsecsElapsed() / 1e6;
    std::printf("best of %d runs\n", runs);
    std::printf("  %-40s %8.1f ms\n", "opening the library window", open);
    std::printf("  %-40s %8.1f ms\n", "one redraw of the sidebar", redraw);
    std::printf("  %-40s %8.1f ms (%d open)\n", "  of which the open to-do count", tasks, open_);
    std::printf("  %-40s %8.1f ms (%zu + %zu)\n", "  of which the project and series groups", groups, projects.size(),
                series.size());
    std::printf("  %-40s %8.1f ms\n", "search: from the pause to the results", search);
    return 0;
}
