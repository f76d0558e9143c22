// Times the search over a generated data folder: building the documents on
// the main thread, one library ranking of a two-word query, and one question
// naming a date; prints the size of the material handed to the model. The
// same ranking is then timed over the term index: its first build (done in
// the background by the application), bringing it up to date after one
// meeting changed, and one query, checked equal to the scorer's.
//
//   meeting_search_bench [meetings=1000] [segments=1000] [runs=3]
#include "insights/MeetingSearch.h"
#include "insights/MeetingSearchIndex.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"
#include "support/GeneratedMeetings.h"
#include "support/RecordingTelemetry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavu;

namespace {

template <class F>
double best(int runs, F&& work)
{
    double fastest = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (run == 0 || seconds < fastest)
            fastest = seconds;
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int meetings = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int segments = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    if (meetings <= 0 || segments <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: %s [meetings] [segments] [runs]\n", argv[0]);
        return 2;
    }

    QTemporaryDir root;
    if (!root.isValid() || bench::writeMeetings(root.path(), meetings, segments) < 0) {
        std::fprintf(stderr, "could not write the data folder\n");
        return 1;
    }
    const MeetingStore store(root.path());
    Settings settings(root.filePath(QStringLiteral("settings.json")));
    test::RecordingTelemetry telemetry;
    const TaskStore tasks(telemetry, root.path(), settings);
    if (int(store.meetings().size()) != meetings) {
        std::fprintf(stderr, "loaded %zu of %d meetings\n", store.meetings().size(), meetings);
        return 1;
    }
    std::printf("data folder: %d meetings, %d segments each; best of %d runs\n", meetings, segments, runs);

    std::vector<MeetingSearch::Document> documents;
    const double build = best(runs, [&] { documents = MeetingSearch::documents(store.meetings(), tasks); });
    std::printf("documents (main thread):      %.3f s\n", build);

    // The generated meetings span 2023 onwards, seven hours apart.
    const QDateTime now = store.meetings().front().startedAt.addDays(1);
    QStringList ranked;
    const double rank = best(runs, [&] { ranked = MeetingSearch::rank(QStringLiteral("presupuesto cliente"), documents, now); });
    std::printf("rank, two words:              %.3f s (%lld results)\n", rank, qlonglong(ranked.size()));

    MeetingSearchIndex index;
    const double indexBuild = best(1, [&] { index.assign(documents); });
    std::printf("index, first build:           %.3f s (%lld documents)\n", indexBuild, qlonglong(index.size()));
    std::vector<MeetingSearch::Document> edited = documents;
    edited[edited.size() / 2].minutes += QStringLiteral("\nUn presupuesto más.");
    const double indexUpdate = best(1, [&] { index.assign(edited); });
    std::printf("index, one meeting changed:   %.3f s (%lld analysed again)\n", indexUpdate,
                qlonglong(index.analysedLastTime()));
    index.assign(documents);
    QStringList fromIndex;
    const double indexRank = best(runs, [&] { fromIndex = index.rank(QStringLiteral("presupuesto cliente"), now); });
    std::printf("index rank, two words:        %.4f s (%lld results, %s the scorer's)\n", indexRank,
                qlonglong(fromIndex.size()), fromIndex == ranked ? "equal to" : "DIFFERENT FROM");

    MeetingSearch::Result result;
    const double search = best(runs, [&] {
        result = MeetingSearch::search(QStringLiteral("¿Qué decidimos sobre el contrato el mes pasado?"), std::nullopt,
                                       documents, now);
    });
    std::printf("search, naming a date:        %.3f s (%lld meetings in the material)\n", search,
                qlonglong(result.meetingIDs.size()));
    std::printf("material:                     %lld characters\n", qlonglong(result.material.size()));
    return 0;
}
