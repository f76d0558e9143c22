// Opens the real to-do list page ("Pendientes") in an off-screen window over
// a generated data folder and reports the main thread's processor time and
// the wall time to the first frame that shows the rows, the same for ticking
// the first row (to the frame that shows it ticked, and to the frame after
// the page was derived again), resident memory, and the processor time the
// process uses while the page sits idle; then the page closed and opened
// again, with every meeting's to-dos kept from the first opening. With
// KAVU_BENCH_TURNS=1 it prints instead the longest turn of the main thread
// in each opening, to the first frame with the list's lines made.
//
//   tasks_page_bench [meetings=1000] [segments=1000] [idle-seconds=10]
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "records/TaskItems.h"
#include "records/TaskStore.h"
#include "shell/Theme.h"
#include "support/Measures.h"
#include "support/QuickFrames.h"
#include "support/QuietModel.h"
#include "support/Turns.h"
#include "ui/panels/PanelViewTypes.h"
#include "ui/tasks/TasksQml.h"
#include "ui/tasks/TasksViewModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <cstdio>

using namespace kavu;
using bench::nextFrame;

namespace {

// Runs the event loop until the page took the newest derivation; false
// after ten minutes without it.
bool derived(TasksViewModel& page)
{
    QEventLoop loop;
    QObject::connect(&page, &TasksViewModel::derived, &loop, [&] {
        if (!page.deriving())
            loop.quit();
    });
    QTimer::singleShot(600'000, &loop, [&loop] { loop.exit(1); });
    return !page.deriving() || loop.exec() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const std::optional<bench::Arguments> args = bench::arguments(argc, argv, "idle-seconds", 10);
    if (!args)
        return 2;
    const int meetings = args->meetings;
    const int segments = args->segments;
    const int idleSeconds = args->count;
    const auto folder = bench::QuietLibrary::make(meetings, segments, QStringLiteral("Persona 2"));
    if (!folder)
        return 1;
    AppModel& model = folder->model();

    QQmlEngine engine;
    registerShellQml(engine);
    registerPanelViewTypes();
    registerTasksQml();
    QQuickWindow window;
    window.resize(1000, 800);
    window.show();
    if (!nextFrame(window)) {
        std::fprintf(stderr, "the window drew no frame\n");
        return 1;
    }
    // As a window made by QML does: a list makes the lines it keeps ready
    // beyond sight, and asynchronous loaders their items, while it idles.
    engine.setIncubationController(window.incubationController());
    const double rssBefore = bench::residentMB();
    std::printf("data folder: %zu meetings of %d segments (page cache warm)\n", model.store().meetings().size(), segments);

    QQuickItem* page = nullptr;
    bool drawn = false;
    // Where an opening's time goes: making the page, waiting for its
    // derivation (the main thread's share is the snapshot and the taking),
    // and the frame that draws the rows.
    struct Steps {
        bench::Span make{};
        bench::Span derive{};
        bench::Span draw{};
    } steps;
    // With KAVU_BENCH_TURNS=1 the openings are watched turn by turn instead:
    // the longest turn of the main thread from making the page to the first
    // frame with the rows (the watchdog's own passes would swell the sums).
    const bool watched = qEnvironmentVariableIntValue("KAVU_BENCH_TURNS") == 1;
    bench::Turns watch{};
    const auto openPage = [&] {
        steps = {};
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/kavu/tasks/TasksView.qml")));
        TasksViewModel* view = nullptr;
        const auto make = [&] {
            steps.make = bench::measure([&] {
                QObject* object = component.createWithInitialProperties(
                    {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(&model)}});
                page = qobject_cast<QQuickItem*>(object);
                if (!page)
                    return;
                page->setParentItem(window.contentItem());
                page->setSize(window.size());
                view = qobject_cast<TasksViewModel*>(page->property("viewModel").value<QObject*>());
            });
        };
        if (watched) {
            watch = bench::turns(make, bench::drawnWhen(window, [&] {
                return !page || (view && !view->deriving() && bench::listFilled(bench::named(page, QStringLiteral("tasksList"))));
            }));
            drawn = page && view && watch.done;
        } else {
            make();
            if (page) {
                // The rows arrive from a worker: to the first frame that has them.
                bool ok = false;
                steps.derive = bench::measure([&] { ok = view && derived(*view); });
                steps.draw = bench::measure([&] { ok = ok && nextFrame(window); });
                drawn = ok;
            }
        }
        if (!page)
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    };
    const auto printSteps = [&](const char* what, const Steps& s) {
        std::printf("    %-28s make %5.0f / %5.0f, derive %5.0f / %5.0f, draw %5.0f / %5.0f ms (CPU / wall)\n", what,
                    s.make.cpu * 1e3, s.make.wall * 1e3, s.derive.cpu * 1e3, s.derive.wall * 1e3, s.draw.cpu * 1e3,
                    s.draw.wall * 1e3);
    };
    // The first opening derives every meeting's to-dos; in the application
    // the library's open count has usually done it before.
    const bench::Span open = bench::measure(openPage);
    if (!page || !drawn)
        return 1;
    const Steps openSteps = steps;
    const bench::Turns openWatch = watch;
    auto* list = qobject_cast<TasksViewModel*>(page->property("viewModel").value<QObject*>());
    if (!list)
        return 1;
    const double rssOpen = bench::residentMB();
    const std::vector<ActionItem> items = list->items();
    size_t open_ = 0;
    for (const ActionItem& item : items)
        open_ += model.tasks().status(item) == ActionStatus::open;

    // One marking as the row's box does it: shown on the row at once, then
    // the store's change derived again and drawn.
    const qint64 derivedBefore = model.taskItems().derivedCount();
    bench::Span markShown{};
    const bench::Span mark = bench::measure([&] {
        markShown = bench::measure([&] {
            list->toggle(0);
            nextFrame(window);
        });
        derived(*list);
        nextFrame(window);
    });

    const qint64 derivedByMark = model.taskItems().derivedCount() - derivedBefore;
    const int recomputes = list->recomputeCount();
    const double idleShare = bench::idleShare(idleSeconds);
    const int idleRecomputes = list->recomputeCount() - recomputes;
    const double rssIdle = bench::residentMB();
    const size_t rows = list->rows().size();

    // Closed and opened again: each meeting's to-dos are kept.
    delete page;
    page = nullptr;
    nextFrame(window);
    const bench::Span reopen = bench::measure(openPage);
    if (!page || !drawn)
        return 1;
    const Steps reopenSteps = steps;
    if (watched) {
        std::printf("page: %zu to-dos listed, %zu rows; turn by turn\n", items.size(), rows);
        bench::report("to-do list", "opened, first", openWatch);
        bench::report("to-do list", "opened again", watch);
        delete page;
        return 0;
    }

    std::printf("page: %zu to-dos listed, %zu open, %zu rows\n", items.size(), open_, rows);
    std::printf("  %-32s %8.0f ms main-thread CPU, %8.0f ms wall\n", "open to the first frame", open.cpu * 1e3,
                open.wall * 1e3);
    printSteps("of which", openSteps);
    std::printf("  %-32s %8.0f ms main-thread CPU, %8.0f ms wall\n",
                "open again, to-dos kept", reopen.cpu * 1e3, reopen.wall * 1e3);
    printSteps("of which", reopenSteps);
    std::printf("  %-32s %8.0f ms main-thread CPU, %8.0f ms wall (goal <= 100 ms main-thread)\n",
                "mark one done, shown ticked", markShown.cpu * 1e3, markShown.wall * 1e3);
    std::printf("  %-32s %8.0f ms main-thread CPU, %8.0f ms wall (%lld meetings' to-dos derived again)\n",
                "mark one done, derived, drawn", mark.cpu * 1e3, mark.wall * 1e3, static_cast<long long>(derivedByMark));
    std::printf("  %-32s %8.0f MB before, %.0f MB after, %.0f MB after marking and idling\n", "resident memory",
                rssBefore, rssOpen, rssIdle);
    std::printf("  %-32s %8.1f %% of a core over %d s (%d recomputes)\n", "idle", idleShare * 100, idleSeconds,
                idleRecomputes);
    delete page;
    return 0;
}
