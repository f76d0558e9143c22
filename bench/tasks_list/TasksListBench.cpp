// Times one recompute of the to-do list (its items, week lists, tallies and
// grouped rows, as after every published change), from the request to the
// derivation taken, since it is made on a worker, over a generated data
// folder, for the general list with "Todas" and with "Mías" and for the list
// of one project. The meetings run up to now, so every week has some.
//
//   tasks_list_bench [meetings=1000] [segments=1000] [runs=5]
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "records/TaskGrouping.h"
#include "records/TaskStore.h"
#include "support/Measures.h"
#include "support/QuietModel.h"
#include "ui/tasks/TasksViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>

using namespace kavu;

namespace {

// Runs the event loop until the list took its newest derivation, which is
// made on a worker.
void waitForDerivation(TasksViewModel& list)
{
    if (!list.deriving())
        return;
    QEventLoop loop;
    QObject::connect(&list, &TasksViewModel::derived, &loop, [&] {
        if (!list.deriving())
            loop.quit();
    });
    loop.exec();
}

// The best of `runs` recomputes, to the derivation taken, in milliseconds.
double best(TasksViewModel& list, int runs)
{
    double fastest = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        list.recompute();
        waitForDerivation(list);
        const double ms = timer.nsecsElapsed() / 1e6;
        fastest = run == 0 ? ms : std::min(fastest, ms);
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<bench::Arguments> args = bench::arguments(argc, argv, "runs", 5);
    if (!args)
        return 2;
    const int meetings = args->meetings;
    const int segments = args->segments;
    const int runs = args->count;
    const auto folder = bench::QuietLibrary::make(meetings, segments, QStringLiteral("Persona 2"));
    if (!folder)
        return 1;
    AppModel& model = folder->model();
    std::printf("data folder: %zu meetings of %d segments (page cache warm)\n", model.store().meetings().size(), segments);

    TasksViewModel list;
    list.setModel(&model);
    list.start(QStringLiteral("tasks"), {});
    list.setOnlyMine(false);
    const double all = best(list, runs);
    const size_t items = list.items().size();
    const size_t rows = list.rows().size();
    const size_t weeks = list.weeks().review.size();
    list.setOnlyMine(true);
    const double mine = best(list, runs);
    const size_t mineItems = list.items().size();

    TasksViewModel project;
    project.setModel(&model);
    project.start(QStringLiteral("projectTasks"), QStringLiteral("ventas"));
    const double byProject = best(project, runs);

    // The largest grouping of a recompute, alone: the earlier weeks' open to-dos.
    list.setOnlyMine(false);
    const std::vector<ActionItem> earlier = list.weeks().earlierOpen;
    double grouping = 0;
    size_t groups = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        groups = TaskGrouping::groups(earlier, model.tasks().notSame(), model.tasks().sameAs()).size();
        const double ms = timer.nsecsElapsed() / 1e6;
        grouping = run == 0 ? ms : std::min(grouping, ms);
    }

    std::printf("best of %d recomputes (items, week lists, tallies, groups and rows)\n", runs);
    std::printf("  %-34s %8.1f ms (%zu to-dos, %zu rows, %zu review weeks)\n", "general list, \"Todas\"", all, items, rows, weeks);
    std::printf("  %-34s %8.1f ms (%zu to-dos)\n", "general list, \"Mías\"", mine, mineItems);
    std::printf("  %-34s %8.1f ms (%zu to-dos)\n", "one project's list", byProject, project.items().size());
    std::printf("  %-34s %8.1f ms (%zu to-dos in %zu groups)\n", "grouping alone, earlier weeks", grouping, earlier.size(),
                groups);
    return 0;
}
