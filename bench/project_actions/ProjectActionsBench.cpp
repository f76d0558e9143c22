// Times one project rename on the application model over a generated data
// folder whose meetings all carry the project and an automatic title that
// starts with its name, so every meeting is rewritten.
//
//   project_actions_bench [meetings=1000] [segments=1000]
#include "foundation/Settings.h"
#include "foundation/TelemetrySink.h"
#include "model/AppModel.h"
#include "platform/FakeAudioServer.h"
#include "platform/FakeLoginItem.h"
#include "platform/FakeNotifications.h"
#include "records/MeetingStore.h"
#include "records/ProjectStore.h"
#include "support/GeneratedMeetings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace kavu;

// Writes the generated meetings straight to disk as meeting.json files, then builds the
// application model over that folder, so the model has to be constructed after the loop. The
// project is registered next, since the rename needs its key, and only the rename call is timed.
// The meetings in the store are then counted by their new title prefix. Bad arguments exit with 2,
// a failed setup step or a refused rename with 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int meetings = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int segments = argc > 2 ? std::atoi(argv[2]) : 1000;
    // atoi gives 0 for text that is not a number, so "abc" passes as zero meetings but is refused
    // as a segment count.
    if (meetings < 0 || segments <= 0) {
        std::fprintf(stderr, "usage: %s [meetings] [segments]\n", argv[0]);
        return 2;
    }
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const QString data = root.filePath(QStringLiteral("Kavu"));
    // A fixed seed starts the same number sequence on every run, which keeps timings comparable.
    std::mt19937 rng(42);
    for (int i = 0; i < meetings; ++i) {
        Meeting m = bench::generate(i, segments, rng);
        m.autoTitle = QStringLiteral("Ventas: revisión %1").arg(i);
        const auto encoded = m.encode();
        const QString folder = data + QStringLiteral("/meetings/") + m.id;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/meeting.json"));
        // The order matters: encoded is tested before it is dereferenced, and the file is opened
        // before the write. A short write also ends the run.
        if (!encoded || !file.open(QIODevice::WriteOnly) || file.write(*encoded) != encoded->size())
            return 1;
    }
    std::printf("data folder: %d meetings of %d segments, all in project \"Ventas\"\n", meetings, segments);

    // Nothing of the user's is touched: fakes for every outside service.
    Settings settings(root.filePath(QStringLiteral("settings.json")));
    FakeAudioServer audio;
    FakeNotifications notifications;
    FakeLoginItem loginItem;
    NullTelemetrySink telemetry;
    AppModel::Environment env;
    env.settings = &settings;
    env.telemetry = &telemetry;
    env.startTelemetry = [] {};
    env.dataFolder = data;
    env.audio = &audio;
    env.notifications = &notifications;
    env.loginItem = &loginItem;
    env.registerCredentials = false;
    // The environment holds pointers to the locals above; declared after them, the model is
    // destroyed first.
    AppModel model(std::move(env));
    const std::optional<QString> key = model.projects().registerName(QStringLiteral("Ventas"));
    if (!key)
        return 1;

    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> refusal = model.renameProject(*key, QStringLiteral("Ventas Europa"));
    // Read before the refusal is checked, so no printing is timed.
    const double ms = timer.nsecsElapsed() / 1e6;
    if (refusal) {
        std::fprintf(stderr, "rename refused: %s\n", qPrintable(*refusal));
        return 1;
    }
    qsizetype renamed = 0;
    // The colon belongs to the prefix: "Ventas: revisión 7" does not count, "Ventas Europa:
    // revisión 7" does.
    for (const Meeting& m : model.store().meetings())
        renamed += m.autoTitle && m.autoTitle->startsWith(QStringLiteral("Ventas Europa: "));
    std::printf("renameProject: %.1f ms (main thread), %lld automatic titles rewritten and saved\n", ms,
                static_cast<long long>(renamed));
    return 0;
}
