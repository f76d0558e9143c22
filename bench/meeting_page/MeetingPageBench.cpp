// Opens one meeting's page in the real library window, drawn off screen over
// a generated data folder whose meetings form one long weekly series and one
// project, and reports the main thread's processor time and the wall time
// from the selection to the first frame that shows the page: from the to-do
// list to a meeting (the first meeting page a click makes, its QML compiled
// ahead and one page made ahead while the window idled, as the application
// does, and again later), from one
// meeting to another, and from the page's minutes to its transcript; then
// resident memory.
//
// Then every page of the window and the actions a user takes there, turn by
// turn (the longest turn of the main thread from the step to the first frame
// that shows its result): the meeting page opened, its transcript and
// summary tabs, a rename, and processing saving the meeting; processing
// saving a meeting under the to-do list; the chat over all meetings opened
// and an answer arriving; the project, series and brief pages opened, and an
// answer arriving in the project's chat.
//
//   meeting_page_bench [meetings=1000] [segments=1000] [runs=3]
//
// With KAVU_BENCH_SHOTS naming a folder, the first run's page is grabbed
// there, minutes and transcript.
//
// With KAVU_BENCH_LAND=meeting the window lands on the newest meeting, as the
// application's does when nothing asked for another page, and the bench
// reports only the to-do list opened from there by a click: the first time
// in the process, then the best of the later runs.
#include "model/AppModel.h"
#include "records/ChatMessage.h"
#include "records/MeetingStore.h"
#include "records/SeriesChatStore.h"
#include "records/TaskStore.h"
#include "shell/LibraryWindow.h"
#include "shell/Theme.h"
#include "support/Measures.h"
#include "support/QuickFrames.h"
#include "support/QuietModel.h"
#include "support/Turns.h"
#include "ui/library/AskAllViewModel.h"
#include "ui/library/LibraryQml.h"
#include "ui/library/LibraryViewModel.h"
#include "ui/panels/PanelViewTypes.h"
#include "ui/settings/SettingsQml.h"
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
#include <tuple>

using namespace kavu;

using bench::framesUntil;
using bench::named;
using bench::nextFrame;

namespace {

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

// The to-do list is on screen with its derivation taken and its lines made.
bool showsTasks(QQuickItem* library)
{
    QQuickItem* page = detailView(library);
    auto* tasks = page ? qobject_cast<TasksViewModel*>(page->property("viewModel").value<QObject*>()) : nullptr;
    return tasks && !tasks->deriving() && bench::listFilled(bench::named(page, QStringLiteral("tasksList")));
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

// One opening's line: main-thread CPU and wall to the first frame, and the selection's share.
void line(const char* what, const Opening& o)
{
    std::printf("  %-36s %6.0f ms main-thread CPU, %6.0f ms wall (of which the selection %4.0f / %4.0f)\n", what,
                o.total.cpu * 1e3, o.total.wall * 1e3, o.select.cpu * 1e3, o.select.wall * 1e3);
}

struct Run {
    Opening fromTasks;
    Opening toOther;
    Opening transcript;
    double rss = 0;
};

// The routed view is the one named `name`, its derivation taken.
bool showsDerived(QQuickItem* library, const QString& name)
{
    QQuickItem* view = detailView(library);
    QObject* model = view && view->objectName() == name ? view->property("viewModel").value<QObject*>() : nullptr;
    return model && !model->property("deriving").toBool();
}

// Minutes as processing writes them, with one new to-do that names `mark`.
QString minutes(const QString& mark)
{
    return QStringLiteral("## Resumen\n- Se revisó el presupuesto del trimestre.\n- El cliente pide la entrega el viernes.\n"
                          "\n## Tareas\n- [ ] %1 — Persona 2\n- [ ] Enviar la propuesta revisada — Irene\n")
        .arg(mark);
}

// A chat answer of the usual length: a heading and a dozen points.
ChatMessage answer(const std::optional<std::vector<QString>>& sources)
{
    ChatMessage message;
    message.role = ChatMessage::Role::assistant;
    message.date = QDateTime::currentDateTimeUtc();
    message.sources = sources;
    message.text = QStringLiteral("## Presupuesto\n");
    for (int i = 0; i < 12; ++i)
        message.text += QStringLiteral("- **Semana %1**: se acordó revisar el presupuesto del lanzamiento y enviar la "
                                       "propuesta al cliente antes del viernes.\n").arg(i + 1);
    return message;
}


// The window landed on the newest meeting: waits for its page, then opens
// the to-do list by a click `runs` times, going back to a meeting between.
int toTasksFromMeeting(QQuickWindow& window, QQuickItem* library, LibraryViewModel& libraryModel,
                       const std::vector<Meeting>& stored, int runs)
{
    const QString newest = stored.front().id;
    if (!framesUntil(window, [&] { return showsMinutes(library, newest); })) {
        std::fprintf(stderr, "the window did not land on the newest meeting\n");
        return 1;
    }
    bench::settle();
    const double rssBefore = bench::residentMB();
    // With KAVU_BENCH_TURNS=1 each opening is watched turn by turn instead
    // (the watchdog's own passes would swell the sums).
    const bool watched = qEnvironmentVariableIntValue("KAVU_BENCH_TURNS") == 1;
    std::vector<Opening> openings;
    std::vector<bench::Turns> watches;
    for (int r = 0; r < runs; ++r) {
        if (r > 0) {
            libraryModel.setSelectionValue(newest);
            if (!framesUntil(window, [&] { return showsMinutes(library, newest); })) {
                std::fprintf(stderr, "the window did not show the meeting again\n");
                return 1;
            }
            bench::settle();
        }
        const auto click = [&] { libraryModel.setSelectionValue(QStringLiteral("pendientes")); };
        const auto shown = [&] { return showsTasks(library); };
        const bool ok = watched ? watches.emplace_back(bench::turns(click, bench::drawnWhen(window, shown))).done
                                : openings.emplace_back(open(window, click, shown)).ok;
        if (!ok) {
            std::fprintf(stderr, "run %d: the to-do list was not shown\n", r + 1);
            return 1;
        }
    }
    if (watched) {
        std::printf("data folder: %zu meetings, one weekly series and one project, landed on the newest meeting; "
                    "turn by turn\n", stored.size());
        bench::report("to-do list", "opened, first", watches.front());
        if (runs > 1)
            bench::report("to-do list", "opened, later (best)",
                          *std::min_element(watches.begin() + 1, watches.end(), [](const auto& a, const auto& b) {
                              return a.longestCpuMs < b.longestCpuMs;
                          }));
        return 0;
    }
    std::printf("data folder: %zu meetings, one weekly series and one project (page cache warm), window 1200x800, "
                "landed on the newest meeting\n", stored.size());
    // The sums; the goal is on the longest turn (KAVU_BENCH_TURNS=1).
    std::printf("first time (main-thread CPU summed to the first frame with the lines)\n");
    line("meeting -> to-do list", openings.front());
    if (runs > 1) {
        const auto best = std::min_element(openings.begin() + 1, openings.end(), [](const Opening& a, const Opening& b) {
            return a.total.cpu < b.total.cpu;
        });
        std::printf("best of the %d later runs\n", runs - 1);
        line("meeting -> to-do list", *best);
    }
    std::printf("  %-36s %6.0f MB before, %.0f MB after\n", "resident memory", rssBefore, bench::residentMB());
    return 0;
}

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
    const auto folder = bench::QuietLibrary::makeSeries(meetings, segments, QStringLiteral("Persona 2"));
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
    registerSettingsQml();
    // As the application does at start: the views the library loads by
    // address are compiled ahead, so an opening makes them but does not
    // compile them.
    std::vector<std::unique_ptr<QQmlComponent>> compiled;
    for (const QString& url : libraryPartsCompiledAhead()) {
        compiled.push_back(std::make_unique<QQmlComponent>(&engine, QUrl(url)));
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
    // As a window made by QML does: asynchronous loaders make their items
    // while the window idles.
    engine.setIncubationController(window.incubationController());
    // The window starts on the to-do list, so that the first meeting page
    // of the process is made by a click; while the window idles, it makes
    // one meeting page ahead and drops it, as the application does.
    const bool landOnMeeting = qEnvironmentVariable("KAVU_BENCH_LAND") == QStringLiteral("meeting");
    if (!landOnMeeting)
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
    // Every turn after the window's view was made: the to-do list drawn and
    // the page made ahead, in slices, then dropped.
    if (landOnMeeting && libraryModel)
        return toTasksFromMeeting(window, library, *libraryModel, stored, runs);
    QQuickItem* aheadLoader = named(library, QStringLiteral("meetingPageAhead"));
    // The page is begun a while after the window appeared; then made and dropped.
    bool aheadBegun = false;
    QMetaObject::Connection watchAhead;
    if (libraryModel)
        watchAhead = QObject::connect(libraryModel, &LibraryViewModel::meetingPageAheadChanged, libraryModel,
                                      [&] { aheadBegun = aheadBegun || !libraryModel->meetingPageAhead().isEmpty(); });
    const bench::Turns ahead = bench::turns([] {}, [&] {
        return !libraryModel || !aheadLoader
            || (showsTasks(library) && aheadBegun && libraryModel->meetingPageAhead().isEmpty()
                && !aheadLoader->property("item").value<QObject*>());
    });
    QObject::disconnect(watchAhead);
    if (!libraryModel || !aheadLoader || !ahead.done || !framesUntil(window, [&] { return showsTasks(library); })) {
        std::fprintf(stderr, "the window did not show the to-do list, or made no meeting page ahead\n");
        return 1;
    }
    const double rssBefore = bench::residentMB();
    std::printf("data folder: %zu meetings of %d segments, one weekly series and one project (page cache warm), window 1200x800\n",
                stored.size(), segments);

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

    std::printf("the to-do list opened, then a meeting page made ahead and dropped while the window idled:\n  ");
    bench::report("library", "page made ahead", ahead);
    std::printf("first run (the first meeting page a click makes)\n");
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

    // Every page of the window and the actions on it, turn by turn: the
    // longest turn of the main thread from the step to the first frame that
    // shows its result, the best of the runs.
    std::printf("turn by turn, best of %d runs\n", runs);
    const auto row = [&](const char* page, const char* step, const std::function<void()>& before,
                         const std::function<void()>& change, const std::function<bool()>& shown) {
        bench::report(page, step, bench::best(runs, [&] {
                          before();
                          bench::settle();
                          return bench::turns(change, bench::drawnWhen(window, shown));
                      }));
        bench::shot(window, QStringLiteral("%1 %2").arg(QLatin1StringView(page), QLatin1StringView(step)));
    };
    const auto select = [&](const QString& value, const std::function<bool()>& shown) {
        libraryModel->setSelectionValue(value);
        framesUntil(window, shown);
    };
    const auto toTasks = [&] { select(QStringLiteral("pendientes"), [&] { return showsTasks(library); }); };
    const auto meetingPage = [&] { return detailView(library)->property("page").value<QObject*>(); };
    const QString newest = stored.front().id;
    const auto toMeeting = [&] {
        select(newest, [&] {
            QQuickItem* page = detailView(library);
            return page && page->property("meetingID").toString() == newest;
        });
    };
    const auto toTab = [&](const QString& tab, const std::function<bool()>& shown) {
        meetingPage()->setProperty("tab", tab);
        framesUntil(window, shown);
    };
    const auto minutesShown = [&] { return showsMinutes(library, newest); };
    const auto transcriptShown = [&] { return showsTranscript(library); };

    row("meeting", "opened from the list", toTasks, [&] { libraryModel->setSelectionValue(newest); }, minutesShown);
    row("meeting", "transcript tab", [&] { toMeeting(); toTab(QStringLiteral("Resumen"), minutesShown); },
        [&] { meetingPage()->setProperty("tab", QStringLiteral("Transcripción")); }, transcriptShown);
    row("meeting", "summary tab", [&] { toMeeting(); toTab(QStringLiteral("Transcripción"), transcriptShown); },
        [&] { meetingPage()->setProperty("tab", QStringLiteral("Resumen")); }, minutesShown);

    // Renamed through the title field; each run gives another title.
    int renames = 0;
    QString title;
    row("meeting", "renamed", toMeeting,
        [&] {
            title = QStringLiteral("Revisión de ventas %1").arg(++renames);
            QObject* page = meetingPage();
            QMetaObject::invokeMethod(page, "beginEditingTitle");
            page->setProperty("titleDraft", title);
            QMetaObject::invokeMethod(page, "commitTitle");
        },
        [&] { return meetingPage()->property("shownTitle").toString() == title; });

    // Processing ends: the meeting, summarising until then, is saved with
    // its new minutes and their to-dos carried over, as the summary step does.
    int processed = 0;
    QString mark;
    const auto summarising = [&] {
        std::optional<Meeting> meeting = model.store().meeting(newest);
        meeting->status = MeetingStatus::summarizing;
        model.store().save(*meeting);
    };
    const auto processingSaves = [&] {
        mark = QStringLiteral("Preparar la demo %1").arg(++processed);
        std::optional<Meeting> meeting = model.store().meeting(newest);
        const std::optional<QString> before = meeting->summary;
        meeting->summary = minutes(mark);
        meeting->status = MeetingStatus::done;
        model.store().save(*meeting);
        model.tasks().carryOver(newest, before, meeting->summary, false);
    };
    row("meeting", "saved by processing", [&] { toMeeting(); summarising(); }, processingSaves,
        [&] { return meetingPage()->property("summary").toString().contains(mark); });
    // The to-do list shows the new to-do once it derived the store's change.
    bool listed = false;
    std::unique_ptr<QObject> listening;
    row("to-do list", "saved by processing",
        [&] {
            toTasks();
            summarising();
            auto* tasks = qobject_cast<TasksViewModel*>(detailView(library)->property("viewModel").value<QObject*>());
            listening = std::make_unique<QObject>();
            QObject::connect(tasks, &TasksViewModel::derived, listening.get(), [&, tasks] {
                if (!tasks->deriving())
                    listed = std::ranges::any_of(tasks->items(), [&](const ActionItem& item) { return item.text.contains(mark); });
            });
        },
        [&] {
            listed = false;
            processingSaves();
        },
        [&] { return listed; });
    listening.reset();

    // The chat over all meetings and the project's chat: the answer arrives
    // as the model stores it, after the question it answers.
    const auto asked = [&](const QString& key) {
        ChatMessage question;
        question.text = QStringLiteral("¿Qué se decidió sobre el presupuesto?");
        question.date = QDateTime::currentDateTimeUtc();
        model.seriesChats().append(question, key);
        model.seriesChats().setPending(model.seriesChats().pending() + QSet<QString>{key});
    };
    const auto answered = [&](const QString& key, const std::optional<std::vector<QString>>& sources) {
        model.seriesChats().append(answer(sources), key);
        QSet<QString> pending = model.seriesChats().pending();
        pending.remove(key);
        model.seriesChats().setPending(pending);
    };
    const auto messageCount = [&] { return int(model.seriesChats().messages(QStringLiteral("all-meetings:")).size()); };
    const auto askAllShown = [&](int messages) {
        QQuickItem* view = detailView(library);
        auto* chat = view && view->objectName() == QStringLiteral("askAllView")
                         ? qobject_cast<AskAllViewModel*>(view->property("viewModel").value<QObject*>())
                         : nullptr;
        return chat && chat->messages().size() >= messages;
    };
    row("ask-all", "opened", toTasks, [&] { libraryModel->setSelectionValue(QStringLiteral("preguntar")); },
        [&] { return askAllShown(0); });
    int expected = 0;
    const std::vector<QString> sources{stored[0].id, stored[1].id, stored[2].id};
    row("ask-all", "answer arrived",
        [&] {
            select(QStringLiteral("preguntar"), [&] { return askAllShown(0); });
            asked(QStringLiteral("all-meetings:"));
            expected = messageCount() + 1;
        },
        [&] { answered(QStringLiteral("all-meetings:"), sources); }, [&] { return askAllShown(expected); });

    for (const auto& [name, value, view] :
         {std::tuple{"project", QStringLiteral("project:") + folder->project, QStringLiteral("seriesView")},
          std::tuple{"series", QStringLiteral("series:") + bench::kSeriesKey, QStringLiteral("seriesView")},
          std::tuple{"brief", QStringLiteral("brief:") + bench::kSeriesKey, QStringLiteral("briefView")}}) {
        row(name, "opened", toTasks, [&] { libraryModel->setSelectionValue(value); },
            [&] { return showsDerived(library, view); });
    }
    const QString projectChat = QStringLiteral("project:") + folder->project;
    const auto projectMessages = [&] {
        QQuickItem* view = detailView(library);
        QObject* chat = view ? view->property("chat").value<QObject*>() : nullptr;
        return chat ? chat->property("messageCount").toInt() : -1;
    };
    row("project", "answer arrived",
        [&] {
            select(projectChat, [&] { return showsDerived(library, QStringLiteral("seriesView")); });
            asked(projectChat);
            expected = int(model.seriesChats().messages(projectChat).size()) + 1;
        },
        [&] { answered(projectChat, std::nullopt); }, [&] { return projectMessages() >= expected; });
    delete library;
    return 0;
}
