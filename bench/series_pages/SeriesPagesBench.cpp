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
#include "support/Turns.h"
#include "ui/panels/MeetingBriefViewModel.h"
#include "ui/panels/SeriesPageViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>
#include <functional>
#include <memory>

using namespace kavu;
using bench::best;
using bench::report;
using bench::turns;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::optional<bench::Arguments> args = bench::arguments(argc, argv, "runs", 3);
    if (!args)
        return 2;
    const auto folder = bench::QuietLibrary::makeSeries(args->meetings, args->segments, QStringLiteral("Persona 2"));
    if (!folder)
        return 1;
    AppModel& model = folder->model();
    const QString& project = folder->project;
    const QString& seriesKey = bench::kSeriesKey;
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
    for (const QString& selection : {QStringLiteral("series:") + seriesKey, QStringLiteral("project:") + project}) {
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
