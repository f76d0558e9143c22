// Opens one meeting's page in the real library window, drawn off screen over
// a generated data folder, and reports the main thread's processor time and
// the wall time from the selection to the first frame that shows the page:
// from the to-do list to a meeting (the first meeting page the process
// makes, its QML compiled ahead as the application does, and again later),
// from one meeting to another, and from the page's minutes to its
// transcript; then resident memory.
//
//   meeting_page_bench [meetings=1000] [segments=1000] [runs=3]
//
// With KAVU_BENCH_SHOTS naming a folder, the first run's page is grabbed
// there, minutes and transcript.
#include "model/AppModel.h"
#include "records/MeetingStore.h"
#include "shell/LibraryWindow.h"
#include "shell/Theme.h"
#include "support/Measures.h"
#include "support/QuietModel.h"
#include "ui/library/LibraryQml.h"
#include "ui/library/LibraryViewModel.h"
#include "ui/panels/PanelViewTypes.h"
#include "ui/tasks/TasksQml.h"
#include "ui/tasks/TasksViewModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace kavu;

namespace {

// Runs the event loop until the window shows a new frame; false after ten
// minutes without one.
bool nextFrame(QQuickWindow& window)
{
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(600'000, &loop, [&loop] { loop.exit(1); });
    window.update();
    return loop.exec() == 0;
}

// Frames until `shown` holds after one of them; false when it does not
// within ten minutes.
bool framesUntil(QQuickWindow& window, const std::function<bool()>& shown)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 600'000) {
        if (!nextFrame(window))
            return false;
        if (shown())
            return true;
    }
    return false;
}

QQuickItem* named(QQuickItem* under, const QString& name)
{
    if (!under)
        return nullptr;
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = named(child, name))
            return found;
    }
    return nullptr;
}

// The detail column's view, whatever the selection routed to.
QQuickItem* detailView(QQuickItem* library)
{
    QQuickItem* loader = named(library, QStringLiteral("detailView"));
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

// The meeting page of `id` is on screen with its minutes drawn.
bool showsMinutes(QQuickItem* library, const QString& id)
{
    QQuickItem* page = detailView(library);
    if (!page || page->property("meetingID").toString() != id)
        return false;
    QQuickItem* minutes = named(page, QStringLiteral("summaryTab"));
    QQuickItem* summary = minutes ? minutes->property("item").value<QQuickItem*>() : nullptr;
    return summary && named(summary, QStringLiteral("lineText")) != nullptr;
}

// The page's transcript rows are on screen.
bool showsTranscript(QQuickItem* library)
{
    QQuickItem* page = detailView(library);
    QQuickItem* list = named(page, QStringLiteral("pageList"));
    return list && list->property("count").toInt() > 0 && named(list, QStringLiteral("line-0")) != nullptr;
}

// The to-do list is on screen with its derivation taken.
bool showsTasks(QQuickItem* library)
{
    QQuickItem* page = detailView(library);
    auto* tasks = page ? qobject_cast<TasksViewModel*>(page->property("viewModel").value<QObject*>()) : nullptr;
    return tasks && !tasks->deriving();
}

struct Opening {
    bench::Span select{}; // the selection and the view it builds, before any frame
    bench::Span total{};  // to the first frame that shows it
    bool ok = false;
};

// `change` then frames until `shown`: the step that makes the view, and the
// whole to the first frame that shows it.
Opening open(QQuickWindow& window, const std::function<void()>& change, const std::function<bool()>& shown)
{
    Opening out;
    out.total = bench::measure([&] {
        out.select = bench::measure(change);
        out.ok = shown() ? nextFrame(window) : framesUntil(window, shown);
    });
    return out;
}

struct Run {
    Opening fromTasks;
    Opening toOther;
    Opening transcript;
    double rss = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    const std::optional<bench::Arguments> args = bench::arguments(argc, argv, "runs", 3);
    if (!args)
        return 2;
    const int meetings = args->meetings;
    const int segments = args->segments;
    const int runs = args->count;
    const auto folder = bench::QuietLibrary::make(meetings, segments, QStringLiteral("Persona 2"));
    if (!folder)
        return 1;
    AppModel& model = folder->model();
    const auto& stored = model.store().meetings();
    if (stored.size() < 2 * size_t(runs)) {
        std::fprintf(stderr, "needs at least %d meetings for %d runs\n", 2 * runs, runs);
        return 2;
    }

    QQmlEngine engine;
    registerShellQml(engine);
    registerLibraryQml();
    registerPanelViewTypes();
    registerTasksQml();
    // As the application does at start: the views the library loads by
    // address are compiled ahead, so an opening makes them but does not
    // compile them.
    std::vector<std::unique_ptr<QQmlComponent>> compiled;
    for (const char* url : {"qrc:/kavu/library/MeetingDetailView.qml", "qrc:/kavu/panels/SummaryTab.qml",
                            "qrc:/kavu/tasks/NotificationsBanner.qml"}) {
        compiled.push_back(std::make_unique<QQmlComponent>(&engine, QUrl(QString::fromLatin1(url))));
        if (!compiled.back()->isReady()) {
            std::fprintf(stderr, "%s\n", qPrintable(compiled.back()->errorString()));
            return 1;
        }
    }
    QQuickWindow window;
    window.resize(1200, 800);
    window.show();
    if (!nextFrame(window)) {
        std::fprintf(stderr, "the window drew no frame\n");
        return 1;
    }
    // The window starts on the to-do list, so that the first meeting page
    // of the process is made by a click.
    LibraryWindow::pendingShow = LibraryWindow::ShowRequest{std::nullopt, std::nullopt, true};
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/kavu/library/LibraryView.qml")));
    auto* library = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("appModel"), QVariant::fromValue<QObject*>(&model)}}));
    if (!library) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    library->setParentItem(window.contentItem());
    library->setSize(window.size());
    auto* libraryModel = library->property("viewModel").value<LibraryViewModel*>();
    if (!libraryModel || !framesUntil(window, [&] { return showsTasks(library); })) {
        std::fprintf(stderr, "the window did not show the to-do list\n");
        return 1;
    }
    const double rssBefore = bench::residentMB();
    std::printf("data folder: %zu meetings of %d segments (page cache warm), window 1200x800\n", stored.size(),
                segments);

    // Each run: the to-do list, then a meeting, another, and its transcript.
    // The newest meetings, as the top of the list offers them.
    std::vector<Run> done;
    for (int r = 0; r < runs; ++r) {
        Run run;
        if (r > 0) {
            libraryModel->setSelectionValue(QStringLiteral("pendientes"));
            if (!framesUntil(window, [&] { return showsTasks(library); })) {
                std::fprintf(stderr, "the window did not show the to-do list again\n");
                return 1;
            }
        }
        const QString first = stored[2 * r].id;
        const QString second = stored[2 * r + 1].id;
        run.fromTasks = open(window, [&] { libraryModel->setSelectionValue(first); },
                             [&] { return showsMinutes(library, first); });
        run.toOther = open(window, [&] { libraryModel->setSelectionValue(second); },
                           [&] { return showsMinutes(library, second); });
        run.transcript = open(
            window,
            [&] {
                QObject* page = detailView(library)->property("page").value<QObject*>();
                page->setProperty("tab", QStringLiteral("Transcripción"));
            },
            [&] { return showsTranscript(library); });
        run.rss = bench::residentMB();
        // KAVU_BENCH_SHOTS=<folder>: the first run's page and transcript, to look at.
        if (r == 0 && !qEnvironmentVariableIsEmpty("KAVU_BENCH_SHOTS")) {
            const QString shots = qEnvironmentVariable("KAVU_BENCH_SHOTS");
            window.grabWindow().save(shots + QStringLiteral("/meeting-page-transcript.png"));
            detailView(library)->property("page").value<QObject*>()->setProperty("tab", QStringLiteral("Resumen"));
            framesUntil(window, [&] { return showsMinutes(library, second); });
            window.grabWindow().save(shots + QStringLiteral("/meeting-page-minutes.png"));
        }
        if (!run.fromTasks.ok || !run.toOther.ok || !run.transcript.ok) {
            std::fprintf(stderr, "run %d: the page was not shown\n", r + 1);
            return 1;
        }
        done.push_back(run);
    }

    const auto line = [](const char* what, const Opening& o) {
        std::printf("  %-36s %6.0f ms main-thread CPU, %6.0f ms wall (of which the selection %4.0f / %4.0f)\n", what,
                    o.total.cpu * 1e3, o.total.wall * 1e3, o.select.cpu * 1e3, o.select.wall * 1e3);
    };
    std::printf("first run (the first meeting page the process makes)\n");
    line("to-do list -> meeting", done[0].fromTasks);
    line("meeting -> another meeting", done[0].toOther);
    line("minutes -> transcript tab", done[0].transcript);
    if (runs > 1) {
        // The lowest main-thread time of the later runs, each with its wall.
        const auto best = [&](Opening Run::*which) {
            Opening out = done[1].*which;
            for (size_t i = 2; i < done.size(); ++i)
                if ((done[i].*which).total.cpu < out.total.cpu)
                    out = done[i].*which;
            return out;
        };
        std::printf("best of the %d later runs (goal <= 100 ms main-thread CPU to the first frame)\n", runs - 1);
        line("to-do list -> meeting", best(&Run::fromTasks));
        line("meeting -> another meeting", best(&Run::toOther));
        line("minutes -> transcript tab", best(&Run::transcript));
    }
    std::printf("  %-36s %6.0f MB before, %.0f MB after the first run, %.0f MB after the last\n", "resident memory",
                rssBefore, done.front().rss, done.back().rss);
    delete library;
    return 0;
}
