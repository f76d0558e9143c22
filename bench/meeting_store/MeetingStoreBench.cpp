// Times the meeting store's start-up over a generated data folder: every
// meeting file is read, decoded and repaired before the store is usable.
//
//   meeting_store_bench [meetings=1000] [segments=1000] [runs=3]
#include "records/MeetingStore.h"
#include "support/GeneratedMeetings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <random>

using namespace kavu;
using kavu::bench::generate;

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
    if (!root.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::mt19937 rng(42);
    qint64 bytes = 0;
    for (int i = 0; i < meetings; ++i) {
        const Meeting m = generate(i, segments, rng);
        const auto encoded = m.encode();
        const QString folder = root.filePath(QStringLiteral("meetings/") + m.id);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/meeting.json"));
        if (!encoded || !file.open(QIODevice::WriteOnly) || file.write(*encoded) != encoded->size()) {
            std::fprintf(stderr, "could not write meeting %d\n", i);
            return 1;
        }
        bytes += encoded->size();
    }
    std::printf("data folder: %d meetings, %d segments each, %.1f MB of meeting files (page cache warm)\n", meetings,
                segments, bytes / 1e6);

    double best = 0;
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const MeetingStore store(root.path());
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (int(store.meetings().size()) != meetings || store.saveError()) {
            std::fprintf(stderr, "loaded %zu of %d meetings\n", store.meetings().size(), meetings);
            return 1;
        }
        std::printf("run %d: %.3f s total, %.0f meetings/s\n", run, seconds, meetings / seconds);
        if (run == 1 || seconds < best)
            best = seconds;
    }
    std::printf("best: %.3f s total, %.0f meetings/s\n", best, meetings / best);
    return 0;
}
