// Times a question over all meetings as the application model asks it: the
// main thread's part (handing the search index today's documents when they
// changed) and the search over the index on the thread pool, beside the
// former way (every document made on the main thread, the reference search
// on a worker); one voice deletion, which scans every meeting and saves
// those that held the voice in turns of the event loop; and deleting all
// voices, which does the same for every meeting holding any.
//
//   chats_voices_bench [meetings=1000] [segments=1000] [runs=3]
#include "foundation/Settings.h"
#include "foundation/TelemetrySink.h"
#include "insights/MeetingSearch.h"
#include "model/AppModel.h"
#include "platform/FakeAudioServer.h"
#include "platform/FakeLoginItem.h"
#include "platform/FakeNotifications.h"
#include "records/MeetingStore.h"
#include "records/TaskStore.h"
#include "support/GeneratedMeetings.h"
#include "support/Measures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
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
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const QString data = root.filePath(QStringLiteral("Kavu"));
    // Every fourth meeting recognised one remembered voice.
    const QUuid voice = QUuid::createUuid();
    std::mt19937 rng(42);
    for (int i = 0; i < meetings; ++i) {
        Meeting m = bench::generate(i, segments, rng);
        if (i % 4 == 0)
            m.voiceMatches = std::map<QString, VoiceMatch>{{QStringLiteral("person-1"), {voice, QStringLiteral("Irene"), 0.93f, true}}};
        const auto encoded = m.encode();
        const QString folder = data + QStringLiteral("/meetings/") + m.id;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/meeting.json"));
        if (!encoded || !file.open(QIODevice::WriteOnly) || file.write(*encoded) != encoded->size())
            return 1;
    }
    std::printf("data folder: %d meetings of %d segments\n", meetings, segments);

    Settings settings(root.filePath(QStringLiteral("settings.json")));
    FakeNotifications notifications;
    FakeLoginItem loginItem;
    FakeAudioServer audio;
    NullTelemetrySink telemetry;
    AppModel::Environment env;
    env.settings = &settings;
    env.telemetry = &telemetry;
    env.dataFolder = data;
    env.audio = &audio;
    env.notifications = &notifications;
    env.loginItem = &loginItem;
    env.registerCredentials = false;
    AppModel model(std::move(env));

    // The question's two steps, as askAll runs them: the index is handed the
    // documents when the meetings changed (at start here), then the search
    // runs over it on the thread pool.
    const QString question = QStringLiteral("¿Qué se decidió sobre el presupuesto del lanzamiento?");
    QElapsedTimer timer;
    timer.start();
    model.refreshSearchIndex();
    const double handInMs = timer.nsecsElapsed() / 1e6;
    QEventLoop loop;
    QObject::connect(&model.searchIndex(), &MeetingSearchIndexer::updated, &loop, &QEventLoop::quit);
    loop.exec();
    const double indexMs = timer.nsecsElapsed() / 1e6;
    std::printf("search index at start: documents on the main thread %8.1f ms, built in %8.1f ms (%lld documents)\n",
                handInMs, indexMs, static_cast<long long>(model.searchIndex().index().size()));

    // The best of `runs` questions.
    std::optional<MeetingSearch::Result> result;
    double askMs = 0;
    double searchMs = 0;
    for (int run = 0; run < args->count; ++run) {
        timer.restart();
        const bench::Span asked = bench::measure([&] {
            model.refreshSearchIndex();
            model.searchIndex().search(&model, question, std::nullopt, QDateTime::currentDateTime(),
                                       [&](MeetingSearch::Result r) {
                                           result = std::move(r);
                                           loop.quit();
                                       });
        });
        loop.exec();
        const double ms = timer.nsecsElapsed() / 1e6;
        askMs = run == 0 ? asked.wall * 1e3 : std::min(askMs, asked.wall * 1e3);
        searchMs = run == 0 ? ms : std::min(searchMs, ms);
    }
    std::printf("askAll: main thread before the search %8.1f ms (goal <= 20 ms)\n", askMs);
    std::printf("askAll: question to extract, in all   %8.1f ms (goal <= 300 ms; %lld meetings chosen, %lld characters)\n",
                searchMs, static_cast<long long>(result ? result->meetingIDs.size() : 0),
                static_cast<long long>(result ? result->material.size() : 0));

    // The former way, for comparison: every document made on the main thread
    // and scored by the reference search on a worker.
    timer.restart();
    std::vector<MeetingSearch::Document> documents = MeetingSearch::documents(model.store().meetings(), model.tasks());
    const double documentsMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const MeetingSearch::Result reference =
        QtConcurrent::run([&] { return MeetingSearch::search(question, std::nullopt, std::move(documents), QDateTime::currentDateTime()); })
            .result();
    std::printf("reference: documents on the main thread %8.1f ms, search on a worker %8.1f ms (%s extract)\n", documentsMs,
                timer.nsecsElapsed() / 1e6, result && reference == *result ? "same" : "DIFFERENT");

    // The deletion rewrites the meetings in turns of the event loop: the call,
    // the longest turn the loop was kept away (what a window would feel)
    // and the time until the model says it is done.
    QEventLoop deleting;
    QObject::connect(&model, &AppModel::voiceDeleted, &deleting, &QEventLoop::quit);
    QElapsedTimer sinceTick;
    double tickCpu = 0;
    double longestTurnMs = 0;
    double longestTurnCpuMs = 0;
    // A one-millisecond timer, as the other turn-by-turn rows use: a zero
    // timer kept the main thread spinning, and its own spin was counted as
    // the deletion's processor time.
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestTurnMs = std::max(longestTurnMs, sinceTick.nsecsElapsed() / 1e6);
        const double cpu = bench::threadSeconds();
        longestTurnCpuMs = std::max(longestTurnCpuMs, (cpu - tickCpu) * 1e3);
        tickCpu = cpu;
        sinceTick.restart();
    });
    const bench::Span call = bench::measure([&] { model.deleteVoice(voice); });
    sinceTick.start();
    tickCpu = bench::threadSeconds();
    ticks.start(1);
    const bench::Span whole = bench::measure([&] {
        if (model.isDeletingVoice(voice))
            deleting.exec();
    });
    ticks.stop();
    const auto left = std::ranges::count_if(model.store().meetings(), [](const Meeting& m) { return m.voiceMatches.has_value(); });
    std::printf("deleteVoice: the call %6.1f ms main-thread CPU; longest turn %6.1f ms wall, %6.1f ms main-thread CPU (goal <= 100 ms); "
                "done after %8.1f ms wall, %8.1f ms main-thread CPU (%d meetings saved, %lld matches left)\n",
                call.cpu * 1e3, longestTurnMs, longestTurnCpuMs, (call.wall + whole.wall) * 1e3, (call.cpu + whole.cpu) * 1e3,
                (meetings + 3) / 4, static_cast<long long>(left));

    // "Borrar todas las voces": every meeting is read and those holding a
    // match are saved, in turns of the loop as well.
    for (Meeting m : model.store().meetings())
        if (m.id.endsWith(u'0')) {
            m.voiceMatches = std::map<QString, VoiceMatch>{{QStringLiteral("person-1"), {voice, QStringLiteral("Irene"), 0.93f, true}}};
            model.store().save(m);
        }
    QObject::disconnect(&model, &AppModel::voiceDeleted, &deleting, &QEventLoop::quit);
    QObject::connect(&model, &AppModel::allVoicesDeleted, &deleting, &QEventLoop::quit);
    longestTurnMs = 0;
    longestTurnCpuMs = 0;
    const bench::Span allCall = bench::measure([&] { model.deleteAllVoices(); });
    sinceTick.restart();
    tickCpu = bench::threadSeconds();
    ticks.start(1);
    const bench::Span allWhole = bench::measure([&] {
        if (model.isDeletingAllVoices())
            deleting.exec();
    });
    ticks.stop();
    const auto leftAll = std::ranges::count_if(model.store().meetings(), [](const Meeting& m) { return m.voiceMatches.has_value(); });
    std::printf("deleteAllVoices: the call %6.1f ms main-thread CPU; longest turn %6.1f ms wall, %6.1f ms main-thread CPU (goal <= 100 ms); "
                "done after %8.1f ms wall (%lld matches left)\n",
                allCall.cpu * 1e3, longestTurnMs, longestTurnCpuMs, (allCall.wall + allWhole.wall) * 1e3,
                static_cast<long long>(leftAll));
    return 0;
}
