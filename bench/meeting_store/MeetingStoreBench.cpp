// Times the meeting store's start-up over a generated data folder: every
// meeting file is read, decoded and repaired before the store is usable.
//
//   meeting_store_bench [meetings=1000] [segments=1000] [runs=3]
//
// Prints the load on 1, 2, 4 and all threads, the floor (reading and parsing
// every file and nothing else, on all threads and on one), the steps of a
// one-thread load one by one, and the allocations per meeting. Each is the
// best of `runs`; the loads and the floor run in turns, as do the steps.
// KAVU_BENCH_PROFILE=<threads> only loads the store `runs` times on that many
// threads (0: all) after making the folder, for a profiler.
#include "AllocationCount.h"

#include "foundation/SimdJsonValue.h"
#include "records/MeetingStore.h"
#include "support/GeneratedMeetings.h"
#include "support/Measures.h"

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
#include <memory>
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

    // The loaded store lives until the timing is taken: the program keeps it,
    // so freeing it is no part of the load. It is freed, and timed apart,
    // before the next run.
    std::unique_ptr<MeetingStore> loaded;
    const auto load = [&](int threads) {
        return [&, threads] {
            loaded = std::make_unique<MeetingStore>(root.path(), Clock::system(), nullptr, threads);
            if (int(loaded->meetings().size()) != meetings || loaded->saveError()) {
                std::fprintf(stderr, "loaded %zu of %d meetings\n", loaded->meetings().size(), meetings);
                return false;
            }
            return true;
        };
    };
    if (const QByteArray profile = qgetenv("KAVU_BENCH_PROFILE"); !profile.isEmpty()) {
        const int threads = profile.toInt();
        for (int run = 1; run <= runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            if (!load(threads)())
                return 1;
            std::printf("load on %d threads: %.3f s\n", threads, timer.nsecsElapsed() / 1e9);
            loaded.reset();
        }
        return 0;
    }

    QStringList files;
    for (const QString& name : QDir(root.filePath(QStringLiteral("meetings"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files.append(root.filePath(QStringLiteral("meetings/") + name + QStringLiteral("/meeting.json")));
    const int cores = QThread::idealThreadCount();
    // Runs `step` on every file, on `threads` threads taking files in turn,
    // each with its parser and buffer, kept from run to run: the floor pays
    // no allocation, nor the page faults of memory the allocator gave back
    // to the system after the run before (2 MB each with huge pages, which
    // at 1,000 meetings doubled the floor); how many files it accepted.
    using Step = std::function<bool(const QString& file, simdjson::dom::parser& parser, QByteArray& buffer)>;
    std::vector<std::unique_ptr<simdjson::dom::parser>> parsers;
    std::vector<QByteArray> buffers(size_t(QThread::idealThreadCount()));
    for (size_t t = 0; t < buffers.size(); ++t)
        parsers.push_back(std::make_unique<simdjson::dom::parser>());
    const auto overFiles = [&](int threads, const Step& step) {
        std::atomic<qsizetype> next{0};
        std::atomic<int> accepted{0};
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                simdjson::dom::parser& parser = *parsers[size_t(t)];
                QByteArray& buffer = buffers[size_t(t)];
                for (qsizetype i = next++; i < files.size(); i = next++) {
                    if (step(files[i], parser, buffer))
                        ++accepted;
                }
            });
        }
        workers.clear();
        return accepted.load();
    };
    // The floor: read every file and parse it with simdjson, the parser the
    // store uses, and nothing else.
    const Step readAndParse = [](const QString& file, simdjson::dom::parser& parser, QByteArray& buffer) {
        if (!readPaddedFile(file, buffer))
            return false;
        const auto root = parser.parse(buffer.constData(), size_t(buffer.size()), false);
        return root.error() == simdjson::SUCCESS && root.value_unsafe().is_object();
    };

    // Processor time and page faults beside the clock: where the threads
    // wait on the kernel rather than work, these tell.
    const auto usageNow = [] {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
        return std::pair{seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
    };
    struct Timing {
        double seconds = -1;
        double cpu = 0;
    };
    // Each step's best of `runs`, the steps run in turns: a shared or virtual
    // machine's speed can drift by half from one stretch of seconds to the
    // next, and steps timed one after another could take their bests from
    // different stretches (a step came out cheaper than the one it adds to).
    // Empty when a run fails.
    struct Timed {
        QByteArray label;
        std::function<bool()> once;
    };
    const auto bestInTurns = [&](const std::vector<Timed>& steps) -> std::vector<Timing> {
        struct Best {
            Timing fastest;
            long faults = 0;
            double freeing = 0;
        };
        std::vector<Best> bests(steps.size());
        for (int run = 1; run <= runs; ++run) {
            for (size_t i = 0; i < steps.size(); ++i) {
                const auto before = usageNow();
                QElapsedTimer timer;
                timer.start();
                if (!steps[i].once())
                    return {};
                const double seconds = timer.nsecsElapsed() / 1e9;
                const auto after = usageNow();
                timer.restart();
                loaded.reset();
                Best& best = bests[i];
                if (run == 1 || seconds < best.fastest.seconds) {
                    best.fastest = {seconds, after.first - before.first};
                    best.faults = after.second - before.second;
                    best.freeing = timer.nsecsElapsed() / 1e9;
                }
            }
        }
        std::vector<Timing> out;
        for (size_t i = 0; i < steps.size(); ++i) {
            const Best& best = bests[i];
            std::printf("%-28s %.3f s, %.0f meetings/s (processor %.3f s, %ld page faults", steps[i].label.constData(),
                        best.fastest.seconds, meetings / best.fastest.seconds, best.fastest.cpu, best.faults);
            if (best.freeing > 0.0005)
                std::printf("; freed after in %.3f s", best.freeing);
            std::printf(")\n");
            out.push_back(best.fastest);
        }
        return out;
    };

    std::printf("cores: %d, best of %d runs\n", cores, runs);
    // 1, 2 and 4 threads where there are more cores, then the default count
    // (one per core), which is what the program uses.
    std::vector<int> counts;
    for (const int threads : {1, 2, 4}) {
        if (threads < cores)
            counts.push_back(threads);
    }
    counts.push_back(0);
    std::vector<Timed> loads;
    for (const int threads : counts) {
        const QByteArray label = threads == 0 ? QByteArray("store, all threads:")
                                              : "store, " + QByteArray::number(threads)
                + (threads == 1 ? " thread:" : " threads:");
        loads.push_back({label, load(threads)});
    }
    loads.push_back({"floor (read + parse):", [&] { return overFiles(cores, readAndParse) == meetings; }});
    const std::vector<Timing> loadTimings = bestInTurns(loads);
    if (loadTimings.empty())
        return 1;
    // The default count is the last load, before the floor.
    const Timing all = loadTimings[loadTimings.size() - 2];
    const Timing floor = loadTimings.back();
    const Timing one = cores == 1 ? all : loadTimings.front();

    // The one-thread load step by step: each adds one step to the one before.
    std::printf("steps on 1 thread (processor time each adds, per meeting):\n");
    const std::vector<Timing> steps = bestInTurns({
        {"  read:",
         [&] {
             return overFiles(1, [](const QString& file, simdjson::dom::parser&, QByteArray& buffer) {
                        return readPaddedFile(file, buffer);
                    })
                 == meetings;
         }},
        {"  read + the floor's parse:", [&] { return overFiles(1, readAndParse) == meetings; }},
        {"  read + decode:",
         [&] {
             // As the store decodes: transcripts into the thread's blocks.
             SimdJsonParser parser;
             QByteArray buffer;
             Transcript::Blocks blocks;
             int decoded = 0;
             for (const QString& file : files)
                 decoded += readPaddedFile(file, buffer) && Meeting::decode(buffer, parser, &blocks).has_value();
             return decoded == meetings;
         }},
        {"  + keep, sort, side tables:", load(1)},
    });
    if (steps.empty())
        return 1;
    const Timing& read = steps[0];
    const Timing& parse = steps[1];
    const Timing& decode = steps[2];
    const Timing& kept = steps[3];
    const auto perMeeting = [&](double seconds) { return seconds / meetings * 1e6; };
    std::printf("  per meeting: read %.0f µs, decode (parse, check, build) %.0f µs, keep and the rest %.0f µs; "
                "the floor's parse alone %.0f µs\n",
                perMeeting(read.cpu), perMeeting(decode.cpu - read.cpu), perMeeting(kept.cpu - decode.cpu),
                perMeeting(parse.cpu - read.cpu));

    // Allocations, counted in a load of their own (the count itself is left
    // out of every timing).
    bench::countAllocations(true);
    const bool counted = load(1)();
    bench::countAllocations(false);
    loaded.reset();
    const auto allocations = bench::allocationsCounted();
    if (!counted)
        return 1;
    std::printf("allocations per meeting: %.1f (%.0f kB)\n", double(allocations.calls) / meetings,
                double(allocations.bytes) / meetings / 1e3);

    // What the loaded store keeps: on the heap, loaded on this thread so
    // glibc's main arena holds all of it, and resident in all (transcripts
    // are kept in blocks of their own, outside the heap).
    const auto heapInUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return double(info.uordblks + info.hblkhd);
    };
    malloc_trim(0);
    const double heapBefore = heapInUse();
    const double residentBefore = bench::residentMB();
    {
        const std::size_t decodedBefore = Transcript::decodeCount();
        const MeetingStore store(root.path(), Clock::system(), nullptr, 1);
        std::printf("memory held by the loaded store: %.0f MB resident, of which %.0f MB on the heap (%zu transcripts "
                    "decoded by the load)\n",
                    bench::residentMB() - residentBefore, (heapInUse() - heapBefore) / 1e6,
                    Transcript::decodeCount() - decodedBefore);
    }

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("all threads / floor: %.2f (processor %.2f), speed-up over 1 thread: %.2f, peak resident memory: %.0f MB\n",
                all.seconds / floor.seconds, all.cpu / floor.cpu, one.seconds / all.seconds, usage.ru_maxrss / 1024.0);
    return 0;
}
