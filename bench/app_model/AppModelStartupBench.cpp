// Times the application model's start-up over a generated data folder of
// meetings, step by step, until the event loop turns.
//
//   app_model_bench [meetings=1000] [segments=1000]
#include "foundation/Settings.h"
#include "foundation/TelemetrySink.h"
#include "model/AppModel.h"
#include "platform/FakeLoginItem.h"
#include "platform/FakeNotifications.h"
#include "records/MeetingStore.h"
#include "support/GeneratedMeetings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace kavu;

// Fills a temporary folder with generated meetings, builds one AppModel over it and prints the
// time of each start-up step the model reports through onStartupStep. Two clocks run side by side:
// total is started once, while lap restarts after each report, so a line shows only the time since
// the line before. The last lap and the total are printed from a zero timer, which can fire only
// once app.exec() has begun to turn the loop, and that timer also ends the program.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int meetings = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int segments = argc > 2 ? std::atoi(argv[2]) : 1000;
    // atoi turns text into 0, so a word in place of the segments is refused here, while 0 meetings
    // is allowed and times an empty data folder.
    if (meetings < 0 || segments <= 0) {
        std::fprintf(stderr, "usage: %s [meetings] [segments]\n", argv[0]);
        return 2;
    }
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const QString data = root.filePath(QStringLiteral("Kavu"));
    // The fixed seed starts the generator from the same state on each run.
    std::mt19937 rng(42);
    for (int i = 0; i < meetings; ++i) {
        const Meeting m = bench::generate(i, segments, rng);
        const auto encoded = m.encode();
        const QString folder = data + QStringLiteral("/meetings/") + m.id;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/meeting.json"));
        // The order matters: encoded is dereferenced only after it was found to hold a value. A
        // short write ends the run too.
        if (!encoded || !file.open(QIODevice::WriteOnly) || file.write(*encoded) != encoded->size())
            return 1;
    }
    std::printf("data folder: %d meetings of %d segments (page cache warm)\n", meetings, segments);

    // The real sound server and calendar; notifications, login item and
    // telemetry stay local so the run touches nothing of the user's.
    Settings settings(root.filePath(QStringLiteral("settings.json")));
    FakeNotifications notifications;
    FakeLoginItem loginItem;
    NullTelemetrySink telemetry;
    QElapsedTimer total;
    QElapsedTimer lap;
    AppModel::Environment env;
    env.settings = &settings;
    env.telemetry = &telemetry;
    env.dataFolder = data;
    env.notifications = &notifications;
    env.loginItem = &loginItem;
    env.registerCredentials = false;
    env.onStartupStep = [&](const char* step) {
        std::printf("  %-42s %8.1f ms\n", step, lap.nsecsElapsed() / 1e6);
        // Restarting after the printf keeps the cost of printing out of the next step.
        lap.restart();
    };
    total.start();
    lap.start();
    // Declared after the objects env points to and the clocks the callback captures, so the model
    // is destroyed before them.
    AppModel model(std::move(env));
    QTimer::singleShot(0, &app, [&] {
        std::printf("  %-42s %8.1f ms\n", "until the event loop turns", lap.nsecsElapsed() / 1e6);
        std::printf("total: %.1f ms for %zu meetings\n", total.nsecsElapsed() / 1e6, model.store().meetings().size());
        app.quit();
    });
    return app.exec();
}
