// Times what the application model does on the main thread for a question
// over all meetings (making the search documents) beside the search itself
// on a worker thread, and one voice deletion, which scans every meeting and
// saves those that held the voice.
//
//   chats_voices_bench [meetings=1000] [segments=1000]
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

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

using namespace kavu;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int meetings = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int segments = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (meetings <= 0 || segments <= 0) {
        std::fprintf(stderr, "usage: %s [meetings] [segments]\n", argv[0]);
        return 2;
    }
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

    // The question's two steps, as askAll runs them.
    const QString question = QStringLiteral("¿Qué se decidió sobre el presupuesto del lanzamiento?");
    QElapsedTimer timer;
    timer.start();
    std::vector<MeetingSearch::Document> documents = MeetingSearch::documents(model.store().meetings(), model.tasks());
    const double documentsMs = timer.nsecsElapsed() / 1e6;
    const size_t count = documents.size();
    timer.restart();
    const MeetingSearch::Result result =
        QtConcurrent::run([&] { return MeetingSearch::search(question, std::nullopt, std::move(documents), QDateTime::currentDateTime()); })
            .result();
    const double searchMs = timer.nsecsElapsed() / 1e6;
    std::printf("askAll: documents on the main thread %8.1f ms (%zu documents)\n", documentsMs, count);
    std::printf("askAll: search on a worker thread    %8.1f ms (%lld meetings chosen, %lld characters)\n", searchMs,
                static_cast<long long>(result.meetingIDs.size()), static_cast<long long>(result.material.size()));

    timer.restart();
    model.deleteVoice(voice);
    const double deleteMs = timer.nsecsElapsed() / 1e6;
    const auto left = std::ranges::count_if(model.store().meetings(), [](const Meeting& m) { return m.voiceMatches.has_value(); });
    std::printf("deleteVoice: %8.1f ms (%d meetings saved, %lld matches left)\n", deleteMs, (meetings + 3) / 4,
                static_cast<long long>(left));
    return 0;
}
