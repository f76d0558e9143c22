// Times the meeting store's start-up over a generated data folder: every
// meeting file is read, decoded and repaired before the store is usable.
//
//   meeting_store_bench [meetings=1000] [segments=1000] [runs=3]
//
// Prints the load with one thread and with all, and the floor: reading and
// parsing every file and nothing else.
#include "foundation/SimdJsonValue.h"
#include "records/MeetingStore.h"
#include "support/GeneratedMeetings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <simdjson.h>

#include <malloc.h>
#include <sys/resource.h>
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

    // The floor: read every file and parse it with simdjson, the fastest
    // parser in the root, on all threads, and nothing else.
    QStringList files;
    for (const QString& name : QDir(root.filePath(QStringLiteral("meetings"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files.append(root.filePath(QStringLiteral("meetings/") + name + QStringLiteral("/meeting.json")));
    const int cores = QThread::idealThreadCount();
    const auto floorRun = [&] {
        std::atomic<qsizetype> next{0};
        std::atomic<int> parsed{0};
        std::vector<std::jthread> workers;
        for (int t = 0; t < cores; ++t) {
            workers.emplace_back([&] {
                simdjson::dom::parser parser;
                for (qsizetype i = next++; i < files.size(); i = next++) {
                    const auto bytes = readPaddedFile(files[i]);
                    if (!bytes)
                        continue;
                    const auto root = parser.parse(bytes->constData(), size_t(bytes->size()), false);
                    if (root.error() == simdjson::SUCCESS && root.value_unsafe().is_object())
                        ++parsed;
                }
            });
        }
        workers.clear();
        return parsed.load();
    };

    // Processor time and page faults beside the clock: where the threads
    // wait on the kernel rather than work, these tell.
    const auto usageNow = [] {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
        return std::pair{seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
    };
    const auto best = [&](const char* label, const std::function<bool()>& once) -> double {
        double fastest = 0, cpu = 0;
        long faults = 0;
        for (int run = 1; run <= runs; ++run) {
            const auto before = usageNow();
            QElapsedTimer timer;
            timer.start();
            if (!once())
                return -1;
            const double seconds = timer.nsecsElapsed() / 1e9;
            const auto after = usageNow();
            if (run == 1 || seconds < fastest) {
                fastest = seconds;
                cpu = after.first - before.first;
                faults = after.second - before.second;
            }
        }
        std::printf("%-22s %.3f s, %.0f meetings/s (processor %.3f s, %ld page faults)\n", label, fastest,
                    meetings / fastest, cpu, faults);
        return fastest;
    };
    const auto load = [&](int threads) {
        return [&, threads] {
            const MeetingStore store(root.path(), Clock::system(), nullptr, threads);
            if (int(store.meetings().size()) != meetings || store.saveError()) {
                std::fprintf(stderr, "loaded %zu of %d meetings\n", store.meetings().size(), meetings);
                return false;
            }
            return true;
        };
    };

    std::printf("cores: %d, best of %d runs\n", cores, runs);
    const double one = best("store, 1 thread:", load(1));
    const double all = best("store, all threads:", load(0));
    const double floor = best("floor (read + parse):", [&] { return floorRun() == meetings; });
    if (one < 0 || all < 0 || floor < 0)
        return 1;
    // What the loaded store keeps on the heap, loaded on this thread so
    // glibc's main arena holds all of it.
    const auto heapInUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return double(info.uordblks + info.hblkhd);
    };
    malloc_trim(0);
    const double heapBefore = heapInUse();
    {
        const std::size_t decodedBefore = Transcript::decodeCount();
        const MeetingStore store(root.path(), Clock::system(), nullptr, 1);
        std::printf("heap held by the loaded store: %.0f MB (%zu transcripts decoded by the load)\n",
                    (heapInUse() - heapBefore) / 1e6, Transcript::decodeCount() - decodedBefore);
    }

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("all threads / floor: %.2f, speed-up over 1 thread: %.2f, peak resident memory: %.0f MB\n",
                all / floor, one / all, usage.ru_maxrss / 1024.0);
    return 0;
}
